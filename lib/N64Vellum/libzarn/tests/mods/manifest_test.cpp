/*
 * Drives the manifest parser with JSON text and checks the returned code, the detail string, the
 * filled manifest and the option store. Most manifest tests start from one valid JSON object,
 * change a key or two, dump it back to text and send it through the small parse helper, so a
 * failure points at the changed key. Other tests feed the parser raw text, to reach the checks
 * made before any field is looked at. The last two go straight to the dependency-string grammar
 * and to the stream reader, which is laxer about trailing text than the manifest parser.
 */
#include "zarn/config/config.hpp"
#include "zarn/mods/manifest.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <unistd.h>

namespace {

using namespace zarn::mods;
using nlohmann::json;

// Holds just the six keys whose removal is an error, so erasing one of them gives exactly one
// fault. The text is parsed anew on every call, which lets a test alter its own copy freely.
json base_manifest() {
    return json::parse(R"({
        "game_id": "krv64", "id": "my_mod", "display_name": "My Mod",
        "version": "1.2.3", "authors": ["A", "B"], "minimum_zarn_version": "0.1.0"})");
}

// The vector has no terminating null, so the parser has to go by the size. An empty string gives
// an empty vector, which the document-level cases use as an empty file.
std::vector<char> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// With config left null, options in the manifest have no store to go to, and the rules between
// them are not checked.
ModOpenError parse(const std::string& text, ModManifest& m, std::string& detail,
                   zarn::config::Config* config = nullptr) {
    return parse_mod_manifest(m, bytes_of(text), detail, config);
}

// Each row breaks or varies a single key, so the expected code and detail can come from that key
// alone. Rows expecting Good mark the edge of a rule: an empty authors array passes, while an
// array with a number in it does not.
TEST(ModManifest, FieldCases) {
    // Each case sets (or, with value null-pointer, removes) one key of a valid manifest.
    struct Case {
        const char* key;
        // JSON text, not a plain string: "null" sets the key to a JSON null, which is a type
        // error, while a null pointer removes the key, which for a required key is a missing
        // field. A string value therefore carries its own quotes, as in "1.2".
        const char* value;
        ModOpenError code;
        // Names the key for a missing or mistyped field, but holds the refused text itself for a
        // bad version or dependency string. Faults inside config_schema name the inner key, such
        // as "options" or "type".
        const char* detail;
    };
    const Case cases[] = {
        {"game_id", nullptr, ModOpenError::MissingManifestField, "game_id"},
        {"game_id", "5", ModOpenError::IncorrectManifestFieldType, "game_id"},
        {"id", nullptr, ModOpenError::MissingManifestField, "id"},
        {"id", "null", ModOpenError::IncorrectManifestFieldType, "id"},
        {"display_name", nullptr, ModOpenError::MissingManifestField, "display_name"},
        {"description", "null", ModOpenError::IncorrectManifestFieldType, "description"},
        {"short_description", "[]", ModOpenError::IncorrectManifestFieldType, "short_description"},
        {"version", nullptr, ModOpenError::MissingManifestField, "version"},
        {"version", "123", ModOpenError::IncorrectManifestFieldType, "version"},
        {"version", R"("1.2")", ModOpenError::InvalidVersionString, "1.2"},
        {"version", R"("1.2.")", ModOpenError::InvalidVersionString, "1.2."},
        {"version", R"("1.2.3beta")", ModOpenError::InvalidVersionString, "1.2.3beta"},
        {"version", R"("1.2.3.4")", ModOpenError::InvalidVersionString, "1.2.3.4"},
        {"version", R"("70000.0.0")", ModOpenError::InvalidVersionString, "70000.0.0"},
        {"version", R"("-1.2.3")", ModOpenError::InvalidVersionString, "-1.2.3"},
        {"version", R"("1.2.3+build.5")", ModOpenError::Good, ""},
        {"authors", nullptr, ModOpenError::MissingManifestField, "authors"},
        {"authors", "[]", ModOpenError::Good, ""},
        {"authors", R"(["A", 1])", ModOpenError::IncorrectManifestFieldType, "authors"},
        {"authors", R"("A")", ModOpenError::IncorrectManifestFieldType, "authors"},
        {"minimum_zarn_version", nullptr, ModOpenError::MissingManifestField, "minimum_zarn_version"},
        {"minimum_zarn_version", R"("1.0")", ModOpenError::InvalidMinimumZarnVersionString, "1.0"},
        {"enabled_by_default", "1", ModOpenError::IncorrectManifestFieldType, "enabled_by_default"},
        {"custom_gamemode", R"("yes")", ModOpenError::IncorrectManifestFieldType, "custom_gamemode"},
        {"dependencies", R"("a")", ModOpenError::IncorrectManifestFieldType, "dependencies"},
        {"dependencies", R"(["9lives"])", ModOpenError::InvalidDependencyString, "9lives"},
        {"dependencies", R"(["ok", "my-mod"])", ModOpenError::InvalidDependencyString, "my-mod"},
        {"optional_dependencies", R"([""])", ModOpenError::InvalidDependencyString, ""},
        {"optional_dependencies", R"([null])", ModOpenError::IncorrectManifestFieldType, "optional_dependencies"},
        {"native_libraries", "[]", ModOpenError::IncorrectManifestFieldType, "native_libraries"},
        {"native_libraries", R"({"lib": "f"})", ModOpenError::IncorrectManifestFieldType, "native_libraries"},
        {"native_libraries", R"({"lib": ["f", 2]})", ModOpenError::IncorrectManifestFieldType, "native_libraries"},
        {"native_libraries", R"({"lib": []})", ModOpenError::Good, ""},
        // A library name is joined to the mod's folder: one plain component only.
        {"native_libraries", R"({"../evil": ["f"]})", ModOpenError::IncorrectManifestFieldType, "native_libraries"},
        {"native_libraries", R"({"sub/lib": ["f"]})", ModOpenError::IncorrectManifestFieldType, "native_libraries"},
        {"native_libraries", R"({"sub\\lib": ["f"]})", ModOpenError::IncorrectManifestFieldType, "native_libraries"},
        {"native_libraries", R"({"..": ["f"]})", ModOpenError::IncorrectManifestFieldType, "native_libraries"},
        {"native_libraries", R"({"": ["f"]})", ModOpenError::IncorrectManifestFieldType, "native_libraries"},
        {"native_libraries", R"({"c:lib": ["f"]})", ModOpenError::IncorrectManifestFieldType, "native_libraries"},
        {"config_schema", "[]", ModOpenError::IncorrectManifestFieldType, "config_schema"},
        {"config_schema", "{}", ModOpenError::MissingConfigSchemaField, "options"},
        {"config_schema", R"({"options": {}})", ModOpenError::IncorrectManifestFieldType, "options"},
        {"config_schema", R"({"options": [{"id":"a","name":"A","type":"Nope"}]})",
         ModOpenError::IncorrectConfigSchemaType, "type"},
        {"config_schema", R"({"options": [{"id":"a","name":"A","type":"Enum","options":["x","X"]}]})",
         ModOpenError::DuplicateEnumStrings, "options"},
        {"config_schema", R"({"options": [{"id":"a","name":"A","type":"Enum","default":"x"}]})",
         ModOpenError::InvalidConfigSchemaDefault, "default"},
        {"config_schema", R"({"options": [{"name":"A","type":"Bool"}]})", ModOpenError::MissingConfigSchemaField, "id"},
        {"config_schema",
         R"({"options": [{"id":"a","name":"A","type":"Bool","disabled_from":{"id":"zz","matches":true}}]})",
         ModOpenError::InvalidDisableOptionDependency, "disabled_from"},
        {"config_schema", R"({"options": [{"id":"a","name":"A","type":"Bool","hidden_from":{"id":"a","matches":1}}]})",
         ModOpenError::InvalidHiddenOptionDependency, "hidden_from"},
        // The mod id names files later on: it must be one plain path component, nothing more.
        {"id", R"("../escape")", ModOpenError::InvalidManifestSchema, "id"},
        {"id", R"("..")", ModOpenError::InvalidManifestSchema, "id"},
        {"id", R"("a/b")", ModOpenError::InvalidManifestSchema, "id"},
        {"id", R"("a\\b")", ModOpenError::InvalidManifestSchema, "id"},
        {"id", R"("c:d")", ModOpenError::InvalidManifestSchema, "id"},
        {"id", R"("a\u0000b")", ModOpenError::InvalidManifestSchema, "id"},
        {"id", R"("")", ModOpenError::InvalidManifestSchema, "id"},
        {"id", R"(".")", ModOpenError::InvalidManifestSchema, "id"},
        {"id", R"("_Mod9")", ModOpenError::Good, ""},
        {"id", R"("my-mod")", ModOpenError::Good, ""},
        {"id", R"("my.mod")", ModOpenError::Good, ""},
        {"id", R"("Mod 2")", ModOpenError::Good, ""},
        {"id", R"("...")", ModOpenError::Good, ""},
        {"unknown", R"({"anything": null})", ModOpenError::Good, ""},
    };
    for (const auto& c : cases) {
        json j = base_manifest();
        // The pointer has to be tested first, since json::parse cannot be given a null one.
        if (c.value == nullptr)
            j.erase(c.key);
        else
            j[c.key] = json::parse(c.value);
        // Manifest, detail and store are new for every row, so nothing a failed parse left half
        // filled can reach the next one.
        ModManifest m;
        std::string detail;
        zarn::config::Config config;
        // The store is passed in all rows because the disabled_from and hidden_from rules are
        // checked only when there is one. Without it those two rows would come back Good.
        EXPECT_EQ(parse(j.dump(), m, detail, &config), c.code) << c.key << " = " << (c.value ? c.value : "<absent>");
        // What detail holds after success is not part of the contract, so it is compared for
        // failures only.
        if (c.code != ModOpenError::Good) {
            EXPECT_EQ(detail, c.detail) << c.key;
        }
    }
}

// Separates two kinds of failure: text that is not strict JSON, and valid JSON whose top level is
// not an object. The empty object passes both checks and then fails on a required field.
TEST(ModManifest, DocumentLevelFailures) {
    struct Case {
        const char* text;
        ModOpenError code;
    };
    // Comments and trailing text are refused here, so a manifest has to be one strict JSON value
    // from its first byte to its last.
    const Case cases[] = {
        {"", ModOpenError::FailedToParseManifest},
        {"{", ModOpenError::FailedToParseManifest},
        {"{} trailing", ModOpenError::FailedToParseManifest},
        {R"({"game_id": "krv64" /* note */})", ModOpenError::FailedToParseManifest},
        {"// c\n{}", ModOpenError::FailedToParseManifest},
        {"[]", ModOpenError::InvalidManifestSchema},
        {"\"text\"", ModOpenError::InvalidManifestSchema},
        {"{}", ModOpenError::MissingManifestField},
    };
    for (const auto& c : cases) {
        ModManifest m;
        // A marker value: failures of the whole document have no field to name and must leave the
        // caller's string as it was.
        std::string detail = "kept";
        EXPECT_EQ(parse(c.text, m, detail), c.code) << c.text;
        // The missing-field row is left out because it does write detail, with the name of the
        // field.
        if (c.code != ModOpenError::MissingManifestField) {
            EXPECT_EQ(detail, "kept") << c.text;
        }
    }
}

TEST(ModManifest, SizeAndNestingAreBoundedBeforeParsing) {
    // One level on either side of the limit: 65 open brackets must be refused and 64 accepted,
    // which catches an off-by-one in the depth count.
    const std::string deep = std::string(65, '[') + std::string(65, ']');
    const std::string fine = std::string(64, '[') + std::string(64, ']');
    // Brackets inside strings are text, not nesting.
    const std::string quoted = R"({"description": ")" + std::string(200, '[') + R"(\"[["})";
    EXPECT_FALSE(json_nesting_within(bytes_of(deep), kMaxManifestDepth));
    EXPECT_TRUE(json_nesting_within(bytes_of(fine), kMaxManifestDepth));
    // The escaped quote does not end the string, so the two brackets after it are text as well.
    // The only real nesting is the outer object, one level deep.
    EXPECT_TRUE(json_nesting_within(bytes_of(quoted), kMaxManifestDepth));

    std::string big = base_manifest().dump();
    // Inserted right after the opening brace and ended with a comma, so the text remains valid
    // JSON with one unknown key. The padding alone is as long as the limit, so the whole text is
    // over it and size is the only reason to refuse it.
    big.insert(1, R"("pad": ")" + std::string(kMaxManifestSize, 'x') + R"(",)");
    const struct {
        const char* what;
        std::string text;
        const char* line;
    } rows[] = {
        {"nested too deep", deep, "mod.json nests deeper than 64 levels"},
        {"too large", big, "over the 1048576-byte limit"},
    };
    for (const auto& r : rows) {
        ModManifest m;
        std::string detail;
        // Both bounds return the same code as broken JSON, so the line on stderr is what shows
        // which bound was hit.
        testing::internal::CaptureStderr();
        // Without the bounds these texts would end differently: nested arrays are valid JSON and
        // would give InvalidManifestSchema, and the padded manifest would be accepted.
        EXPECT_EQ(parse(r.text, m, detail), ModOpenError::FailedToParseManifest) << r.what;
        EXPECT_NE(testing::internal::GetCapturedStderr().find(r.line), std::string::npos) << r.what;
    }
}

TEST(ModManifest, ReadsEveryField) {
    json j = base_manifest();
    // Leading zeros are dropped and the suffix keeps its sign: 01.002.3-beta reads as 1, 2, 3 and
    // "-beta".
    j["version"] = "01.002.3-beta";
    j["description"] = "long";
    j["short_description"] = "short";
    j["enabled_by_default"] = false;
    j["custom_gamemode"] = true;
    j["dependencies"] = {"a", "a:1.0.0", "*"};
    j["optional_dependencies"] = {"_x9:2.3.4+z", "."};
    j["native_libraries"] = json::parse(R"({"zlib_b": ["f1"], "lib_a": ["g1", "g2"]})");
    ModManifest m;
    std::string detail;
    ASSERT_EQ(parse(j.dump(), m, detail), ModOpenError::Good) << detail;
    // The manifest gives one game as a string, and the parser turns it into a list with one entry.
    EXPECT_EQ(m.mod_game_ids, std::vector<std::string>{"krv64"});
    EXPECT_EQ(m.mod_id, "my_mod");
    EXPECT_EQ(m.display_name, "My Mod");
    EXPECT_EQ(m.description, "long");
    EXPECT_EQ(m.short_description, "short");
    EXPECT_EQ(m.authors, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(m.version, (zarn::Version{1, 2, 3, "-beta"}));
    EXPECT_EQ(m.minimum_zarn_version, (zarn::Version{0, 1, 0, ""}));
    EXPECT_FALSE(m.enabled_by_default);
    EXPECT_TRUE(m.custom_gamemode);

    // Required and optional dependencies share one list, the required ones first: three plus two,
    // so indexes 0 to 2 are required and 3 and 4 optional.
    ASSERT_EQ(m.dependencies.size(), 5u);
    EXPECT_EQ(m.dependencies[0].mod_id, "a");
    // A dependency without a version gets a default-made Version.
    EXPECT_EQ(m.dependencies[0].version, zarn::Version{});
    EXPECT_EQ(m.dependencies[1].version, (zarn::Version{1, 0, 0, ""}));
    EXPECT_FALSE(m.dependencies[2].optional);
    EXPECT_EQ(m.dependencies[3].mod_id, "_x9");
    EXPECT_EQ(m.dependencies[3].version, (zarn::Version{2, 3, 4, "+z"}));
    EXPECT_TRUE(m.dependencies[3].optional);
    // "a" is listed twice, at 0 and at 1. The map keeps the first, so a lookup by id finds the
    // entry without a version.
    EXPECT_EQ(m.dependencies_by_id.at("a"), 0u);
    EXPECT_EQ(m.dependencies_by_id.at("."), 4u);

    ASSERT_EQ(m.native_libraries.size(), 2u);
    // The libraries come out sorted by name, not as written, because the json type keeps object
    // keys in order.
    EXPECT_EQ(m.native_libraries[0].name, "lib_a");
    EXPECT_EQ(m.native_libraries[0].exports, (std::vector<std::string>{"g1", "g2"}));
    EXPECT_EQ(m.native_libraries[1].name, "zlib_b");
}

// Parses the six required keys alone. A mod that says nothing is enabled by default and is not a
// custom gamemode.
TEST(ModManifest, DefaultsOfOptionalFields) {
    ModManifest m;
    std::string detail;
    ASSERT_EQ(parse(base_manifest().dump(), m, detail), ModOpenError::Good);
    EXPECT_EQ(m.description, "");
    EXPECT_EQ(m.short_description, "");
    EXPECT_TRUE(m.enabled_by_default);
    EXPECT_FALSE(m.custom_gamemode);
    EXPECT_TRUE(m.dependencies.empty());
    EXPECT_TRUE(m.native_libraries.empty());
}

TEST(ModManifest, OptionsGoToTheStoreOnlyWhenGiven) {
    json j = base_manifest();
    j["config_schema"] = json::parse(R"({"options": [
        {"id":"b","name":"B","type":"Bool","hidden_from":{"id":"c","matches":true}},
        {"id":"c","name":"C","type":"Bool","default":true}]})");
    ModManifest m1;
    std::string detail;
    zarn::config::Config config;
    ASSERT_EQ(parse(j.dump(), m1, detail, &config), ModOpenError::Good) << detail;
    EXPECT_EQ(config.get_config_schema().options.size(), 2u);
    // The rule may name an option that comes later.
    config.set_option_value("c", true);
    // Option b is hidden because c now equals the rule's "matches" value, true. This shows that
    // the stored rule was tied to c and not merely accepted.
    EXPECT_TRUE(config.is_option_hidden(config.get_config_schema().option_index.at("b")));

    // Without a store a broken dependency is not even looked at.
    j["config_schema"]["options"][0]["hidden_from"]["id"] = "nothing";
    ModManifest m2;
    EXPECT_EQ(parse(j.dump(), m2, detail, nullptr), ModOpenError::Good);
    // The same text as for m2, now with a store: the rule names an option that does not exist, and
    // the parse fails.
    ModManifest m3;
    zarn::config::Config other;
    EXPECT_EQ(parse(j.dump(), m3, detail, &other), ModOpenError::InvalidHiddenOptionDependency);
}

// An id is a single "*" or ".", or a name of letters, digits and underscores that does not start
// with a digit. One colon and a full three-part version may follow. This is narrower than a mod's
// own id: "my-mod" is fine in a manifest but refused as a dependency.
TEST(DependencyString, Grammar) {
    struct Case {
        const char* text;
        bool ok;
        const char* id;
        zarn::Version version;
    };
    const Case cases[] = {
        {"*", true, "*", {}},
        {".", true, ".", {}},
        {"my_mod", true, "my_mod", {}},
        {"_x9:1.0.0", true, "_x9", {1, 0, 0, ""}},
        {"Mod:1.2.3-rc1", true, "Mod", {1, 2, 3, "-rc1"}},
        {"*:2.0.0", true, "*", {2, 0, 0, ""}},
        {"9lives", false, "", {}},
        {"my-mod", false, "", {}},
        {"", false, "", {}},
        {":1.0.0", false, "", {}},
        {"my_mod:1.0", false, "", {}},
        {"a:1.0.0:2", false, "", {}},
        {"**", false, "", {}},
        {"..", false, "", {}},
        {"a:", false, "", {}},
        {"a b", false, "", {}},
    };
    for (const auto& c : cases) {
        Dependency d;
        EXPECT_EQ(parse_dependency_string(c.text, d), c.ok) << c.text;
        // After a refusal the contents of d are unspecified here, so they are not compared.
        if (c.ok) {
            EXPECT_EQ(d.mod_id, c.id) << c.text;
            EXPECT_EQ(d.version, c.version) << c.text;
        }
    }
}

// Reads a single value and ignores what follows it, unlike the manifest parser. Broken text and a
// file that does not exist both give false, not an exception.
TEST(ParseJsonStream, OneValueFromAStream) {
    auto path = std::filesystem::temp_directory_path() / ("json_stream_" + std::to_string(::getpid()));
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(path) << R"({"a": 1} trailing text)";
    json out;
    EXPECT_TRUE(parse_json_stream(std::ifstream(path), out));
    EXPECT_EQ(out["a"], 1);
    std::ofstream(path) << "{broken";
    EXPECT_FALSE(parse_json_stream(std::ifstream(path), out));
    std::filesystem::remove(path);
    EXPECT_FALSE(parse_json_stream(std::ifstream(path), out));
}

} // namespace
