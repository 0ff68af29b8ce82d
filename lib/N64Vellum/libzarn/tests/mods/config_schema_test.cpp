/*
 * Covers the reading of a mod's option schema from JSON into a config store, and the rules that
 * let one option disable or hide another. Parsing comes first and handles one option at a time: it
 * returns a code, names the offending field and stores the option only on success. Dependencies
 * are resolved in a second step, against a store that already holds the options they refer to. The
 * last tests look at single pieces, such as match lists, repeated ids and the enum lookup.
 */
#include "zarn/config/config.hpp"
#include "zarn/mods/config_schema.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace zarn::mods;
using nlohmann::json;
using zarn::config::Config;
using zarn::config::ConfigValue;

TEST(ConfigSchema, ElementCases) {
    struct Case {
        const char* option;
        ModOpenError code;
        const char* detail;
    };
    // A value that is not an object is reported like an object without an id. Type names must
    // match exactly, while enum strings that differ only in case count as duplicates, as Low and
    // LOW do. In the row with two bad keys, default comes first both in the text and in the
    // library's sorted keys, yet min is reported, so the parser follows an order of its own.
    // Precision must be written as an integer, which is why 2.0 is refused, and a Number's range,
    // step and default are not checked against each other.
    const Case cases[] = {
        {R"("text")", ModOpenError::MissingConfigSchemaField, "id"},
        {R"(5)", ModOpenError::MissingConfigSchemaField, "id"},
        {R"(null)", ModOpenError::MissingConfigSchemaField, "id"},
        {R"({"name":"N","type":"Bool"})", ModOpenError::MissingConfigSchemaField, "id"},
        {R"({"id":1,"name":"N","type":"Bool"})", ModOpenError::IncorrectConfigSchemaType, "id"},
        {R"({"id":"a","type":"Bool"})", ModOpenError::MissingConfigSchemaField, "name"},
        {R"({"id":"a","name":[],"type":"Bool"})", ModOpenError::IncorrectConfigSchemaType, "name"},
        {R"({"id":"a","name":"N","description":null,"type":"Bool"})", ModOpenError::IncorrectConfigSchemaType,
         "description"},
        {R"({"id":"a","name":"N"})", ModOpenError::MissingConfigSchemaField, "type"},
        {R"({"id":"a","name":"N","type":4})", ModOpenError::IncorrectConfigSchemaType, "type"},
        {R"({"id":"a","name":"N","type":"enum"})", ModOpenError::IncorrectConfigSchemaType, "type"},
        {R"({"id":"a","name":"N","type":"BOOL"})", ModOpenError::IncorrectConfigSchemaType, "type"},
        {R"({"id":"a","name":"N","type":"Enum","options":"Low"})", ModOpenError::IncorrectConfigSchemaType, "options"},
        {R"({"id":"a","name":"N","type":"Enum","options":["Low",2]})", ModOpenError::IncorrectConfigSchemaType,
         "options"},
        {R"({"id":"a","name":"N","type":"Enum","options":["Low","Medium","LOW"]})", ModOpenError::DuplicateEnumStrings,
         "options"},
        {R"({"id":"a","name":"N","type":"Enum","options":["Low","Medium"],"default":1})",
         ModOpenError::IncorrectConfigSchemaType, "default"},
        {R"({"id":"a","name":"N","type":"Enum","options":["Low","Medium"],"default":"High"})",
         ModOpenError::InvalidConfigSchemaDefault, "default"},
        {R"({"id":"a","name":"N","type":"Enum","default":"Low"})", ModOpenError::InvalidConfigSchemaDefault, "default"},
        {R"({"id":"a","name":"N","type":"Enum"})", ModOpenError::Good, ""},
        {R"({"id":"a","name":"N","type":"Number","min":"0"})", ModOpenError::IncorrectConfigSchemaType, "min"},
        {R"({"id":"a","name":"N","type":"Number","max":true})", ModOpenError::IncorrectConfigSchemaType, "max"},
        {R"({"id":"a","name":"N","type":"Number","step":null})", ModOpenError::IncorrectConfigSchemaType, "step"},
        {R"({"id":"a","name":"N","type":"Number","precision":2.0})", ModOpenError::IncorrectConfigSchemaType,
         "precision"},
        {R"({"id":"a","name":"N","type":"Number","percent":1})", ModOpenError::IncorrectConfigSchemaType, "percent"},
        {R"({"id":"a","name":"N","type":"Number","default":"5"})", ModOpenError::IncorrectConfigSchemaType, "default"},
        // Key order decides which of two bad keys is reported.
        {R"({"id":"a","name":"N","type":"Number","default":"x","min":"y"})", ModOpenError::IncorrectConfigSchemaType,
         "min"},
        {R"({"id":"a","name":"N","type":"Number","min":10,"max":1,"step":0,"default":50})", ModOpenError::Good, ""},
        {R"({"id":"a","name":"N","type":"String","default":3})", ModOpenError::IncorrectConfigSchemaType, "default"},
        {R"({"id":"a","name":"N","type":"Bool","default":0})", ModOpenError::IncorrectConfigSchemaType, "default"},
        {R"({"id":"a","name":"N","type":"Bool","unknown_key":[1,2]})", ModOpenError::Good, ""},
    };
    for (const auto& c : cases) {
        // A fresh store for each row makes the option count tell whether this one option was
        // stored.
        Config config;
        std::string detail;
        ModOpenError r = parse_config_schema(json::parse(c.option), &config, detail);
        EXPECT_EQ(r, c.code) << c.option;
        if (r != ModOpenError::Good) {
            EXPECT_EQ(detail, c.detail) << c.option;
            EXPECT_TRUE(config.get_config_schema().options.empty()) << "failed option was stored: " << c.option;
        } else {
            EXPECT_EQ(config.get_config_schema().options.size(), 1u) << c.option;
        }
    }
}

// Parses one option that must be valid and returns a copy of it, because the store ends with the
// function. A failed parse gives an empty option, which avoids indexing an empty list; the check
// is an EXPECT since ASSERT works only in functions returning void.
zarn::config::ConfigOption parse_one(const char* text) {
    Config config;
    std::string detail;
    EXPECT_EQ(parse_config_schema(json::parse(text), &config, detail), ModOpenError::Good) << text << " " << detail;
    if (config.get_config_schema().options.empty()) return {};
    return config.get_config_schema().options[0];
}

TEST(ConfigSchema, BuildsEachType) {
    // The default is given as medium while the option is spelled Medium: the lookup ignores case
    // and stores the option's position, here 1.
    auto e = parse_one(R"({"id":"q","name":"Quality","description":"d","type":"Enum",
                          "options":["Low","Medium"],"default":"medium"})");
    EXPECT_EQ(e.id, "q");
    EXPECT_EQ(e.name, "Quality");
    EXPECT_EQ(e.description, "d");
    EXPECT_FALSE(e.hidden);
    ASSERT_EQ(e.type, zarn::config::ConfigOptionType::Enum);
    const auto& en = std::get<zarn::config::ConfigOptionEnum>(e.type_data);
    ASSERT_EQ(en.options.size(), 2u);
    EXPECT_EQ(en.options[1].value, 1u);
    EXPECT_EQ(en.options[1].key, "Medium");
    EXPECT_EQ(en.options[1].name, "Medium");
    EXPECT_EQ(en.default_value, 1u);

    // The step is 2^64 - 1, above the signed 64-bit range. It must come through as a large
    // positive number and not as -1; a double rounds it to 2^64, as it does the literal compared
    // below.
    auto n = parse_one(R"({"id":"n","name":"N","type":"Number","min":-1,"max":2.5,"step":18446744073709551615,
                          "precision":3,"default":1})");
    ASSERT_EQ(n.type, zarn::config::ConfigOptionType::Number);
    const auto& nn = std::get<zarn::config::ConfigOptionNumber>(n.type_data);
    EXPECT_EQ(nn.min, -1.0);
    EXPECT_EQ(nn.max, 2.5);
    EXPECT_EQ(nn.step, 18446744073709551615.0);
    EXPECT_EQ(nn.precision, 3);
    EXPECT_FALSE(nn.percent);
    EXPECT_EQ(nn.default_value, 1.0);
    // Only the low 32 bits of a large precision are kept.
    auto big = parse_one(R"({"id":"n","name":"N","type":"Number","precision":4294967297})");
    // 4294967297 is 2^32 + 1, so its low 32 bits are 1.
    EXPECT_EQ(std::get<zarn::config::ConfigOptionNumber>(big.type_data).precision, 1);
    auto neg = parse_one(R"({"id":"n","name":"N","type":"Number","precision":-2,"percent":true})");
    EXPECT_EQ(std::get<zarn::config::ConfigOptionNumber>(neg.type_data).precision, -2);
    EXPECT_TRUE(std::get<zarn::config::ConfigOptionNumber>(neg.type_data).percent);

    auto s = parse_one(R"({"id":"s","name":"S","type":"String","default":"hi"})");
    EXPECT_EQ(std::get<zarn::config::ConfigOptionString>(s.type_data).default_value, "hi");
    auto b = parse_one(R"({"id":"b","name":"B","type":"Bool"})");
    EXPECT_FALSE(std::get<zarn::config::ConfigOptionBool>(b.type_data).default_value);
}

TEST(ConfigSchema, WithoutAStoreOnlyChecks) {
    std::string detail;
    // A null store is allowed: the option is checked with the same codes, but kept nowhere.
    EXPECT_EQ(parse_config_schema(json::parse(R"({"id":"b","name":"B","type":"Bool"})"), nullptr, detail),
              ModOpenError::Good);
    EXPECT_EQ(parse_config_schema(json::parse(R"({"id":"b","name":"B","type":"Bool","default":1})"), nullptr, detail),
              ModOpenError::IncorrectConfigSchemaType);
}

// Schema with a Bool "flag", an Enum "mode" (a, b, c), a Number and a String, plus the
// dependent option under test.
Config make_store(const json& dependent) {
    Config config;
    std::string detail;
    // The order matters to callers that pick options by position: flag is 0, mode 1, num 2, str 3
    // and the dependent option 4.
    const json base = json::parse(R"([
        {"id":"flag","name":"F","type":"Bool"},
        {"id":"mode","name":"M","type":"Enum","options":["a","b","c"]},
        {"id":"num","name":"N","type":"Number"},
        {"id":"str","name":"S","type":"String"}])");
    for (const auto& o : base) EXPECT_EQ(parse_config_schema(o, &config, detail), ModOpenError::Good);
    // Parsing accepts the option even when its disabled_from or hidden_from is malformed; such
    // faults come to light only when the dependencies are resolved.
    EXPECT_EQ(parse_config_schema(dependent, &config, detail), ModOpenError::Good);
    return config;
}

TEST(ConfigSchema, DependencyCases) {
    struct Case {
        const char* dep;
        ModOpenError code;
    };
    // What "matches" must hold depends on the source option: a single true or false for a Bool, a
    // list of option strings for an Enum, of which at least one must be usable. Number and String
    // options cannot be a source. The code tells which of the two rules failed.
    const Case cases[] = {
        {R"({"disabled_from":{"id":"flag","matches":true}})", ModOpenError::Good},
        {R"({"hidden_from":{"id":"mode","matches":["b","c"]}})", ModOpenError::Good},
        {R"({"hidden_from":{"id":"mode","matches":["x"]}})", ModOpenError::InvalidHiddenOptionDependency},
        {R"({"hidden_from":{"id":"mode","matches":"b"}})", ModOpenError::InvalidHiddenOptionDependency},
        {R"({"hidden_from":{"id":"flag","matches":[true]}})", ModOpenError::InvalidHiddenOptionDependency},
        {R"({"disabled_from":{"id":"num","matches":1}})", ModOpenError::InvalidDisableOptionDependency},
        {R"({"disabled_from":{"id":"str","matches":"x"}})", ModOpenError::InvalidDisableOptionDependency},
        {R"({"disabled_from":{"id":"nothing","matches":true}})", ModOpenError::InvalidDisableOptionDependency},
        {R"({"disabled_from":{"id":"flag"}})", ModOpenError::InvalidDisableOptionDependency},
        {R"({"disabled_from":{"id":5,"matches":true}})", ModOpenError::InvalidDisableOptionDependency},
        {R"({"disabled_from":"flag"})", ModOpenError::InvalidDisableOptionDependency},
        // An option may depend on itself.
        {R"({"disabled_from":{"id":"dep","matches":false}})", ModOpenError::Good},
        // The disable rule is checked first.
        {R"({"disabled_from":{"id":"num","matches":1},"hidden_from":{"id":"x","matches":1}})",
         ModOpenError::InvalidDisableOptionDependency},
    };
    for (const auto& c : cases) {
        json dep = json::parse(c.dep);
        // The rows hold only the rules; the fields that parsing requires are added here.
        dep["id"] = "dep";
        dep["name"] = "D";
        dep["type"] = "Bool";
        // The dependent option is stored before resolving, which lets a rule name the option
        // itself.
        Config config = make_store(dep);
        EXPECT_EQ(resolve_option_dependencies(dep, config), c.code) << c.dep;
    }
}

TEST(ConfigSchema, DependenciesFollowTheSourceValue) {
    // B matches the option b because case is ignored. The unknown x is not an error here, unlike
    // in a list that holds nothing else, which resolving refuses.
    json dep = json::parse(R"({"id":"dep","name":"D","type":"Bool",
        "disabled_from":{"id":"flag","matches":false},
        "hidden_from":{"id":"mode","matches":["B","x","c"]}})");
    Config config = make_store(dep);
    ASSERT_EQ(resolve_option_dependencies(dep, config), ModOpenError::Good);

    const size_t dep_index = config.get_config_schema().option_index.at("dep");
    // States follow values once they are evaluated (a load, or a change of the source).
    config.set_option_value("flag", false);
    EXPECT_TRUE(config.is_option_disabled(dep_index)); // flag defaults to false
    config.set_option_value("flag", true);
    EXPECT_FALSE(config.is_option_disabled(dep_index));

    // "x" ends the list, so only b hides the option.
    EXPECT_FALSE(config.is_option_hidden(dep_index));
    // An Enum's value is the option's position as a uint32_t, so 1 stands for b and 2 for c.
    config.set_option_value("mode", uint32_t(1));
    EXPECT_TRUE(config.is_option_hidden(dep_index));
    config.set_option_value("mode", uint32_t(2));
    EXPECT_FALSE(config.is_option_hidden(dep_index));
}

TEST(ConfigSchema, CollectMatchValues) {
    Config config = make_store(json::parse(R"({"id":"dep","name":"D","type":"Bool"})"));
    const auto& opts = config.get_config_schema().options;
    EXPECT_EQ(collect_match_values(json(true), opts[0]), std::vector<ConfigValue>{true});
    // An empty result is how an unsuited form shows: a list for a Bool, or a value meant for a
    // Number or String option.
    EXPECT_TRUE(collect_match_values(json::parse(R"([true])"), opts[0]).empty());
    // The values keep the order of the list, not that of the options: C gives 2 first, then a
    // gives 0.
    EXPECT_EQ(collect_match_values(json::parse(R"(["C","a"])"), opts[1]),
              (std::vector<ConfigValue>{uint32_t(2), uint32_t(0)}));
    EXPECT_TRUE(collect_match_values(json(1), opts[2]).empty());
    EXPECT_TRUE(collect_match_values(json("x"), opts[3]).empty());
}

TEST(ConfigSchema, SameIdTwiceIsAccepted) {
    Config config;
    std::string detail;
    EXPECT_EQ(parse_config_schema(json::parse(R"({"id":"a","name":"1","type":"Bool"})"), &config, detail),
              ModOpenError::Good);
    // A repeated id is not refused. Both entries stay in the list and only the lookup by id moves
    // to the later one, so code that walks the list still meets the first.
    EXPECT_EQ(
        parse_config_schema(json::parse(R"({"id":"a","name":"2","type":"String","default":"s"})"), &config, detail),
        ModOpenError::Good);
    EXPECT_EQ(config.get_config_schema().options.size(), 2u);
    // The later option takes the id over.
    EXPECT_EQ(config.get_option_value("a"), ConfigValue(std::string("s")));
}

TEST(EnumOptionLookup, CaseOfAsciiLettersOnly) {
    // C3 84 is the UTF-8 form of Ä and C3 A4 that of ä. Only ASCII letters are folded, so Ärger
    // and ÄRGER match while ärger does not.
    std::vector<zarn::config::EnumOption> opts = {{0, "Low", "Low"}, {1, "\xC3\x84rger", "x"}};
    EXPECT_EQ(zarn::config::find_enum_option(opts, "LOW"), opts.begin());
    EXPECT_EQ(zarn::config::find_enum_option(opts, "\xC3\x84RGER"), opts.begin() + 1);
    EXPECT_EQ(zarn::config::find_enum_option(opts, "\xC3\xA4rger"), opts.end()); // non-ASCII is exact
    EXPECT_EQ(zarn::config::find_enum_option(opts, "Lo"), opts.end());
    EXPECT_TRUE(zarn::config::can_add_enum_option({}, "x", 0));
    // An option is refused when either part is taken: low clashes with Low although value 5 is
    // free, and High is turned down although its name is free, because value 1 is in use.
    EXPECT_FALSE(zarn::config::can_add_enum_option(opts, "low", 5));
    EXPECT_FALSE(zarn::config::can_add_enum_option(opts, "High", 1));
    EXPECT_TRUE(zarn::config::can_add_enum_option(opts, "High", 2));
}

} // namespace
