// Wrestler bodies: the 23-node tree of part models a slot's look and option choose, the part
// textures in their two sets with the palettes kept as recolouring tag lists, and the alternate
// part-5 image.
#include <cstdio>

#include "core.hpp"

using namespace game;
namespace sn = game::scene_node;
namespace mr = game::model_rec;
namespace rr = game::render_rec;

namespace {

// Builds a slot's body in emulated memory: wrestler_build_body turns the look and option records
// into a tree of nodes with a model record each, and the texture loaders fill those model records.
// One signed table, part_sources, steers both steps, so a part's model and its texture pair share
// an index. wrestler_load_texture_set narrows its arguments and passes them to
// wrestler_part_textures_load, which reaches wrestler_load_part_texture for the parts that get
// recoloured. Loading the first set also writes the alternate-image flag, on which
// wrestler_grey_palette later depends.
constexpr uint32_t kAltTextureBytes = 2056, kAltPaletteBytes = 512;

uint32_t body_node(uint32_t slot, uint32_t i) { return data::slot_model_rec + kSlotNodeStride * slot + sn::kBytes * i; }
uint32_t part_model(uint32_t slot, uint32_t i) {
    return data::slot_look_rec + kSlotModelStride * slot + mr::kBytes * i;
}
// Sign-extends the halfword to the full register, so 0xFFFF is passed on as 0xFFFFFFFF.
uint32_t s16_arg(const uint8_t* rdram, uint32_t at) { return uint32_t(int32_t(rdram_read_s16(rdram, at))); }
// The table byte is signed: 0x80 or 0xFF reads as negative and means the part has no element of
// its own, while 9 picks model element 9 and texture pair 9.
int32_t source_of(const uint8_t* rdram, uint32_t p) { return int8_t(rdram_read_u8(rdram, data::part_sources + p)); }

// node_create_from_asset (node i, model record i, model, parent, first child, next sibling).
void create(uint8_t* rdram, RegisterContext* ctx, uint32_t slot, uint32_t i, uint32_t model, uint32_t parent,
            uint32_t sibling) {
    call(rdram, ctx, node_create_from_asset, {body_node(slot, i), part_model(slot, i), model, parent, 0, sibling});
}

void load_part(uint8_t* rdram, RegisterContext* ctx, uint32_t slot, uint32_t p, uint32_t texture, uint32_t palette,
               uint32_t k) {
    // The list index k is separate from the part p because parts 21 and 22 keep their tags in list
    // 1 or 2.
    call(rdram, ctx, wrestler_load_part_texture, {part_model(slot, p), texture, palette, slot, k});
}

// Adds `dy` to the centre y of the node's render record; a node whose model was refused has none.
void lower_centre(uint8_t* rdram, uint32_t node, float dy) {
    const uint32_t rec = rdram_read_u32(rdram, node + sn::first_rec);
    if (rec == 0) return;
    rdram_write_f32(rdram, rec + rr::centre + 4, rdram_read_f32(rdram, rec + rr::centre + 4) + dy);
}

} // namespace

// (slot): the alternate part-5 image copied over part 5's texture and palette
void game::wrestler_grey_palette::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t slot;
    if (!index_arg(ctx, reg::a0, game::wrestler_grey_palette.name, "slot", 4, slot)) return;
    if (rdram_read_u8(rdram, data::wrestler_alt_image_flag + slot) == 0) return;
    const uint32_t image = data::wrestler_alt_image + 8 * slot, part = part_model(slot, 5);
    const uint32_t src_tex = rdram_read_u32(rdram, image), src_pal = rdram_read_u32(rdram, image + 4);
    const uint32_t tex = rdram_read_u32(rdram, part + mr::texture), pal = rdram_read_u32(rdram, part + mr::palette);
    // The copy has a fixed size: part 5 must carry an 8-bit 32 x 64 texture and a 256-colour
    // palette. Anything smaller would be overwritten past its block, so it is left alone.
    if (heap_block_bytes(rdram, tex) < kAltTextureBytes || heap_block_bytes(rdram, pal) < kAltPaletteBytes ||
        heap_block_bytes(rdram, src_tex) < kAltTextureBytes || heap_block_bytes(rdram, src_pal) < kAltPaletteBytes) {
        std::fprintf(stderr,
                     "[krv][body] slot %u: part 5 or its alternate image is too small for the image; left alone\n",
                     slot);
        return;
    }
    // The bytes go into the blocks part 5 already owns, so the pointers in its model record stay
    // valid. The sizes are 8 + 32 * 64 = 2056 for the texture and 256 * 2 = 512 for the palette.
    for (uint32_t i = 0; i < kAltPaletteBytes; ++i) rdram_write_u8(rdram, pal + i, rdram_read_u8(rdram, src_pal + i));
    for (uint32_t i = 0; i < kAltTextureBytes; ++i) rdram_write_u8(rdram, tex + i, rdram_read_u8(rdram, src_tex + i));
    // Greying has to follow the copy, which would otherwise bring the colours back. Only part 5's
    // palette is greyed; the source keeps its colours for the next call.
    if (rdram_read_u16(rdram, data::grey_mode) == 1) call(rdram, ctx, gfx_palette_to_grey, {pal, 256});
}

// (model record, texture, palette, slot, list index on the stack)
void game::wrestler_load_part_texture::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0), texture = gpr_u32(ctx, reg::a1), palette = gpr_u32(ctx, reg::a2);
    uint32_t slot;
    if (!index_arg(ctx, reg::a3, game::wrestler_load_part_texture.name, "slot", 4, slot)) return;
    const int32_t k = int16_t(arg_u32(rdram, ctx, 4));
    call(rdram, ctx, texture_load, {rec, texture, palette});
    // Each slot has 23 list words, 92 bytes, so index 23 would land on the next slot's first word.
    // The texture is loaded before this test and stays in place when the index is refused.
    if (k < 0 || k >= int32_t(kSlotParts)) {
        std::fprintf(stderr, "[krv][body] list index %d is not a part: no tag list\n", k);
        return;
    }
    // The tag list is a second copy of the palette file, kept apart because recolouring overwrites
    // the tagged entries in the part's own palette.
    if (int16_t(palette) != 0) {
        StackFrame frame(ctx, 0x20);
        const uint32_t info = frame.at(0x10), word = data::wrestler_tag_lists + 92 * slot + 4 * uint32_t(k);
        call(rdram, ctx, asset_info, {info, palette});
        const uint32_t size = rdram_read_u32(rdram, info + asset_rec::size);
        uint32_t block = rdram_read_u32(rdram, word);
        // A block kept from an earlier, smaller palette is replaced rather than overrun.
        if (block != 0 && heap_block_bytes(rdram, block) < size) heap_release_word(rdram, ctx, word), block = 0;
        // A block that is still large enough is reused, so loading the same set again takes no
        // more heap. When the heap is full the part keeps its texture but is not recoloured.
        if (block == 0) {
            block = heap_take(rdram, ctx, size);
            if (block == 0) {
                std::fprintf(stderr, "[krv][body] slot %u part %d: no room for its tag list\n", slot, k);
                return;
            }
            rdram_write_u32(rdram, word, block);
        }
        // Cleared first, so a file the archive refuses reads as no tags.
        for (uint32_t i = 0; i < size; ++i) rdram_write_u8(rdram, block + i, 0);
        call(rdram, ctx, asset_load, {info, palette, block});
    }
    call(rdram, ctx, wrestler_recolour_part, {rdram_read_u32(rdram, rec + mr::palette), slot, uint32_t(k)});
}

// (slot)
void game::wrestler_build_body::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t slot;
    if (!index_arg(ctx, reg::a0, game::wrestler_build_body.name, "slot", 4, slot)) return;
    const uint32_t option = wrestler_option_record(rdram, slot), look = wrestler_look_record(rdram, slot);
    const uint8_t type = uint8_t(rdram_read_u16(rdram, look));
    rdram_write_u8(rdram, data::wrestler_body_type + slot, type);
    // Bit 7 of the type is dropped for the lookup only: type 0x85 is stored whole but selects
    // model table 5.
    const uint32_t models = rdram_read_u32(rdram, data::body_models + 4 * (type & 0x7Fu));
    const uint32_t root = body_node(slot, 0);
    StackFrame frame(ctx, 0x20);
    rdram_write_u32(rdram, root + sn::child, body_node(slot, 1));
    for (uint32_t p = 1; p <= 19; ++p) {
        // A source of 9 reads the model number at models + 18. With a negative source, parts 4 and
        // 5 take theirs from the option and other parts are skipped, their nodes left as they
        // were.
        const int32_t n = source_of(rdram, p);
        uint32_t model;
        if (n >= 0)
            model = s16_arg(rdram, models + 2 * uint32_t(n));
        else if (p == 4)
            model = s16_arg(rdram, option + 0x00);
        else if (p == 5)
            model = s16_arg(rdram, option + 0x02);
        else
            continue;
        create(rdram, ctx, slot, p, model, root, body_node(slot, p + 1));
    }
    // The loop linked part 19 to node 20, which is not a child of the root, so the sibling chain
    // is cut here.
    rdram_write_u32(rdram, body_node(slot, 19) + sn::sibling, 0);
    const uint32_t n5 = body_node(slot, 5), n20 = body_node(slot, 20);
    if (const uint32_t model20 = s16_arg(rdram, option + 0x04); model20 != 0) {
        rdram_write_u8(rdram, n20 + sn::kind, rdram_read_u8(rdram, n5 + sn::kind));
        create(rdram, ctx, slot, 20, model20, n5, 0);
        // Part 5 was created with no child, so this link must come after the loop; the same holds
        // for parts 8 and 15 below.
        rdram_write_u32(rdram, n5 + sn::child, n20);
    } else {
        rdram_write_u8(rdram, n20 + sn::kind, 128);
        rdram_write_u32(rdram, n20 + sn::parent, 0);
    }
    create(rdram, ctx, slot, 21, s16_arg(rdram, models + 0x22), body_node(slot, 8), 0);
    rdram_write_u32(rdram, body_node(slot, 8) + sn::child, body_node(slot, 21));
    create(rdram, ctx, slot, 22, s16_arg(rdram, models + 0x24), body_node(slot, 15), 0);
    rdram_write_u32(rdram, body_node(slot, 15) + sn::child, body_node(slot, 22));
    // Each row is a skinned part, the node its middle record follows and the node its lead record
    // follows. Row {2, 1, 3} ties part 2 between parts 1 and 3.
    static constexpr uint32_t kJoints[7][3] = {{2, 1, 3},   {4, 3, 5},    {7, 6, 1}, {14, 13, 1},
                                               {11, 9, 12}, {16, 17, 19}, {1, 7, 14}};
    for (const auto& j : kJoints)
        call(rdram, ctx, node_attach_model_skinned,
             {body_node(slot, j[0]), part_model(slot, j[0]), body_node(slot, j[1]), body_node(slot, j[2])});
    lower_centre(rdram, body_node(slot, 12), -5.0f);
    lower_centre(rdram, body_node(slot, 19), -5.0f);
    const uint32_t r3 = rdram_read_u32(rdram, body_node(slot, 3) + sn::first_rec);
    const uint32_t r4 = rdram_read_u32(rdram, body_node(slot, 4) + sn::first_rec);
    // Part 3 takes part 4's centre z, copied as raw bits, and only when both have a render record.
    if (r3 != 0 && r4 != 0) rdram_write_u32(rdram, r3 + rr::centre + 8, rdram_read_u32(rdram, r4 + rr::centre + 8));
}

// (slot, set 0 or non-zero)
void game::wrestler_part_textures_load::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t slot;
    if (!index_arg(ctx, reg::a0, game::wrestler_part_textures_load.name, "slot", 4, slot)) return;
    const bool second = gpr_u32(ctx, reg::a1) != 0;
    const uint32_t set = wrestler_texture_set_record(rdram, slot), option = wrestler_option_record(rdram, slot);
    StackFrame frame(ctx, 0x20);
    // Pair n holds its palette number at 2 + 4n and its texture number at 4 + 4n, so n = 9 reads
    // 0x26 and 0x28. Mirroring works on the loaded texels and so comes after the load.
    const auto pair = [&](uint32_t p, int32_t n, bool mirror) {
        load_part(rdram, ctx, slot, p, s16_arg(rdram, set + 0x04 + 4 * uint32_t(n)),
                  s16_arg(rdram, set + 0x02 + 4 * uint32_t(n)), p);
        if (mirror) call(rdram, ctx, model_mirror_texture, {part_model(slot, p)});
    };
    if (!second) {
        for (uint32_t p = 1; p <= 12; ++p)
            if (const int32_t n = source_of(rdram, p); n >= 0) pair(p, n, false);
        // Parts 4 and 5 go straight to texture_load, so their option palettes get no tag list and
        // are not recoloured.
        call(rdram, ctx, texture_load,
             {part_model(slot, 4), s16_arg(rdram, option + 0x08), s16_arg(rdram, option + 0x06)});
        call(rdram, ctx, texture_load,
             {part_model(slot, 5), s16_arg(rdram, option + 0x0C), s16_arg(rdram, option + 0x0A)});
        const bool alt = rdram_read_s16(rdram, option + 0x12) != 0;
        if (alt)
            call(rdram, ctx, image_load_assets,
                 {data::wrestler_alt_image + 8 * slot, s16_arg(rdram, option + 0x14), s16_arg(rdram, option + 0x12)});
        // Written in both cases, so an option without an image clears the flag left by an earlier
        // one.
        rdram_write_u8(rdram, data::wrestler_alt_image_flag + slot, alt ? 1 : 0);
        return;
    }
    for (uint32_t p = 13; p <= 19; ++p)
        if (const int32_t n = source_of(rdram, p); n >= 0) pair(p, n, true);
    // Parts 21 and 22 share pair 17 (2 + 4 * 17 = 0x46) and one tag list: list 1 when the option
    // has a part 20, otherwise list 2. Their tags replace what part 1 or part 2 had stored there.
    uint32_t k = 2;
    if (rdram_read_s16(rdram, option + 0x04) != 0) {
        call(rdram, ctx, texture_load,
             {part_model(slot, 20), s16_arg(rdram, option + 0x10), s16_arg(rdram, option + 0x0E)});
        k = 1;
    }
    load_part(rdram, ctx, slot, 21, s16_arg(rdram, set + 0x48), s16_arg(rdram, set + 0x46), k);
    load_part(rdram, ctx, slot, 22, s16_arg(rdram, set + 0x48), s16_arg(rdram, set + 0x46), k);
    call(rdram, ctx, model_mirror_texture, {part_model(slot, 22)});
}

// (slot, set)
void game::wrestler_load_texture_set::body(uint8_t* rdram, RegisterContext* ctx) {
    // Only the low halves of both arguments count, so a set of 0x10000 selects the first set.
    call(rdram, ctx, wrestler_part_textures_load,
         {uint32_t(int32_t(int16_t(gpr_u32(ctx, reg::a0)))), uint32_t(int32_t(int16_t(gpr_u32(ctx, reg::a1))))});
}
