// The replacement database of a texture pack ("prism.json"): which picture replaces the texture
// of each TMEM hash, when it is loaded and how it is shifted, with defaults and wildcard filters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace Prism {

class FileSystem;

enum class ReplacementAutoPath : uint32_t { Prism = 0, Rice = 1 };
enum class ReplacementOperation : uint32_t { Preload = 0, Stream = 1, Stall = 2, Auto = 3 };
enum class ReplacementShift : uint32_t { None = 0, Half = 1, Auto = 2 };

struct ReplacementConfiguration {
    ReplacementAutoPath autoPath = ReplacementAutoPath::Prism;
    ReplacementOperation defaultOperation = ReplacementOperation::Stream;
    ReplacementShift defaultShift = ReplacementShift::Half;
    uint32_t configurationVersion = 3;
    uint32_t hashVersion = 5;
};

struct ReplacementHashes {
    std::string prism;
    std::string rice;
};

struct ReplacementTexture {
    std::string path;
    ReplacementHashes hashes;
    ReplacementOperation operation = ReplacementOperation::Auto;
    ReplacementShift shift = ReplacementShift::Auto;
};

struct ReplacementOperationFilter {
    std::string wildcard;
    ReplacementOperation operation = ReplacementOperation::Stream;
};

struct ReplacementShiftFilter {
    std::string wildcard;
    ReplacementShift shift = ReplacementShift::Half;
};

struct ReplacementResolvedPath {
    uint32_t packIndex = 0;
    uint64_t hash = 0;
    std::string relativePath;
    ReplacementOperation operation = ReplacementOperation::Stream;
    ReplacementOperation requestedOperation = ReplacementOperation::Auto;
    ReplacementShift shift = ReplacementShift::Half;
    ReplacementShift requestedShift = ReplacementShift::Auto;
};

using ReplacementResolvedPathMap = std::unordered_map<uint64_t, ReplacementResolvedPath>;
using ReplacementRequestedPathSet = std::unordered_set<std::string>;

constexpr const char* ReplacementDatabaseFilename = "prism.json";

struct ReplacementDatabase {
    ReplacementConfiguration config;
    std::vector<ReplacementTexture> textures;
    std::vector<ReplacementOperationFilter> operationFilters;
    std::vector<ReplacementShiftFilter> shiftFilters;
    std::vector<std::string> extraFiles;
    std::unordered_map<uint64_t, uint32_t> tableHashMap;

    uint32_t addReplacement(const ReplacementTexture& texture);
    ReplacementTexture getReplacement(uint64_t hash) const;
    void buildHashMap();
    ReplacementOperation resolveOperation(const std::string& relativePath, ReplacementOperation requested) const;
    ReplacementShift resolveShift(const std::string& relativePath, ReplacementShift requested) const;
    void resolveOperations(ReplacementResolvedPathMap& paths) const;
    void resolveShifts(ReplacementResolvedPathMap& paths) const;

    // Ties every entry to a picture that exists in the pack; out must be empty.
    void resolvePaths(FileSystem& fileSystem, uint32_t packIndex, ReplacementResolvedPathMap& out,
                      ReplacementRequestedPathSet* preloadPaths) const;

    static std::string removeKnownExtension(const std::string& path);
    static std::string hashToString(uint64_t hash);
    static uint64_t stringToHash(const std::string& text);
};

// Whole-path match with '?' (one character) and '*' (any run), case-sensitive.
bool wildcardMatch(const std::string& path, const std::string& pattern);

void to_json(nlohmann::json& j, const ReplacementAutoPath& v);
void from_json(const nlohmann::json& j, ReplacementAutoPath& v);
void to_json(nlohmann::json& j, const ReplacementOperation& v);
void from_json(const nlohmann::json& j, ReplacementOperation& v);
void to_json(nlohmann::json& j, const ReplacementShift& v);
void from_json(const nlohmann::json& j, ReplacementShift& v);
void to_json(nlohmann::json& j, const ReplacementConfiguration& v);
void from_json(const nlohmann::json& j, ReplacementConfiguration& v);
void to_json(nlohmann::json& j, const ReplacementHashes& v);
void from_json(const nlohmann::json& j, ReplacementHashes& v);
void to_json(nlohmann::json& j, const ReplacementTexture& v);
void from_json(const nlohmann::json& j, ReplacementTexture& v);
void to_json(nlohmann::json& j, const ReplacementOperationFilter& v);
void from_json(const nlohmann::json& j, ReplacementOperationFilter& v);
void to_json(nlohmann::json& j, const ReplacementShiftFilter& v);
void from_json(const nlohmann::json& j, ReplacementShiftFilter& v);
void to_json(nlohmann::json& j, const ReplacementDatabase& v);
void from_json(const nlohmann::json& j, ReplacementDatabase& v);

} // namespace Prism

namespace Prism {

// Reads a pack's database text as from_json reads the parsed document, without building the
// document: each entry goes straight into its record (the whole tree of a large pack cost ten
// times its records). False, with `out` untouched, when the text is not JSON; a value of the wrong
// type raises the JSON library's type error, as from_json does, and a number beyond a double its
// range error, as the parse of the whole document does.
bool parseReplacementDatabase(std::string_view text, ReplacementDatabase& out);

// Reads a database as from_json does, but an entry of "textures", "operationFilters",
// "shiftFilters" or "extraFiles" (or the "configuration" object) that cannot be read is
// left out and described in `problems`, so one damaged entry does not lose the rest.
// False only when the text is not JSON or its root is not an object.
bool readReplacementDatabase(const std::string& text, ReplacementDatabase& out, std::vector<std::string>& problems);

// The file's text: 4-space indentation and a closing line feed.
std::string writeReplacementDatabase(const ReplacementDatabase& database);

} // namespace Prism
