/*
 * Checks controller and pak traffic at two levels, comparing 64-byte command blocks byte for byte.
 * The PifTest cases hand a block straight to pif_execute together with four pad records and one
 * ControllerPak, so state left by one command can be seen by the next. The SerialBus cases place
 * the block in emulated RDRAM and start si_raw_dma on it; replies then come from fake input
 * callbacks, and completion arrives as a message in an OS queue. Both levels steer or record
 * through file-scope globals, which SetUp resets, and TearDown removes the callbacks.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "../src/serial/pif.hpp"
#include "n64os/mesg.hpp"
#include "zarn/si.hpp"

namespace fs = std::filesystem;

namespace {

using Block = std::array<uint8_t, 64>;
using Bytes = std::vector<uint8_t>;

Bytes rep(size_t n, uint8_t v) { return Bytes(n, v); }
// The parts one after another; the rest of the block is zero.
Block block(std::initializer_list<Bytes> parts) {
    // A layout that adds up to more than 64 bytes throws from at() instead of writing past the
    // array. The zero tail is not neutral in a command block, because 0x00 skips a channel, so
    // commands are normally closed with an explicit 0xFE.
    Block b{};
    size_t at = 0;
    for (const Bytes& part : parts)
        for (uint8_t v : part) b.at(at++) = v;
    return b;
}

// The ID block of a freshly formatted pak and its check byte.
const Bytes kFreshId = {0x52, 0x55, 0x5A, 0x49, 0x52, 0x45, 0x5A, 0x49, 0x44, 0x41, 0x5A, 0x55, 0x44, 0x41, 0x52, 0x41,
                        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x01, 0x00, 0x9B, 0x55, 0x64, 0x9D};
constexpr uint8_t kFreshIdCrc = 0x9B;

int g_rumble_calls = 0;
bool g_rumble_on = false;
// The lambda captures nothing and reports through the two globals above, so a test can count calls
// and read the last motor state. A call for a port other than 0 fails the test.
n64os::InputCallbacks rumble_recorder() {
    n64os::InputCallbacks cb;
    cb.set_rumble = [](int port, bool on) {
        EXPECT_EQ(port, 0);
        ++g_rumble_calls;
        g_rumble_on = on;
        return port;
    };
    return cb;
}

class PifTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent runs apart, and remove_all drops what an earlier test of
        // the same process left behind, so the pak starts without a saved image.
        dir_ = fs::temp_directory_path() / ("zarn_pif_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        g_rumble_calls = 0;
        g_rumble_on = false;
        zarn::set_input_callbacks(rumble_recorder());
        // The values are buttons, stick x, stick y and error. Channels 1 and 2 both hold zeros,
        // but error 8 makes channel 1 silent while channel 2 still answers with a zero reading.
        // The -5 on channel 3 appears in a reply as 0xFB.
        pads_[0] = {0x8001, 27, 36, 0};
        pads_[1] = {0x0000, 0, 0, 8}; // nothing plugged in
        pads_[2] = {0x0000, 0, 0, 0};
        pads_[3] = {0x1234, -5, 82, 0};
    }
    void TearDown() override {
        zarn::set_input_callbacks({});
        fs::remove_all(dir_);
    }

    // pif_execute rewrites the block in place, so the block is taken by value: the tables keep
    // their input intact and the result can be compared with it.
    Block run(Block b) {
        zarn::pif_execute(b.data(), pads_, pak_);
        return b;
    }

    fs::path dir_;
    // The path comes from a callable because dir_ gets its value in SetUp, after this member has
    // been constructed. Reading dir_ here directly would give an empty path.
    zarn::ControllerPak pak_{[this] { return dir_ / "saves" / "krv.pak.bin"; }};
    zarn::PadRecord pads_[4];
};

// An entry is a send length, a receive length, the command bytes and room for the reply. In the
// first step channel 1 keeps its 0xFF reply bytes and its receive length turns from 0x04 into
// 0x84, the no-response bit. The low five address bits are check bits: the read at 0x035F masks to
// 0x0340 and finds the block written there.
TEST_F(PifTest, AnswersTheGamesBlocksByteForByte) {
    const Bytes data = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
                        0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};
    // Steps share one pak, in order.
    const struct {
        const char* what;
        Block in, out;
    } steps[] = {
        {"controller read of four channels",
         block({{0xFF, 0x01, 0x04, 0x01},
                rep(4, 0xFF),
                {0xFF, 0x01, 0x04, 0x01},
                rep(4, 0xFF),
                {0xFF, 0x01, 0x04, 0x01},
                rep(4, 0xFF),
                {0xFF, 0x01, 0x04, 0x01},
                rep(4, 0xFF),
                {0xFE}}),
         block({{0xFF, 0x01, 0x04, 0x01, 0x80, 0x01, 27, 36},
                {0xFF, 0x01, 0x84, 0x01},
                rep(4, 0xFF),
                {0xFF, 0x01, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00},
                {0xFF, 0x01, 0x04, 0x01, 0x12, 0x34, 0xFB, 82},
                {0xFE}})},
        {"status query on channels 0 and 2",
         block({{0x01, 0x03, 0x00}, rep(3, 0xFF), {0x00}, {0x01, 0x03, 0x00}, rep(3, 0xFF), {0xFE}}),
         block({{0x01, 0x03, 0x00, 0x05, 0x00, 0x01}, {0x00}, {0x01, 0x03, 0x00, 0x05, 0x00, 0x00}, {0xFE}})},
        {"first pak read formats the pak and returns its ID block",
         block({{0x03, 0x21, 0x02, 0x00, 0x20}, rep(33, 0xFF), {0xFE}}),
         block({{0x03, 0x21, 0x02, 0x00, 0x20}, kFreshId, {kFreshIdCrc}, {0xFE}})},
        {"pak read with check bits 0x01 reads the same block",
         block({{0x03, 0x21, 0x02, 0x00, 0x21}, rep(33, 0xFF), {0xFE}}),
         block({{0x03, 0x21, 0x02, 0x00, 0x21}, kFreshId, {kFreshIdCrc}, {0xFE}})},
        {"pak write answers the data check byte", block({{0x23, 0x01, 0x03, 0x03, 0x40}, data, {0xFF}, {0xFE}}),
         block({{0x23, 0x01, 0x03, 0x03, 0x40}, data, {0x33}, {0xFE}})},
        {"pak read returns the written block (check bits ignored)",
         block({{0x03, 0x21, 0x02, 0x03, 0x5F}, rep(33, 0xFF), {0xFE}}),
         block({{0x03, 0x21, 0x02, 0x03, 0x5F}, data, {0x33}, {0xFE}})},
        {"pak write of 32 bytes of 0x01", block({{0x23, 0x01, 0x03, 0x04, 0x00}, rep(32, 0x01), {0xFF}, {0xFE}}),
         block({{0x23, 0x01, 0x03, 0x04, 0x00}, rep(32, 0x01), {0xEB}, {0xFE}})},
        {"rumble probe: 0x80 written to the bank select",
         block({{0x23, 0x01, 0x03, 0x80, 0x01}, rep(32, 0x80), {0xFF}, {0xFE}}),
         block({{0x23, 0x01, 0x03, 0x80, 0x01}, rep(32, 0x80), {0xB8}, {0xFE}})},
        {"rumble probe: read back", block({{0x03, 0x21, 0x02, 0x80, 0x01}, rep(33, 0xFF), {0xFE}}),
         block({{0x03, 0x21, 0x02, 0x80, 0x01}, rep(32, 0x80), {0xB8}, {0xFE}})},
    };
    // The order matters: the read of 0x0340 needs the write before it, and the rumble read-back
    // needs the 0x80 fill that switched the bank.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(run(step.in), step.out);
    }
    EXPECT_TRUE(pak_.is_rumble());
}

// Refusal sets bit 0x80 in the receive length and leaves the reply area as it was, for example
// 0x21 becomes 0xA1. A pak read needs 33 reply bytes, 32 of data and the check byte, so 0x20 is
// refused. A status request with too little room differs: nothing is written, not even the bit.
TEST_F(PifTest, CommandsThatCannotBeAnsweredGetTheNoResponseBit) {
    const struct {
        const char* what;
        Block in, out;
    } cases[] = {
        {"pak read on channel 2", block({{0x00, 0x00, 0x03, 0x21, 0x02, 0x00, 0x20}, rep(33, 0xFF), {0xFE}}),
         block({{0x00, 0x00, 0x03, 0xA1, 0x02, 0x00, 0x20}, rep(33, 0xFF), {0xFE}})},
        {"pak read with a short reply area", block({{0x03, 0x20, 0x02, 0x00, 0x20}, rep(32, 0xFF), {0xFE}}),
         block({{0x03, 0xA0, 0x02, 0x00, 0x20}, rep(32, 0xFF), {0xFE}})},
        {"pak write without its data", block({{0x03, 0x01, 0x03, 0x00, 0x20, 0xFF, 0xFE}}),
         block({{0x03, 0x81, 0x03, 0x00, 0x20, 0xFF, 0xFE}})},
        {"unknown command", block({{0x01, 0x02, 0x13, 0xFF, 0xFF, 0xFE}}),
         block({{0x01, 0x82, 0x13, 0xFF, 0xFF, 0xFE}})},
        {"status with rx below 3 writes nothing", block({{0x01, 0x02, 0x00, 0xFF, 0xFF, 0xFE}}),
         block({{0x01, 0x02, 0x00, 0xFF, 0xFF, 0xFE}})},
        {"a silent channel 1 even for status", block({{0x00, 0x01, 0x03, 0x00}, rep(3, 0xFF), {0xFE}}),
         block({{0x00, 0x01, 0x83, 0x00}, rep(3, 0xFF), {0xFE}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c.in), c.out);
    }
    EXPECT_FALSE(pak_.dirty()) << "nothing reached the pak storage";

    // The same error value silenced channel 1 in the table above. It is set here, after the loop,
    // so the table ran with channel 0 in its normal state.
    pads_[0].error = 8;
    EXPECT_EQ(run(block({{0x01, 0x03, 0x00}, rep(3, 0xFF), {0xFE}})),
              block({{0x01, 0x03, 0x00, 0x05, 0x00, 0x01, 0xFE}}))
        << "channel 0 always answers";
}

// These blocks tempt the walk to go too far: past an end marker, past byte 63, or on to a fifth
// channel. In the last part 0xC4 masked with 0x3F gives a length of 4, so the reply fills bytes 58
// to 61 and the 0xC4 itself stays.
TEST_F(PifTest, TheWalkStopsInsideTheBlock) {
    const struct {
        const char* what;
        Block in;
    } cases[] = {
        {"only the end marker", block({{0xFE, 0x01, 0x03, 0x00, 0xFF, 0xFF, 0xFF}})},
        // A status command at 58 would reply at 61..64, one byte past the block.
        {"reply area past byte 64", block({rep(58, 0xFF), {0x01, 0x04, 0x01, 0xEE, 0xEE, 0xEE}})},
        {"a command byte at 63 is never read", block({rep(63, 0xFF), {0x01}})},
        {"after channel 3", block({{0x00, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00, 0xFF, 0xFF, 0xFF}})},
    };
    // Comparing with the input catches a stray no-response bit as well as a stray reply byte.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c.in), c.in);
    }
    // Padding and 0x40..0xFD skip without moving the channel; the entry still lands on channel 0.
    EXPECT_EQ(run(block({{0x40, 0xFD, 0xFF, 0x01, 0x03, 0x00}, rep(3, 0xFF), {0xFE}})),
              block({{0x40, 0xFD, 0xFF, 0x01, 0x03, 0x00, 0x05, 0x00, 0x01, 0xFE}}));
    // Only the low six bits of rx are its length: this entry ends exactly at byte 62.
    EXPECT_EQ(run(block({rep(55, 0xFF), {0x01, 0xC4, 0x01}, rep(4, 0xEE), {0xFE}})),
              block({rep(55, 0xFF), {0x01, 0xC4, 0x01, 0x80, 0x01, 27, 36, 0xFE}}));
}

// Dropping the low five bits turns 0x7FFF into 0x7FE0, the last 32-byte block of the 0x8000-byte
// storage. Without that rounding a 32-byte copy from 0x7FFF would run past the end.
TEST_F(PifTest, PakAddressesAreMaskedToThePak) {
    // 0x7FFF and 0xFFFF-free addresses below 0x8000 land on 32-byte blocks inside the storage.
    run(block({{0x23, 0x01, 0x03, 0x7F, 0xFF}, rep(32, 0x5A), {0xFF}, {0xFE}}));
    const uint8_t* s = pak_.storage();
    for (size_t i = 0x7FE0; i < 0x8000; ++i) ASSERT_EQ(s[i], 0x5A) << i;
    // The byte just below the block must keep its zero, which shows that the write did not begin
    // too early.
    EXPECT_EQ(s[0x7FDF], 0x00);
    EXPECT_EQ(run(block({{0x03, 0x21, 0x02, 0x7F, 0xFF}, rep(33, 0xFF), {0xFE}})),
              block({{0x03, 0x21, 0x02, 0x7F, 0xFF}, rep(32, 0x5A), {zarn::pak_data_crc(s + 0x7FE0)}, {0xFE}}));
}

TEST_F(PifTest, BankSelectAndMotorDriveTheRumble) {
    // The send length 0x23 is 35: one command byte, two address bytes with the high one first, and
    // 32 data bytes.
    auto write = [&](uint16_t address, uint8_t fill) {
        run(block({{0x23, 0x01, 0x03, uint8_t(address >> 8), uint8_t(address)}, rep(32, fill), {0xFF}, {0xFE}}));
    };
    write(0x8000, 0x80);
    ASSERT_TRUE(pak_.is_rumble());
    write(0xC000, 0x01);
    EXPECT_TRUE(g_rumble_on);
    // 0xC01B is 0xC000 with check bits 0x1B, so it reaches the same motor block as the plain
    // address.
    write(0xC01B, 0x00);
    EXPECT_FALSE(g_rumble_on);
    write(0xC000, 0x01);
    // Taken while the motor runs, so the later comparison proves that the bank change causes
    // exactly one more callback, the one that switches it off.
    const int calls = g_rumble_calls;
    // Back to a Controller Pak: the motor stops first.
    write(0x8000, 0x00);
    EXPECT_FALSE(pak_.is_rumble());
    EXPECT_EQ(g_rumble_calls, calls + 1);
    EXPECT_FALSE(g_rumble_on);
    EXPECT_EQ(run(block({{0x03, 0x21, 0x02, 0x80, 0x01}, rep(33, 0xFF), {0xFE}})),
              block({{0x03, 0x21, 0x02, 0x80, 0x01}, rep(33, 0x00), {0xFE}}));
    // A bank write that is not uniform also selects the Controller Pak.
    write(0x8000, 0x80);
    // Only the last byte differs, so a check that looked at the first byte alone would wrongly
    // select the rumble bank.
    Bytes mixed = rep(32, 0x80);
    mixed[31] = 0x7F;
    run(block({{0x23, 0x01, 0x03, 0x80, 0x00}, mixed, {0xFF}, {0xFE}}));
    EXPECT_FALSE(pak_.is_rumble());
}

// Pins the check byte on its own. The pak tests rely on it, and one of them computes its expected
// value with this same function.
TEST(PakCrc, KnownBlocks) {
    const struct { uint8_t fill, crc; } cases[] = {{0x00, 0x00}, {0x01, 0xEB}, {0x80, 0xB8}};
    for (const auto& c : cases) {
        uint8_t data[32];
        std::memset(data, c.fill, sizeof data);
        EXPECT_EQ(zarn::pak_data_crc(data), c.crc) << int(c.fill);
    }
}

// What the fake input layer reports and what it has recorded. The callbacks capture nothing, so a
// test changes their behaviour through the global instance between two DMAs.
struct BusScript {
    uint16_t extra_buttons = 0;
    // -1 equals no port, so by default only port 2 is missing.
    int unplugged = -1;
    int rumble_calls = 0;
};
BusScript g_bus;

// The SDK's view: SI DMA through RDRAM, the SI event, controller initialisation.
class SerialBus : public ::testing::Test {
protected:
    // Everything lies inside the 0x2000 bytes of rdram_. Four status records of 4 bytes fill
    // 0x80001100 to 0x8000110F, so the pattern byte follows directly after them.
    static constexpr uint32_t kBlock = 0x80001000, kStatus = 0x80001100, kPattern = 0x80001110;
    static constexpr uint32_t kQueue = 0x80001200, kQueueBuf = 0x80001220;

    void SetUp() override {
        rdram_.assign(0x2000, 0);
        init_register_context(&ctx_);
        n64os::InputCallbacks cb;
        g_bus = {};
        // The button base tells ports apart: 0x1000, 0x2000 and 0x4000 for ports 0, 1 and 3. Extra
        // buttons are added, not ORed, so they must stay clear of those bits. Full deflection on
        // port 1 comes out as 82.
        cb.get_input = [](int port, uint16_t* buttons, float* x, float* y) {
            *buttons = uint16_t(0x1000 * (port + 1) + g_bus.extra_buttons);
            *x = port == 1 ? 1.0f : 0.0f;
            *y = 0.0f;
            return port != 2 && port != g_bus.unplugged;
        };
        cb.get_connected_device_info = [](int port) { return n64os::ConnectedDeviceInfo{1, port == 0 ? 1u : 0u}; };
        cb.set_rumble = [](int, bool) {
            ++g_bus.rumble_calls;
            return 0;
        };
        zarn::set_input_callbacks(cb);
        n64os::osCreateMesgQueue(rdram_.data(), kQueue, kQueueBuf, 4);
        n64os::osSetEventMesg(rdram_.data(), n64os::OS_EVENT_SI, kQueue, 0x55);
    }
    // Pending messages are drained and the SI event is unhooked while rdram_ still exists, so that
    // nothing from this test reaches the next one's queue.
    void TearDown() override {
        n64os::dequeue_external_messages(rdram_.data());
        n64os::osSetEventMesg(rdram_.data(), n64os::OS_EVENT_SI, 0, 0);
        zarn::set_input_callbacks({});
    }

    void put(const Block& b) {
        for (uint32_t i = 0; i < 64; ++i) rdram_write_u8(rdram_.data(), kBlock + i, b[i]);
    }
    Block get() const {
        Block b;
        for (uint32_t i = 0; i < 64; ++i) b[i] = rdram_read_u8(rdram_.data(), kBlock + i);
        return b;
    }
    // Direction 1 sends the block from RDRAM and direction 0 brings it back. The result register
    // is filled with 0xDEAD first, so the zero checked afterwards must come from the call.
    void dma(uint32_t direction) {
        set_gpr_u32(&ctx_, reg::a0, direction);
        set_gpr_u32(&ctx_, reg::a1, kBlock);
        set_gpr_u32(&ctx_, reg::v0, 0xDEAD);
        zarn::si_raw_dma(rdram_.data(), &ctx_);
        EXPECT_EQ(gpr_u32(&ctx_, reg::v0), 0u);
    }
    // Messages have to be moved into the queue before its count is read. Nothing takes them out
    // again, so the count grows over a test, and the queue has room for four.
    int32_t queued() {
        n64os::dequeue_external_messages(rdram_.data());
        return rdram_read_s32(rdram_.data(), kQueue + n64os::os_mesg_queue::valid_count);
    }
    void cont_init() {
        set_gpr_u32(&ctx_, reg::a1, kPattern);
        set_gpr_u32(&ctx_, reg::a2, kStatus);
        zarn::os_cont_init(rdram_.data(), &ctx_);
        EXPECT_EQ(gpr_u32(&ctx_, reg::v0), 0u);
    }

    std::vector<uint8_t> rdram_;
    RegisterContext ctx_;
};

// Port 2 is reported as present too, although its input callback returns false. Each status record
// holds the type 5, a pak byte that is 1 for port 0 alone, and an error byte of 0.
TEST_F(SerialBus, ContInitReportsFourControllersAndThePakInTheFirst) {
    cont_init();
    EXPECT_EQ(rdram_read_u8(rdram_.data(), kPattern), 0x0F);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rdram_read_u16(rdram_.data(), kStatus + 4 * i), 5);
        EXPECT_EQ(rdram_read_u8(rdram_.data(), kStatus + 4 * i + 2), i == 0 ? 1 : 0);
        EXPECT_EQ(rdram_read_u8(rdram_.data(), kStatus + 4 * i + 3), 0);
    }
}

TEST_F(SerialBus, AWriteIsAnsweredFromTheInputLayerAndReadBackWithAnEventEach) {
    cont_init();
    const Bytes read = {0xFF, 0x01, 0x04, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
    put(block({read, read, read, read, {0xFE}}));
    dma(1);
    EXPECT_EQ(queued(), 1);
    EXPECT_EQ(rdram_read_u32(rdram_.data(), kQueueBuf), 0x55u);
    EXPECT_EQ(get()[4], 0xFF) << "a write leaves the game's copy alone";

    // Clearing the RDRAM copy proves that the replies seen next were carried back by the read.
    put(block({}));
    dma(0);
    EXPECT_EQ(queued(), 2);
    EXPECT_EQ(get(), block({{0xFF, 0x01, 0x04, 0x01, 0x10, 0x00, 0, 0},
                            {0xFF, 0x01, 0x04, 0x01, 0x20, 0x00, 82, 0},
                            {0xFF, 0x01, 0x84, 0x01, 0xFF, 0xFF, 0xFF, 0xFF},
                            {0xFF, 0x01, 0x04, 0x01, 0x40, 0x00, 0, 0},
                            {0xFE}}));
}

// The game writes its controller block only when it changes kind and reads it back on every pass.
TEST_F(SerialBus, EachReadBackCarriesTheButtonsHeldAtThatRead) {
    cont_init();
    const Bytes read = {0xFF, 0x01, 0x04, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
    const Bytes motor_on = {0x23, 0x01, 0x03, 0xC0, 0x1B};
    // The motor write takes bytes 0 to 37 on channel 0, with its check byte at 37. The channel 1
    // read follows at 38, with its receive length at 40 and buttons from 42. The 0x00 at 46 skips
    // channel 2, which puts the channel 3 length at 49 and its buttons at 51.
    put(block({motor_on, rep(32, 0x01), {0xFF}, read, {0x00}, read, {0xFE}}));
    dma(1);
    ASSERT_EQ(g_bus.rumble_calls, 1);
    dma(0);
    EXPECT_EQ(get()[42], 0x20) << "the read straight after the write";
    const struct {
        uint16_t extra;
        int unplugged;
        uint8_t rx1, high1;
    } reads[] = {{0x0300, -1, 0x04, 0x23}, {0x0000, 1, 0x84, 0x23}, {0x0C00, -1, 0x04, 0x2C}};
    // With 0x0300 extra, port 1 gives 0x20 + 0x03 = 0x23. Unplugging it sets 0x84 but keeps 0x23,
    // and plugging it back in with 0x0C00 clears the bit and gives 0x2C.
    for (const auto& r : reads) {
        g_bus.extra_buttons = r.extra;
        g_bus.unplugged = r.unplugged;
        put(block({}));
        dma(0);
        const Block b = get();
        EXPECT_EQ(b[40], r.rx1) << std::hex << r.extra;
        EXPECT_EQ(b[42], r.high1) << "a channel without a controller keeps its last buttons";
        EXPECT_EQ(b[49], 0x04);
        EXPECT_EQ(b[51], uint8_t(0x40 + (r.extra >> 8)));
        EXPECT_EQ(b[37], 0xEB) << "the motor write's check byte stays as answered";
    }
    EXPECT_EQ(g_bus.rumble_calls, 1) << "read-backs never repeat the pak command";
}

TEST_F(SerialBus, AnEndMarkerOnlyBlockComesBackUnchanged) {
    Block b = block({{0xFE}});
    // The filler contains values that would count as lengths or commands, so a walk that ignored
    // the marker would be likely to alter some of them.
    for (size_t i = 1; i < 64; ++i) b[i] = uint8_t(i * 7);
    put(b);
    dma(1);
    put(block({}));
    dma(0);
    EXPECT_EQ(get(), b);
}

} // namespace
