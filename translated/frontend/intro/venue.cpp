// The intro's venue: a base model turned about, a model hung above it, on each of the four sides
// three ropes and a post with a fixed model on top, and four crowd sections with two texture sets
// that can be swapped; models chosen by the overlay's tables for a venue kind, placed in a node
// tree, and released at the front end's shutdown.
#include <cstdio>

#include "../scene_intro.hpp"

#include "../../shared.hpp"

namespace frontend {

using namespace game;

namespace {

// Loads the models for one venue kind as shared groups, lays them out in two node trees, one for
// the fixed parts and one for the crowd, and frees them again. The build stores the kind it
// settled on, and the crowd build and both releases read it back to look in the same tables, so it
// must not change in between. The update swaps the display list of all crowd sections on each
// call. Release lets go of the fixed nodes before it frees the groups they draw from.
uint32_t venue_kind(const uint8_t* rdram) {
    const int32_t k = rdram_read_s16(rdram, data::venue_kind);
    return k >= 0 && uint32_t(k) < kVenueKinds ? uint32_t(k) : 0;
}

// The crowd's part count for the kind, or 0 when it does not fit the groups' 20 records.
uint32_t crowd_parts(const uint8_t* rdram, uint32_t kind) {
    const int32_t n = rdram_read_s8(rdram, data::crowd_parts + kind);
    // Building and releasing the crowd both go by this result, so they agree on the part count and
    // on whether there is a crowd at all.
    return n >= 1 && uint32_t(n) <= kCrowdMaxParts ? uint32_t(n) : 0;
}

void rotate_y(uint8_t* rdram, RegisterContext* ctx, uint32_t m, float degrees) {
    call(rdram, ctx, game::math_mtx_rotate_y, {m, f32_bits(degrees)});
}

// Calls with more than four arguments go through call_in_own_frame in these helpers, as the rest
// do not fit in the argument registers.
void init_empty(uint8_t* rdram, RegisterContext* ctx, uint32_t node, uint32_t model, uint32_t kind, float y) {
    call_in_own_frame(rdram, ctx, game::node_init_empty, {node, model, kind, 0, f32_bits(y), 0});
}

void create_from_asset(uint8_t* rdram, RegisterContext* ctx, uint32_t node, uint32_t model, uint32_t asset,
                       uint32_t parent, uint32_t child, uint32_t sibling) {
    call_in_own_frame(rdram, ctx, game::node_create_from_asset, {node, model, asset, parent, child, sibling});
}

void set_ucode(uint8_t* rdram, uint32_t node, uint32_t w) {
    // A node without a render record has 0 here; the check keeps the write from landing at address
    // 0.
    const uint32_t rec = rdram_read_u32(rdram, node + scene_node::first_rec);
    if (rec != 0) rdram_write_u32(rdram, rec, w);
}
void set_bias(uint8_t* rdram, uint32_t node, float bias) {
    const uint32_t rec = rdram_read_u32(rdram, node + scene_node::first_rec);
    if (rec != 0) rdram_write_f32(rdram, rec + render_rec::bias, bias);
}

void free_group(uint8_t* rdram, RegisterContext* ctx, uint32_t dl_word, uint32_t recs, uint32_t n) {
    call(rdram, ctx, game::model_group_free, {recs, rdram_read_u32(rdram, dl_word), n});
    // Clearing the word leaves no address of a freed display list behind.
    rdram_write_u32(rdram, dl_word, 0);
}

} // namespace

// (style, venue kind)
void venue_build::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t asked = arg_s16(ctx, reg::a1);
    // Kinds past the tables build kind 0 (as do negative ones, which would index before them).
    const uint32_t kind = asked >= 0 && uint32_t(asked) < kVenueKinds ? uint32_t(asked) : 0;
    // Stores the kind after the range check, so later lookups use the tables this build used.
    rdram_write_u16(rdram, data::venue_kind, uint16_t(kind));
    rdram_write_u16(rdram, data::venue_style, 0);
    const uint32_t a_textures = rdram_read_u32(rdram, data::group_a_textures + 4 * kind);
    const uint32_t b_textures = rdram_read_u32(rdram, data::group_b_textures + 4 * kind);
    // A kind may have no textures for group A. The word then stays 0 and the base node gets no
    // model, and venue_release tests the same table entry before freeing. The counts 5 and 2 must
    // match the ones given there.
    rdram_write_u32(rdram, data::group_a_dl, 0);
    if (a_textures != 0)
        rdram_write_u32(rdram, data::group_a_dl,
                        int32_t(call(rdram, ctx, game::model_group_load,
                                     {data::group_a_recs, data::group_a_assets, a_textures, 5})));
    rdram_write_u32(
        rdram, data::group_b_dl,
        int32_t(call(rdram, ctx, game::model_group_load, {data::group_b_recs, data::group_b_assets, b_textures, 2})));

    StackFrame frame = StackFrame::with_records(ctx, 64);
    // Room for one 4 by 4 float matrix, rewritten for each side with that side's turn.
    const uint32_t m = frame.at(0);
    // Node 0: the base, turned about.
    const uint32_t base = venue_node(0);
    init_empty(rdram, ctx, base, venue_model(0), 6, 0.0f);
    if (a_textures != 0) {
        call(rdram, ctx, game::node_attach_model_group,
             {base, data::group_a_recs, rdram_read_u32(rdram, data::group_a_dl), 2});
        call(rdram, ctx, game::render_list_add, {base});
    }
    // The links name slots that are filled further down, so node_update_world has to wait until
    // the end.
    rdram_write_u32(rdram, base + scene_node::sibling, venue_node(2));
    rdram_write_u32(rdram, base + scene_node::child, venue_node(1));
    rotate_y(rdram, ctx, base + scene_node::local, 180.0f);
    // Node 1: the hung model.
    const uint32_t hung = venue_node(1);
    init_empty(rdram, ctx, hung, venue_model(1), 0, 500.0f);
    create_from_asset(rdram, ctx, hung, venue_model(1), kHungAsset, 0, 0, 0);
    call(rdram, ctx, game::texture_load, {venue_model(1), kHungTexture, kHungPalette});
    set_bias(rdram, hung, rdram_read_f32(rdram, data::hung_bias));
    set_ucode(rdram, hung, 0);

    const double side_step = read_f64(rdram, data::side_step);
    const bool second_set = rdram_read_u8(rdram, data::rope_set_of_kind + kind) != 0;
    const uint32_t rope_assets = second_set ? data::rope_assets_b : data::rope_assets_a;
    const uint32_t rope_textures = second_set ? data::rope_textures_b : data::rope_textures_a;
    // Slots 0 and 1 are taken, and a side uses five: three ropes, a post and its top. The sides
    // fill 2 to 6, 7 to 11, 12 to 16 and 17 to 21, which leaves n at 22.
    uint32_t n = 2;
    for (uint32_t s = 0; s < 4; ++s) {
        rotate_y(rdram, ctx, m, float(double(int32_t(s)) * side_step));
        for (uint32_t j = 0; j < 3; ++j) {
            const uint32_t node = venue_node(n);
            init_empty(rdram, ctx, node, venue_model(n), 3, float(rdram_read_u8(rdram, data::rope_heights + j)));
            // Each rope's sibling is the next slot, so the third rope links to the post.
            create_from_asset(rdram, ctx, node, venue_model(n),
                              uint32_t(int32_t(rdram_read_s16(rdram, rope_assets + 2 * j))), 0, 0, venue_node(n + 1));
            // Model and texture depend on the rope alone, while the palette also depends on the
            // side: side 2, rope 1 reads at byte 14.
            call(rdram, ctx, game::texture_load,
                 {venue_model(n), uint32_t(int32_t(rdram_read_s16(rdram, rope_textures + 2 * j))),
                  uint32_t(int32_t(rdram_read_s16(rdram, data::rope_palettes + 6 * s + 2 * j)))});
            // Multiplies the side's turn into the local matrix instead of replacing it, so what
            // the two calls above set there is kept.
            call(rdram, ctx, sdk::gu_mtx_cat_f, {m, node + scene_node::local, node + scene_node::local});
            ++n;
        }
        const uint32_t post = venue_node(n);
        init_empty(rdram, ctx, post, venue_model(n), 0, 0.0f);
        // The four posts share the group B records loaded above, so these are loaded once and
        // freed once.
        call(rdram, ctx, game::node_attach_model_group,
             {post, data::group_b_recs, rdram_read_u32(rdram, data::group_b_dl), 0});
        call(rdram, ctx, game::render_list_add, {post});
        rdram_write_u32(rdram, post + scene_node::parent, 0);
        rdram_write_u32(rdram, post + scene_node::child, venue_node(n + 1));
        // Skips the post's top, which hangs below it as a child, and goes on to the next side's
        // first rope: post 5 links to slot 7.
        rdram_write_u32(rdram, post + scene_node::sibling, venue_node(n + 2));
        // bcopy takes the source first. The post has no height of its own, so the turn can simply
        // overwrite its local matrix.
        call(rdram, ctx, sdk::os_bcopy, {m, post + scene_node::local, 64});
        ++n;
        const uint32_t top = venue_node(n);
        init_empty(rdram, ctx, top, venue_model(n), 5, 0.0f);
        create_from_asset(rdram, ctx, top, venue_model(n), kPostTopAsset, post, 0, 0);
        // The texture follows directly after its palette: a table value of 40 loads texture 41
        // with palette 40. Without a table the pair is 1 and 0.
        const uint32_t u = b_textures != 0 ? rdram_read_u16(rdram, b_textures + 2) : 0;
        call(rdram, ctx, game::texture_load, {venue_model(n), u + 1, u});
        set_ucode(rdram, top, 0);
        ++n;
    }
    rdram_write_u16(rdram, data::venue_pairs, uint16_t(n + 1));
    call(rdram, ctx, game::node_update_world, {base});
    call(rdram, ctx, venue_crowd_build, {});
}

void venue_crowd_build::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t kind = venue_kind(rdram);
    const uint32_t n = crowd_parts(rdram, kind);
    // Cleared before the count is checked, so a refused crowd does not keep the display lists of
    // an earlier one.
    rdram_write_u32(rdram, data::crowd_a_dl, 0);
    rdram_write_u32(rdram, data::crowd_b_dl, 0);
    if (n == 0) {
        std::fprintf(stderr, "[krv] venue_crowd_build: kind %u's crowd of %d parts refused (1..%u); no crowd\n", kind,
                     rdram_read_s8(rdram, data::crowd_parts + kind), kCrowdMaxParts);
        return;
    }
    const uint32_t assets = rdram_read_u32(rdram, data::crowd_assets + 4 * kind);
    rdram_write_u32(
        rdram, data::crowd_a_dl,
        int32_t(call(rdram, ctx, game::model_group_load,
                     {data::crowd_a_recs, assets, rdram_read_u32(rdram, data::crowd_a_textures + 4 * kind), n})));
    // Same assets and part count as the first group, only other textures. That lets
    // venue_crowd_flip swap just the display list while the sections keep the records of group A.
    rdram_write_u32(
        rdram, data::crowd_b_dl,
        int32_t(call(rdram, ctx, game::model_group_load,
                     {data::crowd_b_recs, assets, rdram_read_u32(rdram, data::crowd_b_textures + 4 * kind), n})));
    call_in_own_frame(rdram, ctx, game::node_init, {data::venue_crowd_root, 0, 0, 0, 0});
    rdram_write_u32(rdram, data::venue_crowd_root + scene_node::child, crowd_section(1));
    const double step = read_f64(rdram, data::crowd_step);
    const float bias = rdram_read_f32(rdram, data::crowd_bias);
    for (uint32_t i = 1; i <= 4; ++i) {
        const uint32_t section = crowd_section(i);
        call_in_own_frame(rdram, ctx, game::node_init, {section, 0, 0, 0, 0});
        call(rdram, ctx, game::node_attach_model_group,
             {section, data::crowd_a_recs, rdram_read_u32(rdram, data::crowd_a_dl), 0});
        call(rdram, ctx, game::render_list_add, {section});
        // Must follow the attach, because set_bias does nothing on a node that has no render
        // record.
        set_bias(rdram, section, bias);
        rdram_write_u32(rdram, section + scene_node::parent, data::venue_crowd_root);
        rdram_write_u32(rdram, section + scene_node::sibling, i < 4 ? crowd_section(i + 1) : 0);
        // Counted from 1, so the first section already stands one step round: a step of 90 would
        // give 90, 180, 270 and 360 degrees.
        rotate_y(rdram, ctx, section + scene_node::local, float(double(int32_t(i)) * step));
    }
    call(rdram, ctx, game::node_update_world, {data::venue_crowd_root});
}

void venue_update::body(uint8_t* rdram, RegisterContext* ctx) { call(rdram, ctx, venue_crowd_flip, {}); }

// Phase 0 shows set B and then becomes 1, which shows set A on the next call. The sections are
// built with set A, so a first call at phase 0 already changes the picture.
void venue_crowd_flip::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint8_t phase = rdram_read_u8(rdram, data::crowd_phase);
    const uint32_t dl = rdram_read_u32(rdram, phase != 0 ? data::crowd_a_dl : data::crowd_b_dl);
    for (uint32_t i = 1; i <= 4; ++i) call(rdram, ctx, game::node_set_display_list, {crowd_section(i), dl});
    rdram_write_u8(rdram, data::crowd_phase, uint8_t(phase ^ 1));
}

void venue_release::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pairs = rdram_read_u16(rdram, data::venue_pairs);
    // The node slots there are (the count names one past the last built).
    for (uint32_t m = 0; m < pairs && m < kVenueNodeCount; ++m)
        call(rdram, ctx, game::node_release_model, {venue_node(m), venue_model(m)});
    // With the count at 0, a repeated release passes over the nodes.
    rdram_write_u16(rdram, data::venue_pairs, 0);
    if (rdram_read_u32(rdram, data::group_a_textures + 4 * venue_kind(rdram)) != 0)
        free_group(rdram, ctx, data::group_a_dl, data::group_a_recs, 5);
    free_group(rdram, ctx, data::group_b_dl, data::group_b_recs, 2);
    call(rdram, ctx, venue_crowd_release, {});
}

void venue_crowd_release::body(uint8_t* rdram, RegisterContext* ctx) {
    // The count is looked up again instead of being remembered, which is why the stored kind still
    // has to be the one the crowd was built with.
    const uint32_t n = crowd_parts(rdram, venue_kind(rdram));
    if (n == 0) return; // no crowd was built
    free_group(rdram, ctx, data::crowd_a_dl, data::crowd_a_recs, n);
    free_group(rdram, ctx, data::crowd_b_dl, data::crowd_b_recs, n);
}

} // namespace frontend
