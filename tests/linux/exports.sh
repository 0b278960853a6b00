#!/bin/sh
# Checks that the control library's dynamic symbol table defines exactly its four entry
# points, each as code: everything else of the library stays hidden inside it.
# Usage: exports.sh <library file>
set -eu

library="$1"
expected="T DllCanUnloadNow
T DllGetClassObject
T DllRegisterServer
T DllUnregisterServer"

actual=$(nm -D --defined-only "$library" | awk '{ print $2, $3 }' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  printf 'defined dynamic symbols of %s:\n%s\nexpected:\n%s\n' "$library" "$actual" "$expected" >&2
  exit 1
fi
echo "$library exports its four entry points and nothing else"
