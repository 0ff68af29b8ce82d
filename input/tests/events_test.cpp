/*
 * Feeds SDL events to the input library and checks what they change in controller records, player
 * slots, profiles and the UI. Tests mostly build an event by hand and pass it to handle_event; the
 * quit test goes through SDL's queue and poll_events instead. The fake UI keeps forwarded events
 * in queued and the service calls it received in calls, so a test can tell forwarding from acting.
 * Effects build up within a test: a plugged pad gets a profile and a slot, a binding scan stays
 * open until an event ends it, and mouse motion is summed until poll_input takes it.
 */
#include "fake_ui.hpp"
#include "helpers.hpp"

#include "zarninput/devices.hpp"

namespace zarninput::test {
namespace {

// The meaning of which depends on the event type: SDL puts the device index in an added event and
// the instance ID in a removed one. plug and unplug below pass the matching number.
SDL_Event device_event(uint32_t type, int which) {
    SDL_Event e{};
    e.type = type;
    e.cdevice.which = which;
    return e;
}

// Only the scancode, the modifiers and the repeat flag are filled in; the rest stays zero, so
// these tests exercise handling by scancode, not by key symbol.
SDL_Event key_event(SDL_Scancode scancode, uint16_t mod = 0, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

SDL_Event pad_button(int instance_id, int button) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.which = instance_id;
    e.cbutton.button = uint8_t(button);
    return e;
}

// The axis is SDL's plain index and the value is the raw 16-bit reading. The plus-one signed form
// exists only in bindings.
SDL_Event pad_axis(int instance_id, int axis, int16_t value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = instance_id;
    e.caxis.axis = uint8_t(axis);
    e.caxis.value = value;
    return e;
}

class Events : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        ensure_sdl();
        ui_ = &FakeUi::install();
        make_builtin_profiles();
        // The maximum is 0 until limits are set, and auto-assignment is bounded by it, so plugged
        // pads need this to get a slot.
        set_player_count_limits(1, 4);
    }
    // Plugs a pad in the way SDL reports it: an added event with its device index.
    void plug(VirtualPad& pad) {
        EXPECT_FALSE(handle_event(device_event(SDL_CONTROLLERDEVICEADDED, pad.device_index())));
    }
    void unplug(VirtualPad& pad) { handle_event(device_event(SDL_CONTROLLERDEVICEREMOVED, pad.instance_id())); }

    FakeUi* ui_ = nullptr;
};

TEST_F(Events, HotPlugCreatesProfilesAndAssignsPlayersWhoKeepTheirSlot) {
    // Held by pointer so that the device can be destroyed and created again in the middle of the
    // test.
    auto first = std::make_unique<VirtualPad>(0x1111, 0x2222, "First");
    VirtualPad second(0x3333, 0x4444, "Second");
    ASSERT_TRUE(first->get() && second.get());

    testing::internal::CaptureStdout();
    plug(*first);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Controller added: "), std::string::npos);
    EXPECT_NE(out.find("  Instance ID: " + std::to_string(first->instance_id())), std::string::npos);
    EXPECT_NE(out.find("Auto-assigned controller to player 1\n"), std::string::npos);

    EXPECT_EQ(find_controller(first->instance_id()), first->get());
    const int first_profile = get_controller_profile_index(first->get());
    ASSERT_GE(first_profile, 0);
    EXPECT_EQ(get_input_profile_name(first_profile), "Controller");
    EXPECT_EQ(get_player_count(), 1u);
    EXPECT_EQ(get_player_slot(0, false)->controller, first->get());
    EXPECT_EQ(get_player_profile_index(0, InputDevice::Controller), first_profile);

    plug(second);
    EXPECT_EQ(get_player_count(), 2u);
    EXPECT_EQ(get_player_slot(1, false)->controller, second.get());
    // A pad of another kind, with other vendor and product IDs, gets a profile of its own.
    EXPECT_NE(get_controller_profile_index(second.get()), first_profile);
    plug(second); // the same controller again: no third player
    EXPECT_EQ(get_player_count(), 2u);

    // Unplugged, player 1's slot stays free for the next controller, which is the same kind of pad.
    unplug(*first);
    EXPECT_EQ(find_controller(first->instance_id()), nullptr);
    // Unplugging clears the controller but keeps the slot and the count. That is what lets the
    // next pad become player 1 instead of player 3.
    EXPECT_EQ(get_player_slot(0, false)->controller, nullptr);
    EXPECT_EQ(get_player_count(), 2u);
    // The old virtual device must be gone before its twin is made, so that the new pad arrives as
    // a fresh connection.
    first.reset();
    first = std::make_unique<VirtualPad>(0x1111, 0x2222, "First");
    plug(*first);
    EXPECT_EQ(get_player_count(), 2u);
    EXPECT_EQ(get_player_slot(0, false)->controller, first->get());
    // The profile goes with the kind of pad, not with the connection: the same IDs find the first
    // profile again.
    EXPECT_EQ(get_controller_profile_index(first->get()), first_profile);
}

TEST_F(Events, KeyboardPlayersAndLimitsBoundAutoAssignment) {
    // A keyboard slot also has a null controller, so a null controller alone does not make a slot
    // free.
    commit_players({{nullptr, true, 0}});
    std::vector<std::unique_ptr<VirtualPad>> pads;
    // Three pads fill slots 1 to 3, which puts pads[2] in the last one; the other two get no slot.
    for (int i = 0; i < 5; ++i) {
        pads.push_back(std::make_unique<VirtualPad>(uint16_t(0x100 + i), 0x1, "Pad"));
        plug(*pads.back());
    }
    // The keyboard player's slot is never taken, and four players is the limit.
    EXPECT_EQ(get_player_count(), 4u);
    EXPECT_TRUE(get_player_slot(0, false)->keyboard);
    EXPECT_EQ(get_player_slot(0, false)->controller, nullptr);
    EXPECT_EQ(get_player_slot(3, false)->controller, pads[2]->get());
}

TEST_F(Events, SinglePlayerModeKeepsNewControllersPendingUntilItEnds) {
    set_single_player_mode(true);
    VirtualPad pad(0x5555, 0x6666, "Pending");
    plug(pad);
    // An index of -1 means that the pad has no profile yet. Leaving single-player mode is what
    // creates it, with no further event from the pad.
    EXPECT_EQ(get_controller_profile_index(pad.get()), -1);
    EXPECT_EQ(get_player_count(), 0u);
    set_single_player_mode(false);
    const int profile = get_controller_profile_index(pad.get());
    ASSERT_GE(profile, 0);
    EXPECT_EQ(get_input_profile_name(profile), "Controller");
}

TEST_F(Events, KeysReachTheUiAndTheWindowToggleAsTheyShould) {
    // queued and toggles are the expected counts for one event: how often it reaches the UI and
    // how often the window mode is toggled.
    struct Row {
        const char* what;
        SDL_Event event;
        bool capturing;
        size_t queued;
        size_t toggles;
    };
    // A key repeat is dropped before anything else unless the UI is capturing, and then F11
    // toggles on the repeat as well. Alt+Return is used up by the toggle, while F11 is also
    // forwarded.
    const Row rows[] = {
        {"plain key", key_event(SDL_SCANCODE_A), false, 1, 0},
        {"repeat without a capturing context", key_event(SDL_SCANCODE_F11, 0, true), false, 0, 0},
        {"repeat with a capturing context", key_event(SDL_SCANCODE_F11, 0, true), true, 1, 1},
        {"F11 toggles and is forwarded", key_event(SDL_SCANCODE_F11), false, 1, 1},
        {"Alt+Return toggles and is not forwarded", key_event(SDL_SCANCODE_RETURN, KMOD_RALT), false, 0, 1},
    };
    for (const Row& row : rows) {
        // The counts are for one event, so what the last row left is cleared first.
        ui_->queued.clear();
        ui_->calls.clear();
        ui_->capturing = row.capturing;
        handle_event(row.event);
        EXPECT_EQ(ui_->queued.size(), row.queued) << row.what;
        EXPECT_EQ(std::count(ui_->calls.begin(), ui_->calls.end(), "toggle_window_mode"), long(row.toggles))
            << row.what;
    }
}

TEST_F(Events, QuitBeforeTheGameStartsEndsTheProgram) {
    // Events left from setting up would otherwise be handled ahead of the quit.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Once the quit is taken, nothing further is handled.
    SDL_PushEvent(&quit);
    SDL_Event key = key_event(SDL_SCANCODE_A);
    SDL_PushEvent(&key);
    EXPECT_TRUE(poll_events());
    // The key is still queued behind the quit and would reach the UI on the next poll, so it is
    // thrown away. The second poll then returns true with no quit event in the queue.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    EXPECT_TRUE(poll_events());
    EXPECT_TRUE(ui_->queued.empty());
    // No game is running, so there is nothing to ask about and the prompt stays closed.
    EXPECT_EQ(std::count(ui_->calls.begin(), ui_->calls.end(), "open_quit_game_prompt"), 0);
}

TEST_F(Events, BindingScanTakesTheRightEvents) {
    VirtualPad pad;
    ASSERT_TRUE(pad.get());
    plug(pad);
    // Plugging the pad in made it player 1's, and the scans below write to this profile.
    const int profile = get_player_profile_index(0, InputDevice::Controller);
    ASSERT_GE(profile, 0);

    // Menu inputs take no axis and no D-pad.
    start_binding_scan(0, ACCEPT_MENU, 0, InputDevice::Controller);
    // 30000 is well past half, so it is the kind of input that gets the axis refused, not the size
    // of the push. The scan stays open for the next event.
    handle_event(pad_axis(pad.instance_id(), SDL_CONTROLLER_AXIS_LEFTX, 30000));
    handle_event(pad_button(pad.instance_id(), SDL_CONTROLLER_BUTTON_DPAD_UP));
    EXPECT_TRUE(is_scanning_binding());
    handle_event(pad_button(pad.instance_id(), SDL_CONTROLLER_BUTTON_X));
    EXPECT_FALSE(is_scanning_binding());
    EXPECT_EQ(get_input_binding(profile, ACCEPT_MENU, 0), button(SDL_CONTROLLER_BUTTON_X));

    // A stick push past half binds its signed axis and tells the UI which axis moved.
    ui_->queued.clear();
    start_binding_scan(0, Y_AXIS_POS, 1, InputDevice::Controller);
    // -16000 is about -0.49 of full travel and falls short of half; -20000 is about -0.61 and
    // binds. RIGHTY has index 3, so the stored field is -(3 + 1) = -4.
    handle_event(pad_axis(pad.instance_id(), SDL_CONTROLLER_AXIS_RIGHTY, -16000));
    EXPECT_TRUE(is_scanning_binding());
    handle_event(pad_axis(pad.instance_id(), SDL_CONTROLLER_AXIS_RIGHTY, -20000));
    EXPECT_EQ(get_input_binding(profile, Y_AXIS_POS, 1), axis(-(SDL_CONTROLLER_AXIS_RIGHTY + 1)));
    ASSERT_EQ(ui_->queued.size(), 1u);
    EXPECT_EQ(ui_->queued[0].type, uint32_t(SDL_USEREVENT));
    // The UI is told the plain SDL index, without the sign or the plus one of the binding.
    EXPECT_EQ(ui_->queued[0].user.code, SDL_CONTROLLER_AXIS_RIGHTY);

    // The pad's own menu button (Back) cancels; the scan ended, so the UI sees nothing more until
    // the next poll.
    start_binding_scan(0, A, 0, InputDevice::Controller);
    handle_event(pad_button(pad.instance_id(), SDL_CONTROLLER_BUTTON_BACK));
    EXPECT_FALSE(is_scanning_binding());
    // A cancelled scan writes nothing, so the slot keeps the pad's A button.
    EXPECT_EQ(get_input_binding(profile, A, 0), button(SDL_CONTROLLER_BUTTON_A));
    ui_->queued.clear();
    handle_event(key_event(SDL_SCANCODE_Q));
    EXPECT_TRUE(ui_->queued.empty());
    // This call lifts the hold: the same key is dropped before it and forwarded after it.
    poll_events();
    handle_event(key_event(SDL_SCANCODE_Q));
    EXPECT_EQ(ui_->queued.size(), 1u);

    // Keyboard scans take the key; Escape cancels.
    start_binding_scan(0, B, 0, InputDevice::Keyboard);
    handle_event(key_event(SDL_SCANCODE_G));
    EXPECT_EQ(get_input_binding(get_player_profile_index(0, InputDevice::Keyboard), B, 0), key(SDL_SCANCODE_G));
    start_binding_scan(0, B, 0, InputDevice::Keyboard);
    handle_event(key_event(SDL_SCANCODE_ESCAPE));
    EXPECT_FALSE(is_scanning_binding());
    // Escape ended the scan without being bound, so G from the scan before is still there.
    EXPECT_EQ(get_input_binding(get_player_profile_index(0, InputDevice::Keyboard), B, 0), key(SDL_SCANCODE_G));
}

TEST_F(Events, MotionSamplesFeedTheRecordAndAreNotForwarded) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERSENSORUPDATE;
    // No pad has this instance ID; the sample itself creates the record.
    e.csensor.which = 77;
    e.csensor.sensor = SDL_SENSOR_ACCEL;
    // SDL reports acceleration in metres per second squared and the record holds it in units of
    // standard gravity, so -9.80665 becomes -1.
    e.csensor.data[1] = -9.80665f;
    handle_event(e);
    EXPECT_FLOAT_EQ(get_controller_state(77).accel[1], -1.0f);

    // A record's first gyro sample sees the whole time since SDL started as its interval.
    e.csensor.sensor = SDL_SENSOR_GYRO;
    e.csensor.timestamp = 1500;
    e.csensor.data[0] = 0.5f;
    e.csensor.data[1] = 0.0f;
    handle_event(e);
    const ControllerState& state = get_controller_state(77);
    EXPECT_EQ(state.last_gyro_timestamp, 1500u);
    // Only a non-zero sum is asked for, so the scale from turning rate to aim delta is not fixed
    // here.
    EXPECT_NE(state.aim_delta_accum[0], 0.0f);
    EXPECT_TRUE(ui_->queued.empty());
}

TEST_F(Events, MouseWheelDropsAndSnapshot) {
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    // A flipped wheel reports its movement with the opposite sign, so 2 is counted as -2.
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    handle_event(wheel);
    EXPECT_EQ(detail::devices().mouse_wheel_total.load(), -2);

    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 3;
    motion.motion.yrel = -1;
    handle_event(motion);
    ui_->capturing = true;
    handle_event(motion); // the UI has the mouse: not summed
    // The poll moves the sum into mouse_delta and starts a new one from zero. The result is 3 and
    // not 6 because the second motion was left out.
    poll_input();
    EXPECT_EQ(detail::devices().mouse_delta[0], 3.0f);
    EXPECT_EQ(detail::devices().mouse_delta[1], -1.0f);
    EXPECT_EQ(detail::devices().mouse_delta_accum[0], 0.0f);

    SDL_Event drop{};
    drop.type = SDL_DROPBEGIN;
    handle_event(drop);
    for (const char* name : {"/tmp/a mod.zip", "/tmp/b.nrm"}) {
        drop = {};
        drop.type = SDL_DROPFILE;
        // SDL leaves it to the receiver of a drop event to free the name with SDL_free, so it has
        // to be a copy from SDL's allocator and not the literal.
        drop.drop.file = SDL_strdup(name);
        handle_event(drop);
    }
    drop = {};
    drop.type = SDL_DROPCOMPLETE;
    handle_event(drop);
    // The paths are collected between the begin and complete events and handed over as one list,
    // in the order dropped. A space in a name does not split it.
    EXPECT_EQ(ui_->dropped, (std::vector<std::filesystem::path>{"/tmp/a mod.zip", "/tmp/b.nrm"}));
}

TEST_F(Events, BeforeTheUiHandsInItsServicesNothingIsCapturedQueuedOrOpened) {
    // An empty set of services also takes out the fake that SetUp installed, so ui_ must record
    // nothing from here on.
    set_ui_services({}); // what the library starts with
    EXPECT_FALSE(is_ui_capturing_input());
    float x = 1, y = 1;
    // The zone is 0, so even a small 0.05 passes through unchanged.
    EXPECT_EQ(apply_joystick_deadzone(0.05f, -0.5f, &x, &y), 0.0f) << "no general options: no dead zone";
    EXPECT_EQ(x, 0.05f);
    EXPECT_EQ(y, -0.5f);

    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 3;
    SDL_Event up{};
    up.type = SDL_CONTROLLERBUTTONUP;
    SDL_Event drop{};
    drop.type = SDL_DROPCOMPLETE;
    // Each of these events would use a different service if there were one: capture, forwarding,
    // the window toggle or the drop handler.
    for (const SDL_Event& e :
         {motion, key_event(SDL_SCANCODE_F11), key_event(SDL_SCANCODE_RETURN, KMOD_LALT), up, drop})
        EXPECT_FALSE(handle_event(e)) << e.type;
    poll_input();
    EXPECT_EQ(detail::devices().mouse_delta[0], 3.0f) << "no UI has the mouse";
    EXPECT_TRUE(ui_->queued.empty() && ui_->calls.empty()) << "the fake handed in before is gone";

    // A UI that hands in part of its services gets the defaults for the rest.
    UiServices part;
    // Only this service is given. F11 would normally both toggle the window and be queued, and
    // with the defaults for those services neither happens.
    part.is_context_capturing_input = [] { return true; };
    set_ui_services(part);
    EXPECT_TRUE(is_ui_capturing_input());
    handle_event(key_event(SDL_SCANCODE_F11));
    handle_event(motion);
    poll_input();
    // The service that was handed in is really used: the same motion gave 3 above and is now left
    // out of the sum.
    EXPECT_EQ(detail::devices().mouse_delta[0], 0.0f) << "the capturing UI has the mouse";
    EXPECT_TRUE(ui_->queued.empty() && ui_->calls.empty());
}

} // namespace
} // namespace zarninput::test
