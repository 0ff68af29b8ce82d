// The arena around the wrestlers: a base model, three stacked models, a post and a corner piece
// on each side, four side models whose textures alternate while a voice is held; each wrestler's
// root placed at set-up and its body parts given a render layer every frame by where they stand.
#include <cmath>
#include <cstdio>

#include "../match.hpp"

namespace match {

namespace {

namespace sn = game::scene_node;

// Holds the index that match_scene_init clamped below kArenaCount. Set-up and release both look up
// their tables through it, so it must keep its value until match_scene_term_sides has run.
uint32_t arena(const uint8_t* rdram) { return uint32_t(s16(rdram, data::arena_index)); }
// The stored flag is inverted: 0 means exactly two participants, 1 means any other count.
bool two_participants(const uint8_t* rdram) { return s16(rdram, data::scene_not_two) == 0; }

// Address of the node's first render record, 0 when it has none; item_word tests for that before
// writing.
uint32_t render_item(const uint8_t* rdram, uint32_t node) { return rdram_read_u32(rdram, node + sn::first_rec); }
// A render item's words; a node the archive gave no model has none to set.
void item_word(uint8_t* rdram, uint32_t node, uint32_t offset, uint32_t value) {
    if (const uint32_t item = render_item(rdram, node); item != 0) rdram_write_u32(rdram, item + offset, value);
}

// The base group's texture list, 0 when the arena has none.
uint32_t base_textures(const uint8_t* rdram) {
    // Testing for zero first keeps an arena without a base quiet, because bounded_list prints a
    // message for a null list too.
    if (rdram_read_u32(rdram, data::arena_base_textures + 4 * arena(rdram)) == 0) return 0;
    // Ten bytes are five 16-bit entries, one for each of the five parts match_scene_init loads.
    return bounded_list(rdram, data::arena_base_textures + 4 * arena(rdram), 2 * 5, "base texture");
}
uint32_t post_textures(const uint8_t* rdram) {
    // Two 16-bit entries, one per post part. The second is also read on its own to pick the corner
    // piece's texture, so both must lie inside game memory.
    return bounded_list(rdram, data::arena_post_textures + 4 * arena(rdram), 2 * 2, "post texture");
}

// The side groups' part count: per arena with two participants, else 3; never more parts than
// the groups' arrays hold.
uint32_t side_parts(const uint8_t* rdram) {
    // The table is consulted only for two participants. Set-up and release each call this function
    // again, and they agree on the count only while the arena index and the participant flag stay
    // unchanged.
    if (!two_participants(rdram)) return 3;
    const uint32_t m = rdram_read_u8(rdram, data::arena_two_side_parts + arena(rdram));
    if (m > kSideGroupCapacity) {
        std::fprintf(stderr, "[krv][match] scene: arena %u asks for %u side parts, more than %u; %u used\n",
                     arena(rdram), m, kSideGroupCapacity, kSideGroupCapacity);
        return kSideGroupCapacity;
    }
    return m;
}

// The rotation about y by `degrees` into a matrix.
void rotate_y(uint8_t* rdram, RegisterContext* ctx, uint32_t matrix, float degrees) {
    // The angle follows an integer argument, so it travels as raw float bits in an integer
    // register. The callee fills the whole matrix: match_scene_init hands it uninitialised stack
    // space and then uses all of it.
    call(rdram, ctx, game::math_mtx_rotate_y, {matrix, fbits(degrees)});
}

} // namespace

// (participant count, arena byte)
void match_scene_init::body(uint8_t* rdram, RegisterContext* ctx) {
    // The count is taken as a signed 16-bit value and the arena as a byte. An arena number past
    // the tables becomes 0 before it is stored, so later lookups through arena() see the corrected
    // index.
    const int16_t count = int16_t(gpr_u32(ctx, reg::a0));
    uint32_t v = gpr_u32(ctx, reg::a1) & 0xFFu;
    if (v >= kArenaCount) v = 0;
    w16(rdram, data::arena_index, int32_t(v));
    // Scratch space on the game's own stack, since the called routines take addresses in game
    // memory. The matrix is 64 bytes from 0x20, so it ends at 0x60, inside the 0x68 reserved.
    StackFrame frame(ctx, 0x68);
    const uint32_t r = frame.at(0x20); // the side's rotation

    const uint32_t base = base_textures(rdram);
    if (base != 0) {
        // The returned list has to be kept: the nodes attach it, and match_scene_term hands it
        // back when freeing the group.
        call(rdram, ctx, game::model_group_load, {data::base_group_parts, data::arena_base_models, base, 5});
        rdram_write_u32(rdram, data::base_group_list, result(ctx));
    }
    const uint32_t post = post_textures(rdram);
    if (post != 0) {
        call(rdram, ctx, game::model_group_load, {data::post_group_parts, data::arena_post_models, post, 2});
        rdram_write_u32(rdram, data::post_group_list, result(ctx));
    } else {
        // Each side attaches the post list without asking whether one was loaded, so a value left
        // from an earlier match must not survive here.
        rdram_write_u32(rdram, data::post_group_list, 0);
    }
    // Stored before match_scene_init_sides is called, because that routine and side_parts choose
    // their tables by this flag.
    w16(rdram, data::scene_not_two, count != 2 ? 1 : 0);

    const uint32_t z = fbits(0.0f);
    call(rdram, ctx, game::node_init_empty, {arena_node(0), arena_model(0), 6, z, z, z});
    if (base != 0) {
        call(rdram, ctx, game::node_attach_model_group,
             {arena_node(0), data::base_group_parts, rdram_read_u32(rdram, data::base_group_list), 2});
        call(rdram, ctx, game::render_list_add, {arena_node(0)});
    }
    // Node 0 heads the chain. Its sibling is the first stacked model of side 0, which is node 1
    // unless the overhead model takes that place below.
    rdram_write_u32(rdram, arena_node(0) + sn::sibling, arena_node(1));
    rotate_y(rdram, ctx, arena_node(0) + sn::local, 180.0f);

    uint32_t n = 1;
    // With two participants node 1 becomes an overhead model at height 500, hung below node 0 as
    // its child. The sibling chain then skips it and starts at node 2, so n moves on by one.
    if (count == 2) {
        rdram_write_u32(rdram, arena_node(0) + sn::child, arena_node(1));
        rdram_write_u32(rdram, arena_node(0) + sn::sibling, arena_node(2));
        call(rdram, ctx, game::node_init_empty, {arena_node(1), arena_model(1), 0, z, fbits(500.0f), z});
        call(rdram, ctx, game::node_create_from_asset, {arena_node(1), arena_model(1), kOverheadModel, 0, 0, 0});
        call(rdram, ctx, game::texture_load, {arena_model(1), kOverheadTexture, kOverheadPalette});
        // The render item can only be written after the model has been created; before that the
        // node may have no record and item_word would do nothing.
        item_word(rdram, arena_node(1), game::render_rec::bias, rdram_read_u32(rdram, data::arena_overhead_item_value));
        item_word(rdram, arena_node(1), 0x00, 0);
        n = 2;
    }

    // One byte per arena selects between two sets of stacked models and textures. The palettes
    // come from a single table shared by both sets.
    const bool set_b = rdram_read_u8(rdram, data::arena_stack_set + v) != 0;
    const uint32_t models = set_b ? data::arena_stack_models_b : data::arena_stack_models_a;
    const uint32_t textures = set_b ? data::arena_stack_textures_b : data::arena_stack_textures_a;
    const double step = read_f64(rdram, data::arena_stack_step);
    for (uint32_t side = 0; side < 4; ++side) {
        // Side 0 gets no turn and side 3 gets three steps. The product is formed in double and
        // narrowed once, so no rounding error builds up from side to side.
        rotate_y(rdram, ctx, r, float(double(side) * step));
        for (uint32_t j = 0; j < 3; ++j) {
            const float height = float(rdram_read_u8(rdram, data::arena_stack_heights + j));
            // Each side uses five consecutive nodes: three stacked models, a post and a corner
            // piece. Without the overhead model side 0 has nodes 1 to 3, 4 and 5, and side 1
            // starts at 6.
            call(rdram, ctx, game::node_init_empty, {arena_node(n), arena_model(n), 3, z, fbits(height), z});
            const int16_t asset = rdram_read_s16(rdram, models + 2 * j);
            // The table entry is signed, so a negative number fails the first test and is not
            // widened into a huge file number.
            if (asset >= 1 && asset <= int16_t(kArchiveFiles)) {
                // The last argument links the next node as sibling, the same link the other branch
                // has to write by hand.
                call(rdram, ctx, game::node_create_from_asset,
                     {arena_node(n), arena_model(n), uint32_t(int32_t(asset)), 0, 0, arena_node(n + 1)});
                // Model and texture depend on j alone, while the palette also depends on the side:
                // side 2 with j = 1 reads entry 3 * 2 + 1 = 7, at byte offset 14.
                call(rdram, ctx, game::texture_load,
                     {arena_model(n), uint32_t(int32_t(rdram_read_s16(rdram, textures + 2 * j))),
                      uint32_t(int32_t(rdram_read_s16(rdram, data::arena_stack_palettes + 2 * (3 * side + j))))});
            } else {
                // The archive has no such file (loading it would stop the thread): the node stays
                // empty in its place in the chain.
                if (side == 0)
                    std::fprintf(stderr, "[krv][match] scene: arena %u names stacked model %d, not in the archive\n", v,
                                 asset);
                rdram_write_u32(rdram, arena_node(n) + sn::sibling, arena_node(n + 1));
            }
            // The turn is multiplied into the local matrix, not copied over it, so the height
            // given to node_init_empty is kept. Both act along the y axis, so their order does not
            // change the result.
            call(rdram, ctx, sdk::gu_mtx_cat_f, {r, arena_node(n) + sn::local, arena_node(n) + sn::local});
            ++n;
        }
        // The post, with the corner piece as its child.
        call(rdram, ctx, game::node_init_empty, {arena_node(n), arena_model(n), 0, z, z, z});
        call(rdram, ctx, game::node_attach_model_group,
             {arena_node(n), data::post_group_parts, rdram_read_u32(rdram, data::post_group_list), 0});
        call(rdram, ctx, game::render_list_add, {arena_node(n)});
        // The post is in the sibling chain and its corner piece is not: the corner at n + 1 hangs
        // below it as a child, and the sibling link jumps to n + 2, the next side's first stacked
        // model. On side 3 the chain must end with 0, as no further node is set up.
        rdram_write_u32(rdram, arena_node(n) + sn::parent, 0);
        rdram_write_u32(rdram, arena_node(n) + sn::child, arena_node(n + 1));
        rdram_write_u32(rdram, arena_node(n) + sn::sibling, side == 3 ? 0 : arena_node(n + 2));
        // A plain copy of the 4x4 float matrix is enough here, because the post stands at the
        // origin and has no height to preserve.
        call(rdram, ctx, sdk::os_bcopy, {r, arena_node(n) + sn::local, 64});
        ++n;
        call(rdram, ctx, game::node_init_empty, {arena_node(n), arena_model(n), 5, z, z, z});
        // n has already moved on, so n - 1 is the post, passed as the parent.
        call(rdram, ctx, game::node_create_from_asset,
             {arena_node(n), arena_model(n), kCornerModel, arena_node(n - 1), 0, 0});
        // The second post entry names the palette and the file after it is the texture: an entry
        // of 40 loads texture 41 with palette 40. Without a post list t is 0, which gives texture
        // 1 and palette 0.
        const uint32_t t = post != 0 ? rdram_read_u16(rdram, post + 2) : 0;
        call(rdram, ctx, game::texture_load, {arena_model(n), t + 1, t});
        item_word(rdram, arena_node(n), 0x00, 0);
        ++n;
    }
    // The total is 1 + 4 * 5 = 21 nodes, or 22 with the overhead model. match_scene_term releases
    // this many.
    w16(rdram, data::scene_node_count, int32_t(n));
    // The world matrices are derived from the links and local matrices, so this has to wait until
    // the last node is in place.
    call(rdram, ctx, game::node_update_world, {arena_node(0)});
    call(rdram, ctx, match_scene_init_sides);
}

void match_scene_init_sides::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = arena(rdram), m = side_parts(rdram);
    const bool two = two_participants(rdram);
    // The lists hold 16-bit entries, two bytes for each part.
    const uint32_t list_bytes = 2 * m;
    const uint32_t assets = bounded_list(rdram, (two ? data::arena_two_side_assets : data::arena_side_assets) + 4 * v,
                                         list_bytes, "side model");
    const uint32_t tex_a =
        bounded_list(rdram, (two ? data::arena_two_side_textures_a : data::arena_side_textures_a) + 4 * v, list_bytes,
                     "side texture");
    const uint32_t tex_b =
        bounded_list(rdram, (two ? data::arena_two_side_textures_b : data::arena_side_textures_b) + 4 * v, list_bytes,
                     "side texture");
    StackFrame frame(ctx, 0x20);
    uint32_t list_a = 0, list_b = 0;
    // All three lists are needed or nothing is loaded. Both stored lists are then 0, which
    // match_scene_term_sides reads as nothing to free.
    if (assets != 0 && tex_a != 0 && tex_b != 0) {
        // Both groups use the same models and differ only in textures, so changing a node's
        // display list is enough to change its look.
        call(rdram, ctx, game::model_group_load, {data::side_group_a_parts, assets, tex_a, m});
        list_a = result(ctx);
        call(rdram, ctx, game::model_group_load, {data::side_group_b_parts, assets, tex_b, m});
        list_b = result(ctx);
    }
    rdram_write_u32(rdram, data::side_group_a_list, list_a);
    rdram_write_u32(rdram, data::side_group_b_list, list_b);

    const uint32_t z = fbits(0.0f);
    // The side models form a tree of their own, not linked to arena node 0, and therefore need the
    // separate world update at the end.
    call(rdram, ctx, game::node_init, {data::side_root_node, 0, z, z, z});
    rdram_write_u32(rdram, data::side_root_node + sn::child, side_node(0));
    const double step = read_f64(rdram, data::arena_side_step);
    for (uint32_t s = 0; s < 4; ++s) {
        const uint32_t node = side_node(s);
        call(rdram, ctx, game::node_init, {node, 0, z, z, z});
        call(rdram, ctx, game::node_attach_model_group, {node, data::side_group_a_parts, list_a, 0});
        call(rdram, ctx, game::render_list_add, {node});
        item_word(rdram, node, game::render_rec::bias, rdram_read_u32(rdram, data::arena_side_item_value));
        rdram_write_u32(rdram, node + sn::parent, data::side_root_node);
        rdram_write_u32(rdram, node + sn::sibling, s == 3 ? 0 : side_node(s + 1));
        // The turn starts at one step, not zero: side 0 gets one step and side 3 gets four.
        rotate_y(rdram, ctx, node + sn::local, float(double(s + 1) * step));
    }
    call(rdram, ctx, game::node_update_world, {data::side_root_node});
}

// match_draw_all calls this on frames whose counter is a multiple of eight, while a voice is busy
// and the match is not paused.
void match_scene_animate::body(uint8_t* rdram, RegisterContext* ctx) { call(rdram, ctx, match_scene_swap_side_lists); }

void match_scene_swap_side_lists::body(uint8_t* rdram, RegisterContext* ctx) {
    // The phase names the list to show now and is flipped afterwards. From 0 the nodes get list b
    // and 1 is stored; the next call shows list a and stores 0 again.
    const uint8_t phase = rdram_read_u8(rdram, data::scene_side_phase);
    const uint32_t list = rdram_read_u32(rdram, phase != 0 ? data::side_group_a_list : data::side_group_b_list);
    for (uint32_t s = 0; s < 4; ++s) call(rdram, ctx, game::node_set_display_list, {side_node(s), list});
    rdram_write_u8(rdram, data::scene_side_phase, phase ^ 1u);
}

void match_scene_term::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t count = s16(rdram, data::scene_node_count);
    // The stored count is 21 or 22 after a set-up; the fixed limit keeps a damaged count from
    // walking past node 22.
    for (int32_t i = 0; i < count && i < 23; ++i)
        call(rdram, ctx, game::node_release_model, {arena_node(uint32_t(i)), arena_model(uint32_t(i))});
    // Whether a base group was loaded is worked out again from the arena's table and not from the
    // stored list, so the arena index must still be the one used at set-up.
    if (base_textures(rdram) != 0) {
        call(rdram, ctx, game::model_group_free,
             {data::base_group_parts, rdram_read_u32(rdram, data::base_group_list), 5});
        rdram_write_u32(rdram, data::base_group_list, 0);
    }
    if (post_textures(rdram) != 0)
        call(rdram, ctx, game::model_group_free,
             {data::post_group_parts, rdram_read_u32(rdram, data::post_group_list), 2});
    rdram_write_u32(rdram, data::post_group_list, 0);
    call(rdram, ctx, match_scene_term_sides);
}

void match_scene_term_sides::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = side_parts(rdram);
    // Here the stored list decides, since set-up wrote 0 when it loaded nothing. The part count m
    // has to equal the one used for loading.
    if (const uint32_t a = rdram_read_u32(rdram, data::side_group_a_list); a != 0)
        call(rdram, ctx, game::model_group_free, {data::side_group_a_parts, a, m});
    if (const uint32_t b = rdram_read_u32(rdram, data::side_group_b_list); b != 0)
        call(rdram, ctx, game::model_group_free, {data::side_group_b_parts, b, m});
    rdram_write_u32(rdram, data::side_group_a_list, 0);
    rdram_write_u32(rdram, data::side_group_b_list, 0);
}

// (slot's model nodes, slot's camera record)
void match_slot_place_root::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t model = gpr_u32(ctx, reg::a0), rec = gpr_u32(ctx, reg::a1);
    const float x = rd_f(rdram, rec + cam_slot_rec::x), z = rd_f(rdram, rec + cam_slot_rec::z);
    call_ff(rdram, ctx, game::math_near_zero_2d, x, z);
    // The height follows from the position alone: 90 when the helper accepts x and z, otherwise 0.
    // It is written back to the record so that record and matrix agree.
    const float y = result(ctx) != 0 ? 90.0f : 0.0f;
    rdram_write_f32(rdram, rec + cam_slot_rec::y, y);
    // The rotation overwrites the whole matrix, so the translation must come second or it would be
    // lost. The angle is already stored as float bits and is passed on unread.
    call(rdram, ctx, game::math_mtx_rotate_y, {model + sn::local, rdram_read_u32(rdram, rec + cam_slot_rec::angle)});
    call(rdram, ctx, game::math_mtx_set_translation, {model + sn::local, fbits(x), fbits(y), fbits(z)});
}

// (slot's model nodes, slot)
void match_scene_place_parts::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t model = gpr_u32(ctx, reg::a0), slot = gpr_u32(ctx, reg::a1);
    // The slot is compared unsigned, so a negative number is caught by the same test; only the
    // message prints it signed.
    if (slot > 3) {
        std::fprintf(stderr, "[krv][match] scene: slot %d has no pose to place\n", gpr_s32(ctx, reg::a1));
        return;
    }
    // Node 0 is the root placed by match_slot_place_root, so the parts start at 1.
    for (uint32_t part = 1; part <= 19; ++part) {
        const uint32_t p = game::pose_at(int32_t(slot), part) + game::bone_rec::world_centre;
        // Only x changes sign. The distance tests in match_part_layer_select use absolute values
        // and do not notice, but the choice of quarter does.
        call(rdram, ctx, match_part_layer_select,
             {model + sn::kBytes * part, fbits(-rd_f(rdram, p)), rdram_read_u32(rdram, p + 4),
              rdram_read_u32(rdram, p + 8)});
    }
    const auto layer_of = [&](uint32_t k) { return model + sn::kBytes * k + sn::kind; };
    // Nodes 20 to 22 have no pose looked up here and take the layers of parts 5, 8 and 15. This
    // must follow the loop, which has just written those for the current frame.
    rdram_write_u8(rdram, layer_of(20), rdram_read_u8(rdram, layer_of(5)));
    rdram_write_u8(rdram, layer_of(21), rdram_read_u8(rdram, layer_of(8)));
    rdram_write_u8(rdram, layer_of(22), rdram_read_u8(rdram, layer_of(15)));
}

// (node, x, y, z)
void match_part_layer_select::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t node = gpr_u32(ctx, reg::a0);
    const float x = bits_f32(gpr_u32(ctx, reg::a1)), y = bits_f32(gpr_u32(ctx, reg::a2)),
                z = bits_f32(gpr_u32(ctx, reg::a3));
    uint8_t layer;
    // Inside this square the layer is 4 at any height, and no side has to be found.
    if (std::fabs(x) < 224.0f && std::fabs(z) < 224.0f) {
        layer = 4;
    } else {
        // The two diagonals cut the floor into four quarters. For x = 300, z = 100 both sums are
        // positive and q is 0; x = 100, z = 300 gives 1; x = 100, z = -300 gives 2; x = -300, z =
        // 100 gives 3.
        const uint32_t q = 2u * ((x + z) < 0.0f ? 1u : 0u) + ((x - z) < 0.0f ? 1u : 0u);
        call(rdram, ctx, game::fx_corner_value, {q});
        const uint32_t side = result(ctx);
        layer = uint8_t(side);
        // A part at or above this height is tested against a slightly wider square. At x = 227, z
        // = 0 a high part gets layer 4, while a lower one keeps the value of its quarter.
        if (double(y) >= read_f64(rdram, data::part_high_square_height)) {
            if (std::fabs(x) < 230.0f && std::fabs(z) < 230.0f) {
                layer = 4;
            } else {
                call_ff(rdram, ctx, game::math_near_zero_2d, x, z);
                // Beyond the wider square, a high part at a position the helper accepts gets 5 or
                // 1, depending on whether its quarter's value is nonzero. Otherwise that value
                // stands.
                if (result(ctx) != 0) layer = side != 0 ? 5 : 1;
            }
        }
    }
    rdram_write_u8(rdram, node + sn::kind, layer);
}

} // namespace match
