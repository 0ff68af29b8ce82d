#include "platform/files.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zarn_files_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = dir_ / "save.bin";
    }
    void TearDown() override { fs::remove_all(dir_); }

    bool write(const std::string& text) {
        std::ofstream out = platform::open_temp_file_for_write(file_, std::ios::binary);
        if (!out) return false;
        out << text;
        out.close();
        return platform::replace_file_from_temp(file_);
    }
    static std::string slurp(std::ifstream in) {
        if (!in) return "<unreadable>";
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path dir_, file_;
};

TEST_F(FilesTest, WritesKeepThePreviousVersionAsBackup) {
    ASSERT_TRUE(write("one"));
    EXPECT_FALSE(fs::exists(platform::backup_path_for(file_))) << "a first write has nothing to back up";
    ASSERT_TRUE(write("two"));
    EXPECT_EQ(slurp(std::ifstream(file_)), "two");
    EXPECT_EQ(slurp(platform::open_backup_file_for_read(file_)), "one");
    EXPECT_FALSE(fs::exists(platform::temp_path_for(file_)));
}

TEST_F(FilesTest, ReadFallsBackToTheBackupWhenTheFileIsMissing) {
    ASSERT_TRUE(write("one"));
    ASSERT_TRUE(write("two"));
    fs::remove(file_);
    EXPECT_EQ(slurp(platform::open_file_or_backup_for_read(file_, std::ios::binary)), "one");
}

TEST_F(FilesTest, ReplaceWithoutATemporaryFileFailsAndKeepsTheFile) {
    ASSERT_TRUE(write("one"));
    EXPECT_FALSE(platform::replace_file_from_temp(file_));
    EXPECT_EQ(slurp(std::ifstream(file_)), "one");
}

TEST_F(FilesTest, ASymlinkedFileIsWrittenThroughItsLink) {
    // A save linked into a synced folder: every write must land in that folder, and the link
    // must stay a link. The link dangles until the first write creates its target.
    const fs::path synced = dir_ / "synced";
    fs::create_directories(synced);
    const fs::path target = synced / "save.bin";
    fs::create_symlink("hop", file_); // two relative hops
    fs::create_symlink(fs::path("synced") / "save.bin", dir_ / "hop");

    ASSERT_TRUE(write("one"));
    ASSERT_TRUE(write("two"));
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(slurp(std::ifstream(target)), "two");
    EXPECT_EQ(slurp(std::ifstream(platform::backup_path_for(target))), "one");
    EXPECT_FALSE(fs::exists(platform::backup_path_for(file_))) << "the backup belongs beside the target";
    EXPECT_FALSE(fs::exists(platform::temp_path_for(target)));
    EXPECT_FALSE(fs::exists(platform::temp_path_for(file_)));

    fs::remove(target);
    EXPECT_EQ(slurp(platform::open_file_or_backup_for_read(file_, std::ios::binary)), "one")
        << "a reader through the link finds the target's backup";
}

TEST_F(FilesTest, AFileKeptAsideSurvivesEverySaveAndTheGoodBackupTheFirst) {
    ASSERT_TRUE(write("good"));
    ASSERT_TRUE(write("{ not json"));
    platform::take_file_notices();
    testing::internal::CaptureStderr();
    const fs::path kept = platform::keep_file_aside(file_, "could not be read");
    EXPECT_EQ(kept.filename(), "save.bin.kept");
    EXPECT_EQ(platform::keep_file_aside(file_, "could not be read"), kept) << "an identical copy is reused";
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("\"save.bin\" could not be read. It is kept unchanged as \"save.bin.kept\"."), std::string::npos)
        << log;
    EXPECT_EQ(platform::take_file_notices().size(), 1u) << "told once per file";

    ASSERT_TRUE(write("first save"));
    EXPECT_EQ(slurp(platform::open_backup_file_for_read(file_)), "good") << "the bad file did not push the backup out";
    ASSERT_TRUE(write("second save"));
    EXPECT_EQ(slurp(platform::open_backup_file_for_read(file_)), "first save");
    EXPECT_EQ(slurp(std::ifstream(kept)), "{ not json");

    // Other bad bytes later get a name of their own.
    ASSERT_TRUE(write("{ also bad"));
    EXPECT_EQ(platform::keep_file_aside(file_, "could not be read").filename(), "save.bin.kept-2");
    EXPECT_EQ(slurp(std::ifstream(kept)), "{ not json");
}

// With every kept name taken no copy can be kept: the bad file then stays the file, and the
// saves are refused instead of rotating it into the backup, where two more would lose it.
TEST_F(FilesTest, AFileOfWhichNoCopyCanBeKeptSurvivesThreeSaves) {
    file_ = dir_ / "unkept.bin"; // the refusal holds for this path for the rest of the process
    ASSERT_TRUE(write("good"));
    ASSERT_TRUE(write("{ bad"));
    for (int n = 1; n <= 16; ++n) {
        const fs::path name = dir_ / (n == 1 ? std::string("unkept.bin.kept") : "unkept.bin.kept-" + std::to_string(n));
        std::ofstream(name) << "other bytes " << n;
    }
    platform::take_file_notices();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(platform::keep_file_aside(file_, "could not be read").empty());
    for (int save = 0; save < 3; ++save) EXPECT_FALSE(write("save " + std::to_string(save))) << save;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(slurp(std::ifstream(file_)), "{ bad");
    EXPECT_EQ(slurp(platform::open_backup_file_for_read(file_)), "good");
    EXPECT_FALSE(fs::exists(platform::temp_path_for(file_)));
    const std::vector<std::string> notices = platform::take_file_notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("no copy of it could be kept. It is not replaced"), std::string::npos) << notices[0];
    EXPECT_NE(log.find("unkept.bin is not replaced"), std::string::npos) << log;

    // Once the user has moved it away, saving works again.
    fs::rename(file_, dir_ / "moved-by-user");
    EXPECT_TRUE(write("after"));
    EXPECT_EQ(slurp(std::ifstream(file_)), "after");
}

// A file too large to copy is moved to its kept name, not copied: a sparse 2 GiB file stays
// sparse (no real gigabytes written), and the saves after it leave it alone.
TEST_F(FilesTest, AFileTooLargeToCopyIsMovedAside) {
    ASSERT_TRUE(write("good"));
    {
        std::ofstream(file_) << "[";
        ASSERT_EQ(::truncate(file_.c_str(), off_t(2) << 30), 0);
    }
    const fs::path kept = platform::keep_file_aside(file_, "is too large");
    ASSERT_EQ(kept.filename(), "save.bin.kept");
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_EQ(fs::file_size(kept), uint64_t(2) << 30);
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_LT(uint64_t(st.st_blocks) * 512, uint64_t(1) << 20) << "the kept file was written out, not moved";
    for (int save = 0; save < 3; ++save) ASSERT_TRUE(write("save " + std::to_string(save)));
    EXPECT_EQ(fs::file_size(kept), uint64_t(2) << 30);
    EXPECT_EQ(slurp(std::ifstream(file_)), "save 2");
    platform::take_file_notices();
}

TEST_F(FilesTest, ReplaceIntoAMissingFolderFails) {
    file_ = dir_ / "gone" / "save.bin";
    EXPECT_FALSE(write("one"));
    EXPECT_FALSE(fs::exists(file_));
}

} // namespace
