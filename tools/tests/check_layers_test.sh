#!/usr/bin/env bash
# The layer check passes on the tree as it is and refuses includes across its "never" lines (the
# game reaching the renderer, the toolkit reaching the runtime, the UI reaching the game, the
# runtime reaching the renderer or input) and past its doors (the UI reaching the renderer other
# than through its application, or a Vulkan implementation of the render interface), while an
# include through a door passes.
set -u
check="$(dirname "$0")/../check-layers"
status=0
if ! out="$("$check" 2>&1)"; then
  echo "the tree itself fails the layer check:"; echo "$out"; status=1
fi
ui=lib/ZarnFrontend/zarnui/src/core/ui_frame.cpp
for refused in "translated/match/shell/flow.cpp:prism/application.hpp:never meet" \
               "lib/ZarnFrontend/rml/src/property.cpp:zarn/runtime.hpp:never meet" \
               "$ui:match/match.hpp:never meet" \
               "lib/N64Vellum/libzarn/src/serial/si.cpp:prism/application.hpp:never meet" \
               "lib/N64Vellum/libzarn/src/serial/input.cpp:zarninput/devices.hpp:never meet" \
               "$ui:prism/dl/interpreter.hpp:only through" \
               "$ui:facet/vulkan_render_interface.hpp:only through"; do
  probe="${refused%:*}" reason="${refused##*:}"
  out="$("$check" "--probe=$probe" 2>&1)"
  if [ $? -eq 0 ] || ! grep -q "$reason" <<<"$out"; then
    echo "not refused ($reason): $probe"; echo "$out"; status=1
  fi
done
for passed in "$ui:prism/application.hpp" "$ui:facet/render_interface.hpp"; do
  if ! out="$("$check" "--probe=$passed" 2>&1)"; then
    echo "refused through a door: $passed"; echo "$out"; status=1
  fi
done
[ $status -eq 0 ] && echo "1 passed, 0 failed"
exit $status
