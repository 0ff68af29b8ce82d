// The character-select screens' display routines and model request, the options and match
// settings screens and the button configuration screen.
#pragma once

#include <cstdint>
#include <span>

#include "screen_logic.hpp"

namespace frontend {

namespace sl {
constexpr uint32_t scene_model_variant = 0x800EF688; // s32
} // namespace sl

} // namespace frontend
