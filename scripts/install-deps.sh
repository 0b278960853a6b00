#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if any is missing.
set -euo pipefail
# shellcheck source=lib/debian-packages.sh
source "$(dirname "$0")/lib/debian-packages.sh"

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libyaml-cpp-dev nlohmann-json3-dev libcli11-dev libcpp-httplib-dev
  libgdk-pixbuf-2.0-dev
  libmosquitto-dev mosquitto
  clang libclang-rt-dev
  dpkg-dev curl
  time  # bench/long-run-memory.sh: GNU time for the peak memory
  # The C library's number formats of every locale that runtime.yaml's `locale` may name.
  locales-all
)

mapfile -t missing < <(missing_debian_packages "${packages[@]}")

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
