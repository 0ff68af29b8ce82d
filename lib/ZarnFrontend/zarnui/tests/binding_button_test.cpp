// Binding buttons: what a binding text shows, the recording look under clicks, disabling, and the
// breathing record dot.
#include "zarnui/binding_button.hpp"

#include "ui_fixture.hpp"

#include "zarninput/zarninput.hpp"

#include <SDL2/SDL.h>

#include <cmath>

namespace zarnui::test {
namespace {

// Adds only a reader for opacity to the fixture. The recording look is made by fading elements in
// and out, so opacity is what the tests compare.
class BindingButtons : public OpenContextTest {
protected:
    // Reads the value set on the element itself, not one from a style sheet. The pointer is used
    // unchecked, so the element must already have a local opacity.
    static float opacity(Element* e) { return e->get_base()->GetLocalProperty(Rml::PropertyId::Opacity)->GetFloat(); }
};

TEST_F(BindingButtons, TextsAndTheRecordingLook) {
    auto* b = context.create_element<BindingButton>(root, "UNKNOWN");
    int pressed = 0;
    b->add_pressed_callback([&] { ++pressed; });
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* shows;
        bool recording;
        int pressed;
    };
    // The steps run in order on one button, and each starts from the state the last one left. The
    // pressed column is a running total: two clicks make 2, the click while disabled leaves it at
    // 2, and the click after enabling makes 3.
    const Step steps[] = {
        {"a key without a name", [] {}, "?", false, 0},
        {"a key name", [&] { b->set_binding("<Enter>"); }, "&lt;Enter&gt;", false, 0},
        {"an empty slot", [&] { b->set_binding(""); }, "", false, 0},
        {"click: records",
         [&] {
             b->handle_event({EventType::Click, EventClick{}});
         },
         "", true, 1},
        {"click again: back to the binding",
         [&] {
             b->handle_event({EventType::Click, EventClick{}});
         },
         "", false, 2},
        {"disabled: clicks do nothing",
         [&] {
             b->set_enabled(false), b->handle_event({EventType::Click, EventClick{}});
         },
         "", false, 2},
        {"enabled again",
         [&] {
             b->set_enabled(true), b->handle_event({EventType::Click, EventClick{}});
         },
         "", true, 3},
    };
    for (const Step& s : steps) {
        s.act();
        // Style changes are applied by this pass, so the local properties below are read only
        // after it.
        context.process_updates();
        const bool icon = b->question_icon->get_display() == Display::Block;
        const std::string shown = icon ? "?" : b->text_element->get_base()->GetInnerRML();
        EXPECT_EQ(shown, s.shows) << s.what;
        // Exactly one of the question icon and the text may be displayed. An empty slot therefore
        // shows an empty text, not the icon.
        EXPECT_NE(icon, b->text_element->get_display() == Display::Block) << s.what;
        EXPECT_EQ(b->recording, s.recording) << s.what;
        EXPECT_EQ(opacity(b->record_indicator), s.recording ? 1.f : 0.f) << s.what;
        EXPECT_EQ(opacity(b->text_element), s.recording ? 0.f : 1.f) << s.what;
        EXPECT_EQ(pressed, s.pressed) << s.what;
    }
    // The button is still recording from the last step when it is disabled, and it must drop out
    // of focus navigation and ignore hover.
    b->set_enabled(false);
    EXPECT_EQ(b->get_base()->GetLocalProperty(Rml::PropertyId::Focus)->ToString(), "none");
    b->handle_event({EventType::Hover, EventHover{true}});
    EXPECT_FALSE(b->is_style_enabled("hover")) << "no hover look while disabled";
}

TEST_F(BindingButtons, TheDotBreathesAndTheFocusedButtonPulses) {
    const double two_pi = 2 * 3.14159265358979323846;
    // One breath lasts 1500 ms around a scale of 0.85. At 375 ms the sine is 1 and the scale 0.85
    // + 0.075 = 0.925; at 1125 ms it is -1 and the scale 0.775. At 0 and 1500 ms it is back in the
    // middle.
    for (uint64_t ms : {0u, 375u, 1125u, 1500u, 200u}) {
        EXPECT_NEAR(BindingButton::record_scale_at(ms), 0.85 + 0.075 * std::sin(two_pi * double(ms) / 1500.0), 1e-5);
    }
    EXPECT_NEAR(BindingButton::record_scale_at(375), 0.925f, 1e-5);
    EXPECT_NEAR(BindingButton::record_scale_at(1125), 0.775f, 1e-5);
    auto* b = context.create_element<BindingButton>(root, "A");
    // Recording drives the dot and focus drives the text pulse, so both are switched on to see
    // both effects after a single update.
    b->set_recording(true);
    b->handle_event({EventType::Focus, EventFocus{true}});
    context.process_updates();
    EXPECT_NE(b->record_dot->get_transform(), nullptr) << "the dot is scaled";
    EXPECT_GE(b->get_base()->GetLocalProperty(Rml::PropertyId::Color)->GetColour().red, 240) << "the text pulses";
    b->set_recording(false);
    b->handle_event({EventType::Focus, EventFocus{false}});
    context.process_updates();
    // Once focus is gone the colour has to be the exact theme value again, not the last shade the
    // pulse reached.
    const uint8_t* dim = get_theme_color(ThemeColor::TextDim);
    EXPECT_EQ(b->get_base()->GetLocalProperty(Rml::PropertyId::Color)->GetColour(),
              Rml::Colourb(dim[0], dim[1], dim[2], dim[3]))
        << "unfocused: the normal text colour";
}

} // namespace
} // namespace zarnui::test

namespace zarnui::test {
namespace {

// A recording started by the button and finished by a virtual pad's button, as the controls page
// drives it: press to record, the input layer takes the pad's press, the page shows the new binding.
TEST_F(BindingButtons, CapturesAPadButtonFromAVirtualJoystick) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    // Attaches a pad with 6 axes, 15 buttons and no hats, so no hardware is needed. The result is
    // a device index, and a negative one means failure.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_GameController* pad = SDL_GameControllerOpen(index);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    // SDL names a device in two ways: the added event carries the device index, while button
    // events carry the instance id. Mixing them up would make the press below come from an unknown
    // pad.
    const int instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    zarninput::load_controls("/nonexistent/controls.json");
    zarninput::set_single_player_mode(true); // any pad records for the single player
    SDL_Event added{};
    added.type = SDL_CONTROLLERDEVICEADDED;
    added.cdevice.which = index;
    // Events are handed straight to the input layer instead of through SDL's queue, so the pad is
    // known before its profile is asked for.
    zarninput::handle_event(added);
    const int profile = zarninput::get_player_profile_index(0, zarninput::InputDevice::Controller);
    ASSERT_GE(profile, 0);

    using zarninput::GameInput;
    auto* b = context.create_element<BindingButton>(
        root, zarninput::get_input_binding(profile, GameInput::ACCEPT_MENU, 0).to_string());
    // The button knows nothing of scanning. It turns its own recording look on and calls this
    // callback, which starts the scan for the first slot of the action.
    b->add_pressed_callback(
        [] { zarninput::start_binding_scan(0, GameInput::ACCEPT_MENU, 0, zarninput::InputDevice::Controller); });
    b->handle_event({EventType::Click, EventClick{}});
    EXPECT_TRUE(b->recording);
    EXPECT_TRUE(zarninput::is_scanning_binding());

    SDL_Event press{};
    press.type = SDL_CONTROLLERBUTTONDOWN;
    press.cbutton.which = instance;
    press.cbutton.button = SDL_CONTROLLER_BUTTON_X;
    press.cbutton.state = SDL_PRESSED;
    // The scan takes the first matching press as the new binding and ends by itself, but the
    // button's look stays on until the caller resets it.
    zarninput::handle_event(press);
    EXPECT_FALSE(zarninput::is_scanning_binding());
    const zarninput::InputField bound = zarninput::get_input_binding(profile, GameInput::ACCEPT_MENU, 0);
    EXPECT_EQ(bound,
              (zarninput::InputField{uint32_t(zarninput::InputType::ControllerButton), SDL_CONTROLLER_BUTTON_X}));
    // The page's refresh: the new binding, recording off.
    b->set_binding(bound.to_string());
    b->set_recording(false);
    context.process_updates();
    // The element holds markup, so the binding's text is compared in its escaped form, as
    // "<Enter>" is shown as "&lt;Enter&gt;" above.
    EXPECT_EQ(b->text_element->get_base()->GetInnerRML(), escape_text(bound.to_string()));
    EXPECT_EQ(b->record_indicator->get_base()->GetLocalProperty(Rml::PropertyId::Opacity)->GetFloat(), 0.f);

    // The mode and the virtual pad outlive the test object, so both are undone here, with the
    // controller closed before its device is detached.
    zarninput::set_single_player_mode(false);
    SDL_GameControllerClose(pad);
    SDL_JoystickDetachVirtual(index);
}

} // namespace
} // namespace zarnui::test
