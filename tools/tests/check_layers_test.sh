#!/usr/bin/env bash
# The layer check passes on the tree as it is and refuses includes across its "never" lines: the
# game reaching the renderer, the toolkit reaching the runtime, the UI reaching the game.
set -u
check="$(dirname "$0")/../check-layers"
status=0
if ! out="$("$check" 2>&1)"; then
  echo "the tree itself fails the layer check:"; echo "$out"; status=1
fi
for probe in translated/match/shell/flow.cpp:prism/application.hpp \
             lib/ZarnFrontend/rml/src/property.cpp:zarn/runtime.hpp \
             lib/ZarnFrontend/zarnui/src/core/ui_frame.cpp:match/match.hpp; do
  out="$("$check" "--probe=$probe" 2>&1)"
  if [ $? -eq 0 ] || ! grep -q "never meet" <<<"$out"; then
    echo "not refused: $probe"; echo "$out"; status=1
  fi
done
[ $status -eq 0 ] && echo "1 passed, 0 failed"
exit $status
