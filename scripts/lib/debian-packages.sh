# shellcheck shell=bash
# Sourced by the install scripts.

# missing_debian_packages NAME...: prints the packages among NAME... that are not installed,
# one a line, in the order given.
missing_debian_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
