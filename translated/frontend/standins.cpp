// Stand-ins at the game addresses of front-end routines not translated yet, each answering
// neutrally: nothing drawn, nothing read from or written to a save medium, the camera idle.
// Each names the work that replaces it.
#include "standins.hpp"

namespace frontend {

namespace {

void nothing(uint8_t*, RegisterContext*) {}

} // namespace

const StandIn kStandIns[] = {
    // the empty completion routine after a save
    {0x800B6078, nothing, "save_nop"},
};
const size_t kStandInCount = sizeof kStandIns / sizeof kStandIns[0];

} // namespace frontend
