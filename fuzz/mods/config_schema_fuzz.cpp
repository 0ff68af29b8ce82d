// A JSON document taken as a "config_schema" options array (or a single option), through
// both passes, then every dependency evaluated.
#include "zarn/config/standins_config.hpp"
#include "zarn/mods/config_schema.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nlohmann::json doc = nlohmann::json::parse(data, data + size, nullptr, false);
    if (doc.is_discarded()) return 0;
    if (!doc.is_array()) doc = nlohmann::json::array({doc});
    zarn::config::Config config;
    std::string detail;
    for (const auto& option : doc)
        if (zarn::mods::parse_config_schema(option, &config, detail) != zarn::mods::ModOpenError::Good) return 0;
    for (const auto& option : doc)
        if (zarn::mods::resolve_option_dependencies(option, config) != zarn::mods::ModOpenError::Good) return 0;
    for (const auto& option : config.get_config_schema().options) {
        config.is_option_disabled(option.id);
        config.is_option_hidden(option.id);
        config.get_option_value(option.id);
    }
    return 0;
}
