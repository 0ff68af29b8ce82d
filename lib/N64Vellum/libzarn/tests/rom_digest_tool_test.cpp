// tools/rom-digest's program over the synthetic cartridge: in each byte order it prints the digest
// of the native image and the line to build with, and a game registered with that digest takes
// the file.
#include "zarn/game.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/rom_builder.hpp"
#include "zarn_test/synthetic_cart.hpp"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The child replaces itself with the tool through execv, so the exit status and both output
// streams that come back are the tool's own. execv wants a null-terminated array of char pointers
// that are not const, which is why the strings are cast; they belong to args, which outlives the
// call.
zarn_test::ChildOutcome run_tool(const std::vector<std::string>& args) {
    return zarn_test::run_in_child([&] {
        std::vector<char*> argv{const_cast<char*>(ZARN_ROM_DIGEST_TOOL)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(ZARN_ROM_DIGEST_TOOL, argv.data());
        // Reached only when execv fails. 127 is the shell's status for a command that could not be
        // run and matches none of the statuses expected below (0, 1 and 2), so a missing tool
        // fails the test. _Exit skips the exit handlers of the test program.
        std::_Exit(127);
    });
}

class RomDigestTool : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the template must be a writable
        // string, and root_ is taken from it after the call.
        std::string tmpl = (fs::temp_directory_path() / "zarn_rom_digest_tool.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        zarn::register_data_folder(root_ / "data");
        fs::create_directories(root_ / "data");
    }
    void TearDown() override {
        // With an error code a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path root_;
};

TEST_F(RomDigestTool, EveryByteOrderOfTheCartridgeGivesTheDigestTheProgramAccepts) {
    const zarn_test::SyntheticCart cart;
    const std::vector<uint8_t> native = cart.native();
    // The format's own digest of the native image, from the xxHash library.
    char expected[19];
    // "0x", sixteen zero-padded upper-case hex digits and the terminator fill the 19 bytes
    // exactly.
    std::snprintf(expected, sizeof expected, "0x%016" PRIX64, uint64_t(XXH3_64bits(native.data(), native.size())));

    struct Case {
        zarn_test::RomByteOrder order;
        const char* file;
        const char* said;
    };
    const Case cases[] = {
        {zarn_test::RomByteOrder::Native, "cart.z64", "native byte order (.z64)"},
        {zarn_test::RomByteOrder::ByteSwapped, "cart.v64", "byte-swapped (.v64), taken in native order"},
        {zarn_test::RomByteOrder::WordSwapped, "cart.n64", "word-swapped (.n64), taken in native order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = root_ / c.file;
        ASSERT_TRUE(zarn_test::write_file(file, zarn_test::to_byte_order(native, c.order)));
        const zarn_test::ChildOutcome run = run_tool({file.string()});
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // The whole output is compared, and expected is the same string in each round: the tool
        // must hash the native image, not the bytes as they lie in the file.
        EXPECT_EQ(run.out, file.string() + ": " + c.said + "\nROM digest: " + expected +
                               "\nBuild and start the game for this image with:\n    ZARN_ROM_DIGEST=" + expected +
                               " tools/run\n");

        // The printed digest is what a registered game must carry to take this file.
        zarn::GameEntry e;
        // strtoull in base 16 accepts the "0x" prefix, so the text as printed is what becomes the
        // registered digest.
        e.rom_hash = std::strtoull(expected, nullptr, 16);
        e.internal_name = "SOME OTHER NAME";
        e.display_name = "Korvalis Test";
        // Each case needs an id of its own, because a second registration under the same id would
        // keep the first entry.
        e.game_id = std::string("test.digest_tool.") + c.file;
        zarn::register_game(e);
        EXPECT_EQ(zarn::select_rom(file, e.game_id), zarn::RomValidationError::Good);
        EXPECT_EQ(zarn::read_whole_file(zarn::stored_rom_path(e.game_id)), native);
    }
}

// A single file that cannot be taken ends with status 1, a wrong number of arguments with status
// 2. In both cases the message goes to stderr and stdout stays empty, so a script never picks up a
// digest from a failed run.
TEST_F(RomDigestTool, RefusesWhatTheProgramRefuses) {
    ASSERT_TRUE(zarn_test::write_file(root_ / "text.z64", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
    ASSERT_TRUE(zarn_test::write_file(root_ / "empty.z64", std::vector<uint8_t>{}));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // The paths are made before the table because they serve both as arguments and as the start of
    // the expected messages. The missing file is never created.
    const std::string text = (root_ / "text.z64").string(), empty = (root_ / "empty.z64").string(),
                      missing = (root_ / "missing.z64").string(), folder = root_.string();
    const Case cases[] = {
        {{text}, 1, text + ": not an N64 ROM image (its first word is in none of the three byte orders)\n"},
        {{empty}, 1, empty + ": the file is empty\n"},
        {{missing}, 1, missing + ": cannot be read: No such file or directory\n"},
        {{folder}, 1, folder + ": cannot be read: it is a folder\n"},
        {{}, 2, "usage: tools/rom-digest ROM-FILE (a .z64, .v64 or .n64 image)\n"},
        {{text, empty}, 2, "usage: tools/rom-digest ROM-FILE (a .z64, .v64 or .n64 image)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const zarn_test::ChildOutcome run = run_tool(c.args);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exit_code, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

} // namespace
