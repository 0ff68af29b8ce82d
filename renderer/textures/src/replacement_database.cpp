/*
 * Reads and writes a JSON database of texture replacements and matches its entries with the files
 * of a pack. Reading is event by event: DatabaseReader follows the document, EntryBuilder gathers
 * one entry as a small tree, and the from_json functions turn that into a record. Lookups by hash
 * go through tableHashMap, which holds indexes into the texture list and so must be rebuilt
 * whenever that list is replaced. resolvePaths then finds a file for each entry it can, and the
 * filters settle the operation and shift of entries that leave them on auto.
 */
#include "textures/replacement_database.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>
#include <string_view>

#include "textures/file_system.hpp"

using json = nlohmann::json;

namespace Prism {
namespace {

// A value outside the table is written as its first text, so a bad enum cannot index past the end.
template <typename E, size_t N>
void enumToJson(json& j, E v, const char* const (&texts)[N]) {
    const auto i = static_cast<uint32_t>(v);
    j = texts[i < N ? i : 0];
}

// A text not in the table, or a value that is no string, gives the enumerator 0 without an error.
// This is not the fallback for an absent key: a texture with a misspelt operation reads as the
// value written "preload", while one with no operation key reads as Auto. Case counts in the
// comparison.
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

// A text's position is its enumerator's value, in both directions, so these tables must keep the
// order of their enums.
constexpr const char* AutoPathTexts[] = {"prism", "rice"};
constexpr const char* OperationTexts[] = {"preload", "stream", "stall", "auto"};
constexpr const char* ShiftTexts[] = {"none", "half", "auto"};

// The fallback stands in only for an absent key. A key that is present with the wrong type, null
// included, goes to the conversion: a string field then throws, while the enums above take their
// value 0.
template <typename T>
void readOr(const json& j, const char* key, T& out, const T& fallback) {
    const auto it = j.find(key);
    out = it == j.end() ? fallback : it->template get<T>();
}

// An unsigned field as the JSON library reads it (a fraction is cut, a negative number wraps),
// but a fraction outside the field's range, whose conversion the library leaves undefined, is a
// type error.
void readUnsigned(const json& j, const char* key, uint32_t& out, uint32_t fallback) {
    const auto it = j.find(key);
    if (it != j.end() && it->is_number_float()) {
        const double v = it->get<double>();
        // The conversion cuts toward zero, so the open bounds are right: -0.5 becomes 0 and
        // 4294967295.5 becomes 4294967295, but 4294967296.0 is refused. Written as a negation, the
        // test would refuse a NaN too.
        if (!(v > -1.0 && v < 4294967296.0)) {
            throw json::type_error::create(302, std::string(key) + " is out of range", &j);
        }
    }
    readOr(j, key, out, fallback);
}

std::string slashes(std::string s) {
    for (char& c : s) {
        if (c == '\\') {
            c = '/';
        }
    }
    return s;
}

// Touches only ASCII letters, so the result does not depend on the locale and the bytes of a UTF-8
// name pass unchanged.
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
    // A leading dot belongs to the name: ".dds" has no extension and resolvePaths passes over it,
    // while "a.b.dds" gives ".dds".
    if (dot == std::string::npos || dot == 0) {
        return {};
    }
    return fileName.substr(dot);
}

} // namespace

// The JSON library finds these functions by argument-dependent lookup, which is why they stand in
// Prism itself and not in the unnamed namespace.
void to_json(json& j, const ReplacementAutoPath& v) { enumToJson(j, v, AutoPathTexts); }
void from_json(const json& j, ReplacementAutoPath& v) { enumFromJson(j, v, AutoPathTexts); }
void to_json(json& j, const ReplacementOperation& v) { enumToJson(j, v, OperationTexts); }
void from_json(const json& j, ReplacementOperation& v) { enumFromJson(j, v, OperationTexts); }
void to_json(json& j, const ReplacementShift& v) { enumToJson(j, v, ShiftTexts); }
void from_json(const json& j, ReplacementShift& v) { enumFromJson(j, v, ShiftTexts); }

void to_json(json& j, const ReplacementConfiguration& v) {
    // Writes version 3 whatever v holds. That keeps the meaning of an older file, because its
    // version-dependent default shift has been settled by reading and is written out explicitly
    // here.
    j = json{{"configurationVersion", 3},
             {"autoPath", v.autoPath},
             {"defaultOperation", v.defaultOperation},
             {"defaultShift", v.defaultShift},
             {"hashVersion", v.hashVersion}};
}

void from_json(const json& j, ReplacementConfiguration& v) {
    if (!j.is_object()) {
        throw json::type_error::create(302, "configuration must be an object", &j);
    }
    // Has to be read before defaultShift, whose fallback depends on it. A file without a version
    // counts as version 1 and so gets no shift unless it names one.
    readUnsigned(j, "configurationVersion", v.configurationVersion, 1u);
    readOr(j, "autoPath", v.autoPath, ReplacementAutoPath::Prism);
    readOr(j, "defaultOperation", v.defaultOperation, ReplacementOperation::Stream);
    readOr(j, "defaultShift", v.defaultShift,
           v.configurationVersion >= 3 ? ReplacementShift::Half : ReplacementShift::None);
    readUnsigned(j, "hashVersion", v.hashVersion, 1u);
}

void to_json(json& j, const ReplacementHashes& v) { j = json{{"prism", v.prism}, {"rice", v.rice}}; }

void from_json(const json& j, ReplacementHashes& v) {
    if (!j.is_object()) {
        throw json::type_error::create(302, "hashes must be an object", &j);
    }
    // The older key counts only when "prism" is absent; an empty "prism" still hides it. Writing
    // uses "prism" alone.
    if (j.contains("prism")) {
        v.prism = j.at("prism").get<std::string>();
    } else {
        readOr(j, "prismv1", v.prism, std::string());
    }
    readOr(j, "rice", v.rice, std::string());
}

void to_json(json& j, const ReplacementTexture& v) {
    j = json{{"path", v.path}, {"hashes", v.hashes}};
    // Auto is left out because it is what from_json assumes for a missing key, so the entry reads
    // back the same. The shift below follows the same rule.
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

void to_json(json& j, const ReplacementOperationFilter& v) {
    j = json{{"wildcard", v.wildcard}, {"operation", v.operation}};
}

void from_json(const json& j, ReplacementOperationFilter& v) {
    if (!j.is_object()) {
        throw json::type_error::create(302, "operation filter must be an object", &j);
    }
    readOr(j, "wildcard", v.wildcard, std::string());
    // Paths are matched in '/' form by resolvePaths, so a pattern written with backslashes would
    // otherwise match none of them.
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
    // Unlike defaultShift, this fallback is half for every configuration version.
    readOr(j, "shift", v.shift, ReplacementShift::Half);
}

void to_json(json& j, const ReplacementDatabase& v) {
    j = json{{"configuration", v.config},
             {"textures", v.textures},
             {"operationFilters", v.operationFilters},
             {"shiftFilters", v.shiftFilters},
             {"extraFiles", v.extraFiles}};
}

void from_json(const json& j, ReplacementDatabase& v) {
    v = ReplacementDatabase();
    if (!j.is_object()) {
        throw json::type_error::create(302, "database must be an object", &j);
    }
    // A missing configuration keeps the struct's own defaults. An empty object is different: it
    // goes through the conversion and gets the version 1 fallbacks.
    if (j.contains("configuration")) {
        v.config = j.at("configuration").get<ReplacementConfiguration>();
    }
    readOr(j, "textures", v.textures, {});
    readOr(j, "operationFilters", v.operationFilters, {});
    readOr(j, "shiftFilters", v.shiftFilters, {});
    readOr(j, "extraFiles", v.extraFiles, {});
    v.buildHashMap();
    // Set last, once the old version has done its work in choosing the default shift. From here on
    // the database is in version 3 terms.
    v.config.configurationVersion = 3;
}

namespace {

// The keys an entry's conversion reads; `object` names the keys of one that is an object in turn.
struct KeyRule {
    std::string_view name;
    // Null where the conversion wants a plain value; EntryBuilder::open then skips whatever a
    // container under that key holds.
    const struct EntrySchema* object = nullptr;
};
struct EntrySchema {
    std::span<const KeyRule> keys;
};

// These lists must name each key that the matching from_json reads. A key added there but not here
// would be dropped by EntryBuilder, and its field would quietly take the fallback.
constexpr KeyRule HashesKeys[] = {{"prism"}, {"prismv1"}, {"rice"}};
constexpr EntrySchema HashesSchema{HashesKeys};
constexpr KeyRule TextureKeys[] = {{"path"}, {"hashes", &HashesSchema}, {"operation"}, {"shift"}};
constexpr EntrySchema TextureSchema{TextureKeys};
constexpr KeyRule ConfigurationKeys[] = {
    {"configurationVersion"}, {"autoPath"}, {"defaultOperation"}, {"defaultShift"}, {"hashVersion"}};
constexpr EntrySchema ConfigurationSchema{ConfigurationKeys};
constexpr KeyRule OperationFilterKeys[] = {{"wildcard"}, {"operation"}};
constexpr EntrySchema OperationFilterSchema{OperationFilterKeys};
constexpr KeyRule ShiftFilterKeys[] = {{"wildcard"}, {"shift"}};
constexpr EntrySchema ShiftFilterSchema{ShiftFilterKeys};

// Builds one entry of the document (a texture, a filter, the configuration) as a small tree that
// holds what its conversion reads: other keys are skipped unread, and a container where the
// conversion wants a plain value is kept empty, which its conversion refuses as it would the
// whole one. So an entry costs its own size at most, whatever else the text puts in it.
class EntryBuilder {
public:
    // Holds the finished entry once value or close has returned true; DatabaseReader::convert
    // reads it from here.
    json root;

    // A null schema is for entries that are plain values, such as the strings of extraFiles.
    // keyRule may still be set from the entry before, but it is not looked at while frames is
    // empty, and the first event inside an object is a name, which sets it.
    void start(const EntrySchema* schema) {
        root = json();
        rootSchema = schema;
        frames.clear();
        skipped = 0;
    }
    // Each takes one event of the entry and says whether the entry is complete.
    bool value(json&& v) {
        if (skipped != 0) return false;
        // With no object open, the value is the whole entry, so it is complete at once. A string
        // where a texture belongs takes this path too and is refused by the conversion.
        if (frames.empty()) {
            root = std::move(v);
            return true;
        }
        // A null keyRule marks a key the conversion does not read, and its value is dropped. A
        // repeated key overwrites the earlier value.
        if (keyRule != nullptr) (*frames.back().node)[key] = std::move(v);
        return false;
    }
    // Opening does not complete an entry; only the matching close can. For {"hashes": {"prism":
    // "1"}, "x": [[2]]} the root and the hashes each push a frame, while the arrays under x only
    // raise skipped to 2 and their closes bring it back to 0.
    bool open(json::value_t type) {
        if (skipped != 0) {
            ++skipped;
            return false;
        }
        json* node = &root;
        const EntrySchema* schema = rootSchema;
        if (!frames.empty()) {
            if (keyRule == nullptr) {
                skipped = 1;
                return false;
            }
            // The frame pushed below keeps this pointer. It stays good because the parent object
            // takes no other key until the child has closed.
            node = &(*frames.back().node)[key];
            schema = keyRule->object;
        }
        *node = json(type);
        // Only an object with a schema is descended into. Anything else stays as the empty
        // container just stored, with skipped counting its depth until it closes.
        if (type == json::value_t::object && schema != nullptr)
            frames.push_back({node, schema});
        else
            skipped = 1;
        return false;
    }
    // True once nothing is open any more. That also covers an entry whose root was itself skipped,
    // such as an array among the textures: no frame was pushed, so its close completes the entry.
    bool close() {
        if (skipped != 0)
            --skipped;
        else
            frames.pop_back();
        return skipped == 0 && frames.empty();
    }
    void name(std::string& k) {
        if (skipped != 0) return;
        // Cleared first, so that an unknown key leaves it null for value and open to see. The
        // string is moved out of the parser only when the key is one that is read.
        keyRule = nullptr;
        for (const KeyRule& rule : frames.back().schema->keys) {
            if (rule.name == k) {
                keyRule = &rule;
                key = std::move(k);
                return;
            }
        }
    }

private:
    // An object being filled and the keys it may take; the innermost one is last.
    struct Frame {
        json* node;
        const EntrySchema* schema;
    };
    const EntrySchema* rootSchema = nullptr;
    std::vector<Frame> frames;
    uint32_t skipped = 0; // containers open inside one that is not read
    const KeyRule* keyRule = nullptr;
    std::string key;
};

// Reads the document's events straight into the database's records, one entry at a time: a
// tree of the whole document would cost ten times its records. What it reads is what from_json
// reads from the whole tree, key by key (a key given twice counts by its last value); strictly,
// the first error of each key is kept for the end, raised as from_json would raise it. Tolerantly,
// an entry that does not convert is left out and described in `problems`.
class DatabaseReader final : public json::json_sax_t {
public:
    explicit DatabaseReader(bool tolerant) : tolerant(tolerant) {}

    bool null() override { return scalar(json(nullptr)); }
    bool boolean(bool v) override { return scalar(json(v)); }
    bool number_integer(json::number_integer_t v) override { return scalar(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) override { return scalar(json(v)); }
    bool number_float(json::number_float_t v, const std::string&) override { return scalar(json(v)); }
    bool string(std::string& v) override { return scalar(json(std::move(v))); }
    bool binary(json::binary_t&) override { return false; } // never in a text
    bool start_object(size_t) override { return open(json::value_t::object); }
    bool start_array(size_t) override { return open(json::value_t::array); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool parse_error(size_t, const std::string&, const json::exception& e) override {
        // A number beyond a double is JSON that the whole tree refuses with its range error:
        // strictly, that error, as from the whole tree.
        if (const auto* range = dynamic_cast<const json::out_of_range*>(&e); range != nullptr && !tolerant) {
            throw *range;
        }
        // Returning false ends the parse; sax_parse then returns false and readDatabase words the
        // problem.
        return false;
    }

    bool key(std::string& k) override {
        // The state tells whose key this is: inside an entry it goes to the builder, directly in
        // the root it picks the section, and within a skipped container it is ignored.
        if (state == State::Entry) {
            builder.name(k);
        } else if (state == State::Keys) {
            section = sectionOf(k);
            state = State::Value;
        }
        return true;
    }

    // After a whole document: false when its root is no object.
    bool finish(ReplacementDatabase& out, std::vector<std::string>& problems) {
        if (!rootIsObject) return false;
        // Sections are taken in from_json's order, not the text's. If broken textures stand before
        // a broken configuration, the configuration's error is still the one raised.
        for (size_t i = 0; i < SectionCount; ++i) {
            if (!tolerant && errors[i]) std::rethrow_exception(errors[i]);
            problems.insert(problems.end(), sectionProblems[i].begin(), sectionProblems[i].end());
        }
        // Strict errors have been thrown by now, so `out` keeps its former content in that case.
        // The records are moved away, which makes this a call for once per reader.
        out = std::move(database);
        out.buildHashMap();
        out.config.configurationVersion = 3;
        return true;
    }

private:
    // For {"textures": [{"path": "a"}]} the states run Root, Keys at the first brace, Value at the
    // key, Array at the bracket, Entry at the inner brace, then back through Array and Keys to End
    // as each closes. Skip covers a container that is not read, and afterSkip says where to go on.
    enum class State { Root, Keys, Value, Array, Entry, Skip, End };
    // In the order from_json reads them.
    enum Section : size_t { Configuration, Textures, OperationFilters, ShiftFilters, ExtraFiles, SectionCount, None };
    static constexpr const char* SectionKeys[] = {"configuration", "textures", "operationFilters", "shiftFilters",
                                                  "extraFiles"};
    static constexpr const EntrySchema* SectionSchemas[] = {&ConfigurationSchema, &TextureSchema,
                                                            &OperationFilterSchema, &ShiftFilterSchema, nullptr};

    static Section sectionOf(const std::string& k) {
        for (size_t i = 0; i < SectionCount; ++i) {
            if (k == SectionKeys[i]) return Section(i);
        }
        return None;
    }

    // A key seen again replaces what its earlier value gave.
    void reset(Section s) {
        errors[s] = nullptr;
        sectionProblems[s].clear();
        // Messages for the replacing array count from 0 again.
        entryIndex = 0;
        switch (s) {
        case Configuration: database.config = ReplacementConfiguration(); break;
        case Textures: database.textures.clear(); break;
        case OperationFilters: database.operationFilters.clear(); break;
        case ShiftFilters: database.shiftFilters.clear(); break;
        case ExtraFiles: database.extraFiles.clear(); break;
        default: break;
        }
    }

    // The first error is kept because from_json would have stopped there; the problems are all
    // kept, as a tolerant read goes on past each one.
    void fail(std::exception_ptr error, std::string problem) {
        if (!errors[section]) errors[section] = std::move(error);
        sectionProblems[section].push_back(std::move(problem));
    }

    // The entry built is converted into its record, or refused.
    void convert() {
        // Refused entries count as well, so the index in a message is the position in the text,
        // not in the list of records: with entry 1 left out, the next is still called 2.
        const uint64_t index = entryIndex++;
        try {
            switch (section) {
            case Configuration: database.config = builder.root.get<ReplacementConfiguration>(); break;
            case Textures: database.textures.push_back(builder.root.get<ReplacementTexture>()); break;
            case OperationFilters:
                database.operationFilters.push_back(builder.root.get<ReplacementOperationFilter>());
                break;
            case ShiftFilters: database.shiftFilters.push_back(builder.root.get<ReplacementShiftFilter>()); break;
            case ExtraFiles: database.extraFiles.push_back(builder.root.get<std::string>()); break;
            default: break;
            }
        } catch (const json::exception& e) {
            if (section == Configuration) {
                database.config = ReplacementConfiguration();
                fail(std::current_exception(), std::string("configuration: ") + e.what() + "; defaults used");
            } else {
                fail(std::current_exception(),
                     std::string(SectionKeys[section]) + "[" + std::to_string(index) + "]: " + e.what());
            }
        }
        // Frees the entry's tree before the next begins. The configuration is not inside an array,
        // so reading goes on with the next root key; the other sections go on with the next
        // element.
        builder.root = json();
        state = section == Configuration ? State::Keys : State::Array;
    }

    // The start of a value, with `type` the container it opens (null for a plain value).
    bool begin(const json* plain, json::value_t type) {
        switch (state) {
        case State::Root:
            rootIsObject = plain == nullptr && type == json::value_t::object;
            if (rootIsObject)
                state = State::Keys;
            else
                skipFrom(plain, State::End);
            return true;
        case State::Value:
            if (section == None) {
                skipFrom(plain, State::Keys);
                return true;
            }
            reset(section);
            // The configuration is a single entry of its own. It is passed on whatever its type,
            // and from_json refuses anything but an object.
            if (section == Configuration) return enterEntry(plain, type);
            if (plain == nullptr && type == json::value_t::array) {
                state = State::Array;
                return true;
            }
            {
                // Arrays were handled above, so a container that gets here can only be an object.
                // A plain null counts as a wrong type too, not as an absent section.
                const char* kind = plain != nullptr ? plain->type_name() : "object";
                fail(std::make_exception_ptr(
                         json::type_error::create(302, std::string("type must be array, but is ") + kind, nullptr)),
                     std::string(SectionKeys[section]) + ": not an array, ignored");
            }
            skipFrom(plain, State::Keys);
            return true;
        case State::Array:
            // Strictly, an array already in error is not read further.
            if (!tolerant && errors[section]) {
                entryIndex++;
                skipFrom(plain, State::Array);
                return true;
            }
            return enterEntry(plain, type);
        default: return true;
        }
    }

    bool enterEntry(const json* plain, json::value_t type) {
        builder.start(SectionSchemas[section]);
        // Set before the builder sees the event, since a plain value completes the entry at once
        // and convert then moves the state on.
        state = State::Entry;
        if (plain != nullptr ? builder.value(json(*plain)) : builder.open(type)) convert();
        return true;
    }

    // A plain value is over as soon as it is seen, so the state moves straight on. A container has
    // to be counted out first, starting at 1 for itself.
    void skipFrom(const json* plain, State after) {
        if (plain != nullptr) {
            state = after;
        } else {
            skipped = 1;
            state = State::Skip;
            afterSkip = after;
        }
    }

    bool scalar(json&& v) {
        if (state == State::Entry) {
            if (builder.value(std::move(v))) convert();
            return true;
        }
        if (state == State::Skip || state == State::End) return true;
        return begin(&v, json::value_t::null);
    }

    bool open(json::value_t type) {
        if (state == State::Entry) {
            // The result is not needed, because opening a container does not complete an entry.
            builder.open(type);
            return true;
        }
        if (state == State::Skip) {
            ++skipped;
            return true;
        }
        return begin(nullptr, type);
    }

    bool close() {
        // Which container ends follows from the state alone: in Array it is the section's list,
        // and in Keys it is the root object.
        switch (state) {
        case State::Entry:
            if (builder.close()) convert();
            break;
        case State::Skip:
            if (--skipped == 0) state = afterSkip;
            break;
        case State::Array: state = State::Keys; break;
        case State::Keys: state = State::End; break;
        default: break;
        }
        return true;
    }

    const bool tolerant;
    State state = State::Root;
    State afterSkip = State::End;
    // Depth inside a skipped section or root. The builder has its own count for what it skips
    // within an entry.
    uint32_t skipped = 0;
    Section section = None;
    uint64_t entryIndex = 0;
    bool rootIsObject = false;
    EntryBuilder builder;
    ReplacementDatabase database;
    std::exception_ptr errors[SectionCount];
    std::vector<std::string> sectionProblems[SectionCount];
};

// False when the text is not JSON or its root is no object, said in `problems`; read strictly, a
// root that is no object raises the type error from_json raises.
bool readDatabase(std::string_view text, bool tolerant, ReplacementDatabase& out, std::vector<std::string>& problems) {
    DatabaseReader reader(tolerant);
    // Conversion errors wait for finish, so text that breaks off gives false even in a strict read
    // that has already met a bad entry.
    if (!json::sax_parse(text.begin(), text.end(), &reader)) {
        problems.push_back("not a JSON document");
        return false;
    }
    if (!reader.finish(out, problems)) {
        if (!tolerant) throw json::type_error::create(302, "database must be an object", nullptr);
        problems.push_back("the root is not an object");
        return false;
    }
    return true;
}

} // namespace

// False means the text is not JSON; wrong types, and numbers beyond a double, come out as
// exceptions of the JSON library. In both cases `out` is left as it was.
bool parseReplacementDatabase(std::string_view text, ReplacementDatabase& out) {
    std::vector<std::string> problems;
    return readDatabase(text, false, out, problems);
}

// True does not mean that everything was read: entries may have been left out, and `problems`
// tells which. New problems are appended to the caller's list, and a false result leaves `out`
// empty because it is reset first.
bool readReplacementDatabase(const std::string& text, ReplacementDatabase& out, std::vector<std::string>& problems) {
    out = ReplacementDatabase();
    return readDatabase(text, true, out, problems);
}

// The library's dump throws a type error for a string that is not valid UTF-8, so a path in
// another encoding makes this fail rather than write a damaged file.
std::string writeReplacementDatabase(const ReplacementDatabase& database) { return json(database).dump(4) + "\n"; }

// A hash already known has its entry replaced as a whole at the same index, and a new one goes to
// the end, so indexes returned earlier still hold. The lookup relies on the map being in step with
// the list.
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

// An unknown hash gives a default entry rather than an error. The result is a copy, so changing it
// does not change the database.
ReplacementTexture ReplacementDatabase::getReplacement(uint64_t hash) const {
    const auto it = tableHashMap.find(hash);
    return it == tableHashMap.end() ? ReplacementTexture() : textures[it->second];
}

void ReplacementDatabase::buildHashMap() {
    tableHashMap.clear();
    for (size_t i = 0; i < textures.size(); i++) {
        // Entries without a hash are left out, as their text would read as 0 and they would all
        // claim that key. When two entries share a hash, the later one is found.
        if (!textures[i].hashes.prism.empty()) {
            tableHashMap[stringToHash(textures[i].hashes.prism)] = uint32_t(i);
        }
    }
}

// Matches the whole path, byte by byte and with case counting: '?' stands for one byte and '*' for
// any run, including an empty one and one that crosses '/'.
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
            // On a mismatch the last star takes one more byte and matching resumes after it. For
            // "aab" against "*ab", the first 'a' fits but the second does not fit 'b', so the star
            // takes one 'a' and the rest matches. Only the last star needs retrying, since earlier
            // ones have already taken the shortest run that works.
            w = starW;
            p = ++starP;
        } else {
            return false;
        }
    }
    // Stars left over match nothing, so "a*" accepts "a". An empty pattern accepts only an empty
    // path.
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
    // Settled in the same way as the operation. A default or filter that is itself auto is
    // returned as it stands.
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
        // Works from the request, which is kept apart from the result, so this can be run again
        // after the filters or the default change. resolveShifts does the same for the shift.
        resolved.operation = resolveOperation(resolved.relativePath, resolved.requestedOperation);
    }
}

void ReplacementDatabase::resolveShifts(ReplacementResolvedPathMap& paths) const {
    for (auto& [hash, resolved] : paths) {
        resolved.shift = resolveShift(resolved.relativePath, resolved.requestedShift);
    }
}

// The comparison ignores case but the rest of the path keeps its own: "A/B.DDS" gives "A/B". Other
// extensions stay, so "a.tga" is returned whole.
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
    // Sixteen digits and the terminator. Zeros pad the front, so 0xab gives "00000000000000ab", in
    // lower case.
    char text[17];
    std::snprintf(text, sizeof(text), "%016" PRIx64, hash);
    return text;
}

// Reads as far as the hex digits go: "12zz" gives 0x12, and text with no digits gives 0 instead of
// an error. A value too large for 64 bits becomes the largest one.
uint64_t ReplacementDatabase::stringToHash(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 16); }

// First indexes the pack's files by the key in their names, then looks up each entry, by its own
// path if it has one and otherwise by its hash. `out` is added to and hashes already in it are
// kept, so packs with higher priority must be resolved first.
void ReplacementDatabase::resolvePaths(FileSystem& fileSystem, uint32_t packIndex, ReplacementResolvedPathMap& out,
                                       ReplacementRequestedPathSet* preloadPaths) const {
    std::unordered_map<std::string, std::string> autoPaths;
    for (auto it = fileSystem.begin(), end = fileSystem.end(); it != end; ++it) {
        const std::string listed = slashes(*it);
        // Without a slash rfind gives npos, which wraps to 0 when 1 is added, so the whole string
        // is the name.
        const std::string fileName = listed.substr(listed.rfind('/') + 1);
        const std::string extension = lower(extensionOf(fileName));
        if (extension != ".dds" && extension != ".png") {
            continue;
        }
        std::string key;
        if (config.autoPath == ReplacementAutoPath::Prism) {
            // Cuts at the first dot, not the last, so "00ab.x.dds" has the key "00ab".
            key = lower(fileName.substr(0, fileName.find('.')));
        } else if (config.autoPath == ReplacementAutoPath::Rice) {
            // The key runs from the first '#' to the last '_': "x#1A2B#0_a.png" gives "1a2b#0".
            // Names without both marks in that order are passed over.
            const size_t hashMark = fileName.find('#');
            const size_t underscore = fileName.rfind('_');
            if (hashMark == std::string::npos || underscore == std::string::npos || hashMark >= underscore) {
                continue;
            }
            key = lower(fileName.substr(hashMark + 1, underscore - hashMark - 1));
        } else {
            continue;
        }
        // When two files share a key, such as a .dds and a .png of the same name, the one listed
        // later wins.
        autoPaths[key] = listed;
    }

    const auto add = [&](uint64_t hash, const std::string& relativePath, const ReplacementTexture& entry) {
        // The first claim on a hash stands, whether it came from an earlier call or an earlier
        // entry. Returning here also keeps the losing file out of preloadPaths.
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
            // The extension in the entry does not decide the file: "t/a.png" is looked up as
            // "t/a.dds" first and then as "t/a.png". The loop stops at the first that exists.
            const std::string base = removeKnownExtension(slashes(entry.path));
            for (const char* extension : Extensions) {
                const std::string candidate = fileSystem.makeCanonical(base + extension);
                if (!candidate.empty() && fileSystem.exists(candidate)) {
                    add(hash, slashes(candidate), entry);
                    break;
                }
            }
            // An entry that names a path is not tried by its hash as well, even when no file was
            // found for it.
            continue;
        }
        std::string key;
        if (config.autoPath == ReplacementAutoPath::Rice) {
            // The file keys were made lower case but this text is compared as written, so the hash
            // in the entry has to be lower case to match.
            key = entry.hashes.rice;
        } else if (config.autoPath == ReplacementAutoPath::Prism) {
            key = entry.hashes.prism;
        }
        const auto found = autoPaths.find(key);
        // A file name can give an empty key, as "x#_a.png" does in rice mode; the test keeps
        // entries without a hash from taking that file.
        if (!key.empty() && found != autoPaths.end()) {
            // The result is stored under the prism hash even when the file was found by the rice
            // one.
            add(stringToHash(entry.hashes.prism), found->second, entry);
        }
    }
}

} // namespace Prism
