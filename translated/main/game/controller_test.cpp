// The game's controller reading and Rumble Pak driving, through the SDK's SI routines and the
// runtime's PIF, with the OS message queues answered at once.
#include "../../tests/sdk_fixture.hpp"
#include "core.hpp"
#include "zarn/input.hpp"
#include "zarn/si.hpp"
#include "zarninput/zarninput.hpp"

#include <SDL2/SDL.h>
#include <filesystem>

#include <string>
#include <vector>

namespace {

using namespace sdk_test;

struct Script {
    uint16_t buttons[4] = {};
    int receives = 0;
    std::vector<bool> rumble;
};
Script g_s;

void quiet(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }
void counting_recv(uint8_t*, RegisterContext* ctx) {
    g_s.receives++;
    set_result_u32(ctx, 0);
}

class Controllers : public SdkTest {
protected:
    Controllers() {
        g_s = Script{};
        n64os::InputCallbacks cb;
        cb.get_input = [](int port, uint16_t* buttons, float* x, float* y) {
            *buttons = g_s.buttons[port];
            *x = port == 1 ? 1.0f : 0.0f;
            *y = 0.0f;
            return port != 2; // nothing plugged into port 3
        };
        cb.set_rumble = [](int, bool on) {
            g_s.rumble.push_back(on);
            return 0;
        };
        cb.get_connected_device_info = [](int port) { return n64os::ConnectedDeviceInfo{1, port == 0 ? 1u : 0u}; };
        zarn::set_input_callbacks(cb);
        sdk::set_si_raw_dma(zarn::si_raw_dma);
        zarn::register_function_at(os::osContInit, zarn::os_cont_init);
    }
    ~Controllers() override {
        sdk::set_si_raw_dma(nullptr);
        zarn::set_input_callbacks({});
    }

    struct Pad {
        uint16_t held, pressed, released;
        int8_t x, y;
        bool operator==(const Pad&) const = default;
    };
    Pad pad(uint32_t port) {
        const uint32_t r = game::pad_at(port);
        return {h.read_u16(r + game::pad_rec::held), h.read_u16(r + game::pad_rec::pressed),
                h.read_u16(r + game::pad_rec::released), int8_t(h.read_u8(r + game::pad_rec::stick_x)),
                int8_t(h.read_u8(r + game::pad_rec::stick_y))};
    }
    int8_t counter(uint32_t p) { return int8_t(h.read_u8(game::data::motor_counter + p)); }

    FakeAt create_{os::osCreateMesgQueue, quiet};
    FakeAt event_{os::osSetEventMesg, quiet};
    FakeAt send_{os::osSendMesg, quiet};
    FakeAt recv_{os::osRecvMesg, counting_recv};
};

} // namespace

TEST_F(Controllers, EachReadGivesHeldPressedAndReleasedAgainstThePreviousOne) {
    g_s.buttons[0] = kButtonA;
    g_s.buttons[1] = kButtonR;
    h.call(game::controller_init);
    EXPECT_EQ(h.read_u32(game::pad_at(1)), uint32_t(game::data::cont_status + 4))
        << "each record points at its port's status";
    h.call(game::controller_set_port_mask, {0x107u}); // low byte: ports 1, 2 and 3
    // Each pass collects the read the pass before started, then starts the next one.
    const struct {
        uint16_t input; // buttons while the pass runs (seen by the following pass)
        Pad port0;
    } passes[] = {
        {kButtonA | kButtonB, {kButtonA, kButtonA, 0, 0, 0}},
        {kButtonB, {kButtonA | kButtonB, kButtonB, 0, 0, 0}},
        {kButtonB, {kButtonB, 0, kButtonA, 0, 0}},
        {0, {kButtonB, 0, 0, 0, 0}},
        {0, {0, 0, kButtonB, 0, 0}},
    };
    for (const auto& pass : passes) {
        g_s.buttons[0] = pass.input;
        h.call(game::controller_read, {1u});
        EXPECT_EQ(pad(0), pass.port0) << std::hex << pass.input;
        // Port 2 has the stick pushed right; port 3 reports no controller; port 4 is outside the mask.
        const Pad p1 = pad(1);
        EXPECT_EQ(p1.held, kButtonR);
        EXPECT_GT(p1.x, 60);
        EXPECT_EQ(pad(2), (Pad{0, 0, 0, 0, 0}));
        EXPECT_EQ(pad(3), (Pad{0, 0, 0, 0, 0}));
    }
}

// In a match the passes probe rumble and query status on some passes only, so most reads reuse the
// read block written earlier; each one still carries the buttons held when it was started.
TEST_F(Controllers, InAMatchWithOnePortInTheMaskEveryReadSeesItsPassButtons) {
    h.call(game::controller_init);
    h.call(game::controller_set_port_mask, {0x1u});
    uint16_t before = 0;
    for (int pass = 0; pass < 12; ++pass) {
        const uint16_t input = uint16_t(kButtonRight << (pass % 4) | (pass & 1 ? kButtonA : 0));
        g_s.buttons[0] = input;
        h.call(game::controller_read, {0u});
        if (pass > 0) {
            EXPECT_EQ(pad(0).held, before) << "pass " << pass;
        }
        before = input;
    }
}

// The whole path of a button: an SDL virtual game controller, the input library's default
// controller profile in single-player mode, the runtime's controller reads, and the game's
// held/pressed/released words.
TEST_F(Controllers, AVirtualControllersButtonsArriveAsPressedAndReleasedWords) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    zarninput::load_controls(std::filesystem::temp_directory_path() / "krv-no-such-controls.json");
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Virtual Pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_GameController* controller = SDL_GameControllerOpen(index);
    ASSERT_NE(controller, nullptr) << SDL_GetError();
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
    zarninput::poll_events(); // the device-added event gives the input library the controller
    zarninput::set_single_player_mode(true);
    n64os::InputCallbacks cb;
    cb.poll_input = zarninput::poll_input;
    cb.get_input = zarninput::get_input;
    cb.set_rumble = [](int, bool) { return 0; };
    cb.get_connected_device_info = [](int port) { return n64os::ConnectedDeviceInfo{1, port == 0 ? 1u : 0u}; };
    zarn::set_input_callbacks(cb);

    h.call(game::controller_init);
    h.call(game::controller_set_port_mask, {0x1u});
    // The default profile gives A to the pad's A and B to its X; each read is seen
    // by the pass after it.
    const struct {
        std::vector<int> held; // virtual buttons down during the pass
        Pad port0;
    } passes[] = {
        {{SDL_CONTROLLER_BUTTON_A}, {0, 0, 0, 0, 0}},
        {{SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_X}, {kButtonA, kButtonA, 0, 0, 0}},
        {{SDL_CONTROLLER_BUTTON_X}, {kButtonA | kButtonB, kButtonB, 0, 0, 0}},
        {{}, {kButtonB, 0, kButtonA, 0, 0}},
        {{}, {0, 0, kButtonB, 0, 0}},
    };
    for (const auto& pass : passes) {
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) SDL_JoystickSetVirtualButton(joystick, b, SDL_RELEASED);
        for (int b : pass.held) SDL_JoystickSetVirtualButton(joystick, b, SDL_PRESSED);
        SDL_GameControllerUpdate();
        h.call(game::controller_read, {1u});
        EXPECT_EQ(pad(0), pass.port0) << pass.held.size();
    }
    zarninput::set_single_player_mode(false);
    SDL_GameControllerClose(controller);
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

TEST_F(Controllers, WhileTheSiIsBorrowedAReadChangesNothingAndDoesNotWait) {
    h.call(game::controller_init);
    h.call(game::controller_set_port_mask, {0x1u});
    g_s.buttons[0] = kButtonCRight;
    h.call(game::controller_read, {1u});
    h.call(game::controller_lock_si);
    EXPECT_EQ(h.v0(), uint32_t(game::data::si_queue));
    EXPECT_EQ(h.read_u8(game::data::si_borrowed), 1);
    const std::vector<uint8_t> before = h.read_block(game::data::pad_rec, game::data::pad_rec.size);
    const int receives = g_s.receives;
    g_s.buttons[0] = kButtonCLeft;
    h.call(game::controller_read, {0u});
    EXPECT_EQ(g_s.receives, receives);
    EXPECT_EQ(h.read_block(game::data::pad_rec, game::data::pad_rec.size), before);
    h.call(game::controller_unlock_si);
    EXPECT_EQ(h.read_u8(game::data::si_borrowed), 0);
    h.call(game::controller_read, {1u});
    EXPECT_EQ(pad(0).held, kButtonCLeft) << "the read the unlock started, while C-left was held";
}

// The motor of a port with a Rumble Pak over successive rumble-service passes: started on the
// pass after the request, then three counted stops after the request is withdrawn.
TEST_F(Controllers, ARumbleRequestStartsTheMotorAndAStopRequestSendsThreeStops) {
    h.call(game::controller_init);
    h.call(game::controller_set_port_mask, {0xFu});
    h.call(game::controller_read, {0u}); // the mask applies from this pass; it also probes port 0
    ASSERT_EQ(h.read_u8(game::data::rumble_pak_mask) & 1, 1);
    g_s.rumble.clear();

    h.call(game::rumble_start_port, {0u});
    h.call(game::rumble_start_port, {0u}); // already requested: no change
    EXPECT_EQ(h.read_u8(game::data::motor_request), 1);
    h.call(game::controller_read, {0u});
    EXPECT_EQ(counter(0), 1);
    EXPECT_EQ(g_s.rumble, (std::vector<bool>{true}));
    h.call(game::controller_read, {0u});
    EXPECT_EQ(counter(0), 2);

    h.call(game::rumble_stop_port, {0u});
    EXPECT_EQ(counter(0), -1);
    h.call(game::rumble_stop_port, {0u}); // no request: no change
    EXPECT_EQ(counter(0), -1);
    const int8_t expected[] = {-2, -3, 0, 0};
    for (int8_t c : expected) {
        h.call(game::controller_read, {0u});
        EXPECT_EQ(counter(0), c);
    }
    EXPECT_EQ(g_s.rumble, (std::vector<bool>{true, false, false, false}));

    // Mode 1 never touches the motors, unless the reset button was seen.
    h.call(game::rumble_start_port, {0u});
    h.call(game::controller_read, {1u});
    EXPECT_EQ(counter(0), 0);
    h.write_u32(game::data::pre_nmi_seen, 1);
    h.call(game::controller_read, {1u});
    EXPECT_EQ(h.read_u8(game::data::motor_request), 0) << "everything reset";
    EXPECT_EQ(counter(0), -2) << "reset to -1, then the first stop";
}

TEST_F(Controllers, APakFoundWhileItsPortWantsRumbleStartsStopped) {
    h.call(game::controller_init);
    h.call(game::controller_set_port_mask, {0xFu});
    h.write_u8(game::data::rumble_pak_mask, 0); // forget the pak found at start-up
    h.write_u8(game::data::motor_request, 1);
    h.call(game::rumble_probe_port, {0u});
    EXPECT_EQ(h.read_u8(game::data::rumble_pak_mask), 1);
    EXPECT_EQ(h.read_u8(game::data::motor_request), 0);
    EXPECT_EQ(counter(0), -1);
    // A port without a pak is not marked.
    h.call(game::rumble_probe_port, {1u});
    EXPECT_EQ(h.read_u8(game::data::rumble_pak_mask), 1);
}

// Pulse trains: a request (count 2, on 3, off 5) keeps the motor request on for 4 updates, off
// for 6, on for 4 and then off, counting from the first update after the request.
TEST_F(Controllers, RumblePulseRequestsTurnTheMotorRequestOnAndOffOnTheirUpdates) {
    h.call(game::rumble_requests_init);
    h.call(game::rumble_request, {0u, 0x82u, 3u, 5u}); // the count keeps its low seven bits
    std::string seen;
    for (int update = 1; update <= 16; ++update) {
        h.call(game::rumble_requests_update, {0u});
        seen += h.read_u8(game::data::motor_request) != 0 ? '1' : '0';
    }
    EXPECT_EQ(seen, "1111000000111100");
    EXPECT_EQ(h.read_u8(game::data::rumble_req), 0) << "no pulses left, motor bit clear";

    // A strong port: count 2 becomes 3 with on 4 and off 6; a count below 2 just gains 2.
    h.write_u8(game::data::rumble_port_strong + 1, 1);
    h.call(game::rumble_request, {1u, 2u, 3u, 5u});
    EXPECT_EQ(h.read_u32(game::data::rumble_req + 4), 0x03040600u);
    h.call(game::rumble_request, {1u, 1u, 3u, 5u});
    EXPECT_EQ(h.read_u32(game::data::rumble_req + 4), 0x03030500u);
    // A slot without a controller asks for port -1: nothing is written.
    const std::vector<uint8_t> records = h.read_block(game::data::rumble_req, 24);
    h.call(game::rumble_request, {0xFFFFu, 2u, 3u, 5u});
    EXPECT_EQ(h.read_block(game::data::rumble_req, 24), records);

    // While the hold argument stays non-zero the motors are reset on the first update only.
    h.call(game::rumble_requests_update, {1u});
    EXPECT_EQ(h.read_u8(game::data::motor_reprobe), 1);
    EXPECT_EQ(counter(0), -1);
    h.write_u8(game::data::motor_reprobe, 0);
    h.call(game::rumble_requests_update, {1u});
    EXPECT_EQ(h.read_u8(game::data::motor_reprobe), 0);
    EXPECT_EQ(h.read_u32(game::data::rumble_req + 4), 0x03030500u) << "records left as they are";
}
