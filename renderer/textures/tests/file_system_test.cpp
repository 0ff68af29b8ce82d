/*
 * Tests texture packs as they are read from a folder or from a zip archive, two file systems
 * behind one interface of listing, existence, size, loading and canonical names. A
 * ReplacementDatabase then resolves its entries against either kind, and
 * TextureCache::readPackFile reads members on top of it. Packs are built in temporary directories;
 * damaged archives are made by building a good one and changing its bytes or its length. Some
 * refusals are checked through text captured from stderr, so the wording of those log lines is
 * part of what must stay the same.
 */
#include "textures/file_system.hpp"
#include "textures/replacement_database.hpp"
#include "textures/texture_cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <unistd.h>

#include "temp_dir.hpp"
#include "zip_builder.hpp"

namespace fs = std::filesystem;

using Prism::test::TempDir;

namespace {

// Collects into a set, so order does not matter and a name met twice counts once.
std::set<std::string> listing(Prism::FileSystem& f) {
    std::set<std::string> names;
    for (auto it = f.begin(), end = f.end(); it != end; ++it) {
        names.insert(*it);
    }
    return names;
}

// Sizes the buffer from getSize and loads into it. A failed load gives a text that no test file
// contains, so it cannot be mistaken for an empty file.
std::string read(Prism::FileSystem& f, const std::string& path) {
    std::string s(f.getSize(path), '\0');
    if (!f.load(path, reinterpret_cast<uint8_t*>(s.data()), s.size())) {
        return "<failed>";
    }
    return s;
}

// A pack folder inside a sandbox, with files and links that point out of it.
struct Sandbox {
    // Must stay declared before pack: members are initialised in declaration order, and pack is
    // built from this directory's path.
    TempDir dir;
    fs::path pack;
    Sandbox() : pack(dir.path() / "pack") {
        // Lies beside the pack, not in it, so a name that escapes would find a real file and the
        // test would notice.
        dir.file("outside.dds", "secret");
        dir.file("elsewhere/x.dds", "secret");
        dir.file("pack/tex/a.dds", "A-dds");
        dir.file("pack/tex/a.png", "A-png");
        dir.file("pack/tex/b.png", "B-png");
        dir.file("pack/tex/c.dds", "C-dds");
        dir.file("pack/deep/er/0123456789ABCDEF.mip.png", "auto");
        fs::create_directories(pack / "empty");
        // Two links that lead out, one to a file and one to a directory, and then one that stays
        // inside. The first two must be missing from the pack; the last is valid and is known by
        // its target's name.
        fs::create_symlink(dir.path() / "outside.dds", pack / "link_out.dds");
        fs::create_directory_symlink(dir.path() / "elsewhere", pack / "dirlink");
        fs::create_symlink(pack / "tex" / "c.dds", pack / "link_in.dds");
    }
};

TEST(FileSystemDirectory, ListsRegularFilesAtAnyDepthAndNothingThatLeadsOut) {
    Sandbox s;
    Prism::FileSystemDirectory f(s.pack);
    const std::set<std::string> want = {
        "tex/a.dds", "tex/a.png", "tex/b.png", "tex/c.dds", "deep/er/0123456789ABCDEF.mip.png", "tex/c.dds"};
    EXPECT_EQ(listing(f), want); // link_in.dds lists as its target inside the pack

    TempDir empty;
    Prism::FileSystemDirectory e(empty.path());
    // A pack without files must give equal iterators at once, so loops over it end before their
    // first step.
    EXPECT_TRUE(e.begin() == e.end());
    EXPECT_FALSE(e.exists(""));
}

TEST(FileSystemDirectory, ReadsAndNormalisesInsideTheRoot) {
    Sandbox s;
    Prism::FileSystemDirectory f(s.pack);
    EXPECT_EQ(read(f, "tex/a.dds"), "A-dds");
    EXPECT_EQ(f.getSize("tex/b.png"), 5u);
    EXPECT_EQ(f.makeCanonical("tex/../tex/b.png"), "tex/b.png");
    // Neither x nor y.png exists in the sandbox: the steps are resolved without the files having
    // to be there.
    EXPECT_EQ(f.makeCanonical("x/../y.png"), "y.png");
    // A link is followed, so two names for one file come out as the same canonical name.
    EXPECT_EQ(f.makeCanonical("link_in.dds"), "tex/c.dds");
    EXPECT_FALSE(f.exists("tex/missing.dds"));

    // A buffer larger than the file: only the file's length is written.
    std::string buffer(8, '#');
    EXPECT_TRUE(f.load("tex/a.dds", reinterpret_cast<uint8_t*>(buffer.data()), buffer.size()));
    EXPECT_EQ(buffer, "A-dds###");
}

// Names that must never reach a file outside the pack, whatever the file system.
const char* const HostileNames[] = {
    "../outside.dds",
    "tex/../../outside.dds",
    "/etc/passwd",
    "C:/outside.dds",
    "C:outside.dds",
    "..\\outside.dds",
    "tex\\a.dds",
    "link_out.dds",
    "dirlink/x.dds",
    "",
    ".",
    "tex/..",
};

// A refused name looks like a missing file through each of the four calls: it does not exist, has
// size 0, fails to load and has an empty canonical form. The backslash name is refused even though
// tex/a.dds exists, because a backslash is not taken as a separator here.
TEST(FileSystemDirectory, HostileNamesAreMissing) {
    Sandbox s;
    Prism::FileSystemDirectory f(s.pack);
    for (const char* name : HostileNames) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(f.exists(name));
        EXPECT_EQ(f.getSize(name), 0u);
        // Larger than the 6 bytes of the outside files made by the sandbox, so refusing those
        // cannot be put down to a short buffer.
        uint8_t buffer[16];
        EXPECT_FALSE(f.load(name, buffer, sizeof(buffer)));
        EXPECT_EQ(f.makeCanonical(name), "");
    }
}

// The numbers in the members are zip compression methods: 0 stored, 8 deflate, 93 Zstandard and 12
// bzip2. The first three can be read; a bzip2 member is left out of the index.
TEST(FileSystemZip, IndexesMembersByForwardSlashNamesUnderTheBasePath) {
    TempDir d;
    const std::string big(3000, 'z');
    ziptest::write((d.path() / "p.ptz").string(), ziptest::build({{"textures\\a.dds", "stored", 0},
                                                                  {"pack/a.dds", "deflated " + big, 8},
                                                                  {"pack/z.png", "zstd " + big, 93},
                                                                  {"pack/folder/", "", 0},
                                                                  {"other/b.dds", "b", 0},
                                                                  {"packs/c.dds", "c", 0},
                                                                  {"pack/bz.dds", "not really bzip2", 12},
                                                                  {"pack/bad.dds", "bad", 0, true}}));
    auto root = Prism::FileSystemZip::create(d.path() / "p.ptz", "");
    ASSERT_TRUE(root);
    // The member was written with a backslash. The index holds it with a forward slash, and only
    // that form finds it.
    EXPECT_TRUE(root->exists("textures/a.dds"));
    EXPECT_FALSE(root->exists("textures\\a.dds"));
    EXPECT_EQ(read(*root, "textures/a.dds"), "stored");
    // An archive hands the name back as it came, where a folder would resolve the steps to y.png.
    EXPECT_EQ(root->makeCanonical("x/../y.png"), "x/../y.png");

    auto pack = Prism::FileSystemZip::create(d.path() / "p.ptz", "pack");
    ASSERT_TRUE(pack);
    // The base path is matched as a whole folder, so packs/c.dds does not count as being under
    // pack, and the prefix is removed from the names. The folder entry is dropped as well. bad.dds
    // is listed because its damage is in its local header, which is looked at when the member is
    // loaded.
    EXPECT_EQ(listing(*pack), (std::set<std::string>{"a.dds", "z.png", "bad.dds"}));
    EXPECT_EQ(read(*pack, "a.dds"), "deflated " + big);
    EXPECT_EQ(read(*pack, "z.png"), "zstd " + big);
    EXPECT_FALSE(pack->exists("bz.dds"));
    EXPECT_EQ(pack->getSize("bz.dds"), 0u);
    EXPECT_FALSE(pack->exists("c.dds"));

    uint8_t small[3];
    EXPECT_FALSE(pack->load("bad.dds", small, 3)); // local header signature wrong
    // One byte too small must fail outright and not give a shortened file; below, 4 bytes too many
    // must succeed and leave the surplus as it was.
    std::string buffer(pack->getSize("a.dds") - 1, '\0');
    EXPECT_FALSE(pack->load("a.dds", reinterpret_cast<uint8_t*>(buffer.data()), buffer.size()));
    buffer.assign(pack->getSize("a.dds") + 4, '#');
    EXPECT_TRUE(pack->load("a.dds", reinterpret_cast<uint8_t*>(buffer.data()), buffer.size()));
    EXPECT_EQ(buffer, "deflated " + big + "####");
}

// Bad names cost an archive those members and nothing more: it still opens, and the good member is
// still listed.
TEST(FileSystemZip, HostileMemberNamesAreNotIndexed) {
    TempDir d;
    std::vector<ziptest::Member> members;
    for (const char* name : HostileNames) {
        // These three are ordinary names inside an archive: there are no links on disk behind
        // them, and the backslash is turned into a slash. ..\outside.dds stays in the list, since
        // after the same change it still climbs out.
        if (std::string(name) != "tex\\a.dds" && std::string(name) != "link_out.dds" &&
            std::string(name) != "dirlink/x.dds") {
            members.push_back({name, "evil", 0});
        }
    }
    // A single-dot step leads nowhere, yet the name is left out too: an archive does not normalise
    // names, so it takes just those that need no normalising.
    members.push_back({"a/./b.dds", "evil", 0});
    members.push_back({"ok.dds", "fine", 0});
    ziptest::write((d.path() / "h.zip").string(), ziptest::build(members));
    auto zip = Prism::FileSystemZip::create(d.path() / "h.zip", "");
    ASSERT_TRUE(zip);
    EXPECT_EQ(listing(*zip), std::set<std::string>{"ok.dds"});
}

TEST(FileSystemZip, DamagedArchivesAreRefusedOrFailToLoad) {
    TempDir d;
    ziptest::write((d.path() / "empty.zip").string(), "");
    // The empty file can be opened but there is nothing in it to map, so it fails one step later
    // than the missing file below and with a different message.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Prism::FileSystemZip::create(d.path() / "empty.zip", ""));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CreateFileMappingW failed with error"), std::string::npos);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(Prism::FileSystemZip::create(d.path() / "missing.zip", ""));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CreateFileW for"), std::string::npos);

    // At 44 bytes the text is longer than the 22-byte end record of a zip, so it has to be refused
    // for its content and not for its length.
    ziptest::write((d.path() / "text.zip").string(), "this is not a zip archive at all, not at all");
    EXPECT_FALSE(Prism::FileSystemZip::create(d.path() / "text.zip", ""));

    // Central directory claims more entries than it holds.
    std::string good = ziptest::build({{"a.dds", "aaaa", 0}});
    std::string lying = good;
    // Without an archive comment, the end record is the last 22 bytes. Its total entry count is at
    // offset 10, which is size - 12, and the count for this disk is at offset 8, which is size -
    // 14. Both now say 5 for one member.
    lying[lying.size() - 12] = 5;
    lying[lying.size() - 14] = 5;
    ziptest::write((d.path() / "lying.zip").string(), lying);
    EXPECT_FALSE(Prism::FileSystemZip::create(d.path() / "lying.zip", ""));

    // A member whose data would run past the end of the archive fails to load, never reads past it.
    std::string cut = ziptest::build({{"a.dds", std::string(64, 'a'), 0}});
    cut[18] = char(0xF0); // local compressed size is not used; patch the central one
    const size_t central = cut.find("PK\x01\x02");
    // Offsets 20 and 24 of the central header are the compressed and uncompressed sizes; setting
    // the two low bytes of both turns 64 into 65535. They must agree, because a stored member
    // whose two sizes differ can be left out when the archive is opened, and the load would not be
    // reached.
    cut[central + 20] = char(0xFF);
    cut[central + 21] = char(0xFF);
    cut[central + 24] = char(0xFF);
    cut[central + 25] = char(0xFF);
    ziptest::write((d.path() / "cut.zip").string(), cut);
    auto zip = Prism::FileSystemZip::create(d.path() / "cut.zip", "");
    ASSERT_TRUE(zip);
    // The buffer has the full 65535 bytes that are claimed, so the end of the archive is what
    // makes the load fail.
    std::vector<uint8_t> buffer(zip->getSize("a.dds"));
    EXPECT_FALSE(zip->load("a.dds", buffer.data(), buffer.size()));
}

// Two lines of defence are tested. Sizes that the compressed bytes could not possibly hold are
// caught when the archive is opened; sizes that are merely wrong, and wrong checksums, are caught
// when the member is read.
TEST(FileSystemZip, MembersMustYieldTheirDeclaredSizeAndChecksum) {
    TempDir d;
    // Declared sizes their compressed bytes cannot hold are left out before anyone allocates them.
    ziptest::Member bomb{"bomb.dds", std::string(100, '\0'), 8};
    // 587 MiB from 100 deflated zero bytes, far beyond the roughly 1032:1 that deflate can reach.
    bomb.declaredSize = 587u << 20;
    ziptest::Member storedLie{"stored.dds", "abcd", 0};
    // Stored data does not shrink, so 4 bytes cannot stand for 1 MiB.
    storedLie.declaredSize = 1u << 20;
    // Within the ratio, but the stream ends early: the rest must not read as zeros.
    ziptest::Member padded{"padded.dds", std::string(1000, '\0'), 8};
    padded.declaredSize = 2000;
    std::vector<ziptest::Member> members = {bomb, storedLie, padded, {"good.dds", std::string(5000, 'g'), 8}};
    // One member for each readable method, with intact data and a wrong checksum, so each way of
    // reading has to make the comparison itself.
    for (uint16_t method : {0, 8, 93}) {
        ziptest::Member m{"crc" + std::to_string(method) + ".dds", std::string(300, 'c'), method};
        m.crcFlip = 1;
        members.push_back(m);
    }
    const std::string bytes = ziptest::build(members);
    EXPECT_LT(bytes.size(), 2000u) << "a small archive";
    ziptest::write((d.path() / "bomb.zip").string(), bytes);
    testing::internal::CaptureStderr();
    auto zip = Prism::FileSystemZip::create(d.path() / "bomb.zip", "");
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(zip);
    // The two are bomb.dds and stored.dds. padded.dds claims 2000 bytes for 1000, which its
    // compressed size allows, so it is indexed and fails later.
    EXPECT_NE(log.find("2 member(s) declare more bytes than their compressed data can hold"), std::string::npos) << log;
    EXPECT_FALSE(zip->exists("bomb.dds"));
    EXPECT_EQ(zip->getSize("bomb.dds"), 0u);
    EXPECT_FALSE(zip->exists("stored.dds"));
    EXPECT_EQ(read(*zip, "good.dds"), std::string(5000, 'g'));

    std::vector<uint8_t> buffer;
    testing::internal::CaptureStderr();
    for (const char* name : {"padded.dds", "crc0.dds", "crc8.dds", "crc93.dds"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(zip->exists(name));
        EXPECT_FALSE(Prism::TextureCache::readPackFile(*zip, name, buffer));
        // A failed read must leave the buffer empty, so that a caller cannot go on with part of a
        // picture.
        EXPECT_TRUE(buffer.empty());
    }
    EXPECT_TRUE(Prism::TextureCache::readPackFile(*zip, "good.dds", buffer));
    // A picture larger than the limit (the memory budget) is refused before it is read.
    EXPECT_FALSE(Prism::TextureCache::readPackFile(*zip, "good.dds", buffer, 4096));
    const std::string reads = testing::internal::GetCapturedStderr();
    EXPECT_NE(reads.find("padded.dds could not be read: its bytes are missing (the pack changed or was cut short) or "
                         "do not match its size or checksum"),
              std::string::npos)
        << reads;
    EXPECT_NE(reads.find("good.dds is 5000 bytes, over the limit of 4096 bytes for one pack file"), std::string::npos)
        << reads;
}

// The second argument of build makes it write Zip64 records, in which sizes and offsets are 8-byte
// values kept in an extra field and a locator points to the larger end record.
TEST(FileSystemZip, Zip64RecordsGiveTheSizesAndOffsets) {
    TempDir d;
    const std::string big(5000, 'q');
    const std::string bytes = ziptest::build({{"a.dds", "first", 0}, {"b.png", big, 8}}, true);
    ziptest::write((d.path() / "z64.zip").string(), bytes);
    auto zip = Prism::FileSystemZip::create(d.path() / "z64.zip", "");
    ASSERT_TRUE(zip);
    EXPECT_EQ(listing(*zip), (std::set<std::string>{"a.dds", "b.png"}));
    EXPECT_EQ(zip->getSize("b.png"), big.size());
    EXPECT_EQ(read(*zip, "a.dds"), "first");
    EXPECT_EQ(read(*zip, "b.png"), big);

    // An extra field too short for the fields marked as in it, and a locator pointing past the
    // end, are refused.
    std::string shortExtra = bytes;
    const size_t central = shortExtra.find("PK\x01\x02");
    // Skips the 46 fixed bytes of the central header, the 5 of the name a.dds and the 2 of the
    // extra field's id, to reach the low byte of its length. 16 bytes have room for just two
    // 8-byte values.
    shortExtra[central + 46 + 5 + 2] = 16;
    ziptest::write((d.path() / "short.zip").string(), shortExtra);
    EXPECT_FALSE(Prism::FileSystemZip::create(d.path() / "short.zip", ""));

    std::string badLocator = bytes;
    const size_t locator = badLocator.rfind("PK\x06\x07");
    // The locator holds an 8-byte offset from its byte 8, so this is the highest byte. 0x7F there
    // gives an offset close to 2^63, which a bounds check must refuse without overflowing when it
    // adds to it.
    badLocator[locator + 8 + 7] = 0x7F;
    ziptest::write((d.path() / "locator.zip").string(), badLocator);
    EXPECT_FALSE(Prism::FileSystemZip::create(d.path() / "locator.zip", ""));
}

// Copying a new version of a pack over the one in use cuts it short under the program. A member
// whose bytes are gone fails to read (no signal ends the process), and those still whole read on.
TEST(FileSystemZip, AnArchiveCutShortFailsOnlyTheMembersItLost) {
    TempDir d;
    std::string noise(200000, '\0');
    // A fixed start value makes the noise the same on each run. The bytes have to look random:
    // repetitive data would compress to far less than the 100000 bytes at which the file is cut
    // below, and the cut would miss the member.
    uint32_t x = 1;
    for (char& c : noise) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    const std::string early(4000, 'e');
    const std::string bytes = ziptest::build({{"early.dds", early, 0},
                                              {"late.dds", noise, 8},
                                              {"later.png", noise, 93},
                                              {"last.dds", "stored at the end", 0}});
    const fs::path path = d.path() / "pack.ptz";
    ziptest::write(path.string(), bytes);
    // Opened before the file is cut, so the index still lists members whose bytes are then gone.
    auto zip = Prism::FileSystemZip::create(path, "");
    ASSERT_TRUE(zip);

    // Cut inside the deflated member, past its first pieces.
    const size_t lateData = bytes.find(early) + early.size() + 30 + std::string("late.dds").size();
    // lateData is where the second member's compressed bytes begin: after the first member's data
    // come a 30-byte local header and the name. The cut leaves 100000 bytes of that member and
    // nothing of the two behind it.
    fs::resize_file(path, lateData + 100000);
    testing::internal::CaptureStderr();
    std::vector<uint8_t> buffer;
    for (const char* name : {"late.dds", "later.png", "last.dds"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Prism::TextureCache::readPackFile(*zip, name, buffer));
    }
    // This member ends before the cut, and the same open archive must go on serving it.
    EXPECT_EQ(read(*zip, "early.dds"), early);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("late.dds could not be read: its bytes are missing (the pack changed or was cut short)"),
              std::string::npos)
        << log;

    // Cut inside the first member's own header: it fails too, and nothing else is touched.
    fs::resize_file(path, 10);
    // 10 bytes do not even hold the 30-byte local header that stands before the data.
    EXPECT_EQ(read(*zip, "early.dds"), "<failed>");
}

// The same pack as a folder and as an archive resolves the same way.
class Resolution : public testing::TestWithParam<bool> {
protected:
    // Writes one list of files either as an archive or as a folder, depending on the parameter, so
    // that a difference in a result comes from the file system and not from the content.
    void SetUp() override {
        const std::vector<ziptest::Member> files = {{"tex/a.dds", "A", 0},
                                                    {"tex/a.png", "A", 0},
                                                    {"tex/b.png", "B", 8},
                                                    {"tex/c.dds", "C", 0},
                                                    {"textures/0123456789ABCDEF.mip.png", "auto", 0},
                                                    {"textures/upper.PNG", "U", 0},
                                                    {"rice/NAME#1234ABCD#0#2_all.png", "R", 0},
                                                    {"rice/plain_name.png", "P", 0},
                                                    {"rice/odd_x#12.png", "O", 0}};
        if (GetParam()) {
            ziptest::write((dir.path() / "pack.zip").string(), ziptest::build(files));
            fileSystem = Prism::FileSystemZip::create(dir.path() / "pack.zip", "");
        } else {
            for (const auto& m : files) {
                dir.file("pack/" + m.name, m.data);
            }
            // A real file next to the pack, for the database paths below that try to climb out to
            // it.
            dir.file("outside.dds", "secret");
            fileSystem = std::make_unique<Prism::FileSystemDirectory>(dir.path() / "pack");
        }
        ASSERT_TRUE(fileSystem);
    }

    // Leaves the operation and shift at their defaults, which the checks on the resolved entries
    // rely on.
    Prism::ReplacementTexture entry(const std::string& path, const std::string& prism, const std::string& rice = "") {
        Prism::ReplacementTexture t;
        t.path = path;
        t.hashes.prism = prism;
        t.hashes.rice = rice;
        return t;
    }

    // Declared before fileSystem, so it is destroyed after it, and the pack is closed before its
    // directory goes.
    TempDir dir;
    std::unique_ptr<Prism::FileSystem> fileSystem;
};

// Hash 1 is entered twice, as tex/a.png and as tex/a, and both lead to tex/a.dds although the
// first names the PNG. tex/b has no DDS and falls back to its PNG, and the backslash in tex\c is
// accepted in a database path. The missing file and the paths that lead outside are left out of
// the result without failing the rest.
TEST_P(Resolution, ExplicitPathsPreferDdsAndStayInsideThePack) {
    Prism::ReplacementDatabase db;
    db.textures = {entry("tex/a.png", "1"),       entry("tex/b", "2"),      entry("tex\\c", "3"),
                   entry("tex/missing", "4"),     entry("tex/a", "1"),      entry("../outside", "5"),
                   entry("/outside", "6"),        entry("C:/outside", "7"), entry("tex/../../outside", "8"),
                   entry("tex/../tex/c.dds", "9")};
    db.textures[1].operation = Prism::ReplacementOperation::Preload;
    db.buildHashMap();
    Prism::ReplacementResolvedPathMap out;
    Prism::ReplacementRequestedPathSet preload;
    db.resolvePaths(*fileSystem, 7, out, &preload);

    // Copied into an ordered map so that the whole result is compared at once, and an entry too
    // many fails as well as one too few.
    std::map<uint64_t, std::string> got;
    for (const auto& [hash, r] : out) {
        got[hash] = r.relativePath;
        // The index passed to resolvePaths is carried into each result, so that a texture can be
        // traced to its pack.
        EXPECT_EQ(r.packIndex, 7u);
    }
    std::map<uint64_t, std::string> want = {{1, "tex/a.dds"}, {2, "tex/b.png"}, {3, "tex/c.dds"}};
    if (!GetParam()) {
        want[9] = "tex/c.dds"; // a folder normalises the steps; an archive takes names as they are
    }
    EXPECT_EQ(got, want);
    // Holds the resolved name tex/b.png and not the tex/b of the entry; the entries without
    // Preload add nothing.
    EXPECT_EQ(preload, Prism::ReplacementRequestedPathSet{"tex/b.png"});
    EXPECT_EQ(out.at(1).operation, Prism::ReplacementOperation::Stream);
    // The operation asked for is kept beside the one chosen: this entry left it at Auto, which
    // became Stream.
    EXPECT_EQ(out.at(1).requestedOperation, Prism::ReplacementOperation::Auto);
    EXPECT_EQ(out.at(1).shift, Prism::ReplacementShift::Half);
}

// Entries without a path are matched to files by name. The first two hold the same hash in
// different case and give one result, found although the file name goes on with .mip before its
// extension. The hash ending in aa has no file, which leaves two results from four entries.
TEST_P(Resolution, AutoPathsByHashTextOrRiceName) {
    Prism::ReplacementDatabase db;
    db.textures = {entry("", "0123456789abcdef"), entry("", "0123456789ABCDEF"), entry("", "00000000000000aa"),
                   entry("", "upper")};
    // Both patterns match the PNG files, and the result below is Stall, the operation of the
    // second.
    db.operationFilters = {{"*", Prism::ReplacementOperation::Preload}, {"*.png", Prism::ReplacementOperation::Stall}};
    Prism::ReplacementResolvedPathMap out;
    db.resolvePaths(*fileSystem, 0, out, nullptr);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.at(0x0123456789abcdefull).relativePath, "textures/0123456789ABCDEF.mip.png");
    EXPECT_EQ(out.at(0x0123456789abcdefull).operation, Prism::ReplacementOperation::Stall);
    EXPECT_EQ(out.at(0).relativePath, "textures/upper.PNG"); // "upper" is not hexadecimal: hash 0

    Prism::ReplacementDatabase rice;
    // In this mode the match is on the text after the first # of the file name, without regard to
    // case and without the _all ending: 1234abcd#0#2 finds NAME#1234ABCD#0#2_all.png. The plain
    // and 12 entries find nothing, although plain_name.png and odd_x#12.png contain those texts.
    rice.config.autoPath = Prism::ReplacementAutoPath::Rice;
    rice.textures = {entry("", "", "1234abcd#0#2"), entry("", "5", "plain"), entry("", "6", "12")};
    Prism::ReplacementResolvedPathMap riceOut;
    rice.resolvePaths(*fileSystem, 0, riceOut, nullptr);
    ASSERT_EQ(riceOut.size(), 1u);
    EXPECT_EQ(riceOut.at(0).relativePath, "rice/NAME#1234ABCD#0#2_all.png");
}

// Runs the tests of the suite twice, with false for the folder and true for the archive, and puts
// the kind into the test's name.
INSTANTIATE_TEST_SUITE_P(FolderAndArchive, Resolution, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Zip" : "Folder"; });

// A large member may not claim deflate's full ratio: pictures barely compress, so a 16 MiB
// member from a few kilobytes is a bomb, left out before anything is allocated for it.
TEST(FileSystemZip, LargeMembersMustNotClaimTheFullDeflateRatio) {
    TempDir d;
    const std::string bytes =
        ziptest::build({{"zeros.dds", std::string(20u << 20, '\0'), 8}, {"small.dds", std::string(1u << 20, '\0'), 8}});
    // 21 MiB of zeros in under 64 KiB. At 64:1, the 20 MiB member would need at least 327680
    // compressed bytes, several times the whole archive.
    EXPECT_LT(bytes.size(), 64u << 10);
    ziptest::write((d.path() / "ratio.zip").string(), bytes);
    testing::internal::CaptureStderr();
    auto zip = Prism::FileSystemZip::create(d.path() / "ratio.zip", "");
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(zip);
    // Within deflate's ratio, the member is possible: the line says it is over the limit, and which.
    EXPECT_NE(log.find("zeros.dds would inflate 20971520 bytes from "), std::string::npos) << log;
    EXPECT_NE(log.find(", over the limit of 64:1 for a member above 16 MiB; left out"), std::string::npos) << log;
    // The two refusals have separate messages: this member is possible for deflate and merely over
    // the limit, so it must not also be reported as impossible.
    EXPECT_EQ(log.find("declare more bytes"), std::string::npos) << log;
    EXPECT_FALSE(zip->exists("zeros.dds"));
    EXPECT_TRUE(zip->exists("small.dds")) << "below the large size the deflate ratio still holds";
}

} // namespace
