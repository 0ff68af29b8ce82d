// The task scheduler against recording fakes of the OS layer: set-up, clients, task start order,
// the audio task's turn at a retrace, and the framebuffer swap of a frame's last task.
#include <gtest/gtest.h>

#include "../../tests/core_fixture.hpp"

namespace {

using namespace game;
using core_test::hex;
namespace sr = game::sched_rec;

// The task records lie 0x100 apart and make_task fills 0x58 bytes of each, so the three never
// overlap. A start call shows the record's address plus 0x10, so 80400010 is task A, 80400110 task
// B and 80400210 the audio task.
constexpr uint32_t kGfxA = 0x80400000, kGfxB = 0x80400100, kAudio = 0x80400200;
constexpr uint32_t kReplyQueue = 0x80401000, kOutSize = 0x80401100;
constexpr uint32_t kFbA = 0x80200000, kFbB = 0x80280000;

class Scheduler : public testing::Test {
protected:
    Scheduler() {
        // Puts the scheduler before its first swap, the one expected to unblank the screen and
        // clear this flag.
        h.write_u32(game::data::first_swap_flag, 1);
        // The two halves differ (1 high, 0x20 low), so a lost or exchanged half shows up in the
        // osDpSetNextBuffer arguments.
        h.write_u64(kOutSize, 0x0000000100000020ull);
    }
    // The record is zeroed first because a test may build the same address twice, and state left
    // from the earlier run must not reach the new task. The state field stays 0 here; appending
    // the task sets it.
    void make_task(uint32_t t, uint32_t type, uint32_t flags, uint32_t fb, uint32_t reply_msg) {
        h.fill(t, 0x58, 0);
        h.write_u32(t + sc_task::flags, flags);
        h.write_u32(t + sc_task::framebuffer, fb);
        h.write_u32(t + sc_task::task_type, type);
        h.write_u32(t + sc_task::output_buff, 0x80500000);
        h.write_u32(t + sc_task::output_size_ptr, kOutSize);
        h.write_u32(t + sc_task::reply_queue, kReplyQueue);
        h.write_u32(t + sc_task::reply_msg, reply_msg);
    }
    void append(uint32_t t) { h.call(sched_append_task, {uint32_t(game::data::sched_rec), t}); }
    // Clearing the recorder first limits the later expectations to this one event. Whatever an
    // append recorded beforehand is dropped too.
    void event(const Routine& f) {
        fakes.clear();
        h.call(f, {uint32_t(game::data::sched_rec)});
    }
    // The scheduler's start, swap, reply and yield calls of the last event.
    std::vector<std::string> effects() const {
        // Calls are kept in recorded order and matched by prefix. The osSendMesg prefix includes
        // the reply queue's address, so client notices are left out, and the open parenthesis
        // after osSpTaskYield keeps osSpTaskYielded from matching.
        std::vector<std::string> out;
        for (const std::string& c : const_cast<core_test::Fakes&>(fakes).calls())
            for (const char* p : {"osSpTaskStartGo", "osDpSetNextBuffer", "osViSwapBuffer", "osViBlack",
                                  "osSendMesg(80401000", "osSpTaskYield(", "osWritebackDCacheAll"})
                if (c.rfind(p, 0) == 0) out.push_back(c);
        return out;
    }
    uint32_t word(uint32_t off) const { return h.read_u32(game::data::sched_rec + off); }
    zarn_test::RdramHarness h;
    core_test::Fakes fakes;
};

TEST_F(Scheduler, CreateSetsUpQueuesEventsVideoModeAndThread) {
    // Filling with 0xEE proves that the zeros checked below were written by sched_create, and
    // marks the fields it leaves alone.
    h.fill(game::data::sched_rec, 0x284, 0xEE);
    h.call(sched_create,
           {uint32_t(game::data::sched_rec), game::data::sched_stack.end(), uint32_t(kSchedPriority), 30u, 1u});
    EXPECT_EQ(fakes.calls(), core_test::sched_create_calls(30));
    for (uint32_t off = sr::clients; off <= sr::retrace_count; off += 4) EXPECT_EQ(word(off), 0u) << off;
    EXPECT_EQ(h.read_u16(game::data::sched_rec + sr::retrace_msg), 1);
    EXPECT_EQ(h.read_u16(game::data::sched_rec + sr::prenmi_msg), 4);
    EXPECT_EQ(word(sr::audio_pending), 0xEEEEEEEEu) << "the audio flag is left as the bss has it";
    h.call(sched_get_cmd_queue, {uint32_t(game::data::sched_rec)});
    EXPECT_EQ(h.v0(), (game::data::sched_rec + 0x78));
}

TEST_F(Scheduler, ClientsGetNoticesInListOrder) {
    h.call(game_sched_add_client, {0x80402000u, 0x80402100u});
    // The client added last is notified first, so adding puts a client at the head of the list.
    // The final 0 in the expected sends is the non-blocking flag: a client with a full queue can't
    // stall the scheduler.
    h.call(game_sched_add_client, {0x80402010u, 0x80402110u});
    event(sched_on_retrace);
    EXPECT_EQ(fakes.calls_of("osSendMesg"),
              (std::vector<std::string>{"osSendMesg(80402110,8004E360,0)", "osSendMesg(80402100,8004E360,0)"}));
    h.call(game_sched_remove_client, {0x80402010u});
    h.call(game_sched_remove_client, {0x80409999u}); // not a client: nothing changes
    event(sched_on_retrace);
    EXPECT_EQ(fakes.calls_of("osSendMesg"), std::vector<std::string>{"osSendMesg(80402100,8004E360,0)"});
    EXPECT_EQ(word(sr::retrace_count), 2u);
    h.call(sched_frame_count);
    EXPECT_EQ(h.v0(), 2u);
}

TEST_F(Scheduler, AFramesLastTaskSwapsWhenRspAndRdpAreDoneAndTheFirstSwapUnblanks) {
    make_task(kGfxA, kTaskGfx, 0x63, kFbA, 0xA1);
    append(kGfxA);
    // State 3 means both units are still owed. It drops to kNeedsRdp once the RSP finishes, and
    // the reply goes out only when the RDP has finished too.
    EXPECT_EQ(h.read_u32(kGfxA + sc_task::state), 3u);
    event(sched_on_retrace);
    EXPECT_EQ(effects(), std::vector<std::string>{"osSpTaskStartGo(80400010)"});
    EXPECT_EQ(word(sr::rsp_task), kGfxA);
    EXPECT_EQ(word(sr::rdp_task), kGfxA);
    // Taking the only task off the list has to clear head and tail together, or a later append
    // would link behind a task that has already left.
    EXPECT_EQ(word(sr::gfx_head), 0u);
    EXPECT_EQ(word(sr::gfx_tail), 0u);

    event(sched_on_rsp_done);
    EXPECT_EQ(effects(), std::vector<std::string>{}) << "the RDP still works on it";
    EXPECT_EQ(h.read_u32(kGfxA + sc_task::state), kNeedsRdp);
    event(sched_on_rdp_done);
    // The order matters here: the reply, then the unblank, then the swap. With the flag now
    // cleared, task B's swap further down comes without osViBlack.
    EXPECT_EQ(effects(),
              (std::vector<std::string>{"osSendMesg(80401000,A1,1)", "osViBlack(0)", "osViSwapBuffer(80200000)"}));
    EXPECT_EQ(h.read_u32(game::data::first_swap_flag), 0u);

    // The next frame's task waits while the swap is pending, at every chance.
    make_task(kGfxB, kTaskGfx, 0x63, kFbB, 0xB1);
    append(kGfxB);
    // A current framebuffer that differs from the next one stands for a swap the video interface
    // hasn't carried out. Once current_fb equals kFbA, the following retrace starts task B.
    fakes.current_fb = kFbA - 0x1000;
    fakes.next_fb = kFbA;
    event(sched_on_retrace);
    EXPECT_EQ(effects(), std::vector<std::string>{});
    EXPECT_EQ(word(sr::gfx_head), kGfxB);
    fakes.current_fb = kFbA;
    event(sched_on_retrace);
    EXPECT_EQ(effects(), std::vector<std::string>{"osSpTaskStartGo(80400110)"});
    event(sched_on_rsp_done);
    event(sched_on_rdp_done);
    EXPECT_EQ(effects(), (std::vector<std::string>{"osSendMesg(80401000,B1,1)", "osViSwapBuffer(80280000)"}));

    // Flags 0x03: done without a swap.
    make_task(kGfxA, kTaskGfx, 0x03, kFbA, 0xA2);
    append(kGfxA);
    event(sched_on_retrace);
    event(sched_on_rsp_done);
    event(sched_on_rdp_done);
    EXPECT_EQ(effects(), std::vector<std::string>{"osSendMesg(80401000,A2,1)"});
}

TEST_F(Scheduler, AnAudioTaskAtARetraceWaitsForTheRspThenRunsFirst) {
    make_task(kGfxA, kTaskGfx, 0x63, kFbA, 0xA1);
    make_task(kGfxB, kTaskGfx, 0x63, kFbB, 0xB1);
    make_task(kAudio, kTaskAudio, 0x02, 0, 0xC1);
    append(kGfxA);
    event(sched_on_retrace);
    // Task A holds the RSP by now, so the audio task can only queue up, with B waiting on the
    // graphics list.
    append(kAudio);
    append(kGfxB);
    event(sched_on_retrace);
    EXPECT_EQ(effects(), std::vector<std::string>{"osSpTaskYield()"}) << "a yield instead of scheduling";
    // The yield request is added to the state bits, so the task's outstanding RSP and RDP work
    // stays recorded.
    EXPECT_EQ(h.read_u32(kGfxA + sc_task::state), 3u | kYieldRequested);
    EXPECT_EQ(word(sr::audio_pending), 1u);

    // The runtime never yields: the graphics task loses the RSP as done, the audio task follows.
    event(sched_on_rsp_done);
    // The cache is written back before the audio task starts because the RSP reads RDRAM directly
    // and wouldn't see data still held in the CPU's cache.
    EXPECT_EQ(effects(), (std::vector<std::string>{"osWritebackDCacheAll()", "osSpTaskStartGo(80400210)"}));
    EXPECT_EQ(word(sr::audio_pending), 0u);
    EXPECT_EQ(word(sr::audio_head), 0u);
    EXPECT_EQ(word(sr::audio_tail), 0u);
    // The audio task has flags 0x02 and needs no RDP, so its reply goes out as soon as the RSP is
    // done, ahead of the older task A.
    event(sched_on_rsp_done);
    EXPECT_EQ(effects(), std::vector<std::string>{"osSendMesg(80401000,C1,1)"})
        << "B needs both units and the RDP is still busy";
    // One event both finishes A and starts B. This test doesn't set the fake's framebuffer
    // pointers apart, so no pending swap holds B back.
    event(sched_on_rdp_done);
    EXPECT_EQ(effects(), (std::vector<std::string>{"osSendMesg(80401000,A1,1)", "osViBlack(0)",
                                                   "osViSwapBuffer(80200000)", "osSpTaskStartGo(80400110)"}));
}

TEST_F(Scheduler, RspOnlyAndRdpOnlyTasksTakeOneUnitEach) {
    // Type 2 on the graphics list: the RSP part first (it stays listed), then its RDP part.
    make_task(kGfxA, kTaskGfx, 0x02 | 0x01 | 0x04, kFbA, 0xA1); // type 7
    append(kGfxA);
    // Any nonzero pointer marks the RDP as taken. Flags 0x07 let the RSP part start regardless,
    // unlike the 0x63 task above, which waits for both units.
    h.write_u32(game::data::sched_rec + sr::rdp_task, 0x80409000); // the RDP is busy
    event(sched_on_retrace);
    EXPECT_EQ(effects(), std::vector<std::string>{"osSpTaskStartGo(80400010)"});
    EXPECT_EQ(word(sr::gfx_head), kGfxA);
    // The RDP is freed by hand, without an RDP event, so the RSP event that follows has to be what
    // hands over the second part.
    h.write_u32(game::data::sched_rec + sr::rdp_task, 0);
    h.write_u32(0x80409000 + sc_task::state, 0);
    event(sched_on_rsp_done);
    // Now only the RDP part is left: the output buffer and its 64-bit size go to the RDP.
    EXPECT_EQ(effects(), std::vector<std::string>{"osDpSetNextBuffer(80500000,0,1,20)"});
    EXPECT_EQ(word(sr::rdp_task), kGfxA);
    // The task leaves the list only now that its last part has been given out.
    EXPECT_EQ(word(sr::gfx_head), 0u);
}

TEST_F(Scheduler, MainDrainsCommandsAndDispatchesInterruptMessages) {
    make_task(kGfxA, kTaskGfx, 0x03, kFbA, 0xA1);
    h.call(game_sched_add_client, {0x80402000u, 0x80402100u});
    // The unknown message 1234 sits between two known ones to show that it is passed over: it
    // causes no client notice and doesn't count as a retrace.
    fakes.script(game::data::sched_rec + sr::int_queue, {kMsgRetrace, 1234, kMsgPreNmi});
    fakes.script(game::data::sched_rec + sr::cmd_queue, {kGfxA});
    // The Stop exception is the way out of sched_main's message loop in this test.
    EXPECT_THROW(h.call(sched_main, {uint32_t(game::data::sched_rec)}), core_test::Stop);
    EXPECT_EQ(fakes.calls_of("osSpTaskStartGo"), std::vector<std::string>{"osSpTaskStartGo(80400010)"});
    EXPECT_EQ(fakes.calls_of("osSendMesg"),
              (std::vector<std::string>{"osSendMesg(80402100,8004E360,0)", "osSendMesg(80402100,8004E380,0)"}));
    EXPECT_EQ(word(sr::retrace_count), 1u);

    // sched_submit_task takes no scheduler argument and finds the queue through this pointer, so
    // it must be set first. The send ends in 1, the blocking flag: a full queue makes the caller
    // wait and no task is dropped.
    h.write_u32(game::data::sched_cmd_queue_ptr, game::data::sched_rec + sr::cmd_queue);
    fakes.clear();
    h.call(sched_submit_task, {kGfxB});
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{"osSendMesg(8004E3D8,80400100,1)"});
}

} // namespace
