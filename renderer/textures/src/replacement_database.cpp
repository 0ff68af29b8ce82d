#include "textures/replacement_database.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "textures/file_system.hpp"

using json = nlohmann::json;

namespace Prism {
namespace {

template <typename E, size_t N>
void enumToJson(json& j, E v, const char* const (&texts)[N]) {
    const auto i = static_cast<uint32_t>(v);
    j = texts[i < N ? i : 0];
}

template <typename E, size_t N>
void enumFromJson(const json& j, E& v, const char* const (&texts)[N]) {
    v = static_cast<E>(0);
    if (!j.is_string()) {
        return;
    }
    const auto& s = j.get_ref<const std::string&>();
    for (size_t i = 0; i < N; i++) {
        if (s == texts[i]) {
            v = static_cast<E>(i);
            return;
        }
    }
}

constexpr const char* AutoPathTexts[] = {"prism", "rice"};
constexpr const char* OperationTexts[] = {"preload", "stream", "stall", "auto"};
constexpr const char* ShiftTexts[] = {"none", "half", "auto"};

template <typename T>
void readOr(const json& j, const char* key, T& out, const T& fallback) {
    const auto it = j.find(key);
    out = it == j.end() ? fallback : it->template get<T>();
}

std::string slashes(std::string s) {
    for (char& c : s) {
        if (c == '\\') {
            c = '/';
        }
    }
    return s;
}

std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return s;
}

// The extension as std::filesystem defines it, for one already '/'-separated component.
std::string extensionOf(const std::string& fileName) {
    if (fileName == "." || fileName == "..") {
        return {};
    }
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return {};
    }
    return fileName.substr(dot);
}

} // namespace

void to_json(json& j, const ReplacementAutoPath& v) { enumToJson(j, v, AutoPathTexts); }
void from_json(const json& j, ReplacementAutoPath& v) { enumFromJson(j, v, AutoPathTexts); }
void to_json(json& j, const ReplacementOperation& v) { enumToJson(j, v, OperationTexts); }
void from_json(const json& j, ReplacementOperation& v) { enumFromJson(j, v, OperationTexts); }
void to_json(json& j, const ReplacementShift& v) { enumToJson(j, v, ShiftTexts); }
void from_json(const json& j, ReplacementShift& v) { enumFromJson(j, v, ShiftTexts); }

void to_json(json& j, const ReplacementConfiguration& v) {
    j = json{{"configurationVersion", 3}, {"autoPath", v.autoPath}, {"defaultOperation", v.defaultOperation},
             {"defaultShift", v.defaultShift}, {"hashVersion", v.hashVersion}};
}

void from_json(const json& j, ReplacementConfiguration& v) {
    if (!j.is_object()) {
        throw json::type_error::create(302, "configuration must be an object", &j);
    }
    readOr(j, "configurationVersion", v.configurationVersion, 1u);
    readOr(j, "autoPath", v.autoPath, ReplacementAutoPath::Prism);
    readOr(j, "defaultOperation", v.defaultOperation, ReplacementOperation::Stream);
    readOr(j, "defaultShift", v.defaultShift,
           v.configurationVersion >= 3 ? ReplacementShift::Half : ReplacementShift::None);
    readOr(j, "hashVersion", v.hashVersion, 1u);
}

void to_json(json& j, const ReplacementHashes& v) { j = json{{"prism", v.prism}, {"rice", v.rice}}; }

void from_json(const json& j, ReplacementHashes& v) {
    if (!j.is_object()) {
        throw json::type_error::create(302, "hashes must be an object", &j);
    }
    if (j.contains("prism")) {
        v.prism = j.at("prism").get<std::string>();
    } else {
        readOr(j, "prismv1", v.prism, std::string());
    }
    readOr(j, "rice", v.rice, std::string());
}

void to_json(json& j, const ReplacementTexture& v) {
    j = json{{"path", v.path}, {"hashes", v.hashes}};
    if (v.operation != ReplacementOperation::Auto) {
        j["operation"] = v.operation;
    }
    if (v.shift != ReplacementShift::Auto) {
        j["shift"] = v.shift;
    }
}

void from_json(const json& j, ReplacementTexture& v) {
    if (!j.is_object()) {
        throw json::type_error::create(302, "texture must be an object", &j);
    }
    readOr(j, "path", v.path, std::string());
    readOr(j, "hashes", v.hashes, ReplacementHashes());
    readOr(j, "operation", v.operation, ReplacementOperation::Auto);
    readOr(j, "shift", v.shift, ReplacementShift::Auto);
}

void to_json(json& j, const ReplacementOperationFilter& v) { j = json{{"wildcard", v.wildcard}, {"operation", v.operation}}; }

void from_json(const json& j, ReplacementOperationFilter& v) {
    if (!j.is_object()) {
        throw json::type_error::create(302, "operation filter must be an object", &j);
    }
    readOr(j, "wildcard", v.wildcard, std::string());
    v.wildcard = slashes(v.wildcard);
    readOr(j, "operation", v.operation, ReplacementOperation::Stream);
}

void to_json(json& j, const ReplacementShiftFilter& v) { j = json{{"wildcard", v.wildcard}, {"shift", v.shift}}; }

void from_json(const json& j, ReplacementShiftFilter& v) {
    if (!j.is_object()) {
        throw json::type_error::create(302, "shift filter must be an object", &j);
    }
    readOr(j, "wildcard", v.wildcard, std::string());
    v.wildcard = slashes(v.wildcard);
    readOr(j, "shift", v.shift, ReplacementShift::Half);
}

void to_json(json& j, const ReplacementDatabase& v) {
    j = json{{"configuration", v.config}, {"textures", v.textures}, {"operationFilters", v.operationFilters},
             {"shiftFilters", v.shiftFilters}, {"extraFiles", v.extraFiles}};
}

void from_json(const json& j, ReplacementDatabase& v) {
    v = ReplacementDatabase();
    if (!j.is_object()) {
        throw json::type_error::create(302, "database must be an object", &j);
    }
    if (j.contains("configuration")) {
        v.config = j.at("configuration").get<ReplacementConfiguration>();
    }
    readOr(j, "textures", v.textures, {});
    readOr(j, "operationFilters", v.operationFilters, {});
    readOr(j, "shiftFilters", v.shiftFilters, {});
    readOr(j, "extraFiles", v.extraFiles, {});
    v.buildHashMap();
    v.config.configurationVersion = 3;
}

namespace {

// Reads every element of one array key that reads cleanly; the others become problems.
template <typename T>
void readTolerant(const json& root, const char* key, std::vector<T>& out, std::vector<std::string>& problems) {
    const auto it = root.find(key);
    if (it == root.end()) {
        return;
    }
    if (!it->is_array()) {
        problems.push_back(std::string(key) + ": not an array, ignored");
        return;
    }
    for (size_t i = 0; i < it->size(); i++) {
        try {
            out.push_back((*it)[i].template get<T>());
        } catch (const json::exception& e) {
            problems.push_back(std::string(key) + "[" + std::to_string(i) + "]: " + e.what());
        }
    }
}

} // namespace

bool readReplacementDatabase(const std::string& text, ReplacementDatabase& out, std::vector<std::string>& problems) {
    out = ReplacementDatabase();
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded()) {
        problems.push_back("not a JSON document");
        return false;
    }
    if (!root.is_object()) {
        problems.push_back("the root is not an object");
        return false;
    }
    if (root.contains("configuration")) {
        try {
            out.config = root.at("configuration").get<ReplacementConfiguration>();
        } catch (const json::exception& e) {
            out.config = ReplacementConfiguration();
            problems.push_back(std::string("configuration: ") + e.what() + "; defaults used");
        }
    }
    readTolerant(root, "textures", out.textures, problems);
    readTolerant(root, "operationFilters", out.operationFilters, problems);
    readTolerant(root, "shiftFilters", out.shiftFilters, problems);
    readTolerant(root, "extraFiles", out.extraFiles, problems);
    out.buildHashMap();
    out.config.configurationVersion = 3;
    return true;
}

std::string writeReplacementDatabase(const ReplacementDatabase& database) {
    return json(database).dump(4) + "\n";
}

uint32_t ReplacementDatabase::addReplacement(const ReplacementTexture& texture) {
    const uint64_t key = stringToHash(texture.hashes.prism);
    const auto it = tableHashMap.find(key);
    if (it != tableHashMap.end()) {
        textures[it->second] = texture;
        return it->second;
    }
    const auto index = uint32_t(textures.size());
    textures.push_back(texture);
    tableHashMap[key] = index;
    return index;
}

ReplacementTexture ReplacementDatabase::getReplacement(uint64_t hash) const {
    const auto it = tableHashMap.find(hash);
    return it == tableHashMap.end() ? ReplacementTexture() : textures[it->second];
}

void ReplacementDatabase::buildHashMap() {
    tableHashMap.clear();
    for (size_t i = 0; i < textures.size(); i++) {
        if (!textures[i].hashes.prism.empty()) {
            tableHashMap[stringToHash(textures[i].hashes.prism)] = uint32_t(i);
        }
    }
}

bool wildcardMatch(const std::string& path, const std::string& pattern) {
    size_t p = 0;
    size_t w = 0;
    size_t starW = std::string::npos;
    size_t starP = 0;
    while (p < path.size()) {
        if (w < pattern.size() && (pattern[w] == '?' || pattern[w] == path[p])) {
            p++;
            w++;
        } else if (w < pattern.size() && pattern[w] == '*') {
            starW = ++w;
            starP = p;
        } else if (starW != std::string::npos) {
            w = starW;
            p = ++starP;
        } else {
            return false;
        }
    }
    while (w < pattern.size() && pattern[w] == '*') {
        w++;
    }
    return w == pattern.size();
}

ReplacementOperation ReplacementDatabase::resolveOperation(const std::string& relativePath,
                                                          ReplacementOperation requested) const {
    if (requested != ReplacementOperation::Auto) {
        return requested;
    }
    ReplacementOperation result = config.defaultOperation;
    for (const auto& filter : operationFilters) {
        if (wildcardMatch(relativePath, filter.wildcard)) {
            result = filter.operation;
        }
    }
    return result;
}

ReplacementShift ReplacementDatabase::resolveShift(const std::string& relativePath, ReplacementShift requested) const {
    if (requested != ReplacementShift::Auto) {
        return requested;
    }
    ReplacementShift result = config.defaultShift;
    for (const auto& filter : shiftFilters) {
        if (wildcardMatch(relativePath, filter.wildcard)) {
            result = filter.shift;
        }
    }
    return result;
}

void ReplacementDatabase::resolveOperations(ReplacementResolvedPathMap& paths) const {
    for (auto& [hash, resolved] : paths) {
        resolved.operation = resolveOperation(resolved.relativePath, resolved.requestedOperation);
    }
}

void ReplacementDatabase::resolveShifts(ReplacementResolvedPathMap& paths) const {
    for (auto& [hash, resolved] : paths) {
        resolved.shift = resolveShift(resolved.relativePath, resolved.requestedShift);
    }
}

std::string ReplacementDatabase::removeKnownExtension(const std::string& path) {
    if (path.size() >= 4) {
        const std::string tail = lower(path.substr(path.size() - 4));
        if (tail == ".dds" || tail == ".png") {
            return path.substr(0, path.size() - 4);
        }
    }
    return path;
}

std::string ReplacementDatabase::hashToString(uint64_t hash) {
    char text[17];
    std::snprintf(text, sizeof(text), "%016" PRIx64, hash);
    return text;
}

uint64_t ReplacementDatabase::stringToHash(const std::string& text) {
    return std::strtoull(text.c_str(), nullptr, 16);
}

void ReplacementDatabase::resolvePaths(FileSystem& fileSystem, uint32_t packIndex, ReplacementResolvedPathMap& out,
                                       ReplacementRequestedPathSet* preloadPaths) const {
    std::unordered_map<std::string, std::string> autoPaths;
    for (auto it = fileSystem.begin(), end = fileSystem.end(); it != end; ++it) {
        const std::string listed = slashes(*it);
        const std::string fileName = listed.substr(listed.rfind('/') + 1);
        const std::string extension = lower(extensionOf(fileName));
        if (extension != ".dds" && extension != ".png") {
            continue;
        }
        std::string key;
        if (config.autoPath == ReplacementAutoPath::Prism) {
            key = lower(fileName.substr(0, fileName.find('.')));
        } else if (config.autoPath == ReplacementAutoPath::Rice) {
            const size_t hashMark = fileName.find('#');
            const size_t underscore = fileName.rfind('_');
            if (hashMark == std::string::npos || underscore == std::string::npos || hashMark >= underscore) {
                continue;
            }
            key = lower(fileName.substr(hashMark + 1, underscore - hashMark - 1));
        } else {
            continue;
        }
        autoPaths[key] = listed;
    }

    const auto add = [&](uint64_t hash, const std::string& relativePath, const ReplacementTexture& entry) {
        if (out.count(hash) != 0) {
            return;
        }
        ReplacementResolvedPath resolved;
        resolved.packIndex = packIndex;
        resolved.hash = hash;
        resolved.relativePath = relativePath;
        resolved.requestedOperation = entry.operation;
        resolved.operation = resolveOperation(relativePath, entry.operation);
        resolved.requestedShift = entry.shift;
        resolved.shift = resolveShift(relativePath, entry.shift);
        if (resolved.operation == ReplacementOperation::Preload && preloadPaths != nullptr) {
            preloadPaths->insert(relativePath);
        }
        out.emplace(hash, std::move(resolved));
    };

    static const char* const Extensions[] = {".dds", ".png"};
    for (const auto& entry : textures) {
        if (!entry.path.empty()) {
            const uint64_t hash = stringToHash(entry.hashes.prism);
            const std::string base = removeKnownExtension(slashes(entry.path));
            for (const char* extension : Extensions) {
                const std::string candidate = fileSystem.makeCanonical(base + extension);
                if (!candidate.empty() && fileSystem.exists(candidate)) {
                    add(hash, slashes(candidate), entry);
                    break;
                }
            }
            continue;
        }
        std::string key;
        if (config.autoPath == ReplacementAutoPath::Rice) {
            key = entry.hashes.rice;
        } else if (config.autoPath == ReplacementAutoPath::Prism) {
            key = entry.hashes.prism;
        }
        const auto found = autoPaths.find(key);
        if (!key.empty() && found != autoPaths.end()) {
            add(stringToHash(entry.hashes.prism), found->second, entry);
        }
    }
}

} // namespace Prism
