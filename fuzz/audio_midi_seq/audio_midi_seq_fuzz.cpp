// The input as a MIDI file image at the very end of RDRAM, opened and read for a bounded number
// of events, with a marker search: no read may leave the image, and nothing outside the reader,
// its event and its marker is written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../../translated/main/sdk/sdk.hpp"
#include "zarn/abi.hpp"
#include "zarn/rdram.hpp"

namespace {
constexpr uint32_t kMemEnd = 0x80800000, kSeq = 0x80200000, kEvent = 0x80200100, kMarker = 0x80200200;
constexpr uint32_t kDelta = 0x80200300, kGuard = 0x100;
constexpr size_t kMaxSize = 0x10000;
constexpr int kMaxEvents = 2048;
constexpr uint8_t kGuardByte = 0x5A;

void call(uint8_t* rdram, RegisterContext* ctx, TranslatedFunc f, uint32_t a0, uint32_t a1, uint32_t a2 = 0) {
    set_gpr_u32(ctx, reg::a0, a0);
    set_gpr_u32(ctx, reg::a1, a1);
    set_gpr_u32(ctx, reg::a2, a2);
    f(rdram, ctx);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint8_t* rdram = zarn::reserve_rdram();
    static RegisterContext ctx = [] {
        RegisterContext c{};
        init_register_context(&c);
        return c;
    }();
    if (rdram == nullptr || size > kMaxSize) return 0;
    set_gpr_u32(&ctx, reg::sp, 0x807F0000);
    const uint32_t at = kMemEnd - uint32_t(size);
    for (uint32_t i = 0; i < kGuard; ++i) rdram_write_u8(rdram, at - kGuard + i, kGuardByte);
    for (uint32_t i = 0; i < size; ++i) rdram_write_u8(rdram, at + i, data[i]);
    // The length as given may overstate the image: the reader must still stop at memory's end.
    const uint32_t length = size >= 4 ? uint32_t(size) + (data[size - 1] & 0x3Fu) : uint32_t(size);
    call(rdram, &ctx, sdk::aud_seq_new, kSeq, at, length);
    call(rdram, &ctx, sdk::aud_seq_new_marker, kSeq, kMarker, 1000);
    for (int n = 0; n < kMaxEvents; ++n) {
        call(rdram, &ctx, sdk::aud_seq_next_delta, kSeq, kDelta);
        if (gpr_u32(&ctx, reg::v0) == 0) break;
        call(rdram, &ctx, sdk::aud_seq_next_event, kSeq, kEvent);
    }
    for (uint32_t i = 0; i < kGuard; ++i)
        if (rdram_read_u8(rdram, at - kGuard + i) != kGuardByte) std::abort();
    for (uint32_t i = 0; i < size; ++i)
        if (rdram_read_u8(rdram, at + i) != data[i]) std::abort(); // the reader never writes the image
    return 0;
}
