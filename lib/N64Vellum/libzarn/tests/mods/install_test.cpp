#include "platform/files.hpp"
#include "zarn/game.hpp"
#include "zarn/mods/install.hpp"
#include "zarn/mods/mods.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/hostile_files.hpp"
#include "zarn_test/zip_writer.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace zarn::mods;
using zarn_test::ZipEntries;

std::string manifest(const std::string& id, const std::string& version = "1.0.0") {
    return R"({"game_id":"krv64","id":")" + id + R"(","display_name":"Mod )" + id + R"(","version":")" + version +
           R"(","authors":["me"],"minimum_zarn_version":"0.0.0"})";
}

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every path under a folder (links not followed), relative, with file contents.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const auto rel = fs::relative(it->path(), root).string();
        out[rel] = it->is_symlink() ? "link" : it->is_regular_file() ? read_text(it->path()) : "dir";
    }
    return out;
}

class InstallTest : public ::testing::Test {
public:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("mod_install_test_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(mods());
        fs::create_directories(dir_ / "drop");
        fs::create_directories(dir_ / "outside");
        std::ofstream(dir_ / "outside" / "victim") << "precious";
        zarn::register_data_folder(dir_);
    }
    void TearDown() override {
        zarn::register_data_folder({});
        fs::remove_all(dir_);
    }
    fs::path mods() const { return dir_ / "mods"; }
    fs::path drop(const std::string& name, const ZipEntries& entries) {
        fs::path p = dir_ / "drop" / name;
        EXPECT_TRUE(zarn_test::write_zip(p, entries));
        return p;
    }
    InstallResult install(std::list<fs::path> paths) {
        InstallResult r;
        r.messages.push_back("stale");
        install_mods(paths, {}, r);
        return r;
    }
    fs::path dir_;
};

TEST_F(InstallTest, NewModThenTheSameIdAgainReplacesIt) {
    const fs::path a = drop("a.zmod", {{"mod.json", manifest("mod_a")}});
    InstallResult r = install({a});
    EXPECT_TRUE(r.messages.empty());
    ASSERT_EQ(r.pending.size(), 1u);
    EXPECT_EQ(r.pending[0].mod_id, "mod_a");
    EXPECT_EQ(r.pending[0].display_name, "Mod mod_a");
    EXPECT_EQ(r.pending[0].version, zarn::Version(1, 0, 0));
    EXPECT_EQ(r.pending[0].target, mods() / "a.zmod");
    EXPECT_FALSE(r.pending[0].replaces_existing);
    EXPECT_EQ(read_text(staged_install_path(mods() / "a.zmod")), read_text(a));
    EXPECT_FALSE(fs::exists(mods() / "a.zmod")); // staging touches nothing installed
    std::vector<std::string> errors = {"stale"};
    commit_pending_installs(r, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(read_text(mods() / "a.zmod"), read_text(a));
    EXPECT_FALSE(fs::exists(staged_install_path(mods() / "a.zmod")));

    // The same mod, a newer version: it replaces the installed file once committed.
    const fs::path a2 = drop("a.zmod", {{"mod.json", manifest("mod_a", "2.0.0")}});
    r = install({a2});
    ASSERT_EQ(r.pending.size(), 1u);
    EXPECT_TRUE(r.pending[0].replaces_existing);
    const std::string old_text = read_text(mods() / "a.zmod");
    discard_pending_installs(r, errors);
    EXPECT_FALSE(fs::exists(staged_install_path(mods() / "a.zmod")));
    EXPECT_EQ(read_text(mods() / "a.zmod"), old_text);
    r = install({a2});
    commit_pending_installs(r, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(read_text(mods() / "a.zmod"), read_text(a2));
    EXPECT_FALSE(fs::exists(mods() / "a.zmod.old"));
}

TEST_F(InstallTest, StagingMessages) {
    struct Case {
        const char* what;
        std::function<std::list<fs::path>(InstallTest&)> make;
        std::vector<std::string> messages;
        size_t pending;
    };
    const std::vector<Case> cases = {
        {"a dll with a mod",
         [](InstallTest& t) {
             return std::list<fs::path>{t.drop("m.zmod", {{"mod.json", manifest("m")}}), t.dir_ / "drop" / "x.dll"};
         },
         {"The provided mod(s) must be installed without extracting the ZIP file(s). Please install the mod ZIP "
          "file(s) directly."},
         0},
        {"not a zip",
         [](InstallTest& t) {
             std::ofstream(t.dir_ / "drop" / "text.zmod") << "hello";
             return std::list<fs::path>{t.dir_ / "drop" / "text.zmod"};
         },
         {"text.zmod is not a valid zip or mod."},
         0},
        {"upper-case extension is an archive of mods",
         [](InstallTest& t) {
             return std::list<fs::path>{t.drop("A.ZMOD", {{"mod.json", manifest("up")}})};
         },
         {"No mods found in A.ZMOD."},
         0},
        {"zmod without a manifest",
         [](InstallTest& t) {
             return std::list<fs::path>{t.drop("none.zmod", {{"x", "y"}})};
         },
         {(fs::temp_directory_path() / ("mod_install_test_" + std::to_string(::getpid())) / "drop" / "none.zmod")
              .string() +
          " is not a mod."},
         0},
        {"texture pack",
         [](InstallTest& t) {
             return std::list<fs::path>{t.drop("pack.ptz", {{"prism.json", "{}"}})};
         },
         {},
         1},
        {"archive with an invalid mod and a library",
         [](InstallTest& t) {
             return std::list<fs::path>{t.drop("bundle.zip", {{"bad.zmod", "not a zip"}, {"bad.dll", "MZ"}})};
         },
         {"Invalid mod (bad.zmod) in bundle.zip."},
         0},
    };
    for (const auto& c : cases) {
        InstallResult r = install(c.make(*this));
        EXPECT_EQ(r.messages, c.messages) << c.what;
        EXPECT_EQ(r.pending.size(), c.pending) << c.what;
        std::vector<std::string> errors;
        discard_pending_installs(r, errors);
    }
    // Nothing staged is left behind by the failures.
    EXPECT_EQ(snapshot(mods()), (std::map<std::string, std::string>{}));

    InstallResult r = install({drop("pack.ptz", {{"prism.json", "{}"}})});
    ASSERT_EQ(r.pending.size(), 1u);
    EXPECT_EQ(r.pending[0].mod_id, "pack");
    EXPECT_EQ(r.pending[0].display_name, "pack");
    EXPECT_EQ(r.pending[0].version, zarn::Version(0, 0, 0));
}

// What an install that never finished left (a kill, a crash, a window closed while it ran): the
// shared name of earlier versions, and the name of a process that has ended. Neither is in the
// way of the next install; both go. A staged name of a process that still runs (this one) stays.
TEST_F(InstallTest, LeftoversOfInstallsThatNeverFinishedAreNotInTheWay) {
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    std::ofstream(mods() / "a.zmod.new") << "leftover";
    const fs::path ended = mods() / ("a.zmod." + std::to_string(gone) + "-1.new");
    const fs::path running = staged_install_path(mods() / "b.zmod");
    std::ofstream(ended) << "half";
    std::ofstream(running) << "being staged";
    fs::create_directories(mods() / ("pack." + std::to_string(gone) + "-1.new") / "textures");
    testing::internal::CaptureStderr();
    InstallResult r = install({drop("a.zmod", {{"mod.json", manifest("mod_a")}})});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(r.messages.empty()) << r.messages[0];
    ASSERT_EQ(r.pending.size(), 1u);
    std::vector<std::string> errors;
    commit_pending_installs(r, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(snapshot(mods()), (std::map<std::string, std::string>{{"a.zmod", read_text(dir_ / "drop" / "a.zmod")},
                                                                    {running.filename().string(), "being staged"}}));
    EXPECT_NE(log.find("a.zmod.new, left by an install that never finished"), std::string::npos) << log;

    // Beside a file that is no mod the shared leftover goes too.
    std::ofstream(mods() / "n.zmod.new") << "leftover";
    r = install({drop("n.zmod", {{"x", "y"}})});
    EXPECT_FALSE(fs::exists(mods() / "n.zmod.new"));
}

// A texture pack being installed when its process is killed: the next install of it succeeds.
TEST_F(InstallTest, AKillDuringAPackInstallDoesNotBlockTheNext) {
    const fs::path pack = dir_ / "drop" / "big.ptz";
    {
        // A pack large enough that the copy takes a while, most of it one stored entry of zeros.
        std::ofstream(dir_ / "blob.bin", std::ios::binary).seekp((64 << 20) - 1) << '\0';
        std::ofstream(dir_ / "prism.json") << "{}";
        ASSERT_TRUE(zarn_test::write_zip_from_files(
            pack, {{"prism.json", dir_ / "prism.json", false}, {"blob.bin", dir_ / "blob.bin", true}}));
    }
    const pid_t installer = fork();
    ASSERT_GE(installer, 0);
    if (installer == 0) {
        InstallResult r;
        install_mods({pack}, {}, r);
        pause(); // killed before any answer, as a window closed at the question would leave it
        _exit(0);
    }
    // Killed once its staged copy is there, whole or not.
    bool staged = false;
    for (int i = 0; i < 20000 && !staged; ++i) {
        for (const auto& entry : fs::directory_iterator(mods()))
            staged = staged || is_staged_install_name(entry.path().filename().string());
        if (!staged) usleep(500);
    }
    kill(installer, SIGKILL);
    waitpid(installer, nullptr, 0);
    ASSERT_TRUE(staged);

    InstallResult r = install({pack});
    EXPECT_TRUE(r.messages.empty()) << r.messages[0];
    std::vector<std::string> errors;
    commit_pending_installs(r, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(fs::file_size(mods() / "big.ptz"), fs::file_size(pack));
    EXPECT_EQ(std::distance(fs::directory_iterator(mods()), fs::directory_iterator()), 1) << "no leftover stays";
}

// Native libraries come with the mod of their archive: this platform's ".so" (an offline mod's
// code) and Windows' ".dll". An installed library alone marks a replacement.
TEST_F(InstallTest, LibrariesAreInstalledWithTheModOfTheirArchive) {
    std::ofstream(mods() / "x.dll") << "old library";
    const std::string inner = zarn_test::zip_text({{"mod.json", manifest("mod_x")}});
    InstallResult r = install({drop("bundle.zip", {{"x.zmod", inner}, {"x.dll", "new library"}})});
    EXPECT_TRUE(r.messages.empty());
    ASSERT_EQ(r.pending.size(), 1u);
    EXPECT_EQ(r.pending[0].extra_files, std::vector<fs::path>{mods() / "x.dll"});
    EXPECT_TRUE(r.pending[0].replaces_existing);
    std::vector<std::string> errors;
    commit_pending_installs(r, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(read_text(mods() / "x.zmod"), inner);
    EXPECT_EQ(read_text(mods() / "x.dll"), "new library");

    r = install({drop("offline.zip", {{"y.offline.zmod", zarn_test::zip_text({{"mod.json", manifest("mod_y")}})},
                                      {"y.offline.so", "ELF library"}})});
    EXPECT_TRUE(r.messages.empty());
    ASSERT_EQ(r.pending.size(), 1u);
    EXPECT_EQ(r.pending[0].extra_files, std::vector<fs::path>{mods() / "y.offline.so"});
    EXPECT_FALSE(r.pending[0].replaces_existing);
    commit_pending_installs(r, errors);
    EXPECT_EQ(read_text(mods() / "y.offline.so"), "ELF library");

    // A library dropped on its own, out of its archive, is refused as a ".dll" is.
    std::ofstream(dir_ / "drop" / "z.so") << "ELF";
    r = install({drop("z.zmod", {{"mod.json", manifest("mod_z")}}), dir_ / "drop" / "z.so"});
    EXPECT_EQ(r.messages, std::vector<std::string>{"The provided mod(s) must be installed without extracting the "
                                                   "ZIP file(s). Please install the mod ZIP file(s) directly."});
}

// Messages that name their true cause: a name Windows keeps for a device, two files of one name,
// a name too long for a staged name beside it (staged under a short one), a full disk.
TEST_F(InstallTest, MessagesNameTheirCause) {
    const std::string inner = zarn_test::zip_text({{"mod.json", manifest("inner")}});
    InstallResult r = install({drop("h.zip", {{"ok.zmod", inner}, {"CON.zmod", inner}})});
    EXPECT_EQ(r.messages, std::vector<std::string>{
                              "h.zip holds a file whose name Windows keeps for a device (CON.zmod); nothing of it is "
                              "installed."});
    r = install({drop("AUX.zmod", {{"mod.json", manifest("aux")}})});
    EXPECT_EQ(r.messages, std::vector<std::string>{"AUX.zmod has a name that Windows keeps for a device, so it cannot "
                                                   "be installed. Rename the file and install it again."});

    // Two different files of one name: dropped from two folders, or one dropped and one in an archive.
    fs::create_directories(dir_ / "drop" / "other");
    const fs::path first = drop("same.zmod", {{"mod.json", manifest("first")}});
    const fs::path second = dir_ / "drop" / "other" / "same.zmod";
    ASSERT_TRUE(zarn_test::write_zip(second, {{"mod.json", manifest("second")}}));
    const fs::path bundle = drop("bundle.zip", {{"same.zmod", inner}});
    for (const std::list<fs::path>& paths : {std::list<fs::path>{first, second}, std::list<fs::path>{first, bundle}}) {
        r = install(paths);
        EXPECT_EQ(r.messages, std::vector<std::string>{"Two of the files given are named same.zmod; which one is "
                                                       "meant cannot be told, so neither is installed."});
        ASSERT_EQ(r.pending.size(), 1u);
        EXPECT_EQ(r.pending[0].mod_id, "first");
        std::vector<std::string> errors;
        discard_pending_installs(r, errors);
    }

    // A name of 252 to 255 bytes has no room for a staged name's suffix: a short one serves, for
    // the commit's backup too.
    for (const size_t length : {252u, 255u}) {
        const std::string name = std::string(length - 5, 'm') + ".zmod";
        for (const char* version : {"1.0.0", "2.0.0"}) {
            SCOPED_TRACE(std::to_string(length) + " bytes, " + version);
            // Written under a short name: the zip writer's own temporary name would be too long.
            fs::rename(drop("long.zmod", {{"mod.json", manifest("long", version)}}), dir_ / "drop" / name);
            r = install({dir_ / "drop" / name});
            EXPECT_TRUE(r.messages.empty()) << r.messages[0];
            std::vector<std::string> errors;
            commit_pending_installs(r, errors);
            EXPECT_TRUE(errors.empty()) << errors[0];
            EXPECT_EQ(read_text(mods() / name), read_text(dir_ / "drop" / name));
        }
        fs::remove(mods() / name);
    }
    EXPECT_TRUE(fs::is_empty(mods())) << "nothing staged is left";

    // An entry whose extension differs only in case is passed over with a line.
    testing::internal::CaptureStderr();
    r = install({drop("cases.zip", {{"case.zmod", inner}, {"CASE.ZMOD", inner}})});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(r.pending.size(), 1u);
    EXPECT_NE(log.find("CASE.ZMOD in cases.zip is passed over: only names ending in \".zmod\""), std::string::npos)
        << log;
    std::vector<std::string> errors;
    discard_pending_installs(r, errors);

    // A full disk: every message says so.
    const fs::path archive = drop("full.zip", {{"f.zmod", inner}, {"f.dll", std::string(4096, 'x')}});
    const fs::path single = drop("single.zmod", {{"mod.json", manifest("single")}});
    const zarn_test::ChildOutcome outcome = zarn_test::run_in_child([&] {
        if (!zarn_test::mount_full_disk(mods())) {
            std::printf("no full disk here\n");
            return;
        }
        InstallResult full;
        install_mods({single, archive}, {}, full);
        for (const std::string& m : full.messages) std::printf("%s\n", m.c_str());
    });
    if (outcome.out == "no full disk here\n") GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(outcome.out, "Unable to install single.zmod to mod directory. Reason: No space left on device.\n"
                           "Failed to install full.zip to mod directory. Reason: No space left on device.\n"
                           "Failed to install full.zip to mod directory. Reason: No space left on device.\n")
        << outcome.err;
}

TEST_F(InstallTest, HostileArchivesWriteNothingOutsideTheModsFolder) {
    const std::string inner = zarn_test::zip_text({{"mod.json", manifest("evil")}});
    fs::create_symlink(dir_ / "outside", mods() / "link");
    // At this process's own staged names (another's would be passed by): a link out and a FIFO.
    fs::create_symlink(dir_ / "outside" / "victim", staged_install_path(mods() / "y.zmod"));
    ASSERT_EQ(::mkfifo(staged_install_path(mods() / "f.zmod").c_str(), 0600), 0);
    const auto mods_before = snapshot(mods());
    const auto outside_before = snapshot(dir_ / "outside");

    struct Case {
        const char* name;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"../evil.zmod", "h.zip holds a file whose name leads outside the mod directory (../evil.zmod)."},
        {"/tmp/evil.zmod", "h.zip holds a file whose name leads outside the mod directory (/tmp/evil.zmod)."},
        {"sub/../../evil.zmod", "h.zip holds a file whose name leads outside the mod directory (sub/../../evil.zmod)."},
        {"..\\evil.zmod", "h.zip holds a file whose name leads outside the mod directory (..\\evil.zmod)."},
        {"../evil.dll", "h.zip holds a file whose name leads outside the mod directory (../evil.dll)."},
        {"link/x.zmod", "Unable to write to mod directory. Reason: a folder on its way is missing, or is a link."},
        {"y.zmod", "Unable to write to mod directory. Reason: something that is no plain file (a link or a device) "
                   "is in its place."},
        {"f.zmod", "Unable to write to mod directory. Reason: something that is no plain file (a link or a device) "
                   "is in its place."},
    };
    for (const auto& c : cases) {
        InstallResult r = install({drop("h.zip", {{"ok.zmod", inner}, {c.name, inner}})});
        ASSERT_FALSE(r.messages.empty()) << c.name;
        EXPECT_EQ(r.messages[0], c.message) << c.name;
        std::vector<std::string> errors;
        discard_pending_installs(r, errors);
        EXPECT_EQ(snapshot(dir_ / "outside"), outside_before) << c.name;
        EXPECT_EQ(snapshot(mods()), mods_before) << c.name;
    }
    EXPECT_EQ(read_text(dir_ / "outside" / "victim"), "precious");
}

// libzip reads a NUL byte in a name as a space: "a\0b.zmod" would be installed as "a b.zmod".
TEST_F(InstallTest, ANameWithANulByteIsRefused) {
    const std::string inner = zarn_test::zip_text({{"mod.json", manifest("nul")}});
    std::string bytes = zarn_test::zip_text({{"ok.zmod", inner}, {"a_b.zmod", inner}});
    for (size_t at = bytes.find("a_b.zmod"); at != std::string::npos; at = bytes.find("a_b.zmod", at))
        bytes[at + 1] = '\0';
    const fs::path archive = dir_ / "drop" / "n.zip";
    std::ofstream(archive, std::ios::binary) << bytes;
    const auto before = snapshot(mods());
    InstallResult r = install({archive});
    EXPECT_EQ(r.messages,
              std::vector<std::string>{
                  "n.zip holds a file whose name has a NUL byte in it (a\\0b.zmod); nothing of it is installed."});
    EXPECT_TRUE(r.pending.empty());
    EXPECT_EQ(snapshot(mods()), before);
}

// A mod file in an archive of mods is streamed to its staged file, so one larger than any file the
// program reads whole (300 MiB) installs; its bytes arrive as they were.
TEST_F(InstallTest, LargeModEntryIsStreamedWhole) {
    const fs::path work = dir_ / "work";
    fs::create_directories(work);
    std::ofstream(work / "mod.json") << manifest("big");
    {
        // Pseudo-random start and end, zeros between: the sparse file costs no disk.
        std::ofstream blob(work / "blob.bin", std::ios::binary);
        uint32_t x = 1;
        auto noise = [&] {
            for (int i = 0; i < 4096; ++i) blob.put(char((x = x * 1103515245u + 12345u) >> 24));
        };
        noise();
        blob.seekp((300u << 20) - 4096);
        noise();
    }
    ASSERT_TRUE(zarn_test::write_zip_from_files(
        work / "big.zmod", {{"mod.json", work / "mod.json", false}, {"blob.bin", work / "blob.bin", true}}));
    fs::remove(work / "blob.bin");
    ASSERT_GT(fs::file_size(work / "big.zmod"), uint64_t(300) << 20);
    const fs::path archive = dir_ / "drop" / "mods.zip";
    ASSERT_TRUE(zarn_test::write_zip_from_files(archive, {{"big.zmod", work / "big.zmod", false}}));

    InstallResult r = install({archive});
    EXPECT_TRUE(r.messages.empty()) << r.messages[0];
    ASSERT_EQ(r.pending.size(), 1u);
    EXPECT_EQ(r.pending[0].mod_id, "big");
    const fs::path staged = staged_install_path(mods() / "big.zmod");
    ASSERT_EQ(fs::file_size(staged), fs::file_size(work / "big.zmod"));
    std::ifstream a(staged, std::ios::binary), b(work / "big.zmod", std::ios::binary);
    std::vector<char> x(1 << 20), y(1 << 20);
    size_t differing = 0;
    while (a.read(x.data(), std::streamsize(x.size())), b.read(y.data(), std::streamsize(y.size())), a.gcount() > 0)
        differing += a.gcount() != b.gcount() || std::memcmp(x.data(), y.data(), size_t(a.gcount())) != 0;
    EXPECT_EQ(differing, 0u);
}

// A FIFO dropped as a mod (or as a zip of mods) would block the open for good: it is refused at
// once like any file that is no zip, and nothing is staged.
TEST_F(InstallTest, ADroppedFifoIsRefusedWithoutBlocking) {
    const fs::path fifo_mod = dir_ / "drop" / "pipe.zmod";
    const fs::path fifo_zip = dir_ / "drop" / "pipe.zip";
    ASSERT_EQ(::mkfifo(fifo_mod.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(fifo_zip.c_str(), 0600), 0);
    const InstallResult r = install({fifo_mod, fifo_zip});
    EXPECT_EQ(r.messages, (std::vector<std::string>{"pipe.zmod is not a valid zip or mod.",
                                                    "pipe.zip is not a valid zip or mod."}));
    EXPECT_TRUE(r.pending.empty());
    EXPECT_TRUE(fs::is_empty(mods()));
}

TEST_F(InstallTest, IncompatibleModsAreIgnored) {
    {
        std::lock_guard lock(mod_context_mutex());
        mod_context().mod_incompatibilities["bad_mod"] = {ModIncompatibilityReason::Integrated, zarn::Version(1, 0, 0)};
    }
    InstallResult r = install({drop("b.zmod", {{"mod.json", manifest("bad_mod", "0.9.0")}})});
    EXPECT_EQ(r.messages, std::vector<std::string>{"Ignoring b.zmod for installation. This mod has already been "
                                                   "integrated into the game"});
    EXPECT_TRUE(r.pending.empty());
    r = install({drop("b.zmod", {{"mod.json", manifest("bad_mod", "1.0.1")}})});
    EXPECT_TRUE(r.messages.empty());
    {
        std::lock_guard lock(mod_context_mutex());
        mod_context().mod_incompatibilities.clear();
    }
}

} // namespace

namespace {

// A commit killed between its two renames (the seam ends the child there, as a kill would): the
// old mod is "x.zmod.old", the staged copy is of a process that has ended, and "x.zmod" is
// missing. The next scan puts the whole one of the two in place with one line.
TEST_F(InstallTest, AKillBetweenTheTwoRenamesLeavesTheOldOrTheNewModInstalled) {
    const std::string old_mod = zarn_test::zip_text({{"mod.json", manifest("mod_x", "1.0.0")}});
    const std::string new_mod = zarn_test::zip_text({{"mod.json", manifest("mod_x", "2.0.0")}});
    const struct {
        const char* what;
        std::optional<std::string> staged; // what the killed process staged; none: cleared since
        const std::string* installed;      // what the scan leaves at x.zmod
        const char* line;
    } cases[] = {
        {"a whole staged copy", new_mod, &new_mod,
         "Finished the install of x.zmod that was stopped between its two renames\n"},
        {"a staged copy cut short", new_mod.substr(0, new_mod.size() / 2), &old_mod,
         "Renamed x.zmod.old back to x.zmod: an install was stopped between its two renames\n"},
        {"no staged copy", std::nullopt, &old_mod,
         "Renamed x.zmod.old back to x.zmod: an install was stopped between its two renames\n"},
    };
    const fs::path target = mods() / "x.zmod";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(mods());
        fs::create_directories(mods());
        std::ofstream(target, std::ios::binary) << old_mod;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::ofstream(staged_install_path(target), std::ios::binary) << c.staged.value_or(new_mod);
            set_install_swap_seam([](const fs::path&) { _exit(0); });
            std::vector<std::string> errors;
            replace_file_with_new(errors, target);
            _exit(1); // the seam was never reached
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_FALSE(fs::exists(target));
        ASSERT_EQ(read_text(mods() / "x.zmod.old"), old_mod);
        std::vector<fs::path> staged;
        for (const auto& entry : fs::directory_iterator(mods()))
            if (is_staged_install_name(entry.path().filename().string())) staged.push_back(entry.path());
        ASSERT_EQ(staged.size(), 1u);
        if (!c.staged) fs::remove(staged[0]);

        testing::internal::CaptureStdout();
        zarn::mods::scan_mods_folder();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(zarn_test::count_of(out, c.line), 1u) << out;
        EXPECT_EQ(read_text(target), *c.installed);
        EXPECT_FALSE(fs::exists(mods() / "x.zmod.old"));
        clear_stale_installs(mods());
        EXPECT_EQ(std::distance(fs::directory_iterator(mods()), fs::directory_iterator()), 1) << "nothing else stays";
    }
}

// What the installer did not put at a mod's name is the user's: a folder with its files, a file
// that is no mod, a link. The install puts the mod in place and keeps each aside, unchanged, with
// one line and notice; nothing of it is removed.
TEST_F(InstallTest, AFolderOrFileTheInstallerDidNotMakeIsKeptAside) {
    // A name each: the user is told once per file and run.
    const struct {
        const char* name;
        std::function<void(const fs::path& at)> make;
        const char* described;
        std::function<void(const fs::path& kept)> check;
    } cases[] = {
        {"folder.zmod",
         [](const fs::path& at) {
             fs::create_directories(at);
             std::ofstream(at / "notes.txt") << "my notes";
         },
         "a folder, not a mod", [](const fs::path& kept) { EXPECT_EQ(read_text(kept / "notes.txt"), "my notes"); }},
        {"text.zmod", [](const fs::path& at) { std::ofstream(at) << "not a zip"; }, "a file that is no mod",
         [](const fs::path& kept) { EXPECT_EQ(read_text(kept), "not a zip"); }},
        {"link.zmod", [this](const fs::path& at) { fs::create_symlink(dir_ / "outside" / "victim", at); }, "a link",
         [this](const fs::path& kept) {
             EXPECT_EQ(fs::read_symlink(kept), dir_ / "outside" / "victim");
             EXPECT_EQ(read_text(dir_ / "outside" / "victim"), "precious");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = mods() / c.name;
        const fs::path mod = drop(c.name, {{"mod.json", manifest("mod_x")}});
        c.make(target);
        InstallResult r = install({mod});
        ASSERT_TRUE(r.messages.empty()) << r.messages[0];
        ASSERT_EQ(r.pending.size(), 1u);
        EXPECT_TRUE(r.pending[0].replaces_existing) << "the question is asked";
        EXPECT_EQ(foreign_entry_at(target), c.described);
        platform::take_file_notices();
        testing::internal::CaptureStderr();
        std::vector<std::string> errors;
        commit_pending_installs(r, errors);
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(read_text(target), read_text(mod)) << "the mod is installed";
        c.check(mods() / (std::string(c.name) + ".kept"));
        const std::vector<std::string> notices = platform::take_file_notices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(
            notices[0].rfind("\"" + std::string(c.name) + "\" is " + c.described + ", where a mod was installed.", 0),
            0u)
            << notices[0];
        EXPECT_FALSE(fs::exists(fs::symlink_status(mods() / (std::string(c.name) + ".old"))));
    }
    // An installed mod is replaced as before: nothing is kept of it.
    fs::remove_all(mods());
    fs::create_directories(mods());
    fs::copy_file(drop("y.zmod", {{"mod.json", manifest("mod_y", "0.1.0")}}), mods() / "y.zmod");
    EXPECT_EQ(foreign_entry_at(mods() / "y.zmod"), "");
    InstallResult r = install({drop("y.zmod", {{"mod.json", manifest("mod_y", "0.2.0")}})});
    std::vector<std::string> errors;
    commit_pending_installs(r, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(mods()), fs::directory_iterator()), 1);
}

} // namespace
