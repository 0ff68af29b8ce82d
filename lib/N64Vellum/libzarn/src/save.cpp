// Save memory: the image, its file, and the save writer thread that rewrites the file after the
// game changes the image, coalescing bursts of writes.
#include "zarn/save.hpp"

#include "n64os/error.hpp"
#include "n64os/runtime.hpp"
#include "platform/files.hpp"
#include "zarn/abi.hpp"
#include "zarn/cart.hpp"
#include "zarn/game.hpp"
#include "zarn/rdram.hpp"
#include "zarn/runtime.hpp"

// The semaphore header relies on the queue header for its macros.
#include <concurrentqueue/concurrentqueue.h>
#include <concurrentqueue/lightweightsemaphore.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace zarn {

namespace fs = std::filesystem;

namespace {

constexpr int64_t kSettleMicros = 10000;     // a burst ends after 10 ms without a write
constexpr int kMaxSignalsPerWrite = 129;     // a game writing without pause still reaches the disk
constexpr int64_t kSwapWaitMicros = 5000000; // well past the writer's longest cycle
constexpr const char* kWriteFailed =
    "Failed to write to the save file. Check your file permissions and whether the save folder has been moved to "
    "Dropbox or similar, as this can cause issues.";

constexpr const char* kDiskFull =
    "Failed to write to the save file because the disk it is on is full. Free some space on it; the game is "
    "saved again with its next save.";

// The advice that fits the cause: permissions and synced folders mean nothing to a full disk.
const char* write_failed_advice(const std::string& why) {
    return why == std::strerror(ENOSPC) || why == std::strerror(EDQUOT) ? kDiskFull : kWriteFailed;
}

struct SaveContext {
    std::mutex lock; // the image bytes, the save type and the change count
    std::vector<uint8_t> image;
    uint32_t save_type = 0;
    uint64_t changes = 0; // bumped by every write into the image

    std::mutex file_mutex; // the path, loads and writes of the file
    fs::path path;
    uint64_t written = 0;                     // the change count the file holds
    std::optional<platform::PathEntry> known; // the file last read or written at the path

    moodycamel::LightweightSemaphore write_signal, swap_request, swap_done;
    std::thread writer;
    std::atomic<bool> writer_running{false};
    std::atomic<bool> stop{false};
};

// Never destroyed: a detached or late writer must not meet a destroyed context at exit.
SaveContext& save_ctx() {
    static auto* c = new SaveContext;
    return *c;
}

// Bytes of a transfer that fall inside the image; logs a clipped one. Under the lock.
size_t clip_to_image(const SaveContext& c, uint32_t offset, uint32_t size) {
    const size_t image = c.image.size();
    const size_t n = offset >= image ? 0 : std::min<size_t>(size, image - offset);
    if (n != size)
        std::fprintf(stderr, "[hsk][save] transfer at 0x%X of 0x%X bytes clipped to the 0x%zX-byte image\n", offset,
                     size, image);
    return n;
}

// Under file_mutex.
bool write_file_locked(SaveContext& c) {
    std::vector<uint8_t> snapshot;
    uint64_t changes;
    {
        std::lock_guard lock(c.lock);
        snapshot = c.image;
        changes = c.changes;
    }
    // Something put in the file's place since (a link, another file) is kept, not rotated away.
    platform::keep_aside_unless_image(c.path, snapshot.size(), c.known);
    if (!platform::write_file_with_backup(c.path, snapshot.data(), snapshot.size())) {
        const std::string why = platform::last_write_error();
        std::fprintf(stderr, "[hsk][save] %s could not be written: %s\n", c.path.c_str(), why.c_str());
        // Where the user was told at the start that nothing can be saved, the line is enough.
        if (platform::data_folder_read_only().empty())
            n64os::show_error_message(std::string(write_failed_advice(why)) + " Reason: " + why + ".");
        return false;
    }
    c.written = changes;
    c.known = platform::path_entry(c.path);
    return true;
}

// Under file_mutex.
bool flush_pending_locked(SaveContext& c) {
    uint64_t changes;
    {
        std::lock_guard lock(c.lock);
        changes = c.changes;
    }
    return changes == c.written || write_file_locked(c);
}

bool flush_pending(SaveContext& c) {
    std::lock_guard lock(c.file_mutex);
    return flush_pending_locked(c);
}

// Under file_mutex.
void load_file_locked(SaveContext& c) {
    // A folder that cannot be made (a read-only data folder) leaves a blank save; the writes
    // then fail and say so.
    if (!platform::make_folders(c.path.parent_path()))
        std::fprintf(stderr, "[hsk][save] the save folder %s cannot be made: %s\n", c.path.parent_path().c_str(),
                     platform::last_write_error().c_str());
    size_t size;
    {
        std::lock_guard lock(c.lock);
        size = c.image.size(); // only save_start changes it, under file_mutex too
    }
    platform::FileReadSource source;
    std::optional<std::vector<uint8_t>> bytes = platform::read_file_or_backup(c.path, size, size, &source);
    // Bytes past the image are not the game's, but they are the user's: the whole file is kept.
    if (bytes && source.size > size)
        platform::keep_file_aside(source.path, "is longer than this game's save (" + std::to_string(source.size) +
                                                   " bytes, not " + std::to_string(size) + "); its first " +
                                                   std::to_string(size) + " bytes are used");
    std::lock_guard lock(c.lock);
    // Zeros first: a short file must not leave the previous save's tail behind.
    std::fill(c.image.begin(), c.image.end(), uint8_t(0));
    if (bytes && !bytes->empty()) std::copy(bytes->begin(), bytes->end(), c.image.begin());
    // An empty file is said too: it looks like a save that was lost.
    if (bytes && bytes->size() < size)
        std::fprintf(stderr, "[hsk][save] %s holds 0x%zX of 0x%zX bytes; the rest reads as zero\n", source.path.c_str(),
                     bytes->size(), size);
    c.written = c.changes;
    c.known = platform::path_entry(c.path);
}

void writer_main() {
    SaveContext& c = save_ctx();
    while (!n64os::exit_requested() && !c.stop.load()) {
        int taken = 0;
        while (taken < kMaxSignalsPerWrite && c.write_signal.wait(kSettleMicros)) ++taken;
        if (taken > 0) flush_pending(c);
        if (c.swap_request.tryWait()) c.swap_done.signal();
    }
}

// Names from outside must not lead the path out of the save folder.
bool plain_save_names(const std::string& subfolder, const std::string& stem) {
    if (is_plain_path_component(stem) && (subfolder.empty() || is_plain_path_component(subfolder))) return true;
    std::fprintf(stderr, "[hsk][save] refusing save file \"%s\" in \"%s\": not a plain name\n", stem.c_str(),
                 subfolder.c_str());
    return false;
}

bool set_path_locked(SaveContext& c, const std::string& subfolder, const std::string& stem) {
    if (!plain_save_names(subfolder, stem)) return false;
    fs::path p = saves_folder();
    if (!subfolder.empty()) p /= subfolder;
    p /= stem + ".bin";
    c.path = std::move(p);
    return true;
}

} // namespace

fs::path saves_folder() { return get_data_folder() / "saves"; }

size_t save_type_image_size(uint32_t save_type) {
    switch (save_type) {
    case 1: return 512;
    case 2: return 2048;
    case 3: return 32768;
    case 4: return 131072;
    case 5: return 131072;
    default: return 0;
    }
}

bool save_type_allows_sram(uint32_t save_type) { return save_type == 3 || save_type == 5; }

bool is_plain_path_component(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Separators of every system the save folder may be shared with, and a drive colon.
    return name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

bool set_save_file_path(const std::string& subfolder, const std::string& stem) {
    SaveContext& c = save_ctx();
    std::lock_guard lock(c.file_mutex);
    return set_path_locked(c, subfolder, stem);
}

fs::path save_file_path() {
    SaveContext& c = save_ctx();
    std::lock_guard lock(c.file_mutex);
    return c.path;
}

void save_start(uint8_t*) { save_start_for(running_game_id(), running_save_type()); }

void save_start_for(const std::string& stem, uint32_t save_type) {
    SaveContext& c = save_ctx();
    if (c.writer_running.load()) {
        n64os::show_error_message("The save writer was started twice");
        ZARN_FATAL_EXIT("save_start", 1);
    }
    {
        std::lock_guard file_lock(c.file_mutex);
        if (!set_path_locked(c, "", stem)) throw std::invalid_argument("save file name is not a plain name: " + stem);
        {
            std::lock_guard lock(c.lock);
            c.save_type = save_type;
            c.image.assign(save_type_image_size(save_type), 0);
        }
        load_file_locked(c);
    }
    c.stop.store(false);
    c.writer = std::thread(writer_main);
    c.writer_running.store(true);
}

void save_writer_join() {
    SaveContext& c = save_ctx();
    if (!c.writer.joinable()) return;
    c.stop.store(true);
    c.writer.join();
    c.writer_running.store(false);
    // A write that came after the writer's last cycle (a quit right after it) still lands.
    flush_pending(c);
}

bool save_sram_enabled() {
    SaveContext& c = save_ctx();
    std::lock_guard lock(c.lock);
    return save_type_allows_sram(c.save_type);
}

size_t save_image_size() {
    SaveContext& c = save_ctx();
    std::lock_guard lock(c.lock);
    return c.image.size();
}

size_t save_image_dma_write(const uint8_t* rdram, uint32_t src_vram, uint32_t offset, uint32_t size) {
    if (!rdram_range_valid(src_vram, size)) {
        std::fprintf(stderr, "[hsk][save] refusing SRAM write from 0x%08X+0x%X outside RDRAM\n", src_vram, size);
        return 0;
    }
    SaveContext& c = save_ctx();
    size_t n;
    {
        std::lock_guard lock(c.lock);
        n = clip_to_image(c, offset, size);
        const uint32_t src = rdram_offset(src_vram);
        for (size_t i = 0; i < n; ++i) c.image[offset + i] = rdram[(src + i) ^ 3u];
        if (n > 0) ++c.changes;
    }
    if (n > 0) c.write_signal.signal();
    return n;
}

size_t save_image_dma_read(uint8_t* rdram, uint32_t dest_vram, uint32_t offset, uint32_t size) {
    if (!rdram_range_valid(dest_vram, size)) {
        std::fprintf(stderr, "[hsk][save] refusing SRAM read into 0x%08X+0x%X outside RDRAM\n", dest_vram, size);
        return 0;
    }
    SaveContext& c = save_ctx();
    std::lock_guard lock(c.lock);
    const size_t n = clip_to_image(c, offset, size);
    const uint32_t dst = rdram_offset(dest_vram);
    for (size_t i = 0; i < n; ++i) rdram[(dst + i) ^ 3u] = c.image[offset + i];
    return n;
}

size_t save_image_write_bytes(const void* src, uint32_t offset, uint32_t size) {
    SaveContext& c = save_ctx();
    size_t n;
    {
        std::lock_guard lock(c.lock);
        n = clip_to_image(c, offset, size);
        if (n > 0) {
            std::memcpy(c.image.data() + offset, src, n);
            ++c.changes;
        }
    }
    if (n > 0) c.write_signal.signal();
    return n;
}

size_t save_image_read_bytes(void* dst, uint32_t offset, uint32_t size) {
    SaveContext& c = save_ctx();
    std::lock_guard lock(c.lock);
    const size_t n = clip_to_image(c, offset, size);
    if (n > 0) std::memcpy(dst, c.image.data() + offset, n);
    return n;
}

void save_load_file() {
    SaveContext& c = save_ctx();
    std::lock_guard lock(c.file_mutex);
    load_file_locked(c);
}

bool save_write_file() {
    SaveContext& c = save_ctx();
    std::lock_guard lock(c.file_mutex);
    return write_file_locked(c);
}

bool swap_save_file(const std::string& subfolder, const std::string& stem) {
    if (!plain_save_names(subfolder, stem)) return false;
    SaveContext& c = save_ctx();
    if (c.writer_running.load()) {
        // An acknowledgement left over from a swap that stopped waiting must not answer this one.
        while (c.swap_done.tryWait()) {}
        c.swap_request.signal();
        if (!c.swap_done.wait(kSwapWaitMicros))
            std::fprintf(stderr, "[hsk][save] the save writer did not answer the swap in time\n");
    }
    std::lock_guard lock(c.file_mutex);
    // Whatever the writer has not written yet belongs to the old file.
    flush_pending_locked(c);
    set_path_locked(c, subfolder, stem);
    load_file_locked(c);
    return true;
}

} // namespace zarn
