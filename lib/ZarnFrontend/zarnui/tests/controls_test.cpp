// Every control of a settings page under input as the user gives it: SDL mouse, keyboard, text and
// controller events through the frame's routing, each step with the value it leaves and the
// callbacks it runs.
#include "synthetic_input.hpp"

#include "zarnui/radio.hpp"
#include "zarnui/select.hpp"
#include "zarnui/slider.hpp"
#include "zarnui/text_input.hpp"
#include "zarnui/toggle.hpp"

#include "zarninput/zarninput.hpp"

#include <Rml/Elements.h>

#include <functional>

namespace zarnui::test {
namespace {

// One action and the state expected after it. The list of reports is cumulative, because the log
// is not cleared between steps: a step that should report nothing repeats the list of the step
// before, so a missing callback and a surplus one both fail.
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
        // The steps build on one another: each starts from the state the one before it left, so
        // they can't be reordered or run alone. A failed expectation doesn't stop the loop, and
        // the label in its message tells which step it was.
        for (const Step& s : steps) {
            // The action runs before the context is opened, because it may run frames or open the
            // context itself through in_context. For the same reason `read` and `check` must not
            // call in_context: the context is already open around them.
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
    // Turns a fraction of the client width into an x position: 0 is the left edge, 0.5 the middle,
    // and a value above 1 lies outside to the right, which the slider drag uses with 1.5.
    float left_of(Element* e, float fraction) {
        return e->get_base()->GetAbsoluteLeft() + e->get_base()->GetClientWidth() * fraction;
    }
    float middle_y(Element* e) { return e->get_base()->GetAbsoluteTop() + e->get_base()->GetClientHeight() / 2; }
    std::vector<std::string> log;
};

// Prints without trailing zeros, so 35.0 becomes "35" and the expected values can be written as
// short strings.
std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

TEST_F(Controls, SliderByClickDragKeysAndPad) {
    Element* column = page();
    auto* slider = context.create_element<Slider>(column, SliderType::Number);
    auto* other = context.create_element<Button>(column, "Other", ButtonStyle::Primary, 48u);
    // With a step of 5 a click at 33 % gives 33 / 5 = 6.6, rounded to 7 steps, so 35. The step
    // also absorbs the fraction of a pixel lost when positions are cut to int.
    slider->set_step(5);
    slider->add_value_changed_callback([&](double v) { log.push_back(num(v)); });
    show();
    EXPECT_EQ(slider->value_label->get_base()->GetInnerRML(), "50");
    auto at = [&](float f) { return left_of(slider->track, f); };
    const float y = middle_y(slider->track);
    // The button event is given no position, so the motion goes first, in a frame of its own, and
    // the press then falls where the pointer already is. The comma keeps that order.
    auto press = [&](float x) { frame({mouse_motion(int(x), int(y))}), frame({mouse_button(true)}); };
    auto release = [&] { frame({mouse_button(false)}); };
    auto move = [&](float x) { frame({mouse_motion(int(x), int(y))}); };
    // A press on the track sets the value at once and the drag reports each new value: 10 at the
    // press, 50 and 80 on the way, then 100, because 150 % is held to the maximum. The release
    // adds no report, and neither does input that leaves the value as it is, such as Right at 100.
    const std::vector<Step> steps = {
        {"click at 33 %", [&] { press(at(0.33f)), release(); }, "35", {"35"}},
        {"again at the same spot", [&] { press(at(0.33f)), release(); }, "35", {"35"}},
        {"click the thumb: focus only",
         [&] { in_context([&] { other->focus(); }), click(slider->thumb); },
         "35",
         {"35"}},
        {"drag from 10 % past the end",
         [&] { press(at(0.1f)), move(at(0.5f)), move(at(0.8f)), move(at(1.5f)), release(); },
         "100",
         {"35", "10", "50", "80", "100"}},
        {"right at the maximum", [&] { frame({key_down(SDLK_RIGHT)}); }, "100", {"35", "10", "50", "80", "100"}},
        {"left", [&] { frame({key_down(SDLK_LEFT)}); }, "95", {"35", "10", "50", "80", "100", "95"}},
        {"d-pad left",
         [&] {
             // Press and release come in the same frame and still count as one move: 95 goes down
             // by one step of 5 to 90.
             frame({pad_button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true),
                    pad_button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false)});
         },
         "90",
         {"35", "10", "50", "80", "100", "95", "90"}},
        {"set from code: no callback",
         [&] { in_context([&] { slider->set_value(20); }); },
         "20",
         {"35", "10", "50", "80", "100", "95", "90"}},
        {"disabled: clicks do nothing",
         [&] { in_context([&] { slider->set_enabled(false); }), click(slider->track, 0.9f); },
         "20",
         {"35", "10", "50", "80", "100", "95", "90"}},
    };
    run(
        steps, [&] { return num(slider->value); },
        [&](const Step& s) {
            // The value read through get_input_value must match the slider's own and must be a
            // double: std::get throws if the variant holds another type.
            EXPECT_EQ(std::get<double>(slider->get_input_value()), slider->value) << s.what;
            // A std::string is needed to compare the text and not the pointer. The two steps are
            // picked by label, so a changed label has to be changed here too, or the focus is no
            // longer checked.
            const std::string what = s.what;
            if (what == "click the thumb: focus only" || what == "d-pad left") {
                EXPECT_EQ(context.get_focused_element(), slider) << what;
            }
        });
}

// Records the menu actions that reach it from its focused children.
class ActionLog : public Element {
public:
    // The mask asks for menu actions. The vector is held by reference, so the test can read and
    // clear it between key presses.
    ActionLog(ResourceId rid, Element* parent, std::vector<MenuAction>& into)
        : Element(rid, parent, Events::MenuAction, "div", false), actions(into) {}
    void process_event(const Event& event) override {
        // The type is tested first because std::get throws when the payload holds something else.
        if (event.type == EventType::MenuAction) actions.push_back(std::get<EventMenuAction>(event.payload).action);
    }
    std::vector<MenuAction>& actions;
};

TEST_F(Controls, KeysBoundToBackAndTabsActInTheMenusButNotWhileTyping) {
    // No file is expected at this path, so the test starts from the default bindings and not from
    // saved ones.
    zarninput::load_controls("/nonexistent/controls.json");
    std::vector<MenuAction> actions;
    auto* log_box = context.create_element<ActionLog>(page(), actions);
    auto* button = context.create_element<Button>(log_box, "Button", ButtonStyle::Primary, 48u);
    auto* input = context.create_element<TextInput>(log_box, true);
    show();
    in_context([&] { button->focus(); });
    // The keyboard defaults: Backspace, Page Up and Page Down; Return keeps its own action.
    frame({key_down(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE)});
    frame({key_down(SDLK_PAGEUP, SDL_SCANCODE_PAGEUP)});
    frame({key_down(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN)});
    frame({key_down(SDLK_RETURN, SDL_SCANCODE_RETURN)});
    EXPECT_EQ(actions, (std::vector<MenuAction>{MenuAction::Back, MenuAction::TabLeft, MenuAction::TabRight,
                                                MenuAction::Accept}));
    // A rebinding moves the action with it.
    const int profile = zarninput::get_player_profile_index(0, zarninput::InputDevice::Keyboard);
    zarninput::set_input_binding(profile, zarninput::GameInput::BACK_MENU, 1, {1, SDL_SCANCODE_X});
    actions.clear();
    // The old key is pressed first to show that its binding is gone: if Backspace and X both
    // acted, the list would hold two Backs instead of one.
    frame({key_down(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE)});
    frame({key_down(SDLK_x, SDL_SCANCODE_X)});
    EXPECT_EQ(actions, (std::vector<MenuAction>{MenuAction::Back}));
    // In a text field the key edits the text.
    in_context([&] { input->set_text("ab"); });
    click(input, 0.9f);
    actions.clear();
    // X is bound to Back by now, yet it must raise no action while the field has the focus. It is
    // sent as a key without a text event, so it inserts nothing either; Backspace then takes the
    // "b" from "ab" and leaves "a".
    frame({key_down(SDLK_x, SDL_SCANCODE_X)});
    frame({key_down(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE)});
    EXPECT_TRUE(actions.empty());
    EXPECT_EQ(input->text, "a");
}

TEST_F(Controls, TextInputEditsMultiByteText) {
    Element* column = page();
    auto* input = context.create_element<TextInput>(column, true);
    auto* other = context.create_element<Button>(column, "Other", ButtonStyle::Primary, 48u);
    input->add_text_changed_callback([&](const std::string& t) { log.push_back(t); });
    std::vector<bool> focus;
    input->set_focus_callback([&](bool f) { focus.push_back(f); });
    // Set with the callback already registered; otherwise the empty log checked below would prove
    // nothing.
    input->set_text("añ");
    show();
    EXPECT_TRUE(log.empty()) << "text set from code is not reported";
    // Returns a closure, so key(k) can stand as a step's action while key(k)() presses the key at
    // once. A press moves over or deletes a character, not a byte: from the end of "añ€" two Lefts
    // pass the euro sign and ñ, and Delete then removes ñ.
    auto key = [&](SDL_Keycode k, uint16_t mods = 0) {
        return [this, k, mods] { frame({key_down(k, SDL_SCANCODE_UNKNOWN, mods)}); };
    };
    // Keeps the pointer and not a copy, so the text must outlive the steps, as the string literals
    // passed here do.
    auto type = [&](const char* t) { return [this, t] { frame({text_input(t)}); }; };
    // The caret starts at the end of the text set from code.
    const std::vector<Step> steps = {
        {"click into the field", [&] { click(input, 0.9f); }, "añ", {}},
        {"type a euro sign", type("€"), "añ€", {"añ€"}},
        {"type an emoji", type("\xF0\x9F\x98\x80"), "añ€\xF0\x9F\x98\x80", {"añ€", "añ€\xF0\x9F\x98\x80"}},
        {"backspace takes the whole emoji", key(SDLK_BACKSPACE), "añ€", {"añ€", "añ€\xF0\x9F\x98\x80", "añ€"}},
        {"left twice, then delete removes ñ",
         [&] { key(SDLK_LEFT)(), key(SDLK_LEFT)(), key(SDLK_DELETE)(); },
         "a€",
         {"añ€", "añ€\xF0\x9F\x98\x80", "añ€", "a€"}},
        {"home, type",
         [&] { key(SDLK_HOME)(), type("ü")(); },
         "üa€",
         {"añ€", "añ€\xF0\x9F\x98\x80", "añ€", "a€", "üa€"}},
        {"shift+right selects one character, typing replaces it",
         [&] { key(SDLK_RIGHT, KMOD_LSHIFT)(), type("<b>")(); },
         "ü<b>€",
         {"añ€", "añ€\xF0\x9F\x98\x80", "añ€", "a€", "üa€", "ü<b>€"}},
        {"select all, cut, paste twice",
         [&] {
             // Selecting all reports nothing. The cut reports the empty text, the first paste
             // brings the old text back, and the second adds it once more behind the first,
             // because the caret stays after what was pasted. Four key presses therefore add three
             // reports.
             key(SDLK_a, KMOD_LCTRL)(), key(SDLK_x, KMOD_LCTRL)(), key(SDLK_v, KMOD_LCTRL)(), key(SDLK_v, KMOD_LCTRL)();
         },
         "ü<b>€ü<b>€",
         {"añ€", "añ€\xF0\x9F\x98\x80", "añ€", "a€", "üa€", "ü<b>€", "", "ü<b>€", "ü<b>€ü<b>€"}},
        {"end, backspace at the end; delete at the end does nothing",
         [&] { key(SDLK_END)(), key(SDLK_BACKSPACE)(), key(SDLK_DELETE)(); },
         "ü<b>€ü<b>",
         {"añ€", "añ€\xF0\x9F\x98\x80", "añ€", "a€", "üa€", "ü<b>€", "", "ü<b>€", "ü<b>€ü<b>€", "ü<b>€ü<b>"}},
        {"return is not an edit",
         key(SDLK_RETURN),
         "ü<b>€ü<b>",
         {"añ€", "añ€\xF0\x9F\x98\x80", "añ€", "a€", "üa€", "ü<b>€", "", "ü<b>€", "ü<b>€ü<b>€", "ü<b>€ü<b>"}},
    };
    run(
        steps, [&] { return input->text; },
        [&](const Step& s) {
            EXPECT_EQ(input->get_base()->GetAttribute("value", std::string()), input->text)
                << s.what << ": field and copy agree";
        });
    // Markup typed or set stays characters: the field has no child elements.
    EXPECT_EQ(input->get_base()->GetNumChildren(), 0);
    // A single entry after all the steps means that the field never lost the focus on the way,
    // neither to the arrow keys nor to Return.
    EXPECT_EQ(focus, (std::vector<bool>{true}));
    const Rml::Colourb border = input->get_base()->GetLocalProperty(Rml::PropertyId::BorderTopColor)->GetColour();
    const uint8_t* primary = get_theme_color(ThemeColor::Primary);
    EXPECT_EQ(border, Rml::Colourb(primary[0], primary[1], primary[2], primary[3])) << "focused border";
    // No frame is run after this: the callback and the border colour must already have followed
    // the focus.
    in_context([&] { other->focus(); });
    EXPECT_EQ(focus, (std::vector<bool>{true, false}));
    const uint8_t* dim = get_theme_color(ThemeColor::TextA50);
    EXPECT_EQ(input->get_base()->GetLocalProperty(Rml::PropertyId::BorderTopColor)->GetColour(),
              Rml::Colourb(dim[0], dim[1], dim[2], dim[3]));
}

TEST_F(Controls, TextInputPastesLongTextUpToItsLimitAndMasksPasswords) {
    Element* column = page();
    auto* input = context.create_element<TextInput>(column, true);
    // With false the field shows bullets in place of its characters, while `text` still holds what
    // was typed.
    auto* secret = context.create_element<TextInput>(column, false);
    int calls = 0;
    input->add_text_changed_callback([&](const std::string&) { ++calls; });
    show();
    click(input);
    std::string euros;
    // The sign takes three bytes in UTF-8, so a limit counted in bytes would give another size
    // than the one expected below. The 100 extra characters must be cut off by the paste.
    for (int i = 0; i < TextInput::kMaxCharacters + 100; ++i) euros += "€";
    // Static, so the clipboard lambdas can reach it without a capture.
    static std::string clipboard;
    clipboard = euros;
    Rml::SetClipboardHandlers([] { return clipboard; }, [](const std::string& t) { clipboard = t; });
    frame({key_down(SDLK_v, SDL_SCANCODE_V, KMOD_LCTRL)});
    // The handlers are taken out again right after the paste, so that this long text is not left
    // as the clipboard for other tests.
    Rml::SetClipboardHandlers(nullptr, nullptr);
    in_context([&] { EXPECT_EQ(context.get_focused_element(), input); });
    EXPECT_EQ(input->text.size(), size_t(TextInput::kMaxCharacters) * 3) << "whole characters up to the limit";
    // The whole paste is one edit and one report, not one for each character.
    EXPECT_EQ(calls, 1);
    in_context([&] { input->set_text(euros); });
    EXPECT_EQ(input->text, euros) << "longer text from code is kept whole";
    // Back to mouse mode first: the switch itself drops focus.
    frame({mouse_motion(600, 400)});
    click(secret);
    frame({text_input("pé")});
    EXPECT_EQ(secret->text, "pé");
    // GetDisplayText belongs to this toolkit class; the cast gives null if the field is built on
    // another element, and the assertion then ends the test before it is used.
    auto* field = dynamic_cast<Rml::ElementFormControlInput*>(secret->get_base());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetDisplayText(), "\xE2\x80\xA2\xE2\x80\xA2") << "two characters, two bullets";
}

TEST_F(Controls, SelectByClickKeysAndPad) {
    Element* column = page();
    // The third numbers, 2, 2 and 7, differ from the positions 0, 1 and 2. The callback and
    // selected_index go by position, so choosing "x" logs "x 2" and not "x 7".
    const std::vector<SelectOption> entries = {{"Keyboard", "kb", 2}, {"Pad <b>one</b>", "pad", 2}, {"Other", "x", 7}};
    auto* select = context.create_element<Select>(column, entries, "kb");
    context.create_element<Button>(column, "Below", ButtonStyle::Primary, 48u); // a place Down could go
    select->add_option_selected_callback(
        [&](SelectOption& o, int i) { log.push_back(o.value + " " + std::to_string(i)); });
    show();
    auto* rml_select = dynamic_cast<Rml::ElementFormControlSelect*>(select->get_base());
    ASSERT_NE(rml_select, nullptr);
    auto option = [&](int i) { return select->option_elements[size_t(i)]; };
    auto key = [&](SDL_Keycode k) { return [this, k] { frame({key_down(k)}); }; };
    auto pad = [&](int b) { return [this, b] { frame({pad_button(b, true), pad_button(b, false)}); }; };
    // The first step does nothing, so it checks the state before any input: the option given at
    // construction is selected and was not reported. Choosing the option that is already selected
    // closes the box, again without a report.
    const std::vector<Step> steps = {
        {"the value given at construction", [] {}, "0 kb", {}},
        {"click opens", [&] { click(select); }, "0 kb open", {}},
        {"click the second option", [&] { click(option(1)); }, "1 pad", {"pad 1"}},
        {"open and choose the same one", [&] { click(select), click(option(1)); }, "1 pad", {"pad 1"}},
        {"return opens", [&] { in_context([&] { select->focus(); }), key(SDLK_RETURN)(); }, "1 pad open", {"pad 1"}},
        {"down, return", [&] { key(SDLK_DOWN)(), key(SDLK_RETURN)(); }, "2 x", {"pad 1", "x 2"}},
        {"d-pad: up, up, return",
         [&] {
             // Return opens the box at option 2, two presses of Up move to 1 and then 0, and
             // Return chooses. Passing option 1 reports nothing, so the log gains "kb 0" alone.
             key(SDLK_RETURN)(), pad(SDL_CONTROLLER_BUTTON_DPAD_UP)(), pad(SDL_CONTROLLER_BUTTON_DPAD_UP)(),
                 key(SDLK_RETURN)();
         },
         "0 kb",
         {"pad 1", "x 2", "kb 0"}},
        {"disabled: a click neither opens nor chooses",
         [&] { in_context([&] { select->set_enabled(false); }), click(select); },
         "0 kb",
         {"pad 1", "x 2", "kb 0"}},
    };
    run(
        steps,
        [&] {
            // Joins the control's own index with the toolkit's value, so the two falling out of
            // step shows as a wrong string, such as "1 kb" where "1 pad" is expected.
            std::string v = std::to_string(select->selected_index) + " " + rml_select->GetValue();
            return rml_select->IsOpen() ? v + " open" : v;
        },
        [&](const Step& s) {
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(option(i)->active, i == select->selected_index)
                    << s.what << ": only the chosen option is active";
            EXPECT_EQ(select->open, rml_select->IsOpen()) << s.what << ": the caret follows the box";
            const float turn = rml_select->IsOpen() ? 180.f : 0.f;
            // Stays 0 when the caret has no transform or none with a rotation, so a closed box
            // passes with either no transform or a turn of 0.
            float rotation = 0;
            if (auto t = select->caret->get_transform())
                for (const auto& p : t->GetPrimitives())
                    if (const auto* r = std::get_if<Rml::Transforms::Rotate2D>(&p)) rotation = r->angle.number;
            EXPECT_EQ(rotation, turn) << s.what;
        });
    // The shown entry is the option's text, markup and all, as characters.
    in_context([&] {
        // The last step left the control disabled. The option is then chosen by its value, "pad",
        // not by the text it shows.
        select->set_enabled(true);
        select->set_select_value("pad");
    });
    // Lets the toolkit bring the shown entry up to date before its content is read.
    rml()->Update();
    // The inner RML writes a literal angle bracket as an entity, whereas a parsed bold element
    // would appear as a tag, so finding the entities proves that the text was not read as markup.
    const Rml::String shown = select->get_select_child("selectvalue").get_base()->GetInnerRML();
    EXPECT_NE(shown.find("&lt;b&gt;one&lt;/b&gt;"), std::string::npos) << shown;
}

TEST_F(Controls, PillToggleRadioAndIconButtonByClickAndKeys) {
    Element* column = page();
    auto* pill = context.create_element<PillButton>(column, "Go", "icons/Plus.svg", ButtonStyle::Primary, 72);
    auto* toggle = context.create_element<Toggle>(column, ToggleSize::Large);
    auto* radio = context.create_element<Radio>(column);
    for (const char* o : {"A", "B", "C"}) radio->add_option(o);
    pill->add_pressed_callback([&] { log.push_back("pill"); });
    toggle->add_checked_callback([&](bool on) { log.push_back(on ? "on" : "off"); });
    radio->add_index_changed_callback([&](uint32_t i) { log.push_back("radio " + std::to_string(i)); });
    show();
    // Covers the toggle and the radio group; the pill keeps no state, so its presses show in the
    // log alone.
    auto state = [&] {
        return std::string(toggle->is_checked() ? "on" : "off") + " " + std::to_string(radio->get_index());
    };
    auto key = [&](SDL_Keycode k) { return [this, k] { frame({key_down(k)}); }; };
    // The radio step starts with a mouse motion, since the step before used a key and the switch
    // back to mouse mode drops the focus. Clicking the option that is already chosen reports
    // nothing.
    const std::vector<Step> steps = {
        {"click the pill", [&] { click(pill); }, "off 0", {"pill"}},
        {"return on the focused pill",
         [&] { in_context([&] { pill->focus(); }), key(SDLK_RETURN)(); },
         "off 0",
         {"pill", "pill"}},
        {"click the toggle", [&] { click(toggle); }, "on 0", {"pill", "pill", "on"}},
        {"return on the toggle",
         [&] { in_context([&] { toggle->focus(); }), key(SDLK_RETURN)(); },
         "off 0",
         {"pill", "pill", "on", "off"}},
        {"click the third radio option",
         [&] { frame({mouse_motion(600, 400)}), click(radio->options[2]); },
         "off 2",
         {"pill", "pill", "on", "off", "radio 2"}},
        {"click it again", [&] { click(radio->options[2]); }, "off 2", {"pill", "pill", "on", "off", "radio 2"}},
        {"disabled pill ignores a click",
         [&] { in_context([&] { pill->set_enabled(false); }), click(pill); },
         "off 2",
         {"pill", "pill", "on", "off", "radio 2"}},
    };
    run(steps, state);
    // The last step left the pill disabled: it is drawn at half opacity, and the focus property
    // keeps it from taking the focus.
    EXPECT_EQ(pill->get_base()->GetLocalProperty(Rml::PropertyId::Opacity)->GetFloat(), 0.5f);
    EXPECT_EQ(pill->get_base()->GetLocalProperty(Rml::PropertyId::Focus)->ToString(), "none");
}

} // namespace
} // namespace zarnui::test
