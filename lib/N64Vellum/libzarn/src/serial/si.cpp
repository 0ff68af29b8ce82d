// The serial interface as the game's SDK reaches it: SI DMA of the PIF block, controller
// initialisation. Game threads only, one at a time.
#include "zarn/si.hpp"

#include "n64os/mesg.hpp"
#include "pif.hpp"
#include "zarn/input.hpp"

namespace zarn {

namespace {
// The last block the game wrote, answered.
uint8_t g_pif_ram[kPifBlockSize];
PadRecord g_pads[4];
// The answers in g_pif_ram are of this moment: the block was written and not read back yet.
bool g_answers_fresh = false;

void read_pads() {
    for (auto& pad : g_pads) pad = {};
    input_poll();
    input_read_pads(g_pads);
}

constexpr uint32_t kSiWrite = 1;
} // namespace

void si_raw_dma(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t direction = gpr_u32(ctx, reg::a0);
    const uint32_t block = gpr_u32(ctx, reg::a1);
    if (direction == kSiWrite) {
        for (uint32_t i = 0; i < kPifBlockSize; ++i) g_pif_ram[i] = rdram_read_u8(rdram, block + i);
        read_pads();
        ControllerPak& pak = controller_pak();
        pif_execute(g_pif_ram, g_pads, pak);
        pak.flush();
        g_answers_fresh = true;
    } else {
        // The game writes a controller block once and then only reads it back, pass after pass:
        // each read answers its button reads again, as the console's PIF does.
        if (!g_answers_fresh) {
            read_pads();
            pif_execute(g_pif_ram, g_pads, controller_pak(), PifAnswer::ButtonReads);
        }
        g_answers_fresh = false;
        for (uint32_t i = 0; i < kPifBlockSize; ++i) rdram_write_u8(rdram, block + i, g_pif_ram[i]);
    }
    n64os::post_event(n64os::OS_EVENT_SI, true);
    set_result_u32(ctx, 0);
}

void si_device_busy(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }

void os_cont_init(uint8_t* rdram, RegisterContext* ctx) {
    uint8_t pattern = 0;
    const int32_t rc = input_init_controllers(rdram, &pattern, gpr_s32(ctx, reg::a2));
    rdram_write_u8(rdram, gpr_u32(ctx, reg::a1), pattern);
    set_result_u32(ctx, uint32_t(rc));
}

} // namespace zarn
