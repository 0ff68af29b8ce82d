/*
 * Checks how the controls file is loaded and saved, using real files in a temporary folder. Most
 * tests write a document, load it into a freshly reset input state, and then look at the profiles,
 * bindings and controller links that came out. Damaged input has to leave usable controls and a
 * notice on stderr, which is captured around the load. Others follow the companions of the file:
 * ".bak" holds the previous good save, and ".kept" holds a file that could not be read in full.
 * The last test kills a process in the middle of saving.
 */
#include "helpers.hpp"

#include "zarn_test/hostile_files.hpp"
#include "zarninput/controls_json.hpp"

#include <nlohmann/json.hpp>

#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace zarninput::test {
namespace {

namespace fs = std::filesystem;

class ControlsFile : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        // A folder of each test's own (a repeated one too): the files' notices are told once a path
        // in a process, so a path an earlier test had told of would keep this test's notice back.
        static int tests = 0;
        dir_ =
            fs::temp_directory_path() / ("controls_test_" + std::to_string(::getpid()) + "_" + std::to_string(++tests));
        // A process id can come round again, so what an earlier run left under the same name is
        // cleared first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = dir_ / "controls.json";
    }
    void TearDown() override {
        fs::remove_all(dir_);
        InputTest::TearDown();
    }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next call reads it.
    void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    int kb() const { return get_sp_keyboard_profile_index(); }
    int pad() const { return get_sp_controller_profile_index(); }
    // A slot beyond the end of the default list counts as unbound.
    InputField default_of(InputDevice device, GameInput input, size_t slot) {
        const auto& list = get_default_mapping(device, input);
        return slot < list.size() ? list[slot] : InputField{};
    }

    fs::path dir_;
    fs::path path_;
};

TEST_F(ControlsFile, NoFileGivesTheBuiltInProfilesWithDefaults) {
    // The result is false because nothing was read, yet the built-in profiles are in place
    // afterwards.
    EXPECT_FALSE(load_controls(path_));
    EXPECT_EQ(find_input_profile("keyboard_sp"), 0);
    EXPECT_EQ(find_input_profile("controller_sp"), 1);
    EXPECT_EQ(get_player_profile_index(0, InputDevice::Keyboard), 0);
    EXPECT_EQ(get_player_profile_index(0, InputDevice::Controller), 1);
    // Only player 0 starts with the built-in profiles; player 1 has no keyboard profile yet.
    EXPECT_EQ(get_player_profile_index(1, InputDevice::Keyboard), -1);
    EXPECT_EQ(get_input_binding(kb(), A, 0), key(SDL_SCANCODE_SPACE));
    EXPECT_EQ(get_input_binding(pad(), C_UP, 1), button(SDL_CONTROLLER_BUTTON_RIGHTSTICK));
}

TEST_F(ControlsFile, RoundTripKeepsProfilesBindingsAndLinks) {
    // The file does not exist yet, so this only sets up the built-in profiles.
    load_controls(path_);
    const int custom = add_input_profile("my_pad", "My Pad", InputDevice::Controller, true);
    // Starts the custom profile from the defaults, so the next line changes a single slot.
    reset_profile_bindings(custom, InputDevice::Controller);
    // A negative id, to check that the sign survives the file.
    set_input_binding(custom, A, 1, axis(-3));
    clear_input_bindings(kb(), B);
    ControllerIdentity id;
    id.serial = "S1";
    id.vendor = 0x045E;
    id.product = 0x028E;
    id.version = 0x0110;
    id.crc16 = 0xBEEF;
    // The hash covers the four numbers but not the serial, so the serial is checked separately
    // after the reload.
    id.hash = hash_controller_identity(id.vendor, id.product, id.version, id.crc16);
    set_controller_profile(id, custom);
    ASSERT_TRUE(save_controls(path_));

    std::ifstream in(path_);
    const json saved = json::parse(in);
    EXPECT_EQ(saved["version"], 3);
    EXPECT_EQ(saved.begin().key(), "controllers");
    // Cleared slots are written out as zeros. Were the input left out instead, the next load would
    // give it its defaults again.
    EXPECT_EQ(saved["profiles"][0]["mappings"]["B"],
              json::parse(R"([{"input_id":0,"input_type":0},{"input_id":0,"input_type":0}])"));
    EXPECT_EQ(saved["controllers"][0]["guid"]["crc16"], 0xBEEF);

    // Empties the state in memory, so everything checked from here on comes from the file.
    detail::reset_input_state();
    ASSERT_TRUE(load_controls(path_));
    // Profiles come back in the order they were saved in, so the index is the same as before.
    EXPECT_EQ(find_input_profile("my_pad"), custom);
    EXPECT_EQ(get_input_profile_name(custom), "My Pad");
    EXPECT_EQ(get_custom_profiles(InputDevice::Controller), std::vector<int>{custom});
    EXPECT_EQ(get_input_binding(custom, A, 1), axis(-3));
    EXPECT_EQ(get_input_binding(kb(), B, 0), InputField{});
    EXPECT_EQ(find_known_controller(id), 0);
    EXPECT_EQ(detail::profiles().known[0].profile, custom);
    EXPECT_EQ(detail::profiles().known[0].identity.serial, "S1");

    // Saving again writes the same text, and the first file became the backup.
    const std::string first = [&] {
        std::ifstream f(path_);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }();
    ASSERT_TRUE(save_controls(path_));
    const std::string second = [&] {
        std::ifstream f(path_);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }();
    // Loading and saving without a change must not alter a byte.
    EXPECT_EQ(first, second);
    EXPECT_TRUE(fs::exists(path_.string() + ".bak"));
}

TEST_F(ControlsFile, LegacyAndPartialMappings) {
    // Without a version the file is read in the older layout, with the mappings directly under
    // "keyboard" and "controller". Ids that are not integers are converted: 9.7 becomes 9 and true
    // becomes 1.
    write(path_, R"({"keyboard": {"A": [{"input_type": 1, "input_id": 9.7}]},
                     "controller": {"B": [{"input_type": 3, "input_id": true}, {"input_type": 3, "input_id": 2}, {"input_type": 3, "input_id": 5}]}})");
    EXPECT_TRUE(load_controls(path_));
    EXPECT_EQ(get_input_binding(kb(), A, 0), key(9)) << "fractions truncate";
    EXPECT_EQ(get_input_binding(kb(), A, 1), InputField{}) << "slot 1 keeps its value";
    // START is not in the file, so it keeps its default.
    EXPECT_EQ(get_input_binding(kb(), START, 0), default_of(InputDevice::Keyboard, START, 0));
    EXPECT_EQ(get_input_binding(pad(), B, 0), button(1)) << "a boolean id";
    EXPECT_EQ(get_input_binding(pad(), B, 1), button(2)) << "the third element is ignored";
}

// A device may be given by name or by number, but a profile with no device is dropped. Of the two
// links only the one to "gp" remains, because no profile has the key "none".
TEST_F(ControlsFile, VersionedFileMissingAnInputTakesItsDefaultsOnly) {
    write(path_, R"({"version": 3, "profiles": [
        {"key": "keyboard_sp", "name": "x", "device": "Keyboard", "custom": false,
         "mappings": {"B": [{"input_type": 0, "input_id": 0}, {"input_type": 1, "input_id": 5}]}},
        {"key": "gp", "name": "Gamepad one", "device": "Gamepad", "mappings": {}},
        {"key": "num", "name": "Numbered", "device": 7, "mappings": {}},
        {"key": "nodev", "name": "No device", "mappings": {}}],
      "controllers": [{"guid": {"serial": "", "vendor": 1, "product": 2, "version": 3, "crc16": 4}, "profile": "gp"},
                      {"guid": {"serial": "", "vendor": 9, "product": 9, "version": 9, "crc16": 9}, "profile": "none"}]})");
    EXPECT_TRUE(load_controls(path_));
    EXPECT_EQ(get_input_profile_name(kb()), "Keyboard (SP)") << "an existing key keeps its name";
    // Type 0 is a stored choice to leave the slot unbound, so the default does not replace it.
    EXPECT_EQ(get_input_binding(kb(), B, 0), InputField{}) << "stored unbound slot";
    EXPECT_EQ(get_input_binding(kb(), B, 1), key(5));
    EXPECT_EQ(get_input_binding(kb(), A, 0), key(SDL_SCANCODE_SPACE)) << "missing input: defaults";
    EXPECT_GE(find_input_profile("gp"), 0);
    EXPECT_GE(find_input_profile("num"), 0);
    EXPECT_EQ(find_input_profile("nodev"), -1);
    ControllerIdentity linked;
    // Only the hash is filled in, which is enough to find the link.
    linked.hash = hash_controller_identity(1, 2, 3, 4);
    EXPECT_GE(find_known_controller(linked), 0);
    EXPECT_EQ(detail::profiles().known.size(), 1u);
}

TEST_F(ControlsFile, DamagedFilesEndInAWorkingState) {
    // The profile count includes the two built-in ones, so 2 means that nothing from the file was
    // added.
    struct Row {
        const char* what;
        std::string text;
        bool result;
        // True for rows that do not parse or are not a versioned document. The parsed version 3
        // rows have it false, even where loading fails, since none of them lists keyboard_sp.
        bool keyboard_defaults; // the built-in keyboard profile has its default bindings
        size_t profiles;
    };
    // Lists 3000 profiles, of which the table takes only enough to reach 1024 with the built-in
    // ones.
    const std::string huge = [] {
        std::string s = R"({"version":3,"controllers":[],"profiles":[)";
        for (int i = 0; i < 3000; ++i)
            s += R"({"key":"k)" + std::to_string(i) + R"(","name":"n","device":"Keyboard"},)";
        // Turns the last comma into the closing bracket, so the text is valid JSON and only its
        // length is at issue.
        s.back() = ']';
        return s + "}";
    }();
    const Row rows[] = {
        {"not JSON", "{not json", false, true, 2},
        {"truncated", R"({"version":3,"profiles":[{"key":"a","na)", false, true, 2},
        {"no profiles array", R"({"version":3,"profiles":{}})", false, false, 2},
        {"no controllers array", R"({"version":3,"profiles":[]})", false, false, 2},
        {"wrong kinds are skipped",
         R"({"version":3,"profiles":[5, {"key":1,"name":"n","device":"Keyboard"},
              {"key":"ok","name":"Ok","device":"Keyboard","custom":"yes"},
              {"key":"good","name":"Good","device":"Keyboard","mappings":{"A":[7, {"input_type":"x","input_id":1},
                 {"input_type":1e30,"input_id":1}], "B": 3}}],
            "controllers":[1, {"guid":{"serial":2},"profile":"good"}, {"guid":{}, "profile":"good"},
              {"guid":{"serial":"","vendor":"a","product":1,"version":1,"crc16":1},"profile":"good"}]})",
         true, false, 3},
        {"unknown keys", R"({"version":3,"extra":1,"profiles":[],"controllers":[],"keyboard":{}})", true, false, 2},
        {"huge array", huge, true, false, 1024},
        {"array document", "[1,2,3]", true, true, 2},
    };
    for (const Row& row : rows) {
        detail::reset_input_state();
        // The save at the end of the previous row leaves a backup, and loading from it would hide
        // the damage in this row.
        fs::remove(path_.string() + ".bak");
        write(path_, row.text);
        testing::internal::CaptureStderr();
        EXPECT_EQ(load_controls(path_), row.result) << row.what;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(get_input_binding(kb(), A, 0) == key(SDL_SCANCODE_SPACE), row.keyboard_defaults) << row.what;
        EXPECT_EQ(detail::profiles().profiles.size(), row.profiles) << row.what;
        // A notice is required where the load fails and where entries are dropped. The other rows
        // may load without one.
        if (!row.result || std::string(row.what) == "wrong kinds are skipped" ||
            std::string(row.what) == "huge array") {
            EXPECT_NE(log.find("controls.json: "), std::string::npos) << row.what;
        }
        // Whatever was read, the game can be read and the file written again.
        uint16_t buttons = 0;
        float x = 0, y = 0;
        // Reading player 0 must work whichever bindings the row left behind.
        EXPECT_TRUE(get_input(0, &buttons, &x, &y));
        EXPECT_TRUE(save_controls(path_)) << row.what;
    }
}

TEST_F(ControlsFile, ABrokenFileFallsBackToItsBackup) {
    load_controls(path_);
    // K differs from the default Space, so finding it after the reload proves that the backup was
    // read.
    set_input_binding(kb(), A, 0, key(SDL_SCANCODE_K));
    ASSERT_TRUE(save_controls(path_));
    ASSERT_TRUE(save_controls(path_));                                     // the backup now holds the same
    write(path_, "{\"version\":3,\"profiles\":[{\"key\":\"keyboard_sp\""); // cut short
    detail::reset_input_state();
    EXPECT_TRUE(load_controls(path_));
    EXPECT_EQ(get_input_binding(kb(), A, 0), key(SDL_SCANCODE_K));
}

TEST_F(ControlsFile, AFileNotReadWholeIsKeptUnchangedThroughTwoSaves) {
    std::string many = R"({"version":3,"profiles":[],"controllers":[)";
    // 1100 links go past the bound of 1024, so a save from memory would lose the rest of them.
    for (int i = 0; i < 1100; ++i) {
        many += R"({"guid":{"serial":"","vendor":)" + std::to_string(i) +
                R"(,"product":1,"version":1,"crc16":1},"profile":"keyboard_sp"},)";
    }
    many.back() = ']';
    many += "}";
    // The nested row holds 2^20 brackets each way, about 2 MiB. That is well under the size limit,
    // so the depth is what gets reported.
    const struct {
        // Also names the row's folder.
        const char* what;
        std::string text; // empty: a sparse file past the size limit
        // A part of the notice that has to appear on stderr.
        const char* reason;
    } rows[] = {
        {"more than 1024 controller links", many, "holds more than 1024 controllers"},
        {"unknown members", R"({"version":3,"profiles":[],"controllers":[],"extra":{"a":1}})",
         "members this program does not know"},
        {"not JSON", "{\"version\":3,", "is not valid JSON"},
        {"over 16 MiB", "", "is larger than 16 MiB"},
        {"an unknown device",
         R"({"version":3,"profiles":[{"key":"pad_x","name":"X","device":"Gamepad","custom":true}],"controllers":[]})",
         "for a device this program does not know"},
        {"nested deeper than the bound",
         R"({"version":3,"profiles":)" + std::string(1 << 20, '[') + std::string(1 << 20, ']') + "}",
         "nests deeper than 32 levels"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A folder per row: each file is reported once per run.
        path_ = dir_ / row.what / "controls.json";
        fs::create_directories(path_.parent_path());
        detail::reset_input_state();
        // A good backup from an earlier save.
        load_controls(path_);
        ASSERT_TRUE(save_controls(path_));
        // Makes the fresh save the backup and leaves the main path free for the row's own file.
        fs::rename(path_, path_.string() + ".bak");
        const std::string good = [&] {
            std::ifstream in(path_.string() + ".bak", std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }();
        if (row.text.empty()) {
            write(path_, "{");
            // Growing the one-byte file to 16,777,217 bytes puts it one byte over the limit
            // without writing them all.
            fs::resize_file(path_, (16u << 20) + 1);
        } else {
            write(path_, row.text);
        }
        // Measured before the load and the saves, after which this path holds a newly written
        // file.
        const uintmax_t size = fs::file_size(path_);
        detail::reset_input_state();
        testing::internal::CaptureStderr();
        load_controls(path_);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(row.reason), std::string::npos) << log;
        ASSERT_TRUE(save_controls(path_));
        {
            // The first save over a file kept aside leaves the good backup where it is.
            std::ifstream in(path_.string() + ".bak", std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), good);
        }
        // The second save has a good file to turn into the backup, and it must not overwrite the
        // kept one while doing so.
        ASSERT_TRUE(save_controls(path_));
        const fs::path kept = path_.string() + ".kept";
        ASSERT_TRUE(fs::exists(kept));
        EXPECT_EQ(fs::file_size(kept), size);
        // For the sparse file the size alone is compared; the others must match byte for byte.
        if (!row.text.empty()) {
            std::ifstream in(kept, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), row.text);
        }
    }
}

// A controls file that cannot be read at all is the user's too: moved aside, its bytes are still
// there two saves later, and the controls come from the backup meanwhile.
TEST_F(ControlsFile, AnUnreadableFileSurvivesTwoSaves) {
    load_controls(path_);
    // Unbinding B marks the saves, so controls read from them can be told from the defaults.
    clear_input_bindings(kb(), B);
    ASSERT_TRUE(save_controls(path_));
    ASSERT_TRUE(save_controls(path_)); // a backup with B unbound
    // Differs from anything save_controls writes, so a match at the end shows that these are the
    // original bytes.
    const std::string users = R"({"version":3,"profiles":[],"controllers":[{"guid":"mine"}]})";
    write(path_, users);
    {
        // The block limits the denial to the load and the two saves, so the kept file can be
        // opened for comparison afterwards.
        zarn_test::DeniedOpens denied;
        if (!denied.deny(path_)) GTEST_SKIP() << "fanotify permission events are refused here";
        detail::reset_input_state();
        testing::internal::CaptureStderr();
        // The load still succeeds, because the backup stands in for the file that cannot be
        // opened.
        EXPECT_TRUE(load_controls(path_));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("\"controls.json\" could not be read (Operation not permitted). It was moved, unchanged, "
                           "to \"controls.json.kept\"."),
                  std::string::npos)
            << log;
        EXPECT_EQ(get_input_binding(kb(), B, 0), InputField{}) << "read from the backup";
        ASSERT_TRUE(save_controls(path_));
        ASSERT_TRUE(save_controls(path_));
    }
    std::ifstream in(path_.string() + ".kept", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), users);
}

TEST_F(ControlsFile, ThousandsOfBadEntriesPrintAFewLinesAndACount) {
    std::string text = R"({"version":3,"controllers":[],"profiles":[)";
    // Each bare number is one bad profile entry and would be worth one line in the log.
    for (int i = 0; i < 5000; ++i) text += "5,";
    text.back() = ']';
    write(path_, text + "}");
    testing::internal::CaptureStderr();
    load_controls(path_);
    const std::string log = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (char c : log) lines += c == '\n';
    // Leaves room for the lines printed in full and a few more, far below one line for each entry.
    EXPECT_LT(lines, 30u) << log.substr(0, 2000);
    // 4980 of the 5000 are only counted, so 20 were printed in full.
    EXPECT_NE(log.find("controls.json: 4980 more lines like these"), std::string::npos) << log.substr(0, 2000);
}

TEST_F(ControlsFile, KilledWhileSavingLeavesTheFileOrItsBackupWhole) {
    load_controls(path_);
    // With the two built-in profiles this makes the 42 expected below, and a file long enough that
    // a kill can land while it is being written.
    for (int i = 0; i < 40; ++i) add_input_profile("p" + std::to_string(i), "P", InputDevice::Controller, true);
    ASSERT_TRUE(save_controls(path_));
    // The delay grows by 3 ms a round, from 2 ms to 23 ms, so that the kills land at different
    // points of a save.
    for (int round = 0; round < 8; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never leaves this loop, so it cannot reach TearDown and delete the folder
            // the parent is still using.
            for (;;) save_controls(path_);
        }
        ::usleep(useconds_t(2000 + round * 3000));
        ::kill(child, SIGKILL);
        // Waiting for the child makes sure that it is gone and no longer writing before the file
        // is read.
        int status = 0;
        ::waitpid(child, &status, 0);

        json document;
        // Reading must succeed after every kill. The count below then shows that the document is
        // complete and not merely valid JSON.
        ASSERT_TRUE(read_json_file(path_, document)) << "round " << round;
        EXPECT_EQ(document["profiles"].size(), 42u) << "round " << round;
    }
}

} // namespace
} // namespace zarninput::test
