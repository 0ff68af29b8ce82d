// Stand-in for the extended command set: its dispatcher and table, empty until it is built.
#pragma once

#include "prism/dl/gbi.hpp"

namespace Prism {

void setupExtendedCommandTable();
void extendedCommandDispatch(State& state, const GBICommand*& dl);

} // namespace Prism
