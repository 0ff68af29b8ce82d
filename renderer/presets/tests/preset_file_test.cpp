// Preset files from outside: what reads whole is kept, the rest reported; saving keeps a backup.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "prism/presets/preset_file.hpp"

namespace Prism {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Owns the four libraries for a test. The view holds pointers into this object, so it must outlive
// each call that uses the view.
struct Libraries {
    DrawCallPresets drawCalls;
    LightsLibrary lights;
    MaterialLibrary materials;
    SceneLibrary scenes;
    PresetLibraries view() { return {&drawCalls, &lights, &materials, &scenes}; }
};

// Searches for a fragment because the problem texts include messages of the JSON library, whose
// full wording the tests do not fix.
bool mentions(const PresetFileReport& report, const std::string& part) {
    for (const std::string& p : report.problems)
        if (p.find(part) != std::string::npos) return true;
    return false;
}

// One file mixes good and bad presets in every section. A bad preset costs just itself: its
// neighbours are still read, and an entry of the same name already in the library is left alone.
TEST(PresetFile, KeepsWhatReadsAndReportsTheRest) {
    Libraries libs;
    libs.materials["broken"].lightScale = 42; // an earlier good one stays when the file's fails
    libs.scenes["night"].tonemapExposure = 9; // and one the file reads whole is replaced
    const PresetFileReport report = readPresetLibraries(R"({
        "drawCalls": {"ok": {"enabled": true, "materialPresetName": "shiny"},
                      "half": {"enabled": true, "key": {"combineL": 1}, "mask": {"attribute": "all"}}},
        "lights": {"none": {"enabled": true}, "bad": 5},
        "materials": {"shiny": {"enabled": true, "description": {"uvDetailScale": 2}},
                      "nodesc": {"enabled": true},
                      "broken": {"description": {"specularColor": [1]}}},
        "scenes": {"night": {"tonemapExposure": 0.5}},
        "extra": {}
    })",
                                                        libs.view());
    EXPECT_TRUE(report.parsed);
    // The four are "ok", "none", "shiny" and "night". The five problems are "half", "bad",
    // "nodesc", "broken" and the unknown section.
    EXPECT_EQ(report.presetsRead, 4u);
    EXPECT_EQ(report.problems.size(), 5u);
    EXPECT_TRUE(mentions(report, R"(drawCalls "half": [json.exception.type_error)"));
    EXPECT_TRUE(mentions(report, R"(lights "bad")"));
    EXPECT_TRUE(mentions(report, R"(materials "nodesc": incomplete preset)"));
    EXPECT_TRUE(mentions(report, R"(materials "broken": [json.exception.out_of_range)"));
    EXPECT_TRUE(mentions(report, R"(unknown section "extra")"));
    EXPECT_EQ(libs.drawCalls.count("half"), 0u); // a half-read preset could match every call
    EXPECT_EQ(libs.drawCalls.at("ok").materialPresetName, "shiny");
    EXPECT_TRUE(libs.lights.at("none").enabled); // an empty lights preset, as the writer leaves it
    EXPECT_EQ(libs.materials.at("shiny").attributes.uvDetailScale, 2.0f);
    // The failed read of "broken" must not reach the library, so the value set before loading is
    // still there.
    EXPECT_EQ(libs.materials.at("broken").lightScale, 42.0f);
    EXPECT_EQ(libs.materials.count("nodesc"), 0u);
    EXPECT_EQ(libs.scenes.at("night").tonemapExposure, 0.5f);
}

// Text that is cut off, whose top level is not an object, or that exceeds the size limit counts as
// not parsed, yields a single problem and leaves the libraries alone.
TEST(PresetFile, BadFilesChangeNothing) {
    // Must live as long as the loop, since the string_view made from it does not own the
    // characters.
    const std::string tooLarge(kMaxPresetFileBytes + 1, ' ');
    for (std::string_view text : {std::string_view("{\"scenes\": {"), std::string_view("[]"), std::string_view("7"),
                                  std::string_view(tooLarge)}) {
        Libraries libs;
        libs.scenes["kept"] = PresetScene{};
        const PresetFileReport report = readPresetLibraries(text, libs.view());
        EXPECT_FALSE(report.parsed);
        EXPECT_EQ(report.problems.size(), 1u);
        EXPECT_EQ(libs.scenes.size(), 1u);
    }
    Libraries libs;
    // A section of the wrong type is milder than a bad file: "lights" is reported and skipped
    // while the scene "a" is still read.
    const PresetFileReport report = readPresetLibraries(R"({"lights": [], "scenes": {"a": {}}})", libs.view());
    EXPECT_TRUE(mentions(report, "lights: not an object"));
    EXPECT_EQ(libs.scenes.size(), 1u);
}

// Goes past each cap by a known number, 266 lights in one preset and 4099 scenes, and expects the
// excess to be dropped while the rest is kept.
TEST(PresetFile, HugeListsAreCutAtTheCaps) {
    json lights = json::array();
    for (size_t i = 0; i < kMaxLightsPerPreset + 10; ++i) lights.push_back({{"name", "l" + std::to_string(i)}});
    json scenes = json::object();
    // Starting the numbers at 100000 gives all names the same length, so their sorted order is
    // also their numeric order.
    for (size_t i = 0; i < kMaxPresetsPerKind + 3; ++i) scenes["s" + std::to_string(100000 + i)] = json::object();
    // The JSON library turns a list of pairs that start with a string into an object, so the
    // nested braces build a "lights" section with one preset, "many", which holds the array.
    const json file = {{"lights", {{"many", {{"lights", lights}}}}}, {"scenes", scenes}};
    Libraries libs;
    const PresetFileReport report = readPresetLibraries(file.dump(), libs.view());
    EXPECT_EQ(libs.lights.at("many").lights.size(), kMaxLightsPerPreset);
    EXPECT_EQ(libs.scenes.size(), kMaxPresetsPerKind);
    EXPECT_TRUE(mentions(report, "10 lights beyond the first 256"));
    EXPECT_TRUE(mentions(report, "3 presets beyond the first 4096"));
    // Each cap gives one summary line, not one line per dropped entry.
    EXPECT_EQ(report.problems.size(), 2u);
}

TEST(PresetFile, SaveAndLoadThroughTheBackupScheme) {
    // The process id keeps test runs at the same time apart; a directory left by an earlier
    // process with that id is removed first.
    const fs::path dir = fs::temp_directory_path() / ("presets_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path path = dir / "presets.json";
    Libraries out;
    out.drawCalls["A"].enabled = true;
    // All 64 bits set: the value survives only if it is written and read as an unsigned integer,
    // since a double has 53 bits of precision.
    out.drawCalls["A"].key.tmemHashes[0] = 0xFFFFFFFFFFFFFFFFull;
    out.drawCalls["A"].materialPresetName = "M";
    out.materials["M"].attributes.enabledAttributes = 0x40000;
    out.lights["empty"].enabled = true;
    out.lights["one"].lights["sun"] = {LightDescription{}, true};
    out.scenes["day"] = PresetScene{};
    ASSERT_TRUE(savePresetFile(path, out.view()));
    // Makes the two saves differ, so the value read later tells whether the main file (0.9) or the
    // backup (the default) was used.
    out.scenes["day"].tonemapExposure = 0.9f;
    ASSERT_TRUE(savePresetFile(path, out.view()));
    EXPECT_TRUE(fs::exists(dir / "presets.json.bak")); // the first save

    Libraries in;
    const PresetFileReport report = loadPresetFile(path, in.view());
    EXPECT_TRUE(report.ok()) << (report.problems.empty() ? "" : report.problems[0]);
    // One draw call, one material, two lights presets and one scene.
    EXPECT_EQ(report.presetsRead, 5u);
    EXPECT_EQ(in.drawCalls.at("A").key, out.drawCalls.at("A").key);
    EXPECT_EQ(in.materials.at("M").attributes, out.materials.at("M").attributes);
    EXPECT_TRUE(in.lights.at("empty").enabled);
    EXPECT_EQ(in.lights.at("one").lights, out.lights.at("one").lights);
    EXPECT_EQ(in.scenes.at("day").tonemapExposure, 0.9f);
    // Comparing the written text also covers the fields that are not checked one by one above.
    EXPECT_EQ(writePresetLibraries(in.view()), writePresetLibraries(out.view()));

    // A missing file reads its backup; with neither there is one problem and nothing read.
    fs::remove(path);
    Libraries fromBackup;
    EXPECT_TRUE(loadPresetFile(path, fromBackup.view()).ok());
    // The backup holds the first save, made before the exposure was changed, so the default comes
    // back here and not 0.9.
    EXPECT_EQ(fromBackup.scenes.at("day").tonemapExposure, PresetScene{}.tonemapExposure);
    fs::remove(dir / "presets.json.bak");
    Libraries none;
    const PresetFileReport missing = loadPresetFile(path, none.view());
    EXPECT_FALSE(missing.parsed);
    EXPECT_EQ(missing.problems.size(), 1u);
    fs::remove_all(dir);
}

} // namespace
} // namespace Prism
