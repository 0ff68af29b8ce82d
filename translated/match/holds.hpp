// The lock-up, the pair move engine, the submission hold, the carry hold and swing, and the
// carry and grapple holds of actions 105 to 108.
#pragma once

#include "match.hpp"

namespace match {} // namespace match
