#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "../src/serial/pak.hpp"
#include "platform/files.hpp"
#include "zarn/game.hpp"
#include "zarn/save.hpp"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void spit(const fs::path& p, const Bytes& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class PakImage : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder per test: the file layer remembers, for the process, which paths it kept aside.
        dir_ = fs::temp_directory_path() / ("zarn_pak_" + std::to_string(::getpid()) + "_" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        path_ = dir_ / "saves" / "krv.pak.bin";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // One run of the program's pak: a fresh module over the same file.
    zarn::ControllerPak start() {
        return zarn::ControllerPak([this] { return path_; });
    }
    static Bytes read(zarn::ControllerPak& pak, uint16_t address) {
        Bytes out(32);
        pak.read(address, out.data());
        return out;
    }
    // Writes 32 bytes of fill at address and saves, as one game write does.
    static void save(zarn::ControllerPak& pak, uint16_t address, uint8_t fill) {
        Bytes data(32, fill);
        pak.write(address, data.data());
        ASSERT_TRUE(pak.flush());
        ASSERT_FALSE(pak.dirty());
    }

    fs::path dir_, path_;
};

TEST_F(PakImage, AWriteSurvivesARestart) {
    {
        zarn::ControllerPak first = start();
        save(first, 0x0400, 0x3C);
        EXPECT_EQ(fs::file_size(path_), 32768u);
    }
    zarn::ControllerPak second = start();
    EXPECT_EQ(read(second, 0x0400), Bytes(32, 0x3C));
    uint8_t fresh[0x300];
    zarn::pak_fresh_header(fresh);
    EXPECT_EQ(std::memcmp(second.storage(), fresh, sizeof fresh), 0) << "formatted on the first run";
    EXPECT_FALSE(second.dirty()) << "loading alone rewrites nothing";
    // The SDK's pak open writes back what it read: that rewrites nothing either.
    const Bytes same(32, 0x3C);
    second.write(0x0400, same.data());
    EXPECT_FALSE(second.dirty());
    const Bytes other(32, 0x3D);
    second.write(0x0400, other.data());
    EXPECT_TRUE(second.dirty());
}

TEST_F(PakImage, AMissingOrShortImageComesBackFromTheBackup) {
    const struct {
        const char* what;
        void (*damage)(const fs::path&);
    } cases[] = {
        {"truncated", [](const fs::path& p) { fs::resize_file(p, 100); }},
        {"empty", [](const fs::path& p) { fs::resize_file(p, 0); }},
        {"missing", [](const fs::path& p) { fs::remove(p); }},
        {"unreadable",
         [](const fs::path& p) {
             fs::remove(p);
             fs::create_directories(p);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        {
            zarn::ControllerPak first = start();
            save(first, 0x0400, 0x11);
            save(first, 0x0400, 0x22); // the backup now holds 0x11
        }
        c.damage(path_);
        testing::internal::CaptureStderr();
        zarn::ControllerPak second = start();
        EXPECT_EQ(read(second, 0x0400), Bytes(32, 0x11));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("reading its backup"), std::string::npos) << log;
        EXPECT_NE(log.find("loaded pak image (32768 bytes)"), std::string::npos) << log;
        EXPECT_FALSE(second.dirty()) << "recovered, not formatted";
    }
}

TEST_F(PakImage, StoredBytesAreKeptWhateverTheyHold) {
    // A pak whose ID area the game (or another program) left zero or with a bad checksum is
    // still the user's data: it is loaded as it is, never replaced by a fresh format.
    const struct {
        const char* what;
        size_t size;
        void (*shape)(Bytes&);
    } cases[] = {
        {"ID area zero", zarn::kPakSize, [](Bytes& b) { std::memset(b.data(), 0, 0x100); }},
        {"ID checksums broken", zarn::kPakSize,
         [](Bytes& b) {
             for (size_t id_block : {0x20, 0x60, 0x80, 0xC0}) b[id_block + 0x1C] ^= 0xFF;
         }},
        {"short file, empty backup", 600, [](Bytes&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directories(path_.parent_path());
        Bytes stored(zarn::kPakSize);
        for (size_t i = 0; i < stored.size(); ++i) stored[i] = uint8_t(i * 7 + (i >> 8));
        zarn::pak_fresh_header(stored.data());
        c.shape(stored);
        stored.resize(c.size);
        spit(path_, stored);
        spit(platform::backup_path_for(path_), {});

        zarn::ControllerPak pak = start();
        Bytes expect = stored;
        expect.resize(zarn::kPakSize);
        EXPECT_EQ(read(pak, 0x0020), Bytes(expect.begin() + 0x20, expect.begin() + 0x40));
        EXPECT_FALSE(pak.dirty()) << "not formatted";
        EXPECT_EQ(Bytes(pak.storage(), pak.storage() + zarn::kPakSize), expect);

        // A later game write keeps every other stored byte on disk.
        save(pak, 0x7FE0, 0x5C);
        std::fill(expect.begin() + 0x7FE0, expect.end(), 0x5C);
        EXPECT_EQ(slurp(path_), expect);
    }
}

TEST_F(PakImage, AnAllZeroOrMissingImageIsFormattedFresh) {
    const struct {
        const char* what;
        bool file;
    } cases[] = {{"no file at all", false}, {"an all-zero image", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directories(path_.parent_path());
        if (c.file) spit(path_, Bytes(zarn::kPakSize, 0));
        zarn::ControllerPak pak = start();
        EXPECT_EQ(read(pak, 0x0400), Bytes(32, 0x00));
        ASSERT_TRUE(pak.dirty());
        const uint8_t* s = pak.storage();
        uint8_t fresh[0x300];
        zarn::pak_fresh_header(fresh);
        EXPECT_EQ(std::memcmp(s, fresh, sizeof fresh), 0);
        EXPECT_EQ(std::memcmp(s + 0x20, "RUZIREZIDAZUDARA", 16), 0);
        for (uint32_t copy : {0x60u, 0x80u, 0xC0u}) EXPECT_EQ(std::memcmp(s + 0x20, s + copy, 32), 0) << copy;
        EXPECT_EQ(s[0x40], 0);
        EXPECT_EQ(s[0x101], 0x71) << "inode page check byte";
        EXPECT_EQ(s[0x10A], 0x00);
        EXPECT_EQ(s[0x10B], 0x03);
        EXPECT_EQ(s[0x1FF], 0x03);
        EXPECT_EQ(std::memcmp(s + 0x100, s + 0x200, 0x100), 0);
        EXPECT_EQ(s[0x300], 0);

        ASSERT_TRUE(pak.flush());
        EXPECT_EQ(slurp(path_), Bytes(s, s + zarn::kPakSize));
    }
}

TEST_F(PakImage, AFailedWriteStaysPendingAndIsLoggedOnce) {
    // A regular file where the saves folder should be: nothing can be written.
    fs::create_directories(dir_);
    spit(dir_ / "saves", {1});
    zarn::ControllerPak pak = start();
    Bytes data(32, 0x42);
    pak.write(0x0400, data.data());

    testing::internal::CaptureStderr();
    EXPECT_FALSE(pak.flush());
    EXPECT_FALSE(pak.flush());
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string line = "[ruxo][pak] FAILED to write pak image " + path_.string() + ": Not a directory\n";
    EXPECT_EQ(log, line);
    EXPECT_TRUE(pak.dirty());

    fs::remove(dir_ / "saves");
    EXPECT_TRUE(pak.flush());
    EXPECT_FALSE(pak.dirty());
    zarn::ControllerPak again = start();
    EXPECT_EQ(read(again, 0x0400), data);
}

TEST_F(PakImage, WithoutAPathNothingIsWritten) {
    // What the pak sees while no game runs: no path, so no stray ".temp" in the current folder.
    zarn::ControllerPak pak([] { return fs::path(); });
    Bytes data(32, 0x42);
    testing::internal::CaptureStderr();
    pak.write(0x0400, data.data());
    EXPECT_FALSE(pak.flush());
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(".temp"));
    EXPECT_TRUE(pak.dirty());
}

TEST_F(PakImage, ThePakImageFollowsTheSaveFile) {
    zarn::register_data_folder(dir_);
    zarn::save_start_for("krv.krv64.jp", 3);
    EXPECT_EQ(zarn::pak_image_path(), dir_ / "saves" / "krv.krv64.jp.pak.bin");
    ASSERT_TRUE(zarn::set_save_file_path("mod.one", "slot 1..2"));
    EXPECT_EQ(zarn::pak_image_path(), dir_ / "saves" / "mod.one" / "slot 1..2.pak.bin");
    zarn::save_writer_join();
}

// A pak read once goes on with the image of the save file in use: when that changes (a mod's own
// save, another data folder, a forked run), a change still pending reaches the old file, the new
// file's image is read, and nothing of the old image is written over it.
TEST_F(PakImage, AnImageReadOnceFollowsItsSaveFileWhenThatChanges) {
    const fs::path first = dir_ / "saves" / "a.pak.bin", second = dir_ / "saves" / "b.pak.bin";
    fs::path current = first;
    zarn::ControllerPak pak([&current] { return current; });
    save(pak, 0x0400, 0x11);
    Bytes other(zarn::kPakSize, 0x22);
    spit(second, other);
    pak.write(0x0420, Bytes(32, 0x33).data()); // pending when the save file changes
    current = second;
    testing::internal::CaptureStderr();
    EXPECT_EQ(read(pak, 0x0400), Bytes(32, 0x22)) << "the second file's image";
    testing::internal::GetCapturedStderr();
    const Bytes a = slurp(first);
    ASSERT_EQ(a.size(), zarn::kPakSize);
    EXPECT_EQ(Bytes(a.begin() + 0x0400, a.begin() + 0x0420), Bytes(32, 0x11));
    EXPECT_EQ(Bytes(a.begin() + 0x0420, a.begin() + 0x0440), Bytes(32, 0x33)) << "the pending change went to its file";
    save(pak, 0x0440, 0x44);
    other[0x0440] = 0x44;
    const Bytes b = slurp(second);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 0x0440), Bytes(other.begin(), other.begin() + 0x0440));
    EXPECT_EQ(Bytes(b.begin() + 0x0440, b.begin() + 0x0460), Bytes(32, 0x44));
}

} // namespace

// A short or empty image (and no complete backup) is used as it is, and a line says how short.
TEST_F(PakImage, AShortImageIsSaidToBeShort) {
    for (size_t size : {size_t(0), size_t(1000)}) {
        SCOPED_TRACE(size);
        fs::remove_all(dir_);
        fs::create_directories(path_.parent_path());
        spit(path_, Bytes(size, 0x33));
        testing::internal::CaptureStderr();
        {
            zarn::ControllerPak pak = start();
            (void)read(pak, 0x0000);
        }
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("krv.pak.bin holds " + std::to_string(size) + " of 32768 bytes; the rest reads as zero"),
                  std::string::npos)
            << log;
    }
}

TEST_F(PakImage, AnEmptyImageWithoutBackupIsFormattedAndALongerOneIsKeptWhole) {
    // An empty file gives no bytes at all; reading it must not copy from an empty buffer.
    fs::create_directories(path_.parent_path());
    spit(path_, {});
    {
        zarn::ControllerPak pak = start();
        EXPECT_EQ(read(pak, 0x0400), Bytes(32, 0x00));
        EXPECT_TRUE(pak.dirty()) << "formatted fresh";
    }

    fs::remove_all(dir_);
    fs::create_directories(path_.parent_path());
    Bytes longer(zarn::kPakSize + 4096, 0x5A);
    spit(path_, longer);
    platform::take_file_notices();
    testing::internal::CaptureStderr();
    {
        zarn::ControllerPak pak = start();
        EXPECT_EQ(read(pak, 0x0400), Bytes(32, 0x5A));
        save(pak, 0x0400, 0x01);
        save(pak, 0x0400, 0x02);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("is longer than a Controller Pak"), std::string::npos) << log;
    fs::path kept = path_;
    kept += ".kept";
    EXPECT_EQ(slurp(kept), longer) << "the whole file survives two saves";
    EXPECT_EQ(platform::take_file_notices().size(), 1u);
    EXPECT_EQ(fs::file_size(path_), zarn::kPakSize);
}
