// The league results grid: an N x N grid of shaded cells with the result icon of each pairing on
// top, built in two passes over the same pool vertices, and the single-cell variants that show
// the current pairing's two cells while its result is brought in.
#include <cstdio>

#include "../elem_geometry.hpp"
#include "../fe.hpp"
#include "../menu_state.hpp"

namespace frontend {

using namespace game;
using namespace geometry;

namespace {

// Flags of element 34 of the league screen: while it is shown the grid leaves the pairing out.
constexpr uint32_t kBlockingFlags = 34 * element_rec::kBytes + element_rec::flags;
constexpr uint32_t kFill0 = 0xFC51FEA3u, kFill1 = 0x44FE773Bu, kTexel0 = 0xFC5196A3u, kTexel1 = 0x112CFE7Fu;
constexpr uint32_t kQuad0a = 0xB1020604u, kQuad0b = 0x00020400u, kQuad1a = 0xB10A0E0Cu, kQuad1b = 0x000A0C08u;
constexpr uint32_t kIconImage = 88, kBandRows = 32, kCellTexel = 0x3E0;
constexpr int32_t kGridMax = 8, kCell = 14;
// The most a grid of n x n cells appends: per cell a colour pair, a load and a quad in each pass,
// and a band load (counted generously) in the second; the two single cells append their two quads
// with two band loads.
constexpr uint32_t kBandLoadRoom = 16, kSingleCellsRoom = 10 + 2 * kBandLoadRoom;
constexpr uint32_t grid_room(int32_t n) { return 4 + uint32_t(n * n) * (8 + kBandLoadRoom); }

uint32_t level_at(const uint8_t* rdram, int32_t i, int32_t j) {
    return rdram_read_u16(rdram, data::league_grid_levels + 16 * uint32_t(i) + 2 * uint32_t(j));
}
// The side of a pairing as a grid index, or -1 off the grid.
int32_t side(const uint8_t* rdram, uint32_t word) { return rdram_read_s32(rdram, word); }

void level_colour(uint8_t* rdram, uint32_t& c, uint32_t v, uint32_t alpha) {
    uint32_t g;
    if (v < 0x100) {
        emit(rdram, c, kSetEnv, 0x000000FFu);
        g = 0xFF - v;
    } else {
        emit(rdram, c, kSetEnv, 0xFFFFFFFFu);
        g = v & 0xFF;
    }
    emit(rdram, c, kSetPrim, g << 24 | g << 16 | g << 8 | (alpha & 0xFF));
}

// N as the tables hold it: above 8 the grid shows 8.
int32_t grid_size(const uint8_t* rdram) {
    const int32_t n = rdram_read_s16(rdram, game::data::comp_entrant_count);
    if (n <= kGridMax) return n;
    static bool told = false;
    told_once(told, "[krv][elements] a league of %d entrants; the grid shows 8\n", n);
    return kGridMax;
}

} // namespace

// (level)
void elem_league_grid_set_levels::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint16_t level = uint16_t(gpr_u32(ctx, reg::a0));
    const int32_t n = grid_size(rdram), a = side(rdram, game::data::comp_match_sides),
                  b = side(rdram, game::data::comp_match_sides + 4);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j)
            rdram_write_u16(rdram, data::league_grid_levels + 16 * uint32_t(i) + 2 * uint32_t(j),
                            i == a && (b < 0 || j == b) ? level : uint16_t(0xFF));
}

// (cursor, element)
void elem_draw_league_grid::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), e = gpr_u32(ctx, reg::a1);
    const uint32_t alpha = rdram_read_u8(rdram, e + element_rec::alpha);
    const uint32_t variant = rdram_read_u16(rdram, e + element_rec::code) & 0xFF;
    const int32_t a = side(rdram, game::data::comp_match_sides), b = side(rdram, game::data::comp_match_sides + 4);
    uint32_t c = rdram_read_u32(rdram, cursor_word);
    if (!room_for(rdram, c, variant != 0 ? kSingleCellsRoom : grid_room(grid_size(rdram)))) return;
    auto load_band = [&](uint32_t band) {
        rdram_write_u32(rdram, cursor_word, c);
        call(rdram, ctx, sprite_load_ci_rows, {cursor_word, kBandRows * band, kBandRows, kIconImage});
        c = rdram_read_u32(rdram, cursor_word);
    };
    emit(rdram, c, kPipeSync, 0);
    emit(rdram, c, kFill0, kFill1);

    if (variant != 0) {
        const bool on_grid = a >= 0 && a < kGridMax && b >= 0 && b < kGridMax;
        const uint32_t v = !on_grid ? 0xFFu : variant == 1 ? level_at(rdram, a, b) : level_at(rdram, b, a);
        level_colour(rdram, c, v, alpha);
        emit(rdram, c, kQuad0a, kQuad0b);
        emit(rdram, c, kQuad1a, kQuad1b);
        emit(rdram, c, kPipeSync, 0);
        emit(rdram, c, kTexel0, kTexel1);
        const uint32_t bands = rdram_read_u16(rdram, e + element_rec::param2);
        load_band(bands & 3);
        emit(rdram, c, kQuad0a, kQuad0b);
        load_band((bands >> 4) & 3);
        emit(rdram, c, kQuad1a, kQuad1b);
        rdram_write_u32(rdram, cursor_word, c);
        return;
    }

    const uint32_t elements = rdram_read_u32(rdram, screen_at(15) + screen_rec::elements);
    const bool hide_pair = (rdram_read_u16(rdram, elements + kBlockingFlags) & kElHidden) == 0;
    const int32_t n = grid_size(rdram);
    auto skipped = [&](int32_t i, int32_t j) { return hide_pair && ((i == a && j == b) || (i == b && j == a)); };
    int64_t last_level = -1;
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            if (skipped(i, j)) continue;
            const uint32_t v = level_at(rdram, i, j);
            if (i == a && j == b) {
                level_colour(rdram, c, v, alpha);
                last_level = -1;
            } else if (int64_t(v) != last_level) {
                level_colour(rdram, c, v, alpha >> 1);
                last_level = v;
            }
            const bool odd = ((i ^ j) & 1) != 0;
            const uint32_t bright = odd ? 0xFF : 0x80, dark = odd ? 0x40 : 0x00;
            const uint32_t pool = menu_vertex_take(rdram, 4);
            rdram_write_u32(rdram, data::league_grid_vtx + 32 * uint32_t(i) + 4 * uint32_t(j), pool);
            if (pool == 0) continue;
            emit(rdram, c, 0x0400103Fu, phys(pool));
            const int32_t x = kCell * j, y = kCell * i;
            auto grey = [](uint32_t g) { return g << 24 | g << 16 | g << 8 | 0xFF; };
            put_vertex(rdram, pool, x - 7, y - 7, grey(dark));
            put_vertex(rdram, pool + 16, x + 7, y - 7, grey(bright));
            put_vertex(rdram, pool + 32, x - 7, y + 7, grey(bright));
            put_vertex(rdram, pool + 48, x + 7, y + 7, grey(dark));
            rdram_write_u16(rdram, pool + 16 + 8, kCellTexel);
            rdram_write_u16(rdram, pool + 32 + 10, kCellTexel);
            rdram_write_u16(rdram, pool + 48 + 8, kCellTexel);
            rdram_write_u16(rdram, pool + 48 + 10, kCellTexel);
            emit(rdram, c, kQuad0a, kQuad0b);
        }
    }
    emit(rdram, c, kPipeSync, 0);
    emit(rdram, c, kTexel0, kTexel1);
    int32_t last_band = -1;
    last_level = -1;
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            if (skipped(i, j)) continue;
            const int32_t result = int32_t(call(rdram, ctx, league_match_result, {uint32_t(j), uint32_t(i)}));
            if (result == 0) continue;
            const uint32_t pool = rdram_read_u32(rdram, data::league_grid_vtx + 32 * uint32_t(i) + 4 * uint32_t(j));
            if (pool == 0) continue; // no room in pass 1: no vertices to draw on
            if (result != last_band) {
                load_band(uint32_t(result));
                last_band = result;
            }
            const uint32_t v = level_at(rdram, i, j);
            if (int64_t(v) != last_level) {
                level_colour(rdram, c, v, alpha);
                last_level = v;
            }
            emit(rdram, c, 0x0400103Fu, phys(pool));
            emit(rdram, c, kQuad0a, kQuad0b);
        }
    }
    rdram_write_u32(rdram, cursor_word, c);
}

} // namespace frontend
