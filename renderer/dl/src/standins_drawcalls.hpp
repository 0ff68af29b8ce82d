// Stand-in for the draw-call bookkeeping: records what the RSP and the interpreter ask of it.
#pragma once

#include <cstdint>

namespace Prism {

struct DrawCallStandin {
    uint32_t flushCount = 0;
    uint32_t updateCount = 0;
    uint32_t checkRDRAMCount = 0;
    uint32_t submitCount = 0;
    uint32_t lastSubmitReason = 0;
};

} // namespace Prism
