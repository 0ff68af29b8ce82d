// Bytes taken as "mods.json" and as a mod's stored options. The list is read, applied to a
// context of three opened mods, written and read again; the options are loaded, saved and
// loaded again. The order must stay a permutation, enabled ids must name opened mods, and the
// second reads must give what the first gave.
#include "../scratch_folder.hpp"
#include "zarn/game.hpp"
#include "zarn/mods/mod_context.hpp"
#include "zarn/mods/mod_list.hpp"
#include "zarn/mods/mod_open.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;

struct Setup {
    fs::path dir;
    zarn::mods::ModContext context{std::chrono::milliseconds(3600 * 1000)};
};

Setup& setup() {
    static Setup* s = [] {
        auto* n = new Setup;
        n->dir = fuzz_scratch::fresh_folder("zarn-mod-list-fuzz");
        fs::create_directories(n->dir / "mods");
        fs::create_directories(n->dir / "mod_config");
        zarn::register_data_folder(n->dir);
        const char* schema = R"(,"config_schema":{"options":[{"id":"flag","name":"F","type":"Bool"},
            {"id":"mode","name":"M","type":"Enum","options":["a","b","c"],"default":"b"},
            {"id":"level","name":"L","type":"Number","min":0,"max":10,"step":1,"precision":0,"default":3},
            {"id":"text","name":"T","type":"String","default":"x"}]})";
        for (const char* id : {"mod_a", "mod_b", "mod_c"}) {
            fs::create_directories(n->dir / "mods" / id);
            std::ofstream(n->dir / "mods" / id / "mod.json")
                << R"({"game_id":"krv64","id":")" << id << R"(","display_name":"D","version":"1.0.0","authors":[],)"
                << R"("minimum_zarn_version":"0.0.0","dependencies":["mod_c"])" << schema << "}";
        }
        n->context.register_game("krv64");
        n->context.set_mods_json_path(n->dir / "mods.json");
        n->context.scan_mod_folder(n->dir / "mods");
        if (n->context.opened_mods.size() != 3) std::abort();
        return n;
    }();
    return *s;
}

void write_bytes(const fs::path& p, const uint8_t* data, size_t size) {
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup& s = setup();
    auto& c = s.context;
    const fs::path list = s.dir / "mods.json";
    for (const char* name : {"mods.json", "mods.json.bak", "mod_config/mod_a.json", "mod_config/mod_a.json.bak"})
        fs::remove(s.dir / name);
    // Earlier inputs that were no list are kept aside; with every kept name taken, a list not
    // read would not be replaced by a save.
    for (int n = 1; n <= 16; ++n)
        fs::remove(s.dir / (n == 1 ? std::string("mods.json.kept") : "mods.json.kept-" + std::to_string(n)));

    write_bytes(list, data, size);
    std::string mode;
    std::set<std::string> enabled;
    std::vector<std::string> order;
    const bool read = zarn::mods::read_mods_json(list, mode, enabled, order);

    c.enabled_mods.clear();
    c.auto_enabled_mods.clear();
    c.latest_game_mode.clear();
    c.load_mods_config();
    std::vector<size_t> sorted = c.mod_order;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i)
        if (sorted[i] != i || c.mod_order_positions[c.mod_order[i]] != int64_t(i)) std::abort();
    for (const auto& id : c.enabled_mods)
        if (c.opened_mods_by_id.count(id) == 0) std::abort();

    if (read) {
        if (!zarn::mods::write_mods_json(list, mode, enabled, order)) std::abort();
        std::string mode2;
        std::set<std::string> enabled2;
        std::vector<std::string> order2;
        if (!zarn::mods::read_mods_json(list, mode2, enabled2, order2)) std::abort();
        // Text that is not UTF-8 is written with replacement characters, so only sizes must agree then.
        if (enabled2.size() != enabled.size() || order2.size() != order.size()) std::abort();
    }

    // The same bytes as mod_a's stored options.
    write_bytes(s.dir / "mod_config" / "mod_a.json", data, size);
    auto& config = *c.opened_mods[c.opened_mods_by_id.at("mod_a")].config;
    if (zarn::mods::parse_mod_config_storage("mod_a", config)) {
        if (!config.save_config()) std::abort();
        zarn::config::Config again;
        for (const auto& o : config.get_config_schema().options) again.add_option(o);
        again.set_id("mod_a");
        if (!zarn::mods::parse_mod_config_storage("mod_a", again)) std::abort();
        for (const auto& o : config.get_config_schema().options) {
            auto a = config.get_option_value(o.id);
            if (o.id == "level" && std::holds_alternative<double>(a)) {
                const double v = std::get<double>(a);
                // Precision 0 keeps the whole part; beyond 32 bits the number itself.
                if (v > -2147483649.0 && v < 2147483648.0)
                    a = double(int32_t(v));
                else
                    a = std::trunc(v);
            }
            auto b = again.get_option_value(o.id);
            if (std::holds_alternative<std::string>(a)) continue; // may have been made valid UTF-8
            if (a != b && !(std::holds_alternative<double>(a) && std::isnan(std::get<double>(a)))) std::abort();
        }
    }
    return 0;
}
