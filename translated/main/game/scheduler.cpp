// The game's task scheduler, thread 4: an audio and a graphics list of sc_task records, started on
// the RSP and RDP through the OS layer; audio gets the RSP at every retrace, the framebuffer is
// swapped when the last task of a frame completes, and retrace / pre-NMI notices go to clients.
#include "core.hpp"

using namespace game;
namespace sr = game::sched_rec;
namespace st = game::sc_task;

namespace {
constexpr uint32_t kSchedThreadId = 4;
constexpr uint32_t kMessages = 8;
constexpr uint32_t kViManagerPriority = 254;
constexpr uint32_t kEventSp = 4, kEventDp = 9, kEventPreNmi = 14;
constexpr uint16_t kNoticeRetrace = 1, kNoticePreNmi = 4;

// The notice is the address of a halfword in the scheduler record, and the client reads the code
// through it. The send does not block, so a client whose queue is full misses the notice and the
// scheduler goes on.
void notify_clients(uint8_t* rdram, RegisterContext* ctx, uint32_t sc, uint32_t notice) {
    for (uint32_t c = rd32(rdram, sc + sr::clients); c != 0; c = rd32(rdram, c + sc_client::next))
        call(rdram, ctx, os::osSendMesg, {rd32(rdram, c + sc_client::queue), notice, uint32_t(os::kNoBlock)});
}

// A unit is free while its current-task word is 0. sched_exec fills these words and the done
// handlers clear them.
uint32_t free_units(const uint8_t* rdram, uint32_t sc) {
    return (rd32(rdram, sc + sr::rsp_task) == 0 ? kFreeRsp : 0) | (rd32(rdram, sc + sr::rdp_task) == 0 ? kFreeRdp : 0);
}

// Schedules with both picks starting at 0 and starts what was picked when anything was.
void schedule_and_exec(uint8_t* rdram, RegisterContext* ctx, uint32_t sc) {
    StackFrame frame(ctx, 0x20);
    const uint32_t rsp_word = frame.at(0x18), rdp_word = frame.at(0x1C);
    // sched_schedule writes the word of a unit it picks for and leaves the other, so a 0 here
    // tells sched_exec to start nothing on that unit.
    wr32(rdram, rsp_word, 0);
    wr32(rdram, rdp_word, 0);
    const uint32_t free = free_units(rdram, sc);
    call(rdram, ctx, sched_schedule, {sc, rsp_word, rdp_word, free});
    // Each pick takes at least one bit out of the free mask, so an unchanged mask means there is
    // nothing to start.
    if (result(ctx) != free) call(rdram, ctx, sched_exec, {sc, rd32(rdram, rsp_word), rd32(rdram, rdp_word)});
}

// Takes the head off a list whose tail word goes to 0 when it empties.
void pop_head(uint8_t* rdram, uint32_t head_word, uint32_t tail_word) {
    // The list must not be empty. The tail has to become 0 with the last task because
    // sched_append_task tests the tail; with an old one it would link new work behind a task
    // already taken.
    const uint32_t next = rd32(rdram, rd32(rdram, head_word) + st::next);
    wr32(rdram, head_word, next);
    if (next == 0) wr32(rdram, tail_word, 0);
}
} // namespace

// (client, queue)
void game::game_sched_add_client::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x18);
    call(rdram, ctx, sched_add_client, {data::sched_rec, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1)});
}

// (client)
void game::game_sched_remove_client::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x18);
    call(rdram, ctx, sched_remove_client, {data::sched_rec, gpr_u32(ctx, reg::a0)});
}

// (task)
void game::sched_submit_task::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t task = gpr_u32(ctx, reg::a0);
    StackFrame frame(ctx, 0x18);
    // Blocks while the queue is full. The send does not wake the scheduler by itself: sched_main
    // empties its command queue after an interrupt message, so a task waits for the next retrace,
    // RSP, RDP or pre-NMI message.
    call(rdram, ctx, os::osSendMesg, {rd32(rdram, data::sched_cmd_queue_ptr), task, uint32_t(os::kBlock)});
}

// -> retrace counter
void game::sched_frame_count::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, rd32(rdram, data::sched_rec + sr::retrace_count));
}

// (record, stack top, priority, video mode index, sp+0x10 fields per retrace message)
void game::sched_create::body(uint8_t* rdram, RegisterContext* ctx) {
    // The arguments are read before the frame is opened, since the fifth one is found relative to
    // the caller's stack pointer.
    const uint32_t sc = arg_u32(rdram, ctx, 0);
    const uint32_t stack = arg_u32(rdram, ctx, 1);
    const uint32_t priority = arg_u32(rdram, ctx, 2);
    const uint32_t mode = arg_u32(rdram, ctx, 3);
    const uint32_t fields = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x28);
    for (uint32_t f : {sr::rsp_task, sr::rdp_task, sr::clients, sr::retrace_count, sr::audio_head, sr::gfx_head,
                       sr::audio_tail, sr::gfx_tail})
        wr32(rdram, sc + f, 0);
    rdram_write_u16(rdram, sc + sr::retrace_msg, kNoticeRetrace);
    rdram_write_u16(rdram, sc + sr::prenmi_msg, kNoticePreNmi);

    // Both queues must exist before the events below can post to them and before thread 4 waits on
    // them.
    call(rdram, ctx, os::osCreateMesgQueue, {sc + sr::int_queue, sc + sr::int_buffer, kMessages});
    call(rdram, ctx, os::osCreateMesgQueue, {sc + sr::cmd_queue, sc + sr::cmd_buffer, kMessages});

    call(rdram, ctx, os::osCreateViManager, {kViManagerPriority});
    call(rdram, ctx, os::osViSetMode, {sdk::data::vi_mode_table + mode * kViModeSize});
    // The picture stays black until sched_task_complete makes its first swap with first_swap_flag
    // set.
    call(rdram, ctx, os::osViBlack, {1});

    call(rdram, ctx, os::osSetEventMesg, {kEventSp, sc + sr::int_queue, kMsgRspDone});
    call(rdram, ctx, os::osSetEventMesg, {kEventDp, sc + sr::int_queue, kMsgRdpDone});
    call(rdram, ctx, os::osSetEventMesg, {kEventPreNmi, sc + sr::int_queue, kMsgPreNmi});
    // One message comes per that many retraces, so retrace_count counts messages: with a value of
    // 2, 60 retraces add 30.
    call(rdram, ctx, os::osViSetEvent, {sc + sr::int_queue, kMsgRetrace, fields});

    call(rdram, ctx, os::osCreateThread, {sc + sr::thread, kSchedThreadId, sched_main, sc, stack, priority});
    call(rdram, ctx, os::osStartThread, {sc + sr::thread});
}

// (record, client, queue)
void game::sched_add_client::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t sc = gpr_u32(ctx, reg::a0), client = gpr_u32(ctx, reg::a1), queue = gpr_u32(ctx, reg::a2);
    StackFrame frame(ctx, 0x18);
    // Interrupts stay off so that thread 4 cannot walk the list while it changes. The old mask is
    // put back afterwards, so a caller that already had interrupts off keeps them off.
    call(rdram, ctx, os::osSetIntMask, {1});
    const uint32_t mask = result(ctx);
    wr32(rdram, client + sc_client::queue, queue);
    wr32(rdram, client + sc_client::next, rd32(rdram, sc + sr::clients));
    wr32(rdram, sc + sr::clients, client);
    call(rdram, ctx, os::osSetIntMask, {mask});
}

// (record, client)
void game::sched_remove_client::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t sc = gpr_u32(ctx, reg::a0), client = gpr_u32(ctx, reg::a1);
    StackFrame frame(ctx, 0x18);
    call(rdram, ctx, os::osSetIntMask, {1});
    const uint32_t mask = result(ctx);
    uint32_t prev = 0;
    for (uint32_t c = rd32(rdram, sc + sr::clients); c != 0; prev = c, c = rd32(rdram, c + sc_client::next)) {
        if (c != client) continue;
        const uint32_t next = rd32(rdram, c + sc_client::next);
        // Taking out the head changes the record's own list word, otherwise the link of the client
        // before. With A, B, C on the list, removing B points A at C. A client that is not listed
        // changes nothing.
        wr32(rdram, prev == 0 ? sc + sr::clients : prev + sc_client::next, next);
        break;
    }
    call(rdram, ctx, os::osSetIntMask, {mask});
}

// (record) -> its command queue
void game::sched_get_cmd_queue::body(uint8_t*, RegisterContext* ctx) {
    set_result_u32(ctx, gpr_u32(ctx, reg::a0) + sr::cmd_queue);
}

// (record): thread 4's body
void game::sched_main::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t sc = gpr_u32(ctx, reg::a0);
    StackFrame frame(ctx, 0x28);
    const uint32_t msg_word = frame.at(0x1C), task_word = frame.at(0x20);
    for (;;) {
        call(rdram, ctx, os::osRecvMesg, {sc + sr::int_queue, msg_word, uint32_t(os::kBlock)});
        // Waiting tasks go onto the lists before the message is handled, so the handler can
        // already start them. The receive gives -1 once the queue is empty.
        for (;;) {
            call(rdram, ctx, os::osRecvMesg, {sc + sr::cmd_queue, task_word, uint32_t(os::kNoBlock)});
            if (result_s32(ctx) == -1) break;
            call(rdram, ctx, sched_append_task, {sc, rd32(rdram, task_word)});
        }
        switch (rd32(rdram, msg_word)) {
        case kMsgRetrace: call(rdram, ctx, sched_on_retrace, {sc}); break;
        case kMsgRspDone: call(rdram, ctx, sched_on_rsp_done, {sc}); break;
        case kMsgRdpDone: call(rdram, ctx, sched_on_rdp_done, {sc}); break;
        case kMsgPreNmi: notify_clients(rdram, ctx, sc, sc + sr::prenmi_msg); break;
        default: break;
        }
    }
}

// (record)
void game::sched_on_retrace::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t sc = gpr_u32(ctx, reg::a0);
    StackFrame frame(ctx, 0x18);
    wr32(rdram, sc + sr::retrace_count, rd32(rdram, sc + sr::retrace_count) + 1);
    // Audio is marked as due here, and sched_schedule clears the mark when it picks an audio task,
    // so one mark starts one audio task.
    if (rd32(rdram, sc + sr::audio_head) != 0) wr32(rdram, sc + sr::audio_pending, 1);
    // With audio due and the RSP busy, nothing is scheduled here. The running task is asked to
    // yield, and sched_on_rsp_done schedules once the RSP has stopped.
    if (rd32(rdram, sc + sr::audio_pending) != 0 && rd32(rdram, sc + sr::rsp_task) != 0)
        call(rdram, ctx, sched_yield, {sc});
    else
        schedule_and_exec(rdram, ctx, sc);
    notify_clients(rdram, ctx, sc, sc + sr::retrace_msg);
}

// (record)
void game::sched_on_rsp_done::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t sc = gpr_u32(ctx, reg::a0);
    StackFrame frame(ctx, 0x18);
    const uint32_t t = rd32(rdram, sc + sr::rsp_task);
    wr32(rdram, sc + sr::rsp_task, 0);
    bool yielded = false;
    // The same message reports a finished task and a yielded one. A task can finish before the
    // request takes hold, so the flag alone does not decide and the OS is asked.
    if (rd32(rdram, t + st::state) & kYieldRequested) {
        call(rdram, ctx, os::osSpTaskYielded, {t + st::task});
        yielded = result(ctx) != 0;
    }
    if (yielded) {
        wr32(rdram, t + st::state, rd32(rdram, t + st::state) | kYielded);
        // Type 3 left the list when it started, so it goes back to the head to resume before later
        // graphics. Types 2, 6 and 7 stay at the head during their RSP stage; linking one again
        // would make it its own successor.
        if ((rd32(rdram, t + st::flags) & kTypeMask) == 3) {
            wr32(rdram, t + st::next, rd32(rdram, sc + sr::gfx_head));
            wr32(rdram, sc + sr::gfx_head, t);
            if (rd32(rdram, sc + sr::gfx_tail) == 0) wr32(rdram, sc + sr::gfx_tail, t);
        }
    } else {
        // If the task still needs the RDP, sched_task_complete finds kNeedsRdp set and does
        // nothing; the RDP message then completes the task.
        wr32(rdram, t + st::state, rd32(rdram, t + st::state) & ~kNeedsRsp);
        call(rdram, ctx, sched_task_complete, {sc, t});
    }
    schedule_and_exec(rdram, ctx, sc);
}

// (record)
void game::sched_on_rdp_done::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t sc = gpr_u32(ctx, reg::a0);
    StackFrame frame(ctx, 0x18);
    const uint32_t t = rd32(rdram, sc + sr::rdp_task);
    wr32(rdram, sc + sr::rdp_task, 0);
    wr32(rdram, t + st::state, rd32(rdram, t + st::state) & ~kNeedsRdp);
    call(rdram, ctx, sched_task_complete, {sc, t});
    schedule_and_exec(rdram, ctx, sc);
}

// (task or 0) -> the task, or 0 while a framebuffer swap is pending
void game::sched_task_ready::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t t = gpr_u32(ctx, reg::a0);
    if (t == 0) {
        set_result_u32(ctx, 0);
        return;
    }
    StackFrame frame(ctx, 0x18);
    call(rdram, ctx, os::osViGetCurrentFramebuffer);
    const uint32_t current = result(ctx);
    call(rdram, ctx, os::osViGetNextFramebuffer);
    // The two differ from the swap call until a retrace shows the new buffer. Until then graphics
    // tasks are held back, so they do not draw into the buffer still on screen.
    set_result_u32(ctx, result(ctx) != current ? 0 : t);
}

// (record, task) -> 1 when the task was complete
void game::sched_task_complete::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t t = gpr_u32(ctx, reg::a1);
    if (rd32(rdram, t + st::state) & (kNeedsRdp | kNeedsRsp)) {
        set_result_u32(ctx, 0);
        return;
    }
    StackFrame frame(ctx, 0x18);
    // This send blocks, so a full reply queue makes thread 4 wait here, before the swap.
    call(rdram, ctx, os::osSendMesg,
         {rd32(rdram, t + st::reply_queue), rd32(rdram, t + st::reply_msg), uint32_t(os::kBlock)});
    const uint32_t flags = rd32(rdram, t + st::flags);
    if (rd32(rdram, t + st::task_type) == kTaskGfx && (flags & kSwapWhenDone) && (flags & kLastOfFrame)) {
        if (rd32(rdram, data::first_swap_flag) != 0) {
            call(rdram, ctx, os::osViBlack, {0});
            wr32(rdram, data::first_swap_flag, 0);
        }
        call(rdram, ctx, os::osViSwapBuffer, {rd32(rdram, t + st::framebuffer)});
    }
    set_result_u32(ctx, 1);
}

// (record, task)
void game::sched_append_task::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t sc = gpr_u32(ctx, reg::a0), t = gpr_u32(ctx, reg::a1);
    const bool audio = rd32(rdram, t + st::task_type) == kTaskAudio;
    const uint32_t head = sc + (audio ? sr::audio_head : sr::gfx_head);
    const uint32_t tail = sc + (audio ? sr::audio_tail : sr::gfx_tail);
    if (rd32(rdram, tail) != 0)
        wr32(rdram, rd32(rdram, tail) + st::next, t);
    else
        wr32(rdram, head, t);
    wr32(rdram, tail, t);
    // The task may carry a link from an earlier use, so it is cut. The state is rebuilt from the
    // flags, which also drops old yield bits.
    wr32(rdram, t + st::next, 0);
    wr32(rdram, t + st::state, rd32(rdram, t + st::flags) & (kNeedsRdp | kNeedsRsp));
}

// (record, task for the RSP or 0, task for the RDP or 0)
void game::sched_exec::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t sc = gpr_u32(ctx, reg::a0), rsp = gpr_u32(ctx, reg::a1), rdp = gpr_u32(ctx, reg::a2);
    StackFrame frame(ctx, 0x18);
    if (rsp != 0) {
        // The RSP reads memory and not the CPU's data cache, so what the CPU prepared must be
        // written back before the task starts.
        if (rd32(rdram, rsp + st::task_type) == kTaskAudio) call(rdram, ctx, os::osWritebackDCacheAll);
        wr32(rdram, rsp + st::state, rd32(rdram, rsp + st::state) & ~(kYieldRequested | kYielded));
        call(rdram, ctx, os::osSpTaskLoad, {rsp + st::task});
        call(rdram, ctx, os::osSpTaskStartGo, {rsp + st::task});
        wr32(rdram, sc + sr::rsp_task, rsp);
        // A task picked for both units feeds the RDP from the RSP, so the RDP is marked busy and
        // gets no buffer from here.
        if (rsp == rdp) wr32(rdram, sc + sr::rdp_task, rdp);
    }
    if (rdp != 0 && rdp != rsp) {
        // This is the separate RDP stage. The size is read through its pointer now, after the RSP
        // stage that comes first has ended.
        const uint64_t size = rdram_read_u64(rdram, rd32(rdram, rdp + st::output_size_ptr));
        // The 64-bit size takes the register pair a2:a3, high word first.
        call(rdram, ctx, os::osDpSetNextBuffer,
             {rd32(rdram, rdp + st::output_buff), 0, uint32_t(size >> 32), uint32_t(size)});
        wr32(rdram, sc + sr::rdp_task, rdp);
    }
}

// (record)
void game::sched_yield::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t sc = gpr_u32(ctx, reg::a0);
    const uint32_t t = rd32(rdram, sc + sr::rsp_task);
    if (rd32(rdram, t + st::task_type) != kTaskGfx) return;
    StackFrame frame(ctx, 0x18);
    // Set before the yield is requested, because sched_on_rsp_done tests this bit to see whether
    // the stop may be a yield.
    wr32(rdram, t + st::state, rd32(rdram, t + st::state) | kYieldRequested);
    call(rdram, ctx, os::osSpTaskYield);
}

// (record, RSP-task word, RDP-task word, free units) -> free units left
void game::sched_schedule::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t sc = gpr_u32(ctx, reg::a0), rsp_word = gpr_u32(ctx, reg::a1), rdp_word = gpr_u32(ctx, reg::a2);
    uint32_t free = gpr_u32(ctx, reg::a3);
    const uint32_t gfx = rd32(rdram, sc + sr::gfx_head);
    const uint32_t audio = rd32(rdram, sc + sr::audio_head);

    if (rd32(rdram, sc + sr::audio_pending) != 0 && (free & kFreeRsp)) {
        // A graphics head with kParallelFirst takes the RSP ahead of audio. audio_pending stays 1,
        // so audio is considered again on the next pass, and the graphics task keeps its place on
        // the list.
        if (gfx != 0 && (rd32(rdram, gfx + st::flags) & kParallelFirst)) {
            wr32(rdram, rsp_word, gfx);
        } else {
            wr32(rdram, rsp_word, audio);
            wr32(rdram, sc + sr::audio_pending, 0);
            pop_head(rdram, sc + sr::audio_head, sc + sr::audio_tail);
        }
        set_result_u32(ctx, free & ~kFreeRsp);
        return;
    }

    StackFrame frame(ctx, 0x18);
    // A pending swap holds back graphics but not the audio pick above. An empty graphics list also
    // gives 0, so gfx is non-zero below.
    call(rdram, ctx, sched_task_ready, {gfx});
    if (result(ctx) == 0) {
        set_result_u32(ctx, free);
        return;
    }
    const uint32_t state = rd32(rdram, gfx + st::state);
    switch (rd32(rdram, gfx + st::flags) & kTypeMask) {
    case 3:
        // A yielded task needs just the RSP to resume. It names the RDP again if its RDP work has
        // not been reported done.
        if (state & kYielded) {
            if (free & kFreeRsp) {
                wr32(rdram, rsp_word, gfx);
                free &= ~kFreeRsp;
                if (state & kNeedsRdp) {
                    wr32(rdram, rdp_word, gfx);
                    free &= ~kFreeRdp;
                }
                pop_head(rdram, sc + sr::gfx_head, sc + sr::gfx_tail);
            }
        } else if (free == (kFreeRsp | kFreeRdp)) {
            // Type 3 occupies both units together, so its first start waits until both are free.
            wr32(rdram, rsp_word, gfx);
            wr32(rdram, rdp_word, gfx);
            pop_head(rdram, sc + sr::gfx_head, sc + sr::gfx_tail);
            free = 0;
        }
        break;
    case 2:
    case 6:
    case 7:
        // These types run in two stages. The RSP pick leaves the task at the head; once
        // sched_on_rsp_done has cleared kNeedsRsp, a later pass picks it for the RDP and pops it.
        // During the RSP stage the bit is still set and the RSP is busy, so the task is not picked
        // twice.
        if (state & kNeedsRsp) {
            if (free & kFreeRsp) {
                wr32(rdram, rsp_word, gfx);
                free &= ~kFreeRsp;
            }
        } else if ((state & kNeedsRdp) && (free & kFreeRdp)) {
            wr32(rdram, rdp_word, gfx);
            free &= ~kFreeRdp;
            pop_head(rdram, sc + sr::gfx_head, sc + sr::gfx_tail);
        }
        break;
    default: break;
    }
    set_result_u32(ctx, free);
}
