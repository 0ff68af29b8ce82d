// Installing a 300 MiB mod file from an archive of mods: its entry is streamed to the staged file.
// Each run is a child process, so its peak resident memory (counter peak_rss_MiB) is the install's
// own; the whole read of the same entry is the comparison.
#include "platform/zip_reader.hpp"
#include "zarn/game.hpp"
#include "zarn/mods/install.hpp"
#include "zarn_test/zip_writer.hpp"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kEntrySize = 300ull << 20;

// The folder of the archive, removed at exit.
struct Folder {
    fs::path path;
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The archive, made once: a mod file (manifest and a stored 300 MiB blob) inside a zip of mods.
const fs::path& folder() {
    static const Folder dir{[] {
        fs::path d = fs::temp_directory_path() / ("zarn_install_bench_" + std::to_string(::getpid()));
        fs::create_directories(d / "data" / "mods");
        std::ofstream(d / "mod.json") << R"({"game_id":"krv64","id":"big","display_name":"Big","version":"1.0.0",)"
                                         R"("authors":["me"],"minimum_zarn_version":"0.0.0"})";
        {
            std::ofstream blob(d / "blob.bin", std::ios::binary);
            blob.seekp(std::streamoff(kEntrySize - 1));
            blob.put(1);
        }
        zarn_test::write_zip_from_files(d / "big.zmod",
                                        {{"mod.json", d / "mod.json", false}, {"blob.bin", d / "blob.bin", true}});
        zarn_test::write_zip_from_files(d / "mods.zip", {{"big.zmod", d / "big.zmod", false}});
        fs::remove(d / "blob.bin");
        return d;
    }()};
    return dir.path;
}

// Runs `work` in a child; the child's peak resident set in MiB, or -1 when it failed.
double child_peak_mib(const std::function<bool()>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(work() ? 0 : 1);
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_InstallStreams300MiBEntry(benchmark::State& state) {
    const fs::path& d = folder();
    double peak = 0;
    for (auto _ : state) {
        peak = child_peak_mib([&] {
            zarn::register_data_folder(d / "data");
            zarn::mods::InstallResult result;
            zarn::mods::install_mods({d / "mods.zip"}, {}, result);
            return result.messages.empty() && result.pending.size() == 1 &&
                   fs::file_size(d / "data" / "mods" / "big.zmod.new") == fs::file_size(d / "big.zmod");
        });
        fs::remove(d / "data" / "mods" / "big.zmod.new");
        if (peak < 0) state.SkipWithError("the install failed");
    }
    state.counters["peak_rss_MiB"] = peak;
}
BENCHMARK(BM_InstallStreams300MiBEntry)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WholeReadOf300MiBEntry(benchmark::State& state) {
    const fs::path& d = folder();
    double peak = 0;
    for (auto _ : state) {
        peak = child_peak_mib([&] {
            platform::ZipReader::OpenStatus status;
            auto archive = platform::ZipReader::open_file(d / "mods.zip", status);
            std::vector<char> out;
            return archive && archive->read("big.zmod", out, kEntrySize * 2) == platform::ZipReader::ReadStatus::Ok;
        });
        if (peak < 0) state.SkipWithError("the read failed");
    }
    state.counters["peak_rss_MiB"] = peak;
}
BENCHMARK(BM_WholeReadOf300MiBEntry)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
