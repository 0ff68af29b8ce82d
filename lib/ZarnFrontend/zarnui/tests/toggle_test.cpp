// Toggles under synthetic events: state, callbacks, knob positions, looks and the slide.
#include "zarnui/toggle.hpp"

#include "ui_fixture.hpp"

#include "n64os/time.hpp"

#include <thread>

namespace zarnui::test {
namespace {

// Feeds toggles synthetic events and reads the outcome back from three places: the checked state,
// the callbacks and the properties set on the elements. State and looks change as soon as an event
// is handled, while the knob of a clicked toggle moves only during update passes, by an amount
// that depends on the time since the last one. Silent sets skip both the callbacks and the slide.
// The small helpers here fetch a colour or position from an element and the matching theme colour
// to compare it with.
class Toggles : public OpenContextTest {
protected:
    static Rml::Colourb prop(Element* e, Rml::PropertyId id) {
        return e->get_base()->GetLocalProperty(id)->GetColour();
    }
    // A negative alpha keeps the theme colour's own alpha. Any other value replaces it, as with
    // the 128 used for disabled looks.
    static Rml::Colourb theme(ThemeColor c, int alpha = -1) {
        const uint8_t* v = get_theme_color(c);
        return {v[0], v[1], v[2], uint8_t(alpha < 0 ? v[3] : alpha)};
    }
    static float left(Element* e) { return e->get_base()->GetLocalProperty(Rml::PropertyId::Left)->GetFloat(); }
};

TEST_F(Toggles, EventsTable) {
    auto* t = context.create_element<Toggle>(root, ToggleSize::Small);
    std::vector<bool> reported;
    t->add_checked_callback([&](bool v) { reported.push_back(v); });
    struct Step {
        const char* what;
        Event event;
        bool checked;
        std::vector<bool> reported;
    };
    // The rows run on one toggle and list all reports so far. A click while disabled changes
    // neither the state nor the list, and enabling again does not make up for it.
    const Step steps[] = {
        {"click turns it on", {EventType::Click, EventClick{}}, true, {true}},
        {"hover changes nothing", {EventType::Hover, EventHover{true}}, true, {true}},
        {"second click turns it off", {EventType::Click, EventClick{}}, false, {true, false}},
        {"disabled", {EventType::Enable, EventEnable{false}}, false, {true, false}},
        {"click while disabled", {EventType::Click, EventClick{}}, false, {true, false}},
        {"enabled again", {EventType::Enable, EventEnable{true}}, false, {true, false}},
        {"click", {EventType::Click, EventClick{}}, true, {true, false, true}},
    };
    for (const Step& s : steps) {
        // Enable rows go through the toggle's own setter instead of the event handler. The payload
        // must really hold an EventEnable, or std::get throws.
        if (s.event.type == EventType::Enable)
            t->set_enabled(std::get<EventEnable>(s.event.payload).enable);
        else
            t->handle_event(s.event);
        EXPECT_EQ(t->is_checked(), s.checked) << s.what;
        EXPECT_EQ(reported, s.reported) << s.what;
    }
}

TEST_F(Toggles, SilentSetsJumpTheKnobToItsRestPositions) {
    struct Case {
        ToggleSize size;
        float off, on;
    };
    // The size given as a bare 7 must still yield working rest positions, 8 and 80. The large
    // toggle in the slide test also rests at 8.
    for (const Case& c : {Case{ToggleSize::Small, 6, 34}, Case{ToggleSize(7), 8, 80}}) {
        auto* t = context.create_element<Toggle>(root, c.size);
        int calls = 0;
        t->add_checked_callback([&](bool) { ++calls; });
        EXPECT_FLOAT_EQ(left(t->knob), c.off);
        // The first call sets the state it already has, the second changes it; neither may reach
        // the callback. No update pass runs before the position is read, so the knob must have
        // jumped, not slid.
        t->set_checked_silent(false);
        t->set_checked_silent(true);
        EXPECT_FLOAT_EQ(left(t->knob), c.on);
        EXPECT_TRUE(t->is_checked());
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(t->knob->is_style_enabled("checked"));
        EXPECT_TRUE(t->border->is_style_enabled("checked"));
    }
}

TEST_F(Toggles, LooksFollowTheStates) {
    auto* t = context.create_element<Toggle>(root, ToggleSize::Small);
    using Rml::PropertyId;
    EXPECT_EQ(prop(t, PropertyId::BorderTopColor), theme(ThemeColor::BW50));
    EXPECT_EQ(prop(t->knob, PropertyId::BackgroundColor), theme(ThemeColor::TextDim));
    t->handle_event({EventType::Hover, EventHover{true}});
    EXPECT_EQ(prop(t, PropertyId::BackgroundColor), theme(ThemeColor::WhiteA5));
    // The hover is still on at this point, so the next checks see the combined look, which differs
    // from that of hover or checked alone.
    t->set_checked_silent(true);
    EXPECT_EQ(prop(t, PropertyId::BorderTopColor), theme(ThemeColor::Primary));
    EXPECT_EQ(prop(t, PropertyId::BackgroundColor), theme(ThemeColor::PrimaryA30)) << "checked and hovered";
    EXPECT_EQ(prop(t->knob, PropertyId::BackgroundColor), theme(ThemeColor::Primary));
    t->handle_event({EventType::Hover, EventHover{false}});
    EXPECT_EQ(prop(t, PropertyId::BackgroundColor), theme(ThemeColor::Transparent));
    t->set_enabled(false);
    // The toggle is still checked, so the disabled look is built from the checked colours at alpha
    // 128 and not from the unchecked ones.
    EXPECT_EQ(prop(t->border, PropertyId::BorderTopColor), theme(ThemeColor::Primary, 128));
    EXPECT_EQ(prop(t->knob, PropertyId::BackgroundColor), theme(ThemeColor::PrimaryD, 128));
    EXPECT_EQ(t->get_base()->GetLocalProperty(PropertyId::Focus)->ToString(), "none") << "cannot take focus";
    t->handle_event({EventType::Hover, EventHover{true}});
    EXPECT_FALSE(t->is_style_enabled("hover")) << "no hover look while disabled";
}

TEST_F(Toggles, KnobSlidesTowardTheLatestTarget) {
    auto* t = context.create_element<Toggle>(root, ToggleSize::Large);
    t->handle_event({EventType::Click, EventClick{}});
    EXPECT_FLOAT_EQ(t->get_knob_left(), 8) << "the state changes at once, the knob on the passes";
    // 30 ms ago: 740 dp/s moves the knob about 22 dp.
    int64_t now = 0;
    n64os::time_since_start(now);
    // Moving the last update back fakes the elapsed time: 30'000'000 ns at 740 dp/s is 0.03 * 740
    // = 22.2 dp. The tolerance of 3 dp allows for about 4 ms of real time between reading the
    // clock and the pass.
    t->last_update_time = now - 30'000'000;
    context.process_updates();
    const float moved = t->get_knob_left();
    EXPECT_NEAR(moved, 8 + 22.2f, 3.0f);
    t->handle_event({EventType::Click, EventClick{}});
    EXPECT_FLOAT_EQ(t->get_knob_left(), moved) << "heads back from where it is";
    // The way back is about 22 dp, or some 30 ms, so 100 rounds of 5 ms leave ample room and still
    // end if the knob gets stuck. The comparison is exact, so the knob has to land on its rest
    // position without overshooting.
    for (int i = 0; i < 100 && t->get_knob_left() != 8; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        context.process_updates();
    }
    EXPECT_FLOAT_EQ(t->get_knob_left(), 8);
    // The knob's own position property must agree with the value the toggle keeps.
    EXPECT_FLOAT_EQ(left(t->knob), 8);
}

TEST_F(Toggles, IconToggleShowsTheIconOfItsState) {
    auto* t = context.create_element<IconToggle>(root, "a.svg", "b.svg", ToggleSize::Small);
    auto opacity = [](Element* e) { return e->get_base()->GetLocalProperty(Rml::PropertyId::Opacity)->GetFloat(); };
    // Both icons are present at all times; the one for the current state has full opacity and the
    // other half. A click swaps them at once, without an update pass.
    EXPECT_FLOAT_EQ(opacity(t->unchecked_icon), 1.0f);
    EXPECT_FLOAT_EQ(opacity(t->checked_icon), 0.5f);
    EXPECT_EQ(prop(t, Rml::PropertyId::BorderTopColor), theme(ThemeColor::Secondary)) << "its own off colours";
    EXPECT_FLOAT_EQ(t->unchecked_icon->get_base()->GetLocalProperty(Rml::PropertyId::Width)->GetFloat(), 12);
    t->handle_event({EventType::Click, EventClick{}});
    EXPECT_FLOAT_EQ(opacity(t->unchecked_icon), 0.5f);
    EXPECT_FLOAT_EQ(opacity(t->checked_icon), 1.0f);
    EXPECT_EQ(t->get_type_name(), "IconToggle");
}

} // namespace
} // namespace zarnui::test
