// The input as a compact sequence at the very end of the console's memory, read the way the
// player reads it for a bounded number of events. No read may go before the sequence or past
// memory's end: the pages below the sequence's own and the page after memory are fenced off, and
// the bytes just below it are guards that must not be written. The reader's record sits past the
// console's memory, out of reach of any position the data can name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../../translated/main/sdk/sdk.hpp"
#include "../game_fuzz.hpp"

namespace {
using game_fuzz::kConsoleEnd;
constexpr uint32_t kReader = 0x80900000, kEvent = 0x80900200, kDelta = 0x80900300, kStackTop = 0x80A00000;
constexpr size_t kMaxSize = 0x10000;
// Guard bytes from this page up to the data, however long the data.
constexpr uint32_t kGuardFrom = (kConsoleEnd - kMaxSize - 0x100) & ~0xFFFu;
constexpr int kMaxEvents = 2048;
constexpr uint8_t kGuardByte = 0x5A;

uint8_t* set_up() {
    uint8_t* rdram = game_fuzz::run_rdram();
    if (rdram == nullptr) return nullptr;
    game_fuzz::fence(rdram, 0x80000000u, kGuardFrom);
    game_fuzz::fence(rdram, kConsoleEnd, kConsoleEnd + 0x1000);
    return rdram;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using game_fuzz::call;
    static uint8_t* const rdram = set_up();
    if (rdram == nullptr || size > kMaxSize) return 0;
    game_fuzz::clear(rdram, kReader, kReader + 0x1000);
    RegisterContext ctx = game_fuzz::fresh_context();
    const uint32_t at = (kConsoleEnd - uint32_t(size)) & ~3u;
    for (uint32_t a = kGuardFrom; a < at; ++a) rdram_write_u8(rdram, a, kGuardByte);
    for (uint32_t a = at; a < kConsoleEnd; ++a) rdram_write_u8(rdram, a, a - at < size ? data[a - at] : 0);
    call(rdram, &ctx, sdk::aud_cseq_new, {kReader, at}, kStackTop);
    for (int n = 0; n < kMaxEvents; ++n) {
        if (call(rdram, &ctx, sdk::aud_cseq_next_delta, {kReader, kDelta}, kStackTop) == 0) break;
        call(rdram, &ctx, sdk::aud_cseq_next_event, {kReader, kEvent}, kStackTop);
    }
    for (uint32_t a = kGuardFrom; a < at; ++a)
        if (rdram_read_u8(rdram, a) != kGuardByte) std::abort();
    return 0;
}
