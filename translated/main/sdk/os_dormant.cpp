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

constexpr uint32_t kIntMaskKept = 0x401;

// Host rounding modes by the FPU's RM field.
constexpr int kRoundingModes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
} // namespace

// Bodies that do nothing.
void sdk::os_dormant_8001D4D0::body(uint8_t*, RegisterContext*) {}
void sdk::os_dormant_8001D4E0::body(uint8_t*, RegisterContext*) {}
void sdk::os_dormant_8001D5A0::body(uint8_t*, RegisterContext*) {}
void sdk::os_dormant_8001DA9C::body(uint8_t*, RegisterContext*) {}
void sdk::os_dormant_8001DBCC::body(uint8_t*, RegisterContext*) {}
void sdk::os_dormant_8001DD24::body(uint8_t*, RegisterContext*) {}
void sdk::os_dormant_8001DEB0::body(uint8_t*, RegisterContext*) {}
void sdk::os_dormant_8001F4C0::body(uint8_t*, RegisterContext*) {}
// (the compare-register write)
void sdk::sdk_noop::body(uint8_t*, RegisterContext*) {}

// ---- threads, messages, exception path ----

void sdk::exception_post_event::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::exception_post_event); }

// The first thread, unlinked; 0 for an empty queue.
void sdk::thread_queue_pop::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t queue = gpr_u32(ctx, reg::a0);
    const uint32_t first = rdram_read_u32(rdram, queue);
    if (first != 0) rdram_write_u32(rdram, queue, rdram_read_u32(rdram, first + kThreadNext));
    set_result_u32(ctx, first);
}

// Behind every thread of equal or higher priority.
void sdk::thread_queue_insert::body(uint8_t* rdram, RegisterContext* ctx) {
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

void sdk::thread_queue_remove::body(uint8_t* rdram, RegisterContext* ctx) {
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
void sdk::os_jam_mesg::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::os_jam_mesg); }
void sdk::thread_destroy::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::thread_destroy); }
void sdk::thread_yield::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::thread_yield); }

// ---- serial and peripheral bus ----
void sdk::si_raw_read_io::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::si_raw_read_io); }
void sdk::si_raw_write_io::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::si_raw_write_io); }
void sdk::pi_raw_read_io::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::pi_raw_read_io); }
void sdk::drive_rom_init::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::drive_rom_init); }

// A one-message queue holding the access token.
void sdk::pi_create_access_queue::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, os::osCreateMesgQueue, {data::pi_access_queue, data::pi_access_buffer, 1});
    rdram_write_u32(rdram, data::pi_access_created, 1);
    call(rdram, ctx, os::osSendMesg, {data::pi_access_queue, 0, 0});
}

void sdk::pi_get_access::body(uint8_t* rdram, RegisterContext* ctx) {
    if (rdram_read_u32(rdram, data::pi_access_created) == 0) call(rdram, ctx, pi_create_access_queue);
    call(rdram, ctx, os::osRecvMesg, {data::pi_access_queue, 0, 1});
}

void sdk::pi_release_access::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, os::osSendMesg, {data::pi_access_queue, 0, 0});
}

void sdk::pi_raw_start_dma::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::pi_raw_start_dma); }
void sdk::epi_raw_start_dma::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::epi_raw_start_dma); }
void sdk::pi_dev_mgr_thread::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::pi_dev_mgr_thread); }

void sdk::pi_get_cmd_queue::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx,
                   rdram_read_u32(rdram, data::pi_mgr_active) != 0 ? rdram_read_u32(rdram, data::pi_mgr_cmd_queue) : 0);
}

// Bits 0x401 always stay.
void sdk::int_mask_clear::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t bits = gpr_u32(ctx, reg::a0) & ~kIntMaskKept;
    rdram_write_u32(rdram, data::int_mask, rdram_read_u32(rdram, data::int_mask) & ~bits);
}

void sdk::int_mask_set::body(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u32(rdram, data::int_mask, rdram_read_u32(rdram, data::int_mask) | gpr_u32(ctx, reg::a0));
}

void sdk::epi_raw_write_io::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::epi_raw_write_io); }
void sdk::epi_raw_read_io::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::epi_raw_read_io); }

// ---- timers: they run off the count/compare hardware ----
void sdk::timer_services_init::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::timer_services_init); }
void sdk::timer_interrupt::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::timer_interrupt); }
void sdk::timer_set_interrupt::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::timer_set_interrupt); }
void sdk::timer_insert::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::timer_insert); }
void sdk::os_set_timer::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::os_set_timer); }

// ---- video interface, RSP and RDP registers ----
void sdk::vi_init::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::vi_init); }
void sdk::vi_swap_context::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::vi_swap_context); }

void sdk::vi_get_current_context::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, rdram_read_u32(rdram, data::vi_current_context));
}

void sdk::sp_get_status::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::sp_get_status); }
void sdk::sp_set_status::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::sp_set_status); }
void sdk::sp_set_pc::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::sp_set_pc); }
void sdk::sp_raw_start_dma::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::sp_raw_start_dma); }
void sdk::sp_device_busy::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::sp_device_busy); }
void sdk::dp_device_busy::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::dp_device_busy); }

// ---- floating point and disk drive ----

// Answers the old mode (0 nearest, 1 toward zero, 2 up, 3 down).
void sdk::os_set_fpu_rounding::body(uint8_t*, RegisterContext* ctx) {
    const int host = std::fegetround();
    uint32_t old = 0;
    for (uint32_t m = 0; m < 4; ++m)
        if (kRoundingModes[m] == host) old = m;
    std::fesetround(kRoundingModes[gpr_u32(ctx, reg::a0) & 3u]);
    set_result_u32(ctx, old);
}

void sdk::dd_interrupt::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::dd_interrupt); }
void sdk::dd_post_event::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::dd_post_event); }
void sdk::dd_reset_ack::body(uint8_t*, RegisterContext*) { unreachable_here(sdk::dd_reset_ack); }
