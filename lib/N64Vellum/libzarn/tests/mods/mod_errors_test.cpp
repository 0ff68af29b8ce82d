/*
 * Checks the texts that the mod error enums turn into, and the record that carries a failed open.
 * The first test pins chosen texts, including what each function gives for a code past its table.
 * The next walks the code ranges for repeated texts, and the third holds the enum and numeric
 * forms of the load error together. The last builds the record from a path and from a bare name.
 */
#include "zarn/mod_runtime.hpp"
#include "zarn/mods/mod_errors.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace zarn::mods;

TEST(ModErrorText, KnownAndUnknownCodes) {
    struct Case {
        std::string got;
        std::string expected;
    };
    // The fallbacks differ: open code 21 and load code 8 put the number in the text, with a colon
    // only for the open one, while code-mod code 24 gives "Good".
    const Case cases[] = {
        {mod_open_error_text(ModOpenError::Good), "Good"},
        {mod_open_error_text(ModOpenError::InvalidZip), "Mod is an invalid zip file"},
        {mod_open_error_text(ModOpenError::DuplicateEnumStrings),
         "Duplicate enum strings found in mod.json (enum strings are case insensitive)"},
        {mod_open_error_text(ModOpenError(21)), "Unknown mod opening error: 21"},
        {mod_load_error_text(ModLoadError::Good), "Good"},
        {mod_load_error_text(ModLoadError::InvalidRomPatch), "Invalid ROM patch"},
        {mod_load_error_text(ModLoadError(8)), "Unknown mod loading error 8"},
        {code_mod_load_error_text(CodeModLoadError::Good), "Good"},
        {code_mod_load_error_text(CodeModLoadError::InternalError), "Code mod loading internal error"},
        {code_mod_load_error_text(CodeModLoadError::UnsupportedApiVersion), "Mod DLL has an unsupported API version"},
        {code_mod_load_error_text(CodeModLoadError(24)), "Good"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(ModErrorText, EveryOpenCodeUpToTheLastHasItsOwnText) {
    // A gap or a shifted table would repeat a text or fall back to the unknown form early.
    std::set<std::string> seen;
    // 20 is the last code with its own text, as 21 already gives the unknown form; a new open
    // error must raise this bound.
    for (uint32_t code = 0; code <= 20; ++code) {
        std::string t = mod_open_error_text(ModOpenError(code));
        EXPECT_EQ(t.find("Unknown"), std::string::npos) << code;
        // insert() reports false in second when an earlier code already gave the same text.
        EXPECT_TRUE(seen.insert(t).second) << code;
    }
    // Texts need to be unique within one enum only, so the open texts are dropped first.
    seen.clear();
    for (uint32_t code = 1; code <= 23; ++code)
        EXPECT_TRUE(seen.insert(code_mod_load_error_text(CodeModLoadError(code))).second) << code;
}

TEST(ModErrorText, EnumOverloadLivesBesideTheRuntimeForm) {
    // Both spellings must resolve without ambiguity.
    EXPECT_EQ(mod_load_error_text(ModLoadError::MissingDependency), "Missing dependency");
    EXPECT_EQ(mod_load_error_text(uint32_t(3)), "Missing dependency");
    // The runtime's numeric form names the same error as the enum for every code, known or not.
    for (uint32_t code = 0; code <= 9; ++code)
        EXPECT_EQ(mod_load_error_text(code), mod_load_error_text(ModLoadError(code))) << code;
    EXPECT_EQ(mod_load_error_text(uint32_t(8)), "Unknown mod loading error 8");
}

TEST(ModOpenErrorDetails, FromPathOrEmbeddedName) {
    ModOpenErrorDetails a(std::filesystem::path("/mods/x.zmod"), ModOpenError::NoManifest, "");
    EXPECT_EQ(a.mod_path, std::filesystem::path("/mods/x.zmod"));
    EXPECT_EQ(a.error, ModOpenError::NoManifest);
    // The name passed as a string lands in mod_path, so both forms are read from the same field.
    ModOpenErrorDetails b(std::string("embedded_mod"), ModOpenError::DuplicateMod, "embedded_mod");
    EXPECT_EQ(b.mod_path, std::filesystem::path("embedded_mod"));
    EXPECT_EQ(b.error_param, "embedded_mod");
}

} // namespace
