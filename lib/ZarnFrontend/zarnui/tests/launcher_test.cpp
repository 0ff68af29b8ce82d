// The launcher through the frame's keys: the start option asks for the ROM through the file
// dialog until one is stored, shows the ROM check's message for a wrong file, then starts the
// game; the configuration options open the modal; and the game mode menu's rows.
#include "zarnui/game_mode_menu.hpp"
#include "zarnui/launcher.hpp"
#include "zarnui/mod_menu.hpp"

#include "synthetic_input.hpp"

#include "zarn/game.hpp"
#include "zarn/runtime.hpp"
#include "zarn/version.hpp"

#include "settings_startup.hpp"
#include "zarnui/config.hpp"
#include "zarnui/ui_frame.hpp"
#include "zarnui/ui_state.hpp"

#include <Rml/Element.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace zarnui::test {
namespace {

namespace fs = std::filesystem;

// A cartridge image of our own: the big-endian first word and a little body.
std::vector<uint8_t> tiny_rom() {
    std::vector<uint8_t> rom(0x2000, 0);
    const uint8_t head[] = {0x80, 0x37, 0x12, 0x40};
    std::copy(std::begin(head), std::end(head), rom.begin());
    for (size_t i = 0x40; i < rom.size(); ++i) rom[i] = uint8_t(i * 7);
    return rom;
}

class Launcher : public UiTest {
protected:
    // Picks an image named `name` for a game registered without a digest and checks the box.
    void refused_without_a_digest(const char* name);
    void SetUp() override {
        UiTest::SetUp();
        dir = fs::temp_directory_path() / ("zarnui_launcher_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        zarn::register_data_folder(dir / "data");
        rom_path = dir / "game.z64";
        const std::vector<uint8_t> rom = tiny_rom();
        std::ofstream(rom_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(rom.data()), std::streamsize(rom.size()));
        std::ofstream(dir / "notes.txt") << "not a cartridge";
        zarn::GameEntry game;
        game.game_id = "krv.test";
        game.mod_game_id = "krv64";
        game.display_name = "Test Game";
        game.internal_name = "TEST";
        game.rom_hash = zarn::rom_digest(rom);
        game.is_enabled = true;
        zarn::register_game(game);
        init_launcher_menu();
        test::create_and_load_program_tabs();
        config::init_modal();
        show_context(get_launcher_context_id());
    }
    void TearDown() override {
        file_dialog::set_backend({});
        UiTest::TearDown();
        fs::remove_all(dir);
    }
    void frame(std::initializer_list<SDL_Event> events) {
        for (const SDL_Event& e : events) queue_event(e);
        rml()->Update();
        process_ui_input(++clock);
        rml()->Update();
    }
    void answer(const fs::path& path) {
        file_dialog::set_backend([path](bool) { return file_dialog::Answer{!path.empty(), {path}}; });
    }
    GameOptionsMenu* menu() { return get_launcher_menu()->game_options_menu; }
    std::string start_text() {
        update(get_launcher_context_id());
        return menu()->start_option->label->get_base()->GetInnerRML();
    }
    fs::path dir, rom_path;
    uint64_t clock = 1;
};

TEST_F(Launcher, TheStartOptionLoadsTheRomOnceThenStartsTheGame) {
    LauncherMenu* launcher = get_launcher_menu();
    ASSERT_NE(launcher, nullptr);
    ASSERT_NE(launcher->title_container, nullptr) << "the default builder keeps the title";
    std::vector<std::string> texts;
    for (GameOption* o : menu()->options) texts.push_back(o->text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Load ROM", "Controls", "Settings", "Mods", "Exit"}));
    EXPECT_EQ(get_current_mod_game_id(), "krv64");
    update(get_launcher_context_id());
    EXPECT_EQ(launcher->version_label->get_base()->GetInnerRML(),
              "v" + zarn::version_to_string(zarn::get_project_version()));

    struct Step {
        const char* what;
        fs::path chosen; // empty: the dialog is cancelled
        std::string printed;
        const char* label;
    };
    const Step steps[] = {
        {"a cancelled dialog does nothing", {}, "", "Load ROM"},
        {"a file that is no cartridge", dir / "notes.txt", "[ERROR] This is not a valid ROM file.\n", "Load ROM"},
        {"a missing file", dir / "absent.z64", "[ERROR] Failed to open ROM file.\n", "Load ROM"},
        {"the right cartridge", rom_path, "", "Start Game"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        answer(s.chosen);
        testing::internal::CaptureStdout();
        frame({key_down(SDLK_RETURN)});
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, s.printed);
        EXPECT_EQ(start_text(), s.label);
        EXPECT_FALSE(zarn::is_game_started());
        EXPECT_TRUE(is_context_shown(get_launcher_context_id()));
    }
    EXPECT_TRUE(fs::exists(zarn::stored_rom_path("krv.test"))) << "the accepted cartridge is stored";

    // No dialog this time: the game starts and every context hides.
    file_dialog::set_backend([](bool) -> file_dialog::Answer {
        ADD_FAILURE() << "no second dialog";
        return {};
    });
    frame({key_down(SDLK_RETURN)});
    EXPECT_TRUE(zarn::is_game_started());
    EXPECT_EQ(zarn::running_game_id(), "krv.test");
    EXPECT_FALSE(is_context_shown(get_launcher_context_id()));
}

// The key that confirms the file dialog reaches the launcher's window after the dialog has gone
// (its release, its repeats): it must not open a second dialog. The ROM's error waits as a notice
// for the prompt when no message box can be shown.
TEST_F(Launcher, TheKeyThatAnsweredTheDialogDoesNotOpenItAgain) {
    setenv("ZARN_MESSAGE_BOX_LOG_ONLY", "1", 1);
    int dialogs = 0;
    const fs::path wrong = dir / "notes.txt";
    file_dialog::set_backend([&](bool) {
        ++dialogs;
        return file_dialog::Answer{true, {wrong}};
    });
    UiNotice notice;
    while (take_ui_notice(notice)) {}
    testing::internal::CaptureStdout();
    frame({key_down(SDLK_RETURN, SDL_SCANCODE_RETURN)});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dialogs, 1);
    ASSERT_TRUE(take_ui_notice(notice)) << "the error waits for the prompt";
    EXPECT_EQ(notice.text, "This is not a valid ROM file.");
    SDL_Event stale = key_down(SDLK_RETURN, SDL_SCANCODE_RETURN);
    stale.key.timestamp = SDL_GetTicks();
    if (stale.key.timestamp == 0) stale.key.timestamp = 1;
    SDL_Event release = stale;
    release.type = SDL_KEYUP;
    frame({stale, release});
    EXPECT_EQ(dialogs, 1) << "the answering key acted on the launcher";
    testing::internal::CaptureStdout();
    frame({key_down(SDLK_RETURN, SDL_SCANCODE_RETURN)});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dialogs, 2) << "a later press works";
    while (take_ui_notice(notice)) {}
}

// The file dialog's picture stays on the window until a frame is drawn: the error box for the file
// it chose waits for that frame (the frame after the one that ran the dialog), and the line is
// written at once.
TEST_F(Launcher, AfterTheFileDialogTheErrorWaitsForTheNextFrame) {
    setenv("ZARN_MESSAGE_BOX_LOG_ONLY", "1", 1); // the box that cannot be shown becomes a notice
    const fs::path wrong = dir / "notes.txt";
    file_dialog::set_backend([&](bool) {
        note_window_closed(); // as the real dialog's window does when it goes
        return file_dialog::Answer{true, {wrong}};
    });
    UiNotice notice;
    while (take_ui_notice(notice)) {}
    testing::internal::CaptureStdout();
    frame({key_down(SDLK_RETURN)});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ERROR] This is not a valid ROM file.\n");
    EXPECT_FALSE(take_ui_notice(notice)) << "the box came over the dialog's picture";
    EXPECT_TRUE(ui_wants_frame()) << "nothing asks for the frame the box waits for";
    ui_draw_hook(nullptr, nullptr); // the next frame: the one that ran the dialog has been presented
    ASSERT_TRUE(take_ui_notice(notice));
    EXPECT_EQ(notice.text, "This is not a valid ROM file.");

    // Without a window closed before it, the box comes at once.
    file_dialog::set_backend([&](bool) { return file_dialog::Answer{true, {wrong}}; });
    testing::internal::CaptureStdout();
    frame({key_down(SDLK_RETURN)});
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(take_ui_notice(notice));
    while (take_ui_notice(notice)) {}
}

// A file of 0 bytes opened fine: the message says it is empty, not that it could not be opened.
TEST_F(Launcher, AnEmptyFileIsToldAsEmpty) {
    std::ofstream(dir / "empty.z64").close();
    answer(dir / "empty.z64");
    testing::internal::CaptureStdout();
    frame({key_down(SDLK_RETURN)});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ERROR] This file is empty (0 bytes): it holds no ROM.\n");
    EXPECT_EQ(start_text(), "Load ROM");
    UiNotice notice;
    while (take_ui_notice(notice)) {}
}

// A build made without a ROM digest refuses the right game as another version: the box the user
// sees says that the build lacks the digest and what to do, not that the ROM is the wrong one.
TEST_F(Launcher, ABuildWithoutADigestSaysSoForTheRightGame) {
    for (const char* name : {"TEST", "ELSE"}) {
        SCOPED_TRACE(name);
        refused_without_a_digest(name);
    }
}

void Launcher::refused_without_a_digest(const char* name) {
    zarn::GameEntry game;
    game.game_id = "krv.nodigest";
    game.mod_game_id = "krv64";
    game.display_name = "Undigested";
    game.internal_name = "TEST";
    zarn::register_game(game);
    std::vector<uint8_t> rom = tiny_rom();
    std::copy_n(name, 4, rom.begin() + 0x20); // "TEST": the game's own name, only the version differs
    std::ofstream(dir / "named.z64", std::ios::binary)
        .write(reinterpret_cast<const char*>(rom.data()), std::streamsize(rom.size()));
    get_launcher_context_id().open();
    GameOption* start = get_launcher_menu()
                            ->init_game_options_menu("krv.nodigest", "krv64", "Undigested", {}, 0)
                            ->add_start_game_or_load_rom_option("Load ROM", "Start Game");
    answer(dir / "named.z64");
    testing::internal::CaptureStdout();
    start->on_click();
    get_launcher_context_id().close();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[ERROR] " + rom_error_message(std::string_view(name) == "TEST" ? 5 : 3, false) + "\n");
    EXPECT_EQ(start_text(), "Load ROM");
    UiNotice notice;
    while (take_ui_notice(notice)) {}
}

TEST_F(Launcher, ConfigurationOptionsOpenTheModalAndExitQuits) {
    EXPECT_FALSE(is_context_shown(config::get_config_modal_context()));
    frame({key_down(SDLK_DOWN)});
    frame({key_down(SDLK_DOWN)});
    frame({key_down(SDLK_RETURN)}); // Settings
    EXPECT_TRUE(is_context_shown(config::get_config_modal_context()));
    EXPECT_FALSE(is_context_shown(get_launcher_context_id())) << "every other context hides";
    frame({}); // the modal takes focus on its next pass
    frame({key_down(SDLK_ESCAPE)});
    EXPECT_FALSE(is_context_shown(config::get_config_modal_context()));

    show_context(get_launcher_context_id());
    EXPECT_EQ(zarn::game_state(), zarn::GameIdle);
    menu()->options.back()->on_click(); // Exit
    EXPECT_EQ(zarn::game_state(), zarn::GameQuit);
}

TEST_F(Launcher, EscapeRightAfterTheSettingsOpenClosesThem) {
    // No frame between: the key itself must find the modal focused.
    frame({key_down(SDLK_DOWN)});
    frame({key_down(SDLK_DOWN)});
    frame({key_down(SDLK_RETURN)});
    ASSERT_TRUE(is_context_shown(config::get_config_modal_context()));
    frame({key_down(SDLK_ESCAPE)});
    EXPECT_FALSE(is_context_shown(config::get_config_modal_context()));
}

TEST_F(Launcher, TheTitleGoesOnceAndASecondOptionsMenuReplacesTheFirst) {
    ContextId c = get_launcher_context_id();
    c.open();
    LauncherMenu* launcher = get_launcher_menu();
    launcher->remove_default_title();
    EXPECT_EQ(launcher->title_container, nullptr);
    const size_t children = launcher->get_children().size();
    launcher->remove_default_title();
    EXPECT_EQ(launcher->get_children().size(), children);
    GameOptionsMenu* first = launcher->game_options_menu;
    GameOptionsMenu* second = launcher->init_game_options_menu("krv.test", "other", "Other", {}, 2);
    EXPECT_NE(first, second);
    EXPECT_EQ(launcher->menu_container->get_children(), std::vector<Element*>{second});
    EXPECT_EQ(get_current_mod_game_id(), "other");
    c.close();
}

TEST(RomMessages, EachResultHasItsText) {
    const std::pair<int32_t, const char*> table[] = {
        {0, ""},
        {1, "Failed to open ROM file."},
        {2, "This is not a valid ROM file."},
        {3, "This ROM is not the correct game."},
        {4, "This game isn't supported yet."},
        {5, "This ROM is the correct game, but the wrong version.\nThis project requires the NTSC-U N64 version of the "
            "game."},
        {6, "An unknown error has occurred."},
        {7, "This file is empty (0 bytes): it holds no ROM."},
        {8, "The ROM could not be copied into the program's data folder (the log says why)."},
        {99, "An unknown error has occurred."},
    };
    for (const auto& [result, text] : table) EXPECT_EQ(rom_error_message(result), text) << result;
    // Without a digest no image is accepted: the right game (refused as another version) hears only
    // that, a refused image hears it before its own fault; results that are not about an image
    // keep their text.
    const std::string no_digest =
        "This build was made without a ROM digest, so it accepts no ROM image.\nTo play, run tools/rom-digest "
        "on your ROM and build with the line it prints (ZARN_ROM_DIGEST=0x... tools/run).";
    EXPECT_EQ(rom_error_message(5, false), no_digest);
    for (const auto& [result, text] : table) {
        if (result == 5) continue;
        const bool image = result >= 2 && result <= 4;
        EXPECT_EQ(rom_error_message(result, false), image ? no_digest + "\n" + text : std::string(text)) << result;
    }
}

} // namespace
} // namespace zarnui::test
