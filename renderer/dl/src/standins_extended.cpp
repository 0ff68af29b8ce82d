/*
 * Both bodies are empty, so dispatching changes neither state nor cursor.
 */
#include "standins_extended.hpp"

namespace Prism {

void setupExtendedCommandTable() {}
void extendedCommandDispatch(State&, const GBICommand*&) {}

} // namespace Prism
