// The input as a MIDI file image at the very end of the console's memory, opened and read for a
// bounded number of events, with a marker search. No read may leave the image (the pages below
// it and after memory are fenced off, the bytes just below it are guards), and nothing outside
// the reader, its event and its marker is written. Those records, and the stack the marker
// search takes its scratch event from, lie past the console's memory, clear of the image however
// long it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../../translated/main/sdk/sdk.hpp"
#include "../game_fuzz.hpp"

namespace {
constexpr uint32_t kSeq = 0x80900000, kEvent = 0x80900100, kMarker = 0x80900200, kDelta = 0x80900300;
constexpr uint32_t kStackTop = 0x80A00000, kStackBytes = 0x1000;
constexpr uint32_t kMaxSize = 0x10000;
constexpr int kMaxEvents = 2048;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using game_fuzz::run;
    static game_fuzz::TailData tail(kMaxSize);
    uint8_t* const rdram = tail.rdram();
    if (rdram == nullptr || size > kMaxSize) return 0;
    game_fuzz::clear(rdram, kSeq, kSeq + 0x1000);
    game_fuzz::clear(rdram, kStackTop - kStackBytes, kStackTop);
    RegisterContext ctx = game_fuzz::fresh_context();
    const uint32_t at = tail.place(data, uint32_t(size));
    // The length as given may overstate the image: the reader must still stop at memory's end.
    const uint32_t length = size >= 4 ? uint32_t(size) + (data[size - 1] & 0x3Fu) : uint32_t(size);
    run(rdram, &ctx, sdk::aud_seq_new, {kSeq, at, length}, kStackTop);
    run(rdram, &ctx, sdk::aud_seq_new_marker, {kSeq, kMarker, 1000}, kStackTop);
    if (gpr_u32(&ctx, reg::sp) != kStackTop) std::abort(); // the scratch event is given back
    for (int n = 0; n < kMaxEvents; ++n) {
        if (run(rdram, &ctx, sdk::aud_seq_next_delta, {kSeq, kDelta}, kStackTop) == 0) break;
        run(rdram, &ctx, sdk::aud_seq_next_event, {kSeq, kEvent}, kStackTop);
    }
    if (!tail.guards_hold()) std::abort();
    for (uint32_t i = 0; i < size; ++i)
        if (rdram_read_u8(rdram, at + i) != data[i]) std::abort(); // the reader never writes the image
    return 0;
}
