/*
 * Tests how held keys, pad buttons and stick positions become a player's 16-bit button word and
 * x/y pair. The fixture points the library at its own key array, so a test holds a key by writing
 * 1 there and then calls read(), which evaluates the bound profiles through get_input. A virtual
 * pad counts for a player once commit_players has handed it over, or in single-player mode once it
 * is added. poll_input replaces the keyboard pointer, so a test that polls must press keys in
 * SDL's array or set the pointer again.
 */
#include "fake_ui.hpp"
#include "helpers.hpp"

#include <array>

namespace zarninput::test {
namespace {

// A player with the built-in profiles, a keyboard array the test presses keys in, and a pad.
class Evaluation : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        ensure_sdl();
        ui_ = &FakeUi::install();
        make_builtin_profiles();
        keys_.fill(0);
        auto& d = detail::devices();
        // The library holds a pointer, not a copy, so a later write to keys_ shows in the next
        // read without a poll.
        d.keyboard_state = keys_.data();
        d.keyboard_key_count = int(keys_.size());
    }

    struct Out {
        uint16_t buttons;
        float x;
        float y;
    };
    Out read(int player = 0) {
        // These start values are ones no expected result has, so an output that get_input leaves
        // unwritten fails the comparison.
        Out o{0xFFFF, 9.0f, 9.0f};
        EXPECT_TRUE(get_input(player, &o.buttons, &o.x, &o.y));
        return o;
    }
    int keyboard() const { return get_sp_keyboard_profile_index(); }
    int pad() const { return get_sp_controller_profile_index(); }

    FakeUi* ui_ = nullptr;
    // One entry for each SDL scancode (SDL_NUM_SCANCODES is 512), so a scancode can be used as the
    // index.
    std::array<uint8_t, 512> keys_{};
};

TEST_F(Evaluation, KeyboardAndControllerBindingsGiveTheButtonWordAndStick) {
    VirtualPad p;
    ASSERT_TRUE(p.get());
    commit_players({{p.get(), false, 0}});

    struct Row {
        const char* what;
        std::vector<int> keys;                     // scancodes held
        std::vector<int> buttons;                  // pad buttons held
        std::vector<std::pair<int, int16_t>> axes; // pad axes set
        uint16_t want_buttons;
        float want_x;
        float want_y;
    };
    // Raw axis values are divided by 32768, so -16384 gives -0.5. SDL's Y axis grows downward and
    // the result grows upward, so 32767 on LEFTY gives -32767/32768. Keys and stick are added and
    // then limited: D (1.0) plus a full right push is still 1. Button bits are combined, as in
    // 0x1020 for START (0x1000) with L (0x0020).
    const Row rows[] = {
        {"nothing", {}, {}, {}, 0, 0.0f, 0.0f},
        {"space is A", {SDL_SCANCODE_SPACE}, {}, {}, 0x8000, 0.0f, 0.0f},
        {"pad A is A", {}, {SDL_CONTROLLER_BUTTON_A}, {}, 0x8000, 0.0f, 0.0f},
        {"start and L", {SDL_SCANCODE_RETURN, SDL_SCANCODE_E}, {}, {}, 0x1020, 0.0f, 0.0f},
        {"C buttons",
         {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT},
         {},
         {},
         0x000F,
         0,
         0},
        {"D-pad buttons", {}, {11, 12, 13, 14}, {}, 0x0F00, 0.0f, 0.0f},
        {"trigger as Z", {}, {}, {{SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767}}, 0x2000, 0.0f, 0.0f},
        {"W is up", {SDL_SCANCODE_W}, {}, {}, 0, 0.0f, 1.0f},
        {"A and D cancel", {SDL_SCANCODE_A, SDL_SCANCODE_D}, {}, {}, 0, 0.0f, 0.0f},
        {"stick left half", {}, {}, {{SDL_CONTROLLER_AXIS_LEFTX, -16384}}, 0, -0.5f, 0.0f},
        {"stick down full", {}, {}, {{SDL_CONTROLLER_AXIS_LEFTY, 32767}}, 0, 0.0f, -32767.0f / 32768.0f},
        {"stick right plus D is 1", {SDL_SCANCODE_D}, {}, {{SDL_CONTROLLER_AXIS_LEFTX, 32767}}, 0, 1.0f, 0.0f},
        {"Return is START", {SDL_SCANCODE_RETURN}, {}, {}, 0x1000, 0.0f, 0.0f},
    };
    for (const Row& row : rows) {
        keys_.fill(0);
        for (int k : row.keys) keys_[size_t(k)] = 1;
        for (int b : row.buttons) p.button(b, true);
        for (auto [a, v] : row.axes) p.axis(a, v);
        const Out o = read();
        EXPECT_EQ(o.buttons, row.want_buttons) << row.what;
        EXPECT_FLOAT_EQ(o.x, row.want_x) << row.what;
        EXPECT_FLOAT_EQ(o.y, row.want_y) << row.what;
        // The pad keeps its state between rows, so what this row held is let go here. The keys are
        // cleared at the top of the loop.
        for (int b : row.buttons) p.button(b, false);
        for (auto [a, v] : row.axes) p.axis(a, 0);
    }

    // An axis bound to a button counts from half of its travel in the bound direction.
    keys_.fill(0);
    // Slot 1 is used so that the pad button in slot 0 keeps its binding.
    set_input_binding(pad(), A, 1, axis(SDL_CONTROLLER_AXIS_RIGHTX + 1));
    p.axis(SDL_CONTROLLER_AXIS_RIGHTX, 16383);
    EXPECT_EQ(read().buttons & 0x8000, 0);
    p.axis(SDL_CONTROLLER_AXIS_RIGHTX, 16384);
    EXPECT_EQ(read().buttons & 0x8000, 0x8000);
    // A full push the other way is far past half but has the wrong sign for this binding.
    p.axis(SDL_CONTROLLER_AXIS_RIGHTX, -32768);
    EXPECT_EQ(read().buttons & 0x8000, 0);
    p.axis(SDL_CONTROLLER_AXIS_RIGHTX, 0);

    keys_[SDL_SCANCODE_RETURN] = 1;
    // Alt+Return is the window toggle, so the game must not see the Return as START.
    detail::devices().keyboard_modifiers = KMOD_LALT;
    EXPECT_EQ(read().buttons, 0) << "Return with Alt held";
}

// The keys down as the game starts (the UI's Return that started it) count only once let go;
// keys pressed later count at once.
TEST_F(Evaluation, KeysDownAsTheGameStartsCountOnlyOnceLetGo) {
    // ignore_keys_down_now and poll_input work from SDL's own key array, not from keys_. SDL hands
    // it out as const, and writing to it presses a key without an event.
    Uint8* sdl = const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
    sdl[SDL_SCANCODE_RETURN] = 1;
    ignore_keys_down_now();
    poll_input();
    EXPECT_EQ(read().buttons, 0) << "Return held from before the start";
    sdl[SDL_SCANCODE_SPACE] = 1;
    poll_input();
    EXPECT_EQ(read().buttons, 0x8000) << "Space pressed after it";
    sdl[SDL_SCANCODE_RETURN] = 0;
    // This poll has to see the key up before it is pressed again; otherwise Return would still
    // count as held from the start. The result is then 0x9000, START (0x1000) with the Space still
    // held (0x8000).
    poll_input();
    sdl[SDL_SCANCODE_RETURN] = 1;
    poll_input();
    EXPECT_EQ(read().buttons, 0x9000) << "Return pressed again";
    // SDL's array outlives the test, so keys left down would carry over into later tests of the
    // same run.
    sdl[SDL_SCANCODE_RETURN] = sdl[SDL_SCANCODE_SPACE] = 0;
    poll_input();
}

TEST_F(Evaluation, DeadZoneAppliesToTheControllerStickOnly) {
    VirtualPad p;
    ASSERT_TRUE(p.get());
    commit_players({{p.get(), false, 0}});
    ui_->options["joystick_deadzone"] = 20.0;
    // The option is a percentage, so 20 means 0.2. A raw 6000 is about 0.18 and reads as 0. A raw
    // 16384 is 0.5 and gives (0.5 - 0.2) / 0.8 = 0.375: the rest of the travel is stretched, so it
    // starts at 0 and still reaches 1.
    const struct {
        int16_t raw;
        float want;
    } rows[] = {{6000, 0.0f}, {-6000, 0.0f}, {16384, (0.5f - 0.2f) / 0.8f}, {-16384, (-0.5f + 0.2f) / 0.8f}};
    for (const auto& row : rows) {
        p.axis(SDL_CONTROLLER_AXIS_LEFTX, row.raw);
        EXPECT_NEAR(read().x, row.want, 1e-6) << row.raw;
    }
    p.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    keys_[SDL_SCANCODE_D] = 1;
    EXPECT_FLOAT_EQ(read().x, 1.0f);

    float x = 0, y = 0;
    // Each axis is treated by itself: x at 0.1 falls inside the zone although y is far out, and y
    // becomes (0.9 - 0.2) / 0.8 = 0.875. The return value is the zone as a fraction.
    EXPECT_FLOAT_EQ(apply_joystick_deadzone(0.1f, 0.9f, &x, &y), 0.2f);
    EXPECT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 0.875f);
}

TEST_F(Evaluation, IdleWhenCapturedOrWithoutProfilesOrController) {
    keys_[SDL_SCANCODE_SPACE] = 1;
    keys_[SDL_SCANCODE_W] = 1;
    // The keys stay down, yet get_input still succeeds and reports an idle player.
    ui_->capturing = true;
    Out o = read();
    EXPECT_EQ(o.buttons, 0);
    EXPECT_EQ(o.y, 0.0f);
    ui_->capturing = false;

    // No controller connected: only the keyboard counts.
    o = read();
    EXPECT_EQ(o.buttons, 0x8000);
    EXPECT_EQ(o.y, 1.0f);

    // Player 2 has neither profile.
    set_player_profile_index(1, -1, InputDevice::Controller);
    set_player_profile_index(1, -1, InputDevice::Keyboard);
    o = read(1);
    EXPECT_EQ(o.buttons, 0);
    EXPECT_EQ(o.x, 0.0f);
    EXPECT_EQ(o.y, 0.0f);

    // A key bound to both up and down gives no vertical travel.
    set_input_binding(keyboard(), Y_AXIS_NEG, 1, key(SDL_SCANCODE_W));
    EXPECT_EQ(read().y, 0.0f);
}

TEST_F(Evaluation, SinglePlayerModeReadsEveryControllerForEveryPort) {
    VirtualPad a;
    VirtualPad b(0x054C, 0x09CC, "Second Pad");
    ASSERT_TRUE(a.get() && b.get());
    add_controller(a.instance_id(), a.get());
    add_controller(b.instance_id(), b.get());
    set_single_player_mode(true);
    poll_input();
    // poll_input has just replaced the pointer, so it is set back to the test's own keys.
    detail::devices().keyboard_state = keys_.data();
    a.axis(SDL_CONTROLLER_AXIS_LEFTX, int16_t(0.3 * 32768));
    b.axis(SDL_CONTROLLER_AXIS_LEFTX, int16_t(0.8 * 32768));
    // Port 3 has no committed player, yet it reads both pads. The result is the larger push, 0.8,
    // not the sum of 0.3 and 0.8. The axis argument 1 is LEFTX in the plus-one form.
    EXPECT_NEAR(get_axis_value(3, 1), 0.8f, 1e-4);
    b.button(SDL_CONTROLLER_BUTTON_A, true);
    const Out o = read(3);
    EXPECT_EQ(o.buttons, 0x8000);
    EXPECT_NEAR(o.x, 0.8f, 1e-4);

    // Outside single-player mode a player without a controller reads no pad.
    set_single_player_mode(false);
    EXPECT_FALSE(is_button_pressed(0, SDL_CONTROLLER_BUTTON_A));
    EXPECT_FALSE(is_button_pressed(0, 21));
    // SDL has six axes, numbered 1 to 6 in the plus-one form, so 7 is just past the last.
    EXPECT_EQ(get_axis_value(0, 7), 0.0f);

    // A key and a button both held count once.
    commit_players({{b.get(), false, 0}});
    keys_[SDL_SCANCODE_SPACE] = 1;
    const InputField both[2] = {key(SDL_SCANCODE_SPACE), button(SDL_CONTROLLER_BUTTON_A)};
    // The value is limited to 1, so two held sources do not add up to 2.
    EXPECT_EQ(get_bindings_value(0, both), 1.0f);
}

} // namespace
} // namespace zarninput::test
