// What is left of the SDK's own video manager and task loading. The runtime keeps the video state
// itself, so the scale setter's writes are read by nothing, and the other two are never reached.
#include "sdk.hpp"

using namespace sdk;

namespace {

// os_vi_context fields
constexpr uint32_t kViState = 0x00;        // u16
constexpr uint32_t kViRetraceCount = 0x02; // u16
constexpr uint32_t kViMsgQueue = 0x10;
constexpr uint32_t kViMsg = 0x14;
constexpr uint32_t kViYScale = 0x24; // float
constexpr uint16_t kViStateYScaleChanged = 0x0004;

// The manager thread's words.

constexpr uint32_t kMgrEventQueue = 0x0C;
constexpr uint16_t kMsgTimer = 14;
constexpr uint16_t kMsgRetrace = 13;

constexpr uint32_t kTaskSize = 64;
// Address fields converted in the copy, in this order; the boot field at +0x08 is left alone.
constexpr uint32_t kTaskAddressFields[] = {0x10, 0x18, 0x20, 0x28, 0x2C, 0x30, 0x38};

uint32_t current_vi_context(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, vi_get_current_context);
    return gpr_u32(ctx, reg::v0);
}
} // namespace

void sdk::os_vi_set_yscale::body(uint8_t* rdram, RegisterContext* ctx) {
    const float scale = fpr_f32(ctx, 12);
    call(rdram, ctx, os::osDisableInt);
    const uint32_t saved = gpr_u32(ctx, reg::v0);
    rdram_write_f32(rdram, rdram_read_u32(rdram, data::vi_next_context) + kViYScale, scale);
    const uint32_t next = rdram_read_u32(rdram, data::vi_next_context);
    rdram_write_u16(rdram, next + kViState, rdram_read_u16(rdram, next + kViState) | kViStateYScaleChanged);
    call(rdram, ctx, os::osRestoreInt, {saved});
}

// Never started, since the runtime's VI manager creation does nothing.
void sdk::os_vi_manager_thread::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t event_queue = rdram_read_u32(rdram, gpr_u32(ctx, reg::a0) + kMgrEventQueue);

    const uint16_t first = rdram_read_u16(rdram, current_vi_context(rdram, ctx) + kViRetraceCount);
    rdram_write_u16(rdram, data::vi_retrace_countdown, first != 0 ? first : 1);

    // The received message goes to a word in this routine's stack frame.
    const StackFrame frame(ctx, 0x18u);
    const uint32_t msg_slot = frame.at(0x10u);
    for (;;) {
        call(rdram, ctx, os::osRecvMesg, {event_queue, msg_slot, 1});
        const uint16_t type = rdram_read_u16(rdram, rdram_read_u32(rdram, msg_slot));
        if (type == kMsgTimer) {
            call(rdram, ctx, timer_interrupt);
        } else if (type == kMsgRetrace) {
            call(rdram, ctx, vi_swap_context);
            const uint16_t left = uint16_t(rdram_read_u16(rdram, data::vi_retrace_countdown) - 1u);
            rdram_write_u16(rdram, data::vi_retrace_countdown, left);
            if (left == 0) {
                const uint32_t vc = current_vi_context(rdram, ctx);
                const uint32_t queue = rdram_read_u32(rdram, vc + kViMsgQueue);
                if (queue != 0) call(rdram, ctx, os::osSendMesg, {queue, rdram_read_u32(rdram, vc + kViMsg), 0});
                // No zero test here: a count of 0 wraps the countdown to 65536 retraces.
                rdram_write_u16(rdram, data::vi_retrace_countdown, rdram_read_u16(rdram, vc + kViRetraceCount));
            }
            rdram_write_u32(rdram, data::vi_retrace_counter, rdram_read_u32(rdram, data::vi_retrace_counter) + 1u);
            const uint32_t before = rdram_read_u32(rdram, data::vi_last_count);
            call(rdram, ctx, os::osGetCount);
            const uint32_t now = gpr_u32(ctx, reg::v0);
            rdram_write_u32(rdram, data::vi_last_count, now);
            rdram_write_u64(rdram, data::vi_time, rdram_read_u64(rdram, data::vi_time) + uint32_t(now - before));
        }
    }
}

// No routine calls it; the runtime takes the game's task as built.
void sdk::os_sp_task_to_physical::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t task = gpr_u32(ctx, reg::a0);
    call(rdram, ctx, os_bcopy, {task, data::sp_task_copy, kTaskSize});
    for (uint32_t field : kTaskAddressFields) {
        const uint32_t addr = rdram_read_u32(rdram, data::sp_task_copy + field);
        if (addr == 0) continue;
        call(rdram, ctx, os::osVirtualToPhysical, {addr});
        rdram_write_u32(rdram, data::sp_task_copy + field, gpr_u32(ctx, reg::v0));
    }
    set_result_u32(ctx, data::sp_task_copy);
}
