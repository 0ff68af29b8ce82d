// The graphics set-up, the frame hand-shake with the graphics thread, and the frame's display
// lists and tasks, with the OS entries faked and the scheduler's command queue recorded.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../tests/core_fixture.hpp"
#include "core.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/rdram_harness.hpp"

namespace {

using namespace game;
using core_test::Fakes;
using core_test::hex;

constexpr uint32_t kRing[3] = {0x80100000, 0x80138400, 0x80170800};
// Test records above the game heap, which the first allocation clears.
constexpr uint32_t kReqA = 0x80500000, kReqB = 0x80500010;
constexpr uint32_t kNode = 0x80501000;
constexpr uint32_t kVerts = 0x80502000;
constexpr uint32_t kNodeDl = 0x80503000;
constexpr uint32_t kRetraceMsg = 0x80504000, kPreNmiMsg = 0x80504020;
constexpr uint32_t kSchedQueue = 0x80505000;

using Dl = std::vector<std::array<uint32_t, 2>>;

// The clear of a 480 x 240 framebuffer: fill mode, render mode 0, fill colour, fifteen 16-row
// rectangles over the full width, pipe sync.
void add_clear(Dl& dl) {
    dl.push_back({0xBA001402, 0x00300000});
    dl.push_back({0xB900031D, 0});
    dl.push_back({0xF7000000, 0x00010001});
    for (uint32_t k = 0; k < 15; ++k) {
        const uint32_t top = 16 * k, bottom = top + 15;
        dl.push_back({0xF6000000 | (479u << 14) | (bottom << 2), top << 2});
    }
    dl.push_back({0xE7000000, 0});
}

class Gfx : public testing::Test {
protected:
    Gfx() {
        // The routines of these files are real; the OS and the SDK's cache and VI calls are fakes.
        zarn_test::register_routine(game::game_init);
        zarn_test::register_routine(game::gfx_finish);
        fakes.at(os::osVirtualToPhysical, "", 1,
                 [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, gpr_u32(ctx, reg::a0) ^ 0x80000000u); });
        fakes.at(os::osWritebackDCache, "osWritebackDCache", 2);
        fakes.at(os::osViSetSpecialFeature, "osViSetSpecialFeature", 1);
        fakes.at(sdk::os_vi_set_yscale, "osViSetYScale", 0,
                 [this](uint8_t*, RegisterContext* ctx) { yscale = fpr_f32(ctx, 12); });
        h.write_u32(game::data::sched_cmd_queue_ptr, kSchedQueue);
        h.write_u32(game::data::gfx_first_call, 0x00010000);         // first-call flag
        h.write_u32(game::data::clear_framebuffer_once, 0x00010000); // clear the first framebuffer once
        for (uint32_t i = 0; i < 3; ++i) h.write_u32(game::data::framebuffer_ring + 4 * i, kRing[i]);
        h.write_u32(game::data::tv_type, 1);
        for (uint32_t i = 0; i < 20; ++i) h.write_u32(game::data::vi_mode_ntsc + 4 * i, 0x1000 + i);
        h.write_u16(kRetraceMsg, 1);
        h.write_u16(kPreNmiMsg, 4);
        for (uint32_t k = 0; k < 16; ++k) h.write_f32(game::data::camera_matrix + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
    }
    void init() {
        h.call(game_init, {480u});
        h.call(gfx_request_init, {kReqA, kReqB});
    }
    uint32_t task_buffer(uint32_t i) const { return h.read_u32(game::data::task_buffers + 4 * i); }
    uint32_t done_msg(uint32_t i) const { return task_buffer(i) + 0x4058; }
    // A node of the given kind with one record: 40 vertices, a display list.
    uint32_t one_node_scene(uint8_t kind = 0, uint32_t ucode = 0) {
        h.call(node_init, {kNode, uint32_t(kind), 0.0f, 0.0f, 0.0f});
        h.write_u32(kNode + scene_node::display_list, kNodeDl);
        h.call(render_item_attach, {kNode, 0u});
        const uint32_t rec = h.read_u32(kNode + scene_node::first_rec);
        h.write_u32(rec + render_rec::ucode, ucode);
        h.write_u32(rec + render_rec::vertices, kVerts);
        h.write_u16(rec + render_rec::vertex_count, 40);
        h.call(render_list_add, {kNode});
        h.call(node_update_world, {kNode});
        h.call(render_list_sort, {1u});
        return rec;
    }
    // The tasks sent to the scheduler's command queue, in order.
    std::vector<uint32_t> submitted() const {
        std::vector<uint32_t> out;
        const std::string prefix = "osSendMesg(" + hex(kSchedQueue) + ",";
        for (const std::string& c : fakes.calls_of(prefix))
            out.push_back(uint32_t(std::stoul(c.substr(prefix.size()), nullptr, 16)));
        return out;
    }
    Dl display_list(uint32_t task) const {
        const uint32_t data = h.read_u32(task + 0x10 + 0x30), size = h.read_u32(task + 0x10 + 0x34);
        Dl dl;
        for (uint32_t at = 0; at < size; at += 8) dl.push_back({h.read_u32(data + at), h.read_u32(data + at + 4)});
        return dl;
    }
    // Runs the graphics thread until its scripted receives run out.
    void run_thread() {
        try {
            h.call(gfx_thread, {0u});
        } catch (const core_test::Stop&) {}
    }
    zarn_test::RdramHarness h;
    Fakes fakes;
    float yscale = 0.0f;
};

TEST_F(Gfx, SetUpOnceThenOnlyTheSceneIsEmptied) {
    init();
    const auto calls = fakes.calls();
    const std::vector<std::string> want = {
        "osInvalDCache(801EBC00,A0)", // the set-up table's copy
        "osCreateMesgQueue(800527D8,800527F0,10)",
        "osSetIntMask(1)", // the scheduler client's insertion
        "osSetIntMask(5A)",
        "osCreateThread(80050620,3,8000350C,0,800527D0,63)",
        "osCreateMesgQueue(80052830,80052848,1)",
        "osCreateMesgQueue(80052850,80052868,1)",
        "osStartThread(80050620)",
        "osSetIntMask(80401)",
        "osSetIntMask(5A)",
        "osViSetMode(80052878)",
        "osViSetSpecialFeature(6A)",
        "osViBlack(1)",
    };
    std::vector<std::string> seen;
    for (const std::string& c : calls)
        if (c.rfind("osRecvMesg", 0) != 0 && c.rfind("dma", 0) != 0 && c.rfind("osSendMesg", 0) != 0) seen.push_back(c);
    EXPECT_EQ(seen, want);
    EXPECT_EQ(fakes.calls_of("dma(").size(), 1u);
    EXPECT_EQ(fakes.calls_of("dma(")[0], "dma(4AC60,801EBC00,A0)");
    EXPECT_EQ(h.read_u32(game::data::gfx_setup_table_ptr), game::data::gfx_setup_table.vram);
    EXPECT_EQ(h.read_u16(game::data::gfx_first_call), 0);
    // The graphics thread is a scheduler client.
    EXPECT_EQ(h.read_u32(game::data::gfx_client + 4), game::data::gfx_notice_queue);
    // Video mode copied and patched for 480 pixels.
    EXPECT_EQ(h.read_u32(game::data::game_vi_mode + 0x00), 0x1000u);
    EXPECT_EQ(h.read_u32(game::data::game_vi_mode + 0x08), 480u);
    EXPECT_EQ(h.read_u32(game::data::game_vi_mode + 0x20), 0x300u);
    EXPECT_EQ(h.read_u32(game::data::game_vi_mode + 0x28), 960u);
    EXPECT_EQ(h.read_u32(game::data::game_vi_mode + 0x3C), 960u);
    EXPECT_EQ(h.read_u32(game::data::game_vi_mode + 0x24), 0x1009u);
    // Buffers from the heap, top down: stack, yield, output, four task buffers, the pool.
    EXPECT_EQ(h.read_u32(game::data::rsp_stack_ptr), 0x803FFC00u);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t b = task_buffer(i);
        EXPECT_NE(b, 0u);
        EXPECT_EQ(h.read_u16(b + 0x4058), 2);
        EXPECT_EQ(h.read_u32(b + 0x4050), game::data::gfx_notice_queue);
        EXPECT_EQ(h.read_u32(b + 0x4054), b + 0x4058);
    }
    EXPECT_EQ(h.read_u32(game::data::heap_live_count), 8u);
    EXPECT_EQ(h.read_u16(kReqA + frame_req::clear), 1);
    EXPECT_EQ(h.read_u16(kReqB + frame_req::clear), 1);

    h.write_u16(game::data::render_list_count, 7);
    h.write_u16(game::data::render_rec_pool_count, 9);
    h.write_u16(game::data::draw_count, 3);
    fakes.clear();
    h.call(game_init, {480u});
    EXPECT_TRUE(fakes.calls().empty());
    EXPECT_EQ(h.read_u32(game::data::heap_live_count), 8u);
    EXPECT_EQ(h.read_u16(game::data::render_list_count), 0);
    EXPECT_EQ(h.read_u16(game::data::render_rec_pool_count), 0);
    EXPECT_EQ(h.read_u16(game::data::draw_count), 0);
}

TEST_F(Gfx, OneNodeFrameGivesTheGoldenDisplayList) {
    init();
    const uint32_t rec = one_node_scene();
    h.call(frame_set_persp_norm, {kReqA, 0x1234u});
    // One frame: the request, two retraces, the reply of its one task; then the thread waits.
    fakes.script(game::data::gfx_request_queue, {0});
    fakes.script(game::data::gfx_notice_queue, {kRetraceMsg, kRetraceMsg, done_msg(0)});
    h.write_u32(game::data::pending_frame_request, kReqA);
    run_thread();

    EXPECT_EQ(h.read_u32(kReqA + 0), kRing[0]);
    EXPECT_EQ(h.read_u32(kReqA + 4), kRing[1]);
    EXPECT_EQ(h.read_u16(game::data::framebuffer_ring_index), 1);
    EXPECT_EQ(h.read_u16(game::data::matrix_slot), 1);            // slot flipped after two retraces
    EXPECT_EQ(h.read_u16(game::data::clear_framebuffer_once), 0); // the one-shot clear is used up
    const auto tasks = submitted();
    ASSERT_EQ(tasks.size(), 1u);
    const uint32_t t = tasks[0];
    EXPECT_EQ(t, task_buffer(0) + 0x4000);
    EXPECT_EQ(h.read_u16(game::data::task_buffer_index), 1);

    Dl want = {{0xBC000006, 0},
               {0xBC000406, 0x001EBC00},
               {0xBC00000E, 0x1234},
               {0x06000000, 0x01000010},
               {0xFF1001DF, kRing[0] ^ 0x80000000u}};
    add_clear(want);
    Dl tail = {{0xBB000001, 0xFFFFFFFF}, {0xB6000000, 0x001F3205}, {0xB7000000, 0x00002204},
               {0xBA001402, 0},          {0xFB000000, 0x000000FF}, {0xBA000E02, 0x00008000}};
    want.insert(want.end(), tail.begin(), tail.end());
    const uint32_t mtx = (rec + 0x38) ^ 0x80000000u; // slot 0
    want.push_back({0x039E0010, mtx});
    want.push_back({0x03980010, mtx + 16});
    want.push_back({0x039A0010, mtx + 32});
    want.push_back({0x039C0010, mtx + 48});
    want.push_back({0x040081FF, kVerts ^ 0x80000000u});         // 32 vertices at index 0
    want.push_back({0x0440207F, (kVerts + 512) ^ 0x80000000u}); // 8 at index 32
    want.push_back({0x06000000, kNodeDl ^ 0x80000000u});
    want.push_back({0xE7000000, 0});
    want.push_back({0xFF1001DF, kRing[1] ^ 0x80000000u});
    add_clear(want);
    want.push_back({0xE9000000, 0});
    want.push_back({0xB8000000, 0});
    EXPECT_EQ(display_list(t), want);

    // The task: a graphics task of the first microcode, swapping to the frame's framebuffer.
    const uint32_t task = t + 0x10;
    const std::vector<uint32_t> words = h.read_words(task, 16);
    const uint32_t output = h.read_u32(game::data::output_buffer_ptr);
    const std::vector<uint32_t> want_task = {1,
                                             2,
                                             game::data::rsp_boot,
                                             0xD0,
                                             game::data::gfx_ucode0_text,
                                             0x1000,
                                             game::data::gfx_ucode0_data,
                                             0x800,
                                             h.read_u32(game::data::rsp_stack_ptr),
                                             0x400,
                                             output,
                                             output + 0x10000,
                                             task_buffer(0),
                                             uint32_t(want.size() * 8),
                                             h.read_u32(game::data::yield_buffer_ptr),
                                             0xC00};
    EXPECT_EQ(words, want_task);
    EXPECT_EQ(h.read_u32(t + 0x00), 0u);
    EXPECT_EQ(h.read_u32(t + 0x08), 0x63u);
    EXPECT_EQ(h.read_u32(t + 0x0C), kRing[0]);
    // The fixed-point matrix of slot 0 is the view matrix (identity): integer halves 1 on the
    // diagonal.
    EXPECT_EQ(h.read_u32(rec + 0x38), 0x00010000u);
    EXPECT_EQ(h.read_u32(rec + 0x38 + 8), 0x00000001u);
}

TEST_F(Gfx, RunsSplitByMicrocodeAndPassOrder) {
    init();
    // Kinds and microcode flags of four nodes; the pass order is (0,0) (0,1) (6,0) (3,0) (5,1) (5,0).
    struct Node {
        uint8_t kind;
        uint32_t ucode;
    };
    const Node nodes[] = {{3, 1}, {6, 0}, {0, 0}, {0x80, 0}, {0x43, 0}, {0, 1}, {0, 2}};
    std::vector<uint32_t> recs;
    for (uint32_t i = 0; i < std::size(nodes); ++i) {
        const uint32_t n = kNode + 0x100 * i;
        h.call(node_init, {n, uint32_t(nodes[i].kind), 0.0f, 0.0f, 10.0f});
        h.call(render_item_attach, {n, 0u});
        const uint32_t rec = h.read_u32(n + scene_node::first_rec);
        h.write_u32(rec + render_rec::ucode, nodes[i].ucode);
        h.call(render_list_add, {n});
        h.call(node_update_world, {n});
        recs.push_back(rec);
    }
    h.call(render_list_sort, {0u}); // all keys equal: order kept
    h.call(frame_collect, {1u});
    // (0,0): node 2; (0,1): node 5; (6,0): node 1; (3,0): node 4 (kind 0x43); (5,1): node 0 (3 with flag 1).
    ASSERT_EQ(h.read_s16(game::data::draw_count), 5);
    EXPECT_EQ(h.read_words(game::data::draw_list + 0x800, 5),
              (std::vector<uint32_t>{recs[2], recs[5], recs[1], recs[4], recs[0]}));
    EXPECT_EQ(h.read_u8(game::data::pass_kinds + 0), 5);

    // Frame: flags 0 | 1 | 0 0 | 1 -> four tasks, first with the colour image, last with 0x63.
    h.write_u16(game::data::matrix_slot, 1);
    h.write_u16(game::data::clear_framebuffer_once, 0);
    h.write_u16(kReqA + frame_req::clear, 0);
    fakes.script(game::data::gfx_request_queue, {0});
    fakes.script(game::data::gfx_notice_queue, {kRetraceMsg, kRetraceMsg, done_msg(0), done_msg(1)});
    h.write_u32(game::data::pending_frame_request, kReqA);
    run_thread();
    const auto tasks = submitted();
    ASSERT_EQ(tasks.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tasks[i], task_buffer(i) + 0x4000);
        const Dl dl = display_list(tasks[i]);
        const bool first = i == 0, last = i == 3;
        EXPECT_EQ(dl[4][0] == 0xFF1001DF, first);
        EXPECT_EQ(h.read_u32(tasks[i] + 8), last ? 0x63u : 0x03u);
        const uint32_t ucode = (i == 1 || i == 3) ? game::data::gfx_ucode1_text : game::data::gfx_ucode0_text;
        EXPECT_EQ(h.read_u32(tasks[i] + 0x10 + 0x10), ucode);
        // Clear flag 0: the last task ends with pipe sync, full sync, end only.
        if (last) {
            ASSERT_GE(dl.size(), 3u);
            EXPECT_EQ(dl[dl.size() - 3][0], 0xE7000000u);
            EXPECT_EQ(dl[dl.size() - 2][0], 0xE9000000u);
            EXPECT_EQ(dl[dl.size() - 1][0], 0xB8000000u);
        } else {
            EXPECT_EQ(dl[dl.size() - 2][0], 0xE9000000u);
        }
        // Slot 1 matrices are loaded.
        const uint32_t mtx_load = first ? 11u : 10u; // after the header
        EXPECT_EQ(dl[mtx_load][0], 0x039E0010u);
    }
    EXPECT_EQ(h.read_u16(game::data::matrix_slot), 0);
}

TEST_F(Gfx, RecordsOutOfViewAreNotDrawn) {
    init();
    struct Case {
        std::array<float, 3> c;
        uint32_t want;
    };
    const Case cases[] = {
        {{0, 0, -150}, 0}, {{0, 0, -149}, 1}, {{151, 0, 0}, 1}, {{226, 0, 0}, 0}, {{0, -226, 0}, 0}, {{0, 0, -200}, 0},
    };
    constexpr uint32_t kRec = 0x80506000;
    for (const Case& c : cases) {
        h.write_floats(kRec + 0x18, c.c);
        h.call(render_rec_in_view, {kRec});
        EXPECT_EQ(h.v0(), c.want) << c.c[0] << "," << c.c[1] << "," << c.c[2];
    }
    // A flag-1 record out of view takes no draw-list entry.
    const uint32_t rec = one_node_scene(0, 1);
    h.write_f32(rec + render_rec::view_centre + 8, -150.0f);
    h.call(frame_collect, {0u});
    EXPECT_EQ(h.read_s16(game::data::draw_count), 0);
}

TEST_F(Gfx, AFullTaskBufferKeepsItsEndAndTask) {
    init();
    // A vertex count of -1 asks for 65535 vertices: 2048 loads, more than the buffer holds.
    const uint32_t rec = one_node_scene();
    h.write_u16(rec + render_rec::vertex_count, 0xFFFF);
    fakes.script(game::data::gfx_request_queue, {0});
    fakes.script(game::data::gfx_notice_queue, {kRetraceMsg, kRetraceMsg});
    h.write_u32(game::data::pending_frame_request, kReqA);
    run_thread();
    const auto tasks = submitted();
    ASSERT_EQ(tasks.size(), 1u);
    const Dl dl = display_list(tasks[0]);
    EXPECT_LE(dl.size() * 8, 0x4000u);
    ASSERT_GE(dl.size(), 2u);
    EXPECT_EQ(dl[dl.size() - 2][0], 0xE9000000u);
    EXPECT_EQ(dl.back()[0], 0xB8000000u);
    EXPECT_EQ(h.read_u32(task_buffer(0) + 0x4050), game::data::gfx_notice_queue);
    EXPECT_EQ(h.read_u16(task_buffer(0) + 0x4058), 2);
}

TEST_F(Gfx, EmptyFrameStillWaitsTwoRetraces) {
    init();
    fakes.script(game::data::gfx_request_queue, {0});
    fakes.script(game::data::gfx_notice_queue, {kRetraceMsg, kRetraceMsg});
    h.write_u32(game::data::pending_frame_request, kReqA);
    run_thread();
    EXPECT_TRUE(submitted().empty());
    EXPECT_EQ(h.read_u16(game::data::matrix_slot), 1);
    // The next two frames walk the ring on.
    fakes.script(game::data::gfx_request_queue, {0, 0});
    fakes.script(game::data::gfx_notice_queue, {kRetraceMsg, kRetraceMsg, kRetraceMsg, kRetraceMsg});
    run_thread();
    EXPECT_EQ(h.read_u32(kReqA + 0), kRing[2]);
    EXPECT_EQ(h.read_u32(kReqA + 4), kRing[0]);
}

TEST_F(Gfx, IdleRequestsWaitForTasksAndPreNmiStopsThem) {
    init();
    one_node_scene();
    // Requests (the pending word as each requester left it) and notices, in the order they come.
    std::deque<uint32_t> requests, notices;
    fakes.at(os::osRecvMesg, "", 3, [&](uint8_t* rdram, RegisterContext* ctx) {
        const uint32_t q = gpr_u32(ctx, reg::a0), slot = gpr_u32(ctx, reg::a1);
        std::deque<uint32_t>& from = q == game::data::gfx_request_queue ? requests : notices;
        if (q != game::data::gfx_request_queue && q != game::data::gfx_notice_queue)
            throw std::logic_error("unexpected queue " + hex(q));
        if (from.empty()) throw core_test::Stop{};
        if (q == game::data::gfx_request_queue)
            rdram_write_u32(rdram, game::data::pending_frame_request, from.front());
        else if (slot != 0)
            rdram_write_u32(rdram, slot, from.front());
        from.pop_front();
        set_result_u32(ctx, 0);
    });
    const auto replies = [&] { return fakes.calls_of("osSendMesg(80052850,").size(); };

    // Nothing in flight: the idle request is answered at once.
    requests = {0};
    run_thread();
    EXPECT_EQ(replies(), 1u);

    // A frame whose task is still running when the two retraces have passed; the idle request
    // after it is answered only after the task's reply (retraces in between are ignored).
    fakes.clear();
    requests = {kReqA, 0};
    notices = {kRetraceMsg, kRetraceMsg, kRetraceMsg, done_msg(0)};
    run_thread();
    EXPECT_EQ(submitted().size(), 1u);
    EXPECT_EQ(replies(), 2u);
    EXPECT_TRUE(notices.empty());

    // A pre-NMI notice during a frame: scale reset, flag set, no more tasks, and the idle
    // request is never answered.
    fakes.clear();
    // With the first node these make five runs: flags 0 | 1 | 0 0 | 1 | 0.
    const std::array<uint32_t, 2> more[] = {{1, 0}, {0, 6}, {0, 3}, {1, 3}, {0, 5}}; // microcode, kind
    for (uint32_t i = 0; i < std::size(more); ++i) {
        const uint32_t n = kNode + 0x100 * (i + 1);
        h.call(node_init, {n, more[i][1], 0.0f, 0.0f, 0.0f});
        h.call(render_item_attach, {n, 0u});
        h.write_u32(h.read_u32(n + scene_node::first_rec) + render_rec::ucode, more[i][0]);
        h.call(render_list_add, {n});
    }
    requests = {kReqA, 0};
    notices = {kPreNmiMsg, kRetraceMsg, kRetraceMsg, done_msg(0), done_msg(1), done_msg(2), done_msg(3)};
    run_thread();
    EXPECT_EQ(submitted().size(), 4u); // the four buffers taken before the notice; no more after
    EXPECT_EQ(yscale, 1.0f);
    EXPECT_EQ(h.read_u32(game::data::pre_nmi_seen), 1u);
    EXPECT_EQ(replies(), 1u); // the frame's reply only
}

} // namespace
