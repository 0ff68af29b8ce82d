// Element-drawing routines of the menus reached by element kind: labels and names, sized text
// quads, frame pairs, string labels, numbers, pictures, strips and value panels.
#pragma once

#include <cstdint>
#include <span>

#include "save.hpp"
#include "zarn/abi.hpp"
