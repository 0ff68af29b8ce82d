/*
 * Checks the JSON database of a replacement pack by feeding in literal texts and comparing the
 * records that come out. Text goes through three readers: the strict conversion behind parse,
 * which throws; parseReplacementDatabase, which must give the same records or the same type error;
 * and readReplacementDatabase, which keeps what it can and lists the problems. Other tests write
 * records back to text, look them up by hash, and resolve operations and shifts through filters
 * and defaults. One loads a real folder through TextureCache and pins the text on stderr.
 */
#include "textures/file_system.hpp"
#include "textures/replacement_database.hpp"
#include "textures/texture_cache.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "temp_dir.hpp"

namespace {

using json = nlohmann::json;
using Prism::ReplacementDatabase;
using Prism::ReplacementOperation;
using Prism::ReplacementShift;

// The strict route: broken syntax throws from json::parse, a value of the wrong kind throws
// json::type_error from the conversion.
ReplacementDatabase parse(const char* text) { return json::parse(text).get<ReplacementDatabase>(); }

// A missing configuration and an empty one are different cases. With none, the hash version is 5
// and the shift Half. Once the object exists, a missing hashVersion means 1, and a missing
// defaultShift follows configurationVersion: None when that is absent or 2, Half when it is 3.
// Values written in the file win, as the last row shows.
TEST(ReplacementDatabase, ConfigurationDefaultsDependOnWhatTheFileSays) {
    struct Case {
        const char* text;
        uint32_t hashVersion;
        ReplacementShift defaultShift;
    } cases[] = {
        {R"({})", 5, ReplacementShift::Half},
        {R"({"configuration": {}})", 1, ReplacementShift::None},
        {R"({"configuration": {"configurationVersion": 2}})", 1, ReplacementShift::None},
        {R"({"configuration": {"configurationVersion": 3}})", 1, ReplacementShift::Half},
        {R"({"configuration": {"hashVersion": 4, "defaultShift": "none"}})", 4, ReplacementShift::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto db = parse(c.text);
        EXPECT_EQ(db.config.hashVersion, c.hashVersion);
        EXPECT_EQ(db.config.defaultShift, c.defaultShift);
        EXPECT_EQ(db.config.defaultOperation, ReplacementOperation::Stream);
        EXPECT_EQ(db.config.autoPath, Prism::ReplacementAutoPath::Prism);
        // The version in the file only steers the defaults; the record holds 3 afterwards, even
        // for the row that says 2.
        EXPECT_EQ(db.config.configurationVersion, 3u);
        EXPECT_TRUE(db.textures.empty());
    }
    // Unknown texts become the first value of their table.
    const auto odd = parse(R"({"configuration": {"defaultOperation": "later", "autoPath": 7},
                               "textures": [{"operation": "sometimes", "shift": "quarter"}]})");
    // Unknown is not the same as absent: the text "later" gives Preload, while the rows above,
    // with no defaultOperation, give Stream.
    EXPECT_EQ(odd.config.defaultOperation, ReplacementOperation::Preload);
    EXPECT_EQ(odd.config.autoPath, Prism::ReplacementAutoPath::Prism);
    EXPECT_EQ(odd.textures[0].operation, ReplacementOperation::Preload);
    EXPECT_EQ(odd.textures[0].shift, ReplacementShift::None);
}

TEST(ReplacementDatabase, RoundTripKeepsEverything) {
    ReplacementDatabase db;
    db.config.autoPath = Prism::ReplacementAutoPath::Rice;
    db.config.defaultOperation = ReplacementOperation::Stall;
    db.config.defaultShift = ReplacementShift::None;
    db.config.hashVersion = 4;
    Prism::ReplacementTexture a;
    a.path = "tex/a";
    // The prism hash comes first, then the rice one. 0x00ab is padded to the 16 digits expected in
    // the written text below.
    a.hashes = {ReplacementDatabase::hashToString(0x00ab), "ricename#0#1"};
    Prism::ReplacementTexture b;
    b.path = "tex/b";
    b.hashes.prism = ReplacementDatabase::hashToString(0xfedcba9876543210ull);
    b.operation = ReplacementOperation::Preload;
    b.shift = ReplacementShift::Half;
    db.addReplacement(a);
    db.addReplacement(b);
    db.operationFilters = {{"tex/*", ReplacementOperation::Stream}};
    db.shiftFilters = {{"ui/?.png", ReplacementShift::None}};
    db.extraFiles = {"readme.txt", "credits/x.txt"};

    const std::string text = Prism::writeReplacementDatabase(db);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("\n    \"configuration\": {\n        \"autoPath\": \"rice\""), std::string::npos);
    const json j = json::parse(text);
    // Entry a left its operation and shift at Auto, and the writer leaves out both keys. Comparing
    // whole objects also catches a key too many.
    EXPECT_EQ(j["textures"][0],
              json::parse(R"({"path": "tex/a", "hashes": {"prism": "00000000000000ab", "rice": "ricename#0#1"}})"));
    EXPECT_EQ(j["shiftFilters"][0], json::parse(R"({"wildcard": "ui/?.png", "shift": "none"})"));

    const auto back = j.get<ReplacementDatabase>();
    EXPECT_EQ(Prism::writeReplacementDatabase(back), text);
    // Keys left out on writing read back as Auto, so a save does not turn an open choice into a
    // fixed one.
    EXPECT_EQ(back.textures[0].operation, ReplacementOperation::Auto);
    EXPECT_EQ(back.textures[0].shift, ReplacementShift::Auto);
    // This database was only read, never added to, so reading has to make its entries findable by
    // hash as well.
    EXPECT_EQ(back.getReplacement(0xfedcba9876543210ull).path, "tex/b");
    // A hash without an entry gives an empty record, not an error; the empty path is how to tell.
    EXPECT_EQ(back.getReplacement(1).path, "");
}

TEST(ReplacementDatabase, HashesTextsAndDuplicates) {
    EXPECT_EQ(ReplacementDatabase::hashToString(0x1f), "000000000000001f");
    // Reading is lenient: blanks, a 0x prefix and capitals pass, and it stops at the first
    // character that is no hex digit. With no digit at all the result is 0, just as for a real
    // hash of 0.
    EXPECT_EQ(ReplacementDatabase::stringToHash(" 0x1F"), 0x1fu);
    EXPECT_EQ(ReplacementDatabase::stringToHash("12zz"), 0x12u);
    EXPECT_EQ(ReplacementDatabase::stringToHash("nothex"), 0u);

    auto db = parse(R"({"textures": [
        {"path": "first", "hashes": {"prismv1": "00000000000000aa"}},
        {"path": "second", "hashes": {"prism": "00000000000000aa", "prismv1": "ff"}},
        {"path": "other", "hashes": {"prism": "bb"}}]})");
    EXPECT_EQ(db.textures[0].hashes.prism, "00000000000000aa");
    // The first entry got its prism hash from prismv1, so two entries claim 0xaa. The later one
    // answers; the earlier stays in the list.
    EXPECT_EQ(db.getReplacement(0xaa).path, "second");
    Prism::ReplacementTexture t;
    t.path = "third";
    t.hashes.prism = "aa";
    // Adding replaces the entry that answers for the hash and returns its index: 0xaa leads to
    // index 1, so "second" gives way and "first" is untouched. The short text aa matches the
    // padded one. A new hash, as with cc below, is appended after the three entries at index 3.
    EXPECT_EQ(db.addReplacement(t), 1u);
    EXPECT_EQ(db.textures[0].path, "first");
    EXPECT_EQ(db.textures[1].path, "third");
    t.hashes.prism = "cc";
    EXPECT_EQ(db.addReplacement(t), 3u);
}

TEST(ReplacementDatabase, FiltersAndWildcards) {
    auto db = parse(R"({"operationFilters": [{"wildcard": "*", "operation": "preload"},
                                             {"wildcard": "*.png", "operation": "stall"}],
                        "shiftFilters": [{"wildcard": "ui\\*"}]})");
    // Both patterns match, and the later one in the list decides, so a general filter has to stand
    // before its exceptions. The * also runs across the slash.
    EXPECT_EQ(db.resolveOperation("a/b.png", ReplacementOperation::Auto), ReplacementOperation::Stall);
    EXPECT_EQ(db.resolveOperation("a/b.dds", ReplacementOperation::Auto), ReplacementOperation::Preload);
    // An explicit value is returned as it is, although both filters match.
    EXPECT_EQ(db.resolveOperation("a/b.png", ReplacementOperation::Stream), ReplacementOperation::Stream);
    db.operationFilters.clear();
    EXPECT_EQ(db.resolveOperation("a/b.png", ReplacementOperation::Auto), ReplacementOperation::Stream);
    // Reading turns the backslash of the pattern into a slash, the separator used in the paths.
    EXPECT_EQ(db.shiftFilters[0].wildcard, "ui/*");
    // With None as the default, the Half expected next can only come from the filter, whose
    // missing shift key reads as Half.
    db.config.defaultShift = ReplacementShift::None;
    EXPECT_EQ(db.resolveShift("ui/x.dds", ReplacementShift::Auto), ReplacementShift::Half);
    EXPECT_EQ(db.resolveShift("tex/x.dds", ReplacementShift::Auto), ReplacementShift::None);

    // The whole path has to match, letter case included. A ? needs exactly one character, a * may
    // stand for none. For abcbd against a*b? the first b is the wrong one: ? would take c and
    // leave bd over, so the star has to grow to bc before b and d fit.
    struct Case {
        const char* path;
        const char* pattern;
        bool match;
    } cases[] = {
        {"ab", "a*b", true},  {"axxb", "a*b", true}, {"axxbx", "a*b", false},   {"", "?", false},
        {"", "", true},       {"", "**", true},      {"a*c", "a*c", true},      {"abcbd", "a*b?", true},
        {"abc", "ab", false}, {"ab", "abc", false},  {"Tex/A", "tex/a", false}, {"aXbXc", "a*c", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Prism::wildcardMatch(c.path, c.pattern), c.match) << c.path << " ~ " << c.pattern;
    }
}

TEST(ReplacementDatabase, ResolvedValuesFollowChangedFilters) {
    ReplacementDatabase db;
    Prism::ReplacementResolvedPathMap paths;
    // Entry 1 holds an earlier result, Stream and Half, beside the Auto it came from. Keeping that
    // Auto is what allows resolving again once the filters have changed.
    paths[1] = {0,
                1,
                "a.png",
                ReplacementOperation::Stream,
                ReplacementOperation::Auto,
                ReplacementShift::Half,
                ReplacementShift::Auto};
    paths[2] = {0,
                2,
                "b.png",
                ReplacementOperation::Stall,
                ReplacementOperation::Stall,
                ReplacementShift::None,
                ReplacementShift::None};
    db.operationFilters = {{"*.png", ReplacementOperation::Preload}};
    db.shiftFilters = {{"*", ReplacementShift::None}};
    db.resolveOperations(paths);
    db.resolveShifts(paths);
    EXPECT_EQ(paths[1].operation, ReplacementOperation::Preload);
    EXPECT_EQ(paths[1].shift, ReplacementShift::None);
    // b.png matches *.png too, yet keeps Stall because its own value is explicit.
    EXPECT_EQ(paths[2].operation, ReplacementOperation::Stall);
}

TEST(ReplacementDatabase, StrictReadingRaisesTypeErrors) {
    // A fraction beyond the field's range has no value to convert to.
    for (const char* text :
         {R"([])", R"({"textures": {}})", R"({"textures": [{"path": 3}]})",
          R"({"configuration": {"hashVersion": "5"}})", R"({"extraFiles": [1]})",
          R"({"configuration": {"hashVersion": 1e20}})", R"({"configuration": {"configurationVersion": -2.5}})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parse(text), json::type_error);
    }
}

// Read entry by entry, a database gives what from_json gives from the whole parsed document: the
// same records, or the same type error. Keys given twice count by their last value, and what the
// records do not read (unknown keys, containers where a text belongs) is never built.
TEST(ReplacementDatabase, ReadingEntryByEntryMatchesTheWholeDocument) {
    // Sound and broken documents are mixed, and some keys are repeated: a bad textures list before
    // a good one, a good one before a 5, a path given twice. A reader taking values as they arrive
    // has to drop what the earlier key gave, its error included.
    const char* const texts[] = {
        R"({})",
        R"({"configuration": {"configurationVersion": 2, "hashVersion": 4, "junk": [[1, 2], {"a": []}]}})",
        R"({"configuration": {"hashVersion": true, "configurationVersion": 3.7, "autoPath": "rice"}})",
        R"({"configuration": {"hashVersion": 4294967295.5}})",
        R"({"configuration": {"hashVersion": -0.5, "configurationVersion": -1}})",
        R"({"textures": [{"path": "a", "hashes": {"prism": "01", "x": {"deep": [1, 2]}}, "extra": {"y": 1}},
                         {"path": "b", "hashes": {"prismv1": "02"}, "operation": "stall", "shift": "none"},
                         {"path": "p", "path": "q", "operation": {"x": 1}}]})",
        R"({"textures": [{"path": 3}], "textures": [{"path": "later"}]})",
        R"({"textures": [{"path": "first"}], "textures": 5})",
        R"({"textures": [{"path": [1, 2]}]})",
        R"({"textures": [{"path": "ok"}, {"hashes": [1]}, {"path": 4}]})",
        R"({"textures": ["junk"]})",
        R"({"textures": {"a": 1}})",
        R"({"textures": null})",
        R"({"configuration": 5})",
        R"({"textures": 7, "configuration": {"hashVersion": "5"}})",
        R"({"extraFiles": ["a", {"b": 1}]})",
        R"({"extraFiles": ["a", "b"], "operationFilters": [{"wildcard": "x\\y", "operation": "preload"}],
            "shiftFilters": [{"wildcard": "*", "shift": 1}], "unknown": {"deep": [[[]]]}})",
        R"([])",
        R"("text")",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        ReplacementDatabase streamed, whole;
        std::string streamedError, wholeError;
        try {
            EXPECT_TRUE(Prism::parseReplacementDatabase(text, streamed));
        } catch (const json::type_error& e) {
            streamedError = e.what();
        }
        try {
            whole = parse(text);
        } catch (const json::type_error& e) {
            wholeError = e.what();
        }
        EXPECT_EQ(streamedError, wholeError);
        // When parse throws, whole is never assigned, so for the broken texts this requires
        // streamed to look like a fresh database too.
        EXPECT_EQ(Prism::writeReplacementDatabase(streamed), Prism::writeReplacementDatabase(whole));
        // Compared on its own, because equal text does not prove that both readers index the
        // hashes alike.
        EXPECT_EQ(streamed.tableHashMap, whole.tableHashMap);
    }
    // Text that is not JSON returns false instead of throwing, and the target keeps what it held.
    ReplacementDatabase untouched;
    untouched.extraFiles = {"kept"};
    EXPECT_FALSE(Prism::parseReplacementDatabase(R"({"textures": [)", untouched));
    EXPECT_FALSE(Prism::parseReplacementDatabase("", untouched));
    EXPECT_EQ(untouched.extraFiles, std::vector<std::string>{"kept"});
}

// What a pack's database could not give is said in one line, and the pack loads on without it.
TEST(ReplacementDatabase, APackDatabaseThatCannotBeUsedIsNamedInOneLine) {
    // The failures differ in kind. Broken syntax gets a message naming the pack's file, while a
    // wrong type and a number too large pass on the JSON library's own message. Hash version 6 is
    // refused without a line.
    const struct {
        const char* text;
        bool loaded;
        const char* line;
    } cases[] = {
        {R"({"textures": [{"path": "a", "hashes": {"prism": "0a"}}]})", true, ""},
        {R"({"textures": [{"path": "a"})", false,
         "[prism][pack] prism.json is not valid JSON; the pack's database is not used\n"},
        {R"({"textures": [{"path": 1}]})", false,
         "JSON parsing error: [json.exception.type_error.302] type must be string, but is number\n"},
        {R"({"configuration": {"hashVersion": 6}})", false, ""},
        {R"({"configuration": {"hashVersion": 1e999}})", false,
         "JSON parsing error: [json.exception.out_of_range.406] number overflow parsing '1e999'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Prism::test::TempDir dir;
        dir.file("prism.json", c.text);
        // The database says "a" without an extension; this file is what the entry has to be
        // resolved to.
        dir.file("a.png", "picture");
        Prism::FileSystemDirectory pack(dir.path());
        ReplacementDatabase db;
        Prism::ReplacementResolvedPathMap resolved;
        Prism::ReplacementRequestedPathSet preload;
        testing::internal::CaptureStderr();
        EXPECT_EQ(Prism::TextureCache::loadPackDatabase(pack, 2, db, resolved, preload), c.loaded);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        // A refused database must leave the map empty. The assertion also stops the test before
        // at() could throw on a missing entry.
        ASSERT_EQ(resolved.size(), c.loaded ? 1u : 0u);
        if (c.loaded) {
            EXPECT_EQ(resolved.at(0xa).relativePath, "a.png");
        }
    }
}

// A damaged database keeps every entry it could read; each one left out is reported.
TEST(ReplacementDatabase, DamagedDatabasesKeepWhatCanBeRead) {
    struct Case {
        const char* text;
        bool readable;
        size_t textures;
        size_t problems;
    } cases[] = {
        {R"({"textures": [{"path": "a", "hashes": {"prism": "01"}}, {"path": 3}, "junk",
                          {"path": "c", "hashes": {"prism": "03"}}]})",
         true, 2, 2},
        {R"({"textures": [{"path": "a", "hashes": {"prism": 1}}]})", true, 0, 1},
        {R"({"configuration": {"hashVersion": "5"}, "textures": [{"path": "a"}]})", true, 1, 1},
        {R"({"configuration": [], "textures": [{"path": "a"}], "extraFiles": ["x", 2]})", true, 1, 2},
        // A shift given as a number is not an error: it reads as the first value.
        {R"({"textures": 5, "shiftFilters": [{"shift": 2}], "operationFilters": [{"wildcard": "*"}, 7]})", true, 0, 2},
        {R"({"textures": [{"path": "a"})", false, 0, 1},
        {R"([{"path": "a"}])", false, 0, 1},
        {"", false, 0, 1},
    };
    // Damage is confined to the entry or section it sits in. A numeric hash drops its whole
    // texture, and a bad hashVersion is one problem while the textures beside it stay. Cut-off
    // text or a list at the root yields one problem and no textures.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ReplacementDatabase db;
        std::vector<std::string> problems;
        EXPECT_EQ(Prism::readReplacementDatabase(c.text, db, problems), c.readable);
        EXPECT_EQ(db.textures.size(), c.textures);
        EXPECT_EQ(problems.size(), c.problems);
        EXPECT_EQ(db.config.configurationVersion, 3u);
    }
    ReplacementDatabase db;
    std::vector<std::string> problems;
    ASSERT_TRUE(Prism::readReplacementDatabase(cases[0].text, db, problems));
    // c is the fourth item in the file but the second one kept, so the look-up has to go by
    // positions after the dropping.
    EXPECT_EQ(db.getReplacement(3).path, "c");
    // Problems name the position in the file, counted from 0 with the damaged entries included.
    EXPECT_NE(problems[0].find("textures[1]"), std::string::npos);
    EXPECT_NE(problems[1].find("textures[2]"), std::string::npos);
}

} // namespace
