// Loading a pack's database: the archive opened, "prism.json" read and converted, its entries
// resolved against the pack, as the cache does for each pack it loads. The pack is a hostile one inside
// every bound: 262,000 entries in 1.3 MB of archive. Target: under 100 MB of peak memory above
// what the program held before (the "peak_rss_above_MiB" counter; run it alone with
// --benchmark_filter, as the high-water mark is reset before each run but shared by threads).
#include "textures/file_system.hpp"
#include "textures/replacement_database.hpp"
#include "textures/texture_cache.hpp"

#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "temp_dir.hpp"
#include "zip_builder.hpp"

namespace {

constexpr uint32_t Entries = 262000;

// Four counted values an entry, so the database stays under the million the loader allows.
std::string largeDatabase() {
    std::string text = "{\"textures\":[";
    char entry[96];
    for (uint32_t i = 0; i < Entries; ++i) {
        std::snprintf(entry, sizeof(entry), "%s{\"path\":\"t\",\"hashes\":{\"prism\":\"%016" PRIx64 "\"}}",
                      i ? "," : "", uint64_t(i) * 0x9E3779u);
        text += entry;
    }
    return text + "]}";
}

// The high-water mark of this process's resident memory, and its current size, in KiB.
uint64_t statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, n, field) == 0) return std::strtoull(line.c_str() + n + 1, nullptr, 10);
    }
    return 0;
}

bool resetPeak() { return bool(std::ofstream("/proc/self/clear_refs") << "5"); }

void PackDatabaseLoad262k(benchmark::State& state) {
    Prism::test::TempDir dir;
    const std::filesystem::path pack = dir.path() / "large.ptz";
    {
        const std::string zip = ziptest::build({{Prism::ReplacementDatabaseFilename, largeDatabase(), 8}});
        ziptest::write(pack.string(), zip);
        state.counters["archive_MB"] = double(zip.size()) / 1e6;
    }
    const uint64_t before = statusKiB("VmRSS:");
    const bool reset = resetPeak();
    size_t entries = 0;
    for (auto _ : state) {
        auto fileSystem = Prism::FileSystemZip::create(pack, "");
        Prism::ReplacementDatabase database;
        Prism::ReplacementResolvedPathMap resolved;
        Prism::ReplacementRequestedPathSet preload;
        if (!fileSystem || !Prism::TextureCache::loadPackDatabase(*fileSystem, 0, database, resolved, preload)) {
            state.SkipWithError("the pack's database could not be read");
            return;
        }
        entries = database.textures.size();
        benchmark::DoNotOptimize(resolved);
    }
    if (entries != Entries) state.SkipWithError("not every entry was read");
    if (reset) state.counters["peak_rss_above_MiB"] = double(statusKiB("VmHWM:") - before) / 1024.0;
}
BENCHMARK(PackDatabaseLoad262k)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
