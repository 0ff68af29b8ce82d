// The settings as the program sets them up: the option groups and their files, what reaches the
// renderer's settings and when, the calls made in the wrong order, and the configuration modal's
// tabs asking before they are left.
#include "zarnui/config.hpp"

#include "settings_startup.hpp"
#include "synthetic_input.hpp"

#include "zarnui/assign_players_modal.hpp"
#include "zarnui/controls_page.hpp"
#include "zarnui/modal.hpp"
#include "zarnui/options_page.hpp"
#include "zarnui/prism_context.hpp"
#include "zarnui/prompt.hpp"

#include "n64os/renderer_context.hpp"
#include "platform/files.hpp"
#include "zarn/config/config.hpp"
#include "zarn/game.hpp"
#include "zarn_test/hostile_files.hpp"
#include "zarninput/zarninput.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <vector>

namespace zarnui::test {
namespace {

namespace fs = std::filesystem;
using zarn::config::ConfigValue;

// Gives each test an empty data folder and a fresh settings module. The module, the registered
// folder and the renderer's settings are process-wide, so they are reset around every test. The
// helpers read and write the files in that folder, open the modal on a tab and turn thrown errors
// into text.
class Settings : public SyntheticInputTest {
protected:
    void SetUp() override {
        SyntheticInputTest::SetUp();
        // The base fixture opens a context of its own, which is closed so that the settings modal
        // is the one receiving the input.
        context.close();
        // The process id in the name keeps test programs that run at the same time out of each
        // other's files.
        dir = fs::temp_directory_path() / ("zarnui-settings-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The folder is registered before a group is created, so that loading and saving go to the
        // temporary folder from the start.
        zarn::register_data_folder(dir);
        config::reset_for_tests();
        // Puts back default renderer settings, so that a value left by an earlier test cannot make
        // a check pass.
        n64os::renderer::set_graphics_config(n64os::renderer::GraphicsConfig{});
    }
    void TearDown() override {
        SyntheticInputTest::TearDown();
        config::reset_for_tests();
        zarn::register_data_folder({});
        fs::remove_all(dir);
    }
    nlohmann::json read(const std::string& name) const {
        std::ifstream in(dir / name);
        // With exceptions turned off, a missing or broken file gives a discarded value instead of
        // a throw, and the comparison that uses it then fails.
        return nlohmann::json::parse(in, nullptr, false);
    }
    // The stream is a temporary, so the file is flushed and closed by the end of the statement and
    // can be loaded right after.
    void write(const std::string& name, const std::string& text) const { std::ofstream(dir / name) << text; }
    static TabbedModal* modal() { return config::get_config_modal(); }
    // The page the modal shows, after the frames that build it.
    template <typename Page>
    Page* shown_page() {
        // Runs two frames before looking, because the page is built while frames are processed.
        // The result is null when the body is empty or shows another kind of page, which lets
        // callers check the kind with one assertion.
        frame({});
        frame({});
        if (modal()->body->get_children().empty()) return nullptr;
        return dynamic_cast<Page*>(modal()->body->get_children().front());
    }
    // Selects the tab before opening, so the modal comes up on it directly and no other tab has to
    // be left first. The select call needs the modal to be built already.
    void open_on(const std::string& id) {
        config::select_config_tab(id);
        config::open_config_modal();
        rml()->Update();
    }
    // Returns the message of a runtime error, or "no error" when the call returns normally. Other
    // exception types are not caught and fail the test on their own.
    static std::string message_of(const std::function<void()>& call) {
        try {
            call();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "no error";
    }
    fs::path dir;
};

TEST_F(Settings, CallsInTheWrongOrderFailWithTheirMessages) {
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    // These run while no group and no modal exist. Each call has to fail with a text that names
    // the missing step, not with a crash.
    const Case before[] = {
        {"a general option before its group", [] { config::get_rumble_strength(); },
         "General config has not been created yet. Call create_general_tab() first."},
        {"a graphics call before its group", [] { config::apply_graphics_config(); },
         "Graphics config has not been created yet. Call create_graphics_tab() first."},
        {"the modal before finalize", [] { config::init_modal(); },
         "Configurations have not been loaded. Call zarnui::config::finalize() first."},
        {"the modal's context before it is built", [] { config::get_config_modal_context(); },
         "Config modal has not been initialized."},
        {"a tab before the modal is built", [] { config::select_config_tab("general"); },
         "No tab with ID 'general' has been added to the config modal."},
        {"an unknown group", [] { config::get_config("nope"); }, "Could not find config with ID 'nope'."},
    };
    for (const Case& c : before) EXPECT_EQ(message_of(c.call), c.message) << c.what;
    // The same kind of early read is allowed here: this reader returns an optional, so a missing
    // group is an empty answer and not an error.
    EXPECT_EQ(message_of([] { (void)config::get_general_number_option("rumble_strength"); }), "no error")
        << "the input library's reader answers nothing instead";

    // From here the calls follow the working order: create the groups, load them with finalize(),
    // then build the modal. Repeating either of the last two steps is an error.
    create_and_load_program_tabs();
    EXPECT_EQ(message_of([] { config::finalize(); }), "Configurations have already been loaded.");
    build_settings_screens();
    EXPECT_EQ(message_of([] { config::init_modal(); }), "Config modal has already been initialized.");
    // Before the modal was built an id without a tab threw; now it is ignored.
    EXPECT_EQ(message_of([] { config::select_config_tab("mods"); }), "no error");
    EXPECT_EQ(modal()->tab_set->get_active_tab(), 0) << "an id no tab has leaves the active tab";
    EXPECT_EQ(modal()->tabs.size(), 4u);
    // The order matters to the other tests, which address tabs by number: 0 General, 1 Graphics, 2
    // Controls, 3 Sound.
    const char* names[] = {"General", "Graphics", "Controls", "Sound"};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(modal()->tabs[i].name, names[i]);
}

TEST_F(Settings, AFreshStartWritesTheDefaultsAndHandsThemToTheRenderer) {
    create_and_load_program_tabs();
    const n64os::renderer::GraphicsConfig g = n64os::renderer::get_graphics_config();
    // Flattens the settings into numbers so that one loop can compare them with the row below,
    // position by position. Position 1 is the resolution, where 2 is Auto, and position 9 is the
    // manual rate of 60.
    const int got[] = {g.developer_mode, g.res_option, g.wm_option,   g.hr_option,       g.api_option, g.ar_option,
                       g.msaa_option,    g.rr_option,  g.hpfb_option, g.rr_manual_value, g.ds_option};
    const int want[] = {0, 2, 0, 1, 0, 1, 1, 0, 2, 60, 0};
    for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(got[i], want[i]) << "field " << i;
    for (const char* name : {"general.json", "graphics.json", "sound.json"})
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_EQ(read("graphics.json")["ds_option"], 0) << "downsampling is stored as a number";
    const zarn::config::Config& graphics = config::get_config("graphics");
    // The default resolution is Auto, so the reason must be there right after loading, without an
    // edit to trigger it.
    EXPECT_EQ(graphics.get_option_disabled_reason(graphics.get_config_schema().option_index.at("ds_option")),
              "Downsampling is not available at auto resolution");
    EXPECT_EQ(read("graphics.json")["res_option"], "Auto");
    EXPECT_EQ(read("sound.json")["main_volume"], 100);
    EXPECT_TRUE(config::has_rumble_strength());
    // The program's general group has rumble but no mouse sensitivity. The has_ functions tell the
    // two apart, and the optional reader below gives an empty value for the absent one.
    EXPECT_FALSE(config::has_mouse_sensitivity());
    EXPECT_EQ(config::get_rumble_strength(), 25);
    EXPECT_EQ(config::get_joystick_deadzone(), 5);
    EXPECT_TRUE(config::get_background_input_enabled());
    EXPECT_FALSE(config::get_debug_mode_enabled());
    EXPECT_EQ(config::get_general_number_option("joystick_deadzone"), 5.0);
    EXPECT_EQ(config::get_general_number_option("mouse_sensitivity"), std::nullopt);
}

TEST_F(Settings, StoredGraphicsValuesAndTheirConversions) {
    struct Case {
        const char* file;
        int rr, ds, manual;
        const char* rr_written;
    };
    // Each file holds only some of the options, and the rest take their defaults. A manual rate of
    // 144.9 is cut to 144, while 1e300 falls back to 60. For downsampling, true becomes 1 and the
    // numbers 3 and 4 are kept, but a text or a negative number becomes 0. A stored refresh rate
    // mode comes back as Original.
    const Case cases[] = {
        {R"({"rr_option": "Manual", "ds_option": 4, "rr_manual_value": 144.9})", 0, 4, 144, "Original"},
        {R"({"ds_option": true})", 0, 1, 60, "Original"},
        {R"({"ds_option": 3})", 0, 3, 60, "Original"},
        {R"({"ds_option": "4x", "rr_option": 2})", 0, 0, 60, "Original"},
        {R"({"ds_option": -2, "rr_manual_value": 1e300})", 0, 0, 60, "Original"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The module is reset before the file is written, so each case loads from disk with
        // nothing kept from the one before.
        config::reset_for_tests();
        write("graphics.json", c.file);
        config::create_graphics_tab("Graphics");
        config::finalize();
        const n64os::renderer::GraphicsConfig g = n64os::renderer::get_graphics_config();
        EXPECT_EQ(g.rr_option, c.rr);
        EXPECT_EQ(g.ds_option, c.ds);
        EXPECT_EQ(g.rr_manual_value, c.manual);
        // Saving after the load shows that the converted values replace the odd ones in the file,
        // so the next start reads plain ones.
        config::get_config("graphics").save_config();
        EXPECT_EQ(read("graphics.json")["rr_option"], c.rr_written);
        EXPECT_EQ(read("graphics.json")["ds_option"], c.ds);
    }
}

TEST_F(Settings, DownsamplingNotesAndTheRefreshRate) {
    create_and_load_program_tabs();
    zarn::config::Config& g = config::get_config("graphics");
    const size_t ds = g.get_config_schema().option_index.at("ds_option");
    struct Step {
        uint32_t res, ds;
        const char* note;
        bool disabled;
    };
    // The note multiplies the base height by the factor: 240p times 4 is 960p, and 480p times 2 is
    // 960p too. A factor of 0 needs no note. At resolution 2, which is Auto, there is no fixed
    // height to multiply, so the option is disabled.
    const Step steps[] = {
        {0, 4, "Rendered in 960p and scaled to 240p", false},
        {0, 2, "Rendered in 480p and scaled to 240p", false},
        {0, 0, "", false},
        {1, 4, "Rendered in 4K and scaled to 480p", false},
        {1, 2, "Rendered in 960p and scaled to 480p", false},
        {2, 2, "Downsampling is not available at auto resolution", true},
    };
    for (const Step& s : steps) {
        // The first step sets the factor while the resolution is still Auto and the option
        // disabled. The value is taken all the same, as the note after the resolution change
        // shows.
        g.set_option_value("ds_option", s.ds);
        g.set_option_value("res_option", s.res);
        EXPECT_EQ(g.get_option_disabled_reason(ds), s.note) << s.res << "/" << s.ds;
        EXPECT_EQ(g.is_option_disabled(ds), s.disabled) << s.res << "/" << s.ds;
    }
    EXPECT_EQ(n64os::renderer::get_graphics_config().res_option, 2) << "pending edits wait for Apply";
    // Drops the edits of the loop, so the refresh rate checks start from the applied values.
    g.discard_changes();

    const size_t manual = g.get_config_schema().option_index.at("rr_manual_value");
    const size_t rr = g.get_config_schema().option_index.at("rr_option");
    EXPECT_TRUE(g.is_option_hidden(manual)) << "the manual rate shows only for Manual";
    EXPECT_TRUE(g.is_option_disabled(rr));

    // The renderer context reports the rate of its swap chain on every screen update.
    const std::string detected_144 = "Detected display refresh rate: 144hz</zarn-color>";
    // The caller keeps the last reported rate and passes it in each time. The return value says
    // whether the rate differs from it, and the variable is updated when it does.
    uint32_t cached = 0;
    EXPECT_TRUE(renderer::report_refresh_rate(144, cached));
    EXPECT_EQ(cached, 144u);
    EXPECT_TRUE(g.get_option(rr).description.ends_with(detected_144));
    EXPECT_EQ(g.get_option(manual).description, g.get_option(rr).description);
    // Empties the list of options that wait for a redraw, so whatever is found after the next call
    // must come from that call.
    g.clear_ui_updates();
    EXPECT_FALSE(renderer::report_refresh_rate(144, cached));
    EXPECT_TRUE(g.take_ui_updates().empty()) << "an unchanged rate touches no option";
    // A rate of 0 changes the remembered value but not the description. Because it is remembered,
    // the next real rate counts as a change and is written into the text again.
    EXPECT_TRUE(renderer::report_refresh_rate(0, cached)) << "an unknown rate is remembered";
    EXPECT_EQ(cached, 0u);
    EXPECT_TRUE(g.get_option(rr).description.ends_with(detected_144)) << "but keeps the last rate shown";
    EXPECT_TRUE(renderer::report_refresh_rate(60, cached));
    EXPECT_TRUE(g.get_option(rr).description.ends_with("Detected display refresh rate: 60hz</zarn-color>"));
}

TEST_F(Settings, TheDeviceDecidesWhichMsaaChoicesAreOffered) {
    // Sample-count masks: bit 2 two samples, 4 four, 8 eight; choices 1 = 2X, 2 = 4X.
    struct Case {
        bool positions;
        uint32_t color, depth;
        int level;
        bool whole, two, four;
    };
    // Only counts that both the colour and the depth mask have are usable, and the level climbs
    // while each next count is present. Masks 15 and 7 share 7, so the level is 2, for four
    // samples. Masks 13 and 15 share 13, which lacks the bit for two samples, so the level stays
    // 0. Without sample positions the whole option is disabled instead of its single choices.
    const Case cases[] = {
        {true, 15, 15, 3, false, false, false}, {true, 15, 7, 2, false, false, false},
        {true, 7, 15, 2, false, false, false},  {true, 15, 3, 1, false, false, true},
        {true, 13, 15, 0, false, true, true}, // four and eight samples but not two
        {true, 1, 1, 0, false, true, true},     {false, 15, 15, 0, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.positions << " " << c.color << " " << c.depth);
        // Starts each case with new groups, so that choices disabled by the case before do not
        // stay disabled.
        config::reset_for_tests();
        create_and_load_program_tabs();
        zarn::config::Config& g = config::get_config("graphics");
        const size_t msaa = g.get_config_schema().option_index.at("msaa_option");
        renderer::report_msaa_support(c.positions, c.color, c.depth);
        EXPECT_EQ(renderer::get_highest_msaa_level(), c.level);
        EXPECT_EQ(g.is_option_disabled(msaa), c.whole);
        EXPECT_EQ(g.get_option_disabled_reason(msaa),
                  c.whole ? "Not available (missing sample positions support)" : "");
        EXPECT_FALSE(g.is_enum_option_value_disabled(msaa, 0)) << "no antialiasing is always offered";
        EXPECT_EQ(g.is_enum_option_value_disabled(msaa, 1), c.two);
        EXPECT_EQ(g.is_enum_option_value_disabled(msaa, 2), c.four);
    }
}

TEST_F(Settings, FullScreenToggleAppliesAtOnceAndKeepsOtherEditsPending) {
    create_and_load_program_tabs();
    zarn::config::Config& g = config::get_config("graphics");
    // Remembers both the time and the content, because a rewrite with the same content would show
    // only in the time.
    const auto written = fs::last_write_time(dir / "graphics.json");
    const std::string before = read("graphics.json").dump();
    // Leaves an edit waiting before the toggle. If the toggle applied the whole group, this edit
    // would reach the renderer with it.
    g.set_option_value("res_option", uint32_t(0));
    config::toggle_fullscreen();
    EXPECT_EQ(n64os::renderer::get_graphics_config().wm_option, 1);
    EXPECT_EQ(n64os::renderer::get_graphics_config().res_option, 2) << "the Resolution edit waits";
    EXPECT_EQ(g.get_temp_option_value("res_option"), ConfigValue(uint32_t(0)));
    EXPECT_TRUE(g.has_unapplied_changes());
    EXPECT_EQ(g.get_option_value("wm_option"), ConfigValue(uint32_t(1)));
    EXPECT_EQ(read("graphics.json").dump(), before) << "no file is written";
    EXPECT_EQ(fs::last_write_time(dir / "graphics.json"), written);
    // A second call goes back to the first window mode, so the toggle works from the applied value
    // and not from a fixed target.
    config::toggle_fullscreen();
    EXPECT_EQ(n64os::renderer::get_graphics_config().wm_option, 0);
}

// The must-show: a graphics edit made in the modal reaches the renderer's settings and
// graphics.json when Apply is pressed, without a restart, and not before.
TEST_F(Settings, AGraphicsEditInTheModalReachesTheRendererAndItsFileOnApply) {
    create_and_load_program_tabs();
    build_settings_screens();
    open_on("graphics");
    auto* page = shown_page<ConfigPageOptionsMenu>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->config, &config::get_config("graphics"));
    // Looks the row up by option id instead of position, so the test does not depend on the order
    // of the options on the page.
    ConfigOptionEnum* resolution = nullptr;
    for (ConfigOptionElement* row : page->rows)
        if (auto* e = dynamic_cast<ConfigOptionEnum*>(row); e && row->option_id == "res_option") resolution = e;
    ASSERT_NE(resolution, nullptr);
    frame({mouse_motion(5, 5)});
    // The second choice has the value 1. The click changes only the waiting value: the renderer
    // stays at 2 and the file at "Auto" until Apply is clicked, after which they hold 1 and
    // "Original2x".
    click(resolution->radio->options[1]);
    EXPECT_EQ(page->config->get_temp_option_value("res_option"), ConfigValue(uint32_t(1)));
    EXPECT_EQ(n64os::renderer::get_graphics_config().res_option, 2);
    EXPECT_EQ(read("graphics.json")["res_option"], "Auto");
    click(page->apply_button);
    EXPECT_EQ(n64os::renderer::get_graphics_config().res_option, 1);
    EXPECT_EQ(read("graphics.json")["res_option"], "Original2x");
}

TEST_F(Settings, LeavingATabAsksWritesOrDiscards) {
    create_and_load_program_tabs();
    build_settings_screens();
    zarninput::set_single_player_mode(true);
    open_on("graphics");
    ASSERT_NE(shown_page<ConfigPageOptionsMenu>(), nullptr);
    zarn::config::Config& g = config::get_config("graphics");
    // The prompt's elements are fetched once and used for both questions below, since the prompt
    // is reused with new texts.
    const PromptElements prompt = get_prompt_elements();

    // The edit waits for Apply, and that is what makes the modal ask. The request for tab 0 is
    // then held back, so both the modal and its tab bar must still say 1.
    g.set_option_value("ar_option", uint32_t(0));
    modal()->set_active_tab(0);
    EXPECT_EQ(modal()->current_tab, 1) << "the Graphics tab stays";
    EXPECT_EQ(modal()->tab_set->get_active_tab(), 1);
    ASSERT_TRUE(is_context_shown(prompt.context));
    // The prompt has a context of its own, which needs an update before its texts are read.
    update(prompt.context);
    EXPECT_EQ(prompt.header->get_base()->GetInnerRML(), "Graphics options have unapplied changes.");
    EXPECT_EQ(prompt.confirm->label->get_base()->GetInnerRML(), "Apply");
    EXPECT_EQ(prompt.cancel->label->get_base()->GetInnerRML(), "Discard");
    prompt.confirm->handle_event({EventType::Click, EventClick{}});
    EXPECT_EQ(read("graphics.json")["ar_option"], "Original");
    EXPECT_EQ(n64os::renderer::get_graphics_config().ar_option, 0);
    EXPECT_EQ(modal()->current_tab, 1) << "Apply leaves the tab where it is";

    // The applied value is now 0, so 1 is a waiting change again. close() returns false because it
    // only opens the prompt; the click on Discard restores 0 and then finishes the closing.
    g.set_option_value("ar_option", uint32_t(1));
    EXPECT_FALSE(modal()->close());
    prompt.cancel->handle_event({EventType::Click, EventClick{}});
    EXPECT_EQ(g.get_temp_option_value("ar_option"), ConfigValue(uint32_t(0))) << "Discard restores the applied value";
    EXPECT_FALSE(modal()->is_open) << "and then closes the modal";
    EXPECT_EQ(read("graphics.json")["ar_option"], "Original");

    // General, Sound and Controls are written whenever they are left.
    for (const char* name : {"general.json", "sound.json", "controls.json"}) fs::remove(dir / name);
    open_on("general");
    // A frame between the steps lets the newly selected tab come up before it is left.
    frame({});
    // The files were deleted just before, so one that exists now was written by leaving its tab.
    // Going to Sound writes General, going on to Controls writes Sound, and closing the modal
    // writes Controls.
    modal()->set_active_tab(3);
    EXPECT_TRUE(fs::exists(dir / "general.json"));
    frame({});
    modal()->set_active_tab(2);
    EXPECT_TRUE(fs::exists(dir / "sound.json"));
    ASSERT_NE(shown_page<ConfigPageControls>(), nullptr);
    EXPECT_TRUE(modal()->close());
    EXPECT_TRUE(fs::exists(dir / "controls.json"));
    // Deleted once more to show that Controls is written on every leave, even when nothing was
    // changed.
    fs::remove(dir / "controls.json");
    open_on("controls");
    EXPECT_TRUE(modal()->close());
    EXPECT_TRUE(fs::exists(dir / "controls.json")) << "each time";
    zarninput::set_single_player_mode(false);
}

// A settings file that cannot be written (here immutable) is told to the user once, in the
// window and the log, with the file and the reason, however often its saves fail after that.
TEST_F(Settings, ASettingsFileThatCannotBeWrittenIsToldOnce) {
    create_and_load_program_tabs();
    build_settings_screens();
    // The controls file has to exist before it can be made immutable, so it is saved once here.
    ASSERT_TRUE(zarninput::save_controls(dir / "controls.json"));
    zarn_test::ImmutableFile general(dir / "general.json"), controls(dir / "controls.json");
    if (!general.available() || !controls.available()) GTEST_SKIP() << "files cannot be made immutable here";
    UiNotice notice;
    // Empties the queue of notices, so that the ones counted at the end come from the failed
    // saves.
    while (take_ui_notice(notice)) {}
    const std::string before = read("general.json").dump();
    testing::internal::CaptureStderr();
    // Two rounds with two failing saves each make four failures, yet one notice per file is
    // expected. The value goes from 10 to 11, so each round has a new change to save.
    for (int round = 0; round < 2; ++round) {
        open_on("general");
        config::get_config("general").set_option_value("rumble_strength", 10.0 + round);
        modal()->set_active_tab(2);    // General is written as it is left
        EXPECT_TRUE(modal()->close()); // and Controls as the modal closes
    }
    const std::string log = testing::internal::GetCapturedStderr();
    std::vector<UiNotice> told;
    while (take_ui_notice(notice)) told.push_back(notice);
    ASSERT_EQ(told.size(), 2u) << log;
    const char* rest =
        "). The changes apply until the program ends; the next start goes back to the settings saved before.";
    EXPECT_EQ(told[0].header, "Settings could not be saved");
    EXPECT_EQ(told[0].text, std::string("\"general.json\" could not be saved (Operation not permitted") + rest);
    EXPECT_EQ(told[1].text, std::string("\"controls.json\" could not be saved (Operation not permitted") + rest);
    // The log line gives the full path, while the notice in the window gives only the file name.
    EXPECT_NE(log.find("[config] " + (dir / "general.json").string() + " could not be saved: Operation not permitted"),
              std::string::npos)
        << log;
    // The failed saves must leave the old content whole, while the running program keeps the last
    // value, 11.
    EXPECT_EQ(read("general.json").dump(), before);
    EXPECT_EQ(config::get_config("general").get_option_value("rumble_strength"), ConfigValue(11.0))
        << "the change still applies";
}

// The end of the UI leaves an open modal as its close button does: the shown tab's last change is
// written, and a closed modal is left alone.
// The data folder removed while the program runs: the settings held in memory are written again
// once it is made again (by any write into it), with the applied values only; edits that wait for
// Apply stay waiting.
TEST_F(Settings, TheSettingsAreWrittenAgainWhenTheDataFolderIsMadeAgain) {
    // A folder of its own: the lock stays with the process, and no other test writes there.
    const fs::path data = dir / "locked";
    fs::create_directories(data);
    zarn::register_data_folder(data);
    // The folder has to be held by this process. The test relies on that lock for the folder's
    // removal and return to be noticed.
    ASSERT_EQ(platform::lock_data_folder(data, "settings-test.lock").access, platform::DataFolderAccess::Ours);
    const auto stored = [&data](const char* name) {
        std::ifstream in(data / name);
        return nlohmann::json::parse(in, nullptr, false);
    };
    create_and_load_program_tabs();
    // General and Sound take these values at once, but the Graphics edit waits. After the folder
    // returns, 77 and 40 must be in the files and the resolution must still be "Auto".
    config::get_config("general").set_option_value("rumble_strength", 77.0);
    config::get_config("sound").set_option_value("main_volume", 40.0);
    config::get_config("graphics").set_option_value("res_option", uint32_t(0)); // not applied
    fs::remove_all(data);
    // With the folder gone this call must do nothing, and above all not create the folder itself.
    config::write_settings_after_folder_remade();
    EXPECT_FALSE(fs::exists(data)) << "nothing is written while the folder is gone";
    testing::internal::CaptureStderr();
    // An ordinary save into the folder makes it again, as it would happen in play. Only the call
    // after it writes the settings, so the log captured here holds the message about the missing
    // file.
    ASSERT_TRUE(platform::write_file_with_backup(data / "saves" / "game.bin", "save", 4));
    config::write_settings_after_folder_remade();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stored("general.json")["rumble_strength"], 77);
    EXPECT_EQ(stored("sound.json")["main_volume"], 40);
    EXPECT_EQ(stored("graphics.json")["res_option"], "Auto");
    // The controls are not one of the option groups changed above, but they are written back
    // together with them.
    EXPECT_TRUE(fs::exists(data / "controls.json"));
    EXPECT_NE(log.find("[config] " + (data / "general.json").string() +
                       " was missing: written again from the settings in use\n"),
              std::string::npos)
        << log;
    // Once: a file removed later is written again only when the folder is made again, or at the end.
    fs::remove(data / "sound.json");
    // The return of the folder was dealt with by the earlier call, so this one leaves the single
    // missing file alone. The call after it looks for missing files without that condition.
    config::write_settings_after_folder_remade();
    EXPECT_FALSE(fs::exists(data / "sound.json"));
    config::write_missing_settings_files();
    EXPECT_EQ(stored("sound.json")["main_volume"], 40);
}

TEST_F(Settings, TheEndOfTheUiWritesTheTabLeftOpen) {
    create_and_load_program_tabs();
    build_settings_screens();
    // Called with the modal built but not open, where it has to return without doing anything.
    config::close_config_modal_if_open();
    open_on("general");
    frame({});
    // The change is in memory and the General tab is still shown, so it takes the closing of the
    // modal to write it to the file.
    config::get_config("general").set_option_value("rumble_strength", 60.0);
    config::close_config_modal_if_open();
    EXPECT_FALSE(modal()->is_open);
    EXPECT_EQ(read("general.json")["rumble_strength"], 60);
    // Removing the file makes a second write visible: if the closed modal were handled again, the
    // file would come back.
    fs::remove(dir / "general.json");
    config::close_config_modal_if_open();
    EXPECT_FALSE(fs::exists(dir / "general.json")) << "a closed modal writes nothing";
}

} // namespace
} // namespace zarnui::test
