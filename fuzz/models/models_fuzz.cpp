// The input as a model, texture and picture file of the archive: each is refused or its
// routines run within their buffers. Guard bytes after every buffer must stay as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "../game_fuzz.hpp"
#include "../main_segment.hpp"
#include "main/game/core.hpp"
#include "translated/game_assets.hpp"
#include "zarn/rdram.hpp"

namespace {

using namespace game;
namespace mr = game::model_rec;

// The spacing sets the limits: a file of at most 0x10000 bytes ends well before kVtx, 127 vertices
// take 2032 bytes of the room before kTri, and 127 triangles take 544 of the 4096 before kList.
constexpr uint32_t kFile = 0x80100000, kVtx = 0x80120000, kTri = 0x80130000, kList = 0x80131000;
constexpr uint32_t kRec = 0x80132000, kPal = 0x80133000, kNode = 0x80134000, kPool = 0x80140000;
using namespace game_fuzz;

// The guard starts at the first byte after the file, so a routine that writes past its end shows
// up in a later check_guard.
void plant(uint8_t* rdram, std::span<const uint8_t> file) {
    for (size_t i = 0; i < file.size(); ++i) rdram_write_u8(rdram, kFile + uint32_t(i), file[i]);
    guard(rdram, kFile + uint32_t(file.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (game_fuzz::register_main_segment(), true);
    (void)registered;
    uint8_t* rdram = fresh_rdram();
    RegisterContext ctx = fresh_context();
    // The lower limit lets the header be read in full; the upper one keeps the planted file and
    // its guard clear of kVtx.
    if (rdram == nullptr || size < translated::assets::kHeaderBytes || size > 0x10000) return 0;
    const std::span<const uint8_t> file(data, size);
    const translated::assets::Header header(data, translated::assets::kHeaderBytes);

    if (translated::assets::check_model(header, size) == nullptr) {
        plant(rdram, file);
        // Only the low seven bits count: 0x85 gives 5 vertices of 16 bytes, which puts the guard
        // at kVtx + 80. With zero it sits at kVtx itself, so the conversion may write nothing.
        const uint32_t vertices = data[1] & 0x7Fu;
        // Read as signed, so 0x80 and above are negative and, like zero, skip the triangle list.
        const int8_t triangles = int8_t(data[2]);
        rdram_write_u8(rdram, kFile + 1, uint8_t(vertices)); // as the loader leaves it
        guard(rdram, kVtx + 16 * vertices);
        run(rdram, &ctx, model_convert_vertices, {kVtx, kFile});
        check_guard(rdram, kVtx + 16 * vertices);
        if (triangles > 0) {
            // Eight bytes for each pair of triangles plus a fixed 40. Both 4 and 5 triangles give
            // 16 + 40 = 56, so an odd last one must fit within the fixed part.
            const uint32_t bytes = (uint32_t(triangles) & 0xFEu) * 4 + 40;
            rdram_write_u32(rdram, kRec + mr::triangles, kTri);
            guard(rdram, kTri + bytes);
            run(rdram, &ctx, model_build_triangle_list, {kRec, kFile});
            check_guard(rdram, kTri + bytes);
        }
        check_guard(rdram, kFile + uint32_t(size));
    }

    if (translated::assets::check_texture(header, size) == nullptr) {
        // Planted afresh, since the model branch, if it ran, has changed byte 1.
        plant(rdram, file);
        rdram_write_u32(rdram, kRec + mr::texture, kFile);
        rdram_write_u32(rdram, kRec + mr::palette, kPal);
        rdram_write_u32(rdram, kRec + mr::material, kList);
        rdram_write_u32(rdram, kRec + mr::vertices, kVtx);
        rdram_write_u32(rdram, kRec + mr::triangles, kTri);
        rdram_write_u8(rdram, kRec + mr::vtx_count, data[size - 1] & 0x0F);
        // Both list builders get the same material buffer through kRec, so this one guard, checked
        // after the second, covers the two.
        guard(rdram, kList + mr::kMaterialBytes);
        run(rdram, &ctx, texture_build_list, {kRec, uint32_t(data[3] & 1)});
        run(rdram, &ctx, texture_build_list_translucent, {kRec});
        check_guard(rdram, kList + mr::kMaterialBytes);
        run(rdram, &ctx, texture_mirror_x, {kFile});
        check_guard(rdram, kFile + uint32_t(size));
    }

    const bool image = translated::assets::check_image(header, size) == nullptr;
    const bool image16 = translated::assets::check_image16(header, size) == nullptr;
    if (image || image16) {
        plant(rdram, file);
        rdram_write_u32(rdram, game::data::render_rec_pool_ptr, kPool);
        rdram_write_u16(rdram, game::data::render_rec_pool_count, 0);
        rdram_write_u16(rdram, game::data::render_list_count, 0);
        // A fresh node each time, whose buffer the heap gives; the guard sits past the heap block.
        for (uint32_t i = 0; i < scene_node::kBytes; i += 4) rdram_write_u32(rdram, kNode + i, 0);
        if (image) {
            // Here kPal holds a table of file addresses rather than a palette, with both entries
            // naming the same file.
            rdram_write_u32(rdram, kPal, kFile);
            rdram_write_u32(rdram, kPal + 4, kFile);
            run(rdram, &ctx, image_node_update, {kNode, kPal, f32_bits(float(data[3])), f32_bits(float(data[4]))});
            const uint32_t buf = rdram_read_u32(rdram, kNode + scene_node::display_list);
            // The block's bytes end where the next block's header begins: nothing past 2560.
            uint32_t end = buf;
            while (rdram_read_u32(rdram, end) != 0xB8000000u) end += 8;
            // The 8 added bytes count the closing command itself: one found at buf + 2552 just
            // fits, one at buf + 2560 aborts.
            if (end + 8 > buf + 2560) std::abort();
            run(rdram, &ctx, heap_free, {buf});
        }
        if (image16) {
            // The image branch may have freed the buffer this node still points to, so the node is
            // cleared again before its next use.
            for (uint32_t i = 0; i < scene_node::kBytes; i += 4) rdram_write_u32(rdram, kNode + i, 0);
            rdram_write_u32(rdram, kPal, kFile);
            run(rdram, &ctx, image16_node_update,
                {kNode, kPal, 0, f32_bits(float(data[5])), f32_bits(-float(data[6]))});
            const uint32_t buf = rdram_read_u32(rdram, kNode + scene_node::display_list);
            uint32_t end = buf;
            while (rdram_read_u32(rdram, end) != 0xB8000000u) end += 8;
            if (end + 8 > buf + 8192) std::abort();
            run(rdram, &ctx, heap_free, {buf});
        }
    }
    return 0;
}
