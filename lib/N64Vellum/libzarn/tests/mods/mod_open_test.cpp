/*
 * Exercises opening mods from zip files, loose folders and bytes in memory, and checks both the
 * result code and what the context remembers afterwards. The fixture builds a private data folder
 * per process, registers it and one game, and offers helpers that write archives or folders under
 * its "mods" directory. The tests pass those paths through open() into one shared ctx_ and then
 * read the newest entry back through last(). Because ctx_ keeps its state for the length of a
 * test, mods opened in the same test need distinct ids unless a clash is the point. Later tests
 * forge or damage zip headers and read the file handles directly, and the last one runs a whole
 * folder scan.
 */
#include "zarn/config/config.hpp"
#include "zarn/game.hpp"
#include "zarn/mods/mod_open.hpp"

#include "zarn_test/zip_writer.hpp"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace zarn::mods;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Builds the JSON by plain concatenation with no escaping, so id and game must not contain quotes
// or backslashes. The extra text lands right after the last field and therefore has to begin with
// its own comma, as in `,"config_schema":{...}`.
std::string manifest(const std::string& id, const std::string& game = "krv64", const std::string& extra = "") {
    return R"({"game_id":")" + game + R"(","id":")" + id + R"(","display_name":"Mod )" + id +
           R"(","version":"1.0.0-x","authors":["me"],"minimum_zarn_version":"0.0.1")" + extra + "}";
}

// The members are public because the case tables use lambdas that reach the fixture through a
// ModOpenTest&. Code in the subclass that TEST_F generates could not touch protected members
// through a reference to the base.
class ModOpenTest : public ::testing::Test {
public:
    void SetUp() override {
        // The process id keeps test binaries that run side by side apart. Tests within one process
        // share the same path, so the folder is emptied here as well as in TearDown.
        dir_ = fs::temp_directory_path() / ("mod_open_test_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "mods");
        fs::create_directories(dir_ / "mod_config");
        zarn::register_data_folder(dir_);
        ctx_.register_game("krv64");
    }
    void TearDown() override {
        // The registered data folder outlives the fixture, so it is reset before the directory it
        // names is deleted.
        zarn::register_data_folder({});
        // ctx_ is still alive at this point, since members are destroyed after TearDown. POSIX
        // lets files be unlinked while a handle still has them open.
        fs::remove_all(dir_);
    }

    fs::path zip(const std::string& name, const Entries& entries) {
        fs::path path = dir_ / "mods" / name;
        // ASSERT_TRUE needs a function returning void, so a failed write is only recorded here and
        // the path is returned regardless.
        EXPECT_TRUE(zarn_test::write_zip(path, entries)) << name;
        return path;
    }
    std::vector<uint8_t> zip_bytes(const Entries& entries) {
        std::string text = zarn_test::zip_text(entries);
        return {text.begin(), text.end()};
    }
    // Slashes in a file name create subfolders, so the key "mod.json/inner" yields a directory
    // called mod.json. An empty list yields an empty folder.
    fs::path folder(const std::string& name, const Entries& files) {
        fs::path path = dir_ / "mods" / name;
        fs::create_directories(path);
        for (const auto& [file, data] : files) {
            fs::create_directories((path / file).parent_path());
            // The temporary stream is destroyed at the end of the statement, which flushes and
            // closes the file before anything opens it.
            std::ofstream(path / file, std::ios::binary) << data;
        }
        return path;
    }
    // An empty types list puts no limit on the content types that are detected. A mod without
    // mod.json can open only when requires_manifest is false.
    ModOpenError open(const fs::path& p, std::string& detail, const std::vector<size_t>& types = {},
                      bool requires_manifest = true) {
        return open_mod_folder(ctx_, p, detail, types, requires_manifest);
    }
    // Needs at least one opened mod, because back() on an empty container is undefined. Fetch it
    // again after another open, as the container may have moved its elements.
    const ModHandle& last() { return ctx_.opened_mods.back(); }

    // Embedded mods point at bytes the program holds for the whole run.
    std::span<const uint8_t> hold(std::vector<uint8_t> bytes) {
        // When held_ grows, only the unique_ptrs move, so spans handed out earlier keep pointing
        // at the same bytes.
        held_.push_back(std::make_unique<std::vector<uint8_t>>(std::move(bytes)));
        return *held_.back();
    }

    fs::path dir_;
    // Declared before ctx_ on purpose of lifetime: members are destroyed in reverse order, so the
    // mods in ctx_ go before the bytes they read from.
    std::vector<std::unique_ptr<std::vector<uint8_t>>> held_;
    ModContext ctx_;
};

TEST_F(ModOpenTest, ContainerCases) {
    struct Case {
        const char* what;
        // Runs inside the loop, so the files of a case come into being only when its turn comes
        // and the fixture is already set up.
        std::function<fs::path(ModOpenTest&)> make;
        bool requires_manifest;
        ModOpenError code;
        const char* detail;
    };
    const std::vector<Case> cases = {
        {"zmod with mod.json",
         [](ModOpenTest& t) {
             return t.zip("a.zmod", {{"mod.json", manifest("a")}});
         },
         true, ModOpenError::Good, ""},
        {"zip without mod.json",
         [](ModOpenTest& t) {
             return t.zip("b.zmod", {{"other.txt", "x"}});
         },
         true, ModOpenError::NoManifest, ""},
        {"Mod.json in the wrong case",
         [](ModOpenTest& t) {
             return t.zip("c.zmod", {{"Mod.json", manifest("c")}});
         },
         true, ModOpenError::NoManifest, ""},
        {"mod.json in a subfolder",
         [](ModOpenTest& t) {
             return t.zip("d.zmod", {{"d/mod.json", manifest("d")}});
         },
         true, ModOpenError::NoManifest, ""},
        {"not a zip",
         [](ModOpenTest& t) {
             std::ofstream(t.dir_ / "mods" / "e.zmod") << "plain text";
             return t.dir_ / "mods" / "e.zmod";
         },
         true, ModOpenError::InvalidZip, ""},
        {"missing path", [](ModOpenTest& t) { return t.dir_ / "mods" / "nothing.zmod"; }, true,
         ModOpenError::DoesNotExist, ""},
        {"a fifo",
         [](ModOpenTest& t) {
             // The path exists but is neither a regular file nor a folder. A plain open of a FIFO
             // for reading blocks until a writer appears, so the file type has to be checked
             // before opening.
             fs::path p = t.dir_ / "mods" / "fifo.zmod";
             EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
             return p;
         },
         true, ModOpenError::NotAFileOrFolder, ""},
        {"folder with mod.json",
         [](ModOpenTest& t) {
             return t.folder("f", {{"mod.json", manifest("f")}});
         },
         true, ModOpenError::Good, ""},
        {"folder without mod.json",
         [](ModOpenTest& t) {
             return t.folder("g", {{"readme", "x"}});
         },
         true, ModOpenError::NoManifest, ""},
        {"folder whose mod.json is a folder",
         [](ModOpenTest& t) {
             // The slash turns mod.json into a directory, and a directory of the right name does
             // not count as a manifest.
             return t.folder("h", {{"mod.json/inner", manifest("h")}});
         },
         true, ModOpenError::NoManifest, ""},
        {"folder whose mod.json is a symlink",
         [](ModOpenTest& t) {
             // The link target is a valid manifest, so the NoManifest result comes from the link
             // itself and not from bad content.
             std::ofstream(t.dir_ / "outside.json") << manifest("i");
             fs::path p = t.folder("i", {});
             fs::create_symlink(t.dir_ / "outside.json", p / "mod.json");
             return p;
         },
         true, ModOpenError::NoManifest, ""},
        {"mod.json that does not parse",
         [](ModOpenTest& t) {
             return t.zip("j.zmod", {{"mod.json", "{oops"}});
         },
         true, ModOpenError::FailedToParseManifest, ""},
        {"mod.json with a bad version",
         [](ModOpenTest& t) {
             // "1.2" lacks the third number that the accepted "1.0.0-x" has. The detail carries
             // the offending version text, whereas schema errors carry the field name.
             return t.zip("k.zmod", {{"mod.json", R"({"game_id":"krv64","id":"k","display_name":"K",
                 "version":"1.2","authors":[],"minimum_zarn_version":"0.0.1"})"}});
         },
         true, ModOpenError::InvalidVersionString, "1.2"},
        {"mod.json with an escaping id",
         [](ModOpenTest& t) {
             // The id also names the stored config file, mod_config/<id>.json, so an id with "../"
             // in it would lead out of that folder.
             return t.zip("l.zmod", {{"mod.json", manifest("../../l")}});
         },
         true, ModOpenError::InvalidManifestSchema, "id"},
        {"mod for another game",
         [](ModOpenTest& t) {
             // Only "krv64" is registered, and the detail returns the game id that the mod asked
             // for.
             return t.zip("m.zmod", {{"mod.json", manifest("m", "zz")}});
         },
         true, ModOpenError::WrongGame, "zz"},
        {"plain zip of a mod without mod.json",
         [](ModOpenTest& t) {
             return t.zip("plain_mod.zip", {{"x", "y"}});
         },
         false, ModOpenError::Good, ""},
        {"plain zip whose stem has a dash and a space",
         [](ModOpenTest& t) {
             // With no manifest the id is taken from the file stem, here "my-mod 2", so dashes,
             // spaces and digits have to be valid in an id.
             return t.zip("my-mod 2.zip", {{"x", "y"}});
         },
         false, ModOpenError::Good, ""},
        {"plain zip whose stem is \".\"",
         [](ModOpenTest& t) {
             // The stem of "..zip" is ".", since only the part from the last dot counts as the
             // extension. That derived id goes through the same check as a written one and fails
             // on "id".
             return t.zip("..zip", {{"x", "y"}});
         },
         false, ModOpenError::InvalidManifestSchema, "id"},
        {"loose folder without mod.json, not required", [](ModOpenTest& t) { return t.folder("loose_mod", {}); }, false,
         ModOpenError::Good, ""},
    };
    for (const auto& c : cases) {
        size_t before = ctx_.opened_mods.size();
        // Starts out non-empty so that the cases expecting "" prove that the open clears the text
        // left by an earlier call.
        std::string detail = "stale";
        ModOpenError r = open(c.make(*this), detail, {}, c.requires_manifest);
        EXPECT_EQ(r, c.code) << c.what;
        EXPECT_EQ(detail, c.detail) << c.what;
        // A failed open must leave no entry behind, so the count grows by one on Good and by
        // nothing otherwise.
        EXPECT_EQ(ctx_.opened_mods.size(), before + (r == ModOpenError::Good ? 1 : 0)) << c.what;
    }
}

TEST_F(ModOpenTest, OpenedModKeepsWhatWasRead) {
    fs::path p = zip("full.zmod", {{"mod.json", manifest("full", "krv64", R"(,"config_schema":{"options":[
                                       {"id":"flag","name":"F","type":"Bool","default":true}]})")},
                                   {"patch.bps", "BPS1"}});
    std::string detail;
    ASSERT_EQ(open(p, detail), ModOpenError::Good) << detail;
    const ModHandle& m = last();
    EXPECT_EQ(m.manifest.mod_root_path, p);
    EXPECT_EQ(m.manifest.mod_id, "full");
    EXPECT_EQ(m.manifest.display_name, "Mod full");
    // Indices count the registered games in order, and "krv64", registered in SetUp, is number 0.
    EXPECT_EQ(m.game_indices, std::vector<size_t>{0});
    EXPECT_EQ(m.content_type_ids, std::vector<size_t>{ctx_.patch_content_type});
    ASSERT_TRUE(m.config);
    EXPECT_EQ(m.config->get_name(), "Mod Config");
    EXPECT_EQ(m.config->get_id(), "full");
    EXPECT_EQ(m.config->get_file_name(), "full.json");
    EXPECT_EQ(m.config->get_mod_version(), "1.0.0-x");
    EXPECT_EQ(m.config->get_option_value("flag"), zarn::config::ConfigValue(true));
    EXPECT_TRUE(m.thumbnail.empty());
    // Both maps lead to a position in opened_mods. One is keyed by the mod id, the other by the
    // bare file name with its extension, not by the full path.
    EXPECT_EQ(ctx_.opened_mods_by_id.at("full"), 0u);
    EXPECT_EQ(ctx_.opened_mods_by_path.at("full.zmod"), 0u);
    EXPECT_EQ(ctx_.mod_order, std::vector<size_t>{0});
    // The archive stays readable through the kept handle.
    bool exists = false;
    auto bytes = m.manifest.file_handle->read_file("patch.bps", exists);
    EXPECT_TRUE(exists);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "BPS1");
}

TEST_F(ModOpenTest, ManifestLessModGetsDefaults) {
    // Registered before the open because a mod without a manifest is taken to fit every registered
    // game, which makes two ids and two indices below.
    ctx_.register_game("other");
    std::string detail;
    ASSERT_EQ(open(zip("plain_mod.zip", {{"thumb.png", "PNG"}}), detail, {}, false), ModOpenError::Good);
    const auto& m = last().manifest;
    EXPECT_EQ(m.mod_id, "plain_mod");
    EXPECT_EQ(m.display_name, "plain_mod");
    EXPECT_EQ(m.authors, std::vector<std::string>{"Unknown"});
    EXPECT_EQ(m.version, zarn::Version{});
    EXPECT_TRUE(m.enabled_by_default);
    EXPECT_EQ(m.mod_game_ids.size(), 2u);
    EXPECT_EQ(last().game_indices.size(), 2u);
    // The thumbnail is picked up even though the archive has no mod.json.
    EXPECT_EQ(std::string(last().thumbnail.begin(), last().thumbnail.end()), "PNG");
}

TEST_F(ModOpenTest, DuplicateIdsInOneScan) {
    std::string detail;
    EXPECT_EQ(open(zip("one.zmod", {{"mod.json", manifest("same")}}), detail), ModOpenError::Good);
    // The clash is found across container kinds, a folder against a zip. The mod opened first
    // stays, and the detail names the shared id.
    EXPECT_EQ(open(folder("two", {{"mod.json", manifest("same")}}), detail), ModOpenError::DuplicateMod);
    EXPECT_EQ(detail, "same");
    EXPECT_EQ(ctx_.opened_mods.size(), 1u);
    EXPECT_EQ(last().manifest.mod_root_path, dir_ / "mods" / "one.zmod");

    // A mod refused for its game still takes its id for the rest of the scan.
    EXPECT_EQ(open(zip("w1.zmod", {{"mod.json", manifest("wrong", "nogame")}}), detail), ModOpenError::WrongGame);
    EXPECT_EQ(detail, "nogame");
    EXPECT_EQ(open(zip("w2.zmod", {{"mod.json", manifest("wrong")}}), detail), ModOpenError::DuplicateMod);
    EXPECT_EQ(detail, "wrong");
}

TEST_F(ModOpenTest, Thumbnails) {
    struct Case {
        const char* what;
        std::function<fs::path(ModOpenTest&)> make;
        std::string thumb;
    };
    const std::vector<Case> cases = {
        {"dds wins though png comes first",
         [](ModOpenTest& t) {
             // The archive lists the png first, so a lookup that took the first matching entry
             // would return "PNG" here.
             return t.zip("t1.zmod", {{"thumb.png", "PNG"}, {"mod.json", manifest("t1")}, {"thumb.dds", "DDS"}});
         },
         "DDS"},
        {"png alone",
         [](ModOpenTest& t) {
             return t.zip("t2.zmod", {{"mod.json", manifest("t2")}, {"thumb.png", "P"}});
         },
         "P"},
        {"neither",
         [](ModOpenTest& t) {
             return t.zip("t3.zmod", {{"mod.json", manifest("t3")}});
         },
         ""},
        {"folder named thumb.dds counts as absent",
         [](ModOpenTest& t) {
             // The slash makes thumb.dds a directory. It must not hide the png, so the lookup has
             // to fall through to the second name.
             return t.folder("t4", {{"mod.json", manifest("t4")}, {"thumb.dds/x", "D"}, {"thumb.png", "P"}});
         },
         "P"},
    };
    for (const auto& c : cases) {
        std::string detail;
        ASSERT_EQ(open(c.make(*this), detail), ModOpenError::Good) << c.what;
        EXPECT_EQ(std::string(last().thumbnail.begin(), last().thumbnail.end()), c.thumb) << c.what;
    }
}

// Every opened mod keeps its thumbnail: one larger than a picture needs is not read (a few
// kilobytes of zip could hold hundreds of megabytes each), and the mod still opens without it.
TEST_F(ModOpenTest, OversizeThumbnailsAreNotReadOrKept) {
    // One byte over the limit, while `fits` below is exactly at it, so the pair pins the limit as
    // inclusive. The zeros compress to almost nothing.
    const std::string big(zarn::mods::kMaxThumbnailSize + 1, '\0');
    const std::string fits(zarn::mods::kMaxThumbnailSize, 'p');
    for (int i = 0; i < 4; ++i) {
        const std::string id = "big" + std::to_string(i);
        // Even rounds use thumb.dds and odd rounds thumb.png, so the limit is tested for both
        // names.
        const fs::path p = zip(id + ".zmod", {{"mod.json", manifest(id)}, {i % 2 ? "thumb.png" : "thumb.dds", big}});
        // 64u << 10 is 65536 bytes, yet the entry unpacks to more than 4 million. The size of the
        // archive on disk therefore says nothing about the cost of reading it.
        EXPECT_LT(fs::file_size(p), 64u << 10);
        std::string detail;
        testing::internal::CaptureStderr();
        ASSERT_EQ(open(p, detail), ModOpenError::Good) << id;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(last().thumbnail.empty()) << id;
        // The limit is spelled out as a number in this text, so a change to kMaxThumbnailSize
        // needs a change here too.
        EXPECT_NE(log.find("is larger than 4198400 bytes or cannot be read; not shown"), std::string::npos) << log;
    }
    std::string detail;
    ASSERT_EQ(open(folder("at_cap", {{"mod.json", manifest("at_cap")}, {"thumb.png", fits}}), detail),
              ModOpenError::Good);
    EXPECT_EQ(last().thumbnail.size(), fits.size());
}

TEST_F(ModOpenTest, ContentTypes) {
    struct Case {
        const char* id;
        Entries extra;
        std::vector<size_t> supported;
        std::vector<size_t> expected;
    };
    // The rows show that mod_syms.bin yields type 0 and patch.bps type 1. The result follows the
    // order of the supported list, so {1, 0} gives {1, 0}, and an unknown index such as 7 is
    // skipped without an error. A mod that matches no type still opens, with an empty list.
    const std::vector<Case> cases = {
        {"ct_all", {{"mod_syms.bin", "s"}, {"patch.bps", "p"}}, {}, {0, 1}},
        {"ct_none", {}, {}, {}},
        {"ct_limited", {{"mod_syms.bin", "s"}, {"patch.bps", "p"}}, {1}, {1}},
        {"ct_order", {{"mod_syms.bin", "s"}, {"patch.bps", "p"}}, {1, 0}, {1, 0}},
        {"ct_out_of_range", {{"patch.bps", "p"}}, {7, 1}, {1}},
    };
    for (const auto& c : cases) {
        Entries entries = c.extra;
        entries.push_back({"mod.json", manifest(c.id)});
        std::string detail;
        ASSERT_EQ(open(zip(std::string(c.id) + ".zmod", entries), detail, c.supported), ModOpenError::Good) << c.id;
        EXPECT_EQ(last().content_type_ids, c.expected) << c.id;
    }
}

TEST_F(ModOpenTest, StoredOptionValues) {
    const std::string schema =
        R"(,"config_schema":{"options":[{"id":"flag","name":"F","type":"Bool"},
            {"id":"mode","name":"M","type":"Enum","options":["a","b"]}]})";
    struct Case {
        const char* id;
        const char* stored;
        // What parse_mod_config_storage returns, which is not the same as the value being taken
        // over. A wrongly typed "yes" is accepted yet leaves the flag false, while a foreign
        // mod_id or a missing or non-object storage is refused.
        bool accepted;
        bool flag;
    };
    const Case cases[] = {
        {"s_good", R"({"mod_id":"s_good","storage":{"flag":true,"mode":"B"}})", true, true},
        {"s_other", R"({"mod_id":"someone_else","storage":{"flag":true}})", false, false},
        {"s_nostorage", R"({"mod_id":"s_nostorage"})", false, false},
        {"s_array", R"({"mod_id":"s_array","storage":[]})", false, false},
        {"s_badvalue", R"({"mod_id":"s_badvalue","storage":{"flag":"yes"}})", true, false},
        {"s_broken", R"({"mod_id":)", true, false},
    };
    for (const auto& c : cases) {
        // Has to be on disk before the mod opens, because the stored values are loaded during the
        // open.
        std::ofstream(dir_ / "mod_config" / (std::string(c.id) + ".json")) << c.stored;
        std::string detail;
        ASSERT_EQ(open(zip(std::string(c.id) + ".zmod", {{"mod.json", manifest(c.id, "krv64", schema)}}), detail),
                  ModOpenError::Good)
            << c.id;
        auto& config = *ctx_.opened_mods.back().config;
        // Checked before the explicit parse on the next line, so a true flag shows that the open
        // itself loaded the file.
        EXPECT_EQ(config.get_option_value("flag"), zarn::config::ConfigValue(c.flag)) << c.id;
        EXPECT_EQ(parse_mod_config_storage(c.id, config), c.accepted) << c.id;
    }
    // Entry 0 is s_good, the first row. Its stored "B" matched the option "b" regardless of case,
    // and the value is kept as the option's index, 1.
    EXPECT_EQ(ctx_.opened_mods[0].config->get_option_value("mode"), zarn::config::ConfigValue(uint32_t(1)));
    // A mod without a stored file keeps its defaults and no file is written.
    std::string detail;
    ASSERT_EQ(open(zip("fresh.zmod", {{"mod.json", manifest("fresh", "krv64", schema)}}), detail), ModOpenError::Good);
    EXPECT_FALSE(fs::exists(dir_ / "mod_config" / "fresh.json"));
}

TEST_F(ModOpenTest, ZipInMemory) {
    // This open succeeds and the mod goes on reading from the span, so the bytes have to outlive
    // it. The buffers further down can stay local because their opens fail.
    auto mem = hold(zip_bytes({{"mod.json", manifest("mem")}, {"thumb.dds", "D"}}));
    std::string detail;
    ASSERT_EQ(open_mod_zip(ctx_, mem, detail, {}, true), ModOpenError::Good);
    EXPECT_TRUE(last().manifest.mod_root_path.empty());
    EXPECT_EQ(last().manifest.mod_id, "mem");

    // Begins with the signature of a local file header, but six bytes cannot hold the end record
    // that a zip needs.
    std::vector<uint8_t> junk = {'P', 'K', 3, 4, 0, 0};
    EXPECT_EQ(open_mod_zip(ctx_, junk, detail, {}, true), ModOpenError::InvalidZip);
    EXPECT_EQ(open_mod_zip(ctx_, {}, detail, {}, true), ModOpenError::InvalidZip);
    auto nomanifest = zip_bytes({{"x", "y"}});
    EXPECT_EQ(open_mod_zip(ctx_, nomanifest, detail, {}, true), ModOpenError::NoManifest);
}

TEST_F(ModOpenTest, PlainZipOfModsKeepsEntriesInside) {
    auto inner = zip_bytes({{"mod.json", manifest("inner")}});
    const std::string inner_text(inner.begin(), inner.end());
    // The first four names leave the root through "..", a leading slash, a backslash, or a climb
    // hidden behind "sub/". The last entry is no zip at all, yet it is listed below, because
    // safe_entry_names judges names and not contents.
    fs::path p = zip("bundle.zip", {{"../x.zmod", inner_text},
                                    {"/a.zmod", inner_text},
                                    {"..\\x.zmod", inner_text},
                                    {"sub/../../y.zmod", inner_text},
                                    {"good.zmod", inner_text},
                                    {"sub/ok.zmod", "6"}});
    ModOpenError error;
    ZipModFileHandle handle(p, error);
    ASSERT_EQ(error, ModOpenError::Good);
    EXPECT_EQ(handle.safe_entry_names(), (std::vector<std::string>{"good.zmod", "sub/ok.zmod"}));
    for (const char* bad : {"../x.zmod", "/a.zmod", "..\\x.zmod", "sub/../../y.zmod"}) {
        // Seeded with true so that the false expected below must have been written by read_file.
        bool exists = true;
        EXPECT_TRUE(handle.read_file(bad, exists).empty()) << bad;
        EXPECT_FALSE(exists) << bad;
        EXPECT_FALSE(handle.file_exists(bad)) << bad;
    }
    // The mod inside the bundle reads out whole and opens.
    bool exists = false;
    auto data = handle.read_file("good.zmod", exists);
    ASSERT_TRUE(exists);
    // The opened mod reads from these bytes for as long as it lives.
    auto inner_bytes = hold(std::vector<uint8_t>(data.begin(), data.end()));
    std::string detail;
    EXPECT_EQ(open_mod_zip(ctx_, inner_bytes, detail, {}, true), ModOpenError::Good);
    EXPECT_EQ(last().manifest.mod_id, "inner");
    // The bundle itself is no mod.
    EXPECT_EQ(open(p, detail), ModOpenError::NoManifest);
}

// A stored archive of one entry whose central record claims `claimed` bytes through the zip64
// extra field (its 32-bit size field says "see there").
std::vector<uint8_t> zip64_claim(const std::string& name, const std::string& data, uint64_t claimed) {
    std::vector<uint8_t> out;
    // Little-endian fields of one width.
    auto le = [&](int bytes, std::initializer_list<uint64_t> values) {
        // Puts the low byte first and drops bits above the width: le(4, {0x04034B50}) appends 50
        // 4B 03 04, which reads "PK" 3 4.
        for (uint64_t v : values)
            for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    const uint64_t crc = 0; // never reached: the claim is refused before the data is read
    le(4, {0x04034B50});
    le(2, {45, 0, 0});                         // version, flags, stored
    le(4, {0, crc, data.size(), data.size()}); // time and date, sizes
    le(2, {name.size(), 0});
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), data.begin(), data.end());
    // The end record needs this offset, so it is taken once the local entry is complete and before
    // the first central byte is added.
    const size_t central = out.size();
    le(4, {0x02014B50});
    le(2, {45, 45, 0, 0});                    // versions, flags, stored
    le(4, {0, crc, data.size(), 0xFFFFFFFF}); // the size is in the extra field
    // The extra field is 12 bytes long: 2 for its id, 2 for its length and 8 for the claimed size.
    le(2, {name.size(), 12, 0, 0, 0});        // name, extra, comment, disk, attributes
    le(4, {0, 0});                            // attributes, local header offset
    out.insert(out.end(), name.begin(), name.end());
    // Holds a single 8-byte value, since only the uncompressed size was set to 0xFFFFFFFF above.
    // The compressed size and the offset keep their normal fields.
    le(2, {0x0001, 8});
    le(8, {claimed});
    // Must be measured before the end record is appended, or that record would be counted as part
    // of the directory.
    const size_t central_size = out.size() - central;
    le(4, {0x06054B50});
    le(2, {0, 0, 1, 1});
    le(4, {central_size, central});
    le(2, {0});
    return out;
}

// A mod.json that claims more than the cap is refused unread, and the line says by how much.
TEST_F(ModOpenTest, LyingSizeOfModJsonCountsAsUnreadable) {
    auto bytes = zip_bytes({{"mod.json", manifest("liar")}});
    // Claim 2 GiB in the central directory (offset 24 of its record).
    for (size_t i = 0; i + 28 <= bytes.size(); ++i)
        if (bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 1 && bytes[i + 3] == 2)
            for (int k = 0; k < 4; ++k) bytes[i + 24 + k] = k == 3 ? 0x7F : 0xFF;
    // A deeply nested manifest of 2 MiB deflates to a few kilobytes.
    const std::string nested = std::string(1u << 20, '[') + std::string(1u << 20, ']');
    const auto deflated = zip_bytes({{"mod.json", nested}});
    EXPECT_LT(deflated.size(), 64u << 10);
    struct Case {
        std::vector<uint8_t> bytes;
        const char* line;
    } cases[] = {
        {bytes, "mod.json is too large: it claims 2147483647 bytes, the cap is 1048576 bytes"},
        {zip64_claim("mod.json", manifest("huge"), 1ull << 62),
         "mod.json is too large: it claims 4611686018427387904 bytes, the cap is 1048576 bytes"},
        {deflated, "mod.json is too large: it claims 2097152 bytes, the cap is 1048576 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string detail;
        testing::internal::CaptureStderr();
        EXPECT_EQ(open_mod_zip(ctx_, c.bytes, detail, {}, true), ModOpenError::FailedToParseManifest)
            << "there, but not readable";
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_TRUE(ctx_.opened_mods.empty());
    }
}

// A manifest that is there but cannot be read says why: damaged in its zip, a link or a FIFO in
// a folder mod (those two still count as no manifest, as a link may lead outside the mod).
TEST_F(ModOpenTest, AnUnreadableManifestIsNamedForWhatItIs) {
    auto bytes = zip_bytes({{"mod.json", manifest("crc")}});
    for (size_t i = 0; i + 20 <= bytes.size(); ++i) {
        if (bytes[i] != 'P' || bytes[i + 1] != 'K') continue;
        // The checksum sits at offset 14 in the local header and 16 in the central record. Both
        // get the same XOR, so the headers still agree with each other and only the data fails to
        // match.
        if (bytes[i + 2] == 3 && bytes[i + 3] == 4) bytes[i + 14] ^= 0x55; // local header CRC
        if (bytes[i + 2] == 1 && bytes[i + 3] == 2) bytes[i + 16] ^= 0x55; // central directory CRC
    }
    std::string detail;
    testing::internal::CaptureStderr();
    EXPECT_EQ(open_mod_zip(ctx_, bytes, detail, {}, true), ModOpenError::FailedToParseManifest);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("mod.json is damaged in its archive"), std::string::npos) << log;

    const fs::path linked = folder("linked", {});
    std::ofstream(dir_ / "outside.json") << manifest("linked");
    fs::create_symlink(dir_ / "outside.json", linked / "mod.json");
    const fs::path piped = folder("piped", {});
    ASSERT_EQ(::mkfifo((piped / "mod.json").c_str(), 0600), 0);
    // One capture spans both opens, so the two messages are looked for in the same log.
    testing::internal::CaptureStderr();
    EXPECT_EQ(open(linked, detail), ModOpenError::NoManifest);
    EXPECT_EQ(open(piped, detail), ModOpenError::NoManifest);
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("mod.json of linked is a symbolic link"), std::string::npos) << log;
    EXPECT_NE(log.find("mod.json of piped is not a regular file"), std::string::npos) << log;
}

TEST_F(ModOpenTest, LooseFilesStayInsideTheFolder) {
    // The files outside really exist, so a false result below means the path was refused and not
    // that nothing was there.
    std::ofstream(dir_ / "mods" / "secret.txt") << "outside";
    fs::create_directories(dir_ / "elsewhere");
    std::ofstream(dir_ / "elsewhere" / "f.bin") << "far";
    fs::path root = folder("loose", {{"mod.json", manifest("loose")}, {"data/a.bin", "A"}});
    fs::create_symlink(dir_ / "elsewhere", root / "linked");
    ModOpenError error;
    LooseModFileHandle h(root, error);
    ASSERT_EQ(error, ModOpenError::Good);
    struct Case {
        const char* name;
        bool exists;
    };
    // "data/../mod.json" would end up inside the folder and is refused all the same, as names with
    // ".." are not resolved. Directories do not count as existing files.
    const Case cases[] = {
        {"data/a.bin", true},    {"mod.json", true},     {"../secret.txt", false}, {"data/../mod.json", false},
        {"linked/f.bin", false}, {"/etc/passwd", false}, {"data", false},          {"data/", false},
        {"none", false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected answer, so the check passes only if read_file
        // sets it in both directions.
        bool exists = !c.exists;
        h.read_file(c.name, exists);
        EXPECT_EQ(exists, c.exists) << c.name;
        EXPECT_EQ(h.file_exists(c.name), c.exists) << c.name;
    }
    LooseModFileHandle not_folder(root / "mod.json", error);
    EXPECT_EQ(error, ModOpenError::NotAFileOrFolder);
    // A missing root gives FileError from the handle itself, while open() reports DoesNotExist for
    // a missing path.
    LooseModFileHandle missing(root / "nothing", error);
    EXPECT_EQ(error, ModOpenError::FileError);
}

TEST_F(ModOpenTest, DiscoverModsReportsEachFailure) {
    zip("a_good.zmod", {{"mod.json", manifest("good")}});
    zip("b_nomanifest.zmod", {{"x", "y"}});
    zip("c_plain.zip", {{"mod.json", manifest("plain")}}); // no registered container: skipped
    folder("d_folder", {{"mod.json", manifest("folder_mod")}});
    ctx_.embedded_mods["embedded"] = hold(zip_bytes({{"mod.json", manifest("embedded")}}));
    ctx_.embedded_mods["good"] = hold(zip_bytes({{"mod.json", manifest("good")}})); // already open
    ctx_.opened_mod_ids.insert("stale");

    // One error for the whole scan: the plain zip is skipped silently, and so is the embedded
    // "good", which the folder already supplied, instead of being reported as DuplicateMod.
    auto errors = ctx_.scan_mod_folder(dir_ / "mods");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].mod_path, dir_ / "mods" / "b_nomanifest.zmod");
    EXPECT_EQ(errors[0].error, ModOpenError::NoManifest);
    std::vector<std::string> ids;
    for (const auto& m : ctx_.opened_mods) ids.push_back(m.manifest.mod_id);
    // Mods from the folder come before embedded ones. Directory iteration has no specified order,
    // so this exact comparison needs the scan to visit entries in a fixed one.
    EXPECT_EQ(ids, (std::vector<std::string>{"good", "folder_mod", "embedded"}));
    EXPECT_EQ(ctx_.opened_mod_ids.count("stale"), 0u);
}

} // namespace
