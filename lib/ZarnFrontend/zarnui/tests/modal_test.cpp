// The tabbed modal: lazy tab content, vetoes on switching and closing, stepping between enabled
// tabs, menu actions and the prompt bar.
#include "zarnui/modal.hpp"

#include "ui_fixture.hpp"

#include "zarnui/ui_frame.hpp"

#include "zarninput/devices.hpp"
#include "zarninput/zarninput.hpp"

namespace zarnui::test {
namespace {

class Modals : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        modal = TabbedModal::create(ModalType::Normal);
        modal->context.open();
        for (const char* id : {"general", "graphics", "sound"}) {
            modal->add_tab(
                std::string("Tab ") + id, id,
                [this, id](ContextId c, Element* parent) {
                    built.push_back(id);
                    c.create_element<Label>(parent, id, LabelStyle::Normal);
                },
                [this, id](TabCloseContext why) {
                    asked.push_back(std::string(id) + (why == TabCloseContext::SwitchTab ? " switch" : " close"));
                    return !(veto == id);
                },
                nullptr);
        }
        modal->set_active_tab(0);
        modal->context.close();
    }
    // One update pass of the modal's context, as the frame runs it.
    void pass() {
        modal->context.open();
        modal->context.process_updates();
        modal->context.close();
    }
    void act(const std::function<void()>& f) {
        modal->context.open();
        f();
        modal->context.close();
    }
    TabbedModal* modal = nullptr;
    std::vector<std::string> built, asked;
    std::string veto;
};

TEST_F(Modals, TabsAreBuiltLazilyAndAskedBeforeLeaving) {
    EXPECT_EQ(modal->current_tab, -1) << "current only once opened";
    act([&] { modal->open(); });
    EXPECT_TRUE(is_context_shown(modal->context));
    EXPECT_EQ(modal->current_tab, 0);
    EXPECT_TRUE(built.empty()) << "content waits for the next update";
    pass();
    EXPECT_EQ(built, (std::vector<std::string>{"general"}));
    struct Step {
        const char* what;
        std::function<void()> act;
        int current;
        int highlighted;
        const char* built;
        const char* asked;
    };
    const Step steps[] = {
        {"next tab",
         [&] {
             modal->handle_event({EventType::MenuAction, EventMenuAction{MenuAction::TabRight}});
         },
         1, 1, "general graphics", "general switch"},
        {"vetoed switch", [&] { veto = "graphics", modal->set_active_tab(2); }, 1, 1, "general graphics",
         "general switch graphics switch"},
        {"previous from the first wraps",
         [&] {
             veto.clear(), modal->set_active_tab(0),
                 modal->handle_event({EventType::MenuAction, EventMenuAction{MenuAction::TabLeft}});
         },
         2, 2, "general graphics sound", "general switch graphics switch graphics switch general switch"},
        {"disabled tabs are skipped",
         [&] {
             modal->set_tab_enabled("general", false),
                 modal->handle_event({EventType::MenuAction, EventMenuAction{MenuAction::TabRight}});
         },
         1, 1, "general graphics sound graphics",
         "general switch graphics switch graphics switch general switch sound switch"},
        {"returning rebuilds from scratch", [&] { modal->set_active_tab_by_id("sound"); }, 2, 2,
         "general graphics sound graphics sound",
         "general switch graphics switch graphics switch general switch sound switch graphics switch"},
        {"unknown id", [&] { modal->set_active_tab_by_id("nothing"); }, 2, 2, "general graphics sound graphics sound",
         "general switch graphics switch graphics switch general switch sound switch graphics switch"},
    };
    auto joined = [](const std::vector<std::string>& v) {
        std::string s;
        for (const auto& x : v) s += (s.empty() ? "" : " ") + x;
        return s;
    };
    for (const Step& s : steps) {
        act(s.act);
        pass();
        EXPECT_EQ(modal->current_tab, s.current) << s.what;
        EXPECT_EQ(modal->tab_set->get_active_tab(), s.highlighted) << s.what;
        EXPECT_EQ(joined(built), s.built) << s.what;
        EXPECT_EQ(joined(asked), s.asked) << s.what;
    }
    EXPECT_EQ(modal->body->get_children().size(), 1u) << "only the current tab's content";

    // Closing asks the current tab; a veto keeps the modal shown.
    bool closed = false;
    modal->set_on_close_callback([&] { closed = true; });
    veto = "sound";
    act([&] { EXPECT_FALSE(modal->close()); });
    EXPECT_TRUE(is_context_shown(modal->context));
    veto.clear();
    act([&] { modal->handle_event({EventType::MenuAction, EventMenuAction{MenuAction::Toggle}}); });
    EXPECT_FALSE(is_context_shown(modal->context));
    EXPECT_TRUE(closed);
    EXPECT_EQ(modal->get_display(), Display::None);

    // A tab chosen while closed: opening asks the old one first.
    asked.clear();
    act([&] { modal->set_active_tab_by_id("graphics"); });
    asked.clear();
    act([&] { modal->open(); });
    EXPECT_EQ(modal->current_tab, 1);
    EXPECT_EQ(joined(asked), "graphics switch");
}

TEST_F(Modals, ActionsAndThePromptBar) {
    int applied = 0;
    act([&] {
        modal->set_menu_action(
            MenuAction::Apply, [&] { ++applied; }, "");
        modal->handle_event({EventType::MenuAction, EventMenuAction{MenuAction::Apply}});
        modal->set_menu_action(
            MenuAction::Apply, [&] { applied += 10; }, "Apply");
        modal->handle_event({EventType::MenuAction, EventMenuAction{MenuAction::Apply}});
        modal->handle_event({EventType::MenuAction, EventMenuAction{MenuAction::Accept}}); // not registered: ignored
    });
    EXPECT_EQ(applied, 11) << "an unlabelled action works; a second registration replaces it";
    EXPECT_EQ(get_menu_action_input(MenuAction::Apply), 21);
    EXPECT_EQ(get_menu_action_input(MenuAction::None), 24);
    pass();
    // The labels shown follow the fixed order; which appear depends on the profile's bindings.
    std::vector<std::string> labels;
    for (Element* span : modal->prompt_bar->get_children()) {
        Rml::Element* first = span->get_base()->GetChild(0);
        labels.push_back(first != nullptr ? first->GetInnerRML() : "");
    }
    const std::vector<std::string> order = {"Back:", "Close:", "Previous Tab:", "Next Tab:", "Apply:"};
    size_t at = 0;
    for (const std::string& l : labels) {
        while (at < order.size() && order[at] != l) ++at;
        EXPECT_LT(at, order.size()) << l << " out of order or unknown";
    }
    auto prompt_lines = [&] {
        std::vector<std::string> lines;
        for (Element* span : modal->prompt_bar->get_children()) {
            std::string line;
            for (int i = 0; i < span->get_base()->GetNumChildren(); ++i)
                line += span->get_base()->GetChild(i)->GetInnerRML() + " ";
            lines.push_back(line);
        }
        return lines;
    };

    // Players not assigned yet (multi-player mode, player 0 without a device): the menus are worked
    // by keyboard meanwhile, so the bar shows player 0's keyboard keys. The defaults give Back, Previous
    // Tab and Next Tab a key a keyboard has besides F15 to F17, which stay hidden.
    zarninput::load_controls("/nonexistent/controls.json");
    ASSERT_EQ(zarninput::get_player_device(0, false), zarninput::InputDevice::None);
    act([&] { modal->open(); });
    pass();
    pass();
    EXPECT_EQ(modal->prompt_device, 1);
    const auto key = [](int scancode) { return zarninput::InputField{1, scancode}.to_string(); };
    EXPECT_EQ(prompt_lines(), (std::vector<std::string>{"Back: " + key(42) + " ", "Close: " + key(41) + " ",
                                                        "Previous Tab: " + key(75) + " ", "Next Tab: " + key(78) + " ",
                                                        "Apply: " + key(9) + " "}));
    act([&] { modal->close(); });

    // Single-player mode with the keyboard (the same profile here, rebound while the modal was shut: the
    // bar follows the bindings, not only a change of profile): the keyboard profile's key names. Back has a second
    // binding on F15, which is never shown; Accept (not registered) and Apply (no binding) show nothing.
    zarninput::set_single_player_mode(true);
    zarninput::load_controls("/nonexistent/controls.json"); // makes the single-player profiles
    const int profile = zarninput::get_sp_keyboard_profile_index();
    using G = zarninput::GameInput;
    const std::pair<G, std::vector<zarninput::InputField>> keys[] = {
        {G::ACCEPT_MENU, {{1, 40}}},   {G::BACK_MENU, {{1, 42}, {1, 106}}},     {G::TOGGLE_MENU, {{1, 41}}},
        {G::TAB_LEFT_MENU, {{1, 20}}}, {G::TAB_RIGHT_MENU, {{1, 8}, {1, 107}}}, {G::APPLY_MENU, {}}};
    for (const auto& [input, fields] : keys)
        for (size_t slot = 0; slot < 2; ++slot)
            zarninput::set_input_binding(profile, input, slot,
                                         slot < fields.size() ? fields[slot] : zarninput::InputField{0, 0});
    act([&] { modal->open(); });
    pass();
    pass();
    labels.clear();
    for (Element* span : modal->prompt_bar->get_children()) {
        std::string line;
        for (int i = 0; i < span->get_base()->GetNumChildren(); ++i)
            line += span->get_base()->GetChild(i)->GetInnerRML() + " ";
        labels.push_back(line);
    }
    zarninput::set_single_player_mode(false);
    EXPECT_EQ(modal->prompt_device, 1);
    const std::string backspace = zarninput::InputField{1, 42}.to_string(),
                      escape = zarninput::InputField{1, 41}.to_string(), q = zarninput::InputField{1, 20}.to_string(),
                      e = zarninput::InputField{1, 8}.to_string();
    EXPECT_EQ(labels, (std::vector<std::string>{"Back: " + backspace + " ", "Close: " + escape + " ",
                                                "Previous Tab: " + q + " ", "Next Tab: " + e + " "}));
}

// Over the game the overlay barely dims the picture: the prompts keep their contrast through the
// bar's own backdrop. Painted over white (a bright floor), the bar is dark while the overlay
// around the box lets the picture through.
TEST_F(Modals, ThePromptBarKeepsItsContrastOverABrightPicture) {
    act([&] { modal->open(); });
    pass();
    Rml::CpuRenderInterface cpu(640, 480);
    cpu.Clear(Rml::Colourb(255, 255, 255, 255));
    Rml::RenderInterface* before = rml()->GetRenderInterface();
    rml()->SetRenderInterface(&cpu);
    rml()->Update();
    rml()->Render();
    rml()->SetRenderInterface(before);
    const Rml::Vector2f at = modal->prompt_bar->get_base()->GetAbsoluteOffset(Rml::BoxArea::Border);
    const Rml::Vector2f size = modal->prompt_bar->get_base()->GetBox().GetSize(Rml::BoxArea::Border);
    ASSERT_GT(size.y, 0.0f);
    auto brightness = [&](int x, int y) {
        const Rml::Colourb c = cpu.GetPixel(x, y);
        return (int(c.red) + int(c.green) + int(c.blue)) / 3;
    };
    // Beside the prompts (the bar's left padding, half way down) and at the window's corner.
    EXPECT_LT(brightness(int(at.x) + 4, int(at.y + size.y / 2)), 48) << "the bar lets the bright picture through";
    EXPECT_GT(brightness(2, 2), 200) << "the overlay around the box";
    act([&] { modal->close(); });
}

} // namespace
} // namespace zarnui::test
