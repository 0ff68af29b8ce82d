#!/usr/bin/env bash
# The formatting check passes a file laid out as .clang-format says and fails one misformatted line.
set -u
check="$(dirname "$0")/../check-format"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf 'int answer() { return 42; }\n' >"$work/good.cpp"
printf 'int answer() { return 42; }\nint  other( ) {return 7 ;}\n' >"$work/bad.cpp"
status=0
if ! out="$("$check" "$work/good.cpp" 2>&1)"; then echo "a formatted file failed:"; echo "$out"; status=1; fi
if out="$("$check" "$work/bad.cpp" 2>&1)" || ! grep -q "bad.cpp:2:" <<<"$out"; then
  echo "a misformatted line was not found:"; echo "$out"; status=1
fi
[ $status -eq 0 ] && echo "1 passed, 0 failed"
exit $status
