#include "platform/files.hpp"

#include "zarn_test/child_process.hpp"
#include "zarn_test/hostile_files.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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
    EXPECT_TRUE(platform::temporary_files_of(file_).empty());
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

// A link where the program keeps a file (a user's or a sync tool's): every write replaces the
// link as a path and never goes through it, so the file it leads to keeps its bytes and a dangling
// link makes no file outside. A link at the backup's name is replaced as well.
TEST_F(FilesTest, ALinkIsReplacedAndNeverWrittenThrough) {
    const fs::path outside = dir_ / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "notes.txt") << "the user's notes";
    std::ofstream(outside / "old.txt") << "older notes";
    struct Case {
        const char* what;
        fs::path link_at; // where the link is planted
        fs::path link_to; // what it leads to
    };
    const std::vector<Case> cases = {
        {"the file a link to a file elsewhere", file_, outside / "notes.txt"},
        {"the file a link through a relative hop", file_, fs::path("outside") / "notes.txt"},
        {"the file a dangling link", file_, outside / "nowhere.bin"},
        {"the backup a link to a file elsewhere", platform::backup_path_for(file_), outside / "old.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file_);
        fs::remove(platform::backup_path_for(file_));
        if (c.link_at != file_) {
            ASSERT_TRUE(write("zero"));
        }
        fs::create_symlink(c.link_to, c.link_at);
        ASSERT_TRUE(write("one"));
        ASSERT_TRUE(write("two"));
        EXPECT_FALSE(fs::is_symlink(file_));
        EXPECT_EQ(slurp(std::ifstream(file_)), "two");
        EXPECT_FALSE(fs::is_symlink(platform::backup_path_for(file_)));
        EXPECT_EQ(slurp(std::ifstream(platform::backup_path_for(file_))), "one");
        EXPECT_EQ(slurp(std::ifstream(outside / "notes.txt")), "the user's notes");
        EXPECT_EQ(slurp(std::ifstream(outside / "old.txt")), "older notes");
        EXPECT_FALSE(fs::exists(outside / "nowhere.bin"));
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 2)
            << "nothing made outside";
        EXPECT_TRUE(platform::temporary_files_of(file_).empty());
    }
    // The same through the writer without a backup (a large copy such as the stored ROM).
    fs::remove(file_);
    fs::create_symlink(outside / "notes.txt", file_);
    ASSERT_TRUE(platform::write_file_replacing(file_, "copy", 4));
    EXPECT_EQ(slurp(std::ifstream(file_)), "copy");
    EXPECT_EQ(slurp(std::ifstream(outside / "notes.txt")), "the user's notes");
}

// A link kept aside is moved as it is: its target is neither copied nor touched, and nothing is
// made beside the target.
TEST_F(FilesTest, ALinkKeptAsideIsMovedAsALink) {
    const fs::path outside = dir_ / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "notes.txt") << "the user's notes";
    fs::create_symlink(outside / "notes.txt", file_);
    platform::take_file_notices();
    testing::internal::CaptureStderr();
    const fs::path kept = platform::keep_file_aside(file_, "is a link");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(kept, dir_ / "save.bin.kept");
    EXPECT_TRUE(fs::is_symlink(kept));
    EXPECT_EQ(fs::read_symlink(kept), outside / "notes.txt");
    EXPECT_FALSE(fs::exists(fs::symlink_status(file_)));
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    EXPECT_EQ(platform::take_file_notices(),
              std::vector<std::string>{"\"save.bin\" is a link. It was moved, unchanged, to \"save.bin.kept\"."});
}

// Before an image is written over a path, what took the place of the file the writer knows (a
// link, a folder, a file of another size) is kept aside; the file itself, an image of the right
// size or nothing at all is written over.
TEST_F(FilesTest, WhatTookAnImagesPlaceIsKeptAsideBeforeTheWrite) {
    const fs::path outside = dir_ / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "notes.txt") << "the user's notes";
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> plant;
        bool known; // planted, then taken as the file the writer read
        bool kept;
    };
    const std::vector<Case> cases = {
        {"nothing", [](const fs::path&) {}, false, false},
        {"an image of the size", [](const fs::path& p) { std::ofstream(p) << "1234"; }, false, false},
        {"the short file the writer read", [](const fs::path& p) { std::ofstream(p) << "12"; }, true, false},
        {"a short file put there since", [](const fs::path& p) { std::ofstream(p) << "12"; }, false, true},
        {"a longer file", [](const fs::path& p) { std::ofstream(p) << "123456"; }, false, true},
        {"a link", [&](const fs::path& p) { fs::create_symlink(outside / "notes.txt", p); }, false, true},
        {"a folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }, false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = dir_ / ("image" + std::to_string(++n) + ".bin"); // each told once a run
        c.plant(path);
        const std::optional<platform::PathEntry> known = c.known ? platform::path_entry(path) : std::nullopt;
        platform::take_file_notices();
        testing::internal::CaptureStderr();
        platform::keep_aside_unless_image(path, 4, known);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(fs::exists(fs::symlink_status(dir_ / (path.filename().string() + ".kept"))), c.kept);
        EXPECT_EQ(platform::take_file_notices().size(), c.kept ? 1u : 0u);
        ASSERT_TRUE(platform::write_file_with_backup(path, "abcd", 4));
        ASSERT_TRUE(platform::write_file_with_backup(path, "efgh", 4));
        EXPECT_EQ(slurp(std::ifstream(path)), "efgh");
    }
    EXPECT_EQ(slurp(std::ifstream(outside / "notes.txt")), "the user's notes");
    EXPECT_EQ(slurp(std::ifstream(dir_ / "image5.bin.kept")), "123456");
    EXPECT_TRUE(fs::is_symlink(dir_ / "image6.bin.kept"));
    EXPECT_TRUE(fs::is_directory(dir_ / "image7.bin.kept" / "inside"));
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
    EXPECT_TRUE(platform::temporary_files_of(file_).empty());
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

// Something at the path whose bytes cannot be had is the user's all the same: it is moved to
// its kept name, the backup is read, and two saves later the kept name still holds it.
TEST_F(FilesTest, WhatCannotBeReadIsMovedAsideAndSurvivesTwoSaves) {
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder in its place" : "every open refused");
        file_ = dir_ / (folder ? "folder.bin" : "refused.bin"); // each file is told once a run
        ASSERT_TRUE(write("good"));
        ASSERT_TRUE(write("the user's bytes"));
        std::optional<zarn_test::DeniedOpens> denied;
        if (folder) {
            fs::remove(file_);
            fs::create_directories(file_ / "inside");
        } else {
            denied.emplace();
            if (!denied->deny(file_)) {
                std::printf("fanotify permission events are refused here: no case of a refused open\n");
                continue;
            }
        }
        platform::take_file_notices();
        testing::internal::CaptureStderr();
        platform::FileReadSource source;
        const std::optional<std::vector<uint8_t>> read = platform::read_file_or_backup(file_, 0, 1024, &source);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(read.has_value()) << log;
        EXPECT_EQ(std::string(read->begin(), read->end()), "good");
        EXPECT_EQ(source.path, platform::backup_path_for(file_));
        const std::string name = file_.filename().string();
        const std::vector<std::string> notices = platform::take_file_notices();
        ASSERT_EQ(notices.size(), 1u) << log;
        EXPECT_EQ(notices[0], "\"" + name + "\" could not be read (" +
                                  (folder ? "it is a folder" : "Operation not permitted") +
                                  "). It was moved, unchanged, to \"" + name + ".kept\".");
        ASSERT_TRUE(write("first save"));
        ASSERT_TRUE(write("second save"));
        EXPECT_EQ(slurp(std::ifstream(file_)), "second save");
        denied.reset(); // the refusal ends with its guard; the kept file then reads as it was
        const fs::path kept = dir_ / (name + ".kept");
        if (folder)
            EXPECT_TRUE(fs::is_directory(kept / "inside"));
        else
            EXPECT_EQ(slurp(std::ifstream(kept)), "the user's bytes");
    }
}

// Two processes writing one file at once: each write has a temporary file of its own, so no
// write fails and every version read in between is one whole version.
TEST_F(FilesTest, TwoProcessesWritingOneFileNeverShareATemporary) {
    constexpr int kWrites = 40;
    auto version = [](int writer, int n) {
        return std::string(2048, char('a' + writer)) + std::to_string(n) + std::string(2048, char('a' + writer));
    };
    ASSERT_TRUE(write(version(0, 0)));
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            int failures = 0;
            for (int n = 1; n <= kWrites; ++n) {
                const std::string text = version(w + 1, n);
                if (!platform::write_file_with_backup(file_, text.data(), text.size())) ++failures;
            }
            _exit(failures);
        }
    }
    auto whole = [&](const std::string& text) {
        for (int w = 0; w <= 2; ++w)
            for (int n = 0; n <= kWrites; ++n)
                if (text == version(w, n)) return true;
        return false;
    };
    int torn = 0, reads = 0;
    for (int done = 0; done < 2;) {
        const std::string now = slurp(platform::open_file_or_backup_for_read(file_, std::ios::binary));
        ++reads;
        if (!whole(now)) ++torn;
        for (pid_t& w : writers) {
            int status = 0;
            if (w > 0 && waitpid(w, &status, WNOHANG) == w) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "failed writes: " << WEXITSTATUS(status);
                w = -1;
                ++done;
            }
        }
    }
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_TRUE(whole(slurp(std::ifstream(file_))));
    EXPECT_TRUE(platform::temporary_files_of(file_).empty());
}

// A temporary file left by a writer that no longer runs is cleared by the next write; one of a
// process that still runs is not touched.
TEST_F(FilesTest, ALaterWriteClearsTheTemporaryFilesOfEndedWriters) {
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const fs::path stale = dir_ / ("save.bin." + std::to_string(gone) + "-1.temp");
    const fs::path live = dir_ / "save.bin.1-7.temp"; // the init process runs as long as the system
    std::ofstream(stale) << "half";
    std::ofstream(live) << "being written";
    ASSERT_EQ(platform::temporary_files_of(file_).size(), 2u);
    ASSERT_TRUE(write("one"));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
}

TEST_F(FilesTest, AFailedWriteSaysWhy) {
    ASSERT_TRUE(write("one"));
    {
        zarn_test::NoNewFiles limit;
        EXPECT_FALSE(platform::write_file_with_backup(file_, "two", 3));
    }
    EXPECT_EQ(platform::last_write_error(), std::strerror(EMFILE));
    EXPECT_EQ(slurp(std::ifstream(file_)), "one");
    EXPECT_TRUE(platform::temporary_files_of(file_).empty());
}

// A process that locks the folder and holds it until it is killed; -1 when it did not lock it.
pid_t hold_data_folder(const fs::path& folder) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t holder = fork();
    if (holder == 0) {
        const char taken = platform::lock_data_folder(folder, "app.lock").access == platform::DataFolderAccess::Ours;
        [[maybe_unused]] ssize_t n = ::write(ready[1], &taken, 1);
        pause();
        _exit(0);
    }
    char taken = 0;
    const bool told = holder > 0 && read(ready[0], &taken, 1) == 1;
    close(ready[0]);
    close(ready[1]);
    if (told && taken) return holder;
    if (holder > 0) {
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
    }
    return -1;
}

// One process at a time holds a data folder; the lock ends with its process, however it ends.
TEST_F(FilesTest, TheDataFolderLockIsHeldByOneProcessUntilItEnds) {
    const pid_t holder = hold_data_folder(dir_);
    ASSERT_GT(holder, 0);
    EXPECT_EQ(platform::lock_data_folder(dir_, "app.lock").access, platform::DataFolderAccess::InUse);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    const platform::DataFolderLock ours = platform::lock_data_folder(dir_, "app.lock");
    EXPECT_EQ(ours.access, platform::DataFolderAccess::Ours);
    EXPECT_EQ(platform::data_folder_read_only(), "");
}

// What lock_data_folder answers to a program started now: a new process, with nothing of this one.
platform::DataFolderAccess access_of_a_new_program(const fs::path& folder) {
    const zarn_test::ChildOutcome outcome = zarn_test::run_in_child(
        [&folder] { std::printf("%d", int(platform::lock_data_folder(folder, "app.lock").access)); });
    return platform::DataFolderAccess(std::atoi(outcome.out.c_str()));
}

// The data folder removed while the program runs: the next writes make it again (both land, and
// that is told once), and no second program gets it, neither while it is gone and made again by
// that program nor after this one's writes made it again.
TEST_F(FilesTest, ADataFolderRemovedUnderTheProgramIsMadeAgainAndStaysItsOwn) {
    const fs::path data = dir_ / "data";
    fs::create_directories(data);
    int to_holder[2], from_holder[2];
    ASSERT_EQ(pipe(to_holder), 0);
    ASSERT_EQ(pipe(from_holder), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        close(to_holder[1]);
        close(from_holder[0]);
        const int log = ::open((dir_ / "holder.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(log, STDERR_FILENO);
        char step = platform::lock_data_folder(data, "app.lock").access == platform::DataFolderAccess::Ours;
        [[maybe_unused]] ssize_t n = ::write(from_holder[1], &step, 1);
        while (::read(to_holder[0], &step, 1) == 1) {
            // Two writes into the folder that is gone: the settings and a save in a folder of it.
            const bool written = platform::write_file_with_backup(data / "settings.json", "{}", 2) &&
                                 platform::write_file_with_backup(data / "saves" / "game.bin", "save", 4);
            step = char(written ? '0' + platform::take_folder_notices().size() : 'F');
            n = ::write(from_holder[1], &step, 1);
        }
        _exit(0);
    }
    close(to_holder[0]);
    close(from_holder[1]);
    char step = 0;
    ASSERT_EQ(read(from_holder[0], &step, 1), 1);
    ASSERT_EQ(step, 1) << "the holder locks the folder";

    // Removed; a second program makes the folder again and finds it taken all the same.
    fs::remove_all(data);
    fs::create_directories(data);
    EXPECT_EQ(access_of_a_new_program(data), platform::DataFolderAccess::InUse);
    // Removed again; the holder's writes make it.
    fs::remove_all(data);
    step = 'w';
    ASSERT_EQ(::write(to_holder[1], &step, 1), 1);
    ASSERT_EQ(read(from_holder[0], &step, 1), 1);
    EXPECT_EQ(step, '1') << "both writes land, with one notice";
    EXPECT_EQ(slurp(std::ifstream(data / "settings.json")), "{}");
    EXPECT_EQ(slurp(std::ifstream(data / "saves" / "game.bin")), "save");
    EXPECT_EQ(access_of_a_new_program(data), platform::DataFolderAccess::InUse);
    // Later writes say nothing more.
    ASSERT_EQ(::write(to_holder[1], &step, 1), 1);
    ASSERT_EQ(read(from_holder[0], &step, 1), 1);
    EXPECT_EQ(step, '0');
    close(to_holder[1]);
    waitpid(holder, nullptr, 0);
    close(from_holder[0]);
    const std::string log = slurp(std::ifstream(dir_ / "holder.log"));
    EXPECT_EQ(zarn_test::count_of(log, "was removed while the program was running"), 1u) << log;
    EXPECT_NE(log.find("[hsk][files] The data folder " + data.string() +
                       " was removed while the program was running. It was made again"),
              std::string::npos)
        << log;
    EXPECT_EQ(access_of_a_new_program(data), platform::DataFolderAccess::Ours) << "the lock ends with the holder";
}

// One folder by two spellings (through a link to the folder above it, and directly): removed
// while the first program runs, and made again by the other spelling, it is still the first's.
TEST_F(FilesTest, TheLockIsNamedByTheFolderNotByItsSpelling) {
    fs::create_directories(dir_ / "real" / "data");
    fs::create_symlink(dir_ / "real", dir_ / "link");
    const fs::path linked = dir_ / "link" / "data", direct = dir_ / "real" / "data";
    const pid_t holder = hold_data_folder(linked);
    ASSERT_GT(holder, 0);
    EXPECT_EQ(access_of_a_new_program(direct), platform::DataFolderAccess::InUse) << "the other spelling";
    fs::remove_all(direct);
    EXPECT_EQ(access_of_a_new_program(direct), platform::DataFolderAccess::InUse) << "removed";
    fs::create_directories(direct);
    EXPECT_EQ(access_of_a_new_program(direct), platform::DataFolderAccess::InUse) << "made again by its other spelling";
    EXPECT_EQ(access_of_a_new_program(linked), platform::DataFolderAccess::InUse);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(access_of_a_new_program(direct), platform::DataFolderAccess::Ours) << "the lock ends with the holder";
}

// A folder or a link where the lock file belongs is moved aside and the folder locked: no
// read-only run is made of it, and a second program is still refused.
TEST_F(FilesTest, ALockPathThatIsNoPlainFileIsMovedAsideAndLocked) {
    const fs::path outside = dir_ / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "target") << "the user's";
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "a folder" : "a link");
        const fs::path data = dir_ / (folder ? "with_folder" : "with_link");
        fs::create_directories(data);
        if (folder)
            fs::create_directories(data / "app.lock" / "inside");
        else
            fs::create_symlink(outside / "target", data / "app.lock");
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t holder = fork();
        ASSERT_GE(holder, 0);
        if (holder == 0) {
            platform::take_file_notices();
            const int log = ::open((dir_ / "lock.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(log, STDERR_FILENO);
            const platform::DataFolderLock lock = platform::lock_data_folder(data, "app.lock");
            const std::string told = std::to_string(int(lock.access)) + " " + lock.error + "|" +
                                     platform::data_folder_read_only() + "|" +
                                     std::to_string(platform::take_file_notices().size());
            [[maybe_unused]] ssize_t n = ::write(ready[1], told.data(), told.size());
            close(ready[1]);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char told[256] = {};
        ASSERT_GT(read(ready[0], told, sizeof told - 1), 0);
        close(ready[0]);
        EXPECT_EQ(std::string(told), "0 ||1") << slurp(std::ifstream(dir_ / "lock.log"));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data / "app.lock")));
        if (folder)
            EXPECT_TRUE(fs::is_directory(data / "app.lock.kept" / "inside"));
        else
            EXPECT_TRUE(fs::is_symlink(data / "app.lock.kept"));
        EXPECT_EQ(access_of_a_new_program(data), platform::DataFolderAccess::InUse);
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
    }
    EXPECT_EQ(slurp(std::ifstream(outside / "target")), "the user's");
}

// A data folder on a read-only mount is still locked through the lock file an earlier run left,
// and said to be read-only; writes into it fail and say why.
TEST_F(FilesTest, AReadOnlyDataFolderIsLockedAndSaidToBeReadOnly) {
    ASSERT_TRUE(write("one"));
    std::ofstream(dir_ / "app.lock");
    const zarn_test::ChildOutcome outcome = zarn_test::run_in_child([this] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            std::printf("no read-only mount here\n");
            return;
        }
        const platform::DataFolderLock lock = platform::lock_data_folder(dir_, "app.lock");
        const bool written = platform::write_file_with_backup(file_, "two", 3);
        std::printf("access %d error %s folder %s write %d %s\n", int(lock.access), lock.error.c_str(),
                    platform::data_folder_read_only().c_str(), int(written), platform::last_write_error().c_str());
    });
    if (outcome.out == "no read-only mount here\n") GTEST_SKIP() << outcome.out;
    EXPECT_EQ(outcome.out,
              "access 2 error Read-only file system folder Read-only file system write 0 Read-only file system\n")
        << outcome.err;
    EXPECT_EQ(slurp(std::ifstream(file_)), "one");
}

} // namespace
