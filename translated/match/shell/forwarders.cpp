// Handlers that only forward to an action implementation: the action table holds their
// addresses while the actions' code lies with the implementations, which act as the handler.
#include "../match.hpp"

namespace match {

#define ROUTINE(addr, name, size)
#define FORWARD(addr, name, size, target)                                                                              \
    void name::body(uint8_t* rdram, RegisterContext* ctx) { call(rdram, ctx, target); }
#include "../routines.inc"
#undef FORWARD
#undef ROUTINE

} // namespace match
