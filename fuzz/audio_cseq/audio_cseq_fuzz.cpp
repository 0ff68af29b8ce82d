// The input as a compact sequence at the very end of the console's memory, read the way the
// player reads it for a bounded number of events. No read may go before the sequence or past
// memory's end (the pages there are fenced off), and nothing before the data is written (the
// bytes just below it are guards). The reader's record sits past the console's memory, out of
// reach of any position the data can name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../../translated/main/sdk/sdk.hpp"
#include "../game_fuzz.hpp"

namespace {
constexpr uint32_t kReader = 0x80900000, kEvent = 0x80900200, kDelta = 0x80900300, kStackTop = 0x80A00000;
constexpr uint32_t kMaxSize = 0x10000;
constexpr int kMaxEvents = 2048;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using game_fuzz::run;
    static game_fuzz::TailData tail(kMaxSize);
    uint8_t* const rdram = tail.rdram();
    if (rdram == nullptr || size > kMaxSize) return 0;
    game_fuzz::clear(rdram, kReader, kReader + 0x1000);
    RegisterContext ctx = game_fuzz::fresh_context();
    const uint32_t at = tail.place(data, uint32_t(size), 4);
    run(rdram, &ctx, sdk::aud_cseq_new, {kReader, at}, kStackTop);
    for (int n = 0; n < kMaxEvents; ++n) {
        if (run(rdram, &ctx, sdk::aud_cseq_next_delta, {kReader, kDelta}, kStackTop) == 0) break;
        run(rdram, &ctx, sdk::aud_cseq_next_event, {kReader, kEvent}, kStackTop);
    }
    if (!tail.guards_hold()) std::abort();
    return 0;
}
