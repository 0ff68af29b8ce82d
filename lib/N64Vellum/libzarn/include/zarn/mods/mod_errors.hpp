// Result codes of the mod system and their texts. Failing steps return a code and fill a
// detail string (the key, value, id or file concerned); nothing throws for a bad mod.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace zarn::mods {

enum class ModOpenError : uint32_t {
    Good = 0,
    DoesNotExist = 1,
    NotAFileOrFolder = 2,
    FileError = 3,
    InvalidZip = 4,
    NoManifest = 5,
    FailedToParseManifest = 6,
    InvalidManifestSchema = 7,
    IncorrectManifestFieldType = 8,
    MissingConfigSchemaField = 9,
    IncorrectConfigSchemaType = 10,
    InvalidConfigSchemaDefault = 11,
    InvalidVersionString = 12,
    InvalidMinimumZarnVersionString = 13,
    InvalidDependencyString = 14,
    MissingManifestField = 15,
    DuplicateMod = 16,
    WrongGame = 17,
    InvalidDisableOptionDependency = 18,
    InvalidHiddenOptionDependency = 19,
    DuplicateEnumStrings = 20,
};

enum class ModLoadError : uint32_t {
    Good = 0,
    InvalidGame = 1,
    RequiresNewerVersion = 2,
    MissingDependency = 3,
    WrongDependencyVersion = 4,
    FailedToLoadCode = 5,
    RomPatchConflict = 6,
    InvalidRomPatch = 7,
};

enum class CodeModLoadError : uint32_t {
    Good = 0,
    InternalError = 1,
    HasSymsButNoBinary = 2,
    HasBinaryButNoSyms = 3,
    FailedToParseSyms = 4,
    MissingDependencyInManifest = 5,
    FailedToLoadOfflineLibrary = 6,
    FailedToLoadNativeLibrary = 7,
    NativeExportNotFound = 8,
    FailedToTranslateCode = 9,
    InvalidReferenceSymbol = 10,
    InvalidImport = 11,
    InvalidCallbackEvent = 12,
    InvalidFunctionReplacement = 13,
    HooksUnavailable = 14,
    InvalidHook = 15,
    CannotBeHooked = 16,
    FailedToFindReplacement = 17,
    ConflictsWithBasePatch = 18,
    ModConflict = 19,
    DuplicateExport = 20,
    OfflineModHooked = 21,
    NoSpecifiedApiVersion = 22,
    UnsupportedApiVersion = 23,
};

std::string mod_open_error_text(ModOpenError error);
// Takes the enumeration; the runtime's uint32_t form in mod_runtime.hpp is a separate overload.
std::string mod_load_error_text(ModLoadError error);
std::string code_mod_load_error_text(CodeModLoadError error);

// One mod that failed to open, as discovery reports it.
struct ModOpenErrorDetails {
    std::filesystem::path mod_path;
    ModOpenError error = ModOpenError::Good;
    std::string error_param;

    ModOpenErrorDetails(const std::filesystem::path& path, ModOpenError error_, const std::string& param)
        : mod_path(path), error(error_), error_param(param) {}
    // For mods held in memory, which have a name but no file: the UTF-8 name becomes the path.
    ModOpenErrorDetails(const std::string& name, ModOpenError error_, const std::string& param);
};

} // namespace zarn::mods
