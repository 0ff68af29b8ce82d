// The frame's input side: which shown context receives input, focus when contexts come and go,
// mouse and keyboard/controller modes, controller navigation with key repeat.
#include "synthetic_input.hpp"

#include <Rml/ElementDocument.h>

namespace zarnui::test {
namespace {

// One second in the time units process_ui_input takes: a unit is 100 ns, so 50 ms is 500000.
constexpr uint64_t kSecond = 10000000;

// Drives input frame by frame over screens of two buttons. Each test makes its screens, shows
// them, then queues events through frame() and checks focus, mode or press counts.
class Frame : public UiTest {
protected:
    // One count tells the two buttons apart: the first adds 1 and the second 10, so 20 means the
    // second was pressed twice.
    struct Screen {
        ContextId context;
        Button* first = nullptr;
        Button* second = nullptr;
        int pressed = 0;
    };
    // The button callbacks keep a reference to s, so s must stay where it is for as long as input
    // can reach its buttons. The context is open only while it is built and is left closed and not
    // yet shown. Autofocus goes to the second button, so a press of 10 shows that the attribute,
    // not the order in the list, chose the focus.
    void make(Screen& s) {
        s.context = create_context();
        s.context.open();
        Element* list = s.context.create_element<Element>(s.context.get_root_element(), 0u, "div", false);
        list->set_as_navigation_container(NavigationType::Vertical);
        s.first = s.context.create_element<Button>(list, "One", ButtonStyle::Primary, 48);
        s.second = s.context.create_element<Button>(list, "Two", ButtonStyle::Primary, 48);
        s.first->add_pressed_callback([&s] { ++s.pressed; });
        s.second->add_pressed_callback([&s] { s.pressed += 10; });
        s.context.set_autofocus_element(s.second);
        s.context.process_updates();
        s.context.close();
    }
    // Updates once before the input, so that it meets a current layout, and once after it, so that
    // its effects are applied before the test looks. A now of 0 means no time was given: the clock
    // then moves on by a single unit, 100 ns, far too little for a held button to repeat.
    void frame(std::initializer_list<SDL_Event> events, uint64_t now = 0) {
        for (const SDL_Event& e : events) queue_event(e);
        rml()->Update();
        process_ui_input(now == 0 ? ++clock : now);
        rml()->Update();
    }
    uint64_t clock = 1;
};

TEST_F(Frame, ShownContextsDecideWhichReceivesInput) {
    Screen a, b;
    make(a);
    make(b);
    struct Step {
        const char* what;
        void (*action)(Screen&, Screen&);
        bool capturing;
        int a_pressed, b_pressed;
    };
    // The steps build on each other and the counts are never reset. Return is pressed once in each
    // step, so a count that stays the same proves that the other screen, or none, received the
    // key.
    const Step steps[] = {
        {"nothing shown", [](Screen&, Screen&) {}, false, 0, 0},
        {"a shown", [](Screen& a, Screen&) { show_context(a.context); }, true, 10, 0},
        {"b over a", [](Screen&, Screen& b) { show_context(b.context); }, true, 10, 10},
        {"b hidden: a's last focus", [](Screen&, Screen& b) { hide_context(b.context); }, true, 20, 10},
        {"a hidden", [](Screen& a, Screen&) { hide_context(a.context); }, false, 20, 10},
    };
    for (const Step& step : steps) {
        step.action(a, b);
        EXPECT_EQ(is_context_capturing_input(), step.capturing) << step.what;
        EXPECT_EQ(is_context_capturing_mouse(), step.capturing) << step.what;
        frame({key_down(SDLK_RETURN, SDL_SCANCODE_RETURN)});
        EXPECT_EQ(a.pressed, step.a_pressed) << step.what;
        EXPECT_EQ(b.pressed, step.b_pressed) << step.what;
    }
}

// A UI that sits still asks for no frames, so an idle launcher costs nothing; input, a change made
// from outside the frame and a notice each ask for one.
TEST_F(Frame, TheUiAsksForFramesOnlyWhenSomethingChanged) {
    Screen a;
    make(a);
    show_context(a.context);
    EXPECT_TRUE(ui_wants_frame()) << "a context was shown";
    // In mouse mode nothing is focused, so nothing pulses; input asks for a few frames to settle.
    frame({mouse_motion(300, 300)});
    EXPECT_TRUE(ui_wants_frame());
    // Bounded at 20 frames, so a UI that never settles fails the check below instead of hanging
    // the test.
    for (int i = 0; i < 20 && ui_wants_frame(); ++i) frame({});
    EXPECT_FALSE(ui_wants_frame()) << "nothing changed since the input settled";
    a.context.open();
    a.first->set_text("Changed");
    a.context.close();
    EXPECT_TRUE(ui_wants_frame()) << "a change from outside the frame";
    // One frame without input is enough to use up the request.
    frame({});
    EXPECT_FALSE(ui_wants_frame());
    queue_event(mouse_motion(5, 5));
    EXPECT_TRUE(ui_wants_frame()) << "queued input";
    for (int i = 0; i < 20 && ui_wants_frame(); ++i) frame({});
    EXPECT_FALSE(ui_wants_frame());
    queue_ui_notice({"Header", "Text"});
    EXPECT_TRUE(ui_wants_frame()) << "a notice to show";
    UiNotice notice;
    // The notice is handed out once: the first take removes it and the second finds nothing.
    EXPECT_TRUE(take_ui_notice(notice));
    EXPECT_EQ(notice.text, "Text");
    EXPECT_FALSE(take_ui_notice(notice));
}

TEST_F(Frame, ShowingTwiceIsReportedAndOneHideRemovesBoth) {
    Screen a;
    make(a);
    show_context(a.context);
    // Captured around the second call only, so the text can be compared whole.
    testing::internal::CaptureStdout();
    show_context(a.context);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[ERROR] Attemped to show the same context twice\n");
    // The second show is reported but still adds its entry; the one hide below must therefore
    // remove every entry of the context, not just the first it finds.
    EXPECT_EQ(ui_state->shown_contexts.size(), 2u);
    hide_context(a.context);
    EXPECT_TRUE(ui_state->shown_contexts.empty());
    EXPECT_FALSE(is_context_shown(a.context));
    testing::internal::CaptureStdout();
    hide_context(a.context);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ERROR] Attemped to hide a context that isn't shown\n");
}

TEST_F(Frame, MouseModeNeedsAFarMotionOrAClick) {
    Screen a;
    make(a);
    show_context(a.context);
    struct Step {
        const char* what;
        SDL_Event event;
        bool mouse_active;
    };
    // Order matters, as each step starts in the mode the last one left. The first key leaves mouse
    // mode, so the 99 and 100 steps test the limit itself, which is inclusive. In controller mode
    // even a far motion changes nothing, and only the click brings the mouse back.
    const Step steps[] = {
        {"a key: keyboard mode", key_down(SDLK_a), false},
        {"99 px away", mouse_motion(99, 0), false},
        {"100 px away", mouse_motion(100, 0), true},
        {"a key again", key_down(SDLK_a), false},
        {"a click", mouse_button(true), true},
        {"a D-pad button: controller mode", pad_button(12, true), false},
        {"a far motion in controller mode", mouse_motion(400, 300), false},
        {"a click in controller mode", mouse_button(true), true},
    };
    for (const Step& step : steps) {
        frame({step.event});
        EXPECT_EQ(is_mouse_active(), step.mouse_active) << step.what;
    }
    frame({mouse_button(true), key_down(SDLK_a)});
    EXPECT_FALSE(is_mouse_active()) << "a click and a key in one frame: keyboard wins";
    EXPECT_FALSE(is_controller_active());
}

TEST_F(Frame, KeyboardInputFocusesTheFirstFocusableElementAndMouseModeDropsIt) {
    Screen a;
    make(a);
    // Takes back the autofocus make() gave the second button, so that the fallback to the first
    // one is what gets tested.
    a.context.set_autofocus_element(nullptr);
    show_context(a.context);
    frame({key_down(SDLK_a)});
    a.context.open();
    EXPECT_EQ(a.context.get_focused_element(), a.first) << "no autofocus attribute, nothing hovered: the first";
    a.context.close();
    frame({mouse_button(true)});
    EXPECT_EQ(rml()->GetFocusElement() == a.first->get_base(), false) << "entering mouse mode drops the focus";
    EXPECT_EQ(find_autofocus_element(a.context.get_document()), a.first->get_base());
    // With the attribute set, the second button wins although the first comes earlier in the
    // document.
    a.second->get_base()->SetAttribute("autofocus", true);
    EXPECT_EQ(find_autofocus_element(a.context.get_document()), a.second->get_base());
}

TEST_F(Frame, ADPadHeldRepeatsAfterHalfASecondThenEvery50Ms) {
    Screen a;
    make(a);
    Element* list = a.first->get_parent();
    a.context.open();
    // Six more buttons make eight, so the focus has room to move on and a stop at index 3 can't be
    // the end of the list.
    for (int i = 0; i < 6; ++i) a.context.create_element<Button>(list, "x", ButtonStyle::Primary, 32);
    a.context.close();
    show_context(a.context);
    ASSERT_TRUE(a.first->focus());
    // The focused element's place in the list. The context is opened just for the question and
    // closed again before the next frame; a focus outside the list would give the number of
    // children, 8.
    auto index = [&] {
        a.context.open();
        Element* f = a.context.get_focused_element();
        a.context.close();
        const auto& c = list->get_children();
        return int(std::find(c.begin(), c.end(), f) - c.begin());
    };
    // Times are measured from the press at t0. The half second is 5000000 units: at 4900000
    // nothing moves, at 5000000 the first repeat comes, at 5400000 nothing, and at 5500000 the
    // second repeat.
    const uint64_t t0 = 100 * kSecond;
    frame({pad_button(12, true)}, t0); // D-pad down
    EXPECT_EQ(index(), 1);
    frame({}, t0 + kSecond * 49 / 100);
    EXPECT_EQ(index(), 1) << "nothing before half a second";
    frame({}, t0 + kSecond / 2);
    EXPECT_EQ(index(), 2);
    frame({}, t0 + kSecond / 2 + kSecond * 4 / 100);
    EXPECT_EQ(index(), 2);
    frame({}, t0 + kSecond / 2 + kSecond * 5 / 100);
    EXPECT_EQ(index(), 3) << "then every 50 ms";
    // The release comes 450 ms after the last repeat, yet the index is still 3 afterwards, so the
    // frame that brings the release adds no overdue repeats.
    frame({pad_button(12, false)}, t0 + kSecond);
    frame({}, t0 + 2 * kSecond);
    EXPECT_EQ(index(), 3) << "released: no more repeats";
}

TEST_F(Frame, AStickPressesOnceUntilItComesBack) {
    Screen a;
    make(a);
    Element* list = a.first->get_parent();
    a.context.open();
    for (int i = 0; i < 3; ++i) a.context.create_element<Button>(list, "x", ButtonStyle::Primary, 32);
    a.context.close();
    show_context(a.context);
    ASSERT_TRUE(a.first->focus());
    auto focused = [&] {
        a.context.open();
        Element* f = a.context.get_focused_element();
        a.context.close();
        return f;
    };
    // No times are given here, so frames are 100 ns apart and a move can only come from a new
    // press, not from a repeat.
    frame({stick(SDL_CONTROLLER_AXIS_LEFTY, 0.8f)});
    EXPECT_EQ(focused(), a.second);
    frame({stick(SDL_CONTROLLER_AXIS_LEFTY, 0.9f), stick(SDL_CONTROLLER_AXIS_LEFTY, 0.3f),
           stick(SDL_CONTROLLER_AXIS_LEFTY, 0.7f)});
    EXPECT_EQ(focused(), a.second) << "not below 0.15 yet: no second press";
    // Both positions arrive in one frame: 0.1 arms the stick again and 0.6 presses it, so the
    // events have to be handled one by one and not just by the last value.
    frame({stick(SDL_CONTROLLER_AXIS_LEFTY, 0.1f), stick(SDL_CONTROLLER_AXIS_LEFTY, 0.6f)});
    EXPECT_EQ(focused(), list->get_children()[2]);
    EXPECT_TRUE(is_controller_active());
}

} // namespace
} // namespace zarnui::test
