// The serial-interface routines against the runtime's PIF (controller blocks, the Rumble Pak)
// and against a scripted device where a test needs replies the PIF never gives (CRC failures).
#include <functional>

#include "../../frontend/data.hpp"
#include "../../tests/sdk_fixture.hpp"
#include "n64os/callbacks.hpp"
#include "zarn/game.hpp"
#include "zarn/input.hpp"
#include "zarn/save.hpp"
#include "zarn/si.hpp"

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace sdk_test;

// Buffers at 0x804xxxxx are scratch RAM above every datum of the game.
constexpr uint32_t kData = 0x80400000, kBuffer = 0x80400100;

// Shared by the hooks below, which are plain functions or lambdas without captures and so have
// nowhere else to keep state. The fixture's constructor resets it for each test; a test that
// counts several calls clears the counters itself.
struct Transfers {
    int writes = 0;
    int reads = 0;
    int receives = 0;
    std::vector<bool> rumble; // what the runtime's PIF told the input layer
    // Scripted device: called on each read-back with the block's address.
    std::function<void(uint8_t*, uint32_t)> answer;
};
Transfers g_t;

// An a0 of 1 counts as a write to the PIF and any other value as a read-back. The transfer then
// goes on to the runtime, so the replies are real ones.
void counting_pif(uint8_t* rdram, RegisterContext* ctx) {
    (gpr_u32(ctx, reg::a0) == 1 ? g_t.writes : g_t.reads)++;
    zarn::si_raw_dma(rdram, ctx);
}

// A write is counted but its contents are not looked at. On a read-back, answer edits the block in
// RDRAM where it lies, so bytes it leaves alone are still those the caller packed or an earlier
// answer left.
void scripted_device(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t block = gpr_u32(ctx, reg::a1);
    if (gpr_u32(ctx, reg::a0) == 1) {
        g_t.writes++;
    } else {
        g_t.reads++;
        if (g_t.answer) g_t.answer(rdram, block);
    }
    set_result_u32(ctx, 0);
}

// Returns at once without waiting, since no other thread posts messages here. One counter covers
// both the transfer messages and the takes of the access lock.
void fake_recv(uint8_t*, RegisterContext* ctx) {
    g_t.receives++;
    set_result_u32(ctx, 0);
}
void fake_quiet(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }

class Serial : public SdkTest {
protected:
    // The counters are reset before the callbacks that write to them are installed, and
    // os_cont_init comes last because it needs the callbacks and the hook. The queue fakes are
    // members, so they are already in place when this body runs.
    Serial() {
        g_t = Transfers{};
        n64os::InputCallbacks cb;
        // Each port gives a recognisable answer: the port number sits in the lowest button bits,
        // port 1 alone has its stick pushed right and down, and port 2 returns false, which stands
        // for no controller.
        cb.get_input = [](int port, uint16_t* buttons, float* x, float* y) {
            *buttons = uint16_t(kButtonA | kButtonR | port); // port 0..3 in the C buttons
            *x = port == 1 ? 1.0f : 0.0f;
            *y = port == 1 ? -1.0f : 0.0f;
            return port != 2;
        };
        cb.set_rumble = [](int, bool on) {
            g_t.rumble.push_back(on);
            return 0;
        };
        // Just port 0 reports a pak. The status query therefore expects 1 for it and 0 for ports 1
        // and 3, and os_motor_init is expected to fail on channel 1.
        cb.get_connected_device_info = [](int port) { return n64os::ConnectedDeviceInfo{1, port == 0 ? 1u : 0u}; };
        zarn::set_input_callbacks(cb);
        sdk::set_si_raw_dma(counting_pif);
        // The game initialises its controllers through the runtime first.
        h.call(zarn::os_cont_init, {uint32_t(game::data::si_queue), uint32_t(game::data::active_port_mask),
                                    uint32_t(game::data::cont_status)});
    }
    // The hook and the callbacks live outside the fixture, so they are taken out here; otherwise
    // they would stay set for whatever test runs next in the process.
    ~Serial() override {
        sdk::set_si_raw_dma(nullptr);
        zarn::set_input_callbacks({});
    }
    std::vector<uint8_t> block(uint32_t at) { return h.read_block(at, 64); }

    FakeAt create_{os::osCreateMesgQueue, fake_quiet};
    FakeAt send_{os::osSendMesg, fake_quiet};
    FakeAt recv_{os::osRecvMesg, fake_recv};
};

TEST_F(Serial, PackedBlocksAreByteForByte) {
    h.call(sdk::os_cont_set_ch, {7u});
    EXPECT_EQ(h.read_u8(sdk::data::si_channel_count), 4) << "more than four is four";
    EXPECT_EQ(h.read_u8(sdk::data::si_last_command), 0xFE);

    // Filling with 0xAA first proves that the packer writes all 64 bytes: the expected block is
    // zero outside the entries and end marks, so a byte it skipped would show up as 0xAA.
    h.fill(sdk::data::cont_pif_block, 64, 0xAA);
    h.call(sdk::cont_pack_read_request);
    std::vector<uint8_t> want(64, 0);
    for (int c = 0; c < 4; ++c) {
        const uint8_t entry[8] = {0xFF, 0x01, 0x04, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
        std::copy(entry, entry + 8, want.begin() + 8 * c);
    }
    // Four entries of 8 bytes take up bytes 0..31, so 0xFE follows at 32, and the 1 goes in the
    // last byte of the block.
    want[32] = 0xFE;
    want[63] = 0x01;
    EXPECT_EQ(block(sdk::data::cont_pif_block), want);

    // The argument 0x100 has a low byte of 0, and that low byte is what must land in byte 3 of
    // each entry. Entries keep their 8 bytes, so the rest of the expected block carries over from
    // the read request.
    h.call(sdk::cont_pack_status_request, {0x100u}); // low byte: command 0
    for (int c = 0; c < 4; ++c) {
        want[8 * c + 2] = 0x03;
        want[8 * c + 3] = 0x00;
    }
    EXPECT_EQ(block(sdk::data::cont_pif_block), want);

    // With no channels the 0xFE moves up to byte 0. The reply routine must still store a mask, so
    // the 0x77 planted below has to become 0 and not survive.
    h.call(sdk::os_cont_set_ch, {0u});
    h.call(sdk::cont_pack_read_request);
    EXPECT_EQ(h.read_u8(sdk::data::cont_pif_block), 0xFE);
    h.write_u8(game::data::active_port_mask, 0x77);
    h.call(sdk::cont_get_status_replies, {uint32_t(game::data::active_port_mask), uint32_t(game::data::cont_status)});
    EXPECT_EQ(h.read_u8(game::data::active_port_mask), 0);
}

TEST_F(Serial, ReadsAndQueriesThroughThePif) {
    h.call(sdk::os_cont_set_ch, {4u});
    h.fill(game::data::cont_status, 16, 0x5A);
    h.call(sdk::os_cont_start_query, {uint32_t(game::data::si_queue)});
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(g_t.writes, 1);
    EXPECT_EQ(g_t.reads, 1);
    EXPECT_EQ(g_t.receives, 1 + 2) << "the write's message, and the lock taken and given";
    h.call(sdk::os_cont_get_query, {uint32_t(game::data::cont_status)});
    for (uint32_t i = 0; i < 4; ++i) {
        // A status record is 4 bytes: a 16-bit type, the status at 2 and the error at 3. On an
        // error just the last one is written, which the 0x5A fill makes visible for port 2.
        const uint32_t r = game::data::cont_status + 4 * i;
        if (i == 2) {
            EXPECT_EQ(h.read_u8(r + 3), 8) << "no controller: no response";
            EXPECT_EQ(h.read_u16(r), 0x5A5A) << "type kept";
            EXPECT_EQ(h.read_u8(r + 2), 0x5A) << "status kept";
        } else {
            EXPECT_EQ(h.read_u16(r), 0x0005) << i;
            EXPECT_EQ(h.read_u8(r + 2), i == 0 ? 1 : 0) << i;
            EXPECT_EQ(h.read_u8(r + 3), 0) << i;
        }
    }

    // A read after a query rebuilds the block; a second read in a row only reads back.
    h.fill(game::data::cont_pads, 24, 0x33);
    // The query left another command in the block, so this call writes a new request (writes go
    // from 1 to 2) and reads back. The repeat finds its own command there and only reads, which
    // brings the reads to 1 + 1 + 1 = 3.
    h.call(sdk::os_cont_start_read_data, {uint32_t(game::data::si_queue)});
    EXPECT_EQ(g_t.writes, 2);
    h.call(sdk::os_cont_start_read_data, {uint32_t(game::data::si_queue)});
    EXPECT_EQ(g_t.writes, 2);
    EXPECT_EQ(g_t.reads, 3);
    // A pad record is 6 bytes: buttons at 0, stick x at 2 and y at 3, the error at 4 and a padding
    // byte at 5. Port 1 therefore starts at 6 and port 2 at 12.
    h.call(sdk::os_cont_get_read_data, {uint32_t(game::data::cont_pads)});
    EXPECT_EQ(h.read_u16(game::data::cont_pads), kButtonA | kButtonR);
    EXPECT_EQ(h.read_u8(game::data::cont_pads + 4), 0);
    EXPECT_EQ(h.read_u16(game::data::cont_pads + 6), kButtonA | kButtonR | kButtonCRight);
    EXPECT_GT(int8_t(h.read_u8(game::data::cont_pads + 6 + 2)), 60) << "stick right";
    EXPECT_LT(int8_t(h.read_u8(game::data::cont_pads + 6 + 3)), -60) << "stick down";
    EXPECT_EQ(h.read_u8(game::data::cont_pads + 12 + 4), 8);
    EXPECT_EQ(h.read_u16(game::data::cont_pads + 12), 0x3333) << "buttons kept on an error";
    EXPECT_EQ(h.read_u8(game::data::cont_pads + 5), 0x33) << "padding never written";
}

TEST_F(Serial, AccessLockIsCreatedOnFirstUse) {
    std::vector<uint32_t> order;
    // The fakes are lambdas without captures, so they reach the local vector through this static
    // pointer.
    static std::vector<uint32_t>* log;
    log = &order;
    // Each call leaves a number that tells its kind: creation logs the queue's capacity, a send
    // logs 100, and a receive logs 200 plus its blocking flag, so a blocking take reads 201. These
    // fakes stand in for the fixture's own within this test.
    FakeAt create(os::osCreateMesgQueue, [](uint8_t*, RegisterContext* ctx) { log->push_back(gpr_u32(ctx, reg::a2)); });
    FakeAt send(os::osSendMesg, [](uint8_t*, RegisterContext*) { log->push_back(100); });
    FakeAt recv(os::osRecvMesg, [](uint8_t*, RegisterContext* ctx) { log->push_back(200 + gpr_u32(ctx, reg::a2)); });
    h.call(sdk::si_get_access);
    EXPECT_EQ(h.read_u32(sdk::data::si_access_created), 1u);
    EXPECT_EQ(order, (std::vector<uint32_t>{1, 100, 201})) << "capacity 1, lock free, blocking take";
    // With the created flag set, the second call may add one take and nothing else, so the log
    // grows from 3 entries to 4. A second creation would reset a lock that may be held.
    h.call(sdk::si_get_access);
    EXPECT_EQ(order.size(), 4u) << "created once";
}

TEST_F(Serial, PakCrcs) {
    // The argument is a block number, not a byte address. The 0x600 row matters again below: its
    // CRC 0x1B is the low part of the address in the motor blocks.
    const struct {
        uint32_t block;
        uint32_t crc;
    } address[] = {{0, 0x00}, {1, 0x15}, {7, 0x01}, {0x400, 0x01}, {0x600, 0x1B}, {0x7FF, 0x0D}};
    for (const auto& row : address) {
        h.call(sdk::pak_address_crc, {row.block});
        EXPECT_EQ(h.v0(), row.crc) << std::hex << row.block;
    }
    // A CRC covers 32 bytes. The 0xEB for 32 bytes of 0x01 is the value later tests feed back as
    // the matching reply to a write of that data.
    const struct {
        int fill; // -1: the bytes 0..31
        uint32_t crc;
    } data[] = {{0x00, 0x00}, {0x01, 0xEB}, {0x80, 0xB8}, {-1, 0x33}};
    for (const auto& row : data) {
        for (uint32_t i = 0; i < 32; ++i) h.write_u8(kData + i, uint8_t(row.fill < 0 ? i : row.fill));
        h.call(sdk::pak_data_crc, {kData});
        EXPECT_EQ(h.v0(), row.crc) << row.fill;
    }
}

TEST_F(Serial, PakRequestsArePackedInPlace) {
    h.fill(sdk::data::pak_pif_block, 64, 0xAA);
    h.call(sdk::pak_pack_read_request, {1u, 8u});
    const auto b = block(sdk::data::pak_pif_block);
    EXPECT_EQ(b[0], 0x00);
    // The last two bytes are the address: block 8 times 32 is 0x100, and its CRC 0x16 fills the
    // low five bits, giving 01 16. The entry starts at byte 1 because channel 0 is skipped with a
    // single zero byte.
    const std::vector<uint8_t> head = {0xFF, 0x03, 0x21, 0x02, 0x01, 0x16};
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 1, b.begin() + 7), head);
    // 33 bytes of 0xFF hold the place of the reply: 32 data bytes and then their CRC at entry +
    // 38. The 0xFE comes 40 bytes after the entry's start, so its position moves with the channel.
    for (int i = 7; i < 40; ++i) EXPECT_EQ(b[size_t(i)], 0xFF) << i;
    EXPECT_EQ(b[40], 0xAA) << "the entry's last byte is never set";
    EXPECT_EQ(b[41], 0xFE);
    for (int i = 42; i < 60; ++i) EXPECT_EQ(b[size_t(i)], 0xAA) << i;
    EXPECT_EQ(h.read_u32(sdk::data::pak_pif_block + 60), 1u);
}

// Replies of the scripted device: the pak entry's CRC byte, and the status probe's status.
struct PakReplies {
    uint8_t crc = 0;
    // Set in the entry's receive count on read-back: 0x21 becomes 0xA1 with 0x80, which the
    // routines take as no answer.
    uint8_t receive_flags = 0;
    uint8_t status = 0x01;
    // The lambda keeps a pointer to this object, so the object must outlive the transfers, and a
    // field changed after install applies from the next read-back. The channel doubles as the
    // entry's offset, one skip byte per channel before it. A first byte of 0xFF tells a pak entry
    // from a probe.
    void install(uint32_t channel) {
        g_t.answer = [this, channel](uint8_t* rdram, uint32_t block) {
            const uint32_t entry = block + channel;
            if (rdram_read_u8(rdram, entry) == 0xFF) { // a pak entry
                rdram_write_u8(rdram, entry + 2, uint8_t(rdram_read_u8(rdram, entry + 2) | receive_flags));
                rdram_write_u8(rdram, entry + 38, crc);
            } else { // the status probe
                rdram_write_u8(rdram, entry + 3, 0x05);
                rdram_write_u8(rdram, entry + 4, 0x00);
                rdram_write_u8(rdram, entry + 5, status);
            }
        };
    }
};

TEST_F(Serial, BlockWritesAndReadsRetryAndMapFailures) {
    sdk::set_si_raw_dma(scripted_device);
    PakReplies replies;
    replies.install(0);
    for (uint32_t i = 0; i < 32; ++i) h.write_u8(kData + i, 0x01);

    // Protected blocks need the force flag; block 0 and 7 do not.
    h.call(sdk::pak_ram_write, {uint32_t(game::data::si_queue), 0u, 3u, kData, 0u});
    // A refused write also returns 0, just like a completed one, so the transfer and lock counts
    // are what show that nothing was sent.
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(g_t.writes, 0);
    EXPECT_EQ(g_t.receives, 0) << "no lock taken";
    // The CRC of the 32 bytes of 0x01 now in kData, so each write below is confirmed on its first
    // pass.
    replies.crc = 0xEB;
    for (const auto& [blk, force] : {std::pair{3u, 1u}, {0u, 0u}, {7u, 0u}}) {
        g_t.writes = g_t.reads = 0;
        h.call(sdk::pak_ram_write, {uint32_t(game::data::si_queue), 0u, blk, kData, force});
        EXPECT_EQ(h.v0(), 0u) << blk;
        EXPECT_EQ(g_t.writes, 1) << blk;
        EXPECT_EQ(g_t.reads, 1) << "one pass when the CRC matches";
    }
    EXPECT_EQ(h.read_u8(sdk::data::si_last_command), 3);

    // A read whose CRC never matches while the pak is present: four passes, each with a probe.
    replies.crc = 0x42;
    // (After a probe the block holds the probe's request, and the next pass reads that back.)
    h.fill(kBuffer, 32, 0x77);
    // Each pass reads back, finds a wrong CRC and probes the pak, which costs one write and one
    // more read. Four passes give 1 + 4 writes and 4 + 4 reads, and the final result is 4.
    g_t.writes = g_t.reads = 0;
    h.call(sdk::pak_ram_read, {uint32_t(game::data::si_queue), 0u, 0x10u, kBuffer});
    EXPECT_EQ(h.v0(), 4u);
    EXPECT_EQ(g_t.writes, 1 + 4) << "the request, then one probe per pass";
    EXPECT_EQ(g_t.reads, 4 + 4);
    EXPECT_EQ(h.read_u8(kBuffer), 0x77) << "a failed read leaves the buffer";

    // The probe's answer ends the passes at once.
    const struct {
        uint8_t status;
        uint32_t result;
    } probes[] = {{0x03, 2}, {0x05, 4}, {0x00, 1}};
    // One request and one probe make 2 writes. A status of 0x01, as in the case before, would have
    // kept the passes going.
    for (const auto& row : probes) {
        replies.status = row.status;
        g_t.writes = 0;
        h.call(sdk::pak_ram_read, {uint32_t(game::data::si_queue), 0u, 0x10u, kBuffer});
        EXPECT_EQ(h.v0(), row.result) << int(row.status);
        EXPECT_EQ(g_t.writes, 2) << int(row.status);
    }

    // No answer: 1 after one pass. A matching CRC copies the block.
    replies.receive_flags = 0x80;
    h.call(sdk::pak_ram_read, {uint32_t(game::data::si_queue), 0u, 0x10u, kBuffer});
    EXPECT_EQ(h.v0(), 1u);
    replies.receive_flags = 0;
    // The scripted device supplies no data bytes, so a read returns the 0xFF placeholders the
    // request packed. The CRC that will match is therefore computed over 32 bytes of 0xFF by the
    // routine under test.
    h.fill(kData, 32, 0xFF); // what the read entry holds when it comes back
    h.call(sdk::pak_data_crc, {kData});
    replies.crc = uint8_t(h.v0());
    h.call(sdk::pak_ram_read, {uint32_t(game::data::si_queue), 0u, 0x10u, kBuffer});
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(h.read_block(kBuffer, 32), std::vector<uint8_t>(32, 0xFF));

    // The status probe on its own.
    for (const auto& [status, result] : {std::pair{uint8_t(0x01), 0u}, {uint8_t(0x03), 2u}, {uint8_t(0x00), 1u}}) {
        replies.status = status;
        h.call(sdk::pak_get_status, {uint32_t(game::data::si_queue), 0u});
        EXPECT_EQ(h.v0(), result) << int(status);
    }
}

TEST_F(Serial, RumbleMotorThroughThePif) {
    // Channel 1 has no pak on this system.
    h.call(sdk::os_motor_init, {uint32_t(game::data::si_queue), uint32_t(game::data::rumble_pfs), 1u});
    EXPECT_EQ(h.v0(), 1u);
    // The prebuilt blocks are 64 bytes apart by channel, so 0x40 is channel 1's. It must stay
    // untouched when init fails.
    EXPECT_EQ(h.read_u8((sdk::data::motor_on_blocks + 0x40)), 0x00) << "no blocks built";

    h.call(sdk::os_motor_init, {uint32_t(game::data::si_queue), uint32_t(game::data::rumble_pfs), 0u});
    ASSERT_EQ(h.v0(), 0u);
    EXPECT_EQ(h.read_u32(game::data::rumble_pfs + 4), game::data::si_queue);
    EXPECT_EQ(h.read_u8(game::data::rumble_pfs + 0x65), 0x80);
    const auto on = block(sdk::data::motor_on_blocks);
    // Block 0x600 times 32 is 0xC000, and with its CRC 0x1B the address bytes are C0 1B. The 32
    // data bytes of 0x01 follow at 6..37.
    const std::vector<uint8_t> head = {0xFF, 0x23, 0x01, 0x03, 0xC0, 0x1B};
    EXPECT_EQ(std::vector<uint8_t>(on.begin(), on.begin() + 6), head);
    for (int i = 6; i < 38; ++i) EXPECT_EQ(on[size_t(i)], 0x01) << i;
    EXPECT_EQ(on[40], 0xFE);
    EXPECT_EQ(h.read_u32(sdk::data::motor_on_blocks + 60), 1u);

    h.call(sdk::os_motor_start, {uint32_t(game::data::rumble_pfs)});
    EXPECT_EQ(h.v0(), 0u);
    h.call(sdk::os_motor_stop, {uint32_t(game::data::rumble_pfs)});
    EXPECT_EQ(h.v0(), 0u);
    // Exactly one call for start and one for stop: neither os_motor_init above may have switched
    // the motor.
    EXPECT_EQ(g_t.rumble, (std::vector<bool>{true, false}));
    EXPECT_EQ(h.read_u8(sdk::data::si_last_command), 3);
}

TEST_F(Serial, MotorBlocksOnOtherChannelsAndFailedReplies) {
    for (uint32_t i = 0; i < 32; ++i) h.write_u8(kData + i, 0x01);
    // Channel 2 puts two skip bytes in front, so the entry starts at 2 and the 0xFE lands at 2 +
    // 40 = 42. Its block sits at 2 * 0x40 = 0x80.
    h.call(sdk::motor_build_block, {2u, 0x600u, kData, (sdk::data::motor_on_blocks + 0x80)});
    const auto b = block((sdk::data::motor_on_blocks + 0x80));
    EXPECT_EQ(b[0], 0x00);
    EXPECT_EQ(b[1], 0x00);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 2, b.begin() + 8),
              (std::vector<uint8_t>{0xFF, 0x23, 0x01, 0x03, 0xC0, 0x1B}));
    EXPECT_EQ(b[42], 0xFE);

    sdk::set_si_raw_dma(scripted_device);
    // Start takes its channel from offset 8 of this structure, so the test sets it directly
    // instead of going through os_motor_init.
    h.write_u32(game::data::rumble_pfs + 8, 2);
    PakReplies replies;
    replies.install(2);
    // A wrong CRC gives 4. The 0x80 flag gives 8 even though the CRC matches, where pak_ram_read
    // returns 1 for the same flag.
    const struct {
        uint8_t crc;
        uint8_t flags;
        uint32_t result;
    } rows[] = {{0xEB, 0, 0}, {0x00, 0, 4}, {0xEB, 0x80, 8}};
    for (const auto& row : rows) {
        replies.crc = row.crc;
        replies.receive_flags = row.flags;
        // The reply lands in the pak block; start sends the prebuilt one.
        g_t.answer = [&](uint8_t* rdram, uint32_t blk) {
            // The write sends the prebuilt block but the read-back targets the shared pak block.
            // That split keeps the reply from overwriting the prebuilt request, which must be
            // sendable again; the check after the loop confirms it.
            EXPECT_EQ(blk, sdk::data::pak_pif_block);
            for (uint32_t i = 0; i < 64; ++i) rdram_write_u8(rdram, blk + i, b[i]);
            rdram_write_u8(rdram, blk + 2 + 2, uint8_t(0x01 | row.flags));
            rdram_write_u8(rdram, blk + 2 + 38, row.crc);
        };
        h.call(sdk::os_motor_start, {uint32_t(game::data::rumble_pfs)});
        EXPECT_EQ(h.v0(), row.result) << int(row.crc) << " " << int(row.flags);
    }
    EXPECT_EQ(block((sdk::data::motor_on_blocks + 0x80)), b) << "the prebuilt block stays as built";
}

// A channel outside 0..3 is refused with one line naming the routine: nothing is sent, no block
// is written (another channel's entry least of all), and a routine with a result says no pak.
TEST_F(Serial, ChannelsOutsideTheFourAreRefusedNotMasked) {
    using Call = std::function<void()>;
    const struct {
        const char* routine;
        uint32_t channel;
        Call call;
        // Wider than the 32-bit result, so -1 cannot be mistaken for a value a routine returns.
        int64_t result; // -1: none
    } rows[] = {
        {"pak_ram_write", 4,
         [&] {
             h.call(sdk::pak_ram_write, {uint32_t(game::data::si_queue), 4u, 0u, kData, 1u});
         },
         1},
        {"pak_ram_read", 0xFFFFFFFF,
         [&] {
             h.call(sdk::pak_ram_read, {uint32_t(game::data::si_queue), 0xFFFFFFFFu, 0u, kBuffer});
         },
         1},
        {"pak_get_status", 5,
         [&] {
             h.call(sdk::pak_get_status, {uint32_t(game::data::si_queue), 5u});
         },
         1},
        {"os_motor_init", 4,
         [&] {
             h.call(sdk::os_motor_init, {uint32_t(game::data::si_queue), uint32_t(game::data::rumble_pfs), 4u});
         },
         1},
        {"os_motor_start", 6,
         [&] {
             // Start and stop have no channel argument, so the bad channel is planted in the
             // structure they read it from.
             h.write_u32(game::data::rumble_pfs + 8, 6);
             h.call(sdk::os_motor_start, {uint32_t(game::data::rumble_pfs)});
         },
         8},
        {"os_motor_stop", 7,
         [&] {
             h.write_u32(game::data::rumble_pfs + 8, 7);
             h.call(sdk::os_motor_stop, {uint32_t(game::data::rumble_pfs)});
         },
         8},
        {"pak_pack_write_request", 4,
         [&] {
             h.call(sdk::pak_pack_write_request, {4u, 8u, kData});
         },
         -1},
        {"pak_pack_read_request", 4,
         [&] {
             h.call(sdk::pak_pack_read_request, {4u, 8u});
         },
         -1},
        {"pak_pack_status_request", 4, [&] { h.call(sdk::pak_pack_status_request, {4u}); }, -1},
        {"pak_get_status_reply", 4,
         [&] {
             h.call(sdk::pak_get_status_reply, {4u, uint32_t(game::data::cont_status)});
         },
         -1},
        {"motor_build_block", 4,
         [&] {
             h.call(sdk::motor_build_block, {4u, 0x600u, kData, (sdk::data::motor_on_blocks + 0x80)});
         },
         -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.routine);
        g_t = Transfers{};
        h.fill(sdk::data::pak_pif_block, 64, 0xAA);
        h.fill(sdk::data::motor_off_blocks, 0x240, 0xAA); // the prebuilt motor blocks and their data
        h.fill(game::data::cont_status, 16, 0xAA);
        h.write_u32(game::data::rumble_pfs + 4, game::data::si_queue);
        // A stale v0 might happen to equal the expected result; 0x1234 matches none of them, so
        // the routine must have set v0 itself.
        set_gpr_u32(h.ctx(), reg::v0, 0x1234);
        testing::internal::CaptureStderr();
        row.call();
        // The channel is printed as a signed number, so 0xFFFFFFFF appears as -1.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("[krv] ") + row.routine + ": channel " +
                                                              std::to_string(int32_t(row.channel)) +
                                                              " refused (0..3)\n");
        if (row.result >= 0) {
            EXPECT_EQ(h.v0(), uint32_t(row.result));
        }
        EXPECT_EQ(g_t.writes + g_t.reads + g_t.receives, 0);
        EXPECT_EQ(block(sdk::data::pak_pif_block), std::vector<uint8_t>(64, 0xAA));
        EXPECT_EQ(h.read_block(sdk::data::motor_off_blocks, 0x240), std::vector<uint8_t>(0x240, 0xAA));
        EXPECT_EQ(h.read_block(game::data::cont_status, 16), std::vector<uint8_t>(16, 0xAA));
    }
}

// The game's own file routines on the runtime's pak: what one run writes, the next run reads.
TEST_F(Serial, APakFileOutlivesTheProgram) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("krv_pak_restart_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    constexpr uint32_t kPfs = frontend::data::save_pfs, kName = 0x80401000, kExt = 0x80401020, kOut = 0x80401030;
    constexpr uint32_t kData = 0x80402000, kBack = 0x80403000;
    // Both processes run this, in this order: the folder, then the save path inside it, then
    // pak_init, which opens the pak they name.
    auto setup = [&] {
        zarn::register_data_folder(dir);
        ASSERT_TRUE(zarn::set_save_file_path("pak", "krv"));
        h.fill(kName, 16, 0);
        h.write_block(kName, std::vector<uint8_t>{'K', 'R', 'V'});
        h.fill(kExt, 4, 0);
        h.call(sdk::pak_init, {uint32_t(game::data::si_queue), kPfs, 0u});
        ASSERT_EQ(h.v0(), 0u) << "a fresh pak opens";
    };

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child plays the first run. It leaves through _exit, which skips destructors and exit
    // handlers, so the data must have reached the file through the calls alone. Exit code 2 means
    // the allocation failed, 3 the write.
    if (child == 0) {
        setup();
        h.call(sdk::pak_file_allocate, {kPfs, 0x3031u, 0x4E4B5245u, kName, kExt, 10496, kOut});
        if (h.v0() != 0) ::_exit(2);
        // The XOR gives every one of the 256 positions a different byte, so shifted or repeated
        // data cannot pass.
        for (uint32_t i = 0; i < 256; ++i) h.write_u8(kData + i, uint8_t(i ^ 0x5A));
        h.call(sdk::pak_file_read_write, {kPfs, h.read_s32(kOut), 1u, 512, 256, kData});
        ::_exit(h.v0() == 0 ? 0 : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(fs::exists(dir / "saves" / "pak" / "krv.pak.bin"));

    // The parent opens the pak for the first time here and shares no memory writes with the child,
    // so what it reads can only have come through the file.
    setup();
    h.call(sdk::pak_file_find, {kPfs, 0x3031u, 0x4E4B5245u, kName, kExt, kOut});
    ASSERT_EQ(h.v0(), 0u);
    // The third argument picks the direction, 0 to read and 1 to write as in the child; then come
    // the offset 512 and the length 256.
    h.call(sdk::pak_file_read_write, {kPfs, h.read_s32(kOut), 0u, 512, 256, kBack});
    ASSERT_EQ(h.v0(), 0u);
    for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(h.read_u8(kBack + i), uint8_t(i ^ 0x5A)) << i;
    h.call(sdk::pak_free_blocks, {kPfs, kOut + 4});
    // The child's file still takes its 10496 bytes, which leaves 20992 of 31488.
    EXPECT_EQ(h.read_s32(kOut + 4), 31488 - 10496);
    fs::remove_all(dir);
}

} // namespace
