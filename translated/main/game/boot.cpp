// From the ROM entry to the main thread: thread 1 (idle) brings up the peripheral handle and the
// task scheduler, creates thread 6 (main) and drops to priority 0; the main thread sets up the
// subsystems and then runs the two overlays in turn, for ever.
#include "../sdk/sdk.hpp"
#include "core.hpp"
#include "n64os/threads.hpp"

using namespace game;

namespace {
constexpr uint32_t kIdleThreadId = 1;
constexpr uint32_t kMainThreadId = 6;
constexpr int32_t kBootPriority = 8;
constexpr uint32_t kPiManagerPriority = 150;
constexpr uint32_t kPiCmdMessages = 32;
constexpr uint32_t kTvNtsc = 1;
constexpr uint32_t kViModeNtsc = 2;
constexpr uint32_t kViModeOther = 30;
constexpr uint32_t kFieldsPerRetrace = 1;
constexpr uint32_t kGameInitArgument = 480;

// Loads or runs the overlay of a descriptor, passed by value: words 0-3 in a0..a3, words 4-8 in
// the stack words at sp+0x10 of the caller's frame.
void call_with_desc(uint8_t* rdram, RegisterContext* ctx, const Routine& routine, uint32_t desc) {
    uint32_t w[overlay_desc::kWords];
    for (unsigned i = 0; i < overlay_desc::kWords; ++i) w[i] = rdram_read_u32(rdram, desc + 4 * i);
    call(rdram, ctx, routine, {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8]});
}
} // namespace

// (a0 argument for the idle thread)
void game::boot_main::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t arg = gpr_u32(ctx, reg::a0);
    StackFrame frame(ctx, 0x20);
    call(rdram, ctx, os::osInitialize);
    call(rdram, ctx, os::osCreateThread,
         {data::idle_os_thread, kIdleThreadId, idle_thread, arg, data::idle_stack.end(), uint32_t(kBootPriority)});
    call(rdram, ctx, os::osStartThread, {data::idle_os_thread});
}

// (a0 argument for the main thread)
void game::idle_thread::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t arg = gpr_u32(ctx, reg::a0);
    StackFrame frame(ctx, 0x20);
    call(rdram, ctx, os::osCreatePiManager,
         {kPiManagerPriority, data::pi_cmd_queue, data::pi_cmd_buffer, kPiCmdMessages});
    call(rdram, ctx, os::osCartRomInit);
    rdram_write_u32(rdram, data::cart_handle_ptr, result(ctx));
    rdram_write_u32(rdram, data::sram_handle + pi_handle::base, 0);

    const uint32_t mode = rdram_read_u32(rdram, data::tv_type) == kTvNtsc ? kViModeNtsc : kViModeOther;
    call(rdram, ctx, sched_create,
         {data::sched_rec, data::sched_stack.end(), uint32_t(kSchedPriority), mode, kFieldsPerRetrace});
    call(rdram, ctx, os::osCreateMesgQueue, {data::dma_reply_queue, data::dma_reply_buffer, 1});
    call(rdram, ctx, sched_get_cmd_queue, {data::sched_rec});
    rdram_write_u32(rdram, data::sched_cmd_queue_ptr, result(ctx));

    call(rdram, ctx, main_thread_create, {arg});
    call(rdram, ctx, os::osSetThreadPri, {0, 0});

    call(rdram, ctx, sdk::gu_random);
    n64os::idle_forever(rdram);
}

// (a0 argument for the main thread)
void game::main_thread_create::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t arg = gpr_u32(ctx, reg::a0);
    StackFrame frame(ctx, 0x20);
    call(rdram, ctx, os::osCreateThread,
         {data::main_os_thread, kMainThreadId, main_thread, arg, data::main_stack.end(), uint32_t(kBootPriority)});
    if (rdram_read_u32(rdram, data::main_start_switch) == 0)
        call(rdram, ctx, os::osStartThread, {data::main_os_thread});
}

void game::main_thread::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x30);
    call(rdram, ctx, game::game_init, {kGameInitArgument});
    call(rdram, ctx, game::audio_init);
    call(rdram, ctx, game::controller_init);
    call(rdram, ctx, asset_table_init);
    call(rdram, ctx, game::sfx_rings_init);
    for (;;) {
        call_with_desc(rdram, ctx, overlay_load, data::overlay_desc_first);
        call_with_desc(rdram, ctx, overlay_run, data::overlay_desc_first);
        call_with_desc(rdram, ctx, overlay_load, data::overlay_desc_second);
        call_with_desc(rdram, ctx, overlay_run, data::overlay_desc_second);
    }
}
