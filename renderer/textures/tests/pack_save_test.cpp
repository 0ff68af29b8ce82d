// Saving a pack's database survives the program being killed at any moment: the database
// file always holds one whole version, old or new.
#include "textures/texture_cache.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "temp_dir.hpp"
#include "textures/replacement_database.hpp"

namespace Prism::test {
namespace {

ReplacementDatabase databaseOf(uint32_t entries, uint32_t tag) {
    ReplacementDatabase database;
    for (uint32_t i = 0; i < entries; ++i) {
        ReplacementTexture texture;
        texture.path = "pics/texture_" + std::to_string(tag) + "_" + std::to_string(i);
        texture.hashes.prism = ReplacementDatabase::hashToString(uint64_t(tag) << 32 | i);
        database.addReplacement(texture);
    }
    return database;
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(PackSave, KilledMidSaveLeavesTheOldOrTheNewDatabaseWhole) {
    TempDir dir;
    // Large enough that a save takes a while, so kills land inside writes and renames.
    const ReplacementDatabase versions[2] = {databaseOf(4000, 1), databaseOf(3000, 2)};
    const std::string texts[2] = {writeReplacementDatabase(versions[0]), writeReplacementDatabase(versions[1])};
    ASSERT_TRUE(saveReplacementDatabaseFile(dir.path(), versions[0]));

    for (int round = 0; round < 12; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (uint32_t i = 0;; ++i) saveReplacementDatabaseFile(dir.path(), versions[(i + 1) % 2]);
        }
        usleep(useconds_t(2000 + round * 1700));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::string saved = readText(dir.path() / ReplacementDatabaseFilename);
        EXPECT_TRUE(saved == texts[0] || saved == texts[1]) << "round " << round << ": " << saved.size() << " bytes";
    }
    // A save after the kills still works and replaces any half-written temporary file.
    ASSERT_TRUE(saveReplacementDatabaseFile(dir.path(), versions[1]));
    EXPECT_EQ(readText(dir.path() / ReplacementDatabaseFilename), texts[1]);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "prism.json.new"));
}

TEST(PackSave, ALinkPlantedUnderTheTemporaryNameIsNotFollowed) {
    TempDir dir;
    const std::filesystem::path victim = dir.path() / "victim.txt";
    std::ofstream(victim) << "keep";
    const std::filesystem::path pack = dir.path() / "pack";
    std::filesystem::create_directories(pack);
    std::filesystem::create_symlink(victim, pack / "prism.json.new");
    ASSERT_TRUE(saveReplacementDatabaseFile(pack, databaseOf(2, 7)));
    EXPECT_EQ(readText(victim), "keep");
    EXPECT_EQ(readText(pack / ReplacementDatabaseFilename), writeReplacementDatabase(databaseOf(2, 7)));
}

} // namespace
} // namespace Prism::test
