// Every control of a settings page under input as the user gives it: SDL mouse, keyboard, text and
// controller events through the frame's routing, each step with the value it leaves and the
// callbacks it runs.
#include "synthetic_input.hpp"

#include "zarnui/radio.hpp"
#include "zarnui/select.hpp"
#include "zarnui/slider.hpp"
#include "zarnui/text_input.hpp"
#include "zarnui/toggle.hpp"

#include <functional>

namespace zarnui::test {
namespace {

struct Step {
    const char* what;
    std::function<void()> act;
    std::string value;
    std::vector<std::string> reported; // every callback so far
};

class Controls : public SyntheticInputTest {
protected:
    Element* page() {
        auto* column = context.create_element<Container>(root, FlexDirection::Column, JustifyContent::FlexStart, 0u);
        column->set_width(400, Unit::Px);
        column->set_padding(10, Unit::Px);
        column->set_gap(10, Unit::Px);
        return column;
    }
    // Runs the steps with the context closed, as between frames; `read` gives the value, and
    // `check` may look further with the context open.
    template <typename Read>
    void run(const std::vector<Step>& steps, Read read, std::function<void(const Step&)> check = nullptr) {
        for (const Step& s : steps) {
            s.act();
            context.open();
            EXPECT_EQ(read(), s.value) << s.what;
            EXPECT_EQ(log, s.reported) << s.what;
            if (check) check(s);
            context.close();
        }
    }
    // Code acting on the page from outside a frame opens its context.
    void in_context(const std::function<void()>& f) {
        context.open();
        f();
        context.close();
    }
    float left_of(Element* e, float fraction) {
        return e->get_base()->GetAbsoluteLeft() + e->get_base()->GetClientWidth() * fraction;
    }
    float middle_y(Element* e) { return e->get_base()->GetAbsoluteTop() + e->get_base()->GetClientHeight() / 2; }
    std::vector<std::string> log;
};

std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

TEST_F(Controls, SliderByClickDragKeysAndPad) {
    Element* column = page();
    auto* slider = context.create_element<Slider>(column, SliderType::Number);
    auto* other = context.create_element<Button>(column, "Other", ButtonStyle::Primary, 48u);
    slider->set_step(5);
    slider->add_value_changed_callback([&](double v) { log.push_back(num(v)); });
    show();
    EXPECT_EQ(slider->value_label->get_base()->GetInnerRML(), "50");
    auto at = [&](float f) { return left_of(slider->track, f); };
    const float y = middle_y(slider->track);
    auto press = [&](float x) { frame({mouse_motion(int(x), int(y))}), frame({mouse_button(true)}); };
    auto release = [&] { frame({mouse_button(false)}); };
    auto move = [&](float x) { frame({mouse_motion(int(x), int(y))}); };
    const std::vector<Step> steps = {
        {"click at 33 %", [&] { press(at(0.33f)), release(); }, "35", {"35"}},
        {"again at the same spot", [&] { press(at(0.33f)), release(); }, "35", {"35"}},
        {"click the thumb: focus only", [&] { in_context([&] { other->focus(); }), click(slider->thumb); }, "35", {"35"}},
        {"drag from 10 % past the end", [&] { press(at(0.1f)), move(at(0.5f)), move(at(0.8f)), move(at(1.5f)), release(); },
         "100", {"35", "10", "50", "80", "100"}},
        {"right at the maximum", [&] { frame({key_down(SDLK_RIGHT)}); }, "100", {"35", "10", "50", "80", "100"}},
        {"left", [&] { frame({key_down(SDLK_LEFT)}); }, "95", {"35", "10", "50", "80", "100", "95"}},
        {"d-pad left", [&] { frame({pad_button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true), pad_button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false)}); },
         "90", {"35", "10", "50", "80", "100", "95", "90"}},
        {"set from code: no callback", [&] { in_context([&] { slider->set_value(20); }); }, "20", {"35", "10", "50", "80", "100", "95", "90"}},
        {"disabled: clicks do nothing", [&] { in_context([&] { slider->set_enabled(false); }), click(slider->track, 0.9f); }, "20",
         {"35", "10", "50", "80", "100", "95", "90"}},
    };
    run(steps, [&] { return num(slider->value); }, [&](const Step& s) {
        EXPECT_EQ(std::get<double>(slider->get_input_value()), slider->value) << s.what;
        const std::string what = s.what;
        if (what == "click the thumb: focus only" || what == "d-pad left") {
            EXPECT_EQ(context.get_focused_element(), slider) << what;
        }
    });
}

} // namespace
} // namespace zarnui::test
