// The option schema in a mod's "config_schema": one element of "options" at a time, then a
// second pass for "disabled_from" / "hidden_from".
#pragma once

#include "zarn/config/config.hpp"
#include "zarn/mods/mod_errors.hpp"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace zarn::mods {

// Checks one element of "options" and, with a store, appends the built option.
// Returns Good, MissingConfigSchemaField, IncorrectConfigSchemaType,
// InvalidConfigSchemaDefault or DuplicateEnumStrings with the key in `error_param`.
ModOpenError parse_config_schema(const nlohmann::json& option, zarn::config::Config* config, std::string& error_param);

// Second pass for one element; Good, InvalidDisableOptionDependency or
// InvalidHiddenOptionDependency (the caller writes the detail).
ModOpenError resolve_option_dependencies(const nlohmann::json& option, zarn::config::Config& config);
// `key` is "disabled_from" or "hidden_from"; true when absent or recorded.
bool resolve_option_dependency(const nlohmann::json& option, zarn::config::Config& config, const char* key);
std::vector<zarn::config::ConfigValue> collect_match_values(const nlohmann::json& matches,
                                                            const zarn::config::ConfigOption& source);

} // namespace zarn::mods
