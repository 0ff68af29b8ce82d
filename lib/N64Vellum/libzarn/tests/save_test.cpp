// Save memory: loading with the backup fallback, the writer reaching the file, the final write
// at quit, swapping files, refused names, and crash safety under SIGKILL.
#include "zarn/save.hpp"

#include "platform/files.hpp"
#include "zarn/game.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/hostile_files.hpp"
#include "zarn_test/rom_builder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t kImage = 32768;

using Bytes = std::vector<uint8_t>;

Bytes filled(size_t size, uint8_t value) { return Bytes(size, value); }

bool wait_until(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

Bytes image() {
    Bytes b(zarn::save_image_size());
    zarn::save_image_read_bytes(b.data(), 0, uint32_t(b.size()));
    return b;
}

class Save : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zarn_save_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        zarn::register_data_folder(dir_);
    }
    void TearDown() override {
        zarn::save_writer_join();
        fs::remove_all(dir_);
    }
    fs::path file(const std::string& stem, const std::string& sub = "") {
        return sub.empty() ? dir_ / "saves" / (stem + ".bin") : dir_ / "saves" / sub / (stem + ".bin");
    }
    static void put(const fs::path& p, const Bytes& b) { ASSERT_TRUE(zarn_test::write_file(p, b)); }
    // The game changes its first byte to 1 and to 2, each written at once; then the game ends. The
    // background writer is ended first: woken by the first change, it could write the second one
    // between the two writes, and the second would then rotate that copy into the backup.
    static void save_twice() {
        zarn::save_writer_join();
        for (const uint8_t value : {1, 2}) {
            zarn::save_image_write_bytes(&value, 0, 1);
            ASSERT_TRUE(zarn::save_write_file());
        }
    }

    fs::path dir_;
};

TEST_F(Save, FirstRunStartsFromZerosAndEveryWriteReachesTheFileKeepingABackup) {
    zarn::save_start_for("first", 3);
    EXPECT_EQ(zarn::save_file_path(), file("first"));
    EXPECT_EQ(image(), filled(kImage, 0));
    EXPECT_FALSE(fs::exists(file("first")));

    Bytes one = filled(kImage, 0);
    one[0x10] = 1;
    zarn::save_image_write_bytes(&one[0x10], 0x10, 1);
    ASSERT_TRUE(wait_until([&] { return zarn::read_whole_file(file("first")) == one; }));
    EXPECT_FALSE(fs::exists(platform::backup_path_for(file("first"))));

    Bytes two = one;
    two[0x11] = 2;
    zarn::save_image_write_bytes(&two[0x11], 0x11, 1);
    ASSERT_TRUE(wait_until([&] { return zarn::read_whole_file(file("first")) == two; }));
    EXPECT_EQ(zarn::read_whole_file(platform::backup_path_for(file("first"))), one);
}

TEST_F(Save, AQuitRightAfterAWriteKeepsIt) {
    zarn::save_start_for("quit", 3);
    const uint8_t mark[4] = {9, 8, 7, 6};
    zarn::save_image_write_bytes(mark, 0x100, 4);
    zarn::save_writer_join();
    Bytes saved = zarn::read_whole_file(file("quit"));
    ASSERT_EQ(saved.size(), kImage);
    EXPECT_EQ(std::memcmp(&saved[0x100], mark, 4), 0);
}

TEST_F(Save, AGameWritingWithoutPauseStillReachesTheDisk) {
    zarn::save_start_for("busy", 3);
    // Each write comes well inside the writer's settle time, so only the forced write after a
    // long burst can put anything on disk before the burst ends.
    bool written_during_burst = false;
    for (uint32_t i = 0; i < 400 && !written_during_burst; ++i) {
        const uint8_t b = uint8_t(i);
        zarn::save_image_write_bytes(&b, i, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        written_during_burst = fs::exists(file("busy"));
    }
    EXPECT_TRUE(written_during_burst);
}

TEST_F(Save, LoadTakesACompleteFileOrFallsBackToTheBackup) {
    enum Kind { None, Full, Short, Long, Unreadable };
    const Bytes a = filled(40000, 0xAA), b = filled(40000, 0xBB);
    auto make = [](Kind k, const Bytes& src, const fs::path& p) {
        switch (k) {
        case None: break;
        case Full: put(p, Bytes(src.begin(), src.begin() + kImage)); break;
        case Short: put(p, Bytes(src.begin(), src.begin() + 100)); break;
        case Long: put(p, src); break;
        case Unreadable: fs::create_directories(p); break;
        }
    };
    Bytes zeros = filled(kImage, 0), all_a = filled(kImage, 0xAA), all_b = filled(kImage, 0xBB);
    Bytes short_a = zeros;
    std::fill(short_a.begin(), short_a.begin() + 100, 0xAA);
    const struct {
        const char* what;
        Kind file, backup;
        const Bytes& expect;
    } rows[] = {
        {"nothing", None, None, zeros},
        {"both complete", Full, Full, all_a},
        {"file cut short", Short, Full, all_b},
        {"file too long: its first bytes, not the backup", Long, Full, all_a},
        {"file missing", None, Full, all_b},
        {"file unreadable", Unreadable, Full, all_b},
        {"short file, no backup: zero-filled", Short, None, short_a},
        {"long file, no backup: its first bytes", Long, None, all_a},
        {"both short: the file", Short, Short, short_a},
    };
    int i = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string stem = "load" + std::to_string(i++);
        make(r.file, a, file(stem));
        make(r.backup, b, platform::backup_path_for(file(stem)));
        zarn::save_start_for(stem, 3);
        EXPECT_EQ(image(), r.expect);
        zarn::save_writer_join();
    }
}

TEST_F(Save, ALongerFileIsKeptWholeThroughTwoSaves) {
    const Bytes longer = filled(kImage + 1000, 0xA5);
    put(file("long"), longer);
    platform::take_file_notices();
    testing::internal::CaptureStderr();
    zarn::save_start_for("long", 3);
    EXPECT_EQ(image(), filled(kImage, 0xA5));
    save_twice();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("is longer than this game's save"), std::string::npos) << log;
    fs::path kept = file("long");
    kept += ".kept";
    std::ifstream in(kept, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), longer) << "the whole file survives two saves";
    EXPECT_EQ(fs::file_size(file("long")), kImage);
    const std::vector<std::string> notices = platform::take_file_notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("long.bin.kept"), std::string::npos) << notices[0];
}

// An empty save file looks like a lost save: the load says so rather than starting silently.
TEST_F(Save, AnEmptyFileIsSaidToBeEmpty) {
    put(file("empty"), {});
    testing::internal::CaptureStderr();
    zarn::save_start_for("empty", 3);
    EXPECT_EQ(image(), filled(kImage, 0));
    zarn::save_writer_join();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("empty.bin holds 0x0 of 0x"), std::string::npos) << log;
}

TEST_F(Save, SwapWritesPendingChangesToTheOldFileThenLoadsTheNewOne) {
    zarn::save_start_for("swap", 3);
    const Bytes old_data = filled(kImage, 0x11);
    zarn::save_image_write_bytes(old_data.data(), 0, kImage);
    put(file("slot", "mod.one"), filled(100, 0x5A));

    ASSERT_TRUE(zarn::swap_save_file("mod.one", "slot"));
    EXPECT_EQ(zarn::read_whole_file(file("swap")), old_data);
    EXPECT_EQ(zarn::save_file_path(), file("slot", "mod.one"));
    Bytes expect = filled(kImage, 0);
    std::fill(expect.begin(), expect.begin() + 100, 0x5A);
    EXPECT_EQ(image(), expect) << "the old save's tail must not stay behind a short file";

    ASSERT_TRUE(zarn::swap_save_file("", "fresh"));
    EXPECT_EQ(image(), filled(kImage, 0));
    EXPECT_FALSE(fs::exists(file("slot", "mod.one").string() + ".bak")) << "an unchanged image is not rewritten";
}

TEST_F(Save, NamesFromModsMustBePlainComponents) {
    zarn::save_start_for("names", 3);
    const fs::path before = zarn::save_file_path();
    const struct {
        const char* sub;
        const char* stem;
    } refused[] = {{"", ""},     {"", ".."},  {"", "."},    {"", "../../etc/x"}, {"", "a/b"}, {"", "a\\b"},
                   {"", "/abs"}, {"..", "x"}, {"a/b", "x"}, {".", "x"},          {"", "c:x"}};
    for (const auto& r : refused) {
        EXPECT_FALSE(zarn::swap_save_file(r.sub, r.stem)) << r.sub << " / " << r.stem;
        EXPECT_FALSE(zarn::set_save_file_path(r.sub, r.stem)) << r.sub << " / " << r.stem;
        EXPECT_EQ(zarn::save_file_path(), before);
    }
    EXPECT_FALSE(zarn::is_plain_path_component(std::string("a\0b", 3)));
    EXPECT_TRUE(zarn::swap_save_file("mod.id", "slot 1..2"));
    EXPECT_EQ(zarn::save_file_path(), file("slot 1..2", "mod.id"));
}

TEST_F(Save, AFailedWriteIsReportedAndTheNextWriteSucceeds) {
    zarn::save_start_for("fail", 3);
    testing::internal::CaptureStderr();
    {
        zarn_test::NoNewFiles no_files; // the temporary file cannot be made
        EXPECT_FALSE(zarn::save_write_file());
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("could not be written: Too many open files"), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to write to the save file."), std::string::npos) << log;
    EXPECT_TRUE(zarn::save_write_file());
    EXPECT_EQ(zarn::read_whole_file(file("fail")), filled(kImage, 0));
}

// A save file that cannot be read is the user's: kept aside, and two saves later its bytes are
// still there. The game starts from the backup.
TEST_F(Save, AnUnreadableSaveStaysThroughTwoSaves) {
    const Bytes users = filled(kImage, 0x5A), older = filled(kImage, 0x11);
    put(file("denied"), users);
    put(platform::backup_path_for(file("denied")), older);
    {
        zarn_test::DeniedOpens denied;
        if (!denied.deny(file("denied"))) GTEST_SKIP() << "fanotify permission events are refused here";
        platform::take_file_notices();
        testing::internal::CaptureStderr();
        zarn::save_start_for("denied", 3);
        EXPECT_EQ(image(), older);
        save_twice();
        testing::internal::GetCapturedStderr();
        const std::vector<std::string> notices = platform::take_file_notices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0], "\"denied.bin\" could not be read (Operation not permitted). It was moved, unchanged, to "
                              "\"denied.bin.kept\".");
    }
    fs::path kept = file("denied");
    kept += ".kept";
    EXPECT_EQ(zarn::read_whole_file(kept), users);
    EXPECT_EQ(zarn::read_whole_file(file("denied"))[0], 2);
}

// A save folder that cannot be made (here a file is in its place; a read-only data folder does
// the same) leaves a blank save whose writes fail with their message; the game goes on.
TEST_F(Save, ASaveFolderThatCannotBeMadeLeavesABlankSave) {
    fs::create_directories(dir_);
    put(dir_ / "saves", Bytes(3, 7));
    platform::take_file_notices();
    testing::internal::CaptureStderr();
    zarn::save_start_for("nowhere", 3);
    EXPECT_EQ(image(), filled(kImage, 0));
    EXPECT_FALSE(zarn::save_write_file());
    zarn::save_writer_join();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("the save folder " + (dir_ / "saves").string() + " cannot be made"), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to write to the save file."), std::string::npos) << log;
    EXPECT_EQ(zarn::read_whole_file(dir_ / "saves"), Bytes(3, 7));
    EXPECT_TRUE(platform::take_file_notices().empty()) << "there is no save file to keep aside";
}

// Image n: its number in the first word and a pattern of n over the rest, so a mix of two
// images or a cut one is told apart from every complete image.
Bytes numbered_image(uint32_t n) {
    Bytes b(kImage);
    std::memcpy(b.data(), &n, 4);
    for (size_t i = 4; i < kImage; ++i) b[i] = uint8_t(n * 131u + i * 7u + (i >> 8));
    return b;
}
std::optional<uint32_t> image_number(const Bytes& b) {
    if (b.size() != kImage) return std::nullopt;
    uint32_t n;
    std::memcpy(&n, b.data(), 4);
    if (n == 0 && b == Bytes(kImage, 0)) return 0;
    if (b != numbered_image(n)) return std::nullopt;
    return n;
}

[[noreturn]] void rewrite_for_ever(int ready_fd) {
    zarn::save_start_for("crash", 3);
    uint32_t n = image_number(image()).value_or(0);
    const char ready = 1;
    if (::write(ready_fd, &ready, 1) != 1) ::_exit(3);
    for (;;) {
        ++n;
        const Bytes next = numbered_image(n);
        zarn::save_image_write_bytes(next.data(), 0, kImage);
        zarn::save_write_file();
    }
}

// Kills a child rewriting the save "crash" at random moments; the file the save resolves to
// (target) and its backup must each be whole, and no older image may come back.
void kill_while_rewriting(const fs::path& path, const fs::path& target) {
    std::random_device seed_source;
    const unsigned seed = seed_source();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delay_us(500, 25000);
    SCOPED_TRACE("seed " + std::to_string(seed));

    const fs::path backup = platform::backup_path_for(target);
    uint32_t last = 0;
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) rewrite_for_ever(ready[1]);
        // The kill lands somewhere in the rewriting, not in the child's start-up.
        char byte;
        const bool started = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        ::close(ready[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(started);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended on its own";

        // Whatever exists is complete; a missing file has a complete backup.
        if (fs::exists(target)) {
            ASSERT_TRUE(image_number(zarn::read_whole_file(target))) << "torn file";
        }
        if (fs::exists(backup)) {
            ASSERT_TRUE(image_number(zarn::read_whole_file(backup))) << "torn backup";
        }
        std::optional<Bytes> read = platform::read_file_or_backup(path, kImage, kImage);
        if (!read) {
            ASSERT_EQ(last, 0u) << "a save that existed vanished";
            continue;
        }
        std::optional<uint32_t> n = image_number(*read);
        ASSERT_TRUE(n);
        EXPECT_GE(*n, last) << "an older image came back";
        last = *n;
    }
    EXPECT_GT(last, 0u) << "no write finished in any round";
}

TEST_F(Save, AKilledWriterLeavesTheFileOrItsBackupWhole) { kill_while_rewriting(file("crash"), file("crash")); }

// While the game runs, the save is replaced by a link to a file elsewhere (a sync tool, a user),
// or by another file: the next write keeps that aside first, so two writes later the linked file
// still holds its bytes, and so does the kept one; the save goes on in the data folder.
TEST_F(Save, WhatReplacedTheSaveWhileTheGameRunsIsKeptBeforeTheNextWrite) {
    const fs::path outside = dir_ / "elsewhere" / "notes.txt";
    fs::create_directories(outside.parent_path());
    std::ofstream(outside) << "the user's own notes";
    struct Case {
        const char* stem;
        std::function<void(const fs::path&)> replace;
        std::string notice;
    };
    const std::vector<Case> cases = {
        {"linked", [&](const fs::path& p) { fs::create_symlink(outside, p); },
         "\"linked.bin\" was replaced by a link to \"" + outside.string() +
             "\" while the program ran, so the next save does not go over it. It was moved, unchanged, to "
             "\"linked.bin.kept\"."},
        {"replaced", [](const fs::path& p) { std::ofstream(p) << "another file"; },
         "\"replaced.bin\" was replaced by a file of 12 bytes (not 32768) while the program ran, so the next save "
         "does not go over it. It is kept unchanged as \"replaced.bin.kept\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        zarn::save_start_for(c.stem, 3);
        ASSERT_TRUE(zarn::save_write_file()); // the game has saved once
        fs::remove(file(c.stem));
        c.replace(file(c.stem));
        platform::take_file_notices();
        testing::internal::CaptureStderr();
        save_twice();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(platform::take_file_notices(), std::vector<std::string>{c.notice});
        EXPECT_FALSE(fs::is_symlink(file(c.stem)));
        EXPECT_EQ(zarn::read_whole_file(file(c.stem))[0], 2);
        EXPECT_EQ(zarn::read_whole_file(platform::backup_path_for(file(c.stem)))[0], 1);
    }
    auto bytes = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
    EXPECT_EQ(zarn::read_whole_file(outside), bytes("the user's own notes"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "saves" / "linked.bin.kept"));
    EXPECT_EQ(zarn::read_whole_file(dir_ / "saves" / "replaced.bin.kept"), bytes("another file"));
    EXPECT_EQ(std::distance(fs::directory_iterator(outside.parent_path()), fs::directory_iterator()), 1)
        << "nothing written beside the linked file";
}

// A save on a full disk: the line and the message box give the system's reason.
TEST_F(Save, AWriteOnAFullDiskSaysTheDiskIsFull) {
    fs::create_directories(dir_);
    const zarn_test::ChildOutcome outcome = zarn_test::run_in_child([this] {
        if (!zarn_test::mount_full_disk(dir_)) {
            std::printf("no full disk here\n");
            return;
        }
        zarn::save_start_for("full", 3);
        const bool written = zarn::save_write_file();
        zarn::save_writer_join();
        std::printf("written %d\n", int(written));
    });
    if (outcome.out == "no full disk here\n") GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(outcome.out, "written 0\n") << outcome.err;
    EXPECT_NE(outcome.err.find("full.bin could not be written: No space left on device"), std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("Failed to write to the save file because the disk it is on is full. Free some space "
                               "on it; the game is saved again with its next save. Reason: No space left on device."),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.err.find("permissions"), std::string::npos) << outcome.err;
}

} // namespace
