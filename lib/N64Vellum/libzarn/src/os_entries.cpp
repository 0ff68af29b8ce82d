// The host functions that serve the game's OS routines: each reads the game's arguments, calls
// the N64 OS layer or a device, and puts the result where the game's caller expects it.
#include "zarn/os_entries.hpp"

#include "n64os/audio.hpp"
#include "n64os/events.hpp"
#include "n64os/mesg.hpp"
#include "n64os/threads.hpp"
#include "n64os/time.hpp"
#include "n64os/vi.hpp"
#include "zarn/cart.hpp"
#include "zarn/si.hpp"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace zarn {

namespace {

// Game threads run one at a time, so the counters need no lock.
SpTaskTotals g_tasks;
// Both AI call counters are tested before they are raised, so the first call is logged, then one
// in 64 for buffers and one in 256 for length queries.
int g_ai_buffer_calls = 0;
int g_ai_length_calls = 0;

constexpr uint32_t kTaskTypeGfx = 1;
constexpr uint32_t kTaskTypeAudio = 2;
// The same number stands as a float literal in osAiSetFrequency; the two must stay equal, or the
// divider and the reported rate no longer belong together.
constexpr uint32_t kAiDacClock = 48681812;

// Reads argument i from the registers that start at a0, so i must stay within 0 to 3. Later
// arguments lie on the game's stack and go through arg_u32 or arg_s32.
uint32_t a(const RegisterContext* ctx, unsigned i) { return gpr_u32(ctx, reg::a0 + i); }
// A 64-bit argument arrives with its high half in a0 and its low half in a1: a0 = 1 and a1 = 2
// give 0x100000002.
uint64_t a0_a1_u64(const RegisterContext* ctx) { return (uint64_t(a(ctx, 0)) << 32) | a(ctx, 1); }
// Leaves the upper half of v0 clear, so 0x80000000 arrives as 0x0000000080000000 and not as a
// negative 64-bit value.
void set_v0_zero_extended(RegisterContext* ctx, uint32_t v) { ctx->r[reg::v0] = v; }

// Leaves v0 as it was, so it suits only routines whose callers read no result.
void os_nothing(uint8_t*, RegisterContext*) {}

void os_create_thread(uint8_t* rdram, RegisterContext* ctx) {
    // The first four arguments are in registers; the fifth and sixth are on the game's stack,
    // which is why those two reads need rdram.
    n64os::osCreateThread(rdram, a(ctx, 0), int32_t(a(ctx, 1)), a(ctx, 2), a(ctx, 3), arg_u32(rdram, ctx, 4),
                          arg_s32(rdram, ctx, 5));
}
void os_start_thread(uint8_t* rdram, RegisterContext* ctx) { n64os::osStartThread(rdram, a(ctx, 0)); }
void os_create_mesg_queue(uint8_t* rdram, RegisterContext* ctx) {
    n64os::osCreateMesgQueue(rdram, a(ctx, 0), a(ctx, 1), int32_t(a(ctx, 2)));
}
void os_set_thread_pri(uint8_t* rdram, RegisterContext* ctx) {
    n64os::osSetThreadPri(rdram, a(ctx, 0), int32_t(a(ctx, 1)));
}
void os_get_thread_pri(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(n64os::osGetThreadPri(rdram, a(ctx, 0))));
}
void os_send_mesg(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(n64os::osSendMesg(rdram, a(ctx, 0), a(ctx, 1), int32_t(a(ctx, 2)))));
}
void os_recv_mesg(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(n64os::osRecvMesg(rdram, a(ctx, 0), a(ctx, 1), int32_t(a(ctx, 2)))));
}
void os_set_event_mesg(uint8_t* rdram, RegisterContext* ctx) {
    n64os::osSetEventMesg(rdram, a(ctx, 0), a(ctx, 1), a(ctx, 2));
}

void os_vi_set_mode(uint8_t* rdram, RegisterContext* ctx) { n64os::osViSetMode(rdram, a(ctx, 0)); }
// Only the low byte of the register counts as the flag: 0x100 is taken as false, 0x101 as true.
void os_vi_black(uint8_t*, RegisterContext* ctx) { n64os::osViBlack((a(ctx, 0) & 0xFFu) != 0); }
void os_vi_set_event(uint8_t* rdram, RegisterContext* ctx) {
    n64os::osViSetEvent(rdram, a(ctx, 0), a(ctx, 1), a(ctx, 2));
}
void os_vi_get_current_framebuffer(uint8_t*, RegisterContext* ctx) {
    set_result_u32(ctx, n64os::osViGetCurrentFramebuffer());
}
void os_vi_get_next_framebuffer(uint8_t*, RegisterContext* ctx) {
    set_result_u32(ctx, n64os::osViGetNextFramebuffer());
}
void os_vi_swap_buffer(uint8_t* rdram, RegisterContext* ctx) { n64os::osViSwapBuffer(rdram, a(ctx, 0)); }
void os_vi_set_special_feature(uint8_t*, RegisterContext* ctx) { n64os::osViSetSpecialFeatures(a(ctx, 0)); }

// Reports every task as not yielded, without looking at the task passed in.
void os_sp_task_yielded(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }

void os_get_count(uint8_t*, RegisterContext* ctx) { set_v0_zero_extended(ctx, uint32_t(n64os::osGetCount())); }
void os_get_time(uint8_t*, RegisterContext* ctx) { set_result_u64(ctx, n64os::osGetTime()); }

// Address order; the main segment's table takes them as they are.
const RuntimeFunc kReplaced[] = {
#define OS_ENTRY(addr, name, entry) {entry, 0x##addr},
#include "zarn/os_entries.inc"
#undef OS_ENTRY
};
// Adding or removing a line in os_entries.inc stops the build here until the count is changed too,
// so the table cannot grow or shrink unnoticed.
static_assert(std::size(kReplaced) == 41);

} // namespace

std::span<const RuntimeFunc> replaced_os_functions() { return kReplaced; }

// The cast to int64_t makes the conversion signed: with both halves 0xFFFFFFFF the result is -1.0,
// whereas ull_to_f turns the same registers into about 1.8e19.
void ll_to_f(uint8_t*, RegisterContext* ctx) { set_result_f32(ctx, float(int64_t(a0_a1_u64(ctx)))); }
// The result is a double, so it goes to floating-point register 0 as 64 bits rather than through
// set_result_f32.
void ull_to_d(uint8_t*, RegisterContext* ctx) { set_fpr_f64(ctx, 0, double(a0_a1_u64(ctx))); }
void ull_to_f(uint8_t*, RegisterContext* ctx) { set_result_f32(ctx, float(a0_a1_u64(ctx))); }

void os_virtual_to_physical(uint8_t*, RegisterContext* ctx) {
    set_v0_zero_extended(ctx, n64os::virtual_to_physical(a(ctx, 0)));
}

// Counts the task by type before handing it to the OS layer. A task of another type raises only
// the call count and is passed on all the same.
void os_sp_task_start_go(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t task = a(ctx, 0);
    // The type is the first word of the task structure, so the task's address is also the address
    // of its type.
    const uint32_t type = rdram_read_u32(rdram, task);
    if (type == kTaskTypeGfx) ++g_tasks.gfx;
    if (type == kTaskTypeAudio) ++g_tasks.audio;
    // The old value of the count is tested, so calls 1, 65, 129 and so on print, and the printed
    // totals already include the current task.
    if (g_tasks.calls++ % 64 == 0)
        std::fprintf(stderr, "[hsk][sp] task totals: gfx=%d aud=%d\n", g_tasks.gfx, g_tasks.audio);
    n64os::osSpTaskStartGo(rdram, task);
}

// Sets the output to the nearest rate the divider can give and tells the game that rate. For 32000
// the quotient is about 1521.3; adding 0.5 and cutting the fraction gives divider 1521, and
// 48681812 / 1521 gives 32006.
void osAiSetFrequency(uint8_t*, RegisterContext* ctx) {
    const uint32_t requested = a(ctx, 0);
    // The divider is computed in single precision, as the SDK does.
    const float divider = 48681812.0f / float(requested) + 0.5f;
    // A rate of 0 or above the DAC clock has no divider; keep the output running at the fastest.
    const uint32_t dac = std::isfinite(divider) && divider >= 1.0f && divider < 4294967296.0f ? uint32_t(divider) : 1u;
    // dac is at least 1 by the choice above, so this never divides by zero.
    const uint32_t rate = kAiDacClock / dac;
    std::fprintf(stderr, "[hsk][ai] osAiSetFrequency(%u) -> %u (dacRate %u)\n", requested, rate, dac);
    n64os::ai_set_rate(rate);
    // The game gets the rate really set, not the one it asked for, so that it can size its buffers
    // by it.
    set_v0_zero_extended(ctx, rate);
}

void osAiSetNextBuffer(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t length = a(ctx, 1);
    if (g_ai_buffer_calls % 64 == 0)
        std::fprintf(stderr, "[hsk][ai] osAiSetNextBuffer #%d len=0x%X\n", g_ai_buffer_calls, length);
    ++g_ai_buffer_calls;
    // The address is passed as a signed 32-bit value, so a game address such as 0x80100000 is
    // negative here.
    n64os::ai_queue_buffer(rdram, int32_t(a(ctx, 0)), length);
    // 0 tells the game that the buffer was accepted.
    set_result_u32(ctx, 0);
}

void osAiGetLength(uint8_t*, RegisterContext* ctx) {
    // Read once, so that the logged number is the one the game received.
    const uint32_t remaining = n64os::ai_get_remaining_bytes();
    set_v0_zero_extended(ctx, remaining);
    if (g_ai_length_calls % 256 == 0)
        std::fprintf(stderr, "[hsk][ai] osAiGetLength #%d -> 0x%X\n", g_ai_length_calls, remaining);
    ++g_ai_length_calls;
}

// Returns a copy; the caller's totals do not move when later tasks start.
SpTaskTotals sp_task_totals() { return g_tasks; }

} // namespace zarn
