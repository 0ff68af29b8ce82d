/*
 * Exercises the controller input layer against a fake host whose answers live in one global
 * record. The installed callbacks capture nothing and read that record when called, so a test may
 * change an answer after installing them. Controller setup writes status records into a block of
 * emulated memory, which the fixture fills with a marker beforehand so that untouched bytes stay
 * recognizable. The stick tests need no host and call the mapping directly.
 */
#include "zarn/input.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Game address of the first status record. Subtracting 0x80000000 gives offset 0x100 into the
// test's memory block, so the four 4-byte records cover 0x100 to 0x10F.
constexpr uint32_t kRecords = 0x80000100;

// Answers of the fake host, per port.
struct Host {
    // The low 32 bits become the first field of the device info and the high 32 bits the second,
    // so 0x100000001 yields 1 and 1.
    uint64_t device_info[4] = {};
    bool answers[4] = {true, true, true, true};
    uint16_t buttons[4] = {};
    float x[4] = {}, y[4] = {};
    int polls = 0;
    int rumble_port = -1;
    bool rumble_on = false;
};
Host g_host;

n64os::InputCallbacks fake_callbacks(bool with_device_info = true, bool with_get_input = true) {
    n64os::InputCallbacks cb;
    cb.poll_input = [] { ++g_host.polls; };
    if (with_get_input)
        cb.get_input = [](int port, uint16_t* buttons, float* x, float* y) {
            if (!g_host.answers[port]) return false;
            *buttons = g_host.buttons[port];
            *x = g_host.x[port];
            *y = g_host.y[port];
            return true;
        };
    cb.set_rumble = [](int port, bool on) {
        g_host.rumble_port = port;
        g_host.rumble_on = on;
        return port;
    };
    if (with_device_info)
        cb.get_connected_device_info = [](int port) {
            return n64os::ConnectedDeviceInfo{uint32_t(g_host.device_info[port]),
                                              uint32_t(g_host.device_info[port] >> 32)};
        };
    return cb;
}

class InputLayer : public ::testing::Test {
protected:
    void SetUp() override {
        g_host = Host{};
        rdram_.assign(0x1000, 0xAA);
    }
    // The installed callbacks outlive the fixture, so they are emptied before the next test.
    void TearDown() override { zarn::set_input_callbacks({}); }

    // Game-order bytes of status record i.
    uint16_t type(int i) const {
        uint16_t v;
        // Memory holds each 32-bit word in host byte order, so a halfword sits at its game offset
        // XOR 2 and a byte at its offset XOR 3. Record 0's type at 0x100 is read from 0x102, and
        // its error byte at 0x103 from 0x100.
        std::memcpy(&v, &rdram_[((kRecords - 0x80000000u) + 4u * i) ^ 2u], 2);
        return v;
    }
    uint8_t byte(int i, uint32_t off) const { return rdram_[((kRecords - 0x80000000u) + 4u * i + off) ^ 3u]; }

    uint8_t init() {
        // A pattern that the layer fails to write would come back as 0xEE.
        uint8_t pattern = 0xEE;
        EXPECT_EQ(zarn::input_init_controllers(rdram_.data(), &pattern, int32_t(kRecords)), 0);
        return pattern;
    }

    std::vector<uint8_t> rdram_;
};

TEST_F(InputLayer, StatusRecordsFollowTheConnectedDevices) {
    zarn::set_input_callbacks(fake_callbacks());
    g_host.device_info[0] = 0x100000001ull; // controller with a pak
    g_host.device_info[1] = 1;
    g_host.device_info[2] = 2; // connected, of no known type
    g_host.device_info[3] = 0; // nothing there
    // Bit i stands for port i: ports 0 to 2 are connected and give 1 + 2 + 4 = 7, even though port
    // 2 has no known type.
    EXPECT_EQ(init(), 0x07);

    const struct {
        uint16_t type;
        uint8_t status, error;
    } want[3] = {{5, 1, 0}, {5, 0, 0}, {0, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(type(i), want[i].type);
        EXPECT_EQ(byte(i, 2), want[i].status);
        EXPECT_EQ(byte(i, 3), want[i].error);
    }
    // An absent port only gets its error byte.
    EXPECT_EQ(type(3), 0xAAAA);
    EXPECT_EQ(byte(3, 2), 0xAA);
    EXPECT_EQ(byte(3, 3), 8);
}

TEST_F(InputLayer, FourControllersWithOnePakGivePattern0F) {
    zarn::set_input_callbacks(fake_callbacks());
    g_host.device_info[0] = 0x100000001ull;
    for (int i = 1; i < 4; ++i) g_host.device_info[i] = 1;
    EXPECT_EQ(init(), 0x0F);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(type(i), 5);
        EXPECT_EQ(byte(i, 2), i == 0 ? 1 : 0);
        EXPECT_EQ(byte(i, 3), 0);
    }
}

TEST_F(InputLayer, WithoutDeviceInfoEveryChannelIsSilent) {
    zarn::set_input_callbacks(fake_callbacks(false));
    EXPECT_EQ(init(), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(type(i), 0xAAAA);
        EXPECT_EQ(byte(i, 3), 8);
    }
}

TEST(InputStick, MapsTheDiscOntoTheOctagon) {
    // The result is the input's share of the way to the octagon's edge. (0.3, 0.4) has length 0.5;
    // the edge in that direction is near (53.9, 71.8), and half of it rounds to (27, 36). Inputs
    // beyond length 1 count as full deflection, and a NaN axis as zero.
    const struct {
        float x, y;
        int sx, sy;
    } cases[] = {
        {0.3f, 0.4f, 27, 36},
        {2.0f, 0.0f, 82, 0},
        {1.0f, 0.0f, 82, 0},
        {0.0f, -1.0f, 0, -82},
        {-1.0f, 0.0f, -82, 0},
        {0.5f, 0.0f, 41, 0},
        {0.0f, 0.0f, 0, 0},
        {0.70710677f, 0.70710677f, 69, 69},
        {-0.70710677f, -0.70710677f, -69, -69},
        {NAN, 0.5f, 0, 41},
        {INFINITY, 0.0f, 82, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // 99 lies outside the octagon, so an output that was never written fails the comparison.
        int8_t sx = 99, sy = 99;
        zarn::map_stick_to_octagon(c.x, c.y, &sx, &sy);
        EXPECT_EQ(sx, c.sx);
        EXPECT_EQ(sy, c.sy);
    }
}

TEST(InputStick, NeverLeavesTheOctagon) {
    // The edge joins (82, 0) to (69, 69) in a straight line; every full deflection stays on it.
    for (int step = 0; step < 3600; ++step) {
        const float a = float(step) * 6.2831855f / 3600.0f;
        int8_t sx, sy;
        zarn::map_stick_to_octagon(std::cos(a), std::sin(a), &sx, &sy);
        const int ax = std::abs(sx), ay = std::abs(sy);
        ASSERT_LE(std::max(ax, ay), 82) << step;
        // The corner has the largest sum, 69 + 69 = 138; the limit of 140 leaves room for rounding
        // on both axes.
        ASSERT_LE(ax + ay, 140) << step;
    }
}

TEST_F(InputLayer, PadReadsFillAnsweringPortsAndMarkTheRest) {
    zarn::set_input_callbacks(fake_callbacks());
    for (int i = 0; i < 4; ++i) g_host.device_info[i] = 1;
    init();
    g_host.buttons[0] = 0x8001;
    g_host.x[0] = 0.3f;
    g_host.y[0] = 0.4f;
    g_host.answers[2] = false;

    zarn::PadRecord pads[4];
    // Preset values show whether the failed port is left alone; only the error field may change,
    // from 0 to 8.
    pads[2] = {0x1234, 5, -6, 0};
    zarn::input_read_pads(pads);
    EXPECT_EQ(pads[0].buttons, 0x8001);
    EXPECT_EQ(pads[0].stick_x, 27);
    EXPECT_EQ(pads[0].stick_y, 36);
    EXPECT_EQ(pads[0].error, 0);
    EXPECT_EQ(pads[1].error, 0);
    // A port that reports nothing keeps its buttons and stick.
    EXPECT_EQ(pads[2].buttons, 0x1234);
    EXPECT_EQ(pads[2].stick_x, 5);
    EXPECT_EQ(pads[2].stick_y, -6);
    EXPECT_EQ(pads[2].error, 8);

    zarn::set_input_callbacks(fake_callbacks(true, false));
    zarn::input_read_pads(pads);
    for (const auto& p : pads) EXPECT_EQ(p.error, 8);
}

TEST_F(InputLayer, PollAndRumbleReachTheCallbacksWhenPresent) {
    zarn::set_input_callbacks({});
    zarn::input_poll();
    zarn::input_set_rumble(0, true);
    EXPECT_EQ(g_host.polls, 0);
    EXPECT_EQ(g_host.rumble_port, -1);

    zarn::set_input_callbacks(fake_callbacks());
    zarn::input_poll();
    zarn::input_set_rumble(1, true);
    EXPECT_EQ(g_host.polls, 1);
    EXPECT_EQ(g_host.rumble_port, 1);
    EXPECT_TRUE(g_host.rumble_on);
}

} // namespace
