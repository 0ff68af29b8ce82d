/*
 * Runs the mod context against real folders and zip files in a temporary data folder. A test
 * writes mods to disk, scans them, applies the stored list from mods.json, then changes what is
 * enabled or the order and checks the result in memory or on disk. Scanning has to come before
 * applying the list, because the list only has meaning for mods that are open. Saves are made
 * later by a background writer that gathers requests for a set delay, so tests either wait for the
 * file or choose a delay long enough that nothing is written. The last test covers reading and
 * writing the list file alone.
 */
#include "zarn/game.hpp"
#include "zarn/mods/mod_context.hpp"

#include "platform/files.hpp"
#include "zarn/mods/mod_list.hpp"
#include "zarn/mods/mods.hpp"

#include "zarn_test/hostile_files.hpp"
#include "zarn_test/zip_writer.hpp"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace zarn::mods;
using namespace std::chrono_literals;
using Entries = std::vector<std::pair<std::string, std::string>>;

// The extra text is pasted in just before the closing brace, so it has to begin with a comma. The
// minimum version 0.0.0 keeps the version check out of the way.
std::string manifest(const std::string& id, const std::string& extra = "", const std::string& game = "krv64") {
    return R"({"game_id":")" + game + R"(","id":")" + id + R"(","display_name":"Mod )" + id +
           R"(","version":"1.2.3","authors":["me"],"minimum_zarn_version":"0.0.0")" + extra + "}";
}

// A file that cannot be opened reads as an empty string, which lets the waiting loops call this
// before the file exists.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ModContextTest : public ::testing::Test {
public:
    void SetUp() override {
        // The process id keeps test programs running side by side out of each other's folder.
        // Whatever an earlier run with the same id left behind is removed first.
        dir_ = fs::temp_directory_path() / ("mod_context_test_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "mods");
        fs::create_directories(dir_ / "mod_config");
        // The free functions in zarn::mods take no path and work from this registered folder, so
        // it has to point at the test's own.
        zarn::register_data_folder(dir_);
    }
    void TearDown() override {
        zarn::register_data_folder({});
        fs::remove_all(dir_);
    }

    // The delay is how long the writer gathers save requests before it writes. The order of
    // registration matters: krv64 gets index 0, the number tests put into active_game.
    std::unique_ptr<ModContext> make_context(std::chrono::milliseconds delay = 20ms) {
        auto c = std::make_unique<ModContext>(delay);
        c->register_game("krv64");
        c->register_game("other");
        c->set_mods_json_path(dir_ / "mods.json");
        c->set_mod_config_folder(dir_ / "mod_config");
        return c;
    }
    fs::path zip(const std::string& name, const Entries& entries) {
        fs::path path = dir_ / "mods" / name;
        EXPECT_TRUE(zarn_test::write_zip(path, entries)) << name;
        return path;
    }
    fs::path folder(const std::string& name, const Entries& files) {
        fs::path path = dir_ / "mods" / name;
        fs::create_directories(path);
        // Each stream is a temporary and closes at the end of its statement, so the files are
        // complete when the scan reads them.
        for (const auto& [file, data] : files) std::ofstream(path / file, std::ios::binary) << data;
        return path;
    }
    // Scans and applies mods.json, as the front function does.
    std::vector<ModOpenErrorDetails> scan(ModContext& c) {
        auto errors = c.scan_mod_folder(dir_ / "mods");
        c.load_mods_config();
        return errors;
    }
    // mod_order holds indexes into opened_mods, so it is turned into ids that can be compared with
    // what a test expects.
    std::vector<std::string> order(const ModContext& c) {
        std::vector<std::string> ids;
        for (size_t i : c.mod_order) ids.push_back(c.opened_mods[i].manifest.mod_id);
        return ids;
    }
    // Waits (up to 10 s) until the writer has written what `done` looks for.
    template <class F>
    void wait_for(F done) {
        // 1000 rounds of 10 ms. The predicate is called once more after the loop, so it must be
        // repeatable, and a failed ASSERT leaves only this helper, not the test that called it.
        for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(done());
    }

    fs::path dir_;
};

// The built-in kinds of content and container are there before anything is registered, while games
// are not. Ids of content kinds are indexes into content_types, so the order of the three built-in
// kinds matters.
TEST_F(ModContextTest, FreshContextAndRegistration) {
    ModContext c(20ms);
    ASSERT_EQ(c.content_types.size(), 3u);
    EXPECT_EQ(c.content_types[0].file_name, "mod_syms.bin");
    EXPECT_EQ(c.content_types[1].file_name, "patch.bps");
    EXPECT_EQ(c.content_types[2].file_name, "prism.json");
    EXPECT_TRUE(c.content_types[2].runtime_toggleable);
    EXPECT_EQ(c.code_content_type, 0u);
    EXPECT_EQ(c.patch_content_type, 1u);
    EXPECT_EQ(c.texture_pack_content_type, 2u);
    ASSERT_EQ(c.container_types.size(), 2u);
    EXPECT_TRUE(c.container_types.at(".zmod").requires_manifest);
    EXPECT_FALSE(c.container_types.at(".ptz").requires_manifest);
    EXPECT_EQ(c.container_types.at(".ptz").content_type_ids, std::vector<size_t>{2});
    EXPECT_TRUE(c.registered_games.empty());
    EXPECT_EQ(c.active_game, -1);
    EXPECT_TRUE(c.latest_game_mode.empty());

    // The three refusals: zmod is already taken, since the leading dot is added to the name;
    // tar.gz has a dot inside; and content id 3 is past the built-in ids 0 to 2. The refused pak
    // does not use up its name, so the next call can still register it.
    EXPECT_FALSE(c.register_container_type("zmod", {}, false));
    EXPECT_FALSE(c.register_container_type("tar.gz", {}, true));
    EXPECT_FALSE(c.register_container_type("pak", {3}, true));
    EXPECT_TRUE(c.register_container_type("pak", {1}, false));
    EXPECT_EQ(c.container_types.at(".pak").content_type_ids, std::vector<size_t>{1});

    c.register_game("a");
    c.register_game("b");
    // Registering a game again keeps its first index and adds no entry.
    c.register_game("a");
    EXPECT_EQ(c.registered_games.at("a"), 0u);
    EXPECT_EQ(c.registered_games.at("b"), 1u);
    EXPECT_EQ(c.registered_games.size(), 2u);
}

// Puts good, broken and foreign entries into one folder and scans once, which also shows that a
// bad entry does not stop the ones after it.
TEST_F(ModContextTest, ScanReportsEachFolderEntry) {
    struct Case {
        const char* name;
        std::function<void(ModContextTest&)> make;
        ModOpenError code; // Good: opened
        const char* detail;
    };
    // The letter prefixes fix the order in which the entries are opened. a_good.zmod comes before
    // e_duplicate.zmod with the same id, so the later one is reported as the duplicate.
    const std::vector<Case> cases = {
        {"a_good.zmod",
         [](ModContextTest& t) {
             t.zip("a_good.zmod", {{"mod.json", manifest("good_zip")}});
         },
         ModOpenError::Good, ""},
        {"b_good_folder",
         [](ModContextTest& t) {
             t.folder("b_good_folder", {{"mod.json", manifest("good_folder")}});
         },
         ModOpenError::Good, ""},
        {"c_bad.zmod", [](ModContextTest& t) { std::ofstream(t.dir_ / "mods" / "c_bad.zmod") << "not a zip"; },
         ModOpenError::InvalidZip, ""},
        {"d_bad_manifest.zmod",
         [](ModContextTest& t) {
             t.zip("d_bad_manifest.zmod", {{"mod.json", "{\"id\":"}});
         },
         ModOpenError::FailedToParseManifest, ""},
        {"e_duplicate.zmod",
         [](ModContextTest& t) {
             t.zip("e_duplicate.zmod", {{"mod.json", manifest("good_zip")}});
         },
         ModOpenError::DuplicateMod, "good_zip"},
        {"f_wrong_game.zmod",
         [](ModContextTest& t) {
             t.zip("f_wrong_game.zmod", {{"mod.json", manifest("wrong", "", "zz64")}});
         },
         ModOpenError::WrongGame, "zz64"},
        {"g_needs_missing.zmod",
         [](ModContextTest& t) {
             t.zip("g_needs_missing.zmod", {{"mod.json", manifest("needs", R"(,"dependencies":["absent_mod"])")}});
         },
         ModOpenError::Good, ""},
        {"h_folder_without_manifest",
         [](ModContextTest& t) {
             t.folder("h_folder_without_manifest", {{"x", "y"}});
         },
         ModOpenError::NoManifest, ""},
        {"i_plain.zip",
         [](ModContextTest& t) {
             t.zip("i_plain.zip", {{"mod.json", manifest("plain")}});
         },
         ModOpenError::Good, ""}, // skipped: not a container
        {"J.ZMOD",
         [](ModContextTest& t) {
             t.zip("J.ZMOD", {{"mod.json", manifest("caps")}});
         },
         ModOpenError::Good, ""}, // skipped: extensions are compared exactly
    };
    for (const auto& c : cases) c.make(*this);
    // The name has the right extension but the target does not exist. Such a link is passed over
    // as a non-mod and is not reported as an error.
    fs::create_symlink(dir_ / "nowhere", dir_ / "mods" / "k_dangling.zmod");

    auto c = make_context();
    testing::internal::CaptureStdout();
    auto errors = c->scan_mod_folder(dir_ / "mods");
    const std::string out = testing::internal::GetCapturedStdout();

    // Maps file names to pointers into errors, so that vector must stay as it is while the map is
    // used.
    std::map<std::string, const ModOpenErrorDetails*> by_name;
    for (const auto& e : errors) by_name[e.mod_path.filename().string()] = &e;
    for (const auto& t : cases) {
        auto it = by_name.find(t.name);
        // Good covers opened and skipped entries alike, as neither leaves an error. The order and
        // the printed lines checked below tell them apart.
        if (t.code == ModOpenError::Good) {
            EXPECT_TRUE(it == by_name.end()) << t.name;
            continue;
        }
        ASSERT_TRUE(it != by_name.end()) << t.name;
        EXPECT_EQ(it->second->error, t.code) << t.name;
        EXPECT_EQ(it->second->error_param, t.detail) << t.name;
        EXPECT_EQ(it->second->mod_path, dir_ / "mods" / t.name) << t.name;
    }
    // The rows with an error are c, d, e, f and h. An entry reported twice, or a report for the
    // link, would show up in this count.
    EXPECT_EQ(errors.size(), 5u);
    EXPECT_EQ(order(*c), (std::vector<std::string>{"good_zip", "good_folder", "needs"}));
    // Opened mods are printed without their extension, skipped entries with it.
    EXPECT_NE(out.find("Opening mod a_good\n"), std::string::npos);
    EXPECT_NE(out.find("Opening mod b_good_folder\n"), std::string::npos);
    EXPECT_NE(out.find("Skipping non-mod i_plain.zip\n"), std::string::npos);
    EXPECT_NE(out.find("Skipping non-mod J.ZMOD\n"), std::string::npos);
    EXPECT_NE(out.find("Skipping non-mod k_dangling.zmod\n"), std::string::npos);

    // A mod whose required mod is not installed opens; enabling it records the missing one.
    c->load_mods_config();
    EXPECT_TRUE(c->is_mod_enabled("needs"));
    // absent_mod has no entry in opened_mods, so the set of automatically enabled ids may hold
    // names that stand for no opened mod.
    EXPECT_TRUE(c->is_mod_auto_enabled("absent_mod"));
}

// A texture pack is recognised by its prism.json and may do without a manifest. One of the packs
// here has a manifest that turns it off by default, so both starting states are covered.
TEST_F(ModContextTest, TexturePacksAreListedEnabledAndSwitchedWithTheGame) {
    zip("pack.ptz", {{"prism.json", "{}"}, {"a.png", "p"}});
    folder("folder_pack", {{"prism.json", "{}"}});
    zip("no_pack.ptz", {{"readme.txt", "r"}});
    zip("with_manifest.ptz",
        {{"mod.json", manifest("named_pack", R"(,"enabled_by_default":false)")}, {"prism.json", "{}"}});
    folder("no_pack_folder", {{"readme.txt", "r"}});
    auto c = make_context();
    std::vector<std::string> calls;
    // Replaces the real switch with a log: "+" for on, "-" for off, followed by the id.
    c->texture_pack_switch = [&](const std::string& id, bool on) { calls.push_back((on ? "+" : "-") + id); };
    testing::internal::CaptureStdout();
    auto errors = scan(*c);
    testing::internal::GetCapturedStdout();
    std::map<std::string, ModOpenError> by_name;
    for (const auto& e : errors) by_name[e.mod_path.filename().string()] = e.error;
    // The .ptz container does not demand a manifest, but without prism.json there is nothing to
    // make one up from, and NoManifest is the result for zip and folder alike.
    EXPECT_EQ(by_name, (std::map<std::string, ModOpenError>{{"no_pack.ptz", ModOpenError::NoManifest},
                                                            {"no_pack_folder", ModOpenError::NoManifest}}));
    // Sorted by file name: folder_pack, pack.ptz, with_manifest.ptz. A pack without a manifest
    // takes its id from the file name without the extension, the last one takes it from its
    // manifest.
    EXPECT_EQ(order(*c), (std::vector<std::string>{"folder_pack", "pack", "named_pack"}));
    const OpenedMod& pack = c->opened_mods[c->opened_mods_by_id.at("pack")];
    EXPECT_EQ(pack.manifest.display_name, "pack");
    EXPECT_EQ(pack.content_type_ids, std::vector<size_t>{c->texture_pack_content_type});
    EXPECT_TRUE(pack.runtime_toggleable);
    EXPECT_EQ(c->get_mod_path("pack"), dir_ / "mods" / "pack.ptz");
    // A pack without a manifest is on from the start, as a dropped file is meant to be.
    EXPECT_TRUE(c->is_mod_enabled("pack"));
    EXPECT_TRUE(c->is_mod_enabled("folder_pack"));
    EXPECT_FALSE(c->is_mod_enabled("named_pack"));
    EXPECT_TRUE(calls.empty()) << "nothing is switched before a game";

    // The game's mods load: the enabled packs are switched on; during the game they follow the menu.
    std::string text;
    EXPECT_EQ(c->start_mod_load(c->opened_mods[c->opened_mods_by_id.at("pack")], text), ModLoadError::Good);
    // Set only after the load, as in a real start. From here on enable_mod calls the switch at
    // once instead of leaving it to the next load.
    c->active_game = 0;
    c->enable_mod("named_pack", true, false);
    c->enable_mod("pack", false, false);
    // The load gave "+pack", and the two calls made during the game gave the rest in their order.
    EXPECT_EQ(calls, (std::vector<std::string>{"+pack", "+named_pack", "-pack"}));
}

// Goes through the free functions and not through a context of the test's own, so it covers the
// shared context, the printed error line and the answers for unknown ids.
TEST_F(ModContextTest, FrontScanPrintsErrorsAndAppliesTheList) {
    zarn::mods::initialize_mod_folders();
    folder("broken", {{"readme", "x"}});
    testing::internal::CaptureStdout();
    zarn::mods::scan_mods_folder();
    const std::string out = testing::internal::GetCapturedStdout();
    // The empty brackets at the end hold the error's parameter, which is empty for a missing
    // manifest.
    EXPECT_NE(out.find("Error opening mod " + (dir_ / "mods" / "broken").string() + ": Mod is missing a mod.json ()\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(zarn::mods::get_mods_folder_path(), dir_ / "mods");
    // An unknown id or index gives an empty value, a null pointer or -1, not an exception, so
    // callers can ask without checking first.
    EXPECT_TRUE(zarn::mods::get_mod_details("").empty());
    EXPECT_EQ(zarn::mods::get_mod_config(""), nullptr);
    EXPECT_EQ(zarn::mods::get_mod_order_index("none"), -1);
    EXPECT_TRUE(zarn::mods::get_mod_thumbnail("none").empty());
    EXPECT_TRUE(zarn::mods::get_mod_config_schema("none").options.empty());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(zarn::mods::get_mod_config_value(0, "x")));
    EXPECT_EQ(zarn::mods::mod_incompatibility_text(ModIncompatibilityReason::None), "Reason is unknown");
    // A number with no text of its own gets the same fallback as None.
    EXPECT_EQ(zarn::mods::mod_incompatibility_text(ModIncompatibilityReason(4)), "Reason is unknown");
    EXPECT_EQ(zarn::mods::mod_incompatibility_text(ModIncompatibilityReason::Uninstall),
              "This mod is known to cause issues. Please uninstall it");
}

// Covers each way a mod can relate to the stored list: listed and enabled, listed only, not listed
// at all, and listed but not installed.
TEST_F(ModContextTest, StoredOrderAndEnabledListAreApplied) {
    folder("x", {{"mod.json", manifest("mod_x")}});
    folder("y", {{"mod.json", manifest("mod_y")}});
    folder("z", {{"mod.json", manifest("mod_z", R"(,"enabled_by_default":false)")}});
    folder("w", {{"mod.json", manifest("mod_w")}}); // listed, not enabled: stays off
    // The arguments are the last game mode, the enabled ids and the order. "gone" is in both lists
    // though no folder provides it, and must take no place in the order.
    ASSERT_TRUE(write_mods_json(dir_ / "mods.json", "mod_x", {"mod_z", "gone"}, {"mod_z", "gone", "mod_x", "mod_w"}));
    auto c = make_context();
    EXPECT_TRUE(scan(*c).empty());
    // Opening order is w, x, y, z; unlisted y first, then the list's order.
    EXPECT_EQ(order(*c), (std::vector<std::string>{"mod_y", "mod_z", "mod_x", "mod_w"}));
    const auto idx = [&](const char* id) { return c->opened_mods_by_id.at(id); };
    // A position is the place in mod_order, while idx gives the index in opened_mods. They differ
    // here: mod_w was opened first and stands last.
    EXPECT_EQ(c->get_mod_order_position(idx("mod_y")), 0);
    EXPECT_EQ(c->get_mod_order_position(idx("mod_z")), 1);
    EXPECT_EQ(c->get_mod_order_position(idx("mod_x")), 2);
    EXPECT_EQ(c->get_mod_order_position(idx("mod_w")), 3);
    EXPECT_TRUE(c->is_mod_enabled("mod_z"));  // listed enabled though not by default
    EXPECT_TRUE(c->is_mod_enabled("mod_y"));  // new, enabled by default
    EXPECT_FALSE(c->is_mod_enabled("mod_x")); // listed, not enabled
    EXPECT_FALSE(c->is_mod_enabled("mod_w"));
    EXPECT_FALSE(c->is_mod_enabled("gone"));
    EXPECT_EQ(c->get_latest_game_mode(), "mod_x");
}

// Each block owns one context, so its writer has ended before the next context reads the files.
// That makes the files the only thing carried over.
TEST_F(ModContextTest, EnableDisableAndOrderSurviveARestart) {
    folder("a", {{"mod.json", manifest("mod_a")}});
    folder("b", {{"mod.json", manifest("mod_b")}});
    folder("c", {{"mod.json", manifest("mod_c")}});
    {
        auto c = make_context();
        scan(*c);
        c->enable_mod("mod_b", false, true);
        // An empty game id counts the mods of all games, so mod_c goes to the very front: a, b, c
        // becomes c, a, b.
        c->set_mod_index("", "mod_c", 0);
        c->set_latest_game_mode("mod_a");
        const auto expected = nlohmann::json::parse(R"({"enabled_mods":["mod_a","mod_c"],"latest_game_mode":"mod_a",
                                                       "mod_order":["mod_c","mod_a","mod_b"]})");
        // Parsing with exceptions off matters because the file may not exist yet. The failed parse
        // gives a discarded value, which does not equal the expected one, and the wait goes on.
        wait_for([&] { return nlohmann::json::parse(read_text(dir_ / "mods.json"), nullptr, false) == expected; });
    }
    // No temporary file of a save may stay behind next to the list once the writer has ended.
    EXPECT_TRUE(platform::temporary_files_of(dir_ / "mods.json").empty());
    {
        auto c = make_context();
        scan(*c);
        EXPECT_EQ(order(*c), (std::vector<std::string>{"mod_c", "mod_a", "mod_b"}));
        EXPECT_FALSE(c->is_mod_enabled("mod_b"));
        EXPECT_TRUE(c->is_mod_enabled("mod_a"));
        EXPECT_EQ(c->get_latest_game_mode(), "mod_a");
        // A second write keeps the first as the backup.
        c->enable_mod("mod_b", true, true);
        // The backup appears with the second save and holds the first one's content, where only
        // mod_a and mod_c are enabled. The check after the damage relies on this.
        wait_for([&] { return fs::exists(dir_ / "mods.json.bak"); });
    }
    // A damaged list falls back to its backup, which still has mod_b off.
    std::ofstream(dir_ / "mods.json", std::ios::trunc) << "{\"enabled_mods\": [";
    auto c = make_context();
    scan(*c);
    EXPECT_FALSE(c->is_mod_enabled("mod_b"));
    EXPECT_EQ(order(*c), (std::vector<std::string>{"mod_c", "mod_a", "mod_b"}));
    // Reading never rewrites the damaged file; it is kept aside, so the saves after it keep it.
    EXPECT_EQ(read_text(dir_ / "mods.json"), "{\"enabled_mods\": [");
    EXPECT_EQ(read_text(dir_ / "mods.json.kept"), "{\"enabled_mods\": [");
    c->enable_mod("mod_b", true, true);
    // The damaged text does not contain mod_b, so finding that id shows that a save has replaced
    // the file.
    wait_for([&] { return read_text(dir_ / "mods.json").find("mod_b") != std::string::npos; });
    c->enable_mod("mod_b", false, true);
    wait_for([&] { return read_text(dir_ / "mods.json.bak").find("mod_b") != std::string::npos; });
    EXPECT_EQ(read_text(dir_ / "mods.json.kept"), "{\"enabled_mods\": [");
}

// A list that cannot be read at all is the user's too: moved aside, it outlasts two saves.
TEST_F(ModContextTest, AnUnreadableListSurvivesTwoSaves) {
    folder("a", {{"mod.json", manifest("mod_a")}});
    const std::string list = R"({"enabled_mods":["mod_a"],"latest_game_mode":"","mod_order":["mod_a"]})";
    std::ofstream(dir_ / "mods.json") << list;
    {
        zarn_test::DeniedOpens denied;
        // The denial lasts as long as the object, so the scan below meets a file that exists but
        // cannot be opened. Where the system does not permit this, the test is skipped, since it
        // could show nothing.
        if (!denied.deny(dir_ / "mods.json")) GTEST_SKIP() << "fanotify permission events are refused here";
        auto c = make_context();
        scan(*c);
        c->enable_mod("mod_a", false, true);
        // Asks only whether the name exists, which needs no open and so is not stopped by the
        // denial.
        wait_for([&] { return fs::exists(dir_ / "mods.json"); });
        c->enable_mod("mod_a", true, true);
        wait_for([&] { return fs::exists(dir_ / "mods.json.bak"); });
    }
    // Checked after the block, when the writer has ended and opens are no longer denied. The text
    // must match byte for byte.
    EXPECT_EQ(read_text(dir_ / "mods.json.kept"), list);
}

TEST_F(ModContextTest, WriterBatchesRequestsAndDropsAnUnfinishedBatchAtTheEnd) {
    folder("a", {{"mod.json", manifest("mod_a")}});
    {
        // Half a second is long enough for all the toggles below to fall into one batch.
        auto c = make_context(500ms);
        scan(*c);
        // Enabled, disabled, enabled: the last state wins, so the single save lists mod_a.
        for (int i = 0; i < 3; ++i) c->enable_mod("mod_a", i % 2 == 0, true);
        wait_for([&] { return fs::exists(dir_ / "mods.json"); });
        // Longer than the 500 ms delay, so a second batch, had there been one, would have been
        // written by now and left a backup.
        std::this_thread::sleep_for(700ms);
        // One write: no backup was made.
        EXPECT_FALSE(fs::exists(dir_ / "mods.json.bak"));
        c->enable_mod("mod_a", false, true);
    } // ended while collecting: that batch is not written
    EXPECT_FALSE(fs::exists(dir_ / "mods.json.bak"));
    // The last toggle, to disabled, was dropped with its batch, so the file still names mod_a as
    // enabled.
    EXPECT_EQ(nlohmann::json::parse(read_text(dir_ / "mods.json"))["enabled_mods"], nlohmann::json::array({"mod_a"}));
}

// mod_a is enabled by default and no list is on disk yet, so a rescan going by the disk alone
// would switch it back on. The choice still waiting for the writer has to count.
TEST_F(ModContextTest, ARescanRightAfterAToggleKeepsIt) {
    folder("a", {{"mod.json", manifest("mod_a")}});
    auto c = make_context(10s); // the writer would not write for a long time
    scan(*c);
    c->enable_mod("mod_a", false, true);
    scan(*c);
    EXPECT_FALSE(c->is_mod_enabled("mod_a"));
}

// A mod that is on only because another requires it is kept in a separate set from those the user
// enabled. It stays there for as long as some enabled mod needs it. Optional dependencies are not
// followed.
TEST_F(ModContextTest, EnablingFollowsRequiredMods) {
    folder("a",
           {{"mod.json", manifest("mod_a", R"(,"dependencies":["mod_b:1.0.0"],"optional_dependencies":["mod_c"])")}});
    folder("b", {{"mod.json", manifest("mod_b", R"(,"enabled_by_default":false)")}});
    folder("c", {{"mod.json", manifest("mod_c", R"(,"enabled_by_default":false)")}});
    folder("d", {{"mod.json", manifest("mod_d", R"(,"enabled_by_default":false,"dependencies":["mod_b"])")}});
    folder("e", {{"mod.json", manifest("mod_e", R"(,"enabled_by_default":false,"dependencies":["mod_f"])")}});
    folder("f", {{"mod.json", manifest("mod_f", R"(,"enabled_by_default":false,"dependencies":["mod_e"])")}});
    // Lists all six mods with none enabled, which turns off even mod_a, on by default, so the test
    // starts from an empty set.
    ASSERT_TRUE(write_mods_json(dir_ / "mods.json", "", {}, {"mod_a", "mod_b", "mod_c", "mod_d", "mod_e", "mod_f"}));
    auto c = make_context();
    scan(*c);
    EXPECT_TRUE(c->enabled_mods.empty());

    c->enable_mod("mod_a", true, false);
    EXPECT_TRUE(c->is_mod_enabled("mod_a"));
    EXPECT_TRUE(c->is_mod_auto_enabled("mod_b"));
    EXPECT_FALSE(c->is_mod_auto_enabled("mod_c"));
    c->enable_mod("mod_d", true, false);
    c->enable_mod("mod_a", false, false);
    EXPECT_TRUE(c->is_mod_auto_enabled("mod_b")); // mod_d still needs it
    c->enable_mod("mod_d", false, false);
    // mod_d was the last mod that required mod_b, so with it gone nothing is left to hold mod_b.
    EXPECT_TRUE(c->auto_enabled_mods.empty());

    // Disabling a mod another needs keeps it active.
    c->enable_mod("mod_b", true, false);
    c->enable_mod("mod_a", true, false);
    c->enable_mod("mod_b", false, false);
    EXPECT_FALSE(c->is_mod_enabled("mod_b"));
    EXPECT_TRUE(c->is_mod_auto_enabled("mod_b"));

    // A cycle of requirements ends.
    c->enable_mod("mod_e", true, false);
    EXPECT_TRUE(c->is_mod_auto_enabled("mod_f"));

    // Unknown ids change nothing.
    auto before = c->enabled_mods;
    c->enable_mod("nobody", true, true);
    EXPECT_EQ(c->enabled_mods, before);
}

TEST_F(ModContextTest, WhileAGameRunsOnlyToggleableModsOfThatGameChange) {
    // The mod_syms.bin file makes this a code mod, a kind of content that cannot be switched at
    // runtime, and that holds for the mod as a whole.
    folder("code", {{"mod.json", manifest("code_mod", R"(,"enabled_by_default":false)")}, {"mod_syms.bin", "s"}});
    folder("plain", {{"mod.json", manifest("plain_mod", R"(,"enabled_by_default":false)")}});
    folder("elsewhere", {{"mod.json", manifest("other_mod", R"(,"enabled_by_default":false)", "other")}});
    auto c = make_context();
    std::vector<std::string> calls;
    // A runtime-toggleable content kind carried by the plain mod.
    c->add_content_type({"readme.txt",
                         true,
                         [&](ModContext&, OpenedMod& m) { calls.push_back("+" + m.manifest.mod_id); },
                         [&](ModContext&, OpenedMod& m) { calls.push_back("-" + m.manifest.mod_id); },
                         {}});
    std::ofstream(dir_ / "mods" / "plain" / "readme.txt") << "r";
    scan(*c);
    EXPECT_FALSE(c->opened_mods[c->opened_mods_by_id.at("code_mod")].runtime_toggleable);
    EXPECT_TRUE(c->opened_mods[c->opened_mods_by_id.at("plain_mod")].runtime_toggleable);

    // Index 0 is krv64, the first game registered. other_mod belongs to the second, so it is
    // refused whatever it contains.
    c->active_game = 0;
    c->enable_mod("code_mod", true, false);
    c->enable_mod("other_mod", true, false);
    c->enable_mod("plain_mod", true, false);
    c->enable_mod("plain_mod", true, false); // already enabled: no second call
    c->enable_mod("plain_mod", false, false);
    EXPECT_FALSE(c->is_mod_enabled("code_mod"));
    EXPECT_FALSE(c->is_mod_enabled("other_mod"));
    // Four requests to enable and one to disable leave two calls: two mods were refused, and the
    // repeated enable changed nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"+plain_mod", "-plain_mod"}));
}

TEST_F(ModContextTest, MovingAModCountsOnlyTheGamesMods) {
    struct Case {
        const char* game;
        const char* id;
        // Counted among the mods of the given game, without the moved mod. An index past the end,
        // such as 99, means the last place.
        uint64_t index;
        std::vector<std::string> expected;
    };
    // Opening order (and so the starting order): m1, m2, m3, m4, with m3 for the other game.
    const std::vector<Case> cases = {
        {"", "m1", 2, {"m2", "m3", "m1", "m4"}},      {"", "m4", 1, {"m1", "m4", "m2", "m3"}},
        {"", "m2", 99, {"m1", "m3", "m4", "m2"}},     {"", "m1", 0, {"m1", "m2", "m3", "m4"}},
        {"krv64", "m4", 0, {"m4", "m1", "m2", "m3"}}, {"krv64", "m1", 2, {"m2", "m3", "m4", "m1"}},
        {"other", "m3", 0, {"m1", "m2", "m3", "m4"}}, // already first of its game
        {"", "unknown", 0, {"m1", "m2", "m3", "m4"}},
    };
    folder("1", {{"mod.json", manifest("m1")}});
    folder("2", {{"mod.json", manifest("m2")}});
    folder("3", {{"mod.json", manifest("m3", "", "other")}});
    folder("4", {{"mod.json", manifest("m4")}});
    for (const auto& t : cases) {
        // The ten seconds outlast a row, and an unfinished batch is dropped with its context. So
        // no row leaves a mods.json that would change the next one's starting order.
        auto c = make_context(10s);
        scan(*c);
        // Traced for krv64, m1 and 2: without m1 the game's mods are m2 and m4, so index 2 is past
        // both. The result is m2, m3, m4, m1, with m3 of the other game still between its
        // neighbours.
        c->set_mod_index(t.game, t.id, t.index);
        EXPECT_EQ(order(*c), t.expected) << t.game << " " << t.id << " " << t.index;
        // The table of positions has to be the exact inverse of mod_order after every move.
        for (size_t p = 0; p < c->mod_order.size(); ++p)
            EXPECT_EQ(c->get_mod_order_position(c->mod_order[p]), int64_t(p));
    }
}

TEST_F(ModContextTest, IncompatibilityDependencyStatusAndDetails) {
    ModContext c(20ms);
    // The version is the last one affected, itself included: 1.1.9 and 1.2.3 are refused and 1.2.4
    // is not. The largest possible version therefore covers all versions of a mod.
    c.mod_incompatibilities["old"] = {ModIncompatibilityReason::UpdateRequired, zarn::Version(1, 2, 3)};
    c.mod_incompatibilities["all"] = {ModIncompatibilityReason::Uninstall, zarn::Version(~0u, ~0u, ~0u)};
    c.mod_incompatibilities["none"] = {ModIncompatibilityReason::None, zarn::Version(~0u, ~0u, ~0u)};
    struct Case {
        const char* id;
        zarn::Version v;
        bool incompatible;
    };
    // A suffix does not lift 1.2.3-z above the recorded 1.2.3. With the reason None an entry has
    // no effect, even though its version covers everything.
    const Case cases[] = {
        {"old", {1, 2, 3}, true},       {"old", {1, 1, 9}, true}, {"old", {1, 2, 4}, false},  {"old", {2, 0, 0}, false},
        {"old", {1, 2, 3, "-z"}, true}, {"all", {9, 9, 9}, true}, {"none", {0, 0, 0}, false}, {"x", {0, 0, 0}, false},
    };
    for (const auto& t : cases)
        EXPECT_EQ(c.is_mod_incompatible(t.id, t.v), t.incompatible) << t.id << zarn::version_to_string(t.v);
    EXPECT_EQ(c.get_mod_incompatibility_reason("old"), ModIncompatibilityReason::UpdateRequired);
    EXPECT_EQ(c.get_mod_incompatibility_reason("x"), ModIncompatibilityReason::None);

    c.register_game("krv64");
    folder("a", {{"mod.json", manifest("mod_a", R"(,"dependencies":["mod_b:1.2.4","mod_c:1.0.0","mod_d"])")}});
    folder("b", {{"mod.json", manifest("mod_b", R"(,"custom_gamemode":true)")}});
    folder("c", {{"mod.json", manifest("mod_c", R"(,"custom_gamemode":true,"enabled_by_default":false)")}});
    c.scan_mod_folder(dir_ / "mods");
    c.load_mods_config();
    // Filled in by hand, since no load is run here and the dependency status looks at loaded mods.
    c.loaded_mods_by_id["mod_b"] = c.opened_mods_by_id.at("mod_b");
    c.loaded_mods_by_id["mod_c"] = c.opened_mods_by_id.at("mod_c");
    const size_t a = c.opened_mods_by_id.at("mod_a");
    // The codes: 1 when the id is not a dependency of the mod or the index is out of range, 2 when
    // it is not loaded, 3 when the loaded version is too old (1.2.3 where 1.2.4 is asked for), and
    // 0 when it is met.
    EXPECT_EQ(c.get_dependency_status(a, "mod_x"), 1);
    EXPECT_EQ(c.get_dependency_status(a, "mod_d"), 2);
    EXPECT_EQ(c.get_dependency_status(a, "mod_b"), 3);
    EXPECT_EQ(c.get_dependency_status(a, "mod_c"), 0);
    EXPECT_EQ(c.get_dependency_status(99, "mod_c"), 1);

    // mod_c is active only because mod_a requires it.
    EXPECT_EQ(c.count_custom_gamemode_mods("", false), 2u);
    c.enable_mod("mod_a", false, false);
    EXPECT_EQ(c.count_custom_gamemode_mods("", false), 1u);
    // With the flag set, mods that are not active count too, so mod_c is back in the number.
    EXPECT_EQ(c.count_custom_gamemode_mods("krv64", true), 2u);
    EXPECT_EQ(c.count_custom_gamemode_mods("unregistered", true), 0u);
    EXPECT_EQ(c.get_mod_details("krv64").size(), 3u);
    EXPECT_TRUE(c.get_mod_details("unregistered").empty());
    auto d = c.get_details_for_mod("mod_a");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->display_name, "Mod mod_a");
    EXPECT_EQ(d->version, zarn::Version(1, 2, 3));
    ASSERT_EQ(d->dependencies.size(), 3u);
    EXPECT_EQ(d->dependencies[0].mod_id, "mod_b");
    EXPECT_FALSE(c.get_details_for_mod("nobody"));
    // Takes the entry's name inside the mods folder, while get_mod_path returns the full path.
    // One's result therefore cannot be passed to the other as it is.
    EXPECT_EQ(c.get_mod_id_from_path("a"), "mod_a");
    EXPECT_EQ(c.get_mod_id_from_path(dir_ / "mods" / "a"), "");
    EXPECT_EQ(c.get_mod_path("mod_a"), dir_ / "mods" / "a");

    // The minimum program version is checked before the content callbacks run.
    zarn::Version saved = zarn::get_project_version();
    zarn::set_project_version({0, 5, 0});
    c.opened_mods[a].manifest.minimum_zarn_version = {0, 6, 0, "-beta"};
    std::string text;
    // 0.6.0-beta is above the running 0.5.0, so the load is refused and the text names the version
    // needed. An equal version, as tried next, is enough.
    EXPECT_EQ(c.start_mod_load(c.opened_mods[a], text), ModLoadError::RequiresNewerVersion);
    EXPECT_EQ(text, "0.6.0-beta");
    c.opened_mods[a].manifest.minimum_zarn_version = {0, 5, 0};
    EXPECT_EQ(c.start_mod_load(c.opened_mods[a], text), ModLoadError::Good);
    zarn::set_project_version(saved);

    // close_mods forgets the opened mods and keeps what loading built.
    c.close_mods();
    EXPECT_TRUE(c.opened_mods.empty());
    EXPECT_TRUE(c.opened_mods_by_id.empty() && c.opened_mods_by_path.empty());
    EXPECT_TRUE(c.mod_order.empty() && c.mod_order_positions.empty());
    EXPECT_TRUE(c.opened_mod_ids.empty() && c.enabled_mods.empty() && c.auto_enabled_mods.empty());
    // The two entries set by hand above are still there, although the indexes they hold no longer
    // point to an opened mod.
    EXPECT_EQ(c.loaded_mods_by_id.size(), 2u);
}

// Starting the load of a code mod notes its index in loaded_code_mods, but only when its id is
// already in loaded_mods_by_id. The caller therefore has to fill that map first.
TEST_F(ModContextTest, CodeModsAreRecordedWhenLoadStarts) {
    folder("code", {{"mod.json", manifest("code_mod")}, {"mod_syms.bin", "s"}});
    auto c = make_context();
    scan(*c);
    OpenedMod& m = c->opened_mods[0];
    std::string text;
    EXPECT_EQ(c->start_mod_load(m, text), ModLoadError::Good);
    EXPECT_TRUE(c->loaded_code_mods.empty()); // not in loaded_mods_by_id
    c->loaded_mods_by_id["code_mod"] = 0;
    EXPECT_EQ(c->start_mod_load(m, text), ModLoadError::Good);
    EXPECT_EQ(c->loaded_code_mods, std::vector<size_t>{0});

    std::string api;
    EXPECT_EQ(validate_mod_api_version(1, api), CodeModLoadError::Good);
    EXPECT_EQ(validate_mod_api_version(-1, api), CodeModLoadError::NoSpecifiedApiVersion);
    EXPECT_EQ(validate_mod_api_version(-2, api), CodeModLoadError::UnsupportedApiVersion);
    // The refused version is printed as an unsigned 32-bit number: -2 becomes 4294967296 - 2.
    EXPECT_EQ(api, "4294967294");
}

// A member that is absent leaves the caller's value alone, while one of the wrong type ends up
// empty. One wrong element spoils its whole list: ["a", 1] enables nothing, not even "a".
TEST(ModList, MembersOfTheWrongTypeAreIgnored) {
    const fs::path p = fs::temp_directory_path() / ("mod_list_test_" + std::to_string(::getpid()) + ".json");
    struct Case {
        const char* text;
        bool ok;
        std::set<std::string> enabled;
        std::vector<std::string> order;
        std::string mode;
    };
    // Only text that fails to parse returns false. An array at the top level is valid JSON, so it
    // returns true and changes nothing.
    const Case cases[] = {
        {R"({"latest_game_mode":"gm"})", true, {}, {"kept"}, "gm"},
        {R"({"enabled_mods":["a",1],"mod_order":["a","b"]})", true, {}, {"a", "b"}, "before"},
        {R"({"enabled_mods":["a","b"],"mod_order":{"a":1}})", true, {"a", "b"}, {}, "before"},
        {R"({"latest_game_mode":null})", true, {}, {"kept"}, ""},
        {R"([1,2])", true, {}, {"kept"}, "before"},
        {R"({"mod_order":)", false, {}, {"kept"}, "before"},
        {"", false, {}, {"kept"}, "before"},
    };
    for (const auto& c : cases) {
        std::ofstream(p, std::ios::trunc) << c.text;
        // The preset mode and order show whether the reader touched them: "before" and "kept" have
        // to survive where the file says nothing.
        std::string mode = "before";
        std::set<std::string> enabled;
        std::vector<std::string> order = {"kept"};
        EXPECT_EQ(read_mods_json(p, mode, enabled, order), c.ok) << c.text;
        EXPECT_EQ(enabled, c.enabled) << c.text;
        EXPECT_EQ(order, c.order) << c.text;
        EXPECT_EQ(mode, c.mode) << c.text;
    }
    // The written form: sorted members, four blanks, empty lists as empty arrays.
    fs::remove(p);
    ASSERT_TRUE(write_mods_json(p, "", {}, {}));
    // Compared as exact text, so a newline at the end would fail as well.
    EXPECT_EQ(read_text(p), "{\n    \"enabled_mods\": [],\n    \"latest_game_mode\": \"\",\n    \"mod_order\": []\n}");
    fs::remove(p);
    fs::remove(p.string() + ".bak");
    fs::remove(p.string() + ".kept"); // the damaged cases' file, set aside
}

} // namespace
