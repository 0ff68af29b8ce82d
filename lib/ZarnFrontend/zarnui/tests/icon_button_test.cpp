// Icon buttons and clickables under synthetic events.
#include "zarnui/icon_button.hpp"

#include "ui_fixture.hpp"

namespace zarnui::test {
namespace {

// As local styles are read without a null check below, a test that names a property also requires
// the button to have set it.
class IconButtons : public OpenContextTest {
protected:
    static const Rml::Property* local(Element* e, Rml::PropertyId id) { return e->get_base()->GetLocalProperty(id); }
};

TEST_F(IconButtons, SizesAndLooks) {
    struct Case {
        int size;
        float circle, icon;
    };
    // The circle is 2.2 smaller than the size, as in 56 - 2.2 = 53.8. The icon follows no fixed
    // ratio: size 32 holds an icon of 24, size 56 one of 32.
    for (const Case& c : {Case{56, 53.8f, 32}, Case{32, 29.8f, 24}, Case{20, 17.8f, 16}, Case{72, 69.8f, 40}}) {
        auto* b = context.create_element<IconButton>(root, "x.svg", ButtonStyle::Primary, c.size);
        EXPECT_NEAR(local(b, Rml::PropertyId::Width)->GetFloat(), c.circle, 1e-4) << c.size;
        // A corner radius of half the width is what makes the square a circle: 53.8 gives 26.9.
        EXPECT_NEAR(local(b, Rml::PropertyId::BorderTopLeftRadius)->GetFloat(), c.circle / 2, 1e-4) << c.size;
        EXPECT_FLOAT_EQ(local(b->icon, Rml::PropertyId::Width)->GetFloat(), c.icon) << c.size;
    }
    struct Look {
        ButtonStyle style;
        int border, background, hover_border, hover_background;
    };
    // The columns are alpha values, at rest and then hovered. Danger and Tertiary look alike at
    // rest and differ only in the hovered background, 77 against 26; Basic cannot be seen until it
    // is hovered.
    const Look looks[] = {
        {ButtonStyle::Danger, 204, 13, 255, 77},
        {ButtonStyle::Tertiary, 204, 13, 255, 26},
        {ButtonStyle::Basic, 0, 0, 26, 26},
    };
    for (const Look& l : looks) {
        // A new button for each row, so the hover from the row before cannot colour the resting
        // values.
        auto* b = context.create_element<IconButton>(root, "x.svg", l.style, 56);
        EXPECT_EQ(local(b, Rml::PropertyId::BorderTopColor)->GetColour().alpha, l.border) << int(l.style);
        EXPECT_EQ(local(b, Rml::PropertyId::BackgroundColor)->GetColour().alpha, l.background) << int(l.style);
        b->handle_event({EventType::Hover, EventHover{true}});
        EXPECT_EQ(local(b, Rml::PropertyId::BorderTopColor)->GetColour().alpha, l.hover_border) << int(l.style);
        EXPECT_EQ(local(b, Rml::PropertyId::BackgroundColor)->GetColour().alpha, l.hover_background) << int(l.style);
    }
}

TEST_F(IconButtons, EventsTable) {
    auto* b = context.create_element<IconButton>(root, "x.svg", ButtonStyle::Secondary, 56);
    int pressed = 0;
    b->add_pressed_callback([&] { ++pressed; });
    // Reads the colour anew at each call, because every step may replace the property.
    auto icon_text = [&] { return local(b->icon, Rml::PropertyId::Color)->GetColour(); };
    const uint8_t* text = get_theme_color(ThemeColor::Text);
    const uint8_t* dim = get_theme_color(ThemeColor::TextDim);
    const Rml::Colourb kText(text[0], text[1], text[2], text[3]), kDim(dim[0], dim[1], dim[2], dim[3]);
    struct Step {
        const char* what;
        Event event;
        int pressed;
        Rml::Colourb icon;
    };
    // The rows run in order on one button, so each starts from the state the last one left. The
    // pressed column is a running total: it stays at 1 through the disabled click and reaches 2
    // only after enabling. Enabling also leaves the icon dim, so the hover from before the
    // disabling is not brought back.
    const Step steps[] = {
        {"click", {EventType::Click, EventClick{}}, 1, kDim},
        {"focus", {EventType::Focus, EventFocus{true}}, 1, kText},
        {"blur", {EventType::Focus, EventFocus{false}}, 1, kDim},
        {"hover", {EventType::Hover, EventHover{true}}, 1, kText},
        {"disable", {EventType::Enable, EventEnable{false}}, 1, kDim},
        {"click while disabled", {EventType::Click, EventClick{}}, 1, kDim},
        {"hover while disabled", {EventType::Hover, EventHover{true}}, 1, kDim},
        {"enable", {EventType::Enable, EventEnable{true}}, 1, kDim},
        {"click", {EventType::Click, EventClick{}}, 2, kDim},
    };
    for (const Step& s : steps) {
        if (s.event.type == EventType::Enable) {
            // Enable rows go through set_enabled instead of handle_event, so that opacity and
            // focus can be checked along with the icon. std::get throws if a row's payload does
            // not match its event type.
            b->set_enabled(std::get<EventEnable>(s.event.payload).enable);
            const bool on = std::get<EventEnable>(s.event.payload).enable;
            EXPECT_EQ(local(b, Rml::PropertyId::Opacity)->GetFloat(), on ? 1.0f : 0.5f) << s.what;
            EXPECT_EQ(local(b, Rml::PropertyId::Focus)->ToString(), on ? "auto" : "none") << s.what;
        } else {
            b->handle_event(s.event);
        }
        EXPECT_EQ(pressed, s.pressed) << s.what;
        EXPECT_EQ(icon_text(), s.icon) << s.what;
    }
}

TEST_F(IconButtons, ClickablesReportLeftPressesClicksAndDrags) {
    for (const bool draggable : {false, true}) {
        auto* c = context.create_element<Clickable>(root, draggable);
        // One log for all three callbacks checks their order as well as their number. The
        // callbacks hold a reference to it, so they must not run after this round of the loop.
        std::vector<std::string> log;
        c->add_clicked_callback(
            [&](float x, float y) { log.push_back("click " + std::to_string(int(x)) + "," + std::to_string(int(y))); });
        c->add_pressed_callback([&](float x, float) { log.push_back("press " + std::to_string(int(x))); });
        c->add_dragged_callback([&](float x, float, DragPhase p) {
            log.push_back("drag " + std::to_string(int(x)) + " " + std::to_string(int(p)));
        });
        // The first two events must leave no trace: a right press, and a left button going up.
        // Both carry x = 3, so a "press 3" in the log would give them away.
        const Event events[] = {
            {EventType::MouseButton, EventMouseButton{3, 4, MouseButton::Right, true}},
            {EventType::MouseButton, EventMouseButton{3, 4, MouseButton::Left, false}},
            {EventType::MouseButton, EventMouseButton{5, 4, MouseButton::Left, true}},
            {EventType::Click, EventClick{7, 8}},
            {EventType::Drag, EventDrag{9, 0, DragPhase::Start}},
            {EventType::Drag, EventDrag{10, 0, DragPhase::Move}},
            {EventType::Drag, EventDrag{11, 0, DragPhase::End}},
        };
        for (const Event& e : events) c->handle_event(e);
        std::vector<std::string> expected = {"press 5", "click 7,8"};
        // Both kinds of clickable receive the drag events, but only the draggable one may report
        // them. The last number is the phase: 1 for Start, 2 for Move, 3 for End.
        if (draggable) expected.insert(expected.end(), {"drag 9 1", "drag 10 2", "drag 11 3"});
        EXPECT_EQ(log, expected) << draggable;
        c->set_enabled(false);
        // Emptied before the same events are replayed, so whatever is in the log afterwards came
        // from the disabled element.
        log.clear();
        for (const Event& e : events) c->handle_event(e);
        EXPECT_TRUE(log.empty()) << "disabled, draggable " << draggable;
    }
}

} // namespace
} // namespace zarnui::test
