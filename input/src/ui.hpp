// The UI's services as the library's sources call them.
#pragma once

#include "zarninput/ui_services.hpp"

namespace zarninput::detail {

UiServices default_ui_services();
// Set on the main thread before the game runs, read from any thread afterwards.
const UiServices& ui();
void reset_ui_services();

} // namespace zarninput::detail
