// JSON forms of the four preset kinds: round trips, read defaults, older forms and errors.
#include <bit>
#include <functional>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "prism/presets/presets.hpp"

namespace Prism {
namespace {

using nlohmann::json;

// Serialised and parsed again, as a file would carry it.
template <class Preset>
Preset throughText(const Preset& in, json* written = nullptr) {
    // The round trip goes through text because parsing decides anew whether a number is signed,
    // unsigned or floating. Both calls must return true, so a lights preset without lights cannot
    // be passed: its reader returns false.
    json j;
    EXPECT_TRUE(in.writeJson(j));
    // Hands out the JSON as the writer built it, for tests that check which keys it contains.
    if (written) *written = j;
    Preset out;
    EXPECT_TRUE(out.readJson(json::parse(j.dump())));
    return out;
}

// Collects the key names of one object level, so tests can count or compare them without regard to
// order; nested objects are not entered.
std::set<std::string> keysOf(const json& j) {
    std::set<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.insert(k);
    return keys;
}

// Sets all twelve fields of a light description, so a field the writer or reader leaves out makes
// the comparison fail.
TEST(PresetJson, LightsRoundTrip) {
    PresetLights in;
    in.enabled = true;
    LightDescription d;
    d.position = {1.5f, -2.0f, 3.25f};
    d.direction = {0.1f, 0.2f, 0.3f};
    d.diffuseColor = {0.7f, 0.6f, 0.5f};
    d.attenuationRadius = 123.0f;
    d.pointRadius = 2.0f;
    d.spotFalloffCosine = 0.25f;
    d.spotMaxCosine = 0.75f;
    d.specularColor = {0.9f, 0.8f, 0.1f};
    d.shadowOffset = 7.0f;
    d.attenuationExponent = 2.5f;
    d.flickerIntensity = 0.125f;
    d.groupBits = 0xFFFFFFF0u;
    in.lights["key"] = {d, true};
    in.lights["fill"] = {LightDescription{}, false}; // a disabled entry stays
    json written;
    const PresetLights out = throughText(in, &written);
    EXPECT_TRUE(out.enabled);
    EXPECT_EQ(out.lights, in.lights);
    ASSERT_EQ(written["lights"].size(), 2u);
    // Lights are written as an array whose elements carry their name, although they are held in a
    // map. "fill" sorts before "key", so the fully set description is element 1.
    EXPECT_EQ(written["lights"][0]["name"], "fill"); // ascending name order
    EXPECT_EQ(keysOf(written["lights"][1]["description"]).size(), 12u);
}

// Every attribute gets a value to be compared after the round trip. The reserved word is set too,
// to show that it is dropped and reads back as 0.
TEST(PresetJson, MaterialRoundTripKeepsAllButTheReservedWord) {
    PresetMaterial in;
    in.enabled = true;
    MaterialAttributes& a = in.attributes;
    // The fourteen floats get 0.75, 1.0 and so on up to 4.0. All differ, so two swapped keys would
    // be noticed, and steps of 0.25 are exact in binary, so equality can be tested.
    float next = 0.5f;
    for (float* f : {&a.rspLightDiffuseMix, &a.ignoreNormalFactor, &a.uvDetailScale, &a.reflectionFactor,
                     &a.reflectionFresnelFactor, &a.roughnessFactor, &a.refractionFactor, &a.shadowCatcherFactor,
                     &a.specularExponent, &a.solidAlphaMultiplier, &a.shadowAlphaMultiplier, &a.depthOrderBias,
                     &a.depthDecalBias, &a.shadowRayBias})
        *f = (next += 0.25f);
    a.specularColor = {0.1f, 0.2f, 0.3f};
    a.selfLight = {0.4f, 0.5f, 0.6f};
    a.diffuseColorMix = {0.7f, 0.8f, 0.9f, 1.0f};
    // The highest and lowest bits are set, so a mask that loses its top bit on the way through a
    // signed number would show.
    a.lightGroupMaskBits = 0x80000001u;
    a.enabledAttributes = 0xFFFFFFFFu; // written unsigned, read back as a 32-bit integer
    a.reserved = 0xDEADBEEFu;
    in.lightPresetName = "ring";
    in.lightPrimColorTint = 0.1f;
    in.lightPrimAlphaAttenuation = 0.2f;
    in.lightEnvColorTint = 0.3f;
    in.lightEnvAlphaAttenuation = 0.4f;
    in.lightScale = 3.0f;
    // The opposite of the read default, which is true; a key that was not written would therefore
    // come back wrong.
    in.interpolationEnabled = false;
    json written;
    const PresetMaterial out = throughText(in, &written);
    MaterialAttributes expected = in.attributes;
    expected.reserved = 0;
    EXPECT_EQ(out.attributes, expected);
    EXPECT_EQ(out.lightPresetName, "ring");
    EXPECT_FLOAT_EQ(out.lightPrimColorTint, 0.1f);
    EXPECT_FLOAT_EQ(out.lightPrimAlphaAttenuation, 0.2f);
    EXPECT_FLOAT_EQ(out.lightEnvColorTint, 0.3f);
    EXPECT_FLOAT_EQ(out.lightEnvAlphaAttenuation, 0.4f);
    EXPECT_FLOAT_EQ(out.lightScale, 3.0f);
    EXPECT_FALSE(out.interpolationEnabled);
    EXPECT_EQ(keysOf(written).size(), 9u);
    // Fourteen floats, three colours and two bit words make 19; the reserved word has no key.
    EXPECT_EQ(keysOf(written["description"]).size(), 19u);
}

// Older names for these fields are still accepted by the reader, but the exact key sets below show
// that the writer does not produce them.
TEST(PresetJson, DrawCallRoundTripWritesOnlyTheCurrentForm) {
    PresetDrawCall in;
    in.enabled = true;
    // Includes hashes above the signed 64-bit range and a zero between others, which must keep its
    // place because the slots are positional.
    in.key.tmemHashes = {0xFFFFFFFFFFFFFFFFull, 0, 3, 4, 5, 6, 7, 0x8000000000000000ull};
    in.key.combineL = 0xFC121824u;
    in.key.combineH = 0xFF33FFFFu;
    in.key.otherModeL = 0x00552078u;
    in.key.otherModeH = 0xEF102CF0u;
    in.key.geometryMode = 0x00220405u;
    in.mask = {0xFFFF0000u, 0x0000FFFFu, 0x00000004u, 0xFFFFFFFFFFFFFFFFull};
    in.materialPresetName = "shiny";
    json written;
    const PresetDrawCall out = throughText(in, &written);
    EXPECT_TRUE(out.enabled);
    EXPECT_EQ(out.key, in.key);
    EXPECT_EQ(out.mask, in.mask);
    EXPECT_EQ(out.materialPresetName, "shiny");
    EXPECT_EQ(keysOf(written), (std::set<std::string>{"enabled", "key", "mask", "materialPresetName"}));
    EXPECT_EQ(keysOf(written["key"]), (std::set<std::string>{"tmemHashes", "combineL", "combineH", "otherModeL",
                                                             "otherModeH", "geometryMode"}));
    // All eight slots are written, the zero one included, so positions stay fixed in the file.
    EXPECT_EQ(written["key"]["tmemHashes"].size(), 8u);
}

// A scene has two sets of defaults: the constructor's values and those the reader uses for missing
// keys. A full round trip returns the former, an empty object the latter.
TEST(PresetJson, SceneRoundTripAndReadDefaults) {
    const PresetScene constructed;
    EXPECT_TRUE(constructed.enabled);
    // Compares the bit patterns, so the constant has to be exactly the float nearest to 0.03, and
    // the one below the float nearest to 1.1.
    EXPECT_EQ(std::bit_cast<uint32_t>(constructed.ambientLightIntensity), 0x3CF5C28Fu);
    EXPECT_EQ(std::bit_cast<uint32_t>(constructed.lumaUpdateTime), 0x3F8CCCCDu);
    json written;
    const PresetScene back = throughText(constructed, &written);
    EXPECT_EQ(keysOf(written).size(), 15u);
    EXPECT_TRUE(back.enabled);
    EXPECT_EQ(back.ambientBaseColor, constructed.ambientBaseColor);
    EXPECT_EQ(back.eyeLightDiffuseColor, constructed.eyeLightDiffuseColor);
    EXPECT_EQ(back.eyeLightSpecularColor, constructed.eyeLightSpecularColor);
    EXPECT_EQ(back.giDiffuseStrength, 1.5f);
    EXPECT_EQ(back.tonemapWhite, 1.05f);
    EXPECT_EQ(back.minLuminance, 0.3f);
    EXPECT_EQ(back.lumaUpdateTime, 1.1f);

    // An empty object reads the read defaults, not the constructor's values.
    PresetScene empty;
    ASSERT_TRUE(empty.readJson(json::object()));
    // The constructor enables a scene, but a missing "enabled" key reads as false, so the reader
    // has to overwrite the member and not just leave it.
    EXPECT_FALSE(empty.enabled);
    EXPECT_TRUE(empty.estimateAmbientLight);
    EXPECT_EQ(empty.ambientLightIntensity, 0.03f);
    for (const auto& c :
         {empty.ambientBaseColor, empty.ambientNoGIColor, empty.eyeLightDiffuseColor, empty.eyeLightSpecularColor})
        EXPECT_EQ(c, (std::array<float, 3>{0, 0, 0}));
    for (float f : {empty.giDiffuseStrength, empty.giBackgroundStrength, empty.tonemapExposure, empty.tonemapWhite,
                    empty.tonemapBlack, empty.minLuminance, empty.luminanceRange, empty.lumaUpdateTime})
        EXPECT_EQ(f, 0.0f);

    PresetScene longer;
    // Elements after the third are ignored. A colour with too few elements is an error instead, as
    // the row "short colour" further down shows.
    longer.readJson(json::parse(R"({"ambientBaseColor": [0.1, 0.2, 0.3, 0.4]})"));
    EXPECT_EQ(longer.ambientBaseColor, (std::array<float, 3>{0.1f, 0.2f, 0.3f}));
}

// An empty description is accepted and filled with defaults, several of them not zero. This
// differs from a missing description, which makes a material unreadable.
TEST(PresetJson, EmptyDescriptionsGiveTheReadDefaults) {
    PresetLights lights;
    ASSERT_TRUE(lights.readJson(json::parse(R"({"lights": [{"name": "a", "description": {}, "enabled": true}]})")));
    const LightDescription& d = lights.lights.at("a").description;
    EXPECT_EQ(d.direction, (std::array<float, 3>{0, -10, 0}));
    EXPECT_EQ(d.attenuationRadius, 500.0f);
    EXPECT_EQ(d.specularColor, (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(d.groupBits, 1u);

    PresetMaterial material;
    ASSERT_TRUE(material.readJson(json::parse(R"({"enabled": true, "description": {}})")));
    EXPECT_EQ(material.attributes, MaterialAttributes{}); // zeros, specular 1s, multipliers 1, no bits
    EXPECT_EQ(material.attributes.specularColor, (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(material.attributes.enabledAttributes, 0u);
    EXPECT_EQ(material.lightScale, 1.0f);
    EXPECT_TRUE(material.interpolationEnabled);
}

// Reading adds to the lights already in the preset and does not clear them first; equal names
// replace each other in file order.
TEST(PresetJson, LightListCases) {
    PresetLights p;
    p.lights["kept"] = {};
    ASSERT_TRUE(p.readJson(json::parse(R"({"enabled": true, "lights": [
        {"name": "a", "description": {"groupBits": 2}, "enabled": true},
        {"name": "", "description": {"groupBits": 9}, "enabled": true},
        {"name": "a", "description": {"groupBits": 3}, "enabled": false}]})")));
    EXPECT_EQ(p.lights.size(), 2u);                        // "" skipped; "kept" stays
    EXPECT_EQ(p.lights.at("a").description.groupBits, 3u); // the later one wins
    EXPECT_FALSE(p.lights.at("a").enabled);

    // No lights: written without "lights", and reading that back says false after "enabled".
    PresetLights none;
    none.enabled = true;
    json j;
    none.writeJson(j);
    EXPECT_FALSE(j.contains("lights"));
    PresetLights back;
    // The false result means that no lights were found, not that the preset is useless: the preset
    // file reader keeps such an entry, with its enabled flag.
    EXPECT_FALSE(back.readJson(j));
    EXPECT_TRUE(back.enabled);
}

TEST(PresetJson, MaterialWithoutDescriptionIsRejected) {
    PresetMaterial m;
    // A missing description is signalled by returning false and not by an exception. The flag is
    // assigned before that check, so the caller gets a partly changed object and has to discard
    // it.
    EXPECT_FALSE(m.readJson(json::parse(R"({"enabled": true, "lightPresetName": "x", "lightScale": 4})")));
    EXPECT_TRUE(m.enabled);
    EXPECT_EQ(m.lightPresetName, ""); // nothing after "enabled" was read
}

// Every reader lets the JSON library's errors out; what was read before stays.
TEST(PresetJson, WrongTypesRaiseTheLibrarysErrors) {
    struct Row {
        const char* what;
        // The read is wrapped in a function so that it runs inside EXPECT_THROW and not while the
        // table is being built.
        std::function<void()> read;
        // True for an array that is too short, where element access raises out_of_range; the other
        // rows have a value of the wrong type and raise type_error.
        bool outOfRange;
    };
    const std::vector<Row> rows = {
        {"lights from an array",
         [] {
             PresetLights p;
             p.readJson(json::array());
         },
         false},
        {"material from an array",
         [] {
             PresetMaterial p;
             p.readJson(json::array());
         },
         false},
        {"draw call from an array",
         [] {
             PresetDrawCall p;
             p.readJson(json::array());
         },
         false},
        {"scene from an array",
         [] {
             PresetScene p;
             p.readJson(json::array());
         },
         false},
        {"short colour",
         [] {
             PresetScene p;
             p.readJson(json::parse(R"({"ambientBaseColor": [0.1, 0.2]})"));
         },
         true},
        {"colour not an array",
         [] {
             PresetScene p;
             p.readJson(json::parse(R"({"ambientBaseColor": 1})"));
         },
         false},
        {"enabled as a number",
         [] {
             PresetScene p;
             p.readJson(json::parse(R"({"enabled": 1})"));
         },
         false},
        {"float as a string",
         [] {
             PresetMaterial p;
             p.readJson(json::parse(R"({"description": {"uvDetailScale": "x"}})"));
         },
         false},
        {"hash as a string",
         [] {
             PresetDrawCall p;
             p.readJson(json::parse(R"({"key": {"tmemHashes": [1, "2"]}})"));
         },
         false},
        {"lights not a list",
         [] {
             PresetLights p;
             p.readJson(json::parse(R"({"lights": {"name": "a"}})"));
         },
         false},
        {"light element a number",
         [] {
             PresetLights p;
             p.readJson(json::parse(R"({"lights": [3]})"));
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The two exception types are siblings under the library's base class, so one does not
        // satisfy a check for the other.
        if (row.outOfRange) {
            EXPECT_THROW(row.read(), json::out_of_range);
        } else {
            EXPECT_THROW(row.read(), json::type_error);
        }
    }

    // The second element has a number as its name and throws after "a" was stored. Reading is not
    // all or nothing, so a caller that must keep its old preset has to read into a temporary one.
    PresetLights partial;
    EXPECT_THROW(partial.readJson(json::parse(R"({"lights": [{"name": "a"}, {"name": 5}]})")), json::type_error);
    EXPECT_EQ(partial.lights.count("a"), 1u);
}

// Covers the older "filter", "textureHashes" and "combine" keys along with lists that are too long
// or too short. Each row gives the complete hashes, combine words and mask expected from a small
// JSON text.
TEST(PresetJson, OlderDrawCallFormsAreRead) {
    struct Row {
        const char* json;
        std::array<uint64_t, 8> hashes;
        uint32_t combineL, combineH;
        DrawCallMask mask;
    };
    // The value each hash slot gets when "textureHashes" is present, even with an empty list; that
    // key also takes precedence over "tmemHashes".
    constexpr uint64_t all = ~0ull;
    // "filter" has no masks of its own, so the three word masks become all ones and each bit is
    // compared.
    constexpr uint32_t w = 0xFFFFFFFFu;
    // In the "combine" row, 81985529216486895 is 0x0123456789ABCDEF: the low half becomes
    // combineL, the high half combineH, and the separate 1 and 2 are ignored. In the "filter" row,
    // -2 is widened with its sign to 0xFFFFFFFFFFFFFFFE. Ten hashes are cut to eight, and three
    // are padded with zeros.
    const Row rows[] = {
        // No key and no mask: everything 0, so the preset matches every draw call.
        {R"({})", {}, 0, 0, {}},
        {R"({"filter": {"combineL": 5, "enabledAttributes": 256}})", {}, 5, 0, {w, w, w, 256}},
        {R"({"filter": {"enabledAttributes": -2}})", {}, 0, 0, {w, w, w, 0xFFFFFFFFFFFFFFFEull}},
        {R"({"key": {"textureHashes": [], "tmemHashes": [1, 2]}})", {all, all, all, all, all, all, all, all}, 0, 0, {}},
        {R"({"key": {"combine": 81985529216486895, "combineL": 1, "combineH": 2}})", {}, 0x89ABCDEFu, 0x01234567u, {}},
        {R"({"key": {"tmemHashes": [1,2,3,4,5,6,7,8,9,10]}})", {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0, {}},
        {R"({"key": {"tmemHashes": [1,2,3]}})", {1, 2, 3, 0, 0, 0, 0, 0}, 0, 0, {}},
        {R"({"mask": {"attribute": 18446744073709551615}})", {}, 0, 0, {0, 0, 0, all}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        PresetDrawCall p;
        ASSERT_TRUE(p.readJson(json::parse(row.json)));
        EXPECT_EQ(p.key.tmemHashes, row.hashes);
        EXPECT_EQ(p.key.combineL, row.combineL);
        EXPECT_EQ(p.key.combineH, row.combineH);
        EXPECT_EQ(p.mask, row.mask);
        // No row contains "enabled", so it reads as false. That also keeps an empty object, whose
        // tests match everything, from contributing a material.
        EXPECT_FALSE(p.enabled);
    }
}

// Numbers from outside that no integer field can hold are clamped, not converted undefined.
TEST(PresetJson, OutOfRangeNumbersClampIntoIntegerFields) {
    PresetLights p;
    p.readJson(json::parse(R"({"lights": [{"name": "a", "description": {"groupBits": 1e300}},
                                         {"name": "b", "description": {"groupBits": -5.5}},
                                         {"name": "c", "description": {"groupBits": 7.9}}]})"));
    // 1e300 is clamped to the largest 32-bit value, -5.5 to 0, and 7.9 lies in range and loses its
    // fraction.
    EXPECT_EQ(p.lights.at("a").description.groupBits, 0xFFFFFFFFu);
    EXPECT_EQ(p.lights.at("b").description.groupBits, 0u);
    EXPECT_EQ(p.lights.at("c").description.groupBits, 7u);
    PresetMaterial m;
    m.readJson(json::parse(R"({"description": {"enabledAttributes": -1e40}})"));
    // This field is read as a signed number, so its lower limit is -2147483648, whose bits are
    // 0x80000000, and not 0 as for groupBits. The signed read still carries all 32 flags, as the
    // round trip of 0xFFFFFFFF shows.
    EXPECT_EQ(m.attributes.enabledAttributes, 0x80000000u);
}

} // namespace
} // namespace Prism
