// Props on screen: four object models and an 80 x 80 effect quad with 26 effect pictures, one
// scene node per prop. Every drawn frame each shown effect rewrites one of its three display
// lists (the display processor may still read the other two) and each shown prop is placed:
// rotation, translation, world position of its origin and reference points, and its render layer.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "../props.hpp"

namespace match {

namespace {

namespace sn = game::scene_node;
namespace rr = game::render_rec;
namespace ps = prop_state;
namespace pe = prop_effect;
using game::emit;
using game::phys;

constexpr uint32_t kMatrixBytes = 64;
constexpr float kRingHalf = 230.0f;

// The effect's list: its colour, at most 16 commands of texture set-up and the 9 that draw the
// quad must fit the 512 bytes.
static_assert((1 + 16 + 9) * 8 <= pe::kListBytes);

// The effect quad: four vertices of an 80 x 80 square with half-texel insets.
constexpr int16_t kQuad[4][4] = {{-40, -40, 16, 1008}, {40, -40, 1007, 1008}, {-40, 40, 16, 15}, {40, 40, 1007, 15}};

bool grey(const uint8_t* rdram) { return rdram_read_u16(rdram, game::data::grey_mode) == 1; }
uint8_t type_byte(const uint8_t* rdram, uint32_t table, uint32_t t) { return rdram_read_u8(rdram, table + t); }

uint32_t render_rec_of(const uint8_t* rdram, uint32_t node) { return rd32(rdram, node + sn::first_rec); }
// A node without a render record is left alone, so hiding works only after something has been
// attached. Just the kHidden bit changes; the rest of the record's first word is kept.
void set_hidden(uint8_t* rdram, uint32_t node, bool hidden) {
    const uint32_t rec = render_rec_of(rdram, node);
    if (rec == 0) return;
    const uint32_t w = rd32(rdram, rec);
    wr32(rdram, rec, hidden ? (w | kHidden) : (w & ~kHidden));
}

void identity(uint8_t* rdram, uint32_t m) {
    // Elements 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix, hence the test on i % 5.
    for (uint32_t i = 0; i < 16; ++i) rdram_write_f32(rdram, m + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
}

// gu_mtx_xfm_f of (x, y, z) by the matrix into three consecutive floats at out.
void transform(uint8_t* rdram, RegisterContext* ctx, uint32_t m, float x, float y, float z, uint32_t out) {
    // Seven arguments are more than the four argument registers hold, so the call gets a stack
    // frame of its own. The floats travel as their bit patterns.
    call_in_own_frame(rdram, ctx, sdk::gu_mtx_xfm_f, {m, fbits(x), fbits(y), fbits(z), out, out + 4, out + 8});
}

} // namespace

// (image record, list position, effect type) -> position of the end command
void prop_dl_load_ci4_texture::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t image = gpr_u32(ctx, reg::a0);
    uint32_t at = gpr_u32(ctx, reg::a1);
    const uint32_t t = gpr_u32(ctx, reg::a2) & 0xFFu;
    // The image record is two pointers, texels then palette. The texel data starts with an 8-byte
    // header, of which bytes 4 to 7 are used here; the pixels follow at +8.
    const uint32_t texels = rd32(rdram, image), palette = rd32(rdram, image + 4);
    const uint32_t b4 = rdram_read_u8(rdram, texels + 4), b5 = rdram_read_u8(rdram, texels + 5);
    const uint32_t b6 = rdram_read_u8(rdram, texels + 6), b7 = rdram_read_u8(rdram, texels + 7);
    // Shift counts from the image's header: the console's shifter takes their low five bits.
    const int32_t w = int32_t(1u << (b6 & 31)), h = int32_t(1u << (b7 & 31));
    // Each header byte is cut to the width of its field before packing. With cms and cmt 2 and
    // both masks 6, tile_bits is 0x98260.
    const uint32_t cms = b4 & 3, cmt = b5 & 3, masks = b6 & 15, maskt = b7 & 15;
    const uint32_t tile_bits = cmt << 18 | maskt << 14 | cms << 8 | masks << 4;

    emit(rdram, at, 0xB900031D, 0x00504240);
    // Type 6 goes without this command. prop_effect_step sends the same command with 0 near the
    // end of the list for every type, so the setting does not outlast the quad.
    if (t != 6) emit(rdram, at, 0xB9000002, 3);
    emit(rdram, at, 0xFC119623, 0xFF2FFFFF);
    game::emit_palette_load(rdram, at, palette, false);

    // Wrapping 32-bit arithmetic as the console's, for any header.
    const int32_t texel_words = int32_t(uint32_t(w) * uint32_t(h) + 3u) / 4 - 1;
    // Four 4-bit texels fill one 16-bit load unit, and the field holds the last index: 64 x 64
    // gives 4096 / 4 - 1 = 1023. The cap of 2047 is the largest index allowed in one load.
    const int32_t lrs = texel_words < 2047 ? texel_words : 2047;
    // w / 16 is the number of 64-bit words in a row, and the result is 2048 divided by it, rounded
    // up: width 64 gives 4 words and 512. Widths below 16 take 2048 directly, which also avoids a
    // division by zero and catches a width that went negative at shift 31.
    const int32_t dxt = w < 16 ? 2048 : (2047 + w / 16) / (w / 16);
    emit(rdram, at, 0xFD500000, phys(texels + 8));
    emit(rdram, at, 0xF5500000, 0x07000000 | tile_bits);
    emit(rdram, at, kLoadSync, 0);
    // Each value kept to its field: a size from a broken header must not spill into the
    // command byte or the tile number beside it.
    emit(rdram, at, 0xF3000000, 0x07000000 | (uint32_t(lrs) & 0xFFF) << 12 | (uint32_t(dxt) & 0xFFF));
    emit(rdram, at, kPipeSync, 0);
    // Row length in 64-bit words, rounded up: width 64 gives (32 + 7) / 8 = 4, and width 8 still
    // gets 1.
    emit(rdram, at, 0xF5400000 | (uint32_t((w / 2 + 7) / 8) & 0x1FF) << 9, tile_bits);
    // Tile sizes are the last texel's coordinate in quarter texels: 64 becomes 63 * 4 = 252.
    emit(rdram, at, 0xF2000000, (((uint32_t(w) - 1u) * 4) & 0xFFF) << 12 | (((uint32_t(h) - 1u) * 4) & 0xFFF));
    // The position returned is that of the end command, not the one after it. The list is complete
    // as it stands, and a caller that goes on emitting from there, as prop_effect_step does,
    // overwrites the end command.
    const uint32_t end = at;
    emit(rdram, at, kEndDl, 0);
    set_result_u32(ctx, end);
}

// (node, vertex array, display list, vertex count)
void prop_node_set_dl::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t node = gpr_u32(ctx, reg::a0), vertices = gpr_u32(ctx, reg::a1), list = gpr_u32(ctx, reg::a2);
    const uint32_t n = uint16_t(gpr_u32(ctx, reg::a3));
    rdram_write_u8(rdram, node + sn::lit, 0);
    wr32(rdram, node + sn::vertices, vertices);
    call(rdram, ctx, game::render_item_attach, {node, n});
    // The record is looked up after the attach call, not before, because that call is what gives
    // the node its render item. If there is still none, the node keeps the new vertex pointer but
    // no list is set.
    const RdramRecord rec{rdram, render_rec_of(rdram, node)};
    if (rec.base == 0) {
        std::fprintf(stderr, "[krv][match] prop node %08X got no render item\n", node);
        return;
    }
    rec.set32(rr::ucode, 1); // shown
    rec.set16(rr::vertex_index, 0);
    rec.set16(rr::vertex_count, uint16_t(n));
    rec.set32(rr::vertices, vertices);
    rec.set32(rr::display_list, list);
}

// (prop, effect type)
void prop_effect_start::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t p = 0;
    if (!index_arg(ctx, reg::a0, "prop_effect_start", "prop", kProps, p)) return;
    const uint32_t type = gpr_u32(ctx, reg::a1) & 0xFFu;
    // The bad type is stored all the same. The next prop_effect_step finds it outside the tables
    // and takes its ending branch, which marks the prop finished.
    if (type >= kPropEffectTypes)
        std::fprintf(stderr,
                     "[krv][match] prop %u: effect type %u has no entry in the effect tables; it ends at once\n", p,
                     type);
    const RdramRecord e{rdram, prop_effect_rec(p)};
    e.set8(pe::type, uint8_t(type));
    e.set8(pe::step, 0);
    // prop_effect_step counts down before it tests, so 0 becomes -1 and the first picture is drawn
    // on the very next tick.
    e.set8(pe::countdown, 0);
    // Must follow the write of the type, since prop_effect_tint reads it back from the effect
    // record.
    call(rdram, ctx, prop_effect_tint, {p});
    rdram_write_u16(rdram, game::data::prop_tint + 2 * p, uint16_t(result(ctx)));
}

// (prop) -> RGBA 5-5-5-1 tint of its effect type
void prop_effect_tint::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t p = 0;
    if (!index_arg(ctx, reg::a0, "prop_effect_tint", "prop", kProps, p)) {
        set_result_u32(ctx, 0);
        return;
    }
    uint32_t t = rdram_read_u8(rdram, prop_effect_rec(p) + pe::type);
    // For the tint, type 6 borrows the colours of type 5; prop_effect_step still uses entry 6 for
    // the picture itself.
    if (t == 6) t = 5;
    if (t >= kPropEffectTypes) {
        set_result_u32(ctx, 0); // no such effect: no tint
        return;
    }
    // Values of 2 and more are squeezed into 65 to 191, so 200 becomes 164, while 0 and 1 give 0
    // and leave the channel out.
    const auto channel = [&](uint32_t table) -> uint32_t {
        const uint32_t v = type_byte(rdram, table, t);
        return v < 2 ? 0 : v / 2 + 64;
    };
    const uint32_t r = channel(data::prop_effect_red), g = channel(data::prop_effect_green),
                   b = channel(data::prop_effect_blue);
    // The top five bits of each channel are packed and the alpha bit is set: 191 in all three
    // gives 0xB800 | 0x5C0 | 0x2E | 1 = 0xBDEF.
    set_result_u32(ctx, ((r << 8) & 0xF800) | (g & 0xF8) << 3 | (b & 0xF8) >> 2 | 1);
}

// (prop): one tick of its effect sprite
void prop_effect_step::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t p = 0;
    if (!index_arg(ctx, reg::a0, "prop_effect_step", "prop", kProps, p)) return;
    const RdramRecord e{rdram, prop_effect_rec(p)};
    // Signed, so that 0 runs down to -1. The 1 stored after a picture lets one call pass idle and
    // draws on the second, so a picture lasts two ticks.
    const int8_t countdown = int8_t(e.u8(pe::countdown) - 1);
    e.set8(pe::countdown, uint8_t(countdown));
    if (countdown >= 0) return;

    const uint32_t t = e.u8(pe::type), s = e.u8(pe::step);
    uint32_t b = e.u8(pe::next);
    if (b >= pe::kLists) {
        std::fprintf(stderr, "[krv][match] prop %u: list index %u refused (0..2); list 0 written\n", p, b);
        b = 0;
    }
    uint32_t list = e.u32(pe::lists + 4 * b);
    if (list == 0) {
        std::fprintf(stderr, "[krv][match] prop %u has no effect list %u; not drawn\n", p, b);
        return;
    }
    // Pictures of a type are consecutive: a type starting at picture 12 with 4 steps shows 12 to
    // 15, and step 4 ends it. The test on t comes first in both lines to keep an unknown type from
    // indexing the tables.
    const uint32_t image = t < kPropEffectTypes ? type_byte(rdram, data::prop_effect_first_image, t) + s : 0;
    const bool running = t < kPropEffectTypes && s < type_byte(rdram, data::prop_effect_steps, t);
    if (running && image >= kPropEffectImageCount)
        std::fprintf(stderr, "[krv][match] prop %u: effect picture %u refused (0..25); the effect ends\n", p, image);
    if (running && image < kPropEffectImageCount) {
        uint32_t colour = uint32_t(type_byte(rdram, data::prop_effect_red, t)) << 24 |
                          uint32_t(type_byte(rdram, data::prop_effect_green, t)) << 16 |
                          uint32_t(type_byte(rdram, data::prop_effect_blue, t)) << 8 |
                          type_byte(rdram, data::prop_effect_alpha, t);
        // Grey mode replaces the table colour and its alpha; type 6 turns white and the other
        // types mid-grey, both with alpha 0x7F.
        if (grey(rdram)) colour = t == 6 ? 0xFFFFFF7Fu : 0x7F7F7F7Fu;
        uint32_t at = list;
        emit(rdram, at, kSetPrim, colour);
        call(rdram, ctx, prop_dl_load_ci4_texture, {data::prop_effect_images + 8 * image, at, t});
        // The loader advanced its own copy of the position, so the list continues from the one it
        // returns. That writes over its end command; without this line the next commands would
        // overwrite the texture set-up.
        at = result(ctx);
        emit(rdram, at, 0xB6000000, 0x00000204);
        emit(rdram, at, 0xBA000E02, 0x0000C000);
        // The vertex command carries a physical address, while prop_effect_quad holds the pointer
        // the program uses.
        call(rdram, ctx, os::osVirtualToPhysical, {rd32(rdram, data::prop_effect_quad)});
        emit(rdram, at, 0x0400103F, result(ctx));
        emit(rdram, at, 0xB1000204, 0x00040206);
        emit(rdram, at, kPipeSync, 0);
        emit(rdram, at, 0xB7000000, 0x00000204);
        emit(rdram, at, 0xB9000002, 0);
        emit(rdram, at, 0xBA000E02, 0x00008000);
        emit(rdram, at, kEndDl, 0);
        e.set8(pe::step, uint8_t(s + 1));
    } else {
        // The animation has ended: the prop is finished and shows nothing.
        const RdramRecord st{rdram, prop_state_rec(p)};
        // props_apply_requests looks for this mark to clear the request, and kind 0xFF makes
        // props_update skip the prop from the next frame. In this frame the node gets a list
        // holding nothing but the end command.
        st.set8(ps::finished, 1);
        st.set8(ps::kind, 0xFF);
        uint32_t at = list;
        emit(rdram, at, kEndDl, 0);
    }
    // Attached only once the list is complete. The next index then goes 0, 1, 2, 0, so a list is
    // written again only after the other two have had their turn.
    call(rdram, ctx, prop_node_set_dl, {prop_node(p), rd32(rdram, data::prop_effect_quad), list, 4});
    e.set8(pe::next, uint8_t((b + 1) % pe::kLists));
    e.set8(pe::countdown, 1);
}

// Model groups are loaded before the nodes because every node starts out with a part of group 0.
// What model_group_load returns is kept in the group's list word, where prop_apply reads it to
// switch models and props_term to free the group.
void props_init::body(uint8_t* rdram, RegisterContext* ctx) {
    for (const PropGroup& g : kPropGroups) {
        call(rdram, ctx, game::model_group_load, {g.parts, g.assets, g.textures, g.count});
        wr32(rdram, g.list_word, result(ctx));
    }
    // One quad serves every prop; only the display lists are separate. Vertices lie 16 bytes
    // apart.
    const uint32_t quad = heap_take_or_stop(rdram, ctx, kPropEffectQuadBytes, "prop effect quad");
    wr32(rdram, data::prop_effect_quad, quad);
    for (uint32_t i = 0; i < 4; ++i)
        call_in_own_frame(rdram, ctx, game::gfx_vtx_set,
                          {quad + 16 * i, uint32_t(int32_t(kQuad[i][0])), uint32_t(int32_t(kQuad[i][1])),
                           uint32_t(int32_t(kQuad[i][2])), uint32_t(int32_t(kQuad[i][3])), 0, 0, 0, 255});
    for (uint32_t n = 0; n < kPropEffectImageCount; ++n) {
        const uint32_t image = data::prop_effect_images + 8 * n;
        // Pictures 0 to 11 have palettes of their own, assets 4841 to 4852; those from 12 on share
        // 4853. Each image record gets its own shaded palette pointer, so the ramp call must come
        // after the load has filled the record.
        call(rdram, ctx, game::image_load_assets, {image, 4854 + n, n < 12 ? 4841 + n : 4853});
        call(rdram, ctx, game::gfx_palette_shade_ramp, {rd32(rdram, image + 4), 1});
    }
    const PropGroup& g0 = kPropGroups[0];
    for (uint32_t p = 0; p < kProps; ++p) {
        const uint32_t node = prop_node(p);
        call_in_own_frame(rdram, ctx, game::node_init, {node, 3, fbits(0.0f), fbits(0.0f), fbits(0.0f)});
        call(rdram, ctx, game::node_attach_model_part, {node, g0.parts, rd32(rdram, g0.list_word), 0});
        call(rdram, ctx, game::render_list_add, {node});
        // Hidden only after the attach has run, since set_hidden needs the render record. The prop
        // stays unseen until prop_apply is given a kind from 0 to 5.
        set_hidden(rdram, node, true);
        const RdramRecord st{rdram, prop_state_rec(p)};
        st.set8(ps::finished, 0);
        st.set8(ps::holder, 0xFF);
        st.set8(ps::kind, 0xFF);
        for (uint32_t off = ps::position; off < ps::turn; off += 4) st.set32(off, 0); // 0.0 and 0
        const RdramRecord e{rdram, prop_effect_rec(p)};
        e.set8(pe::next, 0);
        // Every prop owns its three lists, so two props showing effects in the same frame never
        // write the same one.
        for (uint32_t b = 0; b < pe::kLists; ++b)
            e.set32(pe::lists + 4 * b, heap_take_or_stop(rdram, ctx, pe::kListBytes, "prop effect list"));
    }
}

void props_term::body(uint8_t* rdram, RegisterContext* ctx) {
    for (const PropGroup& g : kPropGroups) {
        call(rdram, ctx, game::model_group_free, {g.parts, rd32(rdram, g.list_word), g.count});
        // Pointers are zeroed as they are freed; a later prop_effect_step would find list 0 and
        // draw nothing.
        wr32(rdram, g.list_word, 0);
    }
    call(rdram, ctx, game::heap_free, {rd32(rdram, data::prop_effect_quad)});
    wr32(rdram, data::prop_effect_quad, 0);
    for (uint32_t n = 0; n < kPropEffectImageCount; ++n)
        call(rdram, ctx, game::image_free, {data::prop_effect_images + 8 * n});
    for (uint32_t p = 0; p < kProps; ++p)
        for (uint32_t b = 0; b < pe::kLists; ++b) {
            const uint32_t word = prop_effect_rec(p) + pe::lists + 4 * b;
            call(rdram, ctx, game::heap_free, {rd32(rdram, word)});
            wr32(rdram, word, 0);
        }
}

// (prop, holder s16, kind s16, position record or 0)
void prop_apply::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t p = 0;
    if (!index_arg(ctx, reg::a0, "prop_apply", "prop", kProps, p)) return;
    int32_t holder = arg_s16(ctx, reg::a1);
    const int32_t kind = arg_s16(ctx, reg::a2);
    const uint32_t record = gpr_u32(ctx, reg::a3);
    const RdramRecord st{rdram, prop_state_rec(p)};
    const uint32_t node = prop_node(p);
    const int32_t old_holder = int8_t(st.u8(ps::holder));
    // Only holders above 3 are replaced by the present one; negative values go through and mean a
    // release.
    if (holder > 3) {
        // A holder that is no wrestler slot: the prop stays with whoever has it.
        std::fprintf(stderr, "[krv][match] prop %u: holder %d refused (0..3)\n", p, holder);
        holder = old_holder;
    }

    bool changed = false;
    // Requests come again every frame, so an unchanged kind must do nothing here: otherwise an
    // effect would restart each frame and never get past its first picture.
    if (kind != int8_t(st.u8(ps::kind))) {
        set_hidden(rdram, node, false);
        int32_t shown = kind;
        // The cast turns negative kinds into large numbers, so -1 becomes 65535 and one test
        // catches both ends. Any such kind is stored as -1.
        if (uint16_t(kind) > 5) {
            st.set8(ps::points, 0);
            set_hidden(rdram, node, true);
            shown = -1;
        } else if (kind <= 3) {
            const PropGroup& g = kPropGroups[kind];
            call(rdram, ctx, game::node_attach_model_part, {node, g.parts, rd32(rdram, g.list_word), 0});
            st.set8(ps::points, uint8_t(g.points));
        } else if (kind == 4) {
            call(rdram, ctx, prop_effect_start, {p, 6});
            st.set8(ps::points, 0);
        } else {
            call(rdram, ctx, sdk::gu_random);
            // Kind 5 draws one of eight table entries each time it starts; kind 4 is always effect
            // type 6.
            const uint32_t type = rdram_read_u8(rdram, data::prop_random_types + result(ctx) % 8);
            call(rdram, ctx, prop_effect_start, {p, type});
            st.set8(ps::points, 0);
        }
        st.set8(ps::finished, 0);
        st.set8(ps::kind, uint8_t(shown));
        changed = true;
    }

    if (holder == old_holder) {
        if (holder == -1 && int8_t(st.u8(ps::kind)) != -1 && record != 0) {
            // Flipping the sign bit negates the float in place, 12.5 to -12.5. The five words
            // after it, the rest of the position and the three angles, are copied as they are. A
            // held prop ignores the record, as its position is an offset from the holder.
            st.set32(ps::position, rd32(rdram, record) ^ 0x80000000u); // match x is the scene's -x
            for (uint32_t w = 1; w < 6; ++w) st.set32(ps::position + 4 * w, rd32(rdram, record + 4 * w));
        }
    } else if (holder < 0 && old_holder >= 0) {
        // Released where it is, turned as the former holder's pose was.
        wr32(rdram, node + sn::parent, 0);
        // The pose angles are floats; this factor and truncation turn them into the integer angles
        // the state keeps, which props_update converts to degrees again.
        const double k = read_f64(rdram, data::prop_pose_to_angle);
        if (old_holder <= 3) {
            const uint32_t pose = game::data::pose_rec + game::kPoseBytes * uint32_t(old_holder);
            st.set32(ps::turn, uint32_t(trunc_to_int(double(rdram_read_f32(rdram, pose + 0x78)) * k)));
            st.set32(ps::angles + 0, uint32_t(trunc_to_int(double(rdram_read_f32(rdram, pose + 0x83C)) * k)));
            st.set32(ps::angles + 4, uint32_t(trunc_to_int(double(rdram_read_f32(rdram, pose + 0x840)) * k)));
            st.set32(ps::angles + 8, uint32_t(trunc_to_int(double(rdram_read_f32(rdram, pose + 0x844)) * k)));
        }
        // The origin is the world position props_update last worked out, while the prop was still
        // held. It is stored in match coordinates: origin x 120 becomes -120 here,
        // prop_drop_pending copies that into the request, and the next prop_apply flips it back to
        // 120.
        st.set32(ps::position, st.u32(ps::origin) ^ 0x80000000u);
        st.set32(ps::position + 4, st.u32(ps::origin + 4));
        st.set32(ps::position + 8, st.u32(ps::origin + 8));
        st.set8(ps::holder, uint8_t(holder));
    } else if (holder >= 0) {
        // From now on the node hangs on a node of the holder's model, so its own angles are zeroed
        // and its position becomes a small offset. A change straight from one wrestler to another
        // also comes through here.
        wr32(rdram, node + sn::parent, slot_models(uint32_t(holder)) + kAttachNode);
        for (uint32_t off = ps::angles; off <= ps::turn; off += 4) st.set32(off, 0);
        changed = true;
        st.set8(ps::holder, uint8_t(holder));
    }

    // The offset in the holder's hand depends on the kind, so it is set anew when either the
    // holder or the kind has changed. Kinds 4, 5 and -1 sit exactly on the attach node.
    if (holder >= 0 && changed) {
        const int32_t shown = int8_t(st.u8(ps::kind));
        float offset[3] = {0.0f, 0.0f, 0.0f};
        if (shown == 0 || shown == 1)
            offset[0] = -20.0f, offset[1] = -5.0f, offset[2] = 30.0f;
        else if (shown == 2 || shown == 3)
            offset[0] = 10.0f, offset[1] = -5.0f, offset[2] = 40.0f;
        for (uint32_t i = 0; i < 3; ++i) st.set_f32(ps::position + 4 * i, offset[i]);
    }
}

void props_update::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame = StackFrame::with_records(ctx, 2 * kMatrixBytes);
    const uint32_t rot = frame.at(0), turn = frame.at(kMatrixBytes);
    const double d = read_f64(rdram, data::prop_angle_to_degrees);
    const double layer_height = read_f64(rdram, data::prop_layer_height);
    for (uint32_t p = 0; p < kProps; ++p) {
        const RdramRecord st{rdram, prop_state_rec(p)};
        const int32_t kind = int8_t(st.u8(ps::kind));
        if (kind == -1) continue;
        const uint32_t node = prop_node(p), local = node + sn::local, world = node + sn::world;
        if (kind >= 4) {
            // This may end the effect and set the stored kind to 0xFF. The local kind still says 4
            // or 5, so the prop is placed one last time with its empty list.
            call(rdram, ctx, prop_effect_step, {p});
            identity(rdram, local); // the quad stays in the node's x-y plane
        } else {
            const auto degrees = [&](uint32_t off) { return fbits(float(double(st.s32(off)) * d)); };
            call(rdram, ctx, game::math_mtx_rotate_xyz,
                 {rot, degrees(ps::angles), degrees(ps::angles + 4), degrees(ps::angles + 8)});
            call(rdram, ctx, game::math_mtx_rotate_y, {turn, degrees(ps::turn)});
            call(rdram, ctx, game::math_mtx_mul, {rot, turn, local});
        }
        // Comes after the rotation because both branches above rewrite the whole local matrix. The
        // world matrix is then updated before transform uses it for the origin and the points.
        call(rdram, ctx, game::math_mtx_set_translation,
             {local, st.u32(ps::position), st.u32(ps::position + 4), st.u32(ps::position + 8)});
        call(rdram, ctx, game::node_update_world, {node});
        transform(rdram, ctx, world, 0.0f, 0.0f, 0.0f, st.base + ps::origin);

        // Reference points exist for the object kinds only, at most four.
        uint32_t points = st.u8(ps::points);
        // The kind test keeps the table index 4 * kind + i inside the four rows of object kinds,
        // and the count test keeps the writes inside the state's point array.
        if (points > prop_state::kMaxPoints || kind < 0 || kind > 3) points = 0;
        for (uint32_t i = 0; i < points; ++i) {
            const float x = float(rdram_read_s8(rdram, data::prop_point_x + 4 * uint32_t(kind) + i));
            const float z = float(rdram_read_s8(rdram, data::prop_point_z + 4 * uint32_t(kind) + i));
            transform(rdram, ctx, world, x, 0.0f, z, st.base + ps::point0 + 12 * i);
        }

        const int32_t holder = int8_t(st.u8(ps::holder));
        if (holder >= 0) {
            if (holder > 3) {
                std::fprintf(stderr, "[krv][match] prop %u: holder %d refused (0..3); layer kept\n", p, holder);
                continue;
            }
            // A held prop takes the layer of its holder's model; where it lies does not matter.
            rdram_write_u8(rdram, node + sn::kind, rdram_read_u8(rdram, slot_models(uint32_t(holder)) + kAttachLayer));
            continue;
        }
        // The last reference point decides the layer of a loose prop; without points it is the
        // origin.
        const uint32_t r = points != 0 ? st.base + ps::point0 + 12 * (points - 1) : st.base + ps::origin;
        const float rx = rdram_read_f32(rdram, r), ry = rdram_read_f32(rdram, r + 4), rz = rdram_read_f32(rdram, r + 8);
        uint8_t layer;
        if (double(ry) >= layer_height && std::fabs(rx) < kRingHalf && std::fabs(rz) < kRingHalf) {
            layer = 4;
        } else {
            const float sum = rx + rz, diff = rx - rz;
            // The two diagonals cut the floor into four quarters: 0 toward +x, 1 toward +z, 2
            // toward -z, 3 toward -x. The point (100, 30) has sum 130 and difference 70 and falls
            // in 0; (10, -200) has -190 and 210 and falls in 2.
            const uint32_t q = double(sum) >= 0.0 ? (double(diff) >= 0.0 ? 0 : 1) : (double(diff) >= 0.0 ? 2 : 3);
            bool near_centre = false;
            if (double(ry) >= layer_height) {
                call_ff(rdram, ctx, game::math_near_zero_2d, rx, rz);
                near_centre = result(ctx) != 0;
            }
            call(rdram, ctx, game::fx_corner_value, {q});
            const uint32_t facing = result(ctx);
            // Near the centre test, a high prop gets layer 5 or 1 depending on whether the corner
            // value is zero; otherwise the corner value is itself the layer.
            layer = near_centre ? (facing != 0 ? 5 : 1) : uint8_t(facing);
        }
        rdram_write_u8(rdram, node + sn::kind, layer);
    }
}

} // namespace match
