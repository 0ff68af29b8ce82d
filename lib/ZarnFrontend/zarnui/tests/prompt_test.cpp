// The shared prompt: its three kinds, which callback each button and each replacement runs, and
// the confirm and cancel paths pressed through the frame's keys.
#include "zarnui/prompt.hpp"

#include "synthetic_input.hpp"

#include "platform/files.hpp"
#include "zarn/config/config.hpp"
#include "zarn/game.hpp"
#include "zarnui/theme.hpp"
#include "zarnui/ui_state.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace zarnui::test {
namespace {

// Drives the one shared prompt through its public functions and reads back what is visible.
// Callbacks append to log, so a test can tell which answer ran and in what order. Key presses go
// through frame(), texts come from text(), and the visible buttons are summed up by
// shown_buttons().
class Prompts : public UiTest {
protected:
    // The base set-up has to run first, as the prompt's elements are built inside the UI state.
    // The handles are fetched after init_prompt_elements() and kept for the whole test.
    void SetUp() override {
        UiTest::SetUp();
        init_prompt_elements();
        p = get_prompt_elements();
    }
    // Runs one input frame: events are queued, the toolkit is updated so that input meets current
    // state, input is processed at a time one higher than before, and a second update applies what
    // the callbacks changed.
    void frame(std::initializer_list<SDL_Event> events) {
        for (const SDL_Event& e : events) queue_event(e);
        rml()->Update();
        process_ui_input(++clock);
        rml()->Update();
    }
    // Applies pending element changes in an open/close pair of its own before reading, so callers
    // here use it while the context is closed. The result is markup, not plain text: a literal <
    // comes back as &lt;.
    std::string text(Element* e) {
        p.context.open();
        p.context.process_updates();
        p.context.close();
        return e->get_base()->GetInnerRML();
    }
    // The row is asked first because a hidden row hides its buttons whatever their own display
    // says. The space after "confirm" joins the two names, giving "confirm cancel". Display is
    // read even when the prompt is hidden, so a closed question still reports both buttons.
    std::string shown_buttons() {
        if (p.button_row->get_display() == Display::None) return "none";
        std::string s;
        if (p.confirm->get_display() != Display::None) s += "confirm ";
        if (p.cancel->get_display() != Display::None) s += "cancel";
        return s;
    }
    PromptElements p;
    uint64_t clock = 1;
    std::vector<std::string> log;
};

TEST_F(Prompts, ConfirmCancelAndReplacement) {
    // The last argument picks the focused button: 0 is confirm, 1 is cancel, which is what Return
    // then presses. The callbacks keep the name as a bare pointer, which holds because each caller
    // passes a string literal.
    auto question = [&](const char* name, int focus) {
        open_prompt(
            std::string("Q ") + name, "Sure?", "Yes", "No", [this, name] { log.push_back(std::string("yes ") + name); },
            [this, name] { log.push_back(std::string("no ") + name); }, ButtonStyle::Danger, ButtonStyle::Tertiary,
            focus);
    };
    // The log field is the whole log expected so far, not just what the step adds, so a callback
    // that runs twice or too early fails at the step where it happens.
    struct Step {
        const char* what;
        std::function<void()> act;
        bool shown;
        const char* buttons;
        std::vector<std::string> log;
    };
    // The steps share one prompt and one log, so their order matters: each starts from the state
    // the step before left. Inserting or moving one changes the expected log of those after it.
    const Step steps[] = {
        {"a question, cancel focused", [&] { question("a", 1); }, true, "confirm cancel", {}},
        {"return presses cancel", [&] { frame({key_down(SDLK_RETURN)}); }, false, "confirm cancel", {"no a"}},
        {"a question, confirm focused", [&] { question("b", 0); }, true, "confirm cancel", {"no a"}},
        {"return presses confirm", [&] { frame({key_down(SDLK_RETURN)}); }, false, "confirm cancel", {"no a", "yes b"}},
        {"a notice without buttons",
         [&] { open_notification_prompt("Wait", "Working"); },
         true,
         "none",
         {"no a", "yes b"}},
        {"a question replaces it in place", [&] { question("c", 1); }, true, "confirm cancel", {"no a", "yes b"}},
        {"a one-button notice replaces the question: its cancel runs",
         [&] {
             // Question "c" is still open here, so replacing it counts as a refusal and logs "no
             // c" before the notice's own button is pressed. The single button is the cancel
             // button, hence "cancel" in the expected row.
             open_info_prompt(
                 "Done", "All <b>&</b>\nfine", "OK", [this] { log.push_back("ok"); }, ButtonStyle::Primary);
         },
         true,
         "cancel",
         {"no a", "yes b", "no c"}},
        {"its button", [&] { frame({key_down(SDLK_RETURN)}); }, false, "cancel", {"no a", "yes b", "no c", "ok"}},
        {"close_prompt on a notice runs nothing",
         [&] { open_notification_prompt("N", ""), close_prompt(); },
         false,
         "none",
         {"no a", "yes b", "no c", "ok"}},
        {"close_prompt while hidden does nothing",
         [&] { close_prompt(); },
         false,
         "none",
         {"no a", "yes b", "no c", "ok"}},
        {"close_prompt on a question runs its cancel",
         [&] { question("d", 0), close_prompt(); },
         false,
         "confirm cancel",
         {"no a", "yes b", "no c", "ok", "no d"}},
    };
    // The update after each action lets the changed display values take effect before visibility,
    // buttons and log are compared.
    for (const Step& s : steps) {
        s.act();
        rml()->Update();
        EXPECT_EQ(is_context_shown(p.context), s.shown) << s.what;
        EXPECT_EQ(shown_buttons(), s.buttons) << s.what;
        EXPECT_EQ(log, s.log) << s.what;
    }
    // A null callback is accepted for the button, and close_prompt() below runs with nothing to
    // call. The text mixes tags, an ampersand and a newline: the first two must come out escaped,
    // while the newline becomes a line break element.
    open_info_prompt("Done", "All <b>&</b>\nfine", "OK", nullptr, ButtonStyle::Primary);
    EXPECT_EQ(text(p.content), "All &lt;b&gt;&amp;&lt;/b&gt;<br/>fine") << "markup literal, line breaks kept";
    EXPECT_NE(text(p.cancel->label).find("OK"), std::string::npos);
    close_prompt();
}

// Return is pressed without moving the focus, so this also proves that the harmless answer is the
// default one.
TEST_F(Prompts, TheQuitQuestion) {
    open_quit_game_prompt();
    rml()->Update();
    EXPECT_EQ(text(p.header), "Are you sure you want to quit?");
    EXPECT_EQ(text(p.content), "Any progress since your last save will be lost.");
    EXPECT_NE(text(p.confirm->label).find("Quit"), std::string::npos);
    EXPECT_EQ(p.confirm->style, ButtonStyle::Danger);
    EXPECT_EQ(p.cancel->style, ButtonStyle::Tertiary);
    // The focused element is asked for with the context open, and compared with the cancel button
    // before the key is sent.
    p.context.open();
    EXPECT_EQ(p.context.get_focused_element(), p.cancel) << "Cancel is focused";
    p.context.close();
    frame({key_down(SDLK_RETURN)});
    EXPECT_FALSE(is_context_shown(p.context)) << "Cancel only hides the prompt";
}

// The box is opaque: a white screen behind it (the launcher's options, the game) does not show
// through; its pixels are the dialog's colour.
TEST_F(Prompts, TheBoxHidesWhatIsBehindIt) {
    // The white wall gets a context of its own, shown before the prompt so that it lies beneath
    // it. Any see-through part of the box would then mix white into the dialog's colour.
    ContextId behind = create_context();
    behind.open();
    auto* wall = behind.create_element<Element>(behind.get_root_element(), 0u, "div", false);
    wall->set_position(Position::Absolute);
    wall->set_inset(0, Unit::Dp);
    wall->set_background_color_from_theme(ThemeColor::White);
    behind.close();
    show_context(behind);
    open_info_prompt("Settings could not be read", "general.json could not be read.", "OK", nullptr,
                     ButtonStyle::Basic);
    update(behind);
    update(p.context);
    const Rml::CpuRenderInterface cpu = paint(rml(), 640, 480);
    Rml::Element* box = p.header->get_base()->GetParentNode();
    // Guards the scan below: a collapsed box would leave no pixels between the two limits, and an
    // empty scan finds no wrong colour.
    ASSERT_GT(box->GetBox().GetSize(Rml::BoxArea::Border).y, 100.0f) << "the box holds header, text and button";
    // From below the rounded corner down to the button row's rule.
    const float top = box->GetAbsoluteOffset(Rml::BoxArea::Border).y + 20;
    const float rule = p.button_row->get_base()->GetAbsoluteOffset(Rml::BoxArea::Border).y;
    EXPECT_EQ(column_not_of(cpu, box, top, rule, get_theme_color(ThemeColor::ModalOverlay)),
              std::vector<std::string>{});
    close_prompt();
}

// What the program cannot show in a window of its own (no message box here, a settings file that
// could not be read, a file kept aside) is shown in the prompt, one after the other, never over another prompt.
TEST_F(Prompts, NoticesTakeTurnsInThePrompt) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test processes running side by side out of each other's
    // folder; the removal that follows clears what an earlier run with the same id may have left.
    const fs::path dir = fs::temp_directory_path() / ("zarnui-notices-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    zarn::register_data_folder(dir);
    // The JSON breaks off after the key, so loading fails and leaves a notice to be shown later.
    std::ofstream(dir / "general.json") << "{\"rumble\": ";
    zarn::config::Config general("General", "general", false);
    general.load_config();
    std::ofstream(dir / "controls.json") << "{";
    platform::keep_file_aside(dir / "controls.json", "is not valid JSON");

    // With this variable set, message_box() writes its text to standard output, which is why the
    // capture starts before the call. The same text is also expected as a prompt notice further
    // down.
    setenv("ZARN_MESSAGE_BOX_LOG_ONLY", "1", 1);
    testing::internal::CaptureStdout();
    message_box("This is not a valid ROM file.");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ERROR] This is not a valid ROM file.\n");

    // A prompt that is already open keeps its place. Each later call of show_pending_notices()
    // shows one notice, and the next appears after that one is closed and the function is called
    // again.
    open_quit_game_prompt();
    show_pending_notices();
    EXPECT_EQ(text(p.header), "Are you sure you want to quit?") << "a notice waits for the open prompt";
    close_prompt();
    show_pending_notices();
    ASSERT_TRUE(is_context_shown(p.context));
    // The message box text comes first although it was raised last; the unreadable settings file
    // and the file kept aside follow in that order.
    EXPECT_EQ(text(p.header), "Error");
    EXPECT_EQ(text(p.content), "This is not a valid ROM file.");
    EXPECT_EQ(shown_buttons(), "cancel");
    frame({key_down(SDLK_RETURN)});
    EXPECT_FALSE(is_context_shown(p.context)) << "its one button closes it";
    show_pending_notices();
    ASSERT_TRUE(is_context_shown(p.context));
    EXPECT_EQ(text(p.header), "Settings could not be read");
    EXPECT_EQ(text(p.content), "general.json could not be read. It was kept aside: general.json as "
                               "general.json.damaged. The defaults are used.");
    close_prompt();
    show_pending_notices();
    ASSERT_TRUE(is_context_shown(p.context));
    EXPECT_EQ(text(p.header), "A file was kept aside");
    // Its quotes as the prompt's markup holds them.
    EXPECT_EQ(text(p.content), "&quot;controls.json&quot; is not valid JSON. It is kept unchanged as "
                               "&quot;controls.json.kept&quot;.");
    close_prompt();
    show_pending_notices();
    EXPECT_FALSE(is_context_shown(p.context)) << "nothing more to tell";
    // The test folder is unregistered before it is deleted, so later tests do not inherit a data
    // folder that is gone.
    zarn::register_data_folder({});
    fs::remove_all(dir);
}

} // namespace
} // namespace zarnui::test
