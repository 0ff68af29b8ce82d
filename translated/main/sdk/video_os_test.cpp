// The video-context remnants and the dormant OS routines, with recording fakes for the runtime
// entries they call.
#include <cfenv>
#include <vector>

#include "../../section_funcs.hpp"
#include "../../tests/sdk_fixture.hpp"

namespace {

using namespace sdk_test;

// What the fakes saw; reset by each test's fixture.
struct Calls {
    std::vector<std::vector<uint32_t>> log; // address, then a0..a2
    std::vector<uint32_t> messages;         // os_recv_mesg hands these out, then ends the loop
    uint32_t count = 0;
};
// The fakes are plain functions with a fixed signature and no room for a pointer to the test, so
// what they record has to be global.
Calls g_calls;

// Thrown by the receive fake to get out of a thread routine that otherwise loops for ever.
struct EndOfMessages {};

void record(RegisterContext* ctx, uint32_t vram) {
    g_calls.log.push_back({vram, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2)});
}
void fake_disable_int(uint8_t*, RegisterContext* ctx) {
    record(ctx, os::osDisableInt);
    // An arbitrary marker, there so that a test can recognise it when it is handed to the restore
    // call.
    set_result_u32(ctx, 0x00001234);
}
void fake_restore_int(uint8_t*, RegisterContext* ctx) { record(ctx, os::osRestoreInt); }
void fake_virtual_to_physical(uint8_t*, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0);
    // Addresses from 0x80000000 to 0xBFFFFFFF lose their top three bits, so 0x80100400 becomes
    // 0x00100400, and others pass through unchanged. This fake records nothing, so conversions do
    // not count in the log.
    set_result_u32(ctx, (a >= 0x80000000u && a <= 0xBFFFFFFFu) ? (a & 0x1FFFFFFFu) : a);
}
void fake_create_mesg_queue(uint8_t*, RegisterContext* ctx) { record(ctx, os::osCreateMesgQueue); }
void fake_send_mesg(uint8_t*, RegisterContext* ctx) {
    record(ctx, os::osSendMesg);
    set_result_u32(ctx, 0);
}
void fake_recv_mesg(uint8_t* rdram, RegisterContext* ctx) {
    record(ctx, os::osRecvMesg);
    // The call is logged before the throw, so a loop fed two messages leaves three receive
    // entries.
    if (g_calls.messages.empty()) throw EndOfMessages{};
    // A null destination means the caller wants only the token, and the message is dropped from
    // the list without being stored.
    if (gpr_u32(ctx, reg::a1) != 0) rdram_write_u32(rdram, gpr_u32(ctx, reg::a1), g_calls.messages.front());
    g_calls.messages.erase(g_calls.messages.begin());
    set_result_u32(ctx, 0);
}

class VideoOs : public SdkTest {
protected:
    // The record outlives each fixture, so it is cleared here to keep one test's calls out of the
    // next.
    VideoOs() { g_calls = {}; }
    FakeAt disable_{os::osDisableInt, fake_disable_int};
    FakeAt restore_{os::osRestoreInt, fake_restore_int};
    FakeAt v2p_{os::osVirtualToPhysical, fake_virtual_to_physical};
    FakeAt create_{os::osCreateMesgQueue, fake_create_mesg_queue};
    FakeAt send_{os::osSendMesg, fake_send_mesg};
    FakeAt recv_{os::osRecvMesg, fake_recv_mesg};
};

TEST_F(VideoOs, YScaleGoesToTheNextContextOnly) {
    // The 96 bytes are two contexts of 0x30 each. The fill pattern 0x5A5A has bit 2 clear, so
    // setting 0x0004 gives 0x5A5E and can be seen.
    h.fill(sdk::data::vi_contexts, 96, 0x5A);
    h.write_u32(sdk::data::vi_current_context, sdk::data::vi_contexts);
    h.write_u32(sdk::data::vi_next_context, (sdk::data::vi_contexts + 0x30));
    const std::vector<uint8_t> before = h.read_block(sdk::data::vi_contexts, 96);
    h.call(sdk::os_vi_set_yscale, {0.75f});
    h.call(sdk::os_vi_set_yscale, {1.5f});

    EXPECT_EQ(h.read_f32((sdk::data::vi_contexts + 0x30) + 0x24), 1.5f);
    EXPECT_EQ(h.read_u16((sdk::data::vi_contexts + 0x30)), 0x5A5A | 0x0004);
    const std::vector<uint8_t> after = h.read_block(sdk::data::vi_contexts, 96);
    for (uint32_t i = 0; i < 96; ++i) {
        // Only the flag halfword at the start of the second context and the four bytes of its
        // scale at 0x24 may differ.
        const bool changed = (i >= 0x30 && i < 0x32) || (i >= 0x30 + 0x24 && i < 0x30 + 0x28);
        if (!changed) {
            EXPECT_EQ(after[i], before[i]) << i;
        }
    }
    // Bracketed by the interrupt services; the restore gets back what the disable left in v0.
    ASSERT_EQ(g_calls.log.size(), 4u);
    EXPECT_EQ(g_calls.log[0][0], os::osDisableInt);
    EXPECT_EQ(g_calls.log[1][0], os::osRestoreInt);
    EXPECT_EQ(g_calls.log[1][1], 0x1234u);
}

TEST_F(VideoOs, TaskCopyConvertsItsNonZeroAddresses) {
    constexpr uint32_t kTask = 0x80230000;
    // Every word first gets a distinct value that looks like an address. Fields that are not
    // addresses must then come through unchanged, which shows that the conversion goes by offset
    // and not by value.
    for (uint32_t i = 0; i < 16; ++i) h.write_u32(kTask + 4 * i, 0x80100000u + 0x100u * i);
    h.write_u32(kTask + 0x18, 0);          // microcode data left empty
    h.write_u32(kTask + 0x00, 2);          // type
    h.write_u32(kTask + 0x38, 0x00123456); // already physical
    h.call(sdk::os_sp_task_to_physical, {kTask});
    EXPECT_EQ(h.v0(), sdk::data::sp_task_copy);
    for (uint32_t off = 0; off < 64; off += 4) {
        const uint32_t orig = h.read_u32(kTask + off);
        const bool address =
            off == 0x10 || off == 0x18 || off == 0x20 || off == 0x28 || off == 0x2C || off == 0x30 || off == 0x38;
        // One mask serves for all the address fields, since it also leaves the zero at 0x18 and
        // the physical address at 0x38 as they are.
        EXPECT_EQ(h.read_u32(sdk::data::sp_task_copy + off), address ? (orig & 0x1FFFFFFFu) : orig) << off;
    }
}

TEST_F(VideoOs, ViManagerSetsItsCountdownAndIgnoresOtherMessages) {
    constexpr uint32_t kMgr = 0x80240000, kQueue = 0x80240100, kMsg = 0x80240200;
    h.write_u32(kMgr + 0x0C, kQueue);
    h.write_u32(sdk::data::vi_current_context, sdk::data::vi_contexts);
    h.write_u16(kMsg, 7); // a type the manager does not handle
    // A count of 0 in the current context must start the countdown at 1, while 3 is taken as it
    // stands.
    for (uint16_t count : {uint16_t(0), uint16_t(3)}) {
        h.write_u16(sdk::data::vi_contexts + 2, count);
        g_calls = {};
        // The queue delivers the address of a message whose first halfword is its type. Two
        // unhandled ones show that the loop goes on after each, and the third receive ends it.
        g_calls.messages = {kMsg, kMsg};
        EXPECT_THROW(h.call(sdk::os_vi_manager_thread, {kMgr}), EndOfMessages);
        EXPECT_EQ(h.read_u16(sdk::data::vi_retrace_countdown), count != 0 ? count : 1);
        ASSERT_EQ(g_calls.log.size(), 3u);
        // The receive buffer's address is compared with itself because the test does not fix where
        // it lies. The queue and the blocking flag of 1 are checked.
        for (const auto& c : g_calls.log) EXPECT_EQ(c, (std::vector<uint32_t>{os::osRecvMesg, kQueue, c[2], 1}));
    }
    // A retrace swaps contexts and a timer message runs the timer service, both dormant here.
    h.write_u16(kMsg, 13);
    expect_break(
        [&] {
            g_calls.messages = {kMsg};
            h.call(sdk::os_vi_manager_thread, {kMgr});
        },
        sdk::vi_swap_context);
    h.write_u16(kMsg, 14);
    expect_break(
        [&] {
            g_calls.messages = {kMsg};
            h.call(sdk::os_vi_manager_thread, {kMgr});
        },
        sdk::timer_interrupt);
}

TEST_F(VideoOs, EmptyBodiesLeaveEveryRegister) {
    for (const Routine& f : {sdk::os_dormant_8001D4D0, sdk::os_dormant_8001D4E0, sdk::os_dormant_8001D5A0,
                             sdk::os_dormant_8001DA9C, sdk::os_dormant_8001DBCC, sdk::os_dormant_8001DD24,
                             sdk::os_dormant_8001DEB0, sdk::os_dormant_8001F4C0, sdk::sdk_noop}) {
        h.call(f, {1u, 2u, 3u, 4u});
        // The harness's poison value still being in v0 shows that the body wrote no result.
        EXPECT_EQ(h.v0(), zarn_test::RdramHarness::kPoison);
        EXPECT_EQ(gpr_u32(h.ctx(), reg::a0), 1u);
        EXPECT_EQ(h.sp(), h.call_sp());
    }
}

TEST_F(VideoOs, ThreadQueuesKeepPriorityOrder) {
    constexpr uint32_t kQueue = 0x80250000;
    // In these thread records the link to the next thread is at offset 0, the priority at 4 and
    // the owning queue at 8.
    const uint32_t t[4] = {0x80250100, 0x80250200, 0x80250300, 0x80250400};
    const int32_t pri[4] = {10, 20, 10, 5};
    // Zero in the head word is an empty queue, and zero in a link ends the list.
    h.write_u32(kQueue, 0);
    for (int i = 0; i < 4; ++i) {
        h.write_u32(t[i] + 4, uint32_t(pri[i]));
        h.call(sdk::thread_queue_insert, {kQueue, t[i]});
        EXPECT_EQ(h.read_u32(t[i] + 8), kQueue);
    }
    // Highest first; equal priorities in arrival order.
    auto order = [&] {
        std::vector<uint32_t> out;
        for (uint32_t x = h.read_u32(kQueue); x != 0; x = h.read_u32(x)) out.push_back(x);
        return out;
    };
    // The thread with 20 goes ahead of the first one with 10, the second 10 goes behind its equal,
    // and 5 goes last.
    EXPECT_EQ(order(), (std::vector<uint32_t>{t[1], t[0], t[2], t[3]}));
    h.call(sdk::thread_queue_remove, {kQueue, t[0]});
    EXPECT_EQ(order(), (std::vector<uint32_t>{t[1], t[2], t[3]}));
    h.call(sdk::thread_queue_remove, {kQueue, 0x80259990u}); // not in the queue: nothing changes
    EXPECT_EQ(order(), (std::vector<uint32_t>{t[1], t[2], t[3]}));
    // The final 0 is the answer from popping a queue that has run empty.
    for (uint32_t want : {t[1], t[2], t[3], 0u}) {
        h.call(sdk::thread_queue_pop, {kQueue});
        EXPECT_EQ(h.v0(), want);
    }
}

TEST_F(VideoOs, MaskWordsQueuesAndContextPointer) {
    h.write_u32(sdk::data::int_mask, 0xFFFFFFFF);
    h.call(sdk::int_mask_clear, {0x00000F0Fu});
    // Clearing 0x0F0F really clears 0x0B0E, because the bits of 0x401 are taken out of the request
    // first.
    EXPECT_EQ(h.read_u32(sdk::data::int_mask), 0xFFFFF4F1u); // 0x401 stays set
    h.call(sdk::int_mask_set, {0x00000A0Au});
    EXPECT_EQ(h.read_u32(sdk::data::int_mask), 0xFFFFFEFBu);

    h.write_u32(sdk::data::pi_mgr_cmd_queue, 0x80261000);
    // The queue pointer is already set here, so the 0 that comes back shows that the answer
    // depends on the active flag.
    h.write_u32(sdk::data::pi_mgr_active, 0);
    h.call(sdk::pi_get_cmd_queue);
    EXPECT_EQ(h.v0(), 0u);
    h.write_u32(sdk::data::pi_mgr_active, 1);
    h.call(sdk::pi_get_cmd_queue);
    EXPECT_EQ(h.v0(), 0x80261000u);

    h.write_u32(sdk::data::vi_current_context, (sdk::data::vi_contexts + 0x30));
    h.call(sdk::vi_get_current_context);
    EXPECT_EQ(h.v0(), (sdk::data::vi_contexts + 0x30));

    // The access queue is made once, on first use, holding one token.
    h.write_u32(sdk::data::pi_access_created, 0);
    // Without these entries the receive fake would throw on the first access.
    g_calls.messages = {0, 0}; // the two tokens taken
    h.call(sdk::pi_get_access);
    h.call(sdk::pi_release_access);
    h.call(sdk::pi_get_access);
    EXPECT_EQ(h.read_u32(sdk::data::pi_access_created), 1u);
    // The first access creates the queue with room for one message, sends the token without
    // blocking and then takes it with a blocking receive. The second access has only the receive.
    const std::vector<std::vector<uint32_t>> want = {
        {os::osCreateMesgQueue, sdk::data::pi_access_queue, sdk::data::pi_access_buffer, 1},
        {os::osSendMesg, sdk::data::pi_access_queue, 0, 0},
        {os::osRecvMesg, sdk::data::pi_access_queue, 0, 1},
        {os::osSendMesg, sdk::data::pi_access_queue, 0, 0},
        {os::osRecvMesg, sdk::data::pi_access_queue, 0, 1}};
    EXPECT_EQ(g_calls.log, want);
}

TEST_F(VideoOs, FpuRoundingAnswersTheOldModeAndSetsTheNew) {
    // The routine changes the rounding mode of the host itself. It is saved here and restored at
    // the end, or later float tests in this process would round differently.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    // Indexed by the MIPS rounding field: 0 nearest, 1 towards zero, 2 up, 3 down.
    const int host[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    uint32_t previous = 0;
    // The answers trail the requests by one step, so these five calls return 0, 1, 2, 3 and 0. The
    // last request, 7, is masked to 3.
    for (uint32_t mode : {1u, 2u, 3u, 4u /* = 0 after the mask */, 7u}) {
        h.call(sdk::os_set_fpu_rounding, {mode});
        EXPECT_EQ(h.v0(), previous);
        EXPECT_EQ(std::fegetround(), host[mode & 3]);
        previous = mode & 3;
    }
    std::fesetround(saved);
}

TEST_F(VideoOs, HardwareBoundRoutinesStopNamingTheirAddress) {
    // The manager test above also expects stops in vi_swap_context and timer_interrupt, so giving
    // either one a working body means changing both tests.
    const Routine stops[] = {
        sdk::exception_post_event, sdk::os_jam_mesg,         sdk::thread_destroy,    sdk::thread_yield,
        sdk::si_raw_read_io,       sdk::si_raw_write_io,     sdk::pi_raw_read_io,    sdk::drive_rom_init,
        sdk::pi_raw_start_dma,     sdk::epi_raw_start_dma,   sdk::pi_dev_mgr_thread, sdk::epi_raw_write_io,
        sdk::epi_raw_read_io,      sdk::timer_services_init, sdk::timer_interrupt,   sdk::timer_set_interrupt,
        sdk::timer_insert,         sdk::os_set_timer,        sdk::vi_init,           sdk::vi_swap_context,
        sdk::sp_get_status,        sdk::sp_set_status,       sdk::sp_set_pc,         sdk::sp_raw_start_dma,
        sdk::sp_device_busy,       sdk::dp_device_busy,      sdk::dd_interrupt,      sdk::dd_post_event,
        sdk::dd_reset_ack};
    // The routine called is also the one the stop must name, so a stop raised under another
    // routine's address fails.
    for (const Routine& stop : stops) expect_break([&] { h.call(stop); }, stop);
}

} // namespace
