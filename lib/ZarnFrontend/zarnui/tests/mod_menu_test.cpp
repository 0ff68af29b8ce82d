// Dropped files installed as mods and the mod menu that lists them; the details panel's texts
// and locks; the game mode menu's rows from enabled mods.
#include "zarnui/drop_files.hpp"
#include "zarnui/game_mode_menu.hpp"
#include "zarnui/input_services.hpp"
#include "zarnui/launcher.hpp"
#include "zarnui/mod_menu.hpp"
#include "zarnui/prompt.hpp"

#include "synthetic_input.hpp"

#include "zarn/game.hpp"
#include "zarn/mod_runtime.hpp"
#include "zarn/mods/install.hpp"
#include "zarn/mods/mods.hpp"
#include "zarn/runtime.hpp"
#include "zarn_test/zip_writer.hpp"
#include "zarninput/zarninput.hpp"

#include "zarnui/config.hpp"
#include "zarnui/modal.hpp"
#include "zarnui/theme.hpp"
#include "zarnui/ui_state.hpp"

#include <Rml/Element.h>
#include <SDL2/SDL.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

namespace zarnui::test {
namespace {

namespace fs = std::filesystem;

std::string manifest(const std::string& id, const std::string& version, const std::string& name, bool mode = false) {
    return R"({"game_id":"krv64","id":")" + id + R"(","display_name":")" + name + R"(","version":")" + version +
           R"(","authors":["me"],"minimum_zarn_version":"0.0.0","short_description":"About )" + id + R"(",)" +
           R"("enabled_by_default":true,"custom_gamemode":)" + (mode ? "true" : "false") + "}";
}

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ModScreens : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Lengths in dp as the program scales them to the window's height.
        rml()->SetDensityIndependentPixelRatio(480.0f / 1080.0f);
        dir = fs::temp_directory_path() / ("zarnui_mods_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "drop");
        zarn::register_data_folder(dir / "data");
        zarn::mods::initialize_mod_folders();
        {
            std::lock_guard lock(zarn::mods::mod_context_mutex());
            zarn::mods::add_mod_game_id("krv64");
        }
        zarn::mods::scan_mods_folder();
        set_current_mod_game_id("krv64");
        init_prompt_elements();
        create_mods_tab("Mods");
        config::finalize();
        config::init_modal();
    }
    void TearDown() override {
        UiTest::TearDown();
        zarn::mods::close_mods();
        fs::remove_all(dir);
    }
    // No staged file or folder is left in the mods folder, of this process or another.
    bool nothing_staged() const {
        for (const auto& entry : fs::directory_iterator(mods()))
            if (zarn::mods::is_staged_install_name(entry.path().filename().string()) ||
                entry.path().extension() == ".new")
                return false;
        return true;
    }
    fs::path drop(const std::string& name, const zarn_test::ZipEntries& entries) {
        const fs::path p = dir / "drop" / name;
        EXPECT_TRUE(zarn_test::write_zip(p, entries));
        return p;
    }
    // The mod menu's page in the configuration modal, brought up to date.
    ModMenu* menu() {
        update(config::get_config_modal_context());
        update(config::get_config_modal_context());
        return get_mod_menu();
    }
    std::vector<std::string> listed() {
        std::vector<std::string> names;
        ModMenu* m = menu();
        if (m == nullptr) return names;
        for (ModEntryButton* b : m->mod_entry_buttons) names.push_back(b->view->name_label->get_base()->GetInnerRML());
        return names;
    }
    std::string prompt_text() {
        PromptElements p = get_prompt_elements();
        update(p.context);
        if (!is_context_shown(p.context)) return "(hidden)";
        return p.header->get_base()->GetInnerRML() + " | " + p.content->get_base()->GetInnerRML();
    }
    void press(Button* button) {
        PromptElements p = get_prompt_elements();
        p.context.open();
        button->process_event({EventType::Click, EventClick{}});
        p.context.close();
    }
    fs::path mods() const { return dir / "data" / "mods"; }
    fs::path dir;
};

// A texture pack dropped on the window as SDL reports a drop to the input library (its begin, one
// file, its end): the modal opens on the mods tab, the pack is copied into the mods folder and
// listed under its file name, switched on; its toggle switches it off, and the choice is kept.
TEST_F(ModScreens, ATexturePackDroppedOnTheWindowIsInstalledListedAndCanBeSwitchedOff) {
    zarninput::set_ui_services(input_services());
    const fs::path pack = drop("pack.ptz", {{"prism.json", "{}"}, {"a.png", "p"}});
    hide_all_contexts();
    SDL_Event begin{}, file{}, end{};
    begin.type = SDL_DROPBEGIN;
    file.type = SDL_DROPFILE;
    file.drop.file = SDL_strdup(pack.c_str()); // the input library frees it, as SDL's own
    end.type = SDL_DROPCOMPLETE;
    for (const SDL_Event& e : {begin, file, end}) zarninput::handle_event(e);
    zarninput::set_ui_services({});

    EXPECT_TRUE(is_context_shown(config::get_config_modal_context())) << "the modal opens for the drop";
    EXPECT_EQ(prompt_text(), "(hidden)") << "no question for a new pack";
    EXPECT_EQ(read_text(mods() / "pack.ptz"), read_text(pack));
    EXPECT_EQ(listed(), std::vector<std::string>{"pack"});
    ASSERT_EQ(menu()->active_mod_index, 0);
    update(config::get_config_modal_context());
    EXPECT_EQ(menu()->details_panel->title_label->get_base()->GetInnerRML(), "pack");
    EXPECT_TRUE(menu()->details_panel->enable_toggle->is_checked());
    EXPECT_TRUE(zarn::mods::is_mod_enabled("pack"));

    menu()->details_panel->enable_toggle->set_checked(false, false, true, true);
    EXPECT_FALSE(zarn::mods::is_mod_enabled("pack"));
    zarn::mods::scan_mods_folder();
    EXPECT_FALSE(zarn::mods::is_mod_enabled("pack")) << "the choice outlives a new scan";
}

// The user is told where mods go: beside the folder button, with mods listed or none (an opener
// may run and show nothing), and when no program opens the folder (no opener installed) instead
// of nothing happening.
TEST_F(ModScreens, TheModsFolderIsNamedBesideItsButtonAndWhenItCannotBeOpened) {
    config::select_config_tab("mods");
    config::open_config_modal();
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(menu()->empty_state->get_display(), Display::Flex);
    update(config::get_config_modal_context());
    EXPECT_EQ(menu()->folder_label->get_base()->GetInnerRML(), "Mods folder: " + mods().string());
    EXPECT_TRUE(menu()->folder_label->get_base()->IsVisible(true));
    ASSERT_TRUE(zarn_test::write_zip(mods() / "m.zmod", {{"mod.json", manifest("m", "1.0.0", "M")}}));
    refresh_mod_menu(true);
    EXPECT_EQ(listed(), std::vector<std::string>{"M"});
    EXPECT_TRUE(menu()->folder_label->get_base()->IsVisible(true)) << "still named with a mod listed";

    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    fs::create_directories(dir / "no_programs");
    setenv("PATH", (dir / "no_programs").c_str(), 1);
    UiNotice notice;
    while (take_ui_notice(notice)) {}
    open_mods_folder();
    bool told = false;
    for (int i = 0; i < 2000 && !told; ++i) { // a hang guard of 20 s
        told = take_ui_notice(notice);
        if (!told) usleep(10000);
    }
    setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(told);
    EXPECT_EQ(notice.header, "Could not open the mods folder");
    EXPECT_EQ(notice.text, "No file browser opened it. Put mod files here:\n" + mods().string());
}

// A texture-pack folder (prism.json at its root) dropped on the window installs as the same
// folder copied into the mods folder would: copied there and listed; a link inside it is left out.
// Dropped again, it asks before it replaces the installed one.
TEST_F(ModScreens, ADroppedTexturePackFolderIsInstalledAndListed) {
    const fs::path pack = dir / "drop" / "hd_pack";
    fs::create_directories(pack / "textures");
    std::ofstream(pack / "prism.json") << "{}";
    std::ofstream(pack / "textures" / "a.png") << "p";
    fs::create_symlink("/etc", pack / "outside");
    // What drops of it killed part way left: under the shared name of earlier versions, and under
    // the name of a process that has ended. Neither is in the way.
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    for (const std::string& leftover : {std::string("hd_pack.new"), "hd_pack." + std::to_string(gone) + "-1.new"}) {
        fs::create_directories(mods() / leftover / "textures");
        std::ofstream(mods() / leftover / "prism.json") << "{}";
    }
    hide_all_contexts();
    drop_files({pack});
    EXPECT_EQ(prompt_text(), "(hidden)") << "no error, no question for a new pack";
    EXPECT_TRUE(nothing_staged());
    EXPECT_EQ(read_text(mods() / "hd_pack" / "prism.json"), "{}");
    EXPECT_EQ(read_text(mods() / "hd_pack" / "textures" / "a.png"), "p");
    EXPECT_FALSE(fs::exists(fs::symlink_status(mods() / "hd_pack" / "outside"))) << "the link is not copied";
    EXPECT_TRUE(nothing_staged());
    EXPECT_EQ(listed(), std::vector<std::string>{"hd_pack"});

    std::ofstream(pack / "textures" / "a.png") << "q";
    drop_files({pack});
    EXPECT_EQ(prompt_text(), "Overwrite Mods? | hd_pack (0.0.0 -&gt; 0.0.0)");
    press(get_prompt_elements().confirm);
    EXPECT_EQ(read_text(mods() / "hd_pack" / "textures" / "a.png"), "q");
    EXPECT_TRUE(nothing_staged());
    EXPECT_FALSE(fs::exists(mods() / "hd_pack.old")) << "the replaced pack is gone";
    EXPECT_EQ(listed(), std::vector<std::string>{"hd_pack"});

    // A folder that is no pack is still refused, and the pack dropped with it is not installed.
    fs::create_directories(dir / "drop" / "plain");
    fs::remove_all(mods() / "hd_pack");
    drop_files({pack, dir / "drop" / "plain"});
    EXPECT_NE(prompt_text().find("Error Installing Mods"), std::string::npos);
    EXPECT_FALSE(fs::exists(mods() / "hd_pack"));
    EXPECT_TRUE(nothing_staged()) << "the staged folder is discarded";
    close_prompt();
}

TEST_F(ModScreens, ADroppedZipModIsListedAndAHostileArchiveIsRefused) {
    config::select_config_tab("mods");
    config::open_config_modal();
    ASSERT_NE(menu(), nullptr) << "the mods tab's page is the mod menu";
    EXPECT_EQ(menu()->body->get_display(), Display::None);
    EXPECT_EQ(menu()->empty_state->get_display(), Display::Flex);
    EXPECT_EQ(menu()->active_mod_index, -1);

    hide_all_contexts();
    drop_files({drop("a.zmod", {{"mod.json", manifest("mod_a", "1.0.0", "Example")}})});
    EXPECT_TRUE(is_context_shown(config::get_config_modal_context())) << "the modal opens for the drop";
    EXPECT_EQ(prompt_text(), "(hidden)") << "no question for a new mod";
    EXPECT_TRUE(fs::exists(mods() / "a.zmod"));
    EXPECT_EQ(listed(), std::vector<std::string>{"Example"});
    EXPECT_EQ(menu()->body->get_display(), Display::Flex);
    EXPECT_EQ(menu()->active_mod_index, 0);
    update(config::get_config_modal_context());
    EXPECT_EQ(menu()->details_panel->title_label->get_base()->GetInnerRML(), "Example");

    // An archive holding a mod whose name leads out of the mods folder: refused, nothing written.
    const std::string inner = zarn_test::zip_text({{"mod.json", manifest("evil", "1.0.0", "Evil")}});
    drop_files({drop("h.zip", {{"../evil.zmod", inner}})});
    EXPECT_EQ(prompt_text(), "Error Installing Mods | h.zip holds a file whose name leads outside the mod directory "
                             "(../evil.zmod).");
    EXPECT_FALSE(fs::exists(dir / "data" / "evil.zmod"));
    EXPECT_EQ(listed(), std::vector<std::string>{"Example"});
    press(get_prompt_elements().cancel);

    // A good mod dropped with a broken file: the error, and the good one is not installed either.
    drop_files({drop("b.zmod", {{"mod.json", manifest("mod_b", "1.0.0", "Other")}}), dir / "drop" / "missing.zmod"});
    EXPECT_NE(prompt_text().find("Error Installing Mods | "), std::string::npos);
    EXPECT_FALSE(fs::exists(mods() / "b.zmod"));
    EXPECT_TRUE(nothing_staged());
    press(get_prompt_elements().cancel);

    // A newer version: the question names old and new; Cancel keeps the installed file.
    const std::string installed = read_text(mods() / "a.zmod");
    const fs::path newer = drop("a.zmod", {{"mod.json", manifest("mod_a", "1.1.0", "Example")}});
    drop_files({newer});
    EXPECT_EQ(prompt_text(), "Overwrite Mods? | Example (1.0.0 -&gt; 1.1.0)");
    press(get_prompt_elements().cancel);
    EXPECT_EQ(read_text(mods() / "a.zmod"), installed);
    EXPECT_TRUE(nothing_staged());

    // Renamed as well; Overwrite puts it in place and the list follows.
    const fs::path renamed = drop("a.zmod", {{"mod.json", manifest("mod_a", "1.1.0", "Sample")}});
    drop_files({renamed});
    EXPECT_EQ(prompt_text(), "Overwrite Mods? | Example (1.0.0) -&gt; Sample (1.1.0)");
    press(get_prompt_elements().confirm);
    EXPECT_EQ(read_text(mods() / "a.zmod"), read_text(renamed));
    EXPECT_EQ(listed(), std::vector<std::string>{"Sample"});

    // Once a game runs, drops are ignored.
    zarn::start_game("krv.none", "");
    drop_files({drop("c.zmod", {{"mod.json", manifest("mod_c", "1.0.0", "Late")}})});
    EXPECT_FALSE(fs::exists(mods() / "c.zmod"));
    EXPECT_TRUE(nothing_staged());
}

// A folder the user keeps at a mod's name: the question says what it is, and the install keeps it
// aside with its files.
TEST_F(ModScreens, TheOverwriteQuestionNamesAFolderAtAModsNameForWhatItIs) {
    fs::create_directories(mods() / "a.zmod");
    std::ofstream(mods() / "a.zmod" / "notes.txt") << "mine";
    drop_files({drop("a.zmod", {{"mod.json", manifest("mod_a", "1.0.0", "Example")}})});
    EXPECT_EQ(prompt_text(), "Overwrite Mods? | a.zmod is a folder, not a mod: it is kept aside, not removed (Example "
                             "1.0.0 is installed in its place)");
    testing::internal::CaptureStderr();
    press(get_prompt_elements().confirm);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_text(mods() / "a.zmod.kept" / "notes.txt"), "mine");
    EXPECT_EQ(listed(), std::vector<std::string>{"Example"}) << "the kept folder is no mod of the list";
    EXPECT_TRUE(nothing_staged());
}

// The same file twice in one drop is installed once; an install that cannot be finished is
// shown, never dropped: an archive with two files of one name, and an update whose old file
// cannot be moved aside (a folder holds its ".old" name).
TEST_F(ModScreens, FailedInstallsAreShownAndAFileDroppedTwiceIsInstalledOnce) {
    const fs::path a = drop("a.zmod", {{"mod.json", manifest("mod_a", "1.0.0", "Example")}});
    drop_files({a, a, dir / "drop" / "." / "a.zmod"});
    EXPECT_EQ(prompt_text(), "(hidden)");
    EXPECT_EQ(read_text(mods() / "a.zmod"), read_text(a));
    EXPECT_EQ(listed(), std::vector<std::string>{"Example"});

    // Two members named b.zmod (the second written as c.zmod, then renamed in the archive's bytes).
    std::string twice =
        zarn_test::zip_text({{"b.zmod", zarn_test::zip_text({{"mod.json", manifest("mod_b", "1.0.0", "First")}})},
                             {"c.zmod", zarn_test::zip_text({{"mod.json", manifest("mod_b", "2.0.0", "Second")}})}});
    for (size_t at = twice.find("c.zmod"); at != std::string::npos; at = twice.find("c.zmod", at)) twice[at] = 'b';
    std::ofstream(dir / "drop" / "twice.zip", std::ios::binary) << twice;
    drop_files({dir / "drop" / "twice.zip"});
    EXPECT_EQ(prompt_text(), "Error Installing Mods | twice.zip holds more than one file named b.zmod.");
    EXPECT_FALSE(fs::exists(mods() / "b.zmod"));
    EXPECT_TRUE(nothing_staged());
    press(get_prompt_elements().cancel);

    fs::create_directories(mods() / "a.zmod.old" / "mine");
    const std::string installed = read_text(mods() / "a.zmod");
    const fs::path newer = drop("a.zmod", {{"mod.json", manifest("mod_a", "1.1.0", "Example")}});
    drop_files({newer});
    EXPECT_EQ(prompt_text(), "Overwrite Mods? | Example (1.0.0 -&gt; 1.1.0)");
    testing::internal::CaptureStderr();
    press(get_prompt_elements().confirm);
    show_pending_notices();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(prompt_text(), "Error Installing Mods | Unable to rename a.zmod.") << log;
    EXPECT_NE(log.find("a.zmod cannot be renamed to a.zmod.old: Is a directory; the installed one stays"),
              std::string::npos)
        << log;
    EXPECT_EQ(read_text(mods() / "a.zmod"), installed) << "the installed version stays";
    EXPECT_TRUE(nothing_staged());
    EXPECT_TRUE(fs::is_directory(mods() / "a.zmod.old" / "mine")) << "the folder in the way is the user's";
    press(get_prompt_elements().cancel);
}

TEST_F(ModScreens, TogglingDisablesAndTheGameModeMenuListsEnabledModes) {
    for (const auto& [file, id, mode] :
         {std::tuple{"m1.zmod", "mode_one", true}, std::tuple{"m2.zmod", "mode_two", true},
          std::tuple{"plain.zmod", "plain", false}})
        ASSERT_TRUE(
            zarn_test::write_zip(mods() / file, {{"mod.json", manifest(id, "1.0.0", std::string("Mod ") + id, mode)}}));
    zarn::mods::scan_mods_folder();
    config::select_config_tab("mods");
    config::open_config_modal();
    ModMenu* m = menu();
    ASSERT_EQ(m->mod_details.size(), 3u);
    // The second mode mod switched off through its details toggle.
    ContextId c = config::get_config_modal_context();
    c.open();
    size_t two = 0;
    while (m->mod_details[two].mod_id != "mode_two") ++two;
    m->mod_selected(uint32_t(two));
    m->details_panel->enable_toggle->process_event({EventType::Click, EventClick{}});
    c.close();
    EXPECT_FALSE(zarn::mods::is_mod_enabled("mode_two"));
    auto opacity = [&](size_t i) {
        return m->mod_entry_buttons[i]->view->get_base()->GetProperty(Rml::PropertyId::Opacity)->GetFloat();
    };
    EXPECT_FLOAT_EQ(opacity(two), 0.5f);
    EXPECT_FLOAT_EQ(opacity(two == 0 ? 1 : 0), 1.0f);
    EXPECT_EQ(zarn::mods::count_custom_gamemode_mods("krv64", false), 1u);

    // The game mode menu: the base game first, then the one enabled mode; choosing it starts it.
    ContextId launcher = create_context();
    launcher.open();
    auto* lm = launcher.create_element<LauncherMenu>(launcher.get_root_element());
    GameModeMenu* modes = launcher.create_element<GameModeMenu>(lm);
    modes->open("krv.test", "Test Game", {});
    modes->process_event({EventType::Update, EventClick{}});
    ASSERT_EQ(modes->options.size(), 2u);
    EXPECT_EQ(modes->options[0]->mode_id, "");
    EXPECT_EQ(modes->options[1]->mode_id, "mode_one");
    EXPECT_EQ(modes->scroll_countdown, 2);
    modes->options[1]->process_event({EventType::Click, EventClick{}});
    launcher.close();
    EXPECT_TRUE(zarn::is_game_started());
    EXPECT_EQ(zarn::mods::get_latest_game_mode(), "mode_one");
}

// Eight mods scroll in the list and a long description in the panel: the actions below the list
// and the panel's toggle stay inside the menu (they were pushed out of it, out of reach).
TEST_F(ModScreens, ManyModsAndALongDescriptionScrollInTheirPlaces) {
    std::string description;
    for (int i = 0; i < 80; ++i) description += "A description that runs on and on. ";
    for (int i = 0; i < 8; ++i) {
        const std::string id = "m" + std::to_string(i);
        std::string json = manifest(id, "1.0.0", id);
        json.insert(json.size() - 1, R"(,"description":")" + description + "\"");
        ASSERT_TRUE(zarn_test::write_zip(mods() / (id + ".zmod"), {{"mod.json", json}}));
    }
    zarn::mods::scan_mods_folder();
    config::select_config_tab("mods");
    config::open_config_modal();
    ModMenu* m = menu();
    ASSERT_EQ(m->mod_details.size(), 8u);
    auto bottom = [](Element* e) {
        return e->get_absolute_top() + e->get_base()->GetBox().GetSize(Rml::BoxArea::Border).y;
    };
    const float menu_bottom = bottom(m);
    Element* actions = m->folder_label->get_parent();
    EXPECT_LE(bottom(actions), menu_bottom + 0.5f) << "the actions row stays in the menu";
    EXPECT_LE(bottom(m->list), actions->get_absolute_top() + 0.5f) << "the list ends above the actions";
    EXPECT_GT(m->list->get_base()->GetScrollHeight(), m->list->get_base()->GetClientHeight()) << "the list scrolls";
    Rml::Element* text = m->details_panel->description_label->get_base();
    EXPECT_GT(text->GetScrollHeight(), text->GetClientHeight()) << "the description scrolls";
    EXPECT_LE(bottom(m->details_panel->enable_toggle), bottom(m->details_panel) + 0.5f);
    EXPECT_LE(bottom(m->details_panel), actions->get_absolute_top() + 0.5f);
}

TEST_F(ModScreens, DraggingTheFirstEntryToTheEndMovesTheMod) {
    for (const char* id : {"m_a", "m_b", "m_c"})
        ASSERT_TRUE(
            zarn_test::write_zip(mods() / (std::string(id) + ".zmod"), {{"mod.json", manifest(id, "1.0.0", id)}}));
    zarn::mods::scan_mods_folder();
    config::select_config_tab("mods");
    config::open_config_modal();
    ModMenu* m = menu();
    ASSERT_EQ(m->mod_details.size(), 3u);
    const std::string first = m->mod_details[0].mod_id;
    ContextId c = config::get_config_modal_context();
    c.open();
    m->mod_dragged(0, {0, 0, DragPhase::Start});
    c.close();
    EXPECT_EQ(m->mod_entry_buttons[0]->get_display(), Display::None) << "the lifted entry hides";
    EXPECT_EQ(m->drag_view->get_display(), Display::Flex);
    EXPECT_TRUE(m->mod_entry_spacers[0]->highlighted);
    EXPECT_FLOAT_EQ(m->mod_entry_spacers.back()->height, 128);
    ASSERT_GT(m->mod_entry_offsets[2], m->mod_entry_offsets[1]) << "the entries were laid out";
    c.open();
    // Far below the last entry: the last slot, whose spacer is one further down past the lifted one.
    m->mod_dragged(0, {0, m->mod_entry_offsets[2] + 1000, DragPhase::Move});
    EXPECT_EQ(m->drag_target_index, 2u);
    EXPECT_TRUE(m->mod_entry_spacers[3]->highlighted);
    EXPECT_FALSE(m->mod_entry_spacers[0]->highlighted);
    m->mod_dragged(0, {0, m->mod_entry_offsets[2] + 1000, DragPhase::End});
    c.close();
    EXPECT_EQ(m->drag_view->get_display(), Display::None);
    EXPECT_EQ(m->mod_entry_buttons[0]->get_display(), Display::Block);
    EXPECT_EQ(m->mod_details[2].mod_id, first) << "the mod moved to the end";
    EXPECT_EQ(zarn::mods::get_mod_details("krv64")[2].mod_id, first);
    EXPECT_EQ(m->active_mod_index, 2);
    EXPECT_FLOAT_EQ(m->mod_entry_spacers.back()->height, 0);
    update(c);
    EXPECT_EQ(m->mod_entry_buttons[2]->view->name_label->get_base()->GetInnerRML(), first)
        << "entries refilled in place";
}

// The pointer as a user moves it: a click on an entry selects that mod, a click on "Configure"
// opens its options once.
TEST_F(ModScreens, TheMouseSelectsAnEntryAndConfigureOpensItsOptionsOnce) {
    const std::string with_options = R"({"game_id":"krv64","id":"m_b","display_name":"m_b","version":"1.0.0",)"
                                     R"("authors":["me"],"minimum_zarn_version":"0.0.0","short_description":"About",)"
                                     R"("config_schema":{"options":[{"id":"opt","name":"Opt","description":"",)"
                                     R"("type":"Bool","default":false}]}})";
    ASSERT_TRUE(zarn_test::write_zip(mods() / "m_a.zmod", {{"mod.json", manifest("m_a", "1.0.0", "m_a")}}));
    ASSERT_TRUE(zarn_test::write_zip(mods() / "m_b.zmod", {{"mod.json", with_options}}));
    zarn::mods::scan_mods_folder();
    config::select_config_tab("mods");
    config::open_config_modal();
    ModMenu* m = menu();
    ASSERT_EQ(m->mod_details.size(), 2u);
    ASSERT_EQ(m->active_mod_index, 0);
    uint64_t clock = 1;
    auto frame = [&](std::initializer_list<SDL_Event> events) {
        for (const SDL_Event& e : events) queue_event(e);
        rml()->Update();
        process_ui_input(++clock);
        rml()->Update();
    };
    auto click = [&](Element* e) {
        Rml::Element* b = e->get_base();
        const Rml::Vector2f o = b->GetAbsoluteOffset(Rml::BoxArea::Border);
        const Rml::Vector2f z = b->GetBox().GetSize(Rml::BoxArea::Border);
        const int x = int(o.x + z.x / 2), y = int(o.y + z.y / 2);
        frame({mouse_motion(x, y)});
        frame({mouse_button(true, x, y)});
        frame({mouse_button(false, x, y)});
    };
    frame({mouse_motion(1, 1), mouse_motion(300, 300)});
    const size_t b = m->mod_details[1].mod_id == "m_b" ? 1 : 0;
    click(m->mod_entry_buttons[b]);
    EXPECT_EQ(m->active_mod_index, int(b)) << "the clicked entry is the selected mod";
    ASSERT_TRUE(m->details_panel->configure_button->is_enabled());
    int opened = 0;
    const size_t shown_before = ui_state->shown_contexts.size();
    click(m->details_panel->configure_button);
    for (const ShownContext& s : ui_state->shown_contexts)
        opened += s.id != config::get_config_modal_context().id ? 1 : 0;
    EXPECT_EQ(ui_state->shown_contexts.size(), shown_before + 1) << "the mod's options are shown once";
    EXPECT_EQ(opened, 1);

    // One bar of prompts on screen, the options page's; the page hides the mod list beneath it.
    Modal* options = get_mod_options_modal();
    TabbedModal* settings = config::get_config_modal();
    frame({});
    EXPECT_EQ(settings->prompt_bar->get_display(), Display::None) << "the settings' bar is covered";
    EXPECT_EQ(options->prompt_bar->get_display(), Display::Flex);
    const Rml::CpuRenderInterface cpu = paint(rml(), 640, 480);
    // The page's body, from below the header's rule down to above the rounded corner.
    Rml::Element* box = options->box->get_base();
    const float top = options->body->get_base()->GetAbsoluteOffset(Rml::BoxArea::Border).y + 2;
    const float bottom =
        box->GetAbsoluteOffset(Rml::BoxArea::Border).y + box->GetBox().GetSize(Rml::BoxArea::Border).y - 20;
    ASSERT_GT(bottom - top, 100.0f);
    EXPECT_EQ(column_not_of(cpu, box, top, bottom, get_theme_color(ThemeColor::ModalOverlay)),
              std::vector<std::string>{});
    options->context.open();
    options->close();
    options->context.close();
    frame({});
    EXPECT_EQ(settings->prompt_bar->get_display(), Display::Flex) << "back on the settings, their bar is back";
}

TEST(ModDetails, TextsLocksAndASilentToggle) {
    programconfig::set_program_name("Korvalis 64: Zarnforged");
    create_ui_state(640, 480);
    ContextId c = create_context();
    c.open();
    auto* panel = c.create_element<ModDetailsPanel>(c.get_root_element());
    std::vector<bool> toggled;
    panel->set_mod_toggled_callback([&](bool on) { toggled.push_back(on); });
    using Reason = zarn::mods::ModIncompatibilityReason;
    struct Case {
        const char* what;
        std::vector<std::string> authors;
        bool checked, toggle_enabled, locked, configure;
        Reason reason;
        const char* authors_text;
        const char* reason_text; // null: hidden
    };
    const Case cases[] = {
        {"three authors, unlocked",
         {"A", "B", "C"},
         false,
         true,
         false,
         true,
         Reason::None,
         "Authors: A, B, C",
         nullptr},
        {"auto-enabled",
         {},
         true,
         false,
         true,
         false,
         Reason::None,
         "Authors:",
         "A currently enabled mod requires this mod"},
        {"incompatible with a reason",
         {"A"},
         true,
         false,
         true,
         true,
         Reason::UpdateRequired,
         "Authors: A",
         "This version of the mod is known to cause issues. Please update it"},
        {"an enabled mod after a disabled one", {"A"}, true, true, false, false, Reason::None, "Authors: A", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        zarn::mods::ModDetails d;
        d.mod_id = "m";
        d.display_name = "Name <b>";
        d.version = zarn::Version{1, 2, 3, "-beta"};
        d.authors = k.authors;
        d.description = "Long";
        panel->set_mod_details(d, "?/mods/m/thumb", k.checked, k.toggle_enabled, k.locked, k.configure, k.reason);
        c.process_updates();
        EXPECT_EQ(panel->authors_label->get_base()->GetInnerRML(), k.authors_text);
        EXPECT_EQ(panel->title_label->get_base()->GetInnerRML(), "Name &lt;b&gt;");
        EXPECT_EQ(panel->version_label->get_base()->GetInnerRML(), "1.2.3-beta");
        EXPECT_EQ(panel->enable_toggle->is_checked(), k.checked);
        EXPECT_EQ(panel->toggle_label->get_base()->GetInnerRML(), k.checked ? "Enabled" : "Disabled");
        EXPECT_EQ(panel->enable_toggle->is_enabled(), k.toggle_enabled);
        EXPECT_EQ(panel->configure_button->is_enabled(), k.configure);
        EXPECT_EQ(panel->reason_label->get_display(), k.reason_text ? Display::Block : Display::None);
        if (k.reason_text) {
            EXPECT_EQ(panel->reason_label->get_base()->GetInnerRML(), k.reason_text);
        }
        EXPECT_EQ(panel->thumbnail->get_base()->GetAttribute("src", ""), "?/mods/m/thumb");
    }
    EXPECT_TRUE(toggled.empty()) << "showing a mod never toggles it";
    panel->enable_toggle->process_event({EventType::Click, EventClick{}});
    EXPECT_EQ(toggled, std::vector<bool>{false});
    c.process_updates();
    EXPECT_EQ(panel->toggle_label->get_base()->GetInnerRML(), "Disabled") << "the words follow the switch";
    c.close();
    destroy_all_contexts();
    destroy_ui_state();
}

} // namespace
} // namespace zarnui::test
