// The save file on controller 1's Controller Pak: opening the pak (a Rumble Pak told apart),
// finding the file again before every access, creating it, repairing the pak's identity, and the
// directory of every file on the pak that the pak screens list and delete from.
#include <cstdio>

#include "../save.hpp"

namespace frontend {

using namespace save;

namespace {

constexpr uint32_t kChannel = 0;
// More directory entries than any pak holds: a count past it is not taken as a pak's.
constexpr int32_t kMaxDirectoryEntries = 256;

int32_t files_used(const uint8_t* rdram) { return rdram_read_s32(rdram, data::pak_files_used); }

uint32_t row_at(const uint8_t* rdram, int32_t i) {
    return rdram_read_u32(rdram, data::pak_list) + pak_row::kBytes * uint32_t(i);
}

bool row_index_ok(const uint8_t* rdram, int32_t i) {
    return i >= 0 && i < files_used(rdram) && rdram_read_u32(rdram, data::pak_list) != 0;
}

uint32_t text_to_display(uint8_t* rdram, RegisterContext* ctx, uint32_t src, uint32_t dst, uint32_t n) {
    return call(rdram, ctx, pak_text_to_display, {src, dst, n});
}

// The directory build's end: the reservation given back, the result kept and returned.
void list_done(uint8_t* rdram, RegisterContext* ctx, int32_t r) {
    unlock_si(rdram, ctx);
    set_status(rdram, r);
    set_result_u32(ctx, uint32_t(r));
}

} // namespace

// Opens the pak on channel 0; an unusable identity area may be a Rumble Pak.
void pak_check::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t queue = rdram_read_u32(rdram, data::save_si_queue);
    int32_t r = int32_t(call(rdram, ctx, sdk::pak_init, {queue, data::save_pfs, kChannel}));
    if (r == kPakIdDamaged) {
        auto scratch = StackFrame::with_records(ctx, kPfsBytes);
        if (int32_t(call(rdram, ctx, sdk::os_motor_init, {queue, scratch.at(), kChannel})) == 0) r = kRumblePak;
        rdram_write_u8(rdram, game::data::pak_ready, 0);
    }
    set_status(rdram, r);
    set_result_u32(ctx, uint32_t(r));
}

// The file number into save_file_no; an exchanged pak is opened again once.
void pak_find_save_file::body(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u32(rdram, data::pak_changed, 0);
    auto open = [&] {
        const int32_t r = int32_t(call(rdram, ctx, pak_check, {}));
        if (r == 0) rdram_write_u8(rdram, game::data::pak_ready, 1);
        return r;
    };
    auto find = [&] {
        const int32_t r = int32_t(call_in_own_frame(
            rdram, ctx, sdk::pak_file_find,
            {data::save_pfs, kCompanyCode, kGameCode, data::pak_game_name, data::pak_extension, data::save_file_no}));
        set_status(rdram, r);
        return r;
    };
    if (rdram_read_u8(rdram, game::data::pak_ready) == 0) {
        const int32_t r = open();
        if (r != 0) {
            set_result_u32(ctx, uint32_t(r));
            return;
        }
    }
    int32_t r = find();
    if (r == kPakExchanged) {
        rdram_write_u32(rdram, data::pak_changed, rdram_read_u32(rdram, data::pak_changed) | 1);
        rdram_write_u8(rdram, game::data::pak_ready, 0);
        r = open();
        if (r == 0) r = find();
    }
    set_result_u32(ctx, uint32_t(r));
}

// Creates the file (the caller has probed the pak).
void pak_allocate_save_file::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t r = int32_t(call_in_own_frame(rdram, ctx, sdk::pak_file_allocate,
                                                {data::save_pfs, kCompanyCode, kGameCode, data::pak_game_name,
                                                 data::pak_extension, kPakFileBytes, data::save_file_no}));
    set_status(rdram, r);
    set_result_u32(ctx, uint32_t(r));
}

void pak_create_save_file::body(uint8_t* rdram, RegisterContext* ctx) {
    lock_si(rdram, ctx);
    call(rdram, ctx, pak_allocate_save_file, {});
    unlock_si(rdram, ctx);
    set_result_u32(ctx, uint32_t(status(rdram)));
}

// Rebuilds the pak's identity area; the pak is opened afresh next time.
void pak_repair::body(uint8_t* rdram, RegisterContext* ctx) {
    lock_si(rdram, ctx);
    set_status(rdram, int32_t(call(rdram, ctx, sdk::pak_repair_id, {data::save_pfs})));
    rdram_write_u8(rdram, game::data::pak_ready, 0);
    unlock_si(rdram, ctx);
    set_result_u32(ctx, uint32_t(status(rdram)));
}

// A row for every file on the pak, in file-number order without gaps. A failing
// call ends the build with no rows; so does a directory block the heap has no room for.
void pak_list_files::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t probe = int32_t(call(rdram, ctx, save_pak_probe, {}));
    if (probe != 0 && probe != kPakNoFile) {
        rdram_write_u32(rdram, data::pak_files_used, 0);
        set_result_u32(ctx, uint32_t(probe));
        return;
    }
    lock_si(rdram, ctx);
    int32_t r = int32_t(call(rdram, ctx, sdk::pak_free_blocks, {data::save_pfs, data::pak_free_bytes}));
    if (r == 0)
        r = int32_t(call(rdram, ctx, sdk::pak_file_count, {data::save_pfs, data::pak_files_max, data::pak_files_used}));
    const int32_t max = rdram_read_s32(rdram, data::pak_files_max), used = files_used(rdram);
    if (r == 0 && (max < 0 || max > kMaxDirectoryEntries || used < 0 || used > max)) {
        std::fprintf(stderr, "[krv][save] pak_list_files: %d of %d directory entries is no pak's count\n", used, max);
        r = 3;
    }
    if (r != 0) {
        rdram_write_u32(rdram, data::pak_files_used, 0);
        list_done(rdram, ctx, r);
        return;
    }
    if (used == 0) {
        list_done(rdram, ctx, 0);
        return;
    }
    const uint32_t list = call(rdram, ctx, game::heap_alloc, {uint32_t(used) * pak_row::kBytes});
    rdram_write_u32(rdram, data::pak_list, list);
    if (list == 0) {
        std::fprintf(stderr, "[krv][save] pak_list_files: no room for %d directory rows\n", used);
        rdram_write_u32(rdram, data::pak_files_used, 0);
        list_done(rdram, ctx, kNoMemory);
        return;
    }
    int32_t rows = 0;
    for (int32_t n = 0; n < max && rows < used; ++n) {
        const uint32_t row = list + pak_row::kBytes * uint32_t(rows);
        if (int32_t(call(rdram, ctx, sdk::pak_file_state, {data::save_pfs, uint32_t(n), row})) != 0) continue;
        for (uint32_t i = 0; i < pak_row::kTextBytes; ++i) rdram_write_u8(rdram, row + pak_row::text + i, 0);
        uint32_t end = text_to_display(rdram, ctx, row + pak_row::name, row + pak_row::text, 16);
        if (rdram_read_u8(rdram, row + pak_row::extension) != 0) {
            rdram_write_u8(rdram, end, rdram_read_u8(rdram, data::pak_separator));
            rdram_write_u8(rdram, end + 1, rdram_read_u8(rdram, data::pak_separator + 1));
            text_to_display(rdram, ctx, row + pak_row::extension, end + 2, 4);
        }
        ++rows;
    }
    // Rows the directory did not fill are not listed.
    rdram_write_u32(rdram, data::pak_files_used, uint32_t(rows));
    list_done(rdram, ctx, 0);
}

void pak_list_free::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t list = rdram_read_u32(rdram, data::pak_list);
    if (list == 0) return;
    call(rdram, ctx, game::heap_free, {list});
    rdram_write_u32(rdram, data::pak_list, 0);
}

// (row)
void pak_list_row_text::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t i = gpr_s32(ctx, reg::a0);
    set_result_u32(ctx, row_index_ok(rdram, i) ? row_at(rdram, i) + pak_row::text : data::pak_empty_text);
}

// (row)
void pak_list_row_size::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t i = gpr_s32(ctx, reg::a0);
    set_result_u32(ctx, row_index_ok(rdram, i) ? rdram_read_u32(rdram, row_at(rdram, i) + pak_row::size) : 0);
}

void pak_list_count::body(uint8_t* rdram, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(files_used(rdram))); }

void pak_free_space::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, rdram_read_u32(rdram, data::pak_free_bytes));
}

// (row): the file with the row's identity.
void pak_delete_row_file::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t row = gpr_u32(ctx, reg::a0);
    const int32_t r = int32_t(
        call_in_own_frame(rdram, ctx, sdk::pak_file_delete,
                          {data::save_pfs, rdram_read_u16(rdram, row + pak_row::company),
                           rdram_read_u32(rdram, row + pak_row::game), row + pak_row::name, row + pak_row::extension}));
    set_status(rdram, r);
    set_result_u32(ctx, uint32_t(r));
}

// (row) -> the result, or -1 for a row the directory does not hold
void pak_delete_listed_file::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t i = gpr_s32(ctx, reg::a0);
    if (!row_index_ok(rdram, i)) {
        set_result_u32(ctx, uint32_t(-1));
        return;
    }
    lock_si(rdram, ctx);
    call(rdram, ctx, pak_delete_row_file, {row_at(rdram, i)});
    unlock_si(rdram, ctx);
    set_result_u32(ctx, uint32_t(status(rdram)));
}

// (codes, destination, count) -> the destination behind the last byte
void pak_text_to_display::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t src = gpr_u32(ctx, reg::a0), dst = gpr_u32(ctx, reg::a1);
    const int32_t n = gpr_s32(ctx, reg::a2);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t code = rdram_read_u8(rdram, src + uint32_t(i));
        rdram_write_u8(rdram, dst + 2 * uint32_t(i), rdram_read_u8(rdram, data::pak_char_table + 2 * code));
        rdram_write_u8(rdram, dst + 2 * uint32_t(i) + 1, rdram_read_u8(rdram, data::pak_char_table + 2 * code + 1));
    }
    set_result_u32(ctx, n > 0 ? dst + 2 * uint32_t(n) : dst);
}

} // namespace frontend
