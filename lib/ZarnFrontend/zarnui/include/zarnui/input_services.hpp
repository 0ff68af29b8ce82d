// What the UI offers the input library below it: its event queue and input modes, the general
// options, and the screens the input side opens or refreshes.
#pragma once

#include "zarninput/ui_services.hpp"

namespace zarnui {

// Every entry set. Hand it over (zarninput::set_ui_services) on the main thread once the option
// tabs exist: the window-mode toggle and the option readers need them.
zarninput::UiServices input_services();

} // namespace zarnui
