// The options page over a store of every option type: edits by mouse, keys and text through the
// frame reach the store, "Apply" saves them, and a page built again from the saved file shows them.
#include "zarnui/options_page.hpp"

#include "synthetic_input.hpp"

#include "zarn/game.hpp"

#include <filesystem>

namespace zarnui::test {
namespace {

using zarn::config::Config;
using zarn::config::ConfigOptionType;

// The order matters: the tests reach the page's rows by index, 0 for mode up to 3 for fast. Level
// starts at 50 and moves in steps of 5, and the markup in the first description is there for the
// check on literal text.
void fill(Config& c) {
    c.add_enum_option("mode", "Mode", "The <b>mode</b>", {{0, "low", "Low"}, {1, "mid", "Mid"}, {2, "high", "High"}},
                      0);
    c.add_number_option("level", "Level", "How loud", 0, 100, 5, 0, false, 50);
    c.add_option({"name", "Name", "Who", false, ConfigOptionType::String, zarn::config::StringOptionData{"Zarn"}});
    c.add_bool_option("fast", "Fast", "Go fast", false);
}

class OptionsPage : public SyntheticInputTest {
protected:
    void SetUp() override {
        SyntheticInputTest::SetUp();
        // The process id keeps runs in parallel apart, and anything left under the same name is
        // removed, so a test.json found later was written by this run.
        dir = std::filesystem::temp_directory_path() / ("zarnui-options-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        zarn::register_data_folder(dir);
        root->set_width(640, Unit::Px);
        root->set_height(480, Unit::Px);
    }
    // The interface goes first, then the data folder is unregistered, and only then is the
    // directory deleted, so nothing is still set to use it.
    void TearDown() override {
        SyntheticInputTest::TearDown();
        zarn::register_data_folder({});
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};

TEST_F(OptionsPage, EditsThroughInputAreSavedAndShownAgain) {
    // The last argument makes the store hold edits as temporary values until they are applied; the
    // page is given the same setting and so has a button for it.
    Config store("Test", "test", true);
    fill(store);
    auto* page = context.create_element<ConfigPageOptionsMenu>(root, &store, true);
    ASSERT_EQ(page->rows.size(), 4u);
    auto* mode = dynamic_cast<ConfigOptionEnum*>(page->rows[0]);
    auto* level = dynamic_cast<ConfigOptionNumber*>(page->rows[1]);
    auto* name = dynamic_cast<ConfigOptionString*>(page->rows[2]);
    auto* fast = dynamic_cast<ConfigOptionBool*>(page->rows[3]);
    // A row of another type gives a null pointer here, which ends the test before the pointers are
    // used.
    ASSERT_TRUE(mode && level && name && fast);
    ASSERT_NE(page->apply_button, nullptr);
    show();
    frame({});
    EXPECT_FALSE(page->apply_button->is_enabled()) << "nothing to apply yet";

    frame({mouse_motion(600, 470)});
    click(mode->radio->options[2]);
    EXPECT_TRUE(page->apply_button->is_enabled());
    // The button follows a comparison with the applied value, not a mark that something was
    // touched: 2 differs from 0 and enables it, 0 matches again and disables it.
    click(mode->radio->options[0]);
    EXPECT_FALSE(page->apply_button->is_enabled()) << "changed back to the applied value";
    click(mode->radio->options[1]);
    // The click gives the slider focus without changing its value; each Right then adds one step,
    // 50 to 55 to 60.
    click(level->slider->thumb);
    frame({key_down(SDLK_RIGHT)});
    frame({key_down(SDLK_RIGHT)});
    // A click near the right end puts the caret behind "Zarn". Backspace leaves "Zar" and the
    // typed letter makes "Zarö", whose last character takes two bytes in UTF-8 and has to survive
    // the file too.
    click(name->input, 0.95f);
    frame({key_down(SDLK_BACKSPACE)});
    frame({text_input("ö")});
    click(fast->toggle);
    EXPECT_EQ(store.get_temp_option_value("mode"), ConfigValue(uint32_t(1)));
    EXPECT_EQ(store.get_temp_option_value("level"), ConfigValue(60.0));
    EXPECT_EQ(store.get_temp_option_value("name"), ConfigValue(std::string("Zarö")));
    EXPECT_EQ(store.get_temp_option_value("fast"), ConfigValue(true));
    EXPECT_EQ(store.get_option_value("level"), ConfigValue(50.0)) << "waiting for Apply";

    click(page->apply_button);
    EXPECT_EQ(store.get_option_value("level"), ConfigValue(60.0));
    EXPECT_FALSE(store.has_unapplied_changes());
    EXPECT_FALSE(page->apply_button->is_enabled());
    ASSERT_TRUE(std::filesystem::exists(dir / "test.json"));

    // Reopening: a store read back from the file, and a page built on it.
    Config again("Test", "test", true);
    fill(again);
    // The new store starts from the defaults 0, 50, "Zarn" and false, so the values 1, 60, "Zarö"
    // and true seen below come from the file.
    again.load_config();
    hide_context(context);
    context.open();
    // The first page is removed before the second is built, so that root holds only the page over
    // the new store.
    root->clear_children();
    auto* shown = context.create_element<ConfigPageOptionsMenu>(root, &again, true);
    EXPECT_EQ(dynamic_cast<ConfigOptionEnum*>(shown->rows[0])->radio->get_index(), 1u);
    EXPECT_EQ(dynamic_cast<ConfigOptionNumber*>(shown->rows[1])->slider->value, 60.0);
    EXPECT_EQ(dynamic_cast<ConfigOptionString*>(shown->rows[2])->input->text, "Zarö");
    EXPECT_TRUE(dynamic_cast<ConfigOptionBool*>(shown->rows[3])->toggle->is_checked());
    context.close();
}

TEST_F(OptionsPage, DescriptionsRequestsAndTheApplyAction) {
    Config store("Now", "now", false);
    fill(store);
    // Level is to be disabled while fast is true; the toggle click further down triggers it.
    store.add_option_disabled_dependency("level", "fast", {true});
    auto* page = context.create_element<ConfigPageOptionsMenu>(root, &store, false);
    EXPECT_EQ(page->apply_button, nullptr) << "edits take effect at once";
    EXPECT_EQ(page->footer->get_display(), Display::None);
    // The pending updates run first so that the label holds the latest text. The result is RML
    // source, which is why literal angle brackets read as entities.
    auto text = [&] {
        context.process_updates();
        return page->description->get_base()->GetInnerRML();
    };
    page->rows[0]->handle_event({EventType::Hover, EventHover{true}});
    EXPECT_EQ(text(), "The &lt;b&gt;mode&lt;/b&gt;") << "plain text: markup shown literally";
    store.set_option_description("mode", "Changed");
    store.set_option_description("name", "Other");
    // Events are handed to the page directly and no frames run, so Update has to be sent by hand;
    // it is what makes the page work through the store's pending requests.
    page->handle_event({EventType::Update, {}});
    EXPECT_EQ(text(), "Changed") << "the shown description follows; another one does not replace it";
    page->handle_event({EventType::Hover, EventHover{false}});
    EXPECT_EQ(text(), "");
    // Leaving the row clears the text only; the id of the option described last is kept.
    EXPECT_EQ(page->description_option_id, "mode");

    // A toggle edit disables the level row through the store's request list.
    auto* fast = dynamic_cast<ConfigOptionBool*>(page->rows[3]);
    fast->toggle->handle_event({EventType::Click, EventClick{}});
    EXPECT_EQ(store.get_option_value("fast"), ConfigValue(true));
    page->handle_event({EventType::Update, {}});
    EXPECT_FALSE(dynamic_cast<ConfigOptionNumber*>(page->rows[1])->slider->is_enabled());
    EXPECT_TRUE(store.pending_updates.empty());

    // A request for an option without a row is reported and dropped.
    store.add_bool_option("late", "Late", "", false);
    // The option was added after the page was built, so it has index 4 while the rows end at 3.
    store.queue_option_update(4, zarn::config::ConfigOptionUpdateType::Value);
    testing::internal::CaptureStdout();
    page->handle_event({EventType::Update, {}});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to update conf option: 'late'\n");
    EXPECT_TRUE(store.pending_updates.empty());

    // With confirmation, the Apply action saves wherever focus is, even with the button disabled.
    Config pending("Later", "later", true);
    fill(pending);
    auto* later = context.create_element<ConfigPageOptionsMenu>(root, &pending, true);
    later->rows[1]->handle_event({EventType::Hover, EventHover{true}});
    // The value changes in the store alone and no Update follows, so the page has had no event on
    // which to enable its button.
    pending.set_option_value("level", 95.0);
    later->handle_event({EventType::MenuAction, EventMenuAction{MenuAction::Apply}});
    EXPECT_EQ(pending.get_option_value("level"), ConfigValue(95.0));
    EXPECT_TRUE(std::filesystem::exists(dir / "later.json"));
    context.close();
}

} // namespace
} // namespace zarnui::test
