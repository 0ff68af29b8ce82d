// A JSON document taken as a "config_schema" options array (or a single option), through
// both passes, then every dependency evaluated.
#include "zarn/config/config.hpp"
#include "zarn/mods/config_schema.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // line drops.
    nlohmann::json doc = nlohmann::json::parse(data, data + size, nullptr, false);
    if (doc.is_discarded()) return 0;
    if (!doc.is_array()) doc = nlohmann::json::array({doc});
    zarn::config::Config config;
    std::string detail;
    for (const auto& option : doc)
        if (zarn::mods::parse_config_schema(option, &config, detail) != zarn::mods::ModOpenError::Good) return 0;
    // Dependencies wait for a second pass so that every option is already in the config, including
    // one listed after the option that depends on it.
    for (const auto& option : doc)
        if (zarn::mods::resolve_option_dependencies(option, config) != zarn::mods::ModOpenError::Good) return 0;
    const auto& options = config.get_config_schema().options;
    for (size_t i = 0; i < options.size(); ++i) {
        // Writing back the value just read sends each option's own value through the setter.
        // Values go by id, while the two queries below take the index.
        config.set_option_value(options[i].id, config.get_option_value(options[i].id));
        config.is_option_disabled(i);
        config.is_option_hidden(i);
    }
    return 0;
}
