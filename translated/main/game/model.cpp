// Models: an archive file of 8-byte vertices and 3-byte triangles becomes a model_rec with the
// microcode's 16-byte vertices, a triangle list and a material list. A file whose counts run past
// its end is refused with a log line and leaves the record as it was.
#include <array>
#include <cstdio>

#include "core.hpp"
#include "translated/game_assets.hpp"

using namespace game;
namespace mr = game::model_rec;

namespace game {

uint32_t heap_take(uint8_t* rdram, RegisterContext* ctx, uint32_t bytes) {
    call(rdram, ctx, heap_alloc, {bytes});
    return result(ctx);
}

void heap_release_word(uint8_t* rdram, RegisterContext* ctx, uint32_t word) {
    const uint32_t block = rdram_read_u32(rdram, word);
    if (block == 0) return;
    call(rdram, ctx, heap_free, {block});
    rdram_write_u32(rdram, word, 0);
}

// A refused model file leaves its record unloaded, yet the texture and palette loaded after it
// are attached: the frees of an unloaded record release those too (they were lost at every free
// before, a block a part per load until the heap ran out). Only live heap blocks are released.
void release_unloaded_textures(uint8_t* rdram, RegisterContext* ctx, uint32_t rec) {
    for (uint32_t off : {model_rec::texture, model_rec::palette})
        if (heap_is_block(rdram, rdram_read_u32(rdram, rec + off))) heap_release_word(rdram, ctx, rec + off);
}

LoadedAsset asset_load_new(uint8_t* rdram, RegisterContext* ctx, uint32_t index, const char* what) {
    StackFrame frame(ctx, 0x20);
    const uint32_t info = frame.at(0x10);
    call(rdram, ctx, asset_info, {info, index});
    const uint32_t size = rdram_read_u32(rdram, info + asset_rec::size);
    const uint32_t block = heap_take(rdram, ctx, size);
    if (block == 0) {
        std::fprintf(stderr, "[krv][%s] file %u not loaded: the heap has no 0x%X bytes\n", what, index & 0xFFFFu, size);
        return {};
    }
    for (uint32_t i = 0; i < size; ++i) rdram_write_u8(rdram, block + i, 0);
    call(rdram, ctx, asset_load, {info, index, block});
    return {block, size};
}

} // namespace game

namespace {

std::array<uint8_t, 8> header_of(const uint8_t* rdram, uint32_t at) {
    std::array<uint8_t, 8> h;
    for (uint32_t i = 0; i < 8; ++i) h[i] = rdram_read_u8(rdram, at + i);
    return h;
}

uint32_t encoded(const uint8_t* rdram, uint32_t at) { return (2u * rdram_read_u8(rdram, at)) & 0xFFu; }

} // namespace

// (record, loaded asset)
void game::model_build_triangle_list::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0), asset = gpr_u32(ctx, reg::a1);
    uint32_t p = rdram_read_u32(rdram, rec + mr::triangles);
    const uint32_t t = rdram_read_u8(rdram, asset + 2);
    const uint32_t tris = asset + 8 + 8 * (rdram_read_u8(rdram, asset + 1) & 0x7Fu);
    emit(rdram, p, 0xB6000000, 0x00003000);
    emit(rdram, p, 0xB7000000, 0x00002000);
    uint32_t done = 0;
    for (; done + 1 < t; done += 2) {
        const uint32_t a = tris + 3 * done, b = a + 3;
        emit(rdram, p, 0xB1000000 | encoded(rdram, a) << 16 | encoded(rdram, a + 1) << 8 | encoded(rdram, a + 2),
             encoded(rdram, b) << 16 | encoded(rdram, b + 1) << 8 | encoded(rdram, b + 2));
    }
    if (done < t) {
        const uint32_t a = tris + 3 * done;
        emit(rdram, p, 0xBF000000, encoded(rdram, a) << 16 | encoded(rdram, a + 1) << 8 | encoded(rdram, a + 2));
    }
    emit(rdram, p, kPipeSync, 0);
    emit(rdram, p, kEndDl, 0);
}

// (output Vtx array, loaded asset)
void game::model_convert_vertices::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t out = gpr_u32(ctx, reg::a0), asset = gpr_u32(ctx, reg::a1);
    const int32_t k = int32_t(rdram_read_u8(rdram, asset)) + 1;
    const int32_t ox = 16 * rdram_read_s8(rdram, asset + 4), oy = 16 * rdram_read_s8(rdram, asset + 5),
                  oz = 16 * rdram_read_s8(rdram, asset + 6);
    const uint32_t st = rdram_read_u8(rdram, asset + 7);
    const uint32_t os = st & 0xF0u, ot = (st & 0x0Fu) << 4;
    const uint32_t n = rdram_read_u8(rdram, asset + 1);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t v = asset + 8 + 8 * i, o = out + 16 * i;
        rdram_write_u16(rdram, o + 0, uint16_t((rdram_read_s8(rdram, v + 0) + ox) * k));
        rdram_write_u16(rdram, o + 2, uint16_t((rdram_read_s8(rdram, v + 1) + oy) * k));
        rdram_write_u16(rdram, o + 4, uint16_t((rdram_read_s8(rdram, v + 2) + oz) * k));
        rdram_write_u16(rdram, o + 6, 0);
        rdram_write_u16(rdram, o + 8, uint16_t((rdram_read_u8(rdram, v + 3) + os) << 5 | 8));
        rdram_write_u16(rdram, o + 10, uint16_t((rdram_read_u8(rdram, v + 4) + ot) << 5 | 8));
        for (uint32_t c = 0; c < 3; ++c) rdram_write_u8(rdram, o + 12 + c, rdram_read_u8(rdram, v + 5 + c));
        rdram_write_u8(rdram, o + 15, 255);
    }
}

// (record, asset index in the low 16 bits)
void game::model_load_asset::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0), index = gpr_u32(ctx, reg::a1) & 0xFFFFu;
    const LoadedAsset copy = asset_load_new(rdram, ctx, index, "model");
    if (copy.block == 0) return;
    const auto header = header_of(rdram, copy.block);
    if (const char* why = translated::assets::check_model(header, copy.size)) {
        std::fprintf(stderr, "[krv][model] file %u refused: %s (0x%X bytes)\n", index, why, copy.size);
        call(rdram, ctx, heap_free, {copy.block});
        return;
    }
    const uint8_t vertices = header[1] & 0x7F;
    const int8_t triangles = int8_t(header[2]);
    // The buffers first, so a heap without room leaves the record untouched.
    uint32_t vtx = 0, tri = 0, mat = 0;
    bool room = true;
    if (int8_t(vertices) > 0) room = (vtx = heap_take(rdram, ctx, 16u * vertices)) != 0;
    if (room && triangles > 0) {
        room = (tri = heap_take(rdram, ctx, (uint32_t(uint8_t(triangles)) & 0xFEu) * 4 + 40)) != 0 &&
               (mat = heap_take(rdram, ctx, mr::kMaterialBytes)) != 0;
    }
    if (!room) {
        std::fprintf(stderr, "[krv][model] file %u not loaded: the heap has no room for its buffers\n", index);
        for (uint32_t b : {mat, tri, vtx, copy.block})
            if (b != 0) call(rdram, ctx, heap_free, {b});
        return;
    }
    rdram_write_u8(rdram, rec + mr::lit, header[1] & 0x80);
    rdram_write_u8(rdram, copy.block + 1, vertices);
    rdram_write_u8(rdram, rec + mr::loaded, 1);
    rdram_write_u8(rdram, rec + mr::vtx_count, vertices);
    rdram_write_u8(rdram, rec + mr::tri_count, header[2]);
    rdram_write_u8(rdram, rec + mr::lead_count, header[3] >> 4);
    rdram_write_u8(rdram, rec + mr::middle_count, header[3] & 0x0F);
    if (vtx != 0) {
        rdram_write_u32(rdram, rec + mr::vertices, vtx);
        call(rdram, ctx, model_convert_vertices, {vtx, copy.block});
    }
    if (tri != 0) {
        rdram_write_u32(rdram, rec + mr::triangles, tri);
        rdram_write_u32(rdram, rec + mr::material, mat);
        call(rdram, ctx, model_build_triangle_list, {rec, copy.block});
        call(rdram, ctx, model_build_material_list, {rec});
    }
    call(rdram, ctx, heap_free, {copy.block});
}

// (record): bytes 0..5 and the seven words from +0x0C; the lit flag and the texture
// size stay.
void game::model_clear::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0);
    for (uint32_t i = 0; i < 6; ++i) rdram_write_u8(rdram, rec + i, 0);
    for (uint32_t off = mr::vertices; off <= mr::middle_rec; off += 4) rdram_write_u32(rdram, rec + off, 0);
}

// (record, asset index as a signed 16-bit value)
void game::model_load::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, model_load_asset, {gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1) & 0xFFFFu});
}

namespace game {
// The cull test of a model of fewer than 9 vertices: its slots first .. first + count.
void emit_cull_test(uint8_t* rdram, uint32_t& p, uint32_t rec) {
    const int32_t count = rdram_read_s8(rdram, rec + mr::vtx_count);
    if (rdram_read_u32(rdram, rec + mr::vertices) == 0 || count >= 9) return;
    const int32_t first = rdram_read_s8(rdram, rec + mr::first_slot);
    emit(rdram, p, 0xBE000000 | (uint32_t(2 * first) & 0xFFFFu), uint32_t(2 * (first + count)) & 0xFFFFu);
}

// A branch to the record's triangle list, or the end when it has none.
void emit_triangles_or_end(uint8_t* rdram, uint32_t& p, uint32_t rec) {
    const uint32_t tri = rdram_read_u32(rdram, rec + mr::triangles);
    if (tri != 0)
        emit(rdram, p, 0x06010000, phys(tri));
    else
        emit(rdram, p, kEndDl, 0);
}
} // namespace game

// (record)
void game::model_build_material_list::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0);
    uint32_t p = rdram_read_u32(rdram, rec + mr::material);
    emit_cull_test(rdram, p, rec);
    emit(rdram, p, 0xB900031D, 0x0F0A4000);
    emit(rdram, p, 0xFC45FE8B, 0xFFFFF9FC);
    emit_triangles_or_end(rdram, p, rec);
}

// (record)
void game::model_free_buffers::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0);
    if (rdram_read_u8(rdram, rec + mr::loaded) == 0) return release_unloaded_textures(rdram, ctx, rec);
    rdram_write_u8(rdram, rec + mr::loaded, 0);
    for (uint32_t off : {mr::vertices, mr::material, mr::triangles, mr::texture, mr::palette})
        heap_release_word(rdram, ctx, rec + off);
}
