#include "standins_rdp.hpp"

#include "prism/dl/gbi.hpp"

namespace Prism {

RDP::RDP(State* s) : state(s) {
    for (uint32_t op = 0; op < 256; ++op) {
        uint8_t n = 1;
        if ((op & 0xF8) == 0x08) n = uint8_t(4 + ((op & 4) ? 8 : 0) + ((op & 2) ? 8 : 0) + ((op & 1) ? 2 : 0));
        else if ((op & 0xFE) == 0x24) n = 2;
        commandWordCount[op] = n;
    }
}

void RDP::reset() {
    colorImage = {};
    depthImageAddress = 0;
    carryOverHeld = 0;
    carryOverMissing = 0;
}

// The RDP command decoders are not built yet: both forms of the command set stay empty.
void setupRDPCommands(GBI&, bool) {}

} // namespace Prism
