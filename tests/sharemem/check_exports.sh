#!/bin/sh
# Usage: check_exports.sh LIBRARY NAME...
# Passes when the functions and data the shared LIBRARY defines for the outside are exactly
# NAME... (in any order), and the library carries a SONAME.
set -eu
lib=$1
shift
actual=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRWVGSiu]$/ { sub(/@.*/, "", $3); print $3 }' | sort)
expected=$(printf '%s\n' "$@" | sort)
if [ "$actual" != "$expected" ]; then
  echo "exports of $lib differ"
  echo "expected:"; echo "$expected"
  echo "actual:"; echo "$actual"
  exit 1
fi
soname=$(objdump -p "$lib" | awk '$1 == "SONAME" { print $2 }')
if [ -z "$soname" ]; then
  echo "$lib has no SONAME"
  exit 1
fi
echo "$lib ($soname) exports: $(echo $actual)"
