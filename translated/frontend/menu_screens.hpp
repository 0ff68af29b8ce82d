// The character-select screens' display routines and model request, the options and match
// settings screens and the button configuration screen.
#pragma once

#include <cstdint>
#include <span>

#include "screen_logic.hpp"

namespace frontend {} // namespace frontend
