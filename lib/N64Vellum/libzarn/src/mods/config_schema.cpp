/*
 * Turns the JSON description of one mod option into a ConfigOption and ties options to one
 * another. parse_config_schema reads the common fields, picks a parser by the "type" name and adds
 * the finished option to the config. resolve_option_dependencies is a later step over the same
 * JSON: it looks the referenced option up in the config's schema, so that option has to be added
 * first. Parse failures travel back as a ModOpenError with the offending key in error_param, while
 * the dependency step reports a code alone.
 */
#include "zarn/mods/config_schema.hpp"

#include "zarn/mods/mod_context.hpp"

#include <nlohmann/json.hpp>

#include <unordered_map>
#include <unordered_set>

namespace zarn::mods {

namespace {

using nlohmann::json;
using zarn::config::ConfigOption;
using zarn::config::ConfigOptionType;

// Type names are case-sensitive.
const std::unordered_map<std::string, ConfigOptionType> option_type_by_name = {
    {"Enum", ConfigOptionType::Enum},
    {"Number", ConfigOptionType::Number},
    {"String", ConfigOptionType::String},
    {"Bool", ConfigOptionType::Bool},
};

// The member, or null when `j` is no object or lacks it.
const json* member(const json& j, const char* key) {
    // A value that is no object answers like an object without the key, so an option given as an
    // array or a number ends as a missing "id" and no exception is thrown. The pointer leads into
    // `j` and is good only while that JSON lives unchanged.
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

// Works on its own copy, so the caller's spelling is kept. Only A to Z change; bytes of multi-byte
// characters pass through and the locale has no say.
std::string ascii_lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Records the key and hands the code back, so that a check can report and leave in one return
// statement.
ModOpenError fail(ModOpenError code, std::string& error_param, const char* key) {
    error_param = key;
    return code;
}

// Absent and mistyped fields give different codes; a JSON null counts as present and so as the
// wrong type. `out` is written only on success.
ModOpenError read_required_string(const json& option, const char* key, std::string& out, std::string& error_param) {
    const json* v = member(option, key);
    if (v == nullptr) return fail(ModOpenError::MissingConfigSchemaField, error_param, key);
    if (!v->is_string()) return fail(ModOpenError::IncorrectConfigSchemaType, error_param, key);
    out = v->get<std::string>();
    return ModOpenError::Good;
}

// An option's number is its position in the list: ["Low", "High"] becomes 0 for Low and 1 for
// High, with the string stored twice in each entry. Reordering the list in a mod therefore changes
// what a stored number means.
ModOpenError parse_enum(const json& option, zarn::config::ConfigOptionEnum& out, std::string& error_param) {
    if (const json* opts = member(option, "options")) {
        std::vector<std::string> strings;
        if (!json_to_string_vector(*opts, strings))
            return fail(ModOpenError::IncorrectConfigSchemaType, error_param, "options");
        std::unordered_set<std::string> seen;
        for (size_t n = 0; n < strings.size(); ++n) {
            // insert() reports false in `second` for a string already seen. Since the lower-case
            // form is compared, "On" and "ON" clash, while the entry itself keeps the spelling
            // given.
            if (!seen.insert(ascii_lower(strings[n])).second)
                return fail(ModOpenError::DuplicateEnumStrings, error_param, "options");
            out.options.push_back({uint32_t(n), strings[n], strings[n]});
        }
    }
    // Has to follow the loop above, because the default is given as a string and looked up among
    // the options just added. It is stored as the number of the entry found.
    if (const json* def = member(option, "default")) {
        if (!def->is_string()) return fail(ModOpenError::IncorrectConfigSchemaType, error_param, "default");
        // get_ref throws on a value that is no string, so the type check has to stay ahead of it.
        auto it = zarn::config::find_enum_option(out.options, def->get_ref<const std::string&>());
        if (it == out.options.end()) return fail(ModOpenError::InvalidConfigSchemaDefault, error_param, "default");
        out.default_value = it->value;
    }
    return ModOpenError::Good;
}

// Each member is optional, and one that is absent leaves the value `out` came with. The first
// member of the wrong type ends the parse and is the one named in error_param.
ModOpenError parse_number(const json& option, zarn::config::ConfigOptionNumber& out, std::string& error_param) {
    struct Field {
        const char* key;
        double* dst;
    };
    // The order of this table decides which key is reported when several are wrong: min, then max,
    // then step.
    const Field leading[] = {{"min", &out.min}, {"max", &out.max}, {"step", &out.step}};
    for (const auto& f : leading) {
        if (const json* v = member(option, f.key)) {
            // Integers and fractions both pass here and are converted to double.
            if (!v->is_number()) return fail(ModOpenError::IncorrectConfigSchemaType, error_param, f.key);
            *f.dst = v->get<double>();
        }
    }
    if (const json* v = member(option, "precision")) {
        // Tests how the number was parsed, not its value: 2 is taken, while 2.0 is a float to the
        // parser and is refused.
        if (!v->is_number_integer()) return fail(ModOpenError::IncorrectConfigSchemaType, error_param, "precision");
        // Low 32 bits of whatever integer was given.
        uint64_t bits = v->is_number_unsigned() ? v->get<uint64_t>() : uint64_t(v->get<int64_t>());
        // Examples: 4294967298 (2^32 + 2) is kept as 2, and -1 goes through 64 set bits to
        // 0xFFFFFFFF and back to -1.
        out.precision = int32_t(uint32_t(bits));
    }
    if (const json* v = member(option, "percent")) {
        if (!v->is_boolean()) return fail(ModOpenError::IncorrectConfigSchemaType, error_param, "percent");
        out.percent = v->get<bool>();
    }
    if (const json* v = member(option, "default")) {
        if (!v->is_number()) return fail(ModOpenError::IncorrectConfigSchemaType, error_param, "default");
        out.default_value = v->get<double>();
    }
    return ModOpenError::Good;
}

} // namespace

// Everything is collected in a local option that reaches the config as the last step, so a failed
// parse leaves the config as it was. The fields are checked in the order id, name, description,
// type, then the type's own members, and the first failure is the one returned.
ModOpenError parse_config_schema(const json& option, zarn::config::Config* config, std::string& error_param) {
    ConfigOption built;
    ModOpenError r = read_required_string(option, "id", built.id, error_param);
    if (r != ModOpenError::Good) return r;
    r = read_required_string(option, "name", built.name, error_param);
    if (r != ModOpenError::Good) return r;
    if (const json* d = member(option, "description")) {
        if (!d->is_string()) return fail(ModOpenError::IncorrectConfigSchemaType, error_param, "description");
        built.description = d->get<std::string>();
    }
    std::string type_name;
    r = read_required_string(option, "type", type_name, error_param);
    if (r != ModOpenError::Good) return r;
    auto type = option_type_by_name.find(type_name);
    // An unknown type name, such as "bool" in lower case, gets the same code as a "type" that is
    // no string.
    if (type == option_type_by_name.end()) return fail(ModOpenError::IncorrectConfigSchemaType, error_param, "type");
    built.type = type->second;
    built.hidden = false;

    // Each case fills the alternative of type_data that belongs to built.type. The two have to
    // agree, since collect_match_values picks its branch by the type and then asks type_data for
    // the matching alternative.
    switch (built.type) {
    case ConfigOptionType::Enum: {
        zarn::config::ConfigOptionEnum e;
        if ((r = parse_enum(option, e, error_param)) != ModOpenError::Good) return r;
        built.type_data = std::move(e);
        break;
    }
    case ConfigOptionType::Number: {
        zarn::config::ConfigOptionNumber n;
        if ((r = parse_number(option, n, error_param)) != ModOpenError::Good) return r;
        built.type_data = n;
        break;
    }
    case ConfigOptionType::String: {
        zarn::config::ConfigOptionString s;
        if (const json* v = member(option, "default")) {
            if (!v->is_string()) return fail(ModOpenError::IncorrectConfigSchemaType, error_param, "default");
            s.default_value = v->get<std::string>();
        }
        built.type_data = std::move(s);
        break;
    }
    case ConfigOptionType::Bool: {
        zarn::config::ConfigOptionBool b;
        if (const json* v = member(option, "default")) {
            if (!v->is_boolean()) return fail(ModOpenError::IncorrectConfigSchemaType, error_param, "default");
            b.default_value = v->get<bool>();
        }
        built.type_data = b;
        break;
    }
    // The name table yields just the four types above, so this is reached only when a type is
    // added there without a case here.
    default: return fail(ModOpenError::IncorrectConfigSchemaType, error_param, "type");
    }

    // With a null config the option is checked in full but stored nowhere.
    if (config != nullptr) config->add_option(built);
    return ModOpenError::Good;
}

// Each of the two relations has its own error code, and a failure in "disabled_from" returns
// before "hidden_from" is looked at.
ModOpenError resolve_option_dependencies(const json& option, zarn::config::Config& config) {
    if (!resolve_option_dependency(option, config, "disabled_from"))
        return ModOpenError::InvalidDisableOptionDependency;
    if (!resolve_option_dependency(option, config, "hidden_from")) return ModOpenError::InvalidHiddenOptionDependency;
    return ModOpenError::Good;
}

// The relation is optional, so an absent key is a success. When present it has to be an object
// with a string "id", naming the option depended on, and a "matches" member; the option's own "id"
// is the dependent side.
bool resolve_option_dependency(const json& option, zarn::config::Config& config, const char* key) {
    const json* dep = member(option, key);
    if (dep == nullptr) return true;
    const json* dependent = member(option, "id");
    const json* source_id = member(*dep, "id");
    const json* matches = member(*dep, "matches");
    if (dependent == nullptr || !dependent->is_string() || source_id == nullptr || !source_id->is_string() ||
        matches == nullptr)
        return false;
    const auto& schema = config.get_config_schema();
    auto src = schema.option_index.find(source_id->get<std::string>());
    // The source has to be in the schema already; an id not found there fails the whole relation.
    if (src == schema.option_index.end()) return false;
    std::vector<zarn::config::ConfigValue> values = collect_match_values(*matches, schema.options[src->second]);
    // No usable value means a failure. That covers a source of type Number or String, a "matches"
    // of the wrong JSON type, and an enum list whose first key is unknown.
    if (values.empty()) return false;
    if (std::string_view(key) == "disabled_from")
        config.add_option_disabled_dependency(dependent->get<std::string>(), src->first, std::move(values));
    else
        config.add_option_hidden_dependency(dependent->get<std::string>(), src->first, std::move(values));
    return true;
}

// Translates "matches" into values of the source option's type: a boolean for Bool, entry numbers
// for Enum. Problems are not reported here but show as an empty result, which the caller refuses.
std::vector<zarn::config::ConfigValue> collect_match_values(const json& matches, const ConfigOption& source) {
    std::vector<zarn::config::ConfigValue> values;
    switch (source.type) {
    case ConfigOptionType::Bool:
        if (matches.is_boolean()) values.emplace_back(matches.get<bool>());
        break;
    case ConfigOptionType::Enum: {
        std::vector<std::string> keys;
        if (!json_to_string_vector(matches, keys)) break;
        const auto* e = std::get_if<zarn::config::ConfigOptionEnum>(&source.type_data);
        if (e == nullptr) break;
        const auto& entries = e->options;
        // For a source with Low = 0 and High = 1, the keys ["High", "Low"] give 1 and 0, in the
        // order listed. With ["Low", "Nope", "High"] only 0 is collected.
        for (const auto& k : keys) {
            auto it = zarn::config::find_enum_option(entries, k);
            if (it == entries.end()) break; // an unknown key ends the list
            values.emplace_back(it->value);
        }
        break;
    }
    default: break; // numbers and strings cannot drive a dependency
    }
    return values;
}

} // namespace zarn::mods
