// Wrestler appearance: the wrestler-id tables (kinds, looks, options, presets), the colour
// choices a slot stores, and the draw kind of a slot's body and shadows.
#include <cstdio>

#include "core.hpp"
#include "zarn/rdram.hpp"

using namespace game;
namespace sn = game::scene_node;

namespace {

// Longer lists than any table holds mean a missing terminator: counting stops there.
constexpr uint32_t kListCap = 0x1000;

// The element address of (group, member) in a 32-word table of arrays with `stride`-byte elements.
uint32_t entry_of(const uint8_t* rdram, uint32_t table, uint32_t id, uint32_t stride) {
    // The group is id bits 8..12 and the member is the low five bits of id - 1, so ids count
    // members from 1. Id 0x105 gives group 1, member 4; with stride 2 that is 8 bytes into group
    // 1's array. Id 0x100 wraps to member 31 of group 1.
    const uint32_t g = (id >> 8) & 0x1F, m = (id - 1) & 0x1F;
    // A group word of 0 yields just the small offset stride * m, so callers that take an unchecked
    // id test the result with readable() before using it.
    return rdram_read_u32(rdram, table + 4 * g) + stride * m;
}

// Bit 7 of the entry is dropped, so 0x83 and 3 are the same kind. The entry itself is read
// unchecked: an id from outside needs the readable() test first.
uint32_t kind_of(const uint8_t* rdram, uint32_t id) {
    return rdram_read_u16(rdram, entry_of(rdram, data::wrestler_kind_table, id, 2)) & 0x7F;
}

// Counts the words before the first zero word; the zero is not counted, and an empty list gives 0.
uint32_t list_length(const uint8_t* rdram, uint32_t list) {
    uint32_t n = 0;
    while (n < kListCap && rdram_read_u32(rdram, list + 4 * n) != 0) ++n;
    return n;
}

uint32_t slot_id(const uint8_t* rdram, uint32_t slot) { return rdram_read_u16(rdram, data::wrestler_id + 2 * slot); }

// The look record of the slot's id and variant.
uint32_t look_record(const uint8_t* rdram, uint32_t slot) {
    // Follows the slot's stored id and variant with no range tests, so the slot must already hold
    // values that store_look accepted.
    const uint32_t kind = kind_of(rdram, slot_id(rdram, slot));
    const int32_t variant = rdram_read_s16(rdram, data::wrestler_variant + 2 * slot);
    // Kinds from 39 up have their own list, whose word number `variant` points straight at the
    // look record.
    if (kind >= 39)
        return rdram_read_u32(rdram, rdram_read_u32(rdram, data::look_lists + 4 * kind) + 4 * uint32_t(variant));
    // Lower kinds share three pools: 0..14, 15..28 and 29..38. wrestler_variant_count splits the
    // kinds at the same bounds, so a changed bound has to change there, in texture_set_word and in
    // look_data_missing too.
    const uint32_t pool = kind <= 14 ? data::look_pool_a : kind <= 28 ? data::look_pool_b : data::look_pool_c;
    // A pool adds one more step: its word for the variant points at an array, and word 0 of that
    // array points at the look record. The other words of the array are reached through the option
    // in texture_set_word.
    return rdram_read_u32(rdram, rdram_read_u32(rdram, pool + 4 * uint32_t(variant)));
}

bool readable(uint32_t at, uint32_t bytes) { return zarn::rdram_range_valid(at, bytes); }

// The word that points at the texture-set record of the id's look with this variant and option;
// `option_rec` is the option's record.
uint32_t texture_set_word(const uint8_t* rdram, uint32_t kind, int32_t variant, int32_t option, uint32_t option_rec) {
    // The result is the address of the pointer, not the record, so look_data_missing can test that
    // address before anything reads through it.
    if (kind >= 39) {
        // Kind 43 lays its two variants side by side for each option: variant 1 with option 2 is
        // entry 5. Other kinds from 39 up ignore the option and land on the same word look_record
        // reads.
        const int32_t entry = kind == 43 ? variant + 2 * option : variant;
        return rdram_read_u32(rdram, data::look_lists + 4 * kind) + 4 * uint32_t(entry);
    }
    const uint32_t pool = kind <= 14 ? data::look_pool_a : kind <= 28 ? data::look_pool_b : data::look_pool_c;
    // The halfword at +0x16 of the option record picks the word in the variant's look array. A
    // value of 0 picks the look record's own word.
    const int32_t set = rdram_read_s16(rdram, option_rec + 0x16);
    return rdram_read_u32(rdram, pool + 4 * uint32_t(variant)) + 4 * uint32_t(set);
}

// The part textures read the record's halfwords up to +0x48.
constexpr uint32_t kTextureSetBytes = 0x4A;

// Why the tables give the id (with this variant and option) no look, or null when they do: its
// kind entry, its option list and option record, its look record and its texture-set record must
// lie in RDRAM. A cartridge without the id's data (a group whose table word is 0) would fault on
// the reads.
const char* look_data_missing(const uint8_t* rdram, uint32_t id, int32_t variant, int32_t option) {
    // The tests follow the pointers in the order the readers do, each address being checked before
    // it is read through. Moving a test later would let an earlier read fault on the very data it
    // is meant to catch.
    if (!readable(entry_of(rdram, data::wrestler_kind_table, id, 2), 2)) return "no kind entry";
    const uint32_t options = entry_of(rdram, data::option_lists, id, 4);
    if (!readable(options, 4) || !readable(rdram_read_u32(rdram, options), 4)) return "no option list";
    const uint32_t option_at = rdram_read_u32(rdram, options) + 4 * uint32_t(option);
    // 0x18 bytes take in the halfword at +0x16, which texture_set_word reads below.
    if (!readable(option_at, 4) || !readable(rdram_read_u32(rdram, option_at), 0x18)) return "no option record";
    const uint32_t kind = kind_of(rdram, id);
    uint32_t look_at;
    if (kind >= 39) {
        look_at = rdram_read_u32(rdram, data::look_lists + 4 * kind) + 4 * uint32_t(variant);
    } else {
        const uint32_t pool = kind <= 14 ? data::look_pool_a : kind <= 28 ? data::look_pool_b : data::look_pool_c;
        look_at = rdram_read_u32(rdram, pool + 4 * uint32_t(variant));
    }
    // Two bytes are enough here because wrestler_set_colours reads just the record's first
    // halfword.
    if (!readable(look_at, 4) || !readable(rdram_read_u32(rdram, look_at), 2)) return "no look record";
    const uint32_t set_at = texture_set_word(rdram, kind, variant, option, rdram_read_u32(rdram, option_at));
    if (!readable(set_at, 4) || !readable(rdram_read_u32(rdram, set_at), kTextureSetBytes))
        return "no texture set record";
    return nullptr;
}

// The slot argument in a0 (s16), refused with one line unless it is 0..3.
bool slot_arg(const RegisterContext* ctx, const char* routine, uint32_t& slot) {
    return index_arg(ctx, reg::a0, routine, "slot", 4, slot);
}

} // namespace

namespace game {

uint32_t wrestler_look_record(const uint8_t* rdram, uint32_t slot) { return look_record(rdram, slot); }

// Two steps: the id's entry in option_lists points at a list, and the slot's option indexes the
// record pointers in it. Like look_record, it relies on a slot that store_look has filled.
uint32_t wrestler_option_record(const uint8_t* rdram, uint32_t slot) {
    const uint32_t list = rdram_read_u32(rdram, entry_of(rdram, data::option_lists, slot_id(rdram, slot), 4));
    const int32_t option = rdram_read_s16(rdram, data::wrestler_option + 2 * slot);
    return rdram_read_u32(rdram, list + 4 * uint32_t(option));
}

uint32_t wrestler_texture_set_record(const uint8_t* rdram, uint32_t slot) {
    const uint32_t kind = kind_of(rdram, slot_id(rdram, slot));
    const int32_t variant = rdram_read_s16(rdram, data::wrestler_variant + 2 * slot);
    const int32_t option = rdram_read_s16(rdram, data::wrestler_option + 2 * slot);
    // The option record is fetched for every kind, though texture_set_word uses it just for kinds
    // below 39.
    return rdram_read_u32(rdram, texture_set_word(rdram, kind, variant, option, wrestler_option_record(rdram, slot)));
}

} // namespace game

// (id)
void game::wrestler_variant_count::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t id = gpr_u32(ctx, reg::a0) & 0xFFFFu;
    if (!readable(entry_of(rdram, data::wrestler_kind_table, id, 2), 2)) {
        std::fprintf(stderr, "[krv][look] wrestler %u has no kind entry in the tables: no variants\n", id);
        set_result_u32(ctx, 0);
        return;
    }
    const uint32_t kind = kind_of(rdram, id);
    // Kinds above 42 keep this 2, which agrees with the step of 2 per option that texture_set_word
    // uses for kind 43.
    int32_t n = 2;
    if (kind <= 14)
        n = 126;
    else if (kind <= 28)
        n = 96;
    else if (kind <= 38)
        n = 21;
    else if (kind <= 42)
        n = int32_t(list_length(rdram, rdram_read_u32(rdram, data::look_lists + 4 * kind)));
    // The s16 round trip changes nothing: the largest possible count is kListCap, 0x1000.
    set_result_u32(ctx, uint32_t(int32_t(int16_t(n))));
}

// (id)
void game::wrestler_option_count::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t id = gpr_u32(ctx, reg::a0) & 0xFFFFu, entry = entry_of(rdram, data::option_lists, id, 4);
    // Both the entry and the list it points at are tested, since list_length reads the first word
    // without a check.
    if (!readable(entry, 4) || !readable(rdram_read_u32(rdram, entry), 4)) {
        std::fprintf(stderr, "[krv][look] wrestler %u has no option list in the tables: no options\n", id);
        set_result_u32(ctx, 0);
        return;
    }
    const uint32_t list = rdram_read_u32(rdram, entry);
    set_result_u32(ctx, list_length(rdram, list));
}

// (output, id, preset)
void game::wrestler_preset_get::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t out = gpr_u32(ctx, reg::a0);
    const uint32_t id = gpr_u32(ctx, reg::a1) & 0xFFFFu;
    const uint32_t entry = entry_of(rdram, data::preset_table, id, 4);
    // An unreadable entry becomes record 0, so it ends in the same refusal below as a table word
    // of 0.
    const uint32_t rec = zarn::rdram_range_valid(entry, 4) ? rdram_read_u32(rdram, entry) : 0;
    uint32_t p = gpr_u32(ctx, reg::a2);
    // A preset beyond 3 falls back to preset 0 rather than being masked: 7 reads preset 0, not 3.
    if (p > 3) p = 0;
    // A table that names no record (no game data loaded) gives no preset rather than a fault.
    if (!zarn::rdram_range_valid(rec + 4 * p, 4)) {
        // One flag serves all ids, while the five output bytes are zeroed on every such call.
        static bool told = false;
        told_once(told, "[krv][look] preset table has no record for id %u; presets read as 0\n", id);
        for (uint32_t i = 0; i < 5; ++i) rdram_write_u8(rdram, out + i, 0);
        return;
    }
    const uint16_t h0 = rdram_read_u16(rdram, rec + 4 * p), h1 = rdram_read_u16(rdram, rec + 4 * p + 2);
    // Each preset is two halfwords. The first is split low byte first, the second into its three
    // low nibbles, with its top nibble dropped: 0x0305, 0x0A5C gives 5, 3, 0xA, 5, 0xC.
    const uint8_t bytes[5] = {uint8_t(h0 & 0xFF), uint8_t(h0 >> 8), uint8_t((h1 >> 8) & 0xF), uint8_t((h1 >> 4) & 0xF),
                              uint8_t(h1 & 0xF)};
    for (uint32_t i = 0; i < 5; ++i) rdram_write_u8(rdram, out + i, bytes[i]);
}

// (slot)
void game::wrestler_choice_nibble::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t slot;
    if (!slot_arg(ctx, game::wrestler_choice_nibble.name, slot)) {
        set_result_u32(ctx, uint32_t(-1));
        return;
    }
    const uint32_t rec = rdram_read_u32(rdram, entry_of(rdram, data::preset_table, slot_id(rdram, slot), 4));
    // The halfword at +0x10, right after the four presets, says which of the slot's colour choices
    // to use, counted from 1. Zero or less means none, and the result is -1.
    const int32_t n = rdram_read_s16(rdram, rec + 0x10);
    if (n <= 0) {
        set_result_u32(ctx, uint32_t(-1));
        return;
    }
    const int32_t c = rdram_read_s16(rdram, data::wrestler_colours + 6 * slot + 2 * uint32_t(n - 1));
    // The stored choice divided by 16 is the halfword's index from +0x10: choices 16..31 read
    // +0x12, 32..47 read +0x14. Choices 0..15 read the selector halfword itself.
    const int32_t hw = rdram_read_s16(rdram, rec + 0x10 + uint32_t(2 * (c >> 4)));
    const int32_t r = c % 4;
    // Nibbles count from the top, and the mask strips the sign bits of the s16. Choice 17 with
    // halfword 0x1234 has r = 1, shifts by 8, takes nibble 2 and returns 1. A zero nibble returns
    // -1, the same as no choice.
    set_result_u32(ctx, uint32_t(((hw >> (12 - 4 * r)) & 0xF) - 1));
}

// (slot)
void game::wrestler_alt_image_flag::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t slot;
    if (!slot_arg(ctx, game::wrestler_alt_image_flag.name, slot)) {
        set_result_u32(ctx, 0);
        return;
    }
    set_result_u32(ctx, uint32_t(int32_t(int8_t(rdram_read_u8(rdram, data::wrestler_alt_image_flag + slot)))));
}

// (slot, colour choices 0..2)
void game::wrestler_set_colours::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t slot;
    if (!slot_arg(ctx, game::wrestler_set_colours.name, slot)) return;
    // The look type is bits 8..11 of the look record's first halfword. It is found through the
    // slot's id and variant, so those must be stored before this call.
    const uint32_t type = (rdram_read_u16(rdram, look_record(rdram, slot)) >> 8) & 0xF;
    const auto choice = [&](unsigned r) { return int32_t(int16_t(gpr_u32(ctx, r))); };
    const int32_t extra = type == 5 ? 80 : 0;
    // The first choice is moved by 16 per type, the other two just for type 5. Choices 2, 3, 4
    // store 82, 83, 84 for type 5 but 18, 3, 4 for type 1. A choice of -1 is shifted as well: 79
    // for type 5.
    const int32_t stored[3] = {choice(reg::a1) + 16 * int32_t(type), choice(reg::a2) + extra, choice(reg::a3) + extra};
    for (uint32_t i = 0; i < 3; ++i)
        rdram_write_u16(rdram, data::wrestler_colours + 6 * slot + 2 * i, uint16_t(stored[i]));
}

// (slot, kind byte)
void game::wrestler_set_part_bytes::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t slot;
    if (!slot_arg(ctx, game::wrestler_set_part_bytes.name, slot)) return;
    const uint8_t kind = uint8_t(gpr_u32(ctx, reg::a1));
    const uint32_t bodies = data::slot_model_rec + kSlotNodeStride * slot,
                   shadows = data::shadow_nodes + kSlotNodeStride * slot;
    // Starts at 1 so that the root part keeps its own kind.
    for (uint32_t i = 1; i < kSlotParts; ++i) rdram_write_u8(rdram, bodies + sn::kBytes * i + sn::kind, kind);
    // Part 20 with no parent gets 128 whatever kind was asked for, the same value a shadow gets
    // when its mode is 0. This has to follow the loop, which has just written `kind` there.
    if (rdram_read_u32(rdram, bodies + sn::kBytes * 20 + sn::parent) == 0)
        rdram_write_u8(rdram, bodies + sn::kBytes * 20 + sn::kind, 128);
    // Shadows copy the bytes the body loop wrote, so they come second. Parts 0 and 20 and above
    // have no shadow byte written here.
    for (uint32_t p = 1; p <= 19; ++p) {
        const bool shown = rdram_read_u8(rdram, data::shadow_modes + p) != 0;
        rdram_write_u8(rdram, shadows + sn::kBytes * p + sn::kind,
                       shown ? rdram_read_u8(rdram, bodies + sn::kBytes * p + sn::kind) : 128);
    }
}

namespace {

uint32_t body_node(uint32_t slot, uint32_t i) { return data::slot_model_rec + kSlotNodeStride * slot + sn::kBytes * i; }
uint32_t look_model(uint32_t slot, uint32_t i) {
    return data::slot_look_rec + kSlotModelStride * slot + model_rec::kBytes * i;
}

// Each slot owns 92 bytes of list pointers, one word per part. The released words end up 0, so a
// rebuilt slot does not keep pointers to freed blocks.
void free_tag_lists(uint8_t* rdram, RegisterContext* ctx, uint32_t slot) {
    for (uint32_t k = 0; k < kSlotParts; ++k)
        heap_release_word(rdram, ctx, data::wrestler_tag_lists + 92 * slot + 4 * k);
}

// Steps shared by set-up and rebuild: counts wrapped, the slot's words, the colours. An id the
// tables give no look is refused with one line and the slot is left as it was (false).
bool store_look(uint8_t* rdram, RegisterContext* ctx, uint32_t slot, const char* routine) {
    // All arguments are taken from the registers and the stack before the first call below,
    // because calls load their own arguments into the same context.
    const uint32_t id = gpr_u32(ctx, reg::a1) & 0xFFFFu;
    int32_t variant = int16_t(gpr_u32(ctx, reg::a2)), option = int16_t(gpr_u32(ctx, reg::a3));
    // The colour choices arrive as signed bytes, so 0xFF means -1 and not 255.
    const uint32_t colours[3] = {uint32_t(int32_t(int8_t(arg_u32(rdram, ctx, 4)))),
                                 uint32_t(int32_t(int8_t(arg_u32(rdram, ctx, 5)))),
                                 uint32_t(int32_t(int8_t(arg_u32(rdram, ctx, 6))))};
    // Variant 0 and option 0 are tested first, so an id with no tables is refused before the two
    // count routines are asked about it.
    const char* missing = look_data_missing(rdram, id, 0, 0);
    if (missing == nullptr) {
        call(rdram, ctx, wrestler_variant_count, {id});
        // Too large a variant goes back to 0 and is not reduced modulo the count: with 126
        // variants, both 126 and 127 become 0. The option is treated the same way.
        if (variant >= result_s32(ctx)) variant = 0;
        call(rdram, ctx, wrestler_option_count, {id});
        if (option >= result_s32(ctx)) option = 0;
        // Negative values pass the wrap tests above, so they are caught here before they can index
        // a table. The chosen pair is then checked again, since the first test covered just entry
        // 0 of each.
        missing =
            variant < 0 || option < 0 ? "a negative variant or option" : look_data_missing(rdram, id, variant, option);
    }
    if (missing != nullptr) {
        std::fprintf(stderr,
                     "[krv][look] %s: wrestler %u (variant %d, option %d) refused for slot %u: %s in the tables\n",
                     routine, id, variant, option, slot, missing);
        return false;
    }
    // Nothing in the slot changes before this point, which is what lets a refusal leave it as it
    // was. Id and variant go in ahead of wrestler_set_colours, which reads the look type through
    // them.
    rdram_write_u16(rdram, data::wrestler_id + 2 * slot, uint16_t(id));
    rdram_write_u16(rdram, data::wrestler_variant + 2 * slot, uint16_t(variant));
    rdram_write_u16(rdram, data::wrestler_option + 2 * slot, uint16_t(option));
    call(rdram, ctx, wrestler_set_colours, {slot, colours[0], colours[1], colours[2]});
    return true;
}

// Set-up and rebuild both run this after wrestler_build_body, parts bound first and scale set
// second; the tests pin that order.
void bind_motion(uint8_t* rdram, RegisterContext* ctx, uint32_t slot) {
    call(rdram, ctx, game::motion_pose_bind_parts, {slot});
    call(rdram, ctx, game::motion_slot_set_scale, {slot});
}

} // namespace

// (slot)
void game::wrestler_release_parts::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t slot;
    if (!slot_arg(ctx, game::wrestler_release_parts.name, slot)) return;
    for (uint32_t i = 0; i < kSlotParts; ++i)
        call(rdram, ctx, node_release_model, {body_node(slot, i), look_model(slot, i)});
    // The slot's alternate image is freed just when its flag is exactly 1.
    if (int8_t(rdram_read_u8(rdram, data::wrestler_alt_image_flag + slot)) == 1)
        call(rdram, ctx, image_free, {data::wrestler_alt_image + 8 * slot});
}

// (slot, id, variant, option, colour choices 0..2 on the stack)
void game::wrestler_init::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t slot;
    if (!slot_arg(ctx, game::wrestler_init.name, slot)) return;
    // The one-time reset covers all four slots and runs before the look is checked, so it happens
    // even if this set-up is then refused. Clearing the flag keeps a later set-up of one slot from
    // wiping the others.
    if (rdram_read_u16(rdram, data::wrestler_first_call) != 0) {
        rdram_write_u16(rdram, data::wrestler_first_call, 0);
        for (uint32_t s = 0; s < 4; ++s) {
            rdram_write_u16(rdram, data::wrestler_id + 2 * s, 0xFFFF);
            rdram_write_u16(rdram, data::wrestler_variant + 2 * s, 0xFFFF);
            rdram_write_u16(rdram, data::wrestler_option + 2 * s, 0xFFFF);
            rdram_write_u8(rdram, data::wrestler_alt_image_flag + s, 0);
            // The tag list words are pointers that free_tag_lists will release, so they must start
            // as 0 and not as whatever memory held.
            for (uint32_t k = 0; k < kSlotParts; ++k)
                rdram_write_u32(rdram, data::wrestler_tag_lists + 92 * s + 4 * k, 0);
            for (uint32_t i = 0; i < 3; ++i) rdram_write_u16(rdram, data::wrestler_colours + 6 * s + 2 * i, 0);
        }
    }
    if (!store_look(rdram, ctx, slot, game::wrestler_init.name)) return;
    // Opened after store_look, which still has to find the caller's colour choices on the stack.
    // node_init_empty takes six arguments, two more than a0..a3 can hold.
    StackFrame frame(ctx, 0x20);
    // Every part node is made empty, with kind 4, before wrestler_build_body works on the slot.
    for (uint32_t i = 0; i < kSlotParts; ++i)
        call(rdram, ctx, node_init_empty, {body_node(slot, i), look_model(slot, i), 4, 0, 0, 0});
    call(rdram, ctx, game::wrestler_build_body, {slot});
    call(rdram, ctx, game::wrestler_part_textures_load, {slot, 0});
    call(rdram, ctx, game::wrestler_part_textures_load, {slot, 1});
    bind_motion(rdram, ctx, slot);
    call(rdram, ctx, game::sfx_slot_ring_init, {slot});
    call(rdram, ctx, wrestler_shadow_init,
         {data::shadow_nodes + kSlotNodeStride * slot, data::shadow_models + kSlotModelStride * slot});
}

// (as wrestler_init, on a set-up slot)
void game::wrestler_rebuild::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t slot;
    if (!slot_arg(ctx, game::wrestler_rebuild.name, slot)) return;
    // Checked before anything is freed, so a refused rebuild keeps the old body, models and tag
    // lists.
    if (!store_look(rdram, ctx, slot, game::wrestler_rebuild.name)) return;
    free_tag_lists(rdram, ctx, slot);
    // The old models are released before the new body is built over the same records. Part
    // textures, the sound ring and the shadows are not set up again here, unlike in wrestler_init.
    call(rdram, ctx, wrestler_release_parts, {slot});
    call(rdram, ctx, game::wrestler_build_body, {slot});
    bind_motion(rdram, ctx, slot);
}

// (slot)
void game::wrestler_term::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t slot;
    if (!slot_arg(ctx, game::wrestler_term.name, slot)) return;
    // The ids can be wiped first because the releases below are given the slot or its node
    // addresses, and wrestler_release_parts does not look at the id. The colour choices are left
    // in place.
    rdram_write_u16(rdram, data::wrestler_id + 2 * slot, 0xFFFF);
    rdram_write_u16(rdram, data::wrestler_variant + 2 * slot, 0xFFFF);
    rdram_write_u16(rdram, data::wrestler_option + 2 * slot, 0xFFFF);
    free_tag_lists(rdram, ctx, slot);
    call(rdram, ctx, wrestler_release_parts, {slot});
    // The ring and the shadows are set up by wrestler_init and released here, not by a rebuild, so
    // each set-up needs one matching call of this routine.
    call(rdram, ctx, game::sfx_slot_ring_release, {slot});
    call(rdram, ctx, wrestler_shadow_release,
         {data::shadow_nodes + kSlotNodeStride * slot, data::shadow_models + kSlotModelStride * slot});
}
