// Bytes taken as "controls.json": loading must never fault, and what it read must survive a
// save and a second load unchanged.
#include "../scratch_folder.hpp"
#include "state.hpp"
#include "zarninput/zarninput.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

const std::filesystem::path& folder() {
    static const std::filesystem::path dir = [] {
        auto d = fuzz_scratch::fresh_folder("zarn-controls-fuzz");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder(), ec);
        });
        return d;
    }();
    return dir;
}

struct Snapshot {
    std::vector<std::string> keys;
    std::vector<zarninput::InputField> bindings;
    bool operator==(const Snapshot&) const = default;
};

Snapshot take() {
    Snapshot s;
    auto& p = zarninput::detail::profiles();
    for (size_t i = 0; i < p.profiles.size(); ++i) {
        s.keys.push_back(p.profiles[i].key);
        for (uint32_t input = 0; input < zarninput::kGameInputCount; ++input) {
            for (size_t slot = 0; slot < 2; ++slot) {
                s.bindings.push_back(zarninput::get_input_binding(int(i), zarninput::GameInput(input), slot));
            }
        }
    }
    for (const auto& known : p.known)
        s.keys.push_back(std::to_string(known.identity.hash) + ":" + std::to_string(known.profile));
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path path = folder() / "controls.json";
    std::error_code ec;
    std::filesystem::remove(path.string() + ".bak", ec);
    // Kept copies of earlier inputs go too: with every kept name taken, a file not read whole is
    // not replaced by a save (which the check below would take for a failure).
    for (int n = 1; n <= 16; ++n)
        std::filesystem::remove(path.string() + (n == 1 ? std::string(".kept") : ".kept-" + std::to_string(n)), ec);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));

    zarninput::detail::reset_input_state();
    zarninput::load_controls(path);
    const Snapshot first = take();
    if (!zarninput::save_controls(path)) std::abort();

    zarninput::detail::reset_input_state();
    std::filesystem::remove(path.string() + ".bak", ec);
    zarninput::load_controls(path);
    if (!(take() == first)) std::abort();
    return 0;
}
