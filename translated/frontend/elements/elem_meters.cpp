// Elements drawn from plain coloured geometry: the eight-segment meter, a slot's badge with its
// row of squares, and the statistics pie whose disc is built in the vertex pool every frame.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "../elem_geometry.hpp"
#include "../fe.hpp"
#include "../layers.hpp"

namespace frontend {

using namespace game;
using namespace geometry;

namespace {

constexpr uint32_t kCombineFill0 = 0xFC51FEA3u, kCombineFill1 = 0x44FE773Bu;
constexpr uint32_t kCallDl = 0x06000000u;
constexpr uint32_t kSegments = 8, kSquares = 8;
// The badge takes its vertices and its display list from this row of the model table; the pie
// reads the same list word from the row its own definition names.
constexpr uint32_t kBadgeModel = 19, kModelListWord = 0x00;
constexpr uint32_t kPieImage = 128, kPieLoaded = 31, kPieEmpty = 6;
// The boundaries the walk takes at most: entries 0..7 (the empty chart's 360 lies in entry 7).
constexpr uint32_t kPieBoundaries = 8;
// Rim steps run while the angle is below 375, so the last one lies at 360 and closes the circle:
// 0, 15, ... 360 make 25 vertices.
constexpr int32_t kRimStep = 15, kRimEnd = 375, kFullCircle = 360;

uint32_t prim(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return (r & 0xFF) << 24 | (g & 0xFF) << 16 | (b & 0xFF) << 8 | (a & 0xFF);
}
// Template quad k: slots 4k..4k+3.
void quad(uint8_t* rdram, uint32_t& c, uint32_t k) {
    // The triangle command takes slot numbers doubled, hence the factor 2 throughout. For k = 1
    // the slots are 4 to 7 and the words come out as B10A0E0C 000A0C08: triangles 5-7-6 and 5-6-4,
    // which share the diagonal 5-6.
    const uint32_t b = 4 * k;
    emit(rdram, c, 0xB1000000u | (2 * (b + 1)) << 16 | (2 * (b + 3)) << 8 | 2 * (b + 2),
         (2 * (b + 1)) << 16 | (2 * (b + 2)) << 8 | 2 * b);
}
uint32_t rgb_row(const uint8_t* rdram, uint32_t table, uint32_t i) {
    // Rows are three packed bytes, red first. The low byte of the result stays zero so that the
    // caller can OR its own alpha in.
    const uint32_t a = table + 3 * i;
    return uint32_t(rdram_read_u8(rdram, a)) << 24 | uint32_t(rdram_read_u8(rdram, a + 1)) << 16 |
           uint32_t(rdram_read_u8(rdram, a + 2)) << 8;
}
} // namespace

// (cursor, element)
void elem_draw_segment_meter::body(uint8_t* rdram, RegisterContext* ctx) {
    // Nothing here loads vertices: the quads are drawn on whatever slots 0 to 31 already hold. Two
    // passes split the eight segments at n. With n = 3, quads 0 to 2 take the element's grey and
    // alpha, and quads 3 to 7 are black at a quarter of that alpha.
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), e = gpr_u32(ctx, reg::a1);
    uint32_t c = rdram_read_u32(rdram, cursor_word);
    const uint32_t a = rdram_read_u8(rdram, e + element_rec::alpha), l = rdram_read_u8(rdram, e + element_rec::grey);
    int32_t n = rdram_read_s8(rdram, e + element_rec::requested);
    if (n > int32_t(kSegments)) {
        // Further segments would name vertex slots past 31.
        static bool told = false;
        told_once(told, "[krv][elements] a segment meter asks for %d segments; it shows 8\n", n);
        n = kSegments;
    }
    emit(rdram, c, kPipeSync, 0);
    emit(rdram, c, kCombineFill0, kCombineFill1);
    emit(rdram, c, kSetPrim, prim(l, l, l, a));
    for (int32_t k = 0; k < n; ++k) quad(rdram, c, uint32_t(k));
    emit(rdram, c, kSetPrim, prim(0, 0, 0, a >> 2));
    // The count is a signed byte, so it can be negative; without the clamp to 0 the unsigned start
    // would be huge and no dark segment would be drawn.
    for (uint32_t k = uint32_t(std::max(n, 0)); k < kSegments; ++k) quad(rdram, c, k);
    rdram_write_u32(rdram, cursor_word, c);
}

// (cursor, element)
void elem_draw_slot_badge::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), e = gpr_u32(ctx, reg::a1);
    const uint32_t a = rdram_read_u8(rdram, e + element_rec::alpha);
    const uint32_t s = rdram_read_u16(rdram, e + element_rec::code) & 0xFF;
    uint32_t c = rdram_read_u32(rdram, cursor_word);
    bool kept = false;
    // When one of the four scratch words names this slot, no colour is emitted and the badge keeps
    // the primitive colour already in force; otherwise it is set to black.
    for (uint32_t i = 0; i < 4; ++i) kept |= rdram_read_s32(rdram, scratch_word(0) + 4 * i) == int32_t(s);
    if (!kept) emit(rdram, c, kSetPrim, prim(0, 0, 0, a));
    rdram_write_u32(rdram, cursor_word, c);
    const uint32_t p = call(rdram, ctx, slot_pad_port, {s});
    c = rdram_read_u32(rdram, cursor_word);
    const uint32_t colour = rgb_row(rdram, data::slot_pad_colours, p) | 0xFF;
    const uint32_t m = data::element_model_rec + element_model::kBytes * kBadgeModel;
    const uint32_t count = rdram_read_u16(rdram, m + element_model::count);
    // The model's count is capped at 32 because the vertex buffer has slots 0 to 31 only.
    emit(rdram, c, g_vtx(std::min<uint32_t>(count, 32)), phys(rdram_read_u32(rdram, m + element_model::vertices)));
    // These commands overwrite the colour of vertices already loaded in slots 0 to 7, so they have
    // to stand after the load and before the model's list that draws them.
    for (uint32_t v = 0; v < 8; ++v) emit(rdram, c, 0xB2100000u | 2 * v, colour);
    // Adding 0x80000000 wraps in 32 bits and strips the segment bit from the address: 0x80123456
    // becomes 0x00123456.
    emit(rdram, c, kCallDl, rdram_read_u32(rdram, m + kModelListWord) + 0x80000000u);
    uint32_t k = rdram_read_u16(rdram, e + element_rec::param2);
    if (k > kSquares) {
        // The row holds eight squares: more would name vertex slots past 31.
        static bool told = false;
        told_once(told, "[krv][elements] a slot badge asks for %d squares; it shows 8\n", int32_t(k));
        k = kSquares;
    }
    if (k != 0) {
        const uint32_t v0 = menu_vertex_take(rdram, 4 * k);
        // A full pool costs only the row of squares; the badge itself is already in the list.
        if (v0 != 0) {
            // The squares are indexed from slot 0, which the badge's vertices held until now, so
            // this load must not move ahead of the badge's list.
            emit(rdram, c, g_vtx(4 * k), phys(v0));
            for (uint32_t i = 0; i < k; ++i) {
                // Centres are 10 apart and placed for a full row of eight: square 0 at -35, square
                // 7 at 35. A shorter row therefore still starts at -35 and is not centred.
                const int32_t x = mips_trunc_w((double(int32_t(i)) - 3.5) * 10.0);
                const uint32_t rgba = rgb_row(rdram, data::slot_square_colours, i) | 0xFF;
                const uint32_t v = v0 + kVertexBytes * 4 * i;
                put_vertex(rdram, v, x - 4, -2, rgba);
                put_vertex(rdram, v + kVertexBytes, x + 4, -2, rgba);
                put_vertex(rdram, v + 2 * kVertexBytes, x - 4, 2, rgba);
                put_vertex(rdram, v + 3 * kVertexBytes, x + 4, 2, rgba);
            }
            for (uint32_t i = 0; i < k; ++i) quad(rdram, c, i);
        }
    }
    rdram_write_u32(rdram, cursor_word, c);
}

// (component) -> the component under the menu highlight pulse
void elem_pulse_component::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t x = gpr_s32(ctx, reg::a0);
    // The pulse byte becomes p = 128 to 383. Below 256 the component is scaled down, from there on
    // it moves towards 255, and it stays within 0 to 255. For x = 200, pulse 0 gives 128 * 200 /
    // 255 = 100, pulse 128 gives 200 unchanged, and pulse 255 gives 200 + 55 * 127 / 255 = 227.
    const int32_t p = int32_t(rdram_read_u8(rdram, data::menu_pulse)) + 128;
    const int32_t r = p < 256 ? mips_div(p * x, 255).quot : x + mips_div((255 - x) * (p - 256), 255).quot;
    set_result_u32(ctx, uint32_t(r));
}

// (cursor, element)
void elem_draw_pie_chart::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), e = gpr_u32(ctx, reg::a1);
    const uint32_t a = rdram_read_u8(rdram, e + element_rec::alpha);
    rdram_write_u32(rdram, data::elem_pie_frames, rdram_read_u32(rdram, data::elem_pie_frames) + 1);
    const int32_t selected = rdram_read_s16(rdram, screen_at(26) + screen_rec::current);

    // The walk: rim vertices every 15 degrees, a boundary vertex wherever a sector starts or ends.
    // It takes no boundary after the one that holds 360 (the entries after it are not the
    // screen's), and at most entries 0..7.
    struct Vertex {
        int32_t angle;
        uint32_t rgba;
    };
    // Room for 25 rim steps and 8 boundaries, with one entry to spare. Raising the boundary limit
    // or shrinking the step has to go through these constants.
    Vertex walk[1 + (kRimEnd / kRimStep) + kPieBoundaries];
    uint32_t n = 0;
    {
        int32_t ang = 0;
        uint32_t k = 0, g = rdram_read_u8(rdram, data::elem_pie_category);
        uint32_t colour = 0;
        bool boundaries = true;
        while (ang < kRimEnd) {
            const int32_t bound = rdram_read_s32(rdram, data::stats_angles + 4 * k);
            // A rim step is placed only while it lies strictly before the next boundary. On a tie
            // the boundary goes in first, and the rim vertex at the same angle then takes the new
            // sector's colour.
            if (!boundaries || ang < bound) {
                walk[n++] = {ang, colour};
                ang += kRimStep;
                continue;
            }
            const uint32_t rgb = rgb_row(rdram, data::elem_colour_table, g);
            // The selection counts from 1, so category g is selected at g + 1 and a value of 0
            // highlights nothing. The selected sector pulses at full alpha, the others get half.
            if (int32_t(g) + 1 == selected) {
                uint32_t pulsed = 0;
                for (uint32_t i = 0; i < 3; ++i) {
                    const uint32_t x = (rgb >> (24 - 8 * i)) & 0xFF;
                    pulsed |= (call(rdram, ctx, elem_pulse_component, {x}) & 0xFF) << (24 - 8 * i);
                }
                colour = pulsed | a;
            } else {
                colour = rgb | (a >> 1);
            }
            ++k;
            // A zero in entry 6 marks the empty chart. The vertex about to be stored is recoloured
            // from row 6 and the walk jumps to entry 7, so the rim up to that boundary has a
            // single colour.
            if (k == kPieEmpty && rdram_read_s32(rdram, data::stats_angles + 4 * kPieEmpty) == 0) {
                colour = rgb_row(rdram, data::elem_colour_table, kPieEmpty) | (a >> 1);
                g = kPieEmpty;
                k = kPieEmpty + 1;
            } else {
                g = rdram_read_u8(rdram, data::elem_pie_category + k);
            }
            walk[n++] = {bound, colour};
            if (bound >= kFullCircle || k >= kPieBoundaries) boundaries = false;
        }
    }
    uint32_t c = rdram_read_u32(rdram, cursor_word);
    // The load takes 31 vertices: the pool gives at least that many, so none lies outside it.
    const uint32_t pool = menu_vertex_take(rdram, std::max(n + 1, kPieLoaded));
    if (pool != 0) {
        emit(rdram, c, g_vtx(kPieLoaded), phys(pool));
        // Slot 0 is the hub of the disc, which is why walk entry i goes to pool vertex i + 1.
        put_vertex(rdram, pool, 0, 0, 0x0000FFFFu);
        const double factor = read_f64(rdram, data::pie_angle_factor),
                     divisor = read_f64(rdram, data::pie_angle_divisor);
        for (uint32_t i = 0; i < n; ++i) {
            const float t = float(double(walk[i].angle) * factor / divisor);
            // Sine gives x and negated cosine gives y, so angle 0 lies at (0, -40) and growing
            // angles first move towards positive x.
            const float s = call_f32(rdram, ctx, sdk::gu_sinf, t), co = call_f32(rdram, ctx, sdk::gu_cosf, t);
            put_vertex(rdram, pool + kVertexBytes * (i + 1), mips_trunc_w(double(s) * 40.0),
                       -mips_trunc_w(double(co) * 40.0), walk[i].rgba);
        }
        const uint32_t def = rdram_read_u32(rdram, e + element_rec::def);
        const uint32_t m =
            data::element_model_rec + element_model::kBytes * rdram_read_u8(rdram, def + element_def::model);
        emit(rdram, c, kCallDl, phys(rdram_read_u32(rdram, m + kModelListWord)));
    }
    // The image load appends through the cursor word, so the local cursor is stored before it and
    // read again after it; otherwise one side would overwrite the other's commands.
    rdram_write_u32(rdram, cursor_word, c);
    {
        StackFrame frame(ctx, 0x20);
        call(rdram, ctx, sprite_load_ci, {cursor_word, kPieImage});
    }
    c = rdram_read_u32(rdram, cursor_word);
    emit(rdram, c, kCallDl, phys(data::pie_overlay_dl));
    emit(rdram, c, kEndDl, 0);
    rdram_write_u32(rdram, cursor_word, c);
}

} // namespace frontend
