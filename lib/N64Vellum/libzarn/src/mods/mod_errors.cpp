/*
 * Turns the numeric error codes of mod opening, mod loading and code loading into text that can be
 * shown to a user. Three constant tables hold the messages, and a code's number is used directly
 * as the index into its table after a bounds check. The functions share no mutable state, so they
 * can be called in whatever order suits the caller. A small constructor bundles an opening error
 * with the path and parameter it concerns.
 */
#include "zarn/mods/mod_errors.hpp"

#include <array>

namespace zarn::mods {

namespace {

// The position of a string is its code: value 3 gives "Error reading mod file(s)". Inserting or
// reordering an entry shifts the text of the codes after it, so the enum has to change in step.
// The declared count must match too, because missing initialisers become null pointers, which
// cannot be made into a std::string.
constexpr std::array<const char*, 21> kOpenTexts = {
    "Good",
    "Mod does not exist",
    "Mod is not a file or folder",
    "Error reading mod file(s)",
    "Mod is an invalid zip file",
    "Mod is missing a mod.json",
    "Failed to parse mod's mod.json",
    "Mod's mod.json has an invalid schema",
    "Incorrect type for field in mod.json",
    "Missing required field in config schema in mod.json",
    "Incorrect type for field in config schema in mod.json",
    "Invalid default for option in config schema in mod.json",
    "Invalid version string in mod.json",
    "Invalid minimum zarn version string in mod.json",
    "Invalid dependency string in mod.json",
    "Missing required field in mod.json",
    "Duplicate mod found",
    "Mod is for a different game",
    "Invalid disable option dependency in mod.json",
    "Invalid hidden option dependency in mod.json",
    "Duplicate enum strings found in mod.json (enum strings are case insensitive)",
};

constexpr std::array<const char*, 8> kLoadTexts = {
    "Good",
    "Invalid game",
    "Mod requires a newer version of this project",
    "Missing dependency",
    "Wrong dependency version",
    "Failed to load mod code",
    "ROM patch mod conflict",
    "Invalid ROM patch",
};

constexpr std::array<const char*, 24> kCodeTexts = {
    "Good",
    "Code mod loading internal error",
    "Mod has a symbol file but no binary file",
    "Mod has a binary file but no symbol file",
    "Failed to parse mod symbol file",
    "Dependency is present in mod symbols but not in the manifest",
    "Failed to load offline mod library",
    "Failed to load mod library",
    "Failed to find native export",
    "Failed to recompile mod",
    "Reference symbol does not exist",
    "Imported function not found",
    "Event for callback not found",
    "Function to be replaced does not exist",
    "Function hooks are currently unavailable in this project",
    "Function to be hooked does not exist",
    "Function is not hookable",
    "Failed to find replacement function",
    "Attempted to replace a function that's been patched by the base zarn",
    "Conflicts with other mod",
    "Duplicate exports in mod",
    "Offline recompiled mod has a function hooked by another mod",
    "Mod DLL does not specify an API version",
    "Mod DLL has an unsupported API version",
};

} // namespace

std::string mod_open_error_text(ModOpenError error) {
    // Unsigned, so a negative value would become a large number and fail the same upper-bound
    // test.
    uint32_t code = static_cast<uint32_t>(error);
    if (code < kOpenTexts.size()) return kOpenTexts[code];
    // With 21 entries the last valid code is 20, so 21 yields "Unknown mod opening error: 21".
    return "Unknown mod opening error: " + std::to_string(code);
}

std::string mod_load_error_text(ModLoadError error) {
    uint32_t code = static_cast<uint32_t>(error);
    if (code < kLoadTexts.size()) return kLoadTexts[code];
    return "Unknown mod loading error " + std::to_string(code);
}

std::string code_mod_load_error_text(CodeModLoadError error) {
    uint32_t code = static_cast<uint32_t>(error);
    if (code < kCodeTexts.size()) return kCodeTexts[code];
    return kCodeTexts[0];
}

ModOpenErrorDetails::ModOpenErrorDetails(const std::string& name, ModOpenError error_, const std::string& param)
    : mod_path(std::filesystem::path(name)), error(error_), error_param(param) {}

} // namespace zarn::mods
