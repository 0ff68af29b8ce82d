// Model instances: models attached to scene nodes through their render records (whole, skinned
// over two joints, or as parts of a model group drawn by one list), their release, the camera
// set-up of both overlays and a vertex setter.
#include <algorithm>
#include <cstdio>

#include "../sdk/sdk.hpp"
#include "core.hpp"

using namespace game;
namespace mr = game::model_rec;
namespace sn = game::scene_node;
namespace rr = game::render_rec;

namespace {

uint32_t first_rec(const uint8_t* rdram, uint32_t node) { return rd32(rdram, node + sn::first_rec); }

// The node's first record, made to load the model's vertices.
void set_vertex_record(uint8_t* rdram, uint32_t rec, uint32_t model) {
    rdram_write_u32(rdram, rec + rr::ucode, 1);
    rdram_write_u32(rdram, rec + rr::vertices, rd32(rdram, model + mr::vertices));
    rdram_write_u16(rdram, rec + rr::vertex_count, uint16_t(rdram_read_s8(rdram, model + mr::vtx_count)));
    rdram_write_u16(rdram, rec + rr::vertex_index, uint16_t(rdram_read_s8(rdram, model + mr::first_slot)));
}

void set_range(uint8_t* rdram, RegisterContext* ctx, uint32_t rec, uint32_t vertices, int32_t count, int32_t first) {
    call(rdram, ctx, render_item_set_range, {rec, vertices, uint32_t(count), uint32_t(first)});
}

// A skin record kept in the model's word: taken the first time (at the end of the node's chain),
// linked again behind `before` when it is reused.
uint32_t skin_record(uint8_t* rdram, RegisterContext* ctx, uint32_t node, uint32_t word, uint32_t before) {
    uint32_t rec = rd32(rdram, word);
    if (rec == 0) {
        call(rdram, ctx, render_rec_append, {node});
        rec = result(ctx);
        rdram_write_u32(rdram, word, rec);
    } else {
        rdram_write_u32(rdram, before + rr::next, rec);
    }
    return rec;
}

} // namespace

// (node, model, parent, first child, next sibling)
void game::node_attach_model::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t node = arg_u32(rdram, ctx, 0), model = arg_u32(rdram, ctx, 1);
    const uint32_t parent = arg_u32(rdram, ctx, 2), child = arg_u32(rdram, ctx, 3), sibling = arg_u32(rdram, ctx, 4);
    rdram_write_u8(rdram, node + sn::lit, rdram_read_u8(rdram, model + mr::lit));
    rdram_write_u32(rdram, node + sn::vertices, rd32(rdram, model + mr::vertices));
    call(rdram, ctx, render_item_attach, {node, uint32_t(rdram_read_s8(rdram, model + mr::vtx_count))});
    const uint32_t rec = first_rec(rdram, node);
    set_vertex_record(rdram, rec, model);
    if (const uint32_t mat = rd32(rdram, model + mr::material); mat != 0)
        rdram_write_u32(rdram, rec + rr::display_list, mat);
    else if (const uint32_t tri = rd32(rdram, model + mr::triangles); tri != 0)
        rdram_write_u32(rdram, rec + rr::display_list, tri);
    call(rdram, ctx, render_list_add, {node});
    rdram_write_u32(rdram, node + sn::parent, parent);
    rdram_write_u32(rdram, node + sn::child, child);
    rdram_write_u32(rdram, node + sn::sibling, sibling);
}

// (node, model, kind, x, y, z)
void game::node_init_empty::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t node = arg_u32(rdram, ctx, 0), model = arg_u32(rdram, ctx, 1);
    const uint32_t kind = arg_u32(rdram, ctx, 2) & 0xFFu;
    const uint32_t x = arg_u32(rdram, ctx, 3), y = arg_u32(rdram, ctx, 4), z = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x20);
    call(rdram, ctx, node_init, {node, kind, x, y, z});
    call(rdram, ctx, model_clear, {model});
}

// (node, model, asset index, parent, first child, next sibling)
void game::node_create_from_asset::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t node = arg_u32(rdram, ctx, 0), model = arg_u32(rdram, ctx, 1), index = arg_u32(rdram, ctx, 2);
    const uint32_t parent = arg_u32(rdram, ctx, 3), child = arg_u32(rdram, ctx, 4), sibling = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x20);
    call(rdram, ctx, model_load, {model, index});
    call(rdram, ctx, node_attach_model, {node, model, parent, child, sibling});
}

// (node, x, z)
void game::node_set_position_xz::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t node = gpr_u32(ctx, reg::a0);
    call(rdram, ctx, sdk::gu_translate_f, {node + sn::local, gpr_u32(ctx, reg::a1), 0, gpr_u32(ctx, reg::a2)});
}

// (record, vertex array, count, first slot)
void game::render_item_set_range::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0), vertices = gpr_u32(ctx, reg::a1);
    const int16_t count = int16_t(gpr_u32(ctx, reg::a2)), first = int16_t(gpr_u32(ctx, reg::a3));
    rdram_write_u32(rdram, rec + rr::ucode, 1);
    rdram_write_u16(rdram, rec + rr::vertex_count, uint16_t(count));
    rdram_write_u16(rdram, rec + rr::vertex_index, uint16_t(first));
    rdram_write_u32(rdram, rec + rr::vertices, count != 0 ? vertices + 16u * uint32_t(int32_t(first)) : 0);
}

// (node, model, middle joint, lead joint): the lead vertices follow the
// lead joint, the middle ones the middle joint, the rest the node; the node's own record, drawn
// after all three loads, calls the model's list.
void game::node_attach_model_skinned::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t node = gpr_u32(ctx, reg::a0), model = gpr_u32(ctx, reg::a1);
    const uint32_t middle_joint = gpr_u32(ctx, reg::a2), lead_joint = gpr_u32(ctx, reg::a3);
    const int32_t lead = rdram_read_s8(rdram, model + mr::lead_count),
                  middle = rdram_read_s8(rdram, model + mr::middle_count);
    const int32_t count = rdram_read_s8(rdram, model + mr::vtx_count);
    const uint32_t vertices = rd32(rdram, model + mr::vertices);
    if (lead >= 1 && middle >= 1) {
        const uint32_t r0 = first_rec(rdram, node);
        const uint32_t r1 = skin_record(rdram, ctx, node, model + mr::middle_rec, r0);
        const uint32_t r2 = skin_record(rdram, ctx, node, model + mr::lead_rec, r1);
        set_range(rdram, ctx, r0, vertices, count - (lead + middle), lead + middle);
        rdram_write_u32(rdram, r1 + rr::owner, middle_joint);
        set_range(rdram, ctx, r1, vertices, middle, lead);
        rdram_write_u32(rdram, r2 + rr::owner, lead_joint);
        set_range(rdram, ctx, r2, vertices, lead, 0);
        return;
    }
    for (uint32_t off : {mr::middle_rec, mr::lead_rec})
        if (const uint32_t r = rd32(rdram, model + off); r != 0) set_range(rdram, ctx, r, vertices, 0, 0);
}

// (node, list)
void game::node_set_display_list::body(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u32(rdram, gpr_u32(ctx, reg::a0) + sn::display_list, gpr_u32(ctx, reg::a1));
}

// (node, model): the node draws nothing more and the model's buffers go; its
// skin records stay in the pool.
void game::node_release_model::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t node = gpr_u32(ctx, reg::a0), model = gpr_u32(ctx, reg::a1);
    if (rdram_read_u8(rdram, model + mr::loaded) == 0) return release_unloaded_textures(rdram, ctx, model);
    rdram_write_u8(rdram, model + mr::loaded, 0);
    heap_release_word(rdram, ctx, node + sn::display_list);
    call(rdram, ctx, render_item_attach, {node, 0});
    for (uint32_t off : {mr::vertices, mr::material, mr::triangles, mr::texture, mr::palette})
        heap_release_word(rdram, ctx, model + off);
}

// (frame request, eye x, y, z, target x, y, z)
void game::cam_setup_view::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t request = arg_u32(rdram, ctx, 0);
    const uint32_t eye[3] = {arg_u32(rdram, ctx, 1), arg_u32(rdram, ctx, 2), arg_u32(rdram, ctx, 3)};
    const uint32_t at[3] = {arg_u32(rdram, ctx, 4), arg_u32(rdram, ctx, 5), arg_u32(rdram, ctx, 6)};
    StackFrame frame(ctx, 0x40);
    const uint32_t norm = frame.at(0x38);
    call(rdram, ctx, sdk::gu_perspective_f,
         {data::perspective_matrix, norm, f32_bits(33.0f), 0x3FAAAAABu, f32_bits(100.0f), f32_bits(4000.0f),
          f32_bits(1.0f)});
    call(rdram, ctx, sdk::gu_look_at_f,
         {data::view_matrix, eye[0], eye[1], eye[2], at[0], at[1], at[2], 0, f32_bits(1.0f), 0});
    call(rdram, ctx, cam_matrix_set, {request, data::perspective_matrix, data::view_matrix});
    call(rdram, ctx, frame_set_persp_norm, {request, rdram_read_u16(rdram, norm)});
}

// (node)
void game::node_free_buffers::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t node = gpr_u32(ctx, reg::a0);
    heap_release_word(rdram, ctx, node + sn::vertices);
    heap_release_word(rdram, ctx, node + sn::display_list);
}

// (models, asset indices, texture indices, count) -> group list: each part's
// vertices loaded whole into its slots, then its list called.
void game::model_group_load::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t models = gpr_u32(ctx, reg::a0), indices = gpr_u32(ctx, reg::a1), textures = gpr_u32(ctx, reg::a2);
    const int32_t n = std::max<int32_t>(0, int16_t(gpr_u32(ctx, reg::a3)));
    const uint32_t list = heap_take(rdram, ctx, 16u * uint32_t(n) + 64);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t m = models + mr::kBytes * uint32_t(i);
        call(rdram, ctx, model_load, {m, uint32_t(rdram_read_s16(rdram, indices + 2 * uint32_t(i)))});
        const uint32_t tex = rdram_read_u16(rdram, textures + 2 * uint32_t(i));
        if (tex != 0) call(rdram, ctx, texture_load_part, {m, tex + 1, tex});
    }
    if (list == 0) {
        std::fprintf(stderr, "[krv][model] no heap room for a group list of %d parts\n", n);
        set_result_u32(ctx, 0);
        return;
    }
    uint32_t p = list;
    emit(rdram, p, 0xB900031D, 0x0F0A7008);
    emit(rdram, p, 0xFCFFFFFF, 0xFFFCF279);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t m = models + mr::kBytes * uint32_t(i);
        if (rdram_read_s8(rdram, m + mr::tri_count) <= 0) continue;
        if (const uint32_t vtx = rd32(rdram, m + mr::vertices); vtx != 0) {
            const uint32_t v = uint32_t(rdram_read_s8(rdram, m + mr::vtx_count));
            const uint32_t first = uint32_t(rdram_read_s8(rdram, m + mr::first_slot));
            call(rdram, ctx, os::osVirtualToPhysical, {vtx});
            emit(rdram, p, 0x04000000 | ((2 * first) & 0xFFu) << 16 | ((v << 10 | (16 * v - 1)) & 0xFFFFu),
                 result(ctx));
        }
        if (const uint32_t mat = rd32(rdram, m + mr::material); mat != 0)
            emit(rdram, p, 0x06000000, phys(mat));
        else if (const uint32_t tri = rd32(rdram, m + mr::triangles); tri != 0)
            emit(rdram, p, 0x06000000, phys(tri));
    }
    emit(rdram, p, kEndDl, 0);
    set_result_u32(ctx, list);
}

// (models, group list, count)
void game::model_group_free::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t models = gpr_u32(ctx, reg::a0), list = gpr_u32(ctx, reg::a1);
    const int32_t n = int16_t(gpr_u32(ctx, reg::a2));
    for (int32_t i = 0; i < n; ++i) call(rdram, ctx, model_free_buffers, {models + mr::kBytes * uint32_t(i)});
    call(rdram, ctx, heap_free, {list});
}

// (node, models, group list, part index): the node calls the whole list;
// the part's vertices serve for its centre.
void game::node_attach_model_group::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t node = gpr_u32(ctx, reg::a0), list = gpr_u32(ctx, reg::a2);
    const uint32_t m = gpr_u32(ctx, reg::a1) + mr::kBytes * uint32_t(int32_t(int16_t(gpr_u32(ctx, reg::a3))));
    rdram_write_u32(rdram, node + sn::display_list, list);
    rdram_write_u32(rdram, node + sn::vertices, rd32(rdram, m + mr::vertices));
    call(rdram, ctx, render_item_attach, {node, uint32_t(rdram_read_s8(rdram, m + mr::vtx_count))});
    rdram_write_u32(rdram, first_rec(rdram, node) + rr::ucode, 0);
}

// (node, models, list, part index): the node loads the part's vertices
// and calls the given list.
void game::node_attach_model_part::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t node = gpr_u32(ctx, reg::a0), list = gpr_u32(ctx, reg::a2);
    const uint32_t m = gpr_u32(ctx, reg::a1) + mr::kBytes * uint32_t(int32_t(int16_t(gpr_u32(ctx, reg::a3))));
    rdram_write_u8(rdram, node + sn::lit, rdram_read_u8(rdram, m + mr::lit));
    rdram_write_u32(rdram, node + sn::vertices, rd32(rdram, m + mr::vertices));
    call(rdram, ctx, render_item_attach, {node, uint32_t(rdram_read_s8(rdram, m + mr::vtx_count))});
    const uint32_t rec = first_rec(rdram, node);
    set_vertex_record(rdram, rec, m);
    rdram_write_u32(rdram, rec + rr::display_list, list);
}

// (vertex, x, y, s, t, red, green, blue, alpha)
void game::gfx_vtx_set::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t v = arg_u32(rdram, ctx, 0);
    rdram_write_u16(rdram, v + 0, uint16_t(arg_u32(rdram, ctx, 1)));
    rdram_write_u16(rdram, v + 2, uint16_t(arg_u32(rdram, ctx, 2)));
    rdram_write_u16(rdram, v + 4, 0);
    rdram_write_u16(rdram, v + 6, 0);
    rdram_write_u16(rdram, v + 8, uint16_t(arg_u32(rdram, ctx, 3)));
    rdram_write_u16(rdram, v + 10, uint16_t(arg_u32(rdram, ctx, 4)));
    for (unsigned c = 0; c < 4; ++c) rdram_write_u8(rdram, v + 12 + c, uint8_t(arg_u32(rdram, ctx, 5 + c)));
}
