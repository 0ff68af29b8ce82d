// The grid text panel: one text image of up to 84 rows wrapped over the element's model in six
// bands, on a backing quad, with a cell cursor whose corner colours cycle: an inner box under the
// text and a ring over it.
#include "../elem_geometry.hpp"
#include "../fe.hpp"

namespace frontend {

using namespace game;
using namespace geometry;

namespace {

constexpr uint32_t kCombine0 = 0xFC51FEA3u, kCombine1 = 0x44FE773Bu;
constexpr uint32_t kTextFlags = 0x88, kBands = 6;
constexpr int32_t kLastColumn = 14;
// The most the panel appends: box, six bands of nine, the ring, and the text set-up.
constexpr uint32_t kPanelRoom = 96;
namespace text_image {
constexpr uint32_t pixels = 0x04, row_width = 0x0C;
}

uint32_t prim(uint32_t l, uint32_t a) { return (l & 0xFF) << 24 | (l & 0xFF) << 16 | (l & 0xFF) << 8 | (a & 0xFF); }

} // namespace

// (cursor, element)
void elem_draw_grid_text::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), e = gpr_u32(ctx, reg::a1);
    const uint32_t a = rdram_read_u8(rdram, e + element_rec::alpha), l = rdram_read_u8(rdram, e + element_rec::grey);
    const uint32_t code = rdram_read_u16(rdram, e + element_rec::code),
                   param = rdram_read_u16(rdram, e + element_rec::param2);
    const bool table = (code & 0x80) != 0;

    const uint32_t v = rdram_read_u32(rdram, data::elem_grid_cycle) + 8;
    rdram_write_u32(rdram, data::elem_grid_cycle, v);
    uint32_t b[12];
    for (uint32_t i = 0; i < 12; ++i) {
        const uint32_t w = v + 0x50 * i;
        b[i] = (w & 0x100) ? (w & 0xFF) : 0xFF - (w & 0xFF);
    }

    uint32_t c = rdram_read_u32(rdram, cursor_word);
    if (!room_for(rdram, c, kPanelRoom)) return;
    emit(rdram, c, kPipeSync, 0);
    emit(rdram, c, kCombine0, kCombine1);
    emit(rdram, c, kSetPrim, a >> 1);
    emit(rdram, c, 0xB11E2220u, 0x001E201Cu);

    const int32_t k = rdram_read_s32(rdram, scratch_word(0));
    bool box = false;
    if (k <= kLastColumn) {
        const int32_t g = table ? 2 * k - 4 : 2 * k - 6 + (k >= 5) + (k >= 10);
        const int32_t x = 6 * g - 1, y = 12 * rdram_read_s32(rdram, scratch_word(1));
        const uint32_t pool = menu_vertex_take(rdram, 8);
        if (pool != 0) {
            box = true;
            emit(rdram, c, kSetPrim, prim(l, a));
            emit(rdram, c, 0x0428207Fu, phys(pool));
            auto shade = [&](uint32_t i) {
                return (0x80 + (b[i] >> 1)) << 24 | (0x80 + (b[i + 4] >> 1)) << 16 | (0x80 + (b[i + 8] >> 1)) << 8 |
                       0xFF;
            };
            const int32_t dx[8] = {-6, 6, -6, 6, -7, 7, -7, 7}, dy[8] = {-5, -5, 5, 5, -8, -8, 8, 8};
            // Corners 20, 21, 22, 23 take phases 0, 1, 3, 2: the colours travel round the box.
            const uint32_t phase[4] = {0, 1, 3, 2};
            for (uint32_t s = 0; s < 8; ++s)
                put_vertex(rdram, pool + kVertexBytes * s, x + dx[s], y + dy[s], shade(phase[s & 3]));
            emit(rdram, c, 0xB12A2E2Cu, 0x002A2C28u);
        }
    }

    emit(rdram, c, kSetPrim, a);
    const uint32_t word = call(rdram, ctx, text_code_string, {code & 0xFF, param});
    const uint32_t image = call(rdram, ctx, img_cache_get, {word, kTextFlags});
    // Without the text image nothing of this call is kept (the cycle and the pool have advanced).
    if (image == 0) return;
    rdram_write_u32(rdram, cursor_word, c);
    call(rdram, ctx, game::gfx_load_tlut16, {cursor_word});
    c = rdram_read_u32(rdram, cursor_word);
    const uint32_t pixels = rdram_read_u32(rdram, image + text_image::pixels);
    const uint32_t width = uint32_t(int32_t(rdram_read_s16(rdram, image + text_image::row_width)));
    for (uint32_t band = 0; band < kBands; ++band) {
        const uint32_t t = 56 * band;
        emit(rdram, c, kPipeSync, 0);
        emit(rdram, c, 0xFD480000u | (((width >> 1) - 1) & 0xFFF), pixels);
        emit(rdram, c, 0xF5482000u, 0x07000000u);
        emit(rdram, c, kLoadSync, 0);
        emit(rdram, c, 0xF4000000u | t, 0x071FE000u | (t + 56));
        emit(rdram, c, kPipeSync, 0);
        emit(rdram, c, 0xF5402000u, 0);
        emit(rdram, c, 0xF2000000u | t, 0x003FC000u | (t + 56));
        emit(rdram, c, 0xB1000000u | (4 * band + 2) << 16 | (4 * band + 6) << 8 | (4 * band + 4),
             (4 * band + 2) << 16 | (4 * band + 4) << 8 | 4 * band);
    }
    // The ring lies on the box's vertices: without them (a full pool) it is left out too.
    if (box && rdram_read_s32(rdram, scratch_word(0)) <= kLastColumn) {
        emit(rdram, c, kSetPrim, prim(l, a));
        emit(rdram, c, kPipeSync, 0);
        emit(rdram, c, kCombine0, kCombine1);
        emit(rdram, c, 0xB1322A28u, 0x00322830u);
        emit(rdram, c, 0xB132362Eu, 0x00322E2Au);
        emit(rdram, c, 0xB12E3634u, 0x002E342Cu);
        emit(rdram, c, 0xB1282C34u, 0x00283430u);
    }
    rdram_write_u32(rdram, cursor_word, c);
}

} // namespace frontend
