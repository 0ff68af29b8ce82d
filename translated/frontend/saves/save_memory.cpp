// The battery memory: its one transfer routine, the save buffer's life, the start-up load that
// takes a good record in and writes a fresh one where there is none, and the erase.
#include <cstdio>
#include <filesystem>

#include "../save.hpp"
#include "platform/files.hpp"
#include "zarn/save.hpp"

namespace frontend {

using namespace save;

namespace save {

namespace {

// The runtime's copy: the image as the game read it reaches its file, and that file is kept
// beside itself under a name no save writes.
bool keep_with_the_runtime(const char* reason) {
    const std::filesystem::path path = zarn::save_file_path();
    if (path.empty() || !zarn::save_write_file()) return false;
    return !platform::keep_file_aside(path, reason).empty();
}

KeepAside g_keep = keep_with_the_runtime;

} // namespace

void set_keep_aside(KeepAside keep) { g_keep = keep ? keep : keep_with_the_runtime; }
bool keep_aside(const char* reason) { return g_keep(reason); }

uint32_t lock_si(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t queue = call(rdram, ctx, game::controller_lock_si, {});
    rdram_write_u32(rdram, data::save_si_queue, queue);
    return queue;
}
void unlock_si(uint8_t* rdram, RegisterContext* ctx) { call(rdram, ctx, game::controller_unlock_si, {}); }

} // namespace save

namespace {

constexpr uint32_t kDirectionRead = 0, kDirectionWrite = 1;
// The runtime's DMA starts at once; a bus that keeps refusing is given up on.
constexpr uint32_t kDmaStartTries = 1000;

void sram(uint8_t* rdram, RegisterContext* ctx, uint32_t offset, uint32_t ram, uint32_t count, uint32_t direction) {
    call(rdram, ctx, save_sram_transfer, {offset, ram, count, direction});
}

// Saving stays off for this run: every write reports success and nothing reaches the media.
void saving_off(uint8_t* rdram, int32_t code, const char* why) {
    std::fprintf(stderr, "[krv][save] %s: saving is switched off for this run\n", why);
    rdram_write_u32(rdram, game::data::save_writes_off, 1);
    set_status(rdram, code);
}

// Whether the battery memory's record bytes are all 0x00 or all 0xFF (never written), read a
// temporary block at a time.
bool record_blank(uint8_t* rdram, RegisterContext* ctx, uint32_t temp) {
    const uint32_t total = kHeaderBytes + kBodyBytes;
    int first = -1;
    for (uint32_t at = 0; at < total; at += kTempBytes) {
        const uint32_t n = total - at < kTempBytes ? total - at : kTempBytes;
        sram(rdram, ctx, at, temp, n, kDirectionRead);
        for (uint32_t i = 0; i < n; ++i) {
            const int b = rdram_read_u8(rdram, temp + i);
            if (first < 0) first = b;
            if (b != first || (b != 0x00 && b != 0xFF)) return false;
        }
    }
    return true;
}

} // namespace

// Battery memory transfer (battery offset, RAM address, bytes, direction: 0 read, else write)
void save_sram_transfer::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t offset = gpr_u32(ctx, reg::a0), ram = gpr_u32(ctx, reg::a1), count = gpr_u32(ctx, reg::a2);
    const uint32_t direction = gpr_u32(ctx, reg::a3) != 0 ? kDirectionWrite : kDirectionRead;
    call(rdram, ctx, direction == kDirectionWrite ? os::osWritebackDCache : os::osInvalDCache, {ram, count});
    const RdramRecord msg{rdram, data::save_dma_msg};
    msg.set8(io_mesg::priority, 0);
    msg.set32(io_mesg::reply_queue, data::save_dma_queue);
    msg.set32(io_mesg::dram_addr, ram);
    msg.set32(io_mesg::dev_addr, offset);
    msg.set32(io_mesg::size, count);
    const uint32_t handle = rdram_read_u32(rdram, data::save_pi_handle);
    uint32_t tries = 0;
    while (int32_t(call(rdram, ctx, os::osEPiStartDma, {handle, data::save_dma_msg, direction})) != 0) {
        if (++tries == kDmaStartTries) {
            std::fprintf(stderr, "[krv][save] battery memory transfer at %u refused by the bus\n", offset);
            return;
        }
    }
    call(rdram, ctx, os::osRecvMesg, {data::save_dma_queue, 0, uint32_t(os::kBlock)});
}

// The buffer (made once, kept over the matches), then the medium and the load.
void save_init::body(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u32(rdram, data::save_file_no, 0);
    rdram_write_u8(rdram, game::data::pak_ready, 0);
    const uint32_t kept = rdram_read_u32(rdram, game::data::save_buffer_kept);
    if (kept != 0) {
        rdram_write_u32(rdram, data::save_buffer, kept);
    } else {
        const uint32_t b = call(rdram, ctx, game::heap_alloc, {kBufferBytes});
        rdram_write_u32(rdram, game::data::save_buffer_kept, b);
        rdram_write_u32(rdram, data::save_buffer, b);
        if (b == 0) {
            // Nothing to load into: the stored record stays as it is.
            rdram_write_u32(rdram, data::pak_list, 0);
            saving_off(rdram, kNoMemory, "no room for the save buffer");
            return;
        }
        call(rdram, ctx, save_build_defaults, {});
    }
    rdram_write_u32(rdram, data::pak_list, 0);
    call(rdram, ctx, save_medium_open, {});
}

void save_medium_open::body(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u32(rdram, data::save_pi_handle, call(rdram, ctx, game::sram_handle_init, {}));
    call(rdram, ctx, os::osCreateMesgQueue, {data::save_dma_queue, data::save_dma_queue_buffer, 1});
    call(rdram, ctx, save_load, {});
}

// Start-up load: a record with a good header is read and its damaged parts return to their
// defaults in the buffer only; without one the buffer becomes the record, body first, header
// last, so an interrupted write is rejected again at the next start.
void save_load::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t b = buffer_or_log(rdram, "save load");
    if (b == 0) return;
    const uint32_t temp = call(rdram, ctx, game::heap_alloc, {kTempBytes});
    if (temp == 0) {
        saving_off(rdram, kNoMemory, "no room to read the save header");
        return;
    }
    sram(rdram, ctx, 0, temp, kHeaderBytes, kDirectionRead);
    if (int32_t(call(rdram, ctx, save_header_check, {temp})) != 0) {
        sram(rdram, ctx, kHeaderBytes, b, kBodyBytes, kDirectionRead);
        call(rdram, ctx, save_verify_parts, {uint32_t(-1)});
    } else if (!record_blank(rdram, ctx, temp) && !keep_aside("holds a save record this game cannot read (its header "
                                                              "is not the game's); a fresh record replaces it")) {
        // Without a copy the user's bytes are not overwritten.
        saving_off(rdram, kNoMemory, "the unreadable save record could not be kept aside");
    } else {
        call(rdram, ctx, save_update_checks, {uint32_t(-1)});
        sram(rdram, ctx, kHeaderBytes, b, kBodyBytes, kDirectionWrite);
        call(rdram, ctx, save_header_build, {temp});
        sram(rdram, ctx, 0, temp, kHeaderBytes, kDirectionWrite);
    }
    call(rdram, ctx, game::heap_free, {temp});
}

// A fresh header, the database's unedited entries, every part's defaults.
void save_erase_all::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t b = buffer_or_log(rdram, "save_erase_all");
    if (b == 0) return;
    const uint32_t temp = call(rdram, ctx, game::heap_alloc, {kTempBytes});
    if (temp == 0) {
        std::fprintf(stderr, "[krv][save] save_erase_all: no room for the header; nothing erased\n");
        set_status(rdram, kNoMemory);
        return;
    }
    for (uint32_t i = 0; i < kHeaderBytes; ++i) rdram_write_u8(rdram, temp + i, 0);
    call(rdram, ctx, save_header_build, {temp});
    sram(rdram, ctx, 0, temp, kHeaderBytes, kDirectionWrite);
    call(rdram, ctx, game::db_entries_build, {});
    call(rdram, ctx, save_build_defaults, {});
    sram(rdram, ctx, kHeaderBytes, b, kBodyBytes, kDirectionWrite);
    call(rdram, ctx, game::heap_free, {temp});
}

void save_release::body(uint8_t* rdram, RegisterContext* ctx) { call(rdram, ctx, pak_list_free, {}); }

} // namespace frontend
