// Binding buttons: what a binding text shows, the recording look under clicks, disabling, and the
// breathing record dot.
#include "zarnui/binding_button.hpp"

#include "ui_fixture.hpp"

#include <cmath>

namespace zarnui::test {
namespace {

class BindingButtons : public OpenContextTest {
protected:
    static float opacity(Element* e) { return e->get_base()->GetLocalProperty(Rml::PropertyId::Opacity)->GetFloat(); }
};

TEST_F(BindingButtons, TextsAndTheRecordingLook) {
    auto* b = context.create_element<BindingButton>(root, "UNKNOWN");
    int pressed = 0;
    b->add_pressed_callback([&] { ++pressed; });
    struct Step { const char* what; std::function<void()> act; const char* shows; bool recording; int pressed; };
    const Step steps[] = {
        {"a key without a name", [] {}, "?", false, 0},
        {"a key name", [&] { b->set_binding("<Enter>"); }, "&lt;Enter&gt;", false, 0},
        {"an empty slot", [&] { b->set_binding(""); }, "", false, 0},
        {"click: records", [&] { b->handle_event({EventType::Click, EventClick{}}); }, "", true, 1},
        {"click again: back to the binding", [&] { b->handle_event({EventType::Click, EventClick{}}); }, "", false, 2},
        {"disabled: clicks do nothing", [&] { b->set_enabled(false), b->handle_event({EventType::Click, EventClick{}}); }, "", false, 2},
        {"enabled again", [&] { b->set_enabled(true), b->handle_event({EventType::Click, EventClick{}}); }, "", true, 3},
    };
    for (const Step& s : steps) {
        s.act();
        context.process_updates();
        const bool icon = b->question_icon->get_display() == Display::Block;
        const std::string shown = icon ? "?" : b->text_element->get_base()->GetInnerRML();
        EXPECT_EQ(shown, s.shows) << s.what;
        EXPECT_NE(icon, b->text_element->get_display() == Display::Block) << s.what;
        EXPECT_EQ(b->recording, s.recording) << s.what;
        EXPECT_EQ(opacity(b->record_indicator), s.recording ? 1.f : 0.f) << s.what;
        EXPECT_EQ(opacity(b->text_element), s.recording ? 0.f : 1.f) << s.what;
        EXPECT_EQ(pressed, s.pressed) << s.what;
    }
    b->set_enabled(false);
    EXPECT_EQ(b->get_base()->GetLocalProperty(Rml::PropertyId::Focus)->ToString(), "none");
    b->handle_event({EventType::Hover, EventHover{true}});
    EXPECT_FALSE(b->is_style_enabled("hover")) << "no hover look while disabled";
}

TEST_F(BindingButtons, TheDotBreathesAndTheFocusedButtonPulses) {
    const double two_pi = 2 * 3.14159265358979323846;
    for (uint64_t ms : {0u, 375u, 1125u, 1500u, 200u}) {
        EXPECT_NEAR(BindingButton::record_scale_at(ms), 0.85 + 0.075 * std::sin(two_pi * double(ms) / 1500.0), 1e-5);
    }
    EXPECT_NEAR(BindingButton::record_scale_at(375), 0.925f, 1e-5);
    EXPECT_NEAR(BindingButton::record_scale_at(1125), 0.775f, 1e-5);
    auto* b = context.create_element<BindingButton>(root, "A");
    b->set_recording(true);
    b->handle_event({EventType::Focus, EventFocus{true}});
    context.process_updates();
    EXPECT_NE(b->record_dot->get_transform(), nullptr) << "the dot is scaled";
    EXPECT_GE(b->get_base()->GetLocalProperty(Rml::PropertyId::Color)->GetColour().red, 240) << "the text pulses";
    b->set_recording(false);
    b->handle_event({EventType::Focus, EventFocus{false}});
    context.process_updates();
    const uint8_t* dim = get_theme_color(ThemeColor::TextDim);
    EXPECT_EQ(b->get_base()->GetLocalProperty(Rml::PropertyId::Color)->GetColour(), Rml::Colourb(dim[0], dim[1], dim[2], dim[3]))
        << "unfocused: the normal text colour";
}

} // namespace
} // namespace zarnui::test
