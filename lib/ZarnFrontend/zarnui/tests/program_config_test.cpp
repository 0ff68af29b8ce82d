/*
 * Checks that the program's name and id must be set before they are read, and how the id, the
 * working directory and the environment decide the data folder. The name and id are shared by the
 * whole process and outlast a test. Each test therefore sets what it needs first instead of
 * counting on the order of runs.
 */
#include "zarnui/program_config.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(ProgramConfig, NameAndIdThrowUntilSet) {
    // Empty values read as not set.
    zarnui::programconfig::set_program_name("");
    zarnui::programconfig::set_program_id(u8"");
    try {
        zarnui::programconfig::get_program_name();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "Program name has not been set. Run zarnui::programconfig::set_program_name(...) first.");
    }
    try {
        zarnui::programconfig::get_program_id();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Program ID has not been set. Run zarnui::programconfig::set_program_id(...) first.");
    }
    zarnui::programconfig::set_program_name("Korvalis 64: Zarnforged");
    zarnui::programconfig::set_program_id(u8"Krv64Zarnforged");
    EXPECT_EQ(zarnui::programconfig::get_program_name(), "Korvalis 64: Zarnforged");
    EXPECT_TRUE(zarnui::programconfig::get_program_id() == u8"Krv64Zarnforged");

    EXPECT_EQ(zarnui::get_program_path(), fs::path());
    EXPECT_EQ(zarnui::get_asset_path("zarn.rcss"), fs::path("assets") / "zarn.rcss");
    // Joining with an empty name leaves a trailing separator, and "assets/" and "assets" are
    // different paths when compared.
    EXPECT_EQ(zarnui::get_asset_path(""), fs::path("assets/"));
}

TEST(ProgramConfig, PortableFileSelectsTheCurrentFolderElseTheProgramIdUnderLocalData) {
    fs::path root = fs::temp_directory_path() / ("zarnui-app-" + std::to_string(::getpid()));
    fs::create_directories(root / "cwd");
    fs::path old_cwd = fs::current_path();
    fs::current_path(root / "cwd");
    // Points the local data folder into the temporary tree, away from the user's own.
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    zarnui::programconfig::set_program_id(u8"Krv64Zarnforged");

    EXPECT_EQ(zarnui::get_app_folder_path(), root / "data" / "Krv64Zarnforged");
    EXPECT_FALSE(fs::exists(root / "data")) << "the folder is not created";

    std::ofstream(root / "cwd" / "portable.txt") << "";
    // Compared with what the system reports, since a temporary folder reached through a symbolic
    // link can read differently from root.
    EXPECT_EQ(zarnui::get_app_folder_path(), fs::current_path());

    // The working directory belongs to the whole process, so it is restored before its folder is
    // deleted.
    fs::current_path(old_cwd);
    fs::remove_all(root);
    unsetenv("XDG_DATA_HOME");
}
