// The save record container: the part table, the check words of the body parts, the header of
// the battery memory, and the defaults every part starts from.
#include <cstdio>

#include "../save.hpp"
#include "../stats.hpp"

namespace frontend {

using namespace save;

namespace save {

// Describes the save buffer's parts, packs values into them, and keeps them verifiable.
// save_verify_parts sums a part's bytes, compares the sum with the check word behind them, and has
// save_part_defaults rebuild the part when they differ. The defaults do not write check words
// themselves, so save_update_checks has to follow them before the data is stored. Several defaults
// also overwrite the live settings and options, because the packed words are made from those.
uint32_t buffer_or_log(const uint8_t* rdram, const char* routine) {
    const uint32_t b = buffer(rdram);
    if (b == 0) std::fprintf(stderr, "[krv][save] %s: no save buffer\n", routine);
    return b;
}

// The part number is not checked here, so callers bound it first. RdramRecord wants a writable
// pointer, hence the cast; the record is only read.
PartDesc part_desc_of(const uint8_t* rdram, uint32_t part) {
    const RdramRecord d{const_cast<uint8_t*>(rdram), data::save_part_table + part_desc::kBytes * part};
    return {d.u16(part_desc::offset), d.u16(part_desc::size), d.u16(part_desc::check_length), d.u16(part_desc::medium)};
}

bool range_ok(uint32_t offset, uint32_t count, const char* routine) {
    // The sum is made in 64 bits so it cannot wrap: offset 0xFFFFFFF0 with count 0x20 would end at
    // 0x10 in 32 bits and pass as a small range.
    const uint64_t end = uint64_t(offset) + count;
    // A range that starts in the body goes wholly to the battery memory, behind its header.
    const bool fits = end <= kBufferBytes && (offset >= kBodyBytes || end + kHeaderBytes <= kSramBytes);
    if (!fits)
        std::fprintf(stderr, "[krv][save] %s: range %u + %u refused (outside the save buffer)\n", routine, offset,
                     count);
    return fits;
}

// Ten bytes become one word with fields of 3, 4, 1, 1, 1, 1, 2, 1, 1 and 1 bits, lowest first.
// With byte 0 = 5, byte 1 = 9, byte 6 = 2 and the rest 0, the word is 5 + 72 + 4096 = 0x104D. Bits
// above a field's width are dropped.
uint16_t pack_settings(const uint8_t* rdram, uint32_t b) {
    auto f = [&](uint32_t i, uint32_t mask, uint32_t shift) {
        return uint32_t(rdram_read_u8(rdram, b + i) & mask) << shift;
    };
    return uint16_t(f(0, 7, 0) | f(1, 15, 3) | f(2, 1, 7) | f(3, 1, 8) | f(4, 1, 9) | f(5, 1, 10) | f(6, 3, 11) |
                    f(7, 1, 13) | f(8, 1, 14) | f(9, 1, 15));
}

// The shifts and masks have to mirror pack_settings; a change on one side alone would alter the
// meaning of words already saved. 0x104D gives back 5, 9 and 2 in bytes 0, 1 and 6.
void unpack_settings(uint8_t* rdram, uint16_t set, uint32_t b) {
    const struct {
        uint32_t shift, mask;
    } fields[10] = {{0, 7}, {3, 15}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 3}, {13, 1}, {14, 1}, {15, 1}};
    for (uint32_t i = 0; i < 10; ++i) rdram_write_u8(rdram, b + i, uint8_t((set >> fields[i].shift) & fields[i].mask));
}

// Seven bytes fill bits 0 to 13, and the top two bits stay 0. Byte 0 = 3, byte 5 = 9 and byte 6 =
// 2 give 3 + 576 + 2048 = 0xA43.
uint16_t pack_options(const uint8_t* rdram, uint32_t b) {
    auto f = [&](uint32_t i, uint32_t mask, uint32_t shift) {
        return uint32_t(rdram_read_u8(rdram, b + i) & mask) << shift;
    };
    return uint16_t(f(0, 3, 0) | f(1, 1, 2) | f(2, 1, 3) | f(3, 1, 4) | f(4, 1, 5) | f(5, 15, 6) | f(6, 15, 10));
}

void unpack_options(uint8_t* rdram, uint16_t word, uint32_t b) {
    const struct { uint32_t shift, mask; } fields[7] = {{0, 3}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 15}, {10, 15}};
    for (uint32_t i = 0; i < 7; ++i) rdram_write_u8(rdram, b + i, uint8_t((word >> fields[i].shift) & fields[i].mask));
}

// Seven button numbers go in as nibbles, four in the first halfword and three in the second. The
// map 1, 2, 3, 4, 5, 6, 7 is stored as 0x4321 and 0x0765.
void pack_buttonmap(uint8_t* rdram, uint32_t map, uint32_t slot) {
    auto n = [&](uint32_t i) { return uint32_t(rdram_read_u8(rdram, map + i) & 15); };
    rdram_write_u16(rdram, slot + 0, uint16_t(n(0) | n(1) << 4 | n(2) << 8 | n(3) << 12));
    rdram_write_u16(rdram, slot + 2, uint16_t(n(4) | n(5) << 4 | n(6) << 8));
}

// A nibble past the last button index (11..15: a damaged or foreign save) reads as unassigned (0).
void unpack_buttonmap(uint8_t* rdram, uint32_t slot, uint32_t map) {
    const uint16_t a = rdram_read_u16(rdram, slot + 0), b = rdram_read_u16(rdram, slot + 2);
    bool odd = false;
    for (uint32_t i = 0; i < 7; ++i) {
        // Entries 0 to 3 come from the first halfword and 4 to 6 from the second: for i = 5 and b
        // = 0x0765 the shift is 4 and the result 6.
        uint32_t v = (i < 4 ? a >> (4 * i) : b >> (4 * (i - 4))) & 15;
        if (v > 10) {
            odd = true;
            v = 0;
        }
        rdram_write_u8(rdram, map + i, uint8_t(v));
    }
    if (odd) std::fprintf(stderr, "[krv] save: a button map names buttons past index 10; those actions unassigned\n");
}

// A slot takes 52 bytes: 32 of name, 16 of reading, two single bytes, and a halfword holding the
// low nibbles of entry bytes 52 to 54. Those bytes at 1, 2 and 3 pack to 0x321.
void store_roster_slot(uint8_t* rdram, RegisterContext* ctx, uint32_t entry, uint32_t slot) {
    call(rdram, ctx, sdk::os_bcopy, {entry + game::db_entry::name, slot + 0, 32});
    call(rdram, ctx, sdk::os_bcopy, {entry + game::db_entry::reading, slot + 32, 16});
    rdram_write_u8(rdram, slot + 48, rdram_read_u8(rdram, entry + 50));
    rdram_write_u8(rdram, slot + 49, rdram_read_u8(rdram, entry + 51));
    const uint32_t packed = (rdram_read_u8(rdram, entry + 52) & 15u) | (rdram_read_u8(rdram, entry + 53) & 15u) << 4 |
                            (rdram_read_u8(rdram, entry + 54) & 15u) << 8;
    rdram_write_u16(rdram, slot + 50, uint16_t(packed));
}

} // namespace save

namespace {

// The part argument of a part-table routine, 0..41.
bool part_arg(RegisterContext* ctx, const char* routine, uint32_t& part) {
    const int32_t p = gpr_s32(ctx, reg::a0);
    if (!index_ok(routine, "part", p, kParts)) return false;
    part = uint32_t(p);
    return true;
}

// Check value of a part's covered bytes, or false (logged) when the table puts them outside
// the buffer.
bool checksum_of(const uint8_t* rdram, uint32_t part, const char* routine, uint32_t& sum, uint32_t& check_at) {
    const uint32_t b = buffer_or_log(rdram, routine);
    if (b == 0) return false;
    const PartDesc d = part_desc_of(rdram, part);
    // The four added bytes are the check word itself, which must lie inside the buffer with the
    // data it covers.
    if (!range_ok(d.offset, d.check_length + 4, routine)) return false;
    sum = 0;
    // Each byte is shifted by its index modulo 16, so exchanged neighbours usually change the sum:
    // 1, 2, 3 give 1 + 4 + 12 = 17, but 2, 1, 3 give 2 + 2 + 12 = 16. The total wraps at 32 bits.
    for (uint32_t i = 0; i < d.check_length; ++i) sum += uint32_t(rdram_read_u8(rdram, b + d.offset + i)) << (i & 15);
    check_at = b + d.offset + d.check_length;
    return true;
}

// The parts a check routine works on: 0..5 for a negative argument, else the one part.
template <class F>
void for_check_parts(RegisterContext* ctx, const char* routine, F f) {
    if (gpr_s32(ctx, reg::a0) < 0) {
        for (uint32_t p = 0; p < kBodyParts; ++p) f(p);
        return;
    }
    uint32_t part;
    if (part_arg(ctx, routine, part)) f(part);
}

// Reading byte by byte lets the check word sit at any address, as it directly follows data of any
// length.
uint32_t read_be32(const uint8_t* rdram, uint32_t at) {
    return uint32_t(rdram_read_u8(rdram, at)) << 24 | uint32_t(rdram_read_u8(rdram, at + 1)) << 16 |
           uint32_t(rdram_read_u8(rdram, at + 2)) << 8 | rdram_read_u8(rdram, at + 3);
}

void clear(uint8_t* rdram, uint32_t at, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) rdram_write_u8(rdram, at + i, 0);
}

void copy_bytes(uint8_t* rdram, uint32_t to, uint32_t from, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) rdram_write_u8(rdram, to + i, rdram_read_u8(rdram, from + i));
}

// A settings preset's first ten bytes into the live settings, packed at the buffer's offset.
void preset_into(uint8_t* rdram, uint32_t preset, uint32_t at) {
    copy_bytes(rdram, game::data::match_settings, data::settings_presets + frontend::kPresetBytes * preset,
               kSettingsBytes);
    rdram_write_u16(rdram, at, pack_settings(rdram, game::data::match_settings));
}

// Values a part may hold that its check word cannot vouch for: a character record's three counts
// are at most 999,999 (packing clamps them before they are stored), so a larger one in the 20-bit
// field is damage, refused like a failed check.
bool values_in_range(const uint8_t* rdram, uint32_t part) {
    if (part != kCharRecordsPart) return true;
    const uint32_t b = buffer_or_log(rdram, "save_verify_parts");
    if (b == 0) return true;
    for (uint32_t n = 0; n < kCharRecordCount; ++n) {
        const uint32_t e = b + kCharRecords + kCharEntryBytes * n;
        const uint32_t h0 = rdram_read_u16(rdram, e), h1 = rdram_read_u16(rdram, e + 2),
                       h2 = rdram_read_u16(rdram, e + 4), h3 = rdram_read_u16(rdram, e + 6);
        // Three 20-bit counts lie back to back across the four halfwords. For 999,999 (0xF423F) in
        // the first, h0 is 0x423F and the low nibble of h1 is 0xF. The field could hold up to
        // 1,048,575, which is why the limit needs a test.
        const uint32_t counts[3] = {(h1 & 0xF) << 16 | h0, (h2 & 0xFF) << 12 | h1 >> 4, (h3 & 0xFFF) << 8 | h2 >> 8};
        for (uint32_t c : counts) {
            if (c <= kCountCeiling) continue;
            std::fprintf(stderr,
                         "[krv][save] part 4: character record %u holds a count of %u, above %u; the part is "
                         "rebuilt from its defaults\n",
                         n, c, kCountCeiling);
            // One bad count condemns the whole part, since defaults exist per part and not per
            // record.
            return false;
        }
    }
    return true;
}

} // namespace

// (part)
void save_part_checksum::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t part, sum = 0, at = 0;
    // 0 is returned for a refused part as well as for data that sums to 0, so the result alone
    // does not show a refusal.
    if (!part_arg(ctx, "save_part_checksum", part) || !checksum_of(rdram, part, "save_part_checksum", sum, at)) sum = 0;
    set_result_u32(ctx, sum);
}

// (part, or negative for 0..5)
void save_update_checks::body(uint8_t* rdram, RegisterContext* ctx) {
    for_check_parts(ctx, "save_update_checks", [&](uint32_t p) {
        uint32_t sum, at;
        // The highest byte goes first, the order read_be32 expects: 0x01020304 is stored as 1, 2,
        // 3, 4.
        if (checksum_of(rdram, p, "save_update_checks", sum, at))
            for (uint32_t i = 0; i < 4; ++i) rdram_write_u8(rdram, at + i, uint8_t(sum >> (24 - 8 * i)));
    });
}

// (part, or negative for 0..5) -> parts rebuilt from their defaults
void save_verify_parts::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t rebuilt = 0;
    for_check_parts(ctx, "save_verify_parts", [&](uint32_t p) {
        uint32_t sum, at;
        // A part whose sum cannot be taken is left as it is and not counted as rebuilt.
        if (!checksum_of(rdram, p, "save_verify_parts", sum, at)) return;
        if (read_be32(rdram, at) == sum && values_in_range(rdram, p)) return;
        // The rebuilt part still carries its old check word; save_write_range renews it in the
        // buffer before a battery write.
        call(rdram, ctx, save_part_defaults, {p});
        ++rebuilt;
    });
    set_result_u32(ctx, rebuilt);
}

// (block)
void save_header_build::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t block = gpr_u32(ctx, reg::a0);
    // Fills the header with a repeating four-byte pattern. save_header_check compares against the
    // same pattern, so the two have to change together.
    for (uint32_t i = 0; i < kHeaderBytes; ++i) rdram_write_u8(rdram, block + i, kHeaderPattern[i & 3]);
}

// (block) -> -1 when it holds the header, else 0
void save_header_check::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t block = gpr_u32(ctx, reg::a0);
    for (uint32_t i = 0; i < kHeaderBytes; ++i) {
        if (rdram_read_u8(rdram, block + i) != kHeaderPattern[i & 3]) {
            set_result_u32(ctx, 0);
            return;
        }
    }
    set_result_u32(ctx, uint32_t(-1));
}

// The head's name and its eight rows' texts and words; the bytes between
// them stay.
void save_pak_head_clear::body(uint8_t* rdram, RegisterContext*) {
    const uint32_t b = buffer_or_log(rdram, "save_pak_head_clear");
    if (b == 0) return;
    clear(rdram, b + kPakHead, 23);
    for (uint32_t r = 0; r < 8; ++r) {
        // The rows begin 24 bytes into the head and are 28 bytes apart, each with 23 bytes of text
        // and a word at +24. Byte 23 of the name and of each row is left alone.
        const uint32_t row = b + kPakHead + 24 + 28 * r;
        clear(rdram, row, 23);
        rdram_write_u32(rdram, row + 24, 0);
    }
}

// (entry record): the empty entry.
void custom_entry_clear::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = gpr_u32(ctx, reg::a0);
    // Bytes 0 to 69 and 72 to 649 end up zero; bytes 70 and 71 keep their contents.
    clear(rdram, e + 0, 69);
    for (uint32_t off : {72u, 74u, 76u, 78u}) rdram_write_u16(rdram, e + off, 0);
    clear(rdram, e + 80, 285);
    clear(rdram, e + 365, 285);
    rdram_write_u8(rdram, e + 69, 0);
}

// Part defaults (part): parts 0..6 and 22..36; any other number does nothing.
void save_part_defaults::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t part = gpr_u32(ctx, reg::a0);
    // The number is unsigned here, so a negative argument becomes a large one and is ignored too.
    if (part >= 37 || (part >= 7 && part < kFirstCustomPart)) return;
    const uint32_t b = buffer_or_log(rdram, "save part defaults");
    if (b == 0) return;
    switch (part) {
    case 0:
        rdram_write_u32(rdram, b + kOptUnlocks, 0);
        rdram_write_u32(rdram, b + kOptWonMask, 0);
        preset_into(rdram, 0, b + kOptLastSettings);
        copy_bytes(rdram, game::data::game_options, data::default_options, kOptionBytes);
        rdram_write_u16(rdram, b + kOptWord, pack_options(rdram, game::data::game_options));
        for (uint32_t j = 0; j < 4; ++j)
            call(rdram, ctx, menu_reset_option_record, {game::data::slot_option_rec + kButtonMapBytes * j});
        // Each button map slot gets the first option record, so the reset above has to run before
        // this loop.
        for (uint32_t k = 0; k < kButtonMapSlots; ++k)
            pack_buttonmap(rdram, game::data::slot_option_rec, b + kOptButtonMaps + kButtonMapSlotBytes * k);
        break;
    case 1: rdram_write_u32(rdram, b + kDbSeries, 0); break;
    case 2:
        rdram_write_u32(rdram, b + kLeague, 0);
        preset_into(rdram, 1, b + kLeagueSettings);
        break;
    case 3:
        rdram_write_u32(rdram, b + kTournament, 0);
        preset_into(rdram, 1, b + kTournamentSettings);
        break;
    case 4: clear(rdram, b + kCharRecords, kCharRecordBytes); break;
    case 5: {
        call(rdram, ctx, game::db_entries_build, {});
        // The database has to be built before its entries can be copied. Without a table the part
        // keeps what it held.
        if (rdram_read_u32(rdram, game::data::db_entry_table_ptr) == 0) {
            std::fprintf(stderr, "[krv][save] roster edit defaults: no database entry table\n");
            break;
        }
        for (uint32_t n = 0; n < kRosterNumbers; ++n)
            for (uint32_t k = 0; k < kRosterVariants; ++k) {
                const uint32_t entry = call(rdram, ctx, game::db_entry_address, {n, k});
                store_roster_slot(rdram, ctx, entry, b + roster_slot_offset(n, k));
            }
        break;
    }
    case 6: call(rdram, ctx, save_pak_head_clear, {}); break;
    default: call(rdram, ctx, custom_entry_clear, {b + custom_entry_offset(part - kFirstCustomPart)}); break;
    }
}

// Every part's defaults with their check words.
void save_build_defaults::body(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t p = 0; p <= kPakHeadPart; ++p) call(rdram, ctx, save_part_defaults, {p});
    call(rdram, ctx, save_update_checks, {uint32_t(-1)});
    // The negative argument above stops at the body parts, so the custom entries have their check
    // words written one by one.
    for (uint32_t p = kFirstCustomPart; p < kFirstCustomPart + kCustomSlots; ++p) {
        call(rdram, ctx, save_part_defaults, {p});
        call(rdram, ctx, save_update_checks, {p});
    }
}

// The completion routine the series saves call after a store; it does nothing.
void save_nop::body(uint8_t*, RegisterContext*) {}

} // namespace frontend
