/*
 * Checks how a configuration is read from JSON, validated and written back. A table pairs each
 * input text with the change it should make to a default configuration, and one helper runs the
 * read, captures the error output and validates the result, so the expected values hold after both
 * steps. The writing tests compare exact text and then read it back. The last test covers the
 * sample count and graphics API queries, and validation of enumerators that have no name.
 */
#include "prism/user_configuration.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using Prism::UserConfiguration;
using UC = UserConfiguration;

namespace {

// One input and its outcome. Success and error output are separate because a member of the wrong
// type is reported while the read as a whole still succeeds.
struct ReadCase {
    const char* name;
    const char* text;
    bool success;
    bool printsError;
    std::function<void(UC&)> expect; // applied to the defaults to give the expected result
};

// Reads the text into a configuration that already differs from the defaults, then validates it.
// The capture has to end before the caller's checks so that their own messages are not swallowed.
UC readValidated(const char* text, bool& ok, std::string& err) {
    UC c;
    // This also covers reads that succeed: the empty configuration expects developerMode to be
    // false, so a member missing from the text goes back to its default instead of keeping its
    // earlier value.
    c.developerMode = true; // a failed read must not keep what was there
    std::istringstream in(text);
    testing::internal::CaptureStderr();
    ok = Prism::readUserConfiguration(c, in);
    err = testing::internal::GetCapturedStderr();
    c.validate();
    return c;
}

} // namespace

TEST(UserConfiguration, Defaults) {
    const UC c;
    EXPECT_EQ(c.graphicsAPI, UC::GraphicsAPI::Automatic);
    EXPECT_EQ(c.resolution, UC::Resolution::WindowIntegerScale);
    EXPECT_EQ(c.resolutionMultiplier, 2.0);
    // The default is computed as a float and then widened, so it is 1.7777777910232544 and not the
    // closest double to 16/9. The written text further down contains the same digits.
    EXPECT_EQ(c.aspectTarget, static_cast<double>(16.0f / 9.0f));
    EXPECT_EQ(UC::AspectTargetMinimum, static_cast<double>(0.1f));
    EXPECT_EQ(c.filtering, UC::Filtering::AntiAliasedPixelScaling);
    EXPECT_EQ(c.upscale2D, UC::Upscale2D::ScaledOnly);
    EXPECT_TRUE(c.threePointFiltering);
    EXPECT_TRUE(c.idleWorkActive);
    EXPECT_FALSE(c.developerMode);
    EXPECT_EQ(c.refreshRateTarget, 60);
    // Validation must leave the defaults alone, or the rows that expect plain defaults would fail.
    UC v = c;
    v.validate();
    EXPECT_EQ(v, c);
}

TEST(UserConfiguration, ReadCases) {
    // The rows run in order and independently, each with its own configuration. An empty function
    // at the end of a row means that the result equals the defaults.
    const ReadCase cases[] = {
        {"empty configuration", R"({"configuration": {}})", true, false, [](UC&) {}},
        {"no configuration member", R"({"other": 1})", true, false, [](UC&) {}},
        {"unknown keys ignored", R"({"configuration": {"colour": "red", "developerMode": true}, "x": [1]})", true,
         false, [](UC& c) { c.developerMode = true; }},
        {"every member", R"({"configuration": {"graphicsAPI": "Vulkan", "resolution": "Manual", "displayBuffering": 1,
            "antialiasing": "MSAA4X", "resolutionMultiplier": 3.5, "downsampleMultiplier": 2, "filtering": "Linear",
            "aspectRatio": "Expand", "aspectTarget": 2.0, "extAspectRatio": "Manual", "extAspectTarget": 1.5,
            "upscale2D": "All", "threePointFiltering": false, "refreshRate": "Manual", "refreshRateTarget": 144,
            "internalColorFormat": "High", "hardwareResolve": "Disabled", "idleWorkActive": false, "developerMode": true}})",
         true, false,
         [](UC& c) {
             // Each value in this row differs from its default, so a member that the reader skips
             // shows up as a mismatch. A new member should be added here with a value that also
             // differs.
             c.graphicsAPI = UC::GraphicsAPI::Vulkan;
             c.resolution = UC::Resolution::Manual;
             c.displayBuffering = 1;
             c.antialiasing = UC::Antialiasing::MSAA4X;
             c.resolutionMultiplier = 3.5;
             c.downsampleMultiplier = 2;
             c.filtering = UC::Filtering::Linear;
             c.aspectRatio = UC::AspectRatio::Expand;
             c.aspectTarget = 2.0;
             c.extAspectRatio = UC::AspectRatio::Manual;
             c.extAspectTarget = 1.5;
             c.upscale2D = UC::Upscale2D::All;
             c.threePointFiltering = false;
             c.refreshRate = UC::RefreshRate::Manual;
             c.refreshRateTarget = 144;
             c.internalColorFormat = UC::InternalColorFormat::High;
             c.hardwareResolve = UC::HardwareResolve::Disabled;
             c.idleWorkActive = false;
             c.developerMode = true;
         }},
        {"Metal becomes Automatic", R"({"configuration": {"graphicsAPI": "Metal"}})", true, false, [](UC&) {}},
        // An enumeration value that is not exactly one of its names keeps the default, not the first enumerator.
        {"wrong case keeps the default", R"({"configuration": {"graphicsAPI": "vulkan", "filtering": "linear"}})", true,
         false, [](UC&) {}},
        {"number or null for an enumeration keeps the default",
         R"({"configuration": {"graphicsAPI": 5, "resolution": 1, "hardwareResolve": null, "antialiasing": "MSAA4X"}})",
         true, false, [](UC& c) { c.antialiasing = UC::Antialiasing::MSAA4X; }},
        {"out of range, high",
         R"({"configuration": {"resolutionMultiplier": 50, "refreshRateTarget": 5000, "displayBuffering": 2,
            "downsampleMultiplier": 99, "aspectTarget": 1000}})",
         true, false,
         [](UC& c) {
             // Values above a limit are pulled down to it and not reset to the default: 50 becomes
             // 32, where the default is 2.
             c.resolutionMultiplier = 32.0;
             c.refreshRateTarget = 1000;
             c.displayBuffering = 1;
             c.downsampleMultiplier = 32;
             c.aspectTarget = 100.0;
         }},
        {"out of range, low",
         R"({"configuration": {"resolutionMultiplier": -1, "refreshRateTarget": 5, "displayBuffering": -3,
            "downsampleMultiplier": 0, "aspectTarget": 0, "extAspectTarget": -7}})",
         true, false,
         [](UC& c) {
             // Zero is a valid multiplier after validation, unlike the downsample multiplier,
             // which stops at 1.
             c.resolutionMultiplier = 0.0;
             c.refreshRateTarget = 10;
             c.displayBuffering = 0;
             c.downsampleMultiplier = 1;
             // The lower limit is 0.1f widened to double, so comparing with the literal 0.1 would
             // fail.
             c.aspectTarget = UC::AspectTargetMinimum;
             c.extAspectTarget = UC::AspectTargetMinimum;
         }},
        {"fractions truncate, huge values saturate",
         R"({"configuration": {"downsampleMultiplier": 2.9, "refreshRateTarget": -1e300,
            "displayBuffering": 18446744073709551615}})",
         true, false,
         [](UC& c) {
             // 2.9 becomes 2, where rounding would give 3.
             c.downsampleMultiplier = 2;
             // The value does not fit any integer type, so it has to saturate at the negative end
             // before the lower limit of 10 applies.
             c.refreshRateTarget = 10;
             // The input is the largest unsigned 64-bit number. Wrapped to a signed value it would
             // be -1 and end at 0, so a result of 1 shows that it saturated upwards.
             c.displayBuffering = 1;
         }},
        // A member of the wrong type keeps its default; the others are still read.
        {"wrong type keeps that member's default",
         R"({"configuration": {"threePointFiltering": 1, "developerMode": true,
            "refreshRateTarget": "90", "aspectTarget": false}})",
         true, true, [](UC& c) { c.developerMode = true; }},
        {"not JSON", "resolution = 2", false, true, [](UC&) {}},
        {"comments are not JSON", "// settings\n{\"configuration\": {}}", false, true, [](UC&) {}},
        {"root is an array", R"([{"configuration": {"developerMode": true}}])", false, true, [](UC&) {}},
        {"configuration is not an object", R"({"configuration": [1, 2]})", false, true, [](UC&) {}},
        {"empty file", "", false, true, [](UC&) {}},
    };
    for (const ReadCase& c : cases) {
        bool ok = false;
        std::string err;
        const UC got = readValidated(c.text, ok, err);
        UC expected;
        // The row's function changes a fresh default configuration, so members it does not mention
        // are compared with their defaults.
        c.expect(expected);
        EXPECT_EQ(ok, c.success) << c.name;
        EXPECT_EQ(got, expected) << c.name;
        // The prefix belongs to parse and type errors. An unknown enumeration value is reported
        // with different wording, so those rows expect printsError to be false.
        EXPECT_EQ(err.find("JSON parsing error: ") != std::string::npos, c.printsError) << c.name << ": " << err;
        // Rows are chosen by this phrase in their name, so any row containing it must also give a
        // bad graphicsAPI. The wrong type row says "keeps that member's default" and is therefore
        // not matched.
        if (std::string(c.name).find("keeps the default") != std::string::npos) {
            EXPECT_NE(err.find("Configuration: graphicsAPI is "), std::string::npos) << err;
            EXPECT_NE(err.find("not one of D3D12, Vulkan, Metal, Automatic; keeping Automatic"), std::string::npos)
                << err;
        }
    }
}

TEST(UserConfiguration, OversizedFileIsRefused) {
    std::string text = R"({"configuration": {"developerMode": true}, "pad": ")";
    // 2 << 20 adds 2,097,152 characters inside a string. The JSON stays well formed, so its size
    // is the only reason to refuse it.
    text.append(2 << 20, 'x');
    text += "\"}";
    bool ok = true;
    std::string err;
    const UC got = readValidated(text.c_str(), ok, err);
    EXPECT_FALSE(ok);
    // developerMode is true both before the read and in the text, so equality with the defaults
    // shows that neither value survived.
    EXPECT_EQ(got, UC());
    EXPECT_NE(err.find("JSON parsing error: "), std::string::npos);
}

TEST(UserConfiguration, WriteFormatAndRoundTrip) {
    std::ostringstream out;
    ASSERT_TRUE(Prism::writeUserConfiguration(UC(), out));
    // The comparison is exact, including the alphabetical order of the keys, the indent of four
    // spaces, the final newline, and 2.0 for a whole floating-point value against 1 for an
    // integer. Adding a member or changing a default means updating this text.
    const std::string expected = "{\n"
                                 "    \"configuration\": {\n"
                                 "        \"antialiasing\": \"None\",\n"
                                 "        \"aspectRatio\": \"Original\",\n"
                                 "        \"aspectTarget\": 1.7777777910232544,\n"
                                 "        \"developerMode\": false,\n"
                                 "        \"displayBuffering\": 0,\n"
                                 "        \"downsampleMultiplier\": 1,\n"
                                 "        \"extAspectRatio\": \"Original\",\n"
                                 "        \"extAspectTarget\": 1.7777777910232544,\n"
                                 "        \"filtering\": \"AntiAliasedPixelScaling\",\n"
                                 "        \"graphicsAPI\": \"Automatic\",\n"
                                 "        \"hardwareResolve\": \"Automatic\",\n"
                                 "        \"idleWorkActive\": true,\n"
                                 "        \"internalColorFormat\": \"Automatic\",\n"
                                 "        \"refreshRate\": \"Original\",\n"
                                 "        \"refreshRateTarget\": 60,\n"
                                 "        \"resolution\": \"WindowIntegerScale\",\n"
                                 "        \"resolutionMultiplier\": 2.0,\n"
                                 "        \"threePointFiltering\": true,\n"
                                 "        \"upscale2D\": \"ScaledOnly\"\n"
                                 "    }\n"
                                 "}\n";
    EXPECT_EQ(out.str(), expected);

    UC changed;
    // The values set here all differ from the defaults. The reader falls back to a default for a
    // missing member, so one lost in writing would be noticed.
    changed.graphicsAPI = UC::GraphicsAPI::Vulkan;
    changed.antialiasing = UC::Antialiasing::MSAA8X;
    changed.resolutionMultiplier = 1.25;
    // This needs all 17 significant digits to come back as the same double, so a writer that
    // rounds would break the equality below.
    changed.aspectTarget = 2.3333333333333335;
    changed.refreshRateTarget = 240;
    changed.upscale2D = UC::Upscale2D::Original;
    changed.developerMode = true;
    std::ostringstream first;
    ASSERT_TRUE(Prism::writeUserConfiguration(changed, first));
    UC back;
    std::istringstream in(first.str());
    // There is no validation here, so the comparison covers the writer and reader alone.
    ASSERT_TRUE(Prism::readUserConfiguration(back, in));
    EXPECT_EQ(back, changed);
    std::ostringstream second;
    Prism::writeUserConfiguration(back, second);
    // Writing what was read must give the same text, so repeated loading and saving does not
    // change the file.
    EXPECT_EQ(second.str(), first.str());

    // An enumerator outside its table is written as the table's first name.
    UC odd;
    odd.filtering = static_cast<UC::Filtering>(9);
    std::ostringstream oddOut;
    Prism::writeUserConfiguration(odd, oddOut);
    EXPECT_NE(oddOut.str().find("\"filtering\": \"Nearest\""), std::string::npos);
}

TEST(UserConfiguration, Queries) {
    // The last row is a value with no enumerator and must count as one sample, the same as no
    // antialiasing.
    struct {
        UC::Antialiasing value;
        uint32_t samples;
    } samples[] = {{UC::Antialiasing::None, 1},
                   {UC::Antialiasing::MSAA2X, 2},
                   {UC::Antialiasing::MSAA4X, 4},
                   {UC::Antialiasing::MSAA8X, 8},
                   {static_cast<UC::Antialiasing>(7), 1}};
    for (const auto& s : samples) {
        EXPECT_EQ(UC::msaaSampleCountFor(s.value), s.samples);
        UC c;
        c.antialiasing = s.value;
        EXPECT_EQ(c.msaaSampleCount(), s.samples);
    }
    EXPECT_FALSE(UC::isGraphicsAPISupported(UC::GraphicsAPI::Metal));
    EXPECT_TRUE(UC::isGraphicsAPISupported(UC::GraphicsAPI::Vulkan));
    EXPECT_EQ(UC::resolveGraphicsAPI(UC::GraphicsAPI::D3D12), UC::GraphicsAPI::D3D12);
    // Only Automatic is replaced. Metal is returned unchanged although it is unsupported; turning
    // it into Automatic happens when a configuration is read and validated.
    EXPECT_EQ(UC::resolveGraphicsAPI(UC::GraphicsAPI::Metal), UC::GraphicsAPI::Metal);
    EXPECT_EQ(UC::resolveGraphicsAPI(UC::GraphicsAPI::Automatic), UC::GraphicsAPI::Vulkan);

    UC c;
    c.graphicsAPI = static_cast<UC::GraphicsAPI>(12);
    c.resolution = static_cast<UC::Resolution>(5);
    c.validate();
    EXPECT_EQ(c.graphicsAPI, UC::GraphicsAPI::Automatic);
    // An unknown value does not always go back to the default: resolution becomes Manual, while
    // its default is WindowIntegerScale.
    EXPECT_EQ(c.resolution, UC::Resolution::Manual);
}
