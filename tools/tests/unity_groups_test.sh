#!/usr/bin/env bash
# tools/unity-groups --check on batches of small files: a file-local name that another file of the
# batch names (it would quietly hide the other's using-directive name) and a macro left defined are
# refused; files that share nothing pass.
set -u
check="$(dirname "$0")/../unity-groups"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/unity/t"
cat >"$work/local.cpp" <<'CPP'
namespace {
constexpr int kQueue = 1;
}
CPP
cat >"$work/user.cpp" <<'CPP'
namespace game {
constexpr int kQueue = 2;
}
namespace {
using namespace game;
int queue() { return kQueue; }
}
CPP
cat >"$work/macro.cpp" <<'CPP'
#define ZARN_SOMETHING_IMPLEMENTATION
int other() { return 3; }
CPP
cat >"$work/apart.cpp" <<'CPP'
namespace {
int apart() { return 4; }
}
CPP
status=0
# batch FILES... : writes one batch including the files and its compile_commands.json.
batch() {
  : >"$work/unity/t/t_1.cpp"
  for f in "$@"; do echo "#include \"../../$f\"" >>"$work/unity/t/t_1.cpp"; done
  printf '[{"directory": "%s", "file": "%s", "command": "c++ -c %s"}]\n' "$work" "$work/unity/t/t_1.cpp" \
    "$work/unity/t/t_1.cpp" >"$work/compile_commands.json"
}
expect() {
  local want="$1" what="$2"
  shift 2
  batch "$@"
  out="$("$check" --build "$work" --check 2>&1)"
  local got=$?
  if { [ "$want" = pass ] && [ $got -ne 0 ]; } || { [ "$want" = fail ] && { [ $got -eq 0 ] || ! grep -q "$what" <<<"$out"; }; }; then
    echo "$*: expected $want ($what)"; echo "$out"; status=1
  fi
}
expect fail "user.cpp names kQueue, which .*local.cpp keeps to itself" local.cpp user.cpp
expect fail "leaves ZARN_SOMETHING_IMPLEMENTATION defined" macro.cpp apart.cpp
expect pass "" local.cpp apart.cpp
[ $status -eq 0 ] && echo "1 passed, 0 failed"
exit $status
