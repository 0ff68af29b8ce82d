// The lock-up, the pair move engine, the submission hold, the carry hold and swing, and the
// carry and grapple holds of actions 105 to 108: their routines by game address.
#pragma once

#include "match.hpp"





namespace match {

namespace svc {
constexpr uint32_t motion_event_list = 0x8000A52C;
} // namespace svc
} // namespace match





