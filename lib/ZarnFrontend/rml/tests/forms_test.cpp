// Form controls driven by synthetic input: values, events and UTF-8 editing.
#include <gtest/gtest.h>

#include "Rml/Core.h"
#include "Rml/CpuRenderInterface.h"
#include "Rml/Elements.h"
#include "rml_test_util.h"

using namespace Rml;
using rmltest::Ui;

namespace {

// Records, in arrival order, the "value" parameter and the whole parameter dictionary of the
// events it hears, so a test can compare one complete sequence at its end. The tests declare it
// before their Ui, so it outlives the elements it listens to.
struct Changes : EventListener {
    std::vector<std::string> values;
    std::vector<EventDictionary> params;
    void ProcessEvent(Event& e) override {
        // The "?" fallback keeps an event without a value apart from one with an empty value,
        // which is what unchecking a box reports.
        values.push_back(e.GetParameter<std::string>("value", "?"));
        params.push_back(e.GetParameters());
    }
};

// The pointer arithmetic below relies on these sizes: a control 100px wide and 20px high has its
// centre 50px across and 10px down.
const char* css = "input, select, textarea { display: block; width: 100px; height: 20px; }"
                  "body { font-family: 'Inter Variable'; font-size: 14px; }";

// Sends a click through the context's own mouse input, aimed at the centre of the border box. The
// position comes from the last layout, so the tree must be up to date on entry; the update at the
// end keeps that true for the next click. The move has to come first, since the button calls carry
// no position.
void click(Ui& ui, Element* e) {
    Vector2f p = e->GetAbsoluteOffset(BoxArea::Border);
    Vector2f s = e->GetBox().GetSize(BoxArea::Border);
    ui.context->ProcessMouseMove(int(p.x + s.x / 2), int(p.y + s.y / 2), 0);
    ui.context->ProcessMouseButtonDown(0, 0);
    ui.context->ProcessMouseButtonUp(0, 0);
    ui.update();
}

} // namespace

TEST(Forms, TextInputEditsUtf8ByCharacter) {
    rmltest::load_inter();
    Changes ch;
    Ui ui(css, "<input id='t' type='text' value='ab'/>");
    auto* in = dynamic_cast<ElementFormControlInput*>(ui.get("t"));
    ASSERT_NE(in, nullptr);
    EXPECT_TRUE(in->IsClassSet("text"));
    in->AddEventListener("change", &ch);
    Context* c = ui.context;
    in->Focus();
    // An empty range sets the caret without selecting anything, here behind "ab".
    in->SetSelectionRange(2, 2);
    c->ProcessTextInput("ñ€");
    c->ProcessTextInput(0x1F600u); // four bytes
    EXPECT_EQ(in->GetValue(), "abñ€\xF0\x9F\x98\x80");
    c->ProcessKeyDown(Input::KI_BACK, 0); // removes the whole emoji
    EXPECT_EQ(in->GetValue(), "abñ€");
    c->ProcessKeyDown(Input::KI_LEFT, 0);
    c->ProcessKeyDown(Input::KI_LEFT, 0); // before ñ
    // Two steps left pass € and ñ, three and two bytes long, so the caret moves by characters.
    // Offset 2 is the same place in bytes and in characters, as a and b take one byte each.
    EXPECT_EQ(in->GetCursor(), 2u);
    c->ProcessKeyDown(Input::KI_DELETE, 0);
    EXPECT_EQ(in->GetValue(), "ab€");
    c->ProcessKeyDown(Input::KI_RIGHT, Input::KM_SHIFT); // select €
    EXPECT_EQ(in->GetSelectedText(), "€");
    // The typed text replaces the selected €, and the line feed and \x01 are filtered out, which
    // leaves "xy". The escape ends before the y because y is not a hex digit.
    c->ProcessTextInput("x\n\x01y"); // control characters are dropped
    EXPECT_EQ(in->GetValue(), "abxy");
    c->ProcessKeyDown(Input::KI_HOME, 0);
    // \xC3 opens a two-byte sequence whose second byte never comes.
    c->ProcessTextInput(std::string("\xC3", 1)); // a broken sequence inserts nothing
    EXPECT_EQ(in->GetValue(), "abxy");
    // One event for each edit that altered the value: two insertions, the backspace, the delete
    // and the replacement. Caret moves, selecting and the dropped broken byte report nothing.
    EXPECT_EQ(ch.values, (std::vector<std::string>{"abñ€", "abñ€\xF0\x9F\x98\x80", "abñ€", "ab€", "abxy"}));
    ui.get("t")->RemoveEventListener("change", &ch);
}

TEST(Forms, MaxLengthPasswordAndSubmit) {
    rmltest::load_inter();
    Changes submits;
    Ui ui(css, "<form id='f'><input id='p' type='password' name='pw' maxlength='3'/>"
               "<input type='checkbox' name='cb' value='yes' checked/><input type='checkbox' name='off'/>"
               "<input id='go' type='submit' name='go' value='Go'/></form>");
    ui.get("f")->AddEventListener("submit", &submits);
    auto* pw = dynamic_cast<ElementFormControlInput*>(ui.get("p"));
    pw->Focus();
    // With maxlength 3 the first three of these five characters stay. "éab" is four bytes long, so
    // a limit counted in bytes would have lost the b.
    ui.context->ProcessTextInput("éabcd");
    EXPECT_EQ(pw->GetValue(), "éab"); // three characters, not bytes
    // The display text holds one U+2022 bullet, three bytes in UTF-8, for each character of the
    // value, not for each byte.
    EXPECT_EQ(pw->GetDisplayText(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    ui.context->ProcessKeyDown(Input::KI_RETURN, 0); // Return in a field submits its form
    click(ui, ui.get("go"));
    ASSERT_EQ(submits.params.size(), 2u);
    // The comparison covers the whole dictionary, so the unchecked box "off" must be absent, and
    // so must "go" when Return did the submitting. The button's name and value are added only for
    // the second submit, where it was clicked.
    EventDictionary want{{"pw", String("éab")}, {"cb", String("yes")}};
    EXPECT_EQ(submits.params[0], want);
    want["go"] = String("Go");
    EXPECT_EQ(submits.params[1], want);
    ui.get("f")->RemoveEventListener("submit", &submits);
}

TEST(Forms, CheckboxRadioAndRange) {
    Changes ch;
    Ui ui(css, "<input id='c' type='checkbox'/><input id='r1' type='radio' name='g' value='1' checked/>"
               "<input id='r2' type='radio' name='g' value='2'/>"
               "<input id='s' type='range' min='0' max='10' step='2' value='4'/>");
    // One listener serves all four controls, so the final check also covers the order of events
    // between them.
    for (const char* id : {"c", "r1", "r2", "s"}) ui.get(id)->AddEventListener("change", &ch);
    auto in = [&](const char* id) { return dynamic_cast<ElementFormControlInput*>(ui.get(id)); };
    click(ui, in("c"));
    EXPECT_TRUE(in("c")->IsChecked());
    EXPECT_TRUE(in("c")->IsPseudoClassSet("checked"));
    click(ui, in("c"));
    EXPECT_FALSE(in("c")->IsChecked());
    click(ui, in("r2"));
    EXPECT_TRUE(in("r2")->IsChecked());
    EXPECT_FALSE(in("r1")->IsChecked());
    // A second click must neither uncheck the radio button nor send another event; the list at the
    // end holds a single "2".
    click(ui, in("r2")); // already checked: no change
    in("s")->Focus();
    ui.context->ProcessKeyDown(Input::KI_RIGHT, 0);
    // One press of the right key adds one step: 4 + 2 = 6.
    EXPECT_EQ(in("s")->GetValue(), "6");
    // Pressing at three quarters of the track: 7.5 snaps to the step.
    Vector2f p = in("s")->GetAbsoluteOffset(BoxArea::Content);
    ui.context->ProcessMouseMove(int(p.x + 75), int(p.y + 5), 0);
    ui.context->ProcessMouseButtonDown(0, 0);
    // 7.5 is 3.75 steps of 2 from the minimum, and the nearest whole step is 4, so the value is 8.
    // It is read before the button is released: the press alone sets it.
    EXPECT_EQ(in("s")->GetValue(), "8");
    // The pointer is now far outside the control, yet the drag still drives it, and the result is
    // held at max.
    ui.context->ProcessMouseMove(int(p.x + 500), int(p.y + 5), 0); // a drag past the end
    ui.context->ProcessMouseButtonUp(0, 0);
    EXPECT_EQ(in("s")->GetValue(), "10");
    // A checkbox without a value attribute reports "on" when checked and an empty string when
    // unchecked. The radio button r1 sends nothing when r2 takes its place.
    EXPECT_EQ(ch.values, (std::vector<std::string>{"on", "", "2", "6", "8", "10"}));
    for (const char* id : {"c", "r1", "r2", "s"}) ui.get(id)->RemoveEventListener("change", &ch);
}

TEST(Forms, SelectOpensChoosesAndReports) {
    Changes ch;
    Ui ui(css + std::string("option { display: block; height: 20px; }"),
          "<select id='s'><option value='a'>Alpha</option><option value='b' selected>Beta</option>"
          "<option value='c'>Gamma</option></select>");
    auto* s = dynamic_cast<ElementFormControlSelect*>(ui.get("s"));
    ASSERT_NE(s, nullptr);
    s->AddEventListener("change", &ch);
    EXPECT_EQ(s->GetNumOptions(), 3);
    EXPECT_EQ(s->GetNumChildren(), 0); // options live in the internal box
    EXPECT_EQ(s->GetValue(), "b");
    Element* shown = nullptr;
    // Passing true counts the internal children too. The plain count is 0, so a loop over it would
    // never reach the element that shows the chosen text.
    for (int i = 0; i < s->GetNumChildren(true); ++i)
        if (s->GetChild(i)->GetTagName() == "selectvalue") shown = s->GetChild(i);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetInnerRML(), "Beta");
    click(ui, s);
    EXPECT_TRUE(s->IsOpen());
    EXPECT_TRUE(shown->IsPseudoClassSet("checked"));
    // The option can be hit because the click that opened the box ended with an update, which gave
    // the options their positions.
    click(ui, s->GetOption(2));
    EXPECT_FALSE(s->IsOpen());
    EXPECT_EQ(s->GetValue(), "c");
    EXPECT_EQ(shown->GetInnerRML(), "Gamma");
    // Keyboard: open, up, Return.
    s->Focus();
    // The highlight starts at the current choice, "c" at index 2, so one Up lands on "b" and
    // Return takes it.
    s->SetOpen(true);
    ui.context->ProcessKeyDown(Input::KI_UP, 0);
    ui.context->ProcessKeyDown(Input::KI_RETURN, 0);
    EXPECT_EQ(s->GetValue(), "b");
    s->SetValue("a"); // no event for a value set by code
    EXPECT_EQ(s->GetSelection(), 0);
    EXPECT_EQ(ch.values, (std::vector<std::string>{"c", "b"}));
    // The select's options can be removed through it, as from any parent.
    Element* first = s->GetOption(0);
    EXPECT_NE(s->RemoveChild(first), nullptr);
    EXPECT_EQ(s->GetNumOptions(), 2);
    s->RemoveEventListener("change", &ch);
}

TEST(Forms, TextAreaTakesLineBreaksAndControlsPaint) {
    rmltest::load_inter();
    // White text on the black target cleared below lets a bright red channel stand for a drawn
    // glyph.
    Ui ui(css + std::string("input { color: #ffffff; }"),
          "<textarea id='ta'/><input id='t' type='text' value='WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW'/>", {200, 100});
    auto* ta = dynamic_cast<ElementFormControlTextArea*>(ui.get("ta"));
    ta->Focus();
    ui.context->ProcessTextInput("one");
    ui.context->ProcessKeyDown(Input::KI_RETURN, 0);
    ui.context->ProcessTextInput("two");
    // Home goes to the start of the second line, not of the whole value. The backspace then
    // removes the line break; at the very start it would have had nothing to delete.
    ui.context->ProcessKeyDown(Input::KI_HOME, 0);
    ui.context->ProcessKeyDown(Input::KI_BACK, 0);
    EXPECT_EQ(ta->GetValue(), "onetwo");
    // A long value stays within its field when drawn.
    CpuRenderInterface ri(200, 100);
    ui.context->SetRenderInterface(&ri);
    ui.get("t")->Focus();
    ui.update();
    ri.Clear({0, 0, 0, 255});
    ui.context->Render();
    Vector2f p = ui.get("t")->GetAbsoluteOffset(BoxArea::Border);
    int lit_inside = 0, lit_outside = 0;
    // Scans the 20 rows of the field. Column 100, right at its edge, is left out of both counts.
    for (int y = int(p.y); y < int(p.y) + 20; ++y) {
        for (int x = 0; x < 100; ++x) lit_inside += ri.GetPixel(x, y).red > 128;
        for (int x = 101; x < 200; ++x) lit_outside += ri.GetPixel(x, y).red > 128;
    }
    // Proves that text was painted at all; without it an empty picture would also pass the check
    // for stray pixels.
    EXPECT_GT(lit_inside, 50);
    EXPECT_EQ(lit_outside, 0);
    // ri is declared after ui and so destroyed before it; the context must let go of the pointer
    // first.
    ui.context->SetRenderInterface(nullptr);
}

namespace {
// Plays the part of the platform's clipboard. It sits at namespace scope because the plain
// functions below have no other way to reach it, so a test has to clear it before relying on its
// content.
String system_clipboard;
String get_system_clipboard() { return system_clipboard; }
void set_system_clipboard(const String& text) { system_clipboard = text; }
} // namespace

TEST(Forms, CutCopyAndPasteKeepCharactersWholeAndTheLimit) {
    rmltest::load_inter();
    Ui ui(css, "<input id='t' type='text' maxlength='6'/><input id='p' type='password'/>");
    auto* in = dynamic_cast<ElementFormControlInput*>(ui.get("t"));
    auto* pw = dynamic_cast<ElementFormControlInput*>(ui.get("p"));
    Changes ch;
    in->AddEventListener("change", &ch);
    SetClipboardHandlers(get_system_clipboard, set_system_clipboard);
    system_clipboard.clear();
    Context* c = ui.context;
    in->Focus();
    const int ctrl = Input::KM_CTRL;
    // One input and the state expected after it. A non-null text is typed and key and mods are
    // ignored; otherwise the key is pressed.
    struct Step {
        const char* what;
        int key, mods;
        const char* text;
        const char* value;
        const char* clipboard;
    };
    // The steps build on each other, so their order matters. The first paste brings 3 + 3 = 6
    // characters, exactly the limit although they take 12 bytes, and the next one changes nothing.
    // Cutting € leaves five, which makes room for the last paste.
    const Step steps[] = {
        {"type", 0, 0, "aé€", "aé€", ""},
        {"copy with nothing selected", Input::KI_C, ctrl, nullptr, "aé€", ""},
        {"select all", Input::KI_A, ctrl, nullptr, "aé€", ""},
        {"copy", Input::KI_C, ctrl, nullptr, "aé€", "aé€"},
        {"end", Input::KI_END, 0, nullptr, "aé€", "aé€"},
        {"paste", Input::KI_V, ctrl, nullptr, "aé€aé€", "aé€"},
        {"paste at the limit", Input::KI_V, ctrl, nullptr, "aé€aé€", "aé€"},
        {"select the last character", Input::KI_LEFT, Input::KM_SHIFT, nullptr, "aé€aé€", "aé€"},
        {"cut", Input::KI_X, ctrl, nullptr, "aé€aé", "€"},
        {"v without ctrl is not a paste", Input::KI_V, 0, nullptr, "aé€aé", "€"},
        {"home, paste", Input::KI_HOME, 0, nullptr, "aé€aé", "€"},
        {"", Input::KI_V, ctrl, nullptr, "€aé€aé", "€"},
    };
    for (const Step& s : steps) {
        if (s.text != nullptr)
            c->ProcessTextInput(s.text);
        else
            c->ProcessKeyDown(Input::KeyIdentifier(s.key), s.mods);
        EXPECT_EQ(in->GetValue(), s.value) << s.what;
        EXPECT_EQ(system_clipboard, s.clipboard) << s.what;
    }
    // Typing, the first paste, the cut and the last paste changed the value; the paste at the
    // limit did not, so it is not reported.
    EXPECT_EQ(ch.values, (std::vector<std::string>{"aé€", "aé€aé€", "aé€aé", "€aé€aé"}));
    // A long paste is cut at the limit on a character boundary, broken bytes and line breaks dropped.
    system_clipboard = std::string(5000, 'x') + "\xC3";
    in->SetValue("ü");
    // "ü" is one character in two bytes, so 2 is the end of the value. Five more characters fit
    // under the limit of six.
    in->SetSelectionRange(2, 2);
    c->ProcessKeyDown(Input::KI_V, ctrl);
    EXPECT_EQ(in->GetValue(), "üxxxxx");
    system_clipboard = "\xF0\x9F\x98\x80\r\n\xF0\x9F\x98\x80";
    in->SetValue("");
    c->ProcessKeyDown(Input::KI_V, ctrl);
    EXPECT_EQ(in->GetValue(), "\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
    // A password field pastes but never copies or cuts out its text.
    pw->Focus();
    system_clipboard = "secret";
    c->ProcessKeyDown(Input::KI_V, ctrl);
    c->ProcessKeyDown(Input::KI_A, ctrl);
    c->ProcessKeyDown(Input::KI_X, ctrl);
    EXPECT_EQ(pw->GetValue(), "secret");
    // The value staying in place is what shows that the cut was refused. The clipboard already
    // held the same text, so it is emptied before the copy, where a write would show.
    EXPECT_EQ(system_clipboard, "secret");
    system_clipboard.clear();
    c->ProcessKeyDown(Input::KI_C, ctrl);
    EXPECT_EQ(system_clipboard, "");
    // Without handlers the fields share a clipboard of their own.
    SetClipboardHandlers(nullptr, nullptr);
    in->Focus();
    in->SetValue("ab");
    in->SetSelectionRange(0, 1);
    c->ProcessKeyDown(Input::KI_C, ctrl);
    in->SetSelectionRange(2, 2);
    c->ProcessKeyDown(Input::KI_V, ctrl);
    EXPECT_EQ(in->GetValue(), "aba");
    in->RemoveEventListener("change", &ch);
}

// The checkbox below the select gives Down somewhere else to go, so the focus check can tell a
// moved highlight from a moved focus.
TEST(Forms, KeysInAnOpenSelectStayInItsBox) {
    Changes ch;
    Ui ui(css + std::string("option { display: block; height: 20px; }"),
          "<select id='s'><option value='a'>A</option><option value='b'>B</option></select>"
          "<input id='below' type='checkbox'/>");
    auto* s = dynamic_cast<ElementFormControlSelect*>(ui.get("s"));
    s->AddEventListener("change", &ch);
    s->Focus();
    Context* c = ui.context;
    c->ProcessKeyDown(Input::KI_RETURN, 0); // Return on a closed select clicks it open
    EXPECT_TRUE(s->IsOpen());
    c->ProcessKeyDown(Input::KI_DOWN, 0); // moves the highlight, not the focus
    EXPECT_EQ(c->GetFocusElement(), s);
    c->ProcessKeyDown(Input::KI_RETURN, 0); // chooses and closes, without reopening
    EXPECT_FALSE(s->IsOpen());
    EXPECT_EQ(s->GetValue(), "b");
    c->ProcessKeyDown(Input::KI_RETURN, 0); // closed again: Return clicks it as before
    EXPECT_TRUE(s->IsOpen());
    c->ProcessKeyDown(Input::KI_ESCAPE, 0);
    EXPECT_FALSE(s->IsOpen());
    // Opening the box again and leaving it with Escape reports nothing; the one event is the
    // choice of "b".
    EXPECT_EQ(ch.values, (std::vector<std::string>{"b"}));
    s->RemoveEventListener("change", &ch);
}
