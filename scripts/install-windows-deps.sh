#!/usr/bin/env bash
# Installs what the Windows build and its tests under Wine need, if any of it is missing:
# the mingw-w64 cross compilers for i686 and x86_64 (posix threads), widl and windres, and
# Wine with its 32-bit part (multiarch i386) and its IDL files (libwine-dev, for widl); and
# the source of Debian's yaml-cpp, which the Windows build of our stand-ins compiles (Debian
# has no mingw build of it), unpacked in $CORVANE_WIN_DEPS (default /opt/corvane-win-deps).
# Idempotent; runs apt-get as root or via sudo. Exits non-zero, with the reason on stderr,
# when something cannot be installed.
set -euo pipefail
source "$(dirname "$0")/lib/debian-packages.sh"

packages=(
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 mingw-w64-tools
  wine wine64 wine32:i386 libwine-dev
)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "adding the i386 architecture (for wine32)"
  $sudo dpkg --add-architecture i386
  need_update=1
fi

mapfile -t missing < <(missing_debian_packages "${packages[@]}")

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  # A third-party list that cannot be read must not stop the Debian packages.
  $sudo apt-get update -qq || echo "apt-get update reported problems; trying the install anyway" >&2
  if ! DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
    echo "install-windows-deps: cannot install ${missing[*]} (see apt-get's message above)" >&2
    exit 1
  fi
elif [ "${need_update:-0}" = 1 ]; then
  $sudo apt-get update -qq || true
fi

# The posix-thread variants are the default compilers of the mingw toolchain files.
for tool in i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix i686-w64-mingw32-windres i686-w64-mingw32-widl wine; do
  command -v "$tool" >/dev/null || { echo "install-windows-deps: $tool not found after install" >&2; exit 1; }
done

# yaml-cpp's source, from Debian's source package.
deps="${CORVANE_WIN_DEPS:-/opt/corvane-win-deps}"
if [ ! -f "$deps/yaml-cpp/CMakeLists.txt" ]; then
  echo "fetching the source of Debian's yaml-cpp into $deps"
  command -v dpkg-source >/dev/null || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends dpkg-dev
  if ! apt-cache showsrc yaml-cpp >/dev/null 2>&1 || [ -z "$(apt-cache showsrc yaml-cpp 2>/dev/null)" ]; then
    echo "adding source lists (deb-src) beside the machine's own package lists"
    # The same mirrors as the binary packages come from, for their source packages.
    {
      for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && [ "$(basename "$f")" != corvane-debian-src.sources ] && sed -n '/^Types:.*\bdeb\b/,/^$/p' "$f" | sed 's/^Types:.*/Types: deb-src/'
        echo
      done
    } | $sudo tee /etc/apt/sources.list.d/corvane-debian-src.sources >/dev/null
    if [ -f /etc/apt/sources.list ]; then
      sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list |
        $sudo tee /etc/apt/sources.list.d/corvane-debian-src.list >/dev/null
    fi
    $sudo apt-get update -qq || true
  fi
  work="$(mktemp -d)"
  if ! (cd "$work" && apt-get source --download-only -qq yaml-cpp >/dev/null 2>&1 &&
        dpkg-source -x ./yaml-cpp_*.dsc yaml-cpp >/dev/null); then
    echo "install-windows-deps: cannot fetch the source package of yaml-cpp" >&2
    rm -rf "$work"
    exit 1
  fi
  $sudo mkdir -p "$deps"
  $sudo rm -rf "$deps/yaml-cpp"
  $sudo mv "$work/yaml-cpp" "$deps/yaml-cpp"
  rm -rf "$work"
fi
