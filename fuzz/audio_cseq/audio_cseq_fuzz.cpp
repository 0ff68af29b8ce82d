// The input as a compact sequence at the very end of RDRAM, read the way the player reads it for
// a bounded number of events: no read may leave memory, and nothing before the data is written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../../translated/main/sdk/sdk.hpp"
#include "zarn/abi.hpp"
#include "zarn/rdram.hpp"

namespace {
constexpr uint32_t kMemEnd = 0x80800000, kReader = 0x80200000, kEvent = 0x80200200, kDelta = 0x80200300;
constexpr uint32_t kGuard = 0x100;
constexpr size_t kMaxSize = 0x10000;
constexpr int kMaxEvents = 2048;
constexpr uint8_t kGuardByte = 0x5A;

void call(uint8_t* rdram, RegisterContext* ctx, TranslatedFunc f, uint32_t a0, uint32_t a1) {
    set_gpr_u32(ctx, reg::a0, a0);
    set_gpr_u32(ctx, reg::a1, a1);
    f(rdram, ctx);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint8_t* rdram = zarn::reserve_rdram();
    static RegisterContext ctx = [] {
        RegisterContext c{};
        init_register_context(&c);
        set_gpr_u32(&c, reg::sp, 0x807F0000);
        return c;
    }();
    if (rdram == nullptr || size > kMaxSize) return 0;
    const uint32_t at = (kMemEnd - uint32_t(size)) & ~3u;
    for (uint32_t i = 0; i < kGuard; ++i) rdram_write_u8(rdram, at - kGuard + i, kGuardByte);
    for (uint32_t i = 0; i < size; ++i) rdram_write_u8(rdram, at + i, data[i]);
    call(rdram, &ctx, sdk::aud_cseq_new, kReader, at);
    for (int n = 0; n < kMaxEvents; ++n) {
        call(rdram, &ctx, sdk::aud_cseq_next_delta, kReader, kDelta);
        if (gpr_u32(&ctx, reg::v0) == 0) break;
        call(rdram, &ctx, sdk::aud_cseq_next_event, kReader, kEvent);
    }
    for (uint32_t i = 0; i < kGuard; ++i)
        if (rdram_read_u8(rdram, at - kGuard + i) != kGuardByte) std::abort();
    return 0;
}
