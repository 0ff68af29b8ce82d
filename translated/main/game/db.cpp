// The character record database: records by id, roster number or (group, index), the slot ids
// 0x701.. and the table of editable names, four entries per roster number. A failed lookup gives
// the default record, never 0.
#include <cstdio>

#include "core.hpp"
#include "zarn/rdram.hpp"

using namespace game;

namespace {

// Signed view of an argument register, so that a negative group, index or number reaches the range
// checks as negative and not as a huge count.
int32_t arg(RegisterContext* ctx, int r) { return gpr_s32(ctx, r); }

// Group headers stand 16 bytes apart from db_groups, so group 3 starts at offset 48.
uint32_t group_header(uint32_t g) { return data::db_groups + g * db_group::kBytes; }
uint32_t group_count(uint8_t* rdram, uint32_t g) { return rdram_read_u32(rdram, group_header(g) + db_group::count); }
// Takes two reads: the group header holds the address of an array of record pointers, and word i
// of that array is the record's address. The index is not checked here, so callers keep i below
// group_count.
uint32_t record_in(uint8_t* rdram, uint32_t g, uint32_t i) {
    return rdram_read_u32(rdram, rdram_read_u32(rdram, group_header(g) + db_group::records) + 4 * i);
}

// Linear search of one group by the 16-bit id. A hit is packed as group in the bits from 8 up and
// index in the low byte, so index 5 of group 2 gives 0x205; a miss or an empty group gives -1.
// Where an id occurs twice, the lower index wins.
int32_t find_in(uint8_t* rdram, uint32_t g, uint32_t id) {
    const uint32_t n = group_count(rdram, g);
    for (uint32_t i = 0; i < n; ++i)
        if (rdram_read_u16(rdram, record_in(rdram, g, i) + db_rec::id) == id) return int32_t((g << 8) + i);
    return -1;
}

// Searches groups 0 to 8 in rising order, so an id present in several gives its lowest group.
// Groups 9 and 10 are reached only through find_extra or by direct index.
int32_t find(uint8_t* rdram, uint32_t id) {
    for (uint32_t g = 0; g <= 8; ++g) {
        const int32_t h = find_in(rdram, g, id);
        if (h >= 0) return h;
    }
    return -1;
}

// Walks all eleven groups from 10 down to 0, so groups 9 and 10 take precedence over an equal id
// in the groups that find covers.
int32_t find_extra(uint8_t* rdram, uint32_t id) {
    for (int32_t g = int32_t(kDbGroupCount) - 1; g >= 0; --g) {
        const int32_t h = find_in(rdram, uint32_t(g), id);
        if (h >= 0) return h;
    }
    return -1;
}

// Unpacks find's handle: 0x205 becomes group 2, index 5. The sign has to be tested first, since -1
// would unpack to a meaningless group.
uint32_t record_of_id(uint8_t* rdram, uint32_t id) {
    const int32_t h = find(rdram, id);
    return h < 0 ? data::db_default_record : record_in(rdram, uint32_t(h) >> 8, uint32_t(h) & 0xFF);
}

// Scans the same groups as find, comparing the record's number byte. Numbers outside 0..99 skip
// the scan, and the first record in group order wins when several share a number.
uint32_t record_of_number(uint8_t* rdram, int32_t n) {
    if (n < 0 || n > 99) return data::db_default_record;
    for (uint32_t g = 0; g <= 8; ++g) {
        const uint32_t count = group_count(rdram, g);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t r = record_in(rdram, g, i);
            if (rdram_read_u8(rdram, r + db_rec::number) == uint32_t(n)) return r;
        }
    }
    return data::db_default_record;
}

// The group is checked before the index because group_count reads that group's header; a bad group
// must not get that far.
uint32_t record_at(uint8_t* rdram, int32_t g, int32_t i) {
    if (g < 0 || g >= int32_t(kDbGroupCount) || i < 0 || uint32_t(i) >= group_count(rdram, uint32_t(g)))
        return data::db_default_record;
    return record_in(rdram, uint32_t(g), uint32_t(i));
}

// An unknown number gives the default record's own id, so the result alone does not tell a caller
// that the lookup missed.
uint32_t id_of_number(uint8_t* rdram, int32_t n) {
    return rdram_read_u16(rdram, record_of_number(rdram, n) + db_rec::id);
}
uint32_t number_of(uint8_t* rdram, uint32_t id) {
    return rdram_read_u8(rdram, record_of_id(rdram, id) + db_rec::number);
}
uint32_t id_at(uint8_t* rdram, int32_t g, int32_t i) {
    return rdram_read_u16(rdram, record_at(rdram, g, i) + db_rec::id);
}

// Maps in both directions. A 0x7xx id picks a byte of db_slots, and that roster number is turned
// into an id: 0x703 reads byte 2. Any other id is reduced to its roster number and looked for in
// the 15 slots: a match in byte 2 gives 0x703, and no match returns the id unchanged.
uint32_t slot_map(uint8_t* rdram, uint32_t id) {
    if ((id & 0xF00) == 0x700) {
        const int32_t slot = int32_t(id & 0xFF) - 1;
        return id_of_number(rdram, rdram_read_u8(rdram, data::db_slots + uint32_t(slot)));
    }
    const uint32_t n = number_of(rdram, id);
    for (uint32_t k = 0; k < kDbSlotCount; ++k)
        if (rdram_read_u8(rdram, data::db_slots + k) == n) return 0x701 + k;
    return id;
}

// Gives a packed handle as find does, or -1. Bit 0x1000 selects the search that includes groups 9
// and 10, and is stripped before comparing.
int32_t resolve(uint8_t* rdram, uint32_t id) {
    int32_t h = (id & 0x1000) ? find_extra(rdram, id & 0xFFF) : find(rdram, id);
    // A hit in group 8 is swapped for the record that slot_map names, looked up anew. A miss
    // passes through untouched, because -1 shifted and masked gives 15, not 8.
    if (((h >> 8) & 0xF) == 8) h = find(rdram, slot_map(rdram, id));
    return h;
}

// Four entries of 56 bytes per number: number 3, preset 2 is entry 14, at offset 784. A number
// outside 1..99 or a preset outside 0..3 gives the table's first entry, so number 0 gets that one
// for every preset.
uint32_t entry_address(uint8_t* rdram, int32_t n, int32_t k) {
    const uint32_t table = rdram_read_u32(rdram, data::db_entry_table_ptr);
    if (n < 1 || n > 99 || k < 0 || k > 3) return table;
    return table + uint32_t(4 * n + k) * db_entry::kBytes;
}

// An id without a record uses the default record's number, and so lands on that number's entry.
uint32_t entry_of(uint8_t* rdram, uint32_t id, int32_t k) {
    return entry_address(rdram, int32_t(number_of(rdram, id)), k);
}

// An entry outside RDRAM (the table not built yet) is not written.
bool entry_usable(uint32_t entry, const char* what) {
    if (zarn::rdram_range_valid(entry, db_entry::kBytes)) return true;
    std::fprintf(stderr, "[krv][db] %s: no entry table at 0x%08X, nothing written\n", what, entry);
    return false;
}

// Fills the entry at e from two sources: option, variant and colours from wrestler_preset_get,
// name and reading from the record's marked-up name string.
void entry_build(uint8_t* rdram, RegisterContext* ctx, uint32_t id, uint32_t k, uint32_t e) {
    if (!entry_usable(e, db_entry_build.name)) return;
    const uint32_t r = record_of_id(rdram, id);
    StackFrame frame(ctx, 0x20);
    // Five bytes on the emulated stack serve as the call's output: variant, option, then three
    // colours. They are cleared first, so a byte the call leaves alone reads as 0.
    const uint32_t preset = frame.at(0x18);
    for (uint32_t i = 0; i < 5; ++i) rdram_write_u8(rdram, preset + i, 0);
    // Id 0 is asked for as id 1 here, while the name still comes from the record found for id 0.
    call(rdram, ctx, game::wrestler_preset_get, {preset, id == 0 ? 1u : id, k});
    rdram_write_u8(rdram, e + db_entry::option, rdram_read_u8(rdram, preset + 1));
    rdram_write_u8(rdram, e + db_entry::variant, rdram_read_u8(rdram, preset + 0));
    for (uint32_t c = 0; c < 3; ++c)
        rdram_write_u8(rdram, e + db_entry::colours + c, rdram_read_u8(rdram, preset + 2 + c));
    // The name and its reading are cut at their fields' ends, so a long one never reaches the
    // preset bytes or the next entry.
    const uint32_t name = rdram_read_u32(rdram, r + db_rec::name);
    // Clears 33 bytes, one more than the copy may fill. text_copy_markup writes no terminator, so
    // this last byte is what ends a name of full length; the 17 bytes cleared for the reading do
    // the same.
    for (uint32_t i = 0; i <= db_entry::kNameBytes; ++i) rdram_write_u8(rdram, e + db_entry::name + i, 0);
    text_copy_markup(rdram, e + db_entry::name, name, MarkupPart::Shown, db_entry::kNameBytes);
    for (uint32_t i = 0; i <= db_entry::kReadingBytes; ++i) rdram_write_u8(rdram, e + db_entry::reading + i, 0);
    text_copy_markup(rdram, e + db_entry::reading, name, MarkupPart::Reading, db_entry::kReadingBytes);
}

void copy_bytes(uint8_t* rdram, uint32_t dst, uint32_t src, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) rdram_write_u8(rdram, dst + i, rdram_read_u8(rdram, src + i));
}

uint32_t byte_of(uint8_t* rdram, uint32_t r, uint32_t off) { return rdram_read_u8(rdram, r + off); }

} // namespace

// A miss comes back as 0xFFFFFFFF, the handle -1 seen as unsigned.
void game::db_find::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(find(rdram, gpr_u32(ctx, reg::a0))));
}
void game::db_find_extra::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(find_extra(rdram, gpr_u32(ctx, reg::a0))));
}
void game::db_record_of_id::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, record_of_id(rdram, gpr_u32(ctx, reg::a0)));
}
void game::db_record_of_number::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, record_of_number(rdram, arg(ctx, reg::a0)));
}
void game::db_record_at::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, record_at(rdram, arg(ctx, reg::a0), arg(ctx, reg::a1)));
}
void game::db_const_zero::body(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }
void game::db_const_one::body(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 1); }
void game::db_entry_of::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, entry_of(rdram, gpr_u32(ctx, reg::a0), arg(ctx, reg::a1)));
}
// The address returned is that of the entry's reading field, 33 bytes in, not of the name at
// offset 0.
void game::db_entry_name_of::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, entry_of(rdram, gpr_u32(ctx, reg::a0), arg(ctx, reg::a1)) + db_entry::reading);
}
void game::db_picture_of::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, rdram_read_u32(rdram, record_of_id(rdram, gpr_u32(ctx, reg::a0)) + db_rec::picture));
}
void game::db_word10_of::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, rdram_read_u32(rdram, record_of_id(rdram, gpr_u32(ctx, reg::a0)) + db_rec::word10));
}
void game::db_word14_of::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, rdram_read_u32(rdram, record_of_id(rdram, gpr_u32(ctx, reg::a0)) + db_rec::word14));
}
void game::db_flags_low_of::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, byte_of(rdram, record_of_id(rdram, gpr_u32(ctx, reg::a0)), db_rec::flags) & 3);
}
// The bit is returned in place, so the result is 0 or 4 and not 0 or 1; db_flag8_of likewise gives
// 0 or 8.
void game::db_flag4_of::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, byte_of(rdram, record_of_id(rdram, gpr_u32(ctx, reg::a0)), db_rec::flags) & 4);
}
void game::db_flag8_of::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, byte_of(rdram, record_of_id(rdram, gpr_u32(ctx, reg::a0)), db_rec::flags) & 8);
}
// Index half of the handle; a miss shows as 0xFF.
void game::db_resolve_index::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(resolve(rdram, gpr_u32(ctx, reg::a0))) & 0xFF);
}
// Group half of the handle, cut to four bits; a miss shows as 15, which is no group.
void game::db_resolve::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, (uint32_t(resolve(rdram, gpr_u32(ctx, reg::a0))) >> 8) & 0xF);
}
void game::db_variant_count::body(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, db_entry::kPresets); }
void game::db_const_zero_2::body(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }
void game::db_const_one_2::body(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 1); }
void game::db_picture_at::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx,
                   rdram_read_u32(rdram, record_at(rdram, arg(ctx, reg::a0), arg(ctx, reg::a1)) + db_rec::picture));
}
void game::db_flags_low_at::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, byte_of(rdram, record_at(rdram, arg(ctx, reg::a0), arg(ctx, reg::a1)), db_rec::flags) & 3);
}
void game::db_slot_map::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, slot_map(rdram, gpr_u32(ctx, reg::a0)));
}
// Records pair up as even and odd neighbours within a group: index 4 gives 5 and 5 gives 4. An
// unknown id leaves group -1, and an even last index points past the group's end; record_at
// answers both with the default record's id.
void game::db_partner_id::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t h = find(rdram, gpr_u32(ctx, reg::a0));
    const int32_t i = h & 0xFF;
    const int32_t partner = (h & 1) ? (i - 1) & ~1 : i | 1;
    set_result_u32(ctx, id_at(rdram, h >> 8, partner));
}
void game::db_id_of_number::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, id_of_number(rdram, arg(ctx, reg::a0)));
}
void game::db_number_of::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, number_of(rdram, gpr_u32(ctx, reg::a0)));
}
void game::db_id_at::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, id_at(rdram, arg(ctx, reg::a0), arg(ctx, reg::a1)));
}
void game::db_number_at::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, byte_of(rdram, record_at(rdram, arg(ctx, reg::a0), arg(ctx, reg::a1)), db_rec::number));
}
// One-based position in a list of 16-bit ids that ends at a zero; 0 means absent. The terminator
// is tested before the match, so id 0 is also reported as absent.
void game::db_list_position::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t id = gpr_u32(ctx, reg::a0) & 0xFFFF;
    uint32_t pos = 0;
    for (uint32_t k = 0;; ++k) {
        const uint16_t v = rdram_read_u16(rdram, data::db_id_list + 2 * k);
        if (v == 0) break;
        if (v == id) {
            pos = k + 1;
            break;
        }
    }
    set_result_u32(ctx, pos);
}
void game::db_current_name::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t series = rdram_read_u32(rdram, data::menu_db_entry);
    // No series started yet: there is no entry to read.
    set_result_u32(ctx, zarn::rdram_range_valid(series, 16) ? rdram_read_u32(rdram, series + 0x0C) : 0);
}
// Returns 1 only when this call made the table; an existing table and a full heap both return 0.
// An existing table is left as it is, keeping edited names.
void game::db_entries_init::body(uint8_t* rdram, RegisterContext* ctx) {
    if (rdram_read_u32(rdram, data::db_entry_table_ptr) != 0) {
        set_result_u32(ctx, 0);
        return;
    }
    const uint32_t table = heap_take(rdram, ctx, db_entry::kTableBytes);
    if (table == 0) {
        std::fprintf(stderr, "[krv][db] no room for the name table\n");
        set_result_u32(ctx, 0);
        return;
    }
    // The pointer must be stored before the build, because db_entries_build reads the table's
    // address from this word.
    rdram_write_u32(rdram, data::db_entry_table_ptr, table);
    call(rdram, ctx, db_entries_build);
    set_result_u32(ctx, 1);
}
void game::db_entry_address::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, entry_address(rdram, arg(ctx, reg::a0), arg(ctx, reg::a1)));
}
void game::db_entry_of_alt::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, entry_of(rdram, gpr_u32(ctx, reg::a0), arg(ctx, reg::a1)));
}
void game::db_entry_build::body(uint8_t* rdram, RegisterContext* ctx) {
    entry_build(rdram, ctx, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2));
}
// Rewrites all 400 entries, replacing any edits. The address is computed here because
// entry_address would send all four presets of number 0 to the first entry.
void game::db_entries_build::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t table = rdram_read_u32(rdram, data::db_entry_table_ptr);
    for (uint32_t n = 0; n < db_entry::kNumbers; ++n)
        for (uint32_t k = 0; k < db_entry::kPresets; ++k)
            entry_build(rdram, ctx, id_of_number(rdram, int32_t(n)), k, table + (4 * n + k) * db_entry::kBytes);
}
// Overwrites the whole entry with 56 bytes from the address in a2, so the source must hold every
// field, preset bytes included.
void game::db_entry_store::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = entry_of(rdram, gpr_u32(ctx, reg::a0), arg(ctx, reg::a1));
    if (!entry_usable(e, game::db_entry_store.name)) return;
    copy_bytes(rdram, e, gpr_u32(ctx, reg::a2), db_entry::kBytes);
}
// Spreads preset 0's name and reading over presets 1 to 3, which keep their own option, variant
// and colours. The final byte of each field, zeroed by entry_build, is not copied. For number 0
// all the addresses coincide and nothing changes.
void game::db_entry_copy_names::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t id = gpr_u32(ctx, reg::a0);
    const uint32_t e0 = entry_of(rdram, id, 0);
    if (!entry_usable(e0, game::db_entry_copy_names.name)) return;
    for (int32_t k = 1; k <= 3; ++k) {
        const uint32_t e = entry_of(rdram, id, k);
        copy_bytes(rdram, e + db_entry::name, e0 + db_entry::name, db_entry::kNameBytes);
        copy_bytes(rdram, e + db_entry::reading, e0 + db_entry::reading, db_entry::kReadingBytes);
    }
}
