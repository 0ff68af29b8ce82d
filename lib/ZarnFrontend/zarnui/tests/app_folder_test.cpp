/*
 * Checks where the app folder resolves and that the configuration can be finalized only once. Both
 * tests change process-wide state: the first moves the current folder and XDG_DATA_HOME into a
 * scratch tree named after the process id, the second leaves the configuration finalized.
 */
#include "zarnui/zarnui.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

TEST(AppFolder, PortableFileSelectsTheCurrentFolderElseTheProgramIdUnderLocalData) {
    fs::path root = fs::temp_directory_path() / ("zarnui-app-" + std::to_string(::getpid()));
    fs::create_directories(root / "cwd");
    fs::path old_cwd = fs::current_path();
    fs::current_path(root / "cwd");
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    zarnui::programconfig::set_program_id(u8"Krv64Zarnforged");

    EXPECT_EQ(zarnui::get_app_folder_path(), root / "data" / "Krv64Zarnforged");
    EXPECT_FALSE(fs::exists(root / "data")) << "the folder is not created";

    std::ofstream(root / "cwd" / "portable.txt") << "";
    EXPECT_EQ(zarnui::get_app_folder_path(), fs::current_path());

    // Step out of the scratch tree before deleting it, or the process would be left in a folder
    // that is gone.
    fs::current_path(old_cwd);
    fs::remove_all(root);
    unsetenv("XDG_DATA_HOME");
}

TEST(Config, FinalizeTwiceThrows) {
    // Outside the try block, so this first call has to succeed; nothing earlier in the process may
    // have finalized.
    zarnui::config::finalize();
    try {
        zarnui::config::finalize();
        FAIL() << "second finalize must throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Configurations have already been loaded.");
    }
}
