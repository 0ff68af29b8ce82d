/*
 * Checks the menu action tables, the event listeners made from attribute values, the hiding of
 * shown documents and the error box. No fixture is used, so each test sets up what it needs
 * itself. The one that needs a UI state expects none at its start, creates it and destroys it
 * again at its end.
 */
#include "zarnui/zarnui.hpp"

#include <gtest/gtest.h>

#include <Rml/Log.h>

#include <cstdio>
#include <cstdlib>

namespace {

using zarnui::MenuAction;

TEST(MenuActions, TableLookups) {
    struct Case {
        uint8_t key;
        MenuAction action;
        int32_t input;
        int32_t keycode;
    };
    // Each row follows one key through the lookups: key to action, action to game input, key to
    // SDL keycode. SDL builds the keycode of a key without a character as 0x40000000 plus its
    // scancode, so 0x4000006A carries scancode 106, and the three such rows give the range 106 to
    // 108 tested below.
    const Case cases[] = {
        {72, MenuAction::Accept, 19, 13},           {17, MenuAction::Apply, 21, 102},
        {121, MenuAction::Back, 20, 0x4000006A},    {81, MenuAction::Toggle, 18, 27},
        {122, MenuAction::TabLeft, 22, 0x4000006B}, {123, MenuAction::TabRight, 23, 0x4000006C},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zarnui::menu_action_from_key(c.key), c.action) << int(c.key);
        EXPECT_EQ(zarnui::menu_action_to_game_input(c.action), c.input) << int(c.key);
        EXPECT_EQ(zarnui::menu_action_mappings.at(c.key).sdl_keycode, c.keycode) << int(c.key);
    }
    // Fixes the table's size, so a new mapping needs a row above as well.
    EXPECT_EQ(zarnui::menu_action_mappings.size(), 6u);
    // A key next to a mapped one gives None, and None still has a game input of its own, 24.
    EXPECT_EQ(zarnui::menu_action_from_key(73), MenuAction::None);
    EXPECT_EQ(zarnui::menu_action_to_game_input(MenuAction::None), 24);
    for (int sc : {105, 106, 107, 108, 109})
        EXPECT_EQ(zarnui::is_synthetic_menu_scancode(sc), sc >= 106 && sc <= 108) << sc;
}

TEST(UiEventListeners, NameBeforeTheColonFindsTheCallback) {
    zarnui::UiEventListenerInstancer instancer;
    EXPECT_EQ(instancer.InstanceEventListener("open:launcher", nullptr), nullptr) << "the table starts empty";
    std::string got;
    instancer.callback_table["open"] = [&](const std::string& argument, Rml::Event&) { got = argument; };
    Rml::EventListener* l = instancer.InstanceEventListener("open:launcher:x", nullptr);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(instancer.InstanceEventListener("open:launcher:x", nullptr), l) << "cached per value";
    Rml::Event e;
    l->ProcessEvent(e);
    // The name ends at the first colon, and the callback gets the rest with that colon still in
    // front.
    EXPECT_EQ(got, ":launcher:x");
    Rml::EventListener* bare = instancer.InstanceEventListener("open", nullptr);
    ASSERT_NE(bare, nullptr);
    bare->ProcessEvent(e);
    // A value without a colon passes an empty argument; as got held other text before, this also
    // proves the callback ran.
    EXPECT_EQ(got, "");
}

TEST(UiState, DocumentsAndHidingEveryShownContext) {
    EXPECT_EQ(zarnui::create_rml_document(), nullptr) << "no UI state yet";
    zarnui::create_ui_state(640, 480);
    Rml::ElementDocument* a = zarnui::create_rml_document();
    Rml::ElementDocument* b = zarnui::create_rml_document();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetTagName(), "body");
    a->Show();
    b->Show();
    // Written straight into the list with made-up ids, so hiding has to work from the document
    // pointers alone.
    zarnui::ui_state->shown_contexts = {{1, a}, {2, b}};
    zarnui::hide_all_contexts();
    EXPECT_TRUE(zarnui::ui_state->shown_contexts.empty());
    // RmlUi applies changed properties in Update, so visibility is read only after it.
    zarnui::ui_state->rml_context->Update();
    EXPECT_FALSE(a->IsVisible());
    EXPECT_FALSE(b->IsVisible());
    zarnui::destroy_ui_state();
    EXPECT_EQ(zarnui::ui_state, nullptr);
}

TEST(ErrorBox, ReturnsAndEchoesTheText) {
    setenv("ZARN_MESSAGE_BOX_LOG_ONLY", "1", 1);
    zarnui::programconfig::set_program_name("Korvalis 64: Zarnforged");
    testing::internal::CaptureStdout();
    zarnui::message_box("Something failed");
    // Searched for rather than compared whole, so other output may surround the line.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[ERROR] Something failed\n"), std::string::npos);
}

} // namespace
