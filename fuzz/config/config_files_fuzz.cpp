// Bytes taken as an option-group file and as a mod's configuration file: each is loaded, saved
// and loaded again, and the second load must give the values of the first.
#include "../scratch_folder.hpp"
#include "zarn/config/config.hpp"
#include "zarn/game.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace {

void add_options(zarn::config::Config& c) {
    c.add_enum_option("mode", "Mode", "", {{0, "Off"}, {1, "On"}, {7, "Auto"}}, 7);
    c.add_number_option("count", "Count", "", 0, 100, 1, 0, false, 25);
    c.add_number_option("scale", "Scale", "", 0, 10, 0.1, 2, false, 1.5);
    c.add_bool_option("flag", "Flag", "", false);
    c.add_option(
        {"name", "Name", "", false, zarn::config::ConfigOptionType::String, zarn::config::StringOptionData{"x"}});
    c.add_option_disabled_dependency("count", "mode", {uint32_t(0)});
    c.add_option_hidden_dependency("name", "flag", {true});
}

const std::filesystem::path& folder() {
    static const std::filesystem::path dir = [] {
        auto d = fuzz_scratch::fresh_folder("zarn-config-fuzz");
        std::filesystem::create_directories(d / "mod_config");
        zarn::register_data_folder(d);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder(), ec);
        });
        return d;
    }();
    return dir;
}

void check(zarn::config::Config& first, zarn::config::Config& second, const zarn::config::ConfigValidator& validator) {
    if (!first.load_config(validator)) return;
    if (!first.save_config()) std::abort();
    if (!second.load_config(validator)) std::abort();
    for (const auto& o : first.get_config_schema().options) {
        auto a = first.get_option_value(o.id), b = second.get_option_value(o.id);
        // A number with precision 0 is stored as its whole part.
        if (o.id == "count") a = std::trunc(std::get<double>(a));
        if (a != b) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& dir = folder();
    for (const char* name : {"general.json", "general.json.bak", "mod_config/m.json", "mod_config/m.json.bak"})
        std::filesystem::remove(dir / name);
    // Kept copies of earlier inputs go too: with every kept name taken, a file not read whole is
    // not replaced by a save (which the check would take for a failure).
    std::error_code ec;
    for (const char* name : {"general.json", "mod_config/m.json"})
        for (int n = 1; n <= 16; ++n)
            std::filesystem::remove(dir / (name + (n == 1 ? std::string(".kept") : ".kept-" + std::to_string(n))), ec);
    std::ofstream(dir / "general.json", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    std::ofstream(dir / "mod_config" / "m.json", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));

    zarn::config::Config g1("General", "general", size % 2 == 0), g2("General", "general", false);
    add_options(g1);
    add_options(g2);
    check(g1, g2, {});

    zarn::config::Config m1, m2;
    for (auto* m : {&m1, &m2}) {
        m->set_id("m");
        add_options(*m);
    }
    check(m1, m2, [](const nlohmann::json& d) {
        return d.is_object() && d.contains("mod_id") && d["mod_id"] == "m" && d.contains("storage") &&
               d["storage"].is_object();
    });
    return 0;
}
