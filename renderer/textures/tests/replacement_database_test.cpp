#include "textures/replacement_database.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;
using Prism::ReplacementDatabase;
using Prism::ReplacementOperation;
using Prism::ReplacementShift;

ReplacementDatabase parse(const char* text) { return json::parse(text).get<ReplacementDatabase>(); }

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
        EXPECT_EQ(db.config.configurationVersion, 3u);
        EXPECT_TRUE(db.textures.empty());
    }
    // Unknown texts become the first value of their table.
    const auto odd = parse(R"({"configuration": {"defaultOperation": "later", "autoPath": 7},
                               "textures": [{"operation": "sometimes", "shift": "quarter"}]})");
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
    EXPECT_EQ(j["textures"][0], json::parse(R"({"path": "tex/a", "hashes": {"prism": "00000000000000ab", "rice": "ricename#0#1"}})"));
    EXPECT_EQ(j["shiftFilters"][0], json::parse(R"({"wildcard": "ui/?.png", "shift": "none"})"));

    const auto back = j.get<ReplacementDatabase>();
    EXPECT_EQ(Prism::writeReplacementDatabase(back), text);
    EXPECT_EQ(back.textures[0].operation, ReplacementOperation::Auto);
    EXPECT_EQ(back.textures[0].shift, ReplacementShift::Auto);
    EXPECT_EQ(back.getReplacement(0xfedcba9876543210ull).path, "tex/b");
    EXPECT_EQ(back.getReplacement(1).path, "");
}

TEST(ReplacementDatabase, HashesTextsAndDuplicates) {
    EXPECT_EQ(ReplacementDatabase::hashToString(0x1f), "000000000000001f");
    EXPECT_EQ(ReplacementDatabase::stringToHash(" 0x1F"), 0x1fu);
    EXPECT_EQ(ReplacementDatabase::stringToHash("12zz"), 0x12u);
    EXPECT_EQ(ReplacementDatabase::stringToHash("nothex"), 0u);

    auto db = parse(R"({"textures": [
        {"path": "first", "hashes": {"prismv1": "00000000000000aa"}},
        {"path": "second", "hashes": {"prism": "00000000000000aa", "prismv1": "ff"}},
        {"path": "other", "hashes": {"prism": "bb"}}]})");
    EXPECT_EQ(db.textures[0].hashes.prism, "00000000000000aa");
    EXPECT_EQ(db.getReplacement(0xaa).path, "second");
    Prism::ReplacementTexture t;
    t.path = "third";
    t.hashes.prism = "aa";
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
    EXPECT_EQ(db.resolveOperation("a/b.png", ReplacementOperation::Auto), ReplacementOperation::Stall);
    EXPECT_EQ(db.resolveOperation("a/b.dds", ReplacementOperation::Auto), ReplacementOperation::Preload);
    EXPECT_EQ(db.resolveOperation("a/b.png", ReplacementOperation::Stream), ReplacementOperation::Stream);
    db.operationFilters.clear();
    EXPECT_EQ(db.resolveOperation("a/b.png", ReplacementOperation::Auto), ReplacementOperation::Stream);
    EXPECT_EQ(db.shiftFilters[0].wildcard, "ui/*");
    db.config.defaultShift = ReplacementShift::None;
    EXPECT_EQ(db.resolveShift("ui/x.dds", ReplacementShift::Auto), ReplacementShift::Half);
    EXPECT_EQ(db.resolveShift("tex/x.dds", ReplacementShift::Auto), ReplacementShift::None);

    struct Case {
        const char* path;
        const char* pattern;
        bool match;
    } cases[] = {
        {"ab", "a*b", true}, {"axxb", "a*b", true}, {"axxbx", "a*b", false}, {"", "?", false},
        {"", "", true}, {"", "**", true}, {"a*c", "a*c", true}, {"abcbd", "a*b?", true},
        {"abc", "ab", false}, {"ab", "abc", false}, {"Tex/A", "tex/a", false}, {"aXbXc", "a*c", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Prism::wildcardMatch(c.path, c.pattern), c.match) << c.path << " ~ " << c.pattern;
    }
}

TEST(ReplacementDatabase, ResolvedValuesFollowChangedFilters) {
    ReplacementDatabase db;
    Prism::ReplacementResolvedPathMap paths;
    paths[1] = {0, 1, "a.png", ReplacementOperation::Stream, ReplacementOperation::Auto, ReplacementShift::Half,
                ReplacementShift::Auto};
    paths[2] = {0, 2, "b.png", ReplacementOperation::Stall, ReplacementOperation::Stall, ReplacementShift::None,
                ReplacementShift::None};
    db.operationFilters = {{"*.png", ReplacementOperation::Preload}};
    db.shiftFilters = {{"*", ReplacementShift::None}};
    db.resolveOperations(paths);
    db.resolveShifts(paths);
    EXPECT_EQ(paths[1].operation, ReplacementOperation::Preload);
    EXPECT_EQ(paths[1].shift, ReplacementShift::None);
    EXPECT_EQ(paths[2].operation, ReplacementOperation::Stall);
}

TEST(ReplacementDatabase, StrictReadingRaisesTypeErrors) {
    for (const char* text : {R"([])", R"({"textures": {}})", R"({"textures": [{"path": 3}]})",
                             R"({"configuration": {"hashVersion": "5"}})", R"({"extraFiles": [1]})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parse(text), json::type_error);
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
                          {"path": "c", "hashes": {"prism": "03"}}]})", true, 2, 2},
        {R"({"textures": [{"path": "a", "hashes": {"prism": 1}}]})", true, 0, 1},
        {R"({"configuration": {"hashVersion": "5"}, "textures": [{"path": "a"}]})", true, 1, 1},
        {R"({"configuration": [], "textures": [{"path": "a"}], "extraFiles": ["x", 2]})", true, 1, 2},
        // A shift given as a number is not an error: it reads as the first value.
        {R"({"textures": 5, "shiftFilters": [{"shift": 2}], "operationFilters": [{"wildcard": "*"}, 7]})", true, 0, 2},
        {R"({"textures": [{"path": "a"})", false, 0, 1},
        {R"([{"path": "a"}])", false, 0, 1},
        {"", false, 0, 1},
    };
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
    EXPECT_EQ(db.getReplacement(3).path, "c");
    EXPECT_NE(problems[0].find("textures[1]"), std::string::npos);
    EXPECT_NE(problems[1].find("textures[2]"), std::string::npos);
}

} // namespace
