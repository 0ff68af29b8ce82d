// HUD pictures: a quad of four screen vertices with a head list (render mode, combiner, texture
// loads) that branches to a geometry list, shown through a screen-space view whose matrix maps a
// 480 x 240 screen with y downward. A frame only rewrites a quad's vertices and points a view at
// it; the lists are built at set-up and when a quad is given another picture.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../hud.hpp"
#include "n64os/error.hpp"

namespace match {

namespace {

namespace sn = game::scene_node;
namespace rr = game::render_rec;
namespace hq = hud_quad;
using game::emit;

// Render mode and combiner of an untextured quad (opaque, shade) and of a loaded texture
// (translucent, texel x shade).
constexpr uint32_t kOpaqueMode[2] = {0xB900031D, 0x0F0A4000}, kShadeCombine[2] = {0xFCFFFFFF, 0xFFFE793C};
constexpr uint32_t kTranslucentMode[2] = {0xB900031D, 0x00504240}, kTexelCombine[2] = {0xFC121824, 0xFF33FFFF};

// Every list fits its buffer by construction: at most eight commands in the geometry list, three
// in the head list before a texture load rebuilds it.
static_assert(8 * 8 <= hq::kGeometryBytes);
static_assert(3 * 8 <= hq::kHeadBytes);

uint32_t virtual_to_physical(uint8_t* rdram, RegisterContext* ctx, uint32_t a) {
    call(rdram, ctx, os::osVirtualToPhysical, {a});
    return result(ctx);
}

} // namespace

uint32_t heap_take_or_stop(uint8_t* rdram, RegisterContext* ctx, uint32_t bytes, const char* what) {
    call(rdram, ctx, game::heap_alloc, {bytes});
    const uint32_t block = result(ctx);
    if (block != 0) return block;
    const std::string text = "[krv][match] " + std::string(what) + ": the game heap has no block of " +
                             std::to_string(bytes) + " bytes left; the match cannot go on";
    std::fprintf(stderr, "%s\n", text.c_str());
    n64os::show_error_message(text);
    std::fflush(nullptr);
    std::_Exit(1);
}

// (node)
void hud_sprite_node_init::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t node = gpr_u32(ctx, reg::a0);
    call_in_own_frame(rdram, ctx, game::node_init, {node, 5, fbits(0.0f), fbits(0.0f), fbits(0.0f)});
    call(rdram, ctx, game::image_node_update, {node, 0, fbits(0.0f), fbits(0.0f)});
    call(rdram, ctx, game::node_update_world, {node});
    const uint32_t rec = rd32(rdram, node + sn::first_rec);
    if (rec == 0) {
        std::fprintf(stderr, "[krv][match] HUD sprite node %08X got no render item\n", node);
        return;
    }
    wr32(rdram, rec, rd32(rdram, rec) | kHidden);
    wr32(rdram, rec + rr::bias, rd32(rdram, data::hud_sprite_bias));
}

// (quad)
void hud_quad_head_dl::body(uint8_t* rdram, RegisterContext* ctx) {
    const RdramRecord q{rdram, gpr_u32(ctx, reg::a0)};
    q.set16(hq::tex_width, 1);
    q.set16(hq::tex_height, 1);
    uint32_t at = q.u32(hq::head);
    if (at == 0) {
        std::fprintf(stderr, "[krv][match] HUD quad %08X has no head list; left as it is\n", q.base);
        return;
    }
    emit(rdram, at, kOpaqueMode[0], kOpaqueMode[1]);
    emit(rdram, at, kShadeCombine[0], kShadeCombine[1]);
    const uint32_t geometry = q.u32(hq::geometry);
    if (geometry != 0)
        emit(rdram, at, 0x06010000, geometry - 0x80000000u);
    else
        emit(rdram, at, kEndDl, 0);
}

// (quad, mode)
void hud_quad_init::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t quad = gpr_u32(ctx, reg::a0);
    const int32_t mode = arg_s16(ctx, reg::a1);
    call(rdram, ctx, game::model_clear, {quad});
    const RdramRecord q{rdram, quad};
    q.set8(hq::loaded, 1);
    q.set8(hq::tri_count, 2);
    q.set8(hq::vtx_count, 4);
    q.set32(hq::vertices, heap_take_or_stop(rdram, ctx, hq::kVertexBytes, "HUD quad vertices"));
    q.set32(hq::geometry, heap_take_or_stop(rdram, ctx, hq::kGeometryBytes, "HUD quad geometry list"));
    q.set32(hq::head, heap_take_or_stop(rdram, ctx, hq::kHeadBytes, "HUD quad head list"));

    uint32_t at = q.u32(hq::geometry);
    if (mode == 2)
        emit(rdram, at, 0xBA000E02, 0x0000C000); // look-up table IA16 while drawing
    else if (mode == 1)
        emit(rdram, at, 0xBA000C02, 0x00000000); // point sampling while drawing
    emit(rdram, at, 0xB6000000, 0x00000200);
    emit(rdram, at, 0x0400103F, virtual_to_physical(rdram, ctx, q.u32(hq::vertices)));
    emit(rdram, at, 0xB1000204, 0x00040206);
    emit(rdram, at, kPipeSync, 0);
    emit(rdram, at, 0xB7000000, 0x00000200);
    if (mode == 2)
        emit(rdram, at, 0xBA000E02, 0x00008000);
    else if (mode == 1)
        emit(rdram, at, 0xBA000C02, 0x00002000);
    emit(rdram, at, kEndDl, 0);
    call(rdram, ctx, hud_quad_head_dl, {quad});
}

// (node)
void hud_view_init::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t node = gpr_u32(ctx, reg::a0);
    StackFrame frame = StackFrame::with_records(ctx, 0x80);
    const uint32_t look = frame.at(0), ortho = frame.at(0x40);
    call_in_own_frame(rdram, ctx, game::node_init, {node, 5, fbits(0.0f), fbits(0.0f), fbits(0.0f)});
    call(rdram, ctx, game::render_item_attach, {node, 0});
    call(rdram, ctx, game::render_list_add, {node});
    call_in_own_frame(rdram, ctx, sdk::gu_look_at_f,
                      {look, fbits(0.0f), fbits(240.0f), fbits(-1.0f), fbits(0.0f), fbits(240.0f), fbits(0.0f),
                       fbits(0.0f), fbits(-1.0f), fbits(0.0f)});
    call_in_own_frame(
        rdram, ctx, sdk::gu_ortho_f,
        {ortho, fbits(0.0f), fbits(480.0f), fbits(0.0f), fbits(240.0f), fbits(-1.0f), fbits(10.0f), fbits(1.0f)});
    call(rdram, ctx, game::math_mtx_mul, {look, ortho, node + sn::view});
    rdram_write_u8(rdram, node + sn::no_view_update, 1);
    const uint32_t rec = rd32(rdram, node + sn::first_rec);
    if (rec == 0) {
        std::fprintf(stderr, "[krv][match] HUD view %08X got no render item\n", node);
        return;
    }
    wr32(rdram, rec, rd32(rdram, rec) | kHidden);
    wr32(rdram, rec + rr::bias, rd32(rdram, data::hud_view_bias));
    rdram_write_f32(rdram, rec + 0x20, 100.0f);
}

// (quad, texture s16, palette s16, ramp channel byte)
void hud_quad_load_texture::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t quad = gpr_u32(ctx, reg::a0);
    const int32_t texture = arg_s16(ctx, reg::a1), palette = arg_s16(ctx, reg::a2);
    const uint32_t channel = gpr_u32(ctx, reg::a3) & 0xFFu;
    call(rdram, ctx, game::texture_load, {quad, uint32_t(texture), uint32_t(palette)});
    call(rdram, ctx, game::gfx_palette_alpha_ramp, {rd32(rdram, quad + hq::palette), channel});
    uint32_t at = rd32(rdram, quad + hq::head);
    if (at == 0) return;
    emit(rdram, at, kTranslucentMode[0], kTranslucentMode[1]);
    emit(rdram, at, kTexelCombine[0], kTexelCombine[1]);
}

// (quad, image record)
void hud_quad_use_image::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t quad = gpr_u32(ctx, reg::a0), image = gpr_u32(ctx, reg::a1);
    wr32(rdram, quad + hq::texture, rd32(rdram, image));
    wr32(rdram, quad + hq::palette, rd32(rdram, image + 4));
    call(rdram, ctx, game::texture_load, {quad, 0, 0});
    // The buffers stay the image's: the quad must never free them.
    wr32(rdram, quad + hq::texture, 0);
    wr32(rdram, quad + hq::palette, 0);
}

// (view, quad, x s16, y s16, pivot x, pivot y, scale x, scale y, r, g, b, a)
void hud_draw_scaled_image::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t view = arg_u32(rdram, ctx, 0), quad = arg_u32(rdram, ctx, 1);
    const int32_t x = int16_t(arg_u32(rdram, ctx, 2)), y = int16_t(arg_u32(rdram, ctx, 3));
    const float px = arg_f32(rdram, ctx, 4), py = arg_f32(rdram, ctx, 5);
    const float sx = arg_f32(rdram, ctx, 6), sy = arg_f32(rdram, ctx, 7);
    const uint32_t r = arg_u32(rdram, ctx, 8) & 0xFFu, g = arg_u32(rdram, ctx, 9) & 0xFFu,
                   b = arg_u32(rdram, ctx, 10) & 0xFFu, a = arg_u32(rdram, ctx, 11) & 0xFFu;
    const RdramRecord q{rdram, quad};
    const int32_t w = q.s16(hq::tex_width), h = q.s16(hq::tex_height);

    // Single precision for the scaled size and the near edges, double for the far edges.
    const float sw = float(w) * sx, sh = float(h) * sy;
    const float sw_px = sw * px, sh_py = sh * py;
    const int16_t left = int16_t(trunc_to_int(double(float(x) - sw_px)));
    const int16_t top = int16_t(trunc_to_int(double(float(y) - sh_py)));
    const int16_t right = int16_t(trunc_to_int(double(x) + (1.0 - double(px)) * double(sw) - 1.0));
    const int16_t bottom = int16_t(trunc_to_int(double(y) + (1.0 - double(py)) * double(sh) - 1.0));
    const int16_t s0 = 15, t0 = 15, s1 = int16_t(w * 32 - 16), t1 = int16_t(h * 32 - 16);

    const uint32_t v = q.u32(hq::vertices);
    if (v == 0) {
        std::fprintf(stderr, "[krv][match] HUD quad %08X has no vertex buffer; not drawn\n", quad);
        return;
    }
    const int16_t corners[4][4] = {
        {left, top, s0, t0}, {left, bottom, s0, t1}, {right, top, s1, t0}, {right, bottom, s1, t1}};
    for (uint32_t i = 0; i < 4; ++i) {
        const RdramRecord vx{rdram, v + 16 * i};
        vx.set16(0, uint16_t(corners[i][0]));
        vx.set16(2, uint16_t(corners[i][1]));
        vx.set16(4, 0);
        vx.set16(6, 0);
        vx.set16(8, uint16_t(corners[i][2]));
        vx.set16(10, uint16_t(corners[i][3]));
        vx.set8(12, uint8_t(r));
        vx.set8(13, uint8_t(g));
        vx.set8(14, uint8_t(b));
        vx.set8(15, uint8_t(a));
    }
    if (view != 0) wr32(rdram, view + sn::display_list, q.u32(hq::head));
}

} // namespace match
