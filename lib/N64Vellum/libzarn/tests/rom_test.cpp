/*
 * Takes a user's ROM file through its whole way in: recognising it, storing a native-order copy,
 * checking that copy at the start and loading it as the cartridge image. A fixture gives each
 * intake test fresh folders and registers games with the digest of one small built ROM, then feeds
 * good, damaged and awkward files to the library. The registry, the data folder and the loaded
 * image are shared by the whole process, so tests set the folder first and use new game ids. The
 * last tests cover the registry itself and the ROM builder the others rest on.
 */
#include "platform/files.hpp"
#include "zarn/cart.hpp"
#include "zarn/game.hpp"
#include "zarn_test/hostile_files.hpp"
#include "zarn_test/rom_builder.hpp"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using zarn::RomValidationError;
using zarn_test::RomBuilder;
using zarn_test::RomByteOrder;

namespace {

// The game registry is process-wide and never shrinks, so every test registers games under
// ids of its own.
std::string unique_game_id(const char* tag) {
    // The number is shared by all tags, so two calls with the same tag still differ, as in
    // "test.start.4" and "test.start.5". The start check below relies on this when it registers
    // all its cases under one tag.
    static std::atomic<int> counter{0};
    return std::string("test.") + tag + "." + std::to_string(counter++);
}

// Built once and handed out as const. A test that wants a variation copies it first, as in
// RomBuilder(our_rom()).words(...), so the digest the games are registered with stays the same for
// all tests.
const RomBuilder& our_rom() {
    static const RomBuilder rom = [] {
        RomBuilder b("KORVALIS TEST ROM");
        // Leaves room past the code at 0x1000 for the words that tests add at 0x1010 and 0x1800,
        // so such a variation differs in content and not in length.
        b.size(0x2000);
        const uint32_t code[] = {0x27BDFFE8, 0xAFBF0014, 0x0C000100, 0x00000000};
        b.words(0x1000, code);
        return b;
    }();
    return rom;
}

// A temporary folder per test holding the ROM files and the data folder.
class RomIntake : public ::testing::Test {
public:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "zarn_rom_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        data_ = root_ / "data";
        fs::create_directories(data_);
        // The folder is process-wide and another test may have left it pointing elsewhere, so it
        // is set anew for each test.
        zarn::register_data_folder(data_);
    }
    void TearDown() override {
        std::error_code ec;
        // Entries cannot be removed from a folder its owner may not write to, so the permissions
        // are given back before the removal. The error code keeps both calls from throwing.
        fs::permissions(data_, fs::perms::owner_all, ec);
        fs::remove_all(root_, ec);
    }

    // The digest is the same for each game made here; only the id and, when given, the internal
    // name differ. The returned id is the key for all later calls, and it also names the stored
    // copy.
    std::string register_our_game(const char* tag, std::string internal_name = "KORVALIS TEST ROM") {
        zarn::GameEntry e;
        e.rom_hash = our_rom().digest();
        e.internal_name = std::move(internal_name);
        e.display_name = "Korvalis Test";
        e.game_id = unique_game_id(tag);
        e.is_enabled = true;
        zarn::register_game(e);
        return e.game_id;
    }

    fs::path write_input(const std::string& name, const std::vector<uint8_t>& bytes) {
        fs::path p = root_ / name;
        // This must be EXPECT and not ASSERT: a failing ASSERT does a plain return, which does not
        // compile in a function that returns a path.
        EXPECT_TRUE(zarn_test::write_file(p, bytes));
        return p;
    }

    fs::path root_, data_;
};

// Wraps a braced list for the test macros. Bare braces with commas would be split into several
// macro arguments, while the parentheses of this call hold them together.
std::vector<uint8_t> bytes_of(std::initializer_list<uint8_t> b) { return b; }

// A digest that matches gives Good. Otherwise the first word decides whether the file is a ROM at
// all, and the name in its header then separates another game (IncorrectRom) from another revision
// of this one (IncorrectVersion). An entry without an internal name cannot tell these two apart
// and reports the version.
TEST_F(RomIntake, SelectRomResultsAndStoredCopy) {
    const std::vector<uint8_t> native = our_rom().native();
    const uint32_t extra[] = {0xDEADBEEF};
    // Four changed bytes outside the header give another digest under the same name, while the
    // next builder changes the name as well.
    const RomBuilder other_revision = RomBuilder(our_rom()).words(0x1800, extra);
    const RomBuilder other_game = RomBuilder(our_rom()).name("SOME OTHER GAME");

    struct Case {
        const char* what;
        std::function<fs::path(RomIntake&)> input;
        bool nameless_entry; // the registered entry has an empty internal name
        RomValidationError expected;
    };
    // The bytes are captured by value because the arguments are gone by the time a case runs. The
    // file is written only when its case is reached.
    auto file = [](const char* name, std::vector<uint8_t> bytes) {
        return [name, bytes](RomIntake& t) { return t.write_input(name, bytes); };
    };
    // The files of one to three bytes are the beginnings of the native first word 80 37 12 40, and
    // the bad word differs from it only in its last byte. The eight-byte file has the right word
    // but ends before the name at 0x20, so it counts as another game and not as "not a ROM".
    const Case cases[] = {
        {"native", file("a.z64", native), false, RomValidationError::Good},
        {"byte-swapped", file("a.v64", our_rom().build(RomByteOrder::ByteSwapped)), false, RomValidationError::Good},
        {"word-swapped", file("a.n64", our_rom().build(RomByteOrder::WordSwapped)), false, RomValidationError::Good},
        {"size 0", file("empty", {}), false, RomValidationError::EmptyFile},
        {"size 1", file("one", bytes_of({0x80})), false, RomValidationError::NotARom},
        {"size 2", file("two", bytes_of({0x80, 0x37})), false, RomValidationError::NotARom},
        {"size 3", file("three", bytes_of({0x80, 0x37, 0x12})), false, RomValidationError::NotARom},
        {"not a ROM", file("notes.txt", std::vector<uint8_t>(64, 'x')), false, RomValidationError::NotARom},
        {"known first byte, bad word", file("bad", bytes_of({0x80, 0x37, 0x12, 0x41, 0, 0, 0, 0})), false,
         RomValidationError::NotARom},
        {"another game", file("other.z64", other_game.native()), false, RomValidationError::IncorrectRom},
        {"another game, word-swapped", file("other.n64", other_game.build(RomByteOrder::WordSwapped)), false,
         RomValidationError::IncorrectRom},
        {"same name, other digest", file("rev.z64", other_revision.native()), false,
         RomValidationError::IncorrectVersion},
        {"same name, other digest, byte-swapped", file("rev.v64", other_revision.build(RomByteOrder::ByteSwapped)),
         false, RomValidationError::IncorrectVersion},
        {"too short to hold the name", file("short", bytes_of({0x80, 0x37, 0x12, 0x40, 1, 2, 3, 4})), false,
         RomValidationError::IncorrectRom},
        {"any mismatch when the entry has no name", file("other2.z64", other_game.native()), true,
         RomValidationError::IncorrectVersion},
        {"missing file", [](RomIntake& t) { return t.root_ / "missing.z64"; }, false, RomValidationError::FailedToOpen},
        {"a folder", [](RomIntake& t) { return t.root_; }, false, RomValidationError::FailedToOpen},
        {"oversize file",
         [&native](RomIntake& t) {
             // Sparse: a valid header followed by a hole, one byte past the largest cartridge.
             fs::path p = t.write_input("huge.z64", native);
             // The smallest size that must be refused; the test of the largest cartridge covers
             // the size one byte below it.
             fs::resize_file(p, zarn::kMaxRomSize + 1);
             return p;
         },
         false, RomValidationError::FailedToOpen},
    };

    const std::string game = register_our_game("table");
    const std::string nameless = register_our_game("nameless", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path input = c.input(*this);
        const std::string& id = c.nameless_entry ? nameless : game;
        // Takes away the copy an earlier case stored. Without this, a refused case would find that
        // copy and the check that nothing was stored would fail. Removing a file that is not there
        // is no error.
        fs::remove(zarn::stored_rom_path(id));
        EXPECT_EQ(zarn::select_rom(input, id), c.expected);
        if (c.expected == RomValidationError::Good) {
            // Whatever order came in, the stored copy is native.
            EXPECT_EQ(zarn::read_whole_file(zarn::stored_rom_path(id)), native);
        } else {
            // A refused file must leave nothing behind in the data folder.
            EXPECT_FALSE(fs::exists(zarn::stored_rom_path(id)));
        }
    }
    // The file itself is good, so the error can come only from the id.
    EXPECT_EQ(zarn::select_rom(write_input("ok.z64", native), "test.not-registered"), RomValidationError::OtherError);
    // select_rom stores the copy but the valid set only reflects what the start found.
    EXPECT_FALSE(zarn::has_valid_stored_rom(game));
}

// A file of this game's name but not a whole cartridge size is told by the size of the user's
// file, not by that of the image padded to whole words for the comparison.
TEST_F(RomIntake, ACutShortFileIsToldByItsOwnSize) {
    const std::string game = register_our_game("cut");
    std::vector<uint8_t> bytes = our_rom().native();
    bytes.push_back(0x5A); // one byte past a whole mebibyte
    const fs::path input = write_input("cut.z64", bytes);
    testing::internal::CaptureStderr();
    // The header is untouched and its name still matches, so the added byte shows as another
    // version and not as another game.
    EXPECT_EQ(zarn::select_rom(input, game), RomValidationError::IncorrectVersion);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[hsk] ROM file " + input.string() + " is " + std::to_string(bytes.size()) +
                       " bytes, not a whole cartridge size: it may be cut short\n"),
              std::string::npos)
        << log;
}

// The size limit is inclusive. The game is registered by hand here because its digest must be that
// of the enlarged image, which register_our_game does not use.
TEST_F(RomIntake, ImageOfExactlyTheLargestCartridgeIsAccepted) {
    RomBuilder full(our_rom());
    full.size(uint32_t(zarn::kMaxRomSize));
    zarn::GameEntry e;
    e.rom_hash = full.digest();
    e.internal_name = "KORVALIS TEST ROM";
    e.display_name = "Full size";
    e.game_id = unique_game_id("full");
    zarn::register_game(e);
    fs::path p = write_input("full.z64", full.native());
    EXPECT_EQ(zarn::select_rom(p, e.game_id), RomValidationError::Good);
    EXPECT_EQ(fs::file_size(zarn::stored_rom_path(e.game_id)), zarn::kMaxRomSize);
}

// The input is a good ROM in each case, so the failure can come only from the place the copy
// should go. Every case must report FailedToStore and clean up its temporary file.
TEST_F(RomIntake, StoredCopyThatCannotBeWrittenIsAFailure) {
    const std::string game = register_our_game("unwritable");
    const fs::path input = write_input("a.v64", our_rom().build(RomByteOrder::ByteSwapped));
    const std::vector<uint8_t> old_copy = {1, 2, 3, 4};

    struct Case {
        const char* what;
        std::function<fs::path(RomIntake&)> data_folder;
    };
    const Case cases[] = {
        {"data folder does not exist", [](RomIntake& t) { return t.root_ / "no" / "such" / "folder"; }},
        {"data folder is a file", [](RomIntake& t) { return t.write_input("plain-file", {1}); }},
        {"a non-empty folder where the copy goes",
         [&game](RomIntake& t) {
             // A file cannot take the place of a folder that has something in it. The path is put
             // together by hand because stored_rom_path would still answer with the folder
             // registered by the case before; the loop registers this one only after the function
             // returns.
             fs::create_directories(t.data_ / (game + ".z64") / "inside");
             return t.data_;
         }},
        {"a place nobody may create files in", [](RomIntake&) { return fs::path("/proc"); }},
        {"read-only data folder",
         [](RomIntake& t) {
             fs::path ro = t.root_ / "ro";
             fs::create_directories(ro);
             // Reading and entering stay allowed, so the folder can be looked at and only creating
             // files in it fails.
             fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
             return ro;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "read-only data folder" && geteuid() == 0) continue; // root writes anyway
        const fs::path folder = c.data_folder(*this);
        zarn::register_data_folder(folder);
        EXPECT_EQ(zarn::select_rom(input, game), RomValidationError::FailedToStore);
        // Asked while the case's folder is still registered, since stored_rom_path depends on it.
        EXPECT_TRUE(platform::temporary_files_of(zarn::stored_rom_path(game)).empty());
        std::error_code ec;
        // Gives the owner's rights back so that the teardown can empty the read-only folder. The
        // error code takes the failure for the folder that does not exist.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    }
}

TEST_F(RomIntake, StoringReplacesAnOldCopyWithoutLeavingATemporaryFile) {
    const std::string game = register_our_game("replace");
    // The old copy differs from the ROM in both length and content, so leftovers of it would show
    // in the comparison below.
    ASSERT_TRUE(zarn_test::write_file(zarn::stored_rom_path(game), std::vector<uint8_t>(100, 0xEE)));
    EXPECT_EQ(zarn::select_rom(write_input("a.n64", our_rom().build(RomByteOrder::WordSwapped)), game),
              RomValidationError::Good);
    EXPECT_EQ(zarn::read_whole_file(zarn::stored_rom_path(game)), our_rom().native());
    // The data folder was empty before, so exactly one entry means the stored copy and no
    // temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(data_), fs::directory_iterator()), 1);
}

// The stored copy made a link (by a sync tool or the user) after the start's check: "Load ROM"
// replaces the link with the copy and never writes through it. The linked file keeps every byte,
// and a dangling link makes no file where it points.
TEST_F(RomIntake, LoadRomReplacesALinkInTheStoredCopysPlace) {
    const std::string game = register_our_game("linked");
    const fs::path input = write_input("k.z64", our_rom().native());
    ASSERT_EQ(zarn::select_rom(input, game), RomValidationError::Good);
    zarn::check_stored_roms();
    ASSERT_TRUE(zarn::has_valid_stored_rom(game));

    const fs::path outside = root_ / "elsewhere";
    fs::create_directories(outside);
    // Three mebibytes is far longer than the ROM, so writing through the link would change this
    // file visibly. The pattern i * 7 alone repeats every 256 bytes; adding i >> 12 makes
    // neighbouring 4 KiB blocks differ, so that byte 0 is 0 and byte 4096 is 1. A block moved to a
    // neighbour's place would be noticed too.
    std::vector<uint8_t> users(3u << 20);
    for (size_t i = 0; i < users.size(); ++i) users[i] = uint8_t(i * 7 + (i >> 12));
    ASSERT_TRUE(zarn_test::write_file(outside / "other.z64", users));
    for (const fs::path& to : {outside / "other.z64", outside / "missing.z64"}) {
        SCOPED_TRACE(to.filename().string());
        // create_symlink fails when the name is taken. On both rounds a real copy stands there,
        // first from the call above and then from the round before.
        fs::remove(zarn::stored_rom_path(game));
        fs::create_symlink(to, zarn::stored_rom_path(game));
        EXPECT_EQ(zarn::select_rom(input, game), RomValidationError::Good);
        EXPECT_FALSE(fs::is_symlink(zarn::stored_rom_path(game)));
        EXPECT_EQ(zarn::read_whole_file(zarn::stored_rom_path(game)), our_rom().native());
        // The limit is one byte above the expected size, so a file that grew by a byte is read
        // whole and compares unequal; one that grew further reads as empty and fails as well.
        EXPECT_EQ(zarn::read_whole_file(outside / "other.z64", users.size() + 1), users);
        EXPECT_FALSE(fs::exists(outside / "missing.z64"));
        // Still the one file written above: neither the target of the dangling link nor a
        // temporary file has appeared next to it.
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    }
}

// The start check compares the digest of the copy as it lies on disk and does not reorder it
// first. A byte-swapped copy of the right game is therefore bad and deleted, although select_rom
// would accept the same bytes as input.
TEST_F(RomIntake, StartCheckKeepsGoodCopiesAndDeletesBadOnes) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> store; // nullptr: no stored copy
        bool valid;
        bool file_remains;
    };
    const uint32_t extra[] = {0x12345678};
    const Case cases[] = {
        {"good copy", [](const fs::path& p) { zarn_test::write_file(p, our_rom().native()); }, true, true},
        {"wrong digest",
         [&extra](const fs::path& p) { zarn_test::write_file(p, RomBuilder(our_rom()).words(0x1010, extra).native()); },
         false, false},
        {"right game, not native",
         [](const fs::path& p) { zarn_test::write_file(p, our_rom().build(RomByteOrder::ByteSwapped)); }, false, false},
        {"empty file", [](const fs::path& p) { zarn_test::write_file(p, {}); }, false, false},
        {"no copy", nullptr, false, false},
    };
    // All copies are put in place before the single check, so one run must tell good and bad ones
    // apart. ids keeps the order of cases, which lets the loop below pair them by index.
    std::vector<std::string> ids;
    for (const Case& c : cases) {
        ids.push_back(register_our_game("start"));
        if (c.store) c.store(zarn::stored_rom_path(ids.back()));
    }
    // The check meets the games of earlier tests too, because the registry never shrinks. They
    // have no copy in this test's folder, which must be no error.
    ASSERT_NO_THROW(zarn::check_stored_roms());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(zarn::has_valid_stored_rom(ids[i]), cases[i].valid);
        EXPECT_EQ(fs::exists(zarn::stored_rom_path(ids[i])), cases[i].file_remains);
    }
}

// A stored path that is no readable file (a folder, a FIFO, a file that cannot be opened) is
// left alone with a line: the start goes on without a valid copy instead of ending on the failed
// removal, and nothing of it is deleted on the guess that it is bad.
TEST_F(RomIntake, StartCheckLeavesAStoredPathThatIsNoFile) {
    const std::string folder_game = register_our_game("folder");
    // The inner folder makes this one impossible to remove with a plain remove, which would throw
    // here.
    fs::create_directories(zarn::stored_rom_path(folder_game) / "inside");
    const std::string fifo_game = register_our_game("fifo");
    // No writer ever opens this FIFO, so a plain blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(zarn::stored_rom_path(fifo_game).c_str(), 0600), 0);
    // A good copy among the unusable ones shows that the check goes on to the other games.
    const std::string good_game = register_our_game("good");
    ASSERT_TRUE(zarn_test::write_file(zarn::stored_rom_path(good_game), our_rom().native()));
    const std::string denied_game = register_our_game("denied");
    ASSERT_TRUE(zarn_test::write_file(zarn::stored_rom_path(denied_game), our_rom().native()));
    zarn_test::DeniedOpens denied;
    // The refusal cannot be set up everywhere, so deny reports whether it took hold and the
    // expectations for this game are made only then. The file's content is good, which leaves the
    // failed open as the one reason to reject it.
    const bool denying = denied.deny(zarn::stored_rom_path(denied_game));

    testing::internal::CaptureStderr();
    ASSERT_NO_THROW(zarn::check_stored_roms());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(zarn::has_valid_stored_rom(folder_game));
    EXPECT_FALSE(zarn::has_valid_stored_rom(fifo_game));
    EXPECT_TRUE(zarn::has_valid_stored_rom(good_game));
    EXPECT_TRUE(fs::exists(zarn::stored_rom_path(folder_game) / "inside"));
    EXPECT_TRUE(fs::is_fifo(zarn::stored_rom_path(fifo_game)));
    std::vector<std::pair<std::string, const char*>> lines = {{folder_game, "it is a folder"},
                                                              {fifo_game, "it is not a regular file"}};
    if (denying) {
        EXPECT_FALSE(zarn::has_valid_stored_rom(denied_game));
        EXPECT_TRUE(fs::exists(zarn::stored_rom_path(denied_game)));
        lines.push_back({denied_game, "Operation not permitted"});
    }
    // Each unusable path needs a line of its own that names the path and the cause and says that
    // it was left alone.
    for (const auto& [game, why] : lines)
        EXPECT_NE(log.find("the stored ROM " + zarn::stored_rom_path(game).string() + " cannot be used: " + why +
                           "; it is left as it is"),
                  std::string::npos)
            << log;
    // Loading must treat these paths as the start check does: refuse them, not block on the FIFO
    // and not delete it.
    EXPECT_FALSE(zarn::load_rom_for_game(folder_game));
    EXPECT_FALSE(zarn::load_rom_for_game(fifo_game));
    EXPECT_TRUE(fs::is_fifo(zarn::stored_rom_path(fifo_game)));
}

// A FIFO, a folder or a file larger than any cartridge given as the ROM is refused at once (a
// FIFO with no writer would block open() for good), with a line naming the cause.
TEST_F(RomIntake, SpecialAndOversizeRomFilesAreRefusedWithoutBlocking) {
    const std::string game = register_our_game("special");
    const fs::path fifo = root_ / "rom.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path huge = root_ / "huge.z64";
    {
        // The file starts as a good ROM, so its size is the one thing wrong with it.
        std::vector<uint8_t> head = our_rom().native();
        ASSERT_TRUE(zarn_test::write_file(huge, head));
        // 1 << 30 is 1073741824, the number the expected line names. off_t is used for the shift
        // so that the size has the type truncate takes.
        ASSERT_EQ(::truncate(huge.c_str(), off_t(1) << 30), 0); // sparse: no real gigabyte written
    }
    struct Case {
        const char* what;
        fs::path path;
        const char* line;
    };
    const Case cases[] = {
        {"fifo", fifo, "is not a regular file"},
        {"folder", root_, "is a folder"},
        {"1 GiB", huge, "is 1073741824 bytes, more than the"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        // The call returning at all is part of the test, since a blocking open on the FIFO would
        // never come back.
        EXPECT_EQ(zarn::select_rom(c.path, game), RomValidationError::FailedToOpen);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.line), std::string::npos);
        // read_whole_file must refuse the same paths by itself, here with a limit of 1 MiB, and
        // answer with an empty vector.
        EXPECT_TRUE(zarn::read_whole_file(c.path, 1 << 20).empty());
    }
    EXPECT_FALSE(fs::exists(zarn::stored_rom_path(game)));
}

TEST_F(RomIntake, LoadRomHandsTheStoredImageToTheCartridge) {
    const std::string game = register_our_game("load");
    ASSERT_EQ(zarn::select_rom(write_input("a.v64", our_rom().build(RomByteOrder::ByteSwapped)), game),
              RomValidationError::Good);
    // Empties the process-wide image, so that what rom_image returns below comes from this load
    // and not from an earlier test.
    zarn::take_rom_image({});
    ASSERT_TRUE(zarn::load_rom_for_game(game));
    const auto image = zarn::rom_image();
    // The input was byte-swapped, so equality with the native image shows that the reordering took
    // place before the copy was stored.
    EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.end()), our_rom().native());

    EXPECT_FALSE(zarn::load_rom_for_game("test.not-registered"));

    // A copy that went bad since it was stored is deleted and not loaded.
    zarn::take_rom_image({});
    std::vector<uint8_t> bad = our_rom().native();
    // Flips the first byte of the code, 0x27 to 0xD8. The header, the name and the length stay
    // right, so the digest alone can catch the damage.
    bad[0x1000] ^= 0xFF;
    ASSERT_TRUE(zarn_test::write_file(zarn::stored_rom_path(game), bad));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(zarn::load_rom_for_game(game));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("the stored ROM " + zarn::stored_rom_path(game).string() +
                       " is not this game's (its digest differs); it was deleted"),
              std::string::npos)
        << log;
    EXPECT_FALSE(fs::exists(zarn::stored_rom_path(game)));
    // The image was emptied before this load, so the bad bytes never reached the cartridge.
    EXPECT_TRUE(zarn::rom_image().empty());
    EXPECT_FALSE(zarn::load_rom_for_game(game)); // missing now
}

// verify_stored_rom looks at the file on disk at each call: it is false while there is no copy and
// true as soon as a good one is written, with no start check in between. A good copy stays where
// it is.
TEST_F(RomIntake, VerifyStoredRom) {
    const std::string game = register_our_game("verify");
    const zarn::GameEntry* entry = zarn::find_game(game);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(zarn::verify_stored_rom(*entry));
    ASSERT_TRUE(zarn_test::write_file(zarn::stored_rom_path(game), our_rom().native()));
    EXPECT_TRUE(zarn::verify_stored_rom(*entry));
    EXPECT_TRUE(fs::exists(zarn::stored_rom_path(game)));
}

// The limit is inclusive: ten bytes pass with a limit of 10, while a limit of 9 gives an empty
// result and not the first nine bytes. A caller therefore cannot tell a refused file from an empty
// one by the result alone.
TEST_F(RomIntake, ReadWholeFileHonoursTheLimit) {
    const fs::path p = write_input("ten", std::vector<uint8_t>(10, 7));
    EXPECT_EQ(zarn::read_whole_file(p).size(), 10u);
    EXPECT_EQ(zarn::read_whole_file(p, 10).size(), 10u);
    EXPECT_TRUE(zarn::read_whole_file(p, 9).empty());
    // A device without a size is read only up to the limit.
    EXPECT_TRUE(zarn::read_whole_file("/dev/zero", 4096).empty());
    // Writing does not create missing parent folders; it reports failure.
    EXPECT_FALSE(zarn::write_whole_file(root_ / "missing" / "file", std::vector<uint8_t>{1}));
    EXPECT_TRUE(zarn::write_whole_file(root_ / "written", std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(zarn::read_whole_file(root_ / "written"), (std::vector<uint8_t>{1, 2}));
}

TEST(GameRegistry, DuplicateGameIdKeepsTheFirstEntry) {
    zarn::GameEntry first;
    first.display_name = "First";
    first.game_id = unique_game_id("dup");
    first.rom_hash = 1;
    // Copied after the id was set, so both entries carry the same id and differ in display name
    // and digest.
    zarn::GameEntry second = first;
    second.display_name = "Second";
    second.rom_hash = 2;
    zarn::register_game(first);
    zarn::register_game(second);
    const zarn::GameEntry* e = zarn::find_game(first.game_id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->display_name, "First");
    EXPECT_EQ(e->rom_hash, 1u);
    const auto ids = zarn::registered_game_ids();
    // The second registration must not add the id to the list again, even though its entry is
    // dropped.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), first.game_id), 1);
}

TEST(GameRegistryDeathTest, EmptyDisplayNameEndsTheProcess) {
    // This style runs the test program anew for the child instead of only forking, which matters
    // because other tests here start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zarn::GameEntry e;
    e.game_id = unique_game_id("nameless-display");
    // The pattern is a regular expression, hence the escaped full stops. The entry has an id, so
    // the missing display name is what ends the process.
    EXPECT_EXIT(zarn::register_game(e), ::testing::ExitedWithCode(1),
                "Game display name was not set\\..*Exiting with exit status '1'\\. Function register_game");
}

TEST(GameRegistry, DataFolderIsSafeToShareBetweenThreads) {
    // Long enough that a torn copy could not pass for either value.
    const fs::path a = "/tmp/zarn-data-folder-a", b = "/tmp/zarn-data-folder-b-with-a-much-longer-name";
    // Set before the thread starts, so the loop below cannot see the folder of an earlier test and
    // take it for a torn value.
    zarn::register_data_folder(a);
    std::atomic<bool> torn{false};
    // The writer switches between a short and a long path while this thread reads. Each read must
    // give one of the two whole.
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) zarn::register_data_folder(i % 2 ? a : b);
    });
    for (int i = 0; i < 2000; ++i) {
        const fs::path p = zarn::get_data_folder();
        // The result is kept in a flag and checked after the join, so a failure cannot leave the
        // test while the writer is still running.
        if (p != a && p != b) torn = true;
    }
    writer.join();
    EXPECT_FALSE(torn);
    zarn::register_data_folder(a);
    EXPECT_EQ(zarn::get_data_folder(), a);
    // The suffix is added to the whole id; the ".jp" at its end is not taken for an extension and
    // replaced.
    EXPECT_EQ(zarn::stored_rom_path("krv.krv64.jp"), a / "krv.krv64.jp.z64");
}

TEST(RomBuilder, HeaderSectionsAndByteOrders) {
    const uint32_t code[] = {0x01234567, 0x89ABCDEF};
    RomBuilder b("NAME");
    // The section at 0x1000 is eight bytes long and ends at 0x1008, past the 0x1003 asked for, so
    // the image grows to hold it.
    b.size(0x1003).words(0x1000, code);
    const auto native = b.native();
    ASSERT_EQ(native.size(), 0x1008u); // grown to the section, multiple of 4
    EXPECT_EQ(std::vector<uint8_t>(native.begin(), native.begin() + 4), bytes_of({0x80, 0x37, 0x12, 0x40}));
    // The name field takes 20 bytes, from 0x20 up to 0x34, and a shorter name is filled up with
    // spaces.
    EXPECT_EQ(std::string(native.begin() + 0x20, native.begin() + 0x34), "NAME                ");
    // Words are stored with their highest byte first: 0x01234567 begins with 0x01 at 0x1000, and
    // 0x89ABCDEF ends with 0xEF at 0x1007.
    EXPECT_EQ(native[0x1000], 0x01);
    EXPECT_EQ(native[0x1007], 0xEF);
    for (RomByteOrder order : {RomByteOrder::Native, RomByteOrder::ByteSwapped, RomByteOrder::WordSwapped}) {
        SCOPED_TRACE(zarn_test::byte_order_name(order));
        auto image = b.build(order);
        // Reorders the image in place, so the comparisons below see the normalized bytes.
        ASSERT_TRUE(zarn::normalize_rom_byte_order(image));
        EXPECT_EQ(image, native);
        EXPECT_EQ(zarn::rom_digest(image), b.digest());
    }
    // XXH3-64 with seed 0, the digest registered games carry.
    EXPECT_EQ(b.digest(), XXH3_64bits(native.data(), native.size()));
    // The digest of no bytes at all is a fixed value and not zero.
    EXPECT_EQ(zarn::rom_digest({}), 0x2D06800538D394C2ull);
    const auto byte_swapped = b.build(RomByteOrder::ByteSwapped);
    // Byte-swapped exchanges the two bytes of each pair, 80 37 12 40 to 37 80 40 12. The
    // word-swapped form below reverses all four, to 40 12 37 80.
    EXPECT_EQ(std::vector<uint8_t>(byte_swapped.begin(), byte_swapped.begin() + 4), bytes_of({0x37, 0x80, 0x40, 0x12}));
    const auto word_swapped = b.build(RomByteOrder::WordSwapped);
    EXPECT_EQ(std::vector<uint8_t>(word_swapped.begin(), word_swapped.begin() + 4), bytes_of({0x40, 0x12, 0x37, 0x80}));
}

// A section may not overlap one placed before, from either side; touching and empty ones are fine.
TEST(RomBuilder, OverlappingSectionsAreRefused) {
    struct Case {
        const char* what;
        uint32_t at, bytes;
        bool refused;
    };
    // The first section covers 0x1000 up to but not including 0x1010. Four bytes at 0x100E end at
    // 0x1012 and overlap it, while four at 0x1010 only touch it. From the other side, eight bytes
    // at 0x0FFC reach 0x1004 and overlap, while four end at 0x1000 and touch.
    const Case cases[] = {
        {"same start", 0x1000, 4, true},       {"inside", 0x1004, 2, true},        {"over the end", 0x100E, 4, true},
        {"over the start", 0x0FFC, 8, true},   {"covering", 0x0F00, 0x200, true},  {"touching after", 0x1010, 4, false},
        {"touching before", 0x0FFC, 4, false}, {"empty inside", 0x1004, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RomBuilder b("NAME");
        // A fresh builder for each case, so that a section accepted in one case cannot collide
        // with the next.
        b.section(0x1000, std::vector<uint8_t>(16, 0xAA));
        if (c.refused) {
            // The fill differs from the first section's 0xAA, so a section written before it was
            // refused would show at 0x1000 in the cases that cover that byte.
            EXPECT_THROW(b.section(c.at, std::vector<uint8_t>(c.bytes, 0x55)), std::invalid_argument);
            EXPECT_EQ(b.native()[0x1000], 0xAA) << "the first section stays";
        } else {
            EXPECT_NO_THROW(b.section(c.at, std::vector<uint8_t>(c.bytes, 0x55)));
        }
    }
}

} // namespace
