// The console OS's lower layers that live in the main segment. The runtime supplies the services
// the game calls and never enters the exception path, so nothing here runs in this system.
// Routines that only work on RDRAM do what they did; those bound to hardware registers, the
// exception path, thread dispatch or the timer hardware stop with a report naming their address.
#include <cfenv>
#include <cstdio>

#include "sdk.hpp"

using namespace sdk;

namespace {
[[noreturn]] void unreachable_here(const Routine& routine) {
    std::fprintf(stderr, "[hsk] %s (0x%08X) has no counterpart in this system\n", routine.name, routine.vram);
    do_break(routine.vram);
}

// os_thread fields
constexpr uint32_t kThreadNext = 0x00;
constexpr uint32_t kThreadPriority = 0x04;
constexpr uint32_t kThreadQueue = 0x08;

constexpr uint32_t kIntMaskWord = 0x8003EF20;
constexpr uint32_t kIntMaskKept = 0x401;
constexpr uint32_t kPiMgrActive = 0x8003EF30;
constexpr uint32_t kPiMgrCmdQueue = 0x8003EF38;
constexpr uint32_t kPiAccessQueue = 0x8006FF38;
constexpr uint32_t kPiAccessBuffer = 0x8006FF30;
constexpr uint32_t kPiAccessCreated = 0x8003FDC0;
constexpr uint32_t kCurrentViContextPtr = 0x8003FE40;

// Host rounding modes by the FPU's RM field.
constexpr int kRoundingModes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
} // namespace

// Bodies that do nothing.
void func_8001D4D0(uint8_t*, RegisterContext*) {}
void func_8001D4E0(uint8_t*, RegisterContext*) {}
void func_8001D5A0(uint8_t*, RegisterContext*) {}
void func_8001DA9C(uint8_t*, RegisterContext*) {}
void func_8001DBCC(uint8_t*, RegisterContext*) {}
void func_8001DD24(uint8_t*, RegisterContext*) {}
void func_8001DEB0(uint8_t*, RegisterContext*) {}
void func_8001F4C0(uint8_t*, RegisterContext*) {}
// sdk_noop (the compare-register write)
void func_80026640(uint8_t*, RegisterContext*) {}

// ---- threads, messages, exception path ----

// exception_post_event
void func_8001DAE4(uint8_t*, RegisterContext*) { unreachable_here(exception_post_event); }

// thread_queue_pop: the first thread, unlinked; 0 for an empty queue.
void func_8001DD14(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t queue = gpr_u32(ctx, reg::a0);
    const uint32_t first = rdram_read_u32(rdram, queue);
    if (first != 0) rdram_write_u32(rdram, queue, rdram_read_u32(rdram, first + kThreadNext));
    set_result_u32(ctx, first);
}

// thread_queue_insert: behind every thread of equal or higher priority.
void func_8001DCCC(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t queue = gpr_u32(ctx, reg::a0);
    const uint32_t thread = gpr_u32(ctx, reg::a1);
    const int32_t pri = rdram_read_s32(rdram, thread + kThreadPriority);
    uint32_t link = queue; // the word that will point at the thread
    for (uint32_t t = rdram_read_u32(rdram, link); t != 0 && rdram_read_s32(rdram, t + kThreadPriority) >= pri;
         t = rdram_read_u32(rdram, link))
        link = t + kThreadNext;
    rdram_write_u32(rdram, thread + kThreadNext, rdram_read_u32(rdram, link));
    rdram_write_u32(rdram, link, thread);
    rdram_write_u32(rdram, thread + kThreadQueue, queue);
}

// thread_queue_remove
void func_8001DF70(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t queue = gpr_u32(ctx, reg::a0);
    const uint32_t thread = gpr_u32(ctx, reg::a1);
    for (uint32_t link = queue, t; (t = rdram_read_u32(rdram, link)) != 0; link = t + kThreadNext) {
        if (t == thread) {
            rdram_write_u32(rdram, link, rdram_read_u32(rdram, t + kThreadNext));
            return;
        }
    }
}

// os_jam_mesg, thread_destroy, thread_yield: they need the SDK's own dispatcher.
void func_8001E930(uint8_t*, RegisterContext*) { unreachable_here(os_jam_mesg); }
void func_800263A0(uint8_t*, RegisterContext*) { unreachable_here(thread_destroy); }
void func_800265F0(uint8_t*, RegisterContext*) { unreachable_here(thread_yield); }

// ---- serial and peripheral bus ----
void func_8001D500(uint8_t*, RegisterContext*) { unreachable_here(si_raw_read_io); }
void func_8001D550(uint8_t*, RegisterContext*) { unreachable_here(si_raw_write_io); }
void func_8001DF10(uint8_t*, RegisterContext*) { unreachable_here(pi_raw_read_io); }
void func_8001DFB0(uint8_t*, RegisterContext*) { unreachable_here(drive_rom_init); }

// pi_create_access_queue: a one-message queue holding the access token.
void func_8001E0B0(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, os::osCreateMesgQueue, {kPiAccessQueue, kPiAccessBuffer, 1});
    rdram_write_u32(rdram, kPiAccessCreated, 1);
    call(rdram, ctx, os::osSendMesg, {kPiAccessQueue, 0, 0});
}

// pi_get_access
void func_8001E100(uint8_t* rdram, RegisterContext* ctx) {
    if (rdram_read_u32(rdram, kPiAccessCreated) == 0) call(rdram, ctx, pi_create_access_queue);
    call(rdram, ctx, os::osRecvMesg, {kPiAccessQueue, 0, 1});
}

// pi_release_access
void func_8001E144(uint8_t* rdram, RegisterContext* ctx) { call(rdram, ctx, os::osSendMesg, {kPiAccessQueue, 0, 0}); }

void func_8001E190(uint8_t*, RegisterContext*) { unreachable_here(pi_raw_start_dma); }
void func_8001E270(uint8_t*, RegisterContext*) { unreachable_here(epi_raw_start_dma); }
void func_8001E4A0(uint8_t*, RegisterContext*) { unreachable_here(pi_dev_mgr_thread); }

// pi_get_cmd_queue
void func_8001EA80(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, rdram_read_u32(rdram, kPiMgrActive) != 0 ? rdram_read_u32(rdram, kPiMgrCmdQueue) : 0);
}

// int_mask_clear: bits 0x401 always stay.
void func_800264A0(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t bits = gpr_u32(ctx, reg::a0) & ~kIntMaskKept;
    rdram_write_u32(rdram, kIntMaskWord, rdram_read_u32(rdram, kIntMaskWord) & ~bits);
}

// int_mask_set
void func_800265A0(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u32(rdram, kIntMaskWord, rdram_read_u32(rdram, kIntMaskWord) | gpr_u32(ctx, reg::a0));
}

void func_80026500(uint8_t*, RegisterContext*) { unreachable_here(epi_raw_write_io); }
void func_80026550(uint8_t*, RegisterContext*) { unreachable_here(epi_raw_read_io); }

// ---- timers: they run off the count/compare hardware ----
void func_8001EAB0(uint8_t*, RegisterContext*) { unreachable_here(timer_services_init); }
void func_8001EB3C(uint8_t*, RegisterContext*) { unreachable_here(timer_interrupt); }
void func_8001ECB4(uint8_t*, RegisterContext*) { unreachable_here(timer_set_interrupt); }
void func_8001ED28(uint8_t*, RegisterContext*) { unreachable_here(timer_insert); }
void func_800240C0(uint8_t*, RegisterContext*) { unreachable_here(os_set_timer); }

// ---- video interface, RSP and RDP registers ----
void func_8001EEB0(uint8_t*, RegisterContext*) { unreachable_here(vi_init); }
void func_8001F000(uint8_t*, RegisterContext*) { unreachable_here(vi_swap_context); }

// vi_get_current_context
void func_8001EFF0(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, rdram_read_u32(rdram, kCurrentViContextPtr));
}

void func_8001F370(uint8_t*, RegisterContext*) { unreachable_here(sp_get_status); }
void func_8001F380(uint8_t*, RegisterContext*) { unreachable_here(sp_set_status); }
void func_8001F390(uint8_t*, RegisterContext*) { unreachable_here(sp_set_pc); }
void func_8001F3D0(uint8_t*, RegisterContext*) { unreachable_here(sp_raw_start_dma); }
void func_8001F460(uint8_t*, RegisterContext*) { unreachable_here(sp_device_busy); }
void func_8001F490(uint8_t*, RegisterContext*) { unreachable_here(dp_device_busy); }

// ---- floating point and disk drive ----

// os_set_fpu_rounding: answers the old mode (0 nearest, 1 toward zero, 2 up, 3 down).
void func_8001D4F0(uint8_t*, RegisterContext* ctx) {
    const int host = std::fegetround();
    uint32_t old = 0;
    for (uint32_t m = 0; m < 4; ++m)
        if (kRoundingModes[m] == host) old = m;
    std::fesetround(kRoundingModes[gpr_u32(ctx, reg::a0) & 3u]);
    set_result_u32(ctx, old);
}

void func_80025B20(uint8_t*, RegisterContext*) { unreachable_here(dd_interrupt); }
void func_800262AC(uint8_t*, RegisterContext*) { unreachable_here(dd_post_event); }
void func_800261C4(uint8_t*, RegisterContext*) { unreachable_here(dd_reset_ack); }
