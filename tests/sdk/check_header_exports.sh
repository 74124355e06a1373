#!/bin/sh
# Usage: check_header_exports.sh LIBRARY HEADER API_MACRO
# Passes when LIBRARY exports exactly the functions HEADER declares with API_MACRO.
set -eu
lib=$1 header=$2 macro=$3
names=$(sed -n "s/^$macro [^(]* \**\([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p" "$header")
[ -n "$names" ] || { echo "no functions found in $header"; exit 1; }
exec sh "$(dirname "$0")/../sharemem/check_exports.sh" "$lib" $names
