#!/usr/bin/env bash
# Fails when the program defines a function or variable that the test hook
# libraries define: the program reaches the hooks only through hook points
# that stay null unless a test links the hooks in.
# Usage: check_no_test_hooks.sh PROGRAM HOOK_LIBRARY...
set -euo pipefail
program=$1
shift

# Global code and data (nm types T, D, B, R); weak symbols are left out, as
# inline and template code any object may hold. Mangled names, one a line.
globals() { nm --defined-only -P "$@" | awk '$2 ~ /^[TDBR]$/ { print $1 }' | LC_ALL=C sort -u; }

hooks=$(globals "$@")
[ -n "$hooks" ] || { echo "FAIL: the hook libraries define nothing: $*" >&2; exit 1; }
found=$(LC_ALL=C comm -12 <(globals "$program") <(printf '%s\n' "$hooks"))
if [ -n "$found" ]; then
  echo "FAIL: $program holds test hooks:" >&2
  printf '%s\n' "$found" | c++filt | sed 's/^/  /' >&2
  exit 1
fi
echo "$(printf '%s\n' "$hooks" | wc -l) hook symbols, none in $program"
