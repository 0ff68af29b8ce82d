// Sliders set from code: snapping, the label's formats, the thumb's place and its looks.
#include "zarnui/slider.hpp"

#include "ui_fixture.hpp"

namespace zarnui::test {
namespace {

class Sliders : public OpenContextTest {
protected:
    // Runs the pending updates first, so the text read belongs to the values set just before.
    std::string label(Slider* s) {
        context.process_updates();
        return s->value_label->get_base()->GetInnerRML();
    }
    static float thumb_left(Slider* s) {
        return s->thumb->get_base()->GetLocalProperty(Rml::PropertyId::Left)->GetFloat();
    }
    static Rml::Colourb thumb_colour(Slider* s) {
        return s->thumb->get_base()->GetLocalProperty(Rml::PropertyId::BackgroundColor)->GetColour();
    }
    static Rml::Colourb theme(ThemeColor c) {
        // Four bytes, in the order red, green, blue, alpha.
        const uint8_t* v = get_theme_color(c);
        return Rml::Colourb(v[0], v[1], v[2], v[3]);
    }
};

TEST_F(Sliders, ValuesLabelsAndThumb) {
    struct Case {
        SliderType type;
        double min, max, step;
        int precision;
        ElementValue set;
        double value;
        const char* label;
        float thumb; // percent
    };
    // Thumb places follow (value - min) / (max - min), held between 0 and 100 percent: 15 in 10 to
    // 20 gives 50, -10.5 gives 0 and 250 gives 100, though the values themselves are not clamped.
    // Percent drops the fraction, so 37.9 shows as 37%. A step of 0 turns snapping off, and
    // monostate leaves the value at 50.
    const Case cases[] = {
        {SliderType::Number, 0, 100, 0, 0, std::monostate{}, 50, "50", 50},
        {SliderType::Number, 0, 100, 0.5, 0, 10.25, 10.5, "10", 10.5f}, // 20.5 rounds away from zero
        {SliderType::Number, 0, 100, 0.5, 0, -10.25, -10.5, "-10", 0},
        {SliderType::Percent, 0, 100, 0, 0, 37.9f, 37.9f, "37%", 37.9f},
        {SliderType::Number, 0, 1, 0, 2, 0.5, 0.5, "0.50", 50},
        {SliderType::Number, 0, 100, 0, 0, 250.0, 250, "250", 100}, // shown as is, thumb at the end
        {SliderType::Number, 10, 20, 0, 1, uint32_t(15), 15, "15.0", 50},
        {SliderType::Number, 5, 5, 0, 0, 5.0, 5, "5", 0}, // no range: the thumb rests at the start
    };
    for (const Case& c : cases) {
        auto* s = context.create_element<Slider>(root, c.type);
        int calls = 0;
        // Registered before any setter runs, so a report from any of them would be counted.
        s->add_value_changed_callback([&](double) { ++calls; });
        // Range and step are in place before the value arrives: 10.25 / 0.5 is 20.5, which rounds
        // to 21 steps, or 10.5.
        s->set_min_value(c.min);
        s->set_max_value(c.max);
        s->set_step(c.step);
        s->set_precision(c.precision);
        s->set_input_value(c.set);
        EXPECT_NEAR(s->value, c.value, 1e-6) << c.label;
        EXPECT_EQ(label(s), c.label);
        EXPECT_NEAR(thumb_left(s), c.thumb, 1e-3) << c.label;
        EXPECT_EQ(calls, 0) << "values set from code are not reported";
    }
}

TEST_F(Sliders, FocusPulsesAndDisablingGreysTheThumb) {
    auto* s = context.create_element<Slider>(root, SliderType::Number);
    std::vector<bool> focus;
    s->set_focus_callback([&](bool f) { focus.push_back(f); });
    EXPECT_EQ(thumb_colour(s), theme(ThemeColor::TextDim));
    s->handle_event({EventType::Focus, EventFocus{true}});
    // Lets an update run while focused before the colour is read; the same is done after the focus
    // is lost.
    context.process_updates();
    EXPECT_NE(thumb_colour(s), theme(ThemeColor::TextDim)) << "pulsing";
    EXPECT_GE(thumb_colour(s).red, 240) << "between Secondary and SecondaryL";
    s->handle_event({EventType::Focus, EventFocus{false}});
    context.process_updates();
    EXPECT_EQ(thumb_colour(s), theme(ThemeColor::TextDim));
    EXPECT_EQ(focus, (std::vector<bool>{true, false}));

    s->set_enabled(false);
    // Read without running updates: disabling must change the colour at once.
    EXPECT_EQ(thumb_colour(s), theme(ThemeColor::BW25));
    EXPECT_EQ(s->get_base()->GetLocalProperty(Rml::PropertyId::Focus)->ToString(), "none");
    EXPECT_EQ(s->get_base()->GetLocalProperty(Rml::PropertyId::Cursor)->ToString(), "");
    s->handle_event({EventType::Update, {}});
    EXPECT_EQ(thumb_colour(s), theme(ThemeColor::BW25)) << "an update while disabled keeps it grey";
    // The step is set before navigating, so an unchanged 50 shows that the disabled state blocked
    // the move, not a missing step.
    s->set_step(10);
    s->handle_event({EventType::Navigate, EventNavigate{NavDirection::Right}});
    EXPECT_EQ(s->value, 50) << "no stepping while disabled";
    s->set_enabled(true);
    EXPECT_EQ(thumb_colour(s), theme(ThemeColor::TextDim));
    EXPECT_EQ(s->get_base()->GetLocalProperty(Rml::PropertyId::Cursor)->ToString(), "pointer");
    // With the step of 10 still set, Right takes 50 to 60 and Up leaves it there.
    s->handle_event({EventType::Navigate, EventNavigate{NavDirection::Right}});
    s->handle_event({EventType::Navigate, EventNavigate{NavDirection::Up}});
    EXPECT_EQ(s->value, 60) << "one step right; up and down leave the value";
}

} // namespace
} // namespace zarnui::test
