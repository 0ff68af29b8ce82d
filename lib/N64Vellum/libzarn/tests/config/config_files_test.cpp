/*
 * Runs settings groups through their whole life on disk: options are declared on a Config,
 * load_config fills them from a JSON file, and save_config writes them back while keeping the
 * previous file as a backup. The tests then damage, block, race or interrupt those files and
 * compare the bytes left behind, the values in memory and the notices for the user. Options must
 * be declared before loading. The data folder, the notice lists and the failed-read hook are
 * shared by the whole process, so tests drain or reset them around their own steps.
 */
#include "platform/files.hpp"
#include "zarn/config/config.hpp"
#include "zarn/game.hpp"
#include "zarn/version.hpp"
#include "zarn_test/child_process.hpp"
#include "zarn_test/hostile_files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;
using zarn::config::Config;
using zarn::config::ConfigValue;

namespace {

// Reads the exact bytes, without newline translation. A file that can't be opened gives an empty
// string, so comparing with nonempty text also proves that the file exists.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// Replaces whatever the file held. The stream is a temporary, so the text is flushed and the file
// closed before the next statement runs.
void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The general group as the settings build it: one option of each kind.
void add_general(Config& c) {
    // The defaults set here, false, 1 ("On"), 25, 1.5 and "Zarn", are what the damaged-file cases
    // expect wherever a value can't be read.
    c.add_bool_option("debug_mode", "Debug", "", false);
    c.add_enum_option("background_input_mode", "Background input", "", {{0, "Off"}, {1, "On"}}, 1);
    c.add_number_option("rumble_strength", "Rumble", "", 0, 100, 1, 0, true, 25);
    c.add_number_option("gyro_sensitivity", "Gyro", "", 0, 10, 0.1, 1, false, 1.5);
    c.add_option({"player_name", "Name", "", false, zarn::config::ConfigOptionType::String,
                  zarn::config::StringOptionData{"Zarn"}});
}

class ConfigFiles : public ::testing::Test {
public:
    void SetUp() override {
        // The process id in the name keeps test processes running at the same time apart.
        dir_ = fs::temp_directory_path() / ("zarn-config-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "mod_config");
        zarn::register_data_folder(dir_);
    }
    void TearDown() override {
        // Unregistered before the folder is deleted, so no later code is pointed at a path that is
        // gone.
        zarn::register_data_folder({});
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(ConfigFiles, RoundTripChangesNothing) {
    Config a("General", "general", false);
    add_general(a);
    a.set_option_value("debug_mode", true);
    a.set_option_value("background_input_mode", uint32_t(0));
    // The rumble option has precision 0, so 37.9 is written as 37: cut off, not rounded to 38. The
    // gyro option has precision 1, yet its 2.25 is written in full.
    a.set_option_value("rumble_strength", 37.9);
    a.set_option_value("gyro_sensitivity", 2.25);
    a.set_option_value("player_name", std::string("Gr\xC3\xBCn \"quoted\""));
    ASSERT_TRUE(a.save_config());
    const std::string first = read_text(dir_ / "general.json");
    // Members by name, four-space indent, precision 0 truncated, no newline at the end.
    EXPECT_EQ(first, "{\n"
                     "    \"background_input_mode\": \"Off\",\n"
                     "    \"debug_mode\": true,\n"
                     "    \"gyro_sensitivity\": 2.25,\n"
                     "    \"player_name\": \"Gr\xC3\xBCn \\\"quoted\\\"\",\n"
                     "    \"rumble_strength\": 37\n"
                     "}");

    Config b("General", "general", false);
    add_general(b);
    int loads = 0;
    // Counted to show that one load calls back exactly once.
    b.load_callback = [&] { ++loads; };
    ASSERT_TRUE(b.load_config());
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(b.loaded);
    // Compares the loaded values with the ones set in the first object. Rumble is the exception,
    // because the fraction was lost in the file and not in memory.
    for (const auto& o : a.get_config_schema().options)
        EXPECT_EQ(b.get_option_value(o.id), o.id == "rumble_strength" ? ConfigValue(37.0) : a.get_option_value(o.id))
            << o.id;
    // Saving what was just loaded must give the same bytes, so loading and saving again never
    // drifts.
    ASSERT_TRUE(b.save_config());
    EXPECT_EQ(read_text(dir_ / "general.json"), first);
    EXPECT_EQ(read_text(dir_ / "general.json.bak"), first) << "the second save keeps the first as the backup";
    EXPECT_TRUE(platform::temporary_files_of(dir_ / "general.json").empty());

    // An untouched sound group.
    Config s("Sound", "sound", false);
    s.add_percent_number_option("main_volume", "Volume", "", 100);
    // No file exists yet, so the load writes one from the defaults. Nothing was replaced by it,
    // hence no backup.
    ASSERT_TRUE(s.load_config());
    EXPECT_EQ(read_text(dir_ / "sound.json"), "{\n    \"main_volume\": 100\n}");
    EXPECT_FALSE(fs::exists(dir_ / "sound.json.bak"));
}

TEST_F(ConfigFiles, LoadCallsEveryCallbackWithLoadContextAndFillsTemporaryValues) {
    write_text(dir_ / "graphics.json", R"({"mode":"b"})");
    // The last argument makes this group hold changes as temporary values until they are applied
    // by a save.
    Config c("Graphics", "graphics", true);
    c.add_enum_option("mode", "M", "", {{0, "a"}, {1, "b"}}, 0);
    c.add_bool_option("dep", "D", "", false);
    // Makes "dep" disabled while "mode" is 1. The file selects "b", which is 1, so the load has to
    // work out the disabled state again.
    c.add_option_disabled_dependency("dep", "mode", {uint32_t(1)});
    std::vector<std::pair<ConfigValue, ConfigValue>> seen;
    c.add_option_change_callback("mode", [&](ConfigValue n, ConfigValue o, zarn::config::OptionChangeContext x) {
        EXPECT_EQ(x, zarn::config::OptionChangeContext::Load);
        seen.emplace_back(n, o);
    });
    ASSERT_TRUE(c.load_config());
    // On a load the callback gets the loaded value as both the new and the old one, so it can't be
    // used to see what the default was.
    EXPECT_EQ(seen, (std::vector<std::pair<ConfigValue, ConfigValue>>{{uint32_t(1), uint32_t(1)}}));
    EXPECT_EQ(c.get_temp_option_value("mode"), ConfigValue(uint32_t(1)));
    // Index 1 is "dep", the second option added.
    EXPECT_TRUE(c.is_option_disabled(1)) << "states follow the loaded values";
    EXPECT_TRUE(c.pending_updates.empty());

    // Apply: temporary values become the applied ones and the file is written.
    c.add_option_change_callback("mode", {});
    c.set_option_value("mode", uint32_t(0));
    // The new value is only in the temporary set at this point; the save below is what makes it
    // the applied one.
    EXPECT_TRUE(c.has_unapplied_changes());
    int saves = 0;
    c.save_callback = [&] { ++saves; };
    ASSERT_TRUE(c.save_config());
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(c.has_unapplied_changes());
    EXPECT_EQ(c.get_option_value("mode"), ConfigValue(uint32_t(0)));
    EXPECT_EQ(json::parse(read_text(dir_ / "graphics.json"))["mode"], "a");
}

// Each damaged file keeps what could be read, uses defaults for the rest, and a file that
// was there is never rewritten by the load.
TEST_F(ConfigFiles, DamagedFiles) {
    const std::string good_backup = R"({"debug_mode":true,"player_name":"from backup"})";
    // In file and backup, nullopt means that the file does not exist, while an empty string means
    // an existing file of zero bytes, which counts as damaged. The two flags say which of them
    // must be moved aside.
    struct Case {
        const char* what;
        std::optional<std::string> file, backup;
        bool debug_mode;
        uint32_t background_input_mode;
        double rumble_strength;
        std::string player_name;
        bool file_damaged = false, backup_damaged = false;
    };
    // Damage is judged for the document as a whole: bad syntax, text after the closing brace,
    // invalid UTF-8, too large a size, or an array or string at the top send the load to the
    // backup. A null at the top or single values of the wrong type do not; those options take
    // their defaults and the good backup is ignored. Numbers outside the range are kept as they
    // are (150, -3). Choice names match in any letter case, so "oFF" gives 0, but "Off " with a
    // space matches nothing.
    const Case cases[] = {
        {"missing file, no backup", std::nullopt, std::nullopt, false, 1, 25, "Zarn"},
        {"missing file, good backup", std::nullopt, good_backup, true, 1, 25, "from backup"},
        {"not JSON, good backup", "{", good_backup, true, 1, 25, "from backup", true},
        {"not JSON, no backup", "not json at all", std::nullopt, false, 1, 25, "Zarn", true},
        {"empty file, damaged backup", "", "{\"debug_mode\":", false, 1, 25, "Zarn", true, true},
        {"missing file, damaged backup", std::nullopt, "[", false, 1, 25, "Zarn", false, true},
        {"array at the top", "[1,2]", good_backup, true, 1, 25, "from backup", true},
        {"string at the top, no backup", "\"x\"", std::nullopt, false, 1, 25, "Zarn", true},
        {"null at the top", "null", good_backup, false, 1, 25, "Zarn"},
        {"wrong types", R"({"debug_mode":1,"background_input_mode":0,"rumble_strength":"9","player_name":7})",
         good_backup, false, 1, 25, "Zarn"},
        {"unknown keys and nesting", R"({"zzz":{"a":[1]},"debug_mode":true,"rumble_strength":-3})", std::nullopt, true,
         1, -3, "Zarn"},
        {"out of range and odd case", R"({"rumble_strength":150,"background_input_mode":"oFF"})", std::nullopt, false,
         0, 150, "Zarn"},
        {"enum text that is no key", R"({"background_input_mode":"Off "})", std::nullopt, false, 1, 25, "Zarn"},
        {"trailing garbage", R"({"debug_mode":true} trailing)", good_backup, true, 1, 25, "from backup", true},
        {"huge file", "{\"player_name\":\"" + std::string(5 << 20, 'a') + "\"}", good_backup, true, 1, 25,
         "from backup", true},
        {"invalid UTF-8", "{\"player_name\":\"\xFF\xFE\"}", std::nullopt, false, 1, 25, "Zarn", true},
    };
    const fs::path path = dir_ / "general.json";
    const fs::path backup = dir_ / "general.json.bak";
    for (const auto& c : cases) {
        // The cases share one folder, so what an earlier case left, set-aside copies included, is
        // removed first.
        for (const char* name :
             {"general.json", "general.json.bak", "general.json.damaged", "general.json.bak.damaged"})
            fs::remove(dir_ / name);
        // Drops notices left from before, so the count below belongs to this case alone.
        zarn::config::take_load_notices();
        if (c.file) write_text(path, *c.file);
        if (c.backup) write_text(backup, *c.backup);

        Config cfg("General", "general", false);
        add_general(cfg);
        // Loading succeeds even when neither file could be used, because the defaults are a valid
        // result.
        EXPECT_TRUE(cfg.load_config()) << c.what;
        EXPECT_TRUE(cfg.loaded) << c.what;
        EXPECT_EQ(cfg.get_option_value("debug_mode"), ConfigValue(c.debug_mode)) << c.what;
        EXPECT_EQ(cfg.get_option_value("background_input_mode"), ConfigValue(c.background_input_mode)) << c.what;
        EXPECT_EQ(cfg.get_option_value("rumble_strength"), ConfigValue(c.rumble_strength)) << c.what;
        EXPECT_EQ(cfg.get_option_value("player_name"), ConfigValue(c.player_name)) << c.what;
        // A file that gave nothing usable is moved aside whole, and the user is told.
        const bool usable_backup = c.backup && !c.backup_damaged;
        if (c.file_damaged) {
            EXPECT_EQ(read_text(dir_ / "general.json.damaged"), *c.file) << c.what;
        } else {
            EXPECT_FALSE(fs::exists(dir_ / "general.json.damaged")) << c.what;
        }
        if (c.backup_damaged) {
            EXPECT_EQ(read_text(dir_ / "general.json.bak.damaged"), *c.backup) << c.what;
            EXPECT_FALSE(fs::exists(backup)) << c.what;
        } else if (c.backup) {
            EXPECT_EQ(read_text(backup), *c.backup) << c.what << ": the backup is never touched by a load";
        }
        const std::vector<std::string> notices = zarn::config::take_load_notices();
        if (c.file_damaged || c.backup_damaged) {
            // There is one notice even when the file and its backup are both damaged.
            ASSERT_EQ(notices.size(), 1u) << c.what;
            // Searching backwards from position 0 can match only at the start, so this tests how
            // the notice begins.
            EXPECT_EQ(notices[0].rfind("general.json could not be read.", 0), 0u) << notices[0];
            EXPECT_NE(notices[0].find(usable_backup ? "taken from its backup" : "defaults are used"), std::string::npos)
                << notices[0];
        } else {
            EXPECT_TRUE(notices.empty()) << c.what;
        }
        // Three outcomes: a readable file stays byte for byte as it was; with neither file nor
        // backup usable, a new one is written from the defaults; with a usable backup, nothing is
        // written and the path stays empty until the next save.
        if (c.file && !c.file_damaged) {
            EXPECT_EQ(read_text(path), *c.file) << c.what << ": the user's file stays as it was";
        } else if (!usable_backup) {
            // With nothing to read, a fresh file holds the defaults.
            ASSERT_TRUE(fs::exists(path)) << c.what;
            EXPECT_EQ(json::parse(read_text(path))["debug_mode"], c.debug_mode) << c.what;
        } else {
            EXPECT_FALSE(fs::exists(path)) << c.what << ": read from the backup, not written";
        }
        EXPECT_TRUE(platform::temporary_files_of(dir_ / "general.json").empty()) << c.what;
    }
}

// A mod's settings file that cannot be opened at all is moved aside like a damaged one, and its
// bytes outlast the two saves after it.
TEST_F(ConfigFiles, AModConfigurationThatCannotBeOpenedSurvivesTwoSaves) {
    Config mod;
    // The id decides the file name, so it is set before the path is asked for.
    mod.set_id("mod_x");
    mod.add_bool_option("fast", "Fast", "", false);
    fs::create_directories(dir_ / "mod_config");
    const fs::path path = mod.get_config_file_path();
    const std::string users = R"({"mod_id":"mod_x","storage":{"fast":true}})";
    write_text(path, users);
    {
        // Opening the file is refused only while this object lives. The block ends before the
        // set-aside copy is read, so the test can open it again.
        zarn_test::DeniedOpens denied;
        // Needs support from the system, so the test is skipped where that is not given.
        if (!denied.deny(path)) GTEST_SKIP() << "fanotify permission events are refused here";
        zarn::config::take_load_notices();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(mod.load_config());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(zarn::config::take_load_notices(),
                  std::vector<std::string>{"mod_x.json could not be read. It was kept aside: mod_x.json as "
                                           "mod_x.json.damaged. The defaults are used."});
        // Two saves matter here. Had the user's file stayed in place, the first save would have
        // made it the backup and the second would have replaced that backup, losing its bytes.
        ASSERT_TRUE(mod.save_config());
        ASSERT_TRUE(mod.save_config());
    }
    EXPECT_EQ(read_text(dir_ / "mod_config" / "mod_x.json.damaged"), users);
}

// Settings this version does not understand (an unknown member, a choice name that is none of
// the option's, a value of the wrong type) are the user's: the file is kept aside once, the user
// is told once, and the kept copy survives the saves, which write only what was understood.
TEST_F(ConfigFiles, SettingsNotUnderstoodAreKeptAsideAndSurviveSaves) {
    const struct {
        const char* what;
        std::string text;
        const char* named;
    } cases[] = {
        {"unknown member", R"({"debug_mode":true,"future_option":3})", "the setting \"future_option\" is unknown"},
        {"unknown choice", R"({"background_input_mode":"Sometimes"})",
         "\"background_input_mode\" has the choice \"Sometimes\""},
        {"wrong type", R"({"rumble_strength":"loud"})", "\"rumble_strength\" holds a value of the wrong type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A data folder per case: each file is told about once per run.
        const fs::path folder = dir_ / c.what;
        fs::create_directories(folder);
        zarn::register_data_folder(folder);
        const fs::path path = folder / "general.json";
        write_text(path, c.text);
        // These notices come from a different list than the load notices, so it is drained
        // separately.
        platform::take_file_notices();
        testing::internal::CaptureStderr();
        Config cfg("General", "general", false);
        add_general(cfg);
        // The file is valid JSON, so the load succeeds and the backup plays no part; only the
        // parts not understood are left out.
        ASSERT_TRUE(cfg.load_config());
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.named), std::string::npos) << log;
        // The copy holds the whole text, including the settings that were understood.
        EXPECT_EQ(read_text(folder / "general.json.kept"), c.text);
        const std::vector<std::string> notices = platform::take_file_notices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find("does not understand"), std::string::npos) << notices[0];
        // The values are 30, 31 and 32, so the file must end with 32. By the third save the backup
        // holds an earlier save as well, and the user's original text lives only in the kept copy.
        for (int save = 0; save < 3; ++save) {
            cfg.set_option_value("rumble_strength", 30.0 + save);
            ASSERT_TRUE(cfg.save_config());
        }
        EXPECT_EQ(read_text(folder / "general.json.kept"), c.text) << "the kept copy survives every save";
        EXPECT_NE(read_text(folder / "general.json.bak"), c.text);
        EXPECT_EQ(json::parse(read_text(path))["rumble_strength"], 32);
        EXPECT_TRUE(platform::take_file_notices().empty()) << "told once";
    }
    // A file of only understood settings is not kept.
    zarn::register_data_folder(dir_);
    const fs::path path = dir_ / "general.json";
    // The lower-case "off" is understood, since choice names ignore letter case, so it is no
    // reason to keep a copy.
    write_text(path, R"({"debug_mode":true,"background_input_mode":"off","rumble_strength":3})");
    Config cfg("General", "general", false);
    add_general(cfg);
    ASSERT_TRUE(cfg.load_config());
    EXPECT_FALSE(fs::exists(dir_ / "general.json.kept"));
}

// Deeply nested or very wide JSON is refused before the parser builds it, like a damaged file.
TEST_F(ConfigFiles, NestingAndValueCountAreBounded) {
    const fs::path path = dir_ / "general.json";
    // The first text opens 100000 arrays inside each other, the second lists 200001 numbers on one
    // level. Both are well-formed JSON, so only the limits on depth and count can refuse them.
    for (const std::string& text :
         {"{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}", "{\"x\":[" + [] {
              std::string t;
              for (int i = 0; i < 200000; ++i) t += "0,";
              return t;
          }() + "0]}"}) {
        // Makes the plain name free again; with an older copy there, this round's file would be
        // set aside under a numbered name.
        fs::remove(dir_ / "general.json.damaged");
        write_text(path, text);
        testing::internal::CaptureStderr();
        Config cfg("General", "general", false);
        add_general(cfg);
        ASSERT_TRUE(cfg.load_config());
        const std::string log = testing::internal::GetCapturedStderr();
        // Either message will do, because the same loop body serves both texts and each breaks a
        // different limit.
        EXPECT_TRUE(log.find("nests deeper than 32 levels") != std::string::npos ||
                    log.find("holds more than 65536 values") != std::string::npos)
            << log;
        EXPECT_EQ(read_text(dir_ / "general.json.damaged"), text);
        zarn::config::take_load_notices();
    }
}

// The user's last good settings survive a damaged file: the saves after it never put the
// damaged text over the good backup, and a second damaged file does not replace the first.
TEST_F(ConfigFiles, ADamagedFileNeverReachesTheBackup) {
    const fs::path path = dir_ / "general.json";
    const std::string good = R"({"debug_mode":true,"player_name":"good"})";
    // Cut off in the middle of a value, as a half-written file would be.
    write_text(path, "{\"debug_mode\": tru");
    write_text(dir_ / "general.json.bak", good);
    Config cfg("General", "general", false);
    add_general(cfg);
    ASSERT_TRUE(cfg.load_config());
    EXPECT_EQ(cfg.get_option_value("player_name"), ConfigValue(std::string("good")));
    EXPECT_EQ(zarn::config::take_load_notices(),
              std::vector<std::string>{"general.json could not be read. It was kept aside: general.json as "
                                       "general.json.damaged. The settings were taken from its backup."});
    cfg.set_option_value("rumble_strength", 40.0);
    // The load moved the damaged file away, so this save finds nothing at the path to turn into a
    // backup and the good one stays.
    ASSERT_TRUE(cfg.save_config());
    EXPECT_EQ(read_text(dir_ / "general.json.bak"), good) << "the first save after the damage keeps the good backup";
    EXPECT_EQ(read_text(dir_ / "general.json.damaged"), "{\"debug_mode\": tru");
    EXPECT_EQ(json::parse(read_text(path))["rumble_strength"], 40);

    // Overwrites the file that was just saved, rumble value included, so the next load has to use
    // the backup again.
    write_text(path, "}{");
    Config again("General", "general", false);
    add_general(again);
    ASSERT_TRUE(again.load_config());
    EXPECT_EQ(again.get_option_value("player_name"), ConfigValue(std::string("good")))
        << "the backup is still the good one";
    // The second damaged file gets a number, so the first copy is not overwritten.
    EXPECT_EQ(read_text(dir_ / "general.json.damaged-2"), "}{");
    EXPECT_EQ(read_text(dir_ / "general.json.damaged"), "{\"debug_mode\": tru");
    // Leaves no notices behind for the tests that follow.
    zarn::config::take_load_notices();
}

TEST_F(ConfigFiles, ModConfigurations) {
    // This version is written into a mod's file as zarn_version, with the suffix joined on
    // directly: 1.2.3-dev.
    zarn::set_project_version({1, 2, 3, "-dev"});
    // Builds a mod's group from scratch, so a later object with the same id can get its values
    // only from the file.
    auto make = [](const std::string& id) {
        auto c = std::make_unique<Config>();
        c->set_id(id);
        c->set_mod_version("0.9.0");
        c->add_bool_option("flag", "F", "", false);
        return c;
    };
    // Accepts a document only if it names the right mod and holds its values in a storage object.
    // The types are tested before the values are used. The inner lambda copies the id, because it
    // is called after the parameter is gone.
    auto validator = [](const std::string& mod_id) {
        return [mod_id](const json& d) {
            return d.is_object() && d.contains("mod_id") && d["mod_id"].is_string() && d["mod_id"] == mod_id &&
                   d.contains("storage") && d["storage"].is_object();
        };
    };
    // Missing: the defaults stay and no file is made.
    auto fresh = make("fresh");
    EXPECT_TRUE(fresh->load_config(validator("fresh")));
    // Differs from the general group, whose load writes its defaults into a new file.
    EXPECT_FALSE(fs::exists(dir_ / "mod_config" / "fresh.json"));

    fresh->set_option_value("flag", true);
    ASSERT_TRUE(fresh->save_config());
    // A mod's values are nested under storage, with the id and both versions beside them, whereas
    // the general group puts its options at the top level.
    EXPECT_EQ(read_text(dir_ / "mod_config" / "fresh.json"), "{\n"
                                                             "    \"mod_id\": \"fresh\",\n"
                                                             "    \"mod_version\": \"0.9.0\",\n"
                                                             "    \"storage\": {\n"
                                                             "        \"flag\": true\n"
                                                             "    },\n"
                                                             "    \"zarn_version\": \"1.2.3-dev\"\n"
                                                             "}");
    auto again = make("fresh");
    EXPECT_TRUE(again->load_config(validator("fresh")));
    EXPECT_EQ(again->get_option_value("flag"), ConfigValue(true));

    // Refused documents change nothing and leave the file alone.
    for (const char* text : {R"({"mod_id":"other","storage":{"flag":true}})", R"({"mod_id":"m","storage":[]})"}) {
        write_text(dir_ / "mod_config" / "m.json", text);
        auto m = make("m");
        // Returns false here, unlike a load of damaged text, which falls back to the defaults and
        // reports success.
        EXPECT_FALSE(m->load_config(validator("m"))) << text;
        EXPECT_FALSE(m->loaded) << text;
        EXPECT_EQ(m->get_option_value("flag"), ConfigValue(false)) << text;
        EXPECT_EQ(read_text(dir_ / "mod_config" / "m.json"), text);
    }
    // The version is shared by the whole process, so it is put back to empty.
    zarn::set_project_version({});
}

TEST_F(ConfigFiles, FailedWriteKeepsTheOldFileAndStillCallsBack) {
    Config c("General", "general", false);
    add_general(c);
    ASSERT_TRUE(c.save_config());
    const std::string before = read_text(dir_ / "general.json");
    int saves = 0;
    c.save_callback = [&] { ++saves; };
    c.set_option_value("debug_mode", true);
    {
        // The limit holds only inside this block, so the saves and reads after it can open files
        // again.
        zarn_test::NoNewFiles no_files; // the temporary file cannot be made
        EXPECT_FALSE(c.save_config());
    }
    EXPECT_EQ(platform::last_write_error(), "Too many open files");
    // The callback runs even though the write failed, so it must not be taken as proof that the
    // file is on disk.
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(read_text(dir_ / "general.json"), before);

    // Text that is not UTF-8 is written with replacement characters instead of throwing.
    c.set_option_value("player_name", std::string("bad \xFF byte"));
    EXPECT_TRUE(c.save_config());
    // The bytes EF BF BD are the UTF-8 form of U+FFFD, the replacement character, standing where
    // the single byte FF was.
    EXPECT_EQ(json::parse(read_text(dir_ / "general.json"))["player_name"], "bad \xEF\xBF\xBD byte");

    // Numbers too large for a 32-bit integer keep their whole part.
    c.set_option_value("rumble_strength", 1e12 + 0.5);
    ASSERT_TRUE(c.save_config());
    Config d("General", "general", false);
    add_general(d);
    ASSERT_TRUE(d.load_config());
    EXPECT_EQ(d.get_option_value("rumble_strength"), ConfigValue(1e12));
}

// The first start on a full disk: no settings file can be created from the defaults, and the
// user is told so once for all of them, with the system's reason; the settings still apply.
TEST_F(ConfigFiles, AFirstStartOnAFullDiskSaysTheSettingsCannotBeKept) {
    // The full disk is mounted in a child process, which also reports through its output, since
    // GoogleTest expectations that fail there would not reach the parent.
    const zarn_test::ChildOutcome outcome = zarn_test::run_in_child([this] {
        if (!zarn_test::mount_full_disk(dir_)) {
            std::printf("no full disk here\n");
            return;
        }
        zarn::config::take_save_notices();
        // Two groups fail for the same reason, to show that their names are gathered into one
        // notice.
        for (const char* id : {"general", "graphics"}) {
            Config c(id, id, false);
            add_general(c);
            c.load_config();
            // Prints 0 when no file was made, so the parent also sees that nothing was left at the
            // path.
            std::printf("%s %d; ", id, int(fs::exists(dir_ / (std::string(id) + ".json"))));
        }
        for (const std::string& text : zarn::config::take_save_notices()) std::printf("%s\n", text.c_str());
    });
    // The child can't skip the test itself, so it prints a fixed line that the parent recognizes.
    if (outcome.out == "no full disk here\n") GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(outcome.out, "general 0; graphics 0; \"general.json\" and \"graphics.json\" could not be created (No "
                           "space left on device). The settings apply until the program ends; the next start begins "
                           "from the defaults again.\n")
        << outcome.err;
    EXPECT_NE(outcome.err.find("general.json could not be created: No space left on device"), std::string::npos)
        << outcome.err;
}

// A writer killed at any moment leaves the file or its backup holding one whole version.
TEST_F(ConfigFiles, SigkillDuringWritesLeavesFileOrBackupWhole) {
    auto make = [] {
        Config c("General", "general", false);
        add_general(c);
        return c;
    };
    // Twelve rounds, each starting without a file or a backup and killing the writer at a
    // different moment.
    for (int round = 0; round < 12; ++round) {
        fs::remove(dir_ / "general.json");
        fs::remove(dir_ / "general.json.bak");
        // Used by the child to say that its first save is done. Without that signal an early kill
        // could come before any whole version existed.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Config c = make();
            c.set_option_value("player_name", std::string(200000, 'z'));
            c.save_config();
            (void)!write(ready[1], "r", 1);
            // Long values make each write take a while.
            for (int i = 0;; ++i) {
                // Each version repeats a single letter 200000 times, so a mixture of two versions
                // would show as a second letter.
                c.set_option_value("player_name", std::string(200000, char('a' + i % 26)));
                c.set_option_value("rumble_strength", double(i));
                c.save_config();
            }
        }
        char byte = 0;
        // Blocks until the child has written its byte.
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        close(ready[1]);
        // Waits from 3 ms in the first round to 58 ms in the last, so the kill falls at different
        // points of the write.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + 5 * round));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // The child loops forever, so anything but a death by signal means that it failed by
        // itself before the kill.
        ASSERT_TRUE(WIFSIGNALED(status));

        bool whole = false;
        for (const char* name : {"general.json", "general.json.bak"}) {
            // Parses without exceptions: a missing file reads as empty text and, like a broken
            // one, gives a discarded value. One such file is tolerated as long as the other is
            // whole.
            json doc = json::parse(read_text(dir_ / name), nullptr, false);
            if (doc.is_discarded() || !doc.is_object()) continue;
            const std::string s = doc.value("player_name", std::string());
            // A file that does parse must be complete; a shorter name would mean that a partial
            // version was accepted.
            ASSERT_EQ(s.size(), 200000u) << name;
            EXPECT_EQ(s.find_first_not_of(s[0]), std::string::npos) << name << ": one version only";
            whole = true;
        }
        EXPECT_TRUE(whole) << "round " << round;
        Config after = make();
        EXPECT_TRUE(after.load_config());
        // Loading after the kill must find one of the written versions. The default name "Zarn"
        // has four characters, so the length alone shows that the defaults were not used.
        EXPECT_EQ(std::get<std::string>(after.get_option_value("player_name")).size(), 200000u) << round;
    }
}

} // namespace

namespace {

// A settings file's reads at start never wait on what is at its name: a FIFO (no writer ever
// comes) is refused at once, moved aside like a damaged file, and the defaults are written.
TEST_F(ConfigFiles, AFifoAtASettingsFileIsRefusedWithoutWaiting) {
    for (const char* group : {"general", "graphics", "sound"}) {
        SCOPED_TRACE(group);
        const fs::path path = dir_ / (std::string(group) + ".json");
        // Opening a FIFO for reading normally blocks until a writer appears, so a load that simply
        // opened the path would hang here.
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        zarn::config::take_load_notices();
        testing::internal::CaptureStderr();
        Config cfg(group, group, false);
        add_general(cfg);
        ASSERT_TRUE(cfg.load_config());
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(path.string() + " could not be read: it is not a regular file"), std::string::npos) << log;
        const fs::path aside = dir_ / (std::string(group) + ".json.damaged");
        // Looks at the type of the entry without opening it, since the test itself would otherwise
        // wait on the FIFO.
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(aside))) << "moved aside, unchanged";
        EXPECT_EQ(zarn::config::take_load_notices(),
                  std::vector<std::string>{std::string(group) + ".json could not be read. It was kept aside: " + group +
                                           ".json as " + group + ".json.damaged. The defaults are used."});
        // Reading the path is possible again, because a regular file with the default of 25 has
        // taken the FIFO's place.
        EXPECT_EQ(json::parse(read_text(path))["rumble_strength"], 25) << "the defaults are written";
    }
}

// Another writer can be between its two renames while a load reads (the path missing), or can
// replace a damaged file before the load moves it: the whole file it puts there is never taken
// for the damaged one.
TEST_F(ConfigFiles, ARacingWritersWholeFileIsNeverSetAside) {
    const std::string whole = R"({"debug_mode":true,"rumble_strength":77})";
    const struct {
        // The other writer's file arrives in both cases after the load's first read has failed;
        // they differ in what that read found.
        const char* what;
        std::optional<std::string> before; // at the path when the load reads it
    } cases[] = {{"path missing while read", std::nullopt}, {"damaged file replaced", std::string("{")}};
    const fs::path path = dir_ / "general.json";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"general.json", "general.json.bak", "general.json.damaged"}) fs::remove(dir_ / name);
        if (c.before) write_text(path, *c.before);
        bool replaced = false;
        // Called between a failed read and the load's next step, which lets the test place the
        // other writer at exactly that point without threads.
        zarn::config::set_after_failed_read([&](const fs::path& file) {
            // The load may report other files as well, such as the backup, and may read the path
            // again. The write must happen once, for this path only.
            if (file != path || replaced) return;
            replaced = true;
            ASSERT_TRUE(platform::write_file_with_backup(path, whole.data(), whole.size()));
        });
        testing::internal::CaptureStderr();
        Config cfg("General", "general", false);
        add_general(cfg);
        EXPECT_TRUE(cfg.load_config());
        testing::internal::GetCapturedStderr();
        // Removed before the locals it refers to go out of scope.
        zarn::config::set_after_failed_read({});
        EXPECT_TRUE(replaced);
        EXPECT_EQ(read_text(path), whole) << "the other writer's file stays in place";
        EXPECT_FALSE(fs::exists(dir_ / "general.json.damaged"));
        if (c.before) {
            // The other writer's save turned the damaged text into the backup. The load then finds
            // the damage there and sets it aside under the backup's name, while the new file
            // stays.
            EXPECT_EQ(read_text(dir_ / "general.json.bak.damaged"), *c.before);
        }
    }
}

} // namespace
