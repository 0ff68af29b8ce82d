// The roster edit screen (32): one variant of the character picked into entrant row 0, its two
// names and five attribute values loaded from its database entry, the database's defaults
// restored on request, and the edit stored back into the entry table and the save.
#include "../../shared.hpp"
#include "../custom_entries.hpp"
#include "../scene_intro.hpp"
#include "../screen_logic.hpp"

namespace frontend {

using namespace custom;

namespace {

constexpr uint32_t kAttrs[5] = {data::fe_view_look, data::fe_view_look + 4, data::fe_view_look + 0xC,
                                data::fe_view_look + 0x10, data::fe_view_look + 0x14}; // A..E, s32
constexpr uint32_t kEntryBytes = 56, kFirstBytes = 32, kSecondBytes = 16;
namespace entry {
constexpr uint32_t first = 0, second = 33, attrs = 50;
}
constexpr uint32_t kVariantEl = 4, kOptionEl = 6, kOptionPair = 7, kValueEls[3] = {8, 10, 12};

uint32_t character(const uint8_t* rdram) {
    return uint32_t(int32_t(rdram_read_s16(rdram, game::data::comp_entrant_row + entrant::character)));
}
uint32_t variant(const uint8_t* rdram) { return rdram_read_u8(rdram, game::data::comp_entrant_row + entrant::variant); }
uint32_t el(const uint8_t* rdram, uint32_t i) { return screen_element(rdram, kEditScreen, int32_t(i)); }

// Names and attribute values of a 56-byte entry into the working copies.
void take_entry(uint8_t* rdram, RegisterContext* ctx, uint32_t e) {
    call(rdram, ctx, sdk::os_bcopy,
         {e + entry::first, game::data::custom_work_entry + custom_work::first_name, kFirstBytes});
    call(rdram, ctx, sdk::os_bcopy,
         {e + entry::second, game::data::custom_work_entry + custom_work::second_name, kSecondBytes});
    for (uint32_t i = 0; i < 5; ++i) rdram_write_u32(rdram, kAttrs[i], rdram_read_u8(rdram, e + entry::attrs + i));
}

// The elements showing the values: B and A in codes, C, D and E in value bytes.
void show_values(uint8_t* rdram) {
    const auto attr = [&](uint32_t i) { return rdram_read_u32(rdram, kAttrs[i]); };
    if (const uint32_t e = el(rdram, kVariantEl))
        rdram_write_u16(rdram, e + element_rec::code, uint16_t(0x5B00 | (attr(1) & 0xFF)));
    if (const uint32_t e = el(rdram, kOptionEl))
        rdram_write_u16(rdram, e + element_rec::code, uint16_t(0x5A00 | (attr(0) & 0xFF)));
    for (uint32_t i = 0; i < 3; ++i)
        if (const uint32_t e = el(rdram, kValueEls[i]))
            rdram_write_u8(rdram, e + element_rec::requested, uint8_t(attr(2 + i)));
}

void set_hidden(uint8_t* rdram, uint32_t i, bool on) {
    const uint32_t e = el(rdram, i);
    if (e == 0) return;
    const uint16_t f = rdram_read_u16(rdram, e + element_rec::flags);
    rdram_write_u16(rdram, e + element_rec::flags, on ? uint16_t(f | kElHidden) : uint16_t(f & ~kElHidden));
}
void set_datum(uint8_t* rdram, uint32_t i, int32_t v) {
    if (const uint32_t e = el(rdram, i)) rdram_write_u16(rdram, e + element_rec::param2, uint16_t(v));
}

} // namespace

// The stored entry of the edited character and variant onto screen 32
void roster_edit_enter::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t id = character(rdram);
    const uint32_t e = call(rdram, ctx, game::db_entry_of_alt, {id, variant(rdram)});
    take_entry(rdram, ctx, e);
    set_datum(rdram, kVariantEl, int32_t(call(rdram, ctx, game::wrestler_variant_count, {id})) - 1);
    const int32_t options = int32_t(call(rdram, ctx, game::wrestler_option_count, {id}));
    if (options == 1) {
        set_hidden(rdram, kOptionEl, true);
        set_hidden(rdram, kOptionPair, true);
    } else {
        set_datum(rdram, kOptionEl, options - 1);
        set_hidden(rdram, kOptionEl, false);
        set_hidden(rdram, kOptionPair, false);
    }
    show_values(rdram);
    rdram_write_u32(rdram, data::name_copied_back, 0);
    rdram_write_u16(rdram, screen_at(kEditScreen) + screen_rec::current, 0);
}

// The database's default entry onto the screen (nothing stored)
void roster_edit_defaults::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame = StackFrame::with_records(ctx, kEntryBytes);
    const uint32_t scratch = frame.at();
    call(rdram, ctx, game::db_entry_build, {character(rdram), variant(rdram), scratch});
    take_entry(rdram, ctx, scratch);
    show_values(rdram);
}

// The edit into the entry table and the save's roster edits
void roster_edit_store::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame = StackFrame::with_records(ctx, kEntryBytes);
    const uint32_t built = frame.at();
    for (uint32_t i = 0; i < kEntryBytes; ++i) rdram_write_u8(rdram, built + i, 0);
    call(rdram, ctx, sdk::os_bcopy,
         {game::data::custom_work_entry + custom_work::first_name, built + entry::first, kFirstBytes});
    call(rdram, ctx, sdk::os_bcopy,
         {game::data::custom_work_entry + custom_work::second_name, built + entry::second, kSecondBytes});
    // Both names end inside their fields whatever the working copies hold.
    rdram_write_u8(rdram, built + entry::first + kFirstBytes, 0);
    rdram_write_u8(rdram, built + entry::second + kSecondBytes, 0);
    for (uint32_t i = 0; i < 5; ++i)
        rdram_write_u8(rdram, built + entry::attrs + i, uint8_t(rdram_read_u32(rdram, kAttrs[i])));
    const uint32_t id = character(rdram), v = variant(rdram);
    call(rdram, ctx, game::db_entry_store, {id, v, built});
    call(rdram, ctx, save_store_roster_edits, {id, v});
}

} // namespace frontend
