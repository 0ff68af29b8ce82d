// The competition chart's lines: the slanted band joining a match's two entrants in a list, and the
// tournament bracket's legs, grey until the entrant advances along them and then red, with a red
// piece growing along the leg as the entrant's shown column moves.
#include <cstdio>

#include "../elem_geometry.hpp"
#include "../fe.hpp"
#include "../layers.hpp"
#include "../menu_state.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

using namespace game;
using namespace geometry;

namespace {

// 16 cannot be mistaken for the 0 that means an entrant, yet it still decodes: step 0 in bits
// 12..14, codes 0 and 1 in bits 8..11 and 4..7. A code without a word therefore lands at x -21,
// between entrants 0 and 1, instead of being read from a bad address.
constexpr uint32_t kNoWord = 16, kChampionCode = 15;
// The two champion values belong together: column(59) = (32 * 59 + 672) / 10 = 256. Change one and
// the other must follow, or the red piece no longer keeps pace with the drawn line.
constexpr int32_t kGrey = 128, kLit = 255, kChampionX = 59, kChampionColumn = 256;
// Winner codes lead back to entrants within a bracket's rounds; a list whose words name each
// other in a ring would recurse for ever, so the walk gives up after this many steps.
constexpr uint32_t kBracketSteps = 8;
namespace look {
// Byte offsets of six signed words. bracket_leg_colours writes them and read_look reads them back,
// so both must change with this layout and with kBytes.
constexpr uint32_t near_red = 0x00, far_red = 0x04, near_gb = 0x08, far_gb = 0x0C, growth = 0x10, grow_red = 0x14;
constexpr uint32_t kBytes = 24;
} // namespace look

// The bracket list for n entrants when its n - 1 words lie in RDRAM, else 0.
uint32_t list_for(const uint8_t* rdram, int32_t n) {
    // A bracket of n entrants has n - 1 matches, so one entrant has no list. The upper bound keeps
    // the index inside the table of list pointers.
    if (n < 2 || n > int32_t(ms::kMaxEntrants)) return 0;
    const uint32_t list = rdram_read_u32(rdram, data::bracket_lists + 4 * uint32_t(n));
    if (zarn::rdram_range_valid(list, 4u * uint32_t(n - 1))) return list;
    static bool told = false;
    told_once(told, "[krv][elements] bracket list %08X for %d entrants lies outside RDRAM; read as empty\n",
              int32_t(list), n);
    return 0;
}

// Codes below the entrant count are the entrants themselves; higher ones name matches and are
// searched for by the low four bits of each word. A word holds its own code in bits 0..3, its
// second and first feeding codes in bits 4..7 and 8..11, and its column step in bits 12..14. With
// 8 entrants, 0x1018 is match 8 at step 1, fed by entrants 0 and 1.
uint32_t find_word(const uint8_t* rdram, uint32_t code) {
    const int32_t n = entrant_count(rdram);
    // The compare is signed, so a negative code also counts as an entrant and returns 0.
    if (int32_t(code) < n) return 0;
    const uint32_t list = list_for(rdram, n);
    if (list == 0) return kNoWord;
    for (int32_t i = 0; i < n - 1; ++i) {
        const uint32_t w = rdram_read_u32(rdram, list + 4 * uint32_t(i));
        if ((w & 0xF) == code) return w;
    }
    return kNoWord;
}

// Entrants stand at x -21 and each step adds 10, so step 1 gives -11 and step 3 gives 9.
int32_t code_x(const uint8_t* rdram, uint32_t code) {
    if (int32_t(code) < entrant_count(rdram)) return -21;
    return 10 * int32_t((find_word(rdram, code) >> 12) & 7) - 21;
}

// Places an entrant by its number and a match half way between the two codes that feed it, found
// by recursion. With 8 entrants, codes 0 and 1 lie at -42 and -28, so the match they feed lies at
// -28 + (-14) / 2 = -35. Each level calls itself twice, so the step limit also bounds the work, at
// 2^8 calls on the deepest level.
int32_t code_y(const uint8_t* rdram, uint32_t code, uint32_t steps) {
    const int32_t n = entrant_count(rdram);
    if (int32_t(code) < n || steps >= kBracketSteps) {
        if (int32_t(code) >= n) {
            static bool told = false;
            told_once(told, "[krv][elements] bracket code %d does not lead back to an entrant within %d steps\n",
                      int32_t(code), int32_t(kBracketSteps));
        }
        // Entrants are 14 apart. A match code that ran out of steps takes this formula too, so the
        // walk still ends with a usable number.
        return 7 * (2 * int32_t(code) - n) + 14;
    }
    const uint32_t w = find_word(rdram, code);
    const int32_t yf = code_y(rdram, (w >> 8) & 0xF, steps + 1), ys = code_y(rdram, (w >> 4) & 0xF, steps + 1);
    return ys + (yf - ys) / 2;
}

// Turns an x into the unit of the shown columns, 32 to each step of 10: -21 gives 0, -11 gives 32
// and -1 gives 64.
int32_t column(int32_t x) { return (32 * x + 672) / 10; }

// Whether the tournament screen's current element is the bracket's own (action 0x42A).
bool bracket_selected(const uint8_t* rdram) {
    // The current index may be negative and the element array absent, so both are tested before an
    // address is formed; the element and its definition are then range-checked before each is
    // read.
    const uint32_t s = screen_at(kScreenTournament);
    const int32_t cur = rdram_read_s16(rdram, s + screen_rec::current);
    const uint32_t elements = rdram_read_u32(rdram, s + screen_rec::elements);
    if (cur < 0 || elements == 0) return false;
    const uint32_t e = elements + element_rec::kBytes * uint32_t(cur);
    if (!zarn::rdram_range_valid(e, element_rec::kBytes)) return false;
    const uint32_t def = rdram_read_u32(rdram, e + element_rec::def);
    if (!zarn::rdram_range_valid(def + element_def::action, 2)) return false;
    return rdram_read_u16(rdram, def + element_def::action) == uint16_t(act::kNextMatch);
}

// Packs RGBA with full alpha and one value for green and blue: (128, 128) is grey 0x808080FF and
// (255, 0) is bright red 0xFF0000FF.
uint32_t colour(int32_t red, int32_t gb) {
    return (uint32_t(red) & 0xFF) << 24 | (uint32_t(gb) & 0xFF) << 16 | (uint32_t(gb) & 0xFF) << 8 | 0xFF;
}

// Near is the level part of a leg, far the upright part at the match's x. Growth runs 0..63: bit 5
// says the red piece is on the upright part, the low five bits how many 32nds of that part it
// covers. Growth 0 and 32 both give f() 0, so no piece is drawn; at 32 the near part is already
// red.
struct Look {
    int32_t near_red, far_red, near_gb, far_gb, growth, grow_red;
    uint32_t near() const { return colour(near_red, near_gb); }
    uint32_t far() const { return colour(far_red, far_gb); }
    int32_t f() const { return growth & 31; }
    bool second_half() const { return (growth & 32) != 0; }
};
Look read_look(const uint8_t* rdram, uint32_t a) {
    return {rdram_read_s32(rdram, a + look::near_red), rdram_read_s32(rdram, a + look::far_red),
            rdram_read_s32(rdram, a + look::near_gb),  rdram_read_s32(rdram, a + look::far_gb),
            rdram_read_s32(rdram, a + look::growth),   rdram_read_s32(rdram, a + look::grow_red)};
}

// The colours travel through a record in RDRAM, so `a` must point at look::kBytes of reserved
// space that stays valid until read_look has copied it.
Look leg_look(uint8_t* rdram, RegisterContext* ctx, uint32_t a, uint32_t e, int32_t c0, int32_t c1) {
    call(rdram, ctx, bracket_leg_colours, {e, a, uint32_t(c0), uint32_t(c1)});
    return read_look(rdram, a);
}

// Writes vertices one after another from `at`. The number of put calls must equal the count in the
// G_VTX emitted for the block, since the load reads that many whatever was written.
struct Vertices {
    uint8_t* rdram;
    uint32_t at;
    void put(int32_t x, int32_t y, uint32_t rgba) {
        put_vertex(rdram, at, x, y, rgba);
        at += kVertexBytes;
    }
    // Fills unused slots with one repeated point. Triangles on them have no area, so a leg without
    // a growing piece shows nothing there and no stale pool data is loaded.
    void zeros(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) put(0, 0, 0xFF);
    }
};

// The row's two entrants (low 8 bits each), 0xFF where the row is not known.
void row_entrants(uint8_t* rdram, RegisterContext* ctx, uint32_t r, int32_t& e1, int32_t& e2) {
    StackFrame frame = StackFrame::with_records(ctx, 8);
    // Both words start at -1, so if the routine writes nothing the caller masks them to 0xFF. That
    // is no entrant below kMaxEntrants, and bracket_leg_colours leaves such a leg grey.
    rdram_write_u32(rdram, frame.at(0), uint32_t(-1));
    rdram_write_u32(rdram, frame.at(4), uint32_t(-1));
    call(rdram, ctx, comp_match_row_entrants, {r, frame.at(0), frame.at(4)});
    e1 = rdram_read_s32(rdram, frame.at(0));
    e2 = rdram_read_s32(rdram, frame.at(4));
}

} // namespace

// (code) -> its bracket word, 0 for an entrant, 16 for none
void bracket_find_word::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, find_word(rdram, gpr_u32(ctx, reg::a0)));
}
// (code) -> y of its point
void bracket_code_y::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(code_y(rdram, gpr_u32(ctx, reg::a0), 0)));
}
// (code) -> x of its point
void bracket_code_x::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, uint32_t(code_x(rdram, gpr_u32(ctx, reg::a0))));
}

// (entrant, look, start column, end column)
void bracket_leg_colours::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = gpr_u32(ctx, reg::a0), a = gpr_u32(ctx, reg::a1);
    const int32_t c0 = gpr_s32(ctx, reg::a2), c1 = gpr_s32(ctx, reg::a3);
    if (!zarn::rdram_range_valid(a, look::kBytes)) {
        std::fprintf(stderr, "[krv][elements] bracket_leg_colours: look %08X outside RDRAM refused\n", a);
        return;
    }
    // The starting state is a wholly grey leg with no growing piece. It stands when the entrant is
    // out of range, the bracket is not the selected element, or the entrant's column has not
    // reached the leg's start.
    Look l{kGrey, kGrey, kGrey, kGrey, 0, 0};
    // Only entrants 0..7 have a shown column.
    if (e < ms::kMaxEntrants && bracket_selected(rdram)) {
        const int32_t u = rdram_read_s16(rdram, game::data::tournament_shown_columns + 2 * e);
        if (u >= c0) {
            // Only the two sides of the current match get the bright red 255. Other entrants'
            // passed legs use 128 with no green or blue, a dark red.
            const int32_t h = (int32_t(e) == rdram_read_s32(rdram, game::data::comp_match_sides) ||
                               int32_t(e) == rdram_read_s32(rdram, game::data::comp_match_sides + 4))
                                  ? kLit
                                  : kGrey;
            // What is left of the leg, in columns. At 0 or less the entrant has passed it, and
            // both parts turn red with nothing growing.
            const int32_t d = c1 - u;
            if (d < 1) {
                l = {h, h, 0, 0, 0, 0};
            } else {
                int32_t g;
                if (d < 32) {
                    // The last 32 columns are the upright part: 31 left gives 33 and 1 left gives
                    // 63, so bit 5 is set throughout.
                    g = 64 - d;
                } else {
                    // A leg exactly one half long would divide by 0: it counts as half way.
                    const int32_t div = c1 - c0 - 32;
                    // The columns before the last 32 are scaled to 0..32 for the level part. From
                    // 0 to 64 with the entrant at 16, this is 32 * 16 / 32 = 16, half of the level
                    // part. The quotient reaches 32 just where the upright part takes over.
                    g = div == 0 ? 32 : mips_div(32 * (u - c0), div).quot;
                }
                l.growth = g;
                l.grow_red = h;
                // Once the piece has moved to the upright part, the level part behind it must stay
                // red by itself, since only one growing piece is drawn.
                if (g & 32) l.near_red = h, l.near_gb = 0;
            }
        }
    }
    // Every path past the address check writes all six words, so the caller never reads leftovers
    // from its stack frame.
    rdram_write_u32(rdram, a + look::near_red, uint32_t(l.near_red));
    rdram_write_u32(rdram, a + look::far_red, uint32_t(l.far_red));
    rdram_write_u32(rdram, a + look::near_gb, uint32_t(l.near_gb));
    rdram_write_u32(rdram, a + look::far_gb, uint32_t(l.far_gb));
    rdram_write_u32(rdram, a + look::growth, uint32_t(l.growth));
    rdram_write_u32(rdram, a + look::grow_red, uint32_t(l.grow_red));
}

// (cursor, match row)
void elem_draw_match_line::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), r = gpr_u32(ctx, reg::a1);
    int32_t e1, e2;
    row_entrants(rdram, ctx, r, e1, e2);
    // Without pool space the routine returns before touching the cursor, so no load of missing
    // vertices enters the list.
    const uint32_t v = menu_vertex_take(rdram, 4);
    if (v == 0) return;
    uint32_t c = rdram_read_u32(rdram, cursor_word);
    emit(rdram, c, g_vtx(4), phys(v));
    Vertices out{rdram, v};
    // The band is two units thick. The left end follows the first entrant at 14 per place, the
    // right end the second, counted from place 5: entrants 0 and 5 both give -15, a level band.
    // Only vertices are loaded here; the triangles come from the list called after this routine.
    out.put(-28, 14 * e1 - 15, 0xFFFFFFFFu);
    out.put(28, 14 * e2 - 85, 0xFFFFFFFFu);
    out.put(-28, 14 * e1 - 13, 0xFFFFFFFFu);
    out.put(28, 14 * e2 - 83, 0xFFFFFFFFu);
    rdram_write_u32(rdram, cursor_word, c);
}

// (cursor, match row)
void elem_draw_bracket_legs::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), r = gpr_u32(ctx, reg::a1);
    int32_t e1, e2;
    row_entrants(rdram, ctx, r, e1, e2);
    const uint32_t u1 = uint32_t(e1) & 0xFF, u2 = uint32_t(e2) & 0xFF;
    StackFrame frame = StackFrame::with_records(ctx, 2 * look::kBytes);
    const uint32_t look1 = frame.at(0), look2 = frame.at(look::kBytes);
    // Results come back unsigned, and the cast restores negative coordinates such as -21.
    auto x_of = [&](uint32_t code) { return int32_t(call(rdram, ctx, bracket_code_x, {code})); };
    auto y_of = [&](uint32_t code) { return int32_t(call(rdram, ctx, bracket_code_y, {code})); };

    // The champion row has no word of its own: it is one level line from code 15's point to x 59,
    // coloured by the first entrant alone.
    if (r >= ms::kChampionRow) {
        const int32_t xa = x_of(kChampionCode), ya = y_of(kChampionCode);
        const Look l1 = leg_look(rdram, ctx, look1, u1, column(xa), kChampionColumn);
        const uint32_t v = menu_vertex_take(rdram, 9);
        if (v == 0) return;
        uint32_t c = rdram_read_u32(rdram, cursor_word);
        emit(rdram, c, g_vtx(9), phys(v));
        Vertices out{rdram, v};
        out.put(xa - 1, ya, l1.near()), out.put(xa + 1, ya - 1, l1.near()), out.put(xa + 1, ya + 1, l1.near());
        out.put(kChampionX, ya + 1, l1.near()), out.put(kChampionX, ya - 1, l1.near());
        const uint32_t g = colour(l1.grow_red, 0);
        // There is no upright part here. From growth 32, reached at column 224, the whole line is
        // already red and the spare slots are zeroed.
        if (l1.f() != 0 && !l1.second_half()) {
            const int32_t f = l1.f();
            out.put(xa + 1, ya + 1, g), out.put(xa + 1, ya - 1, g);
            out.put(xa + 1 + (kChampionX - xa - 2) * f / 32, ya + 1, g),
                out.put(xa + 1 + (kChampionX - xa) * f / 32, ya - 1, g);
        } else {
            out.zeros(4);
        }
        rdram_write_u32(rdram, cursor_word, c);
        return;
    }

    const uint32_t list = list_for(rdram, entrant_count(rdram));
    // The list holds n - 1 words, so with 4 entrants only rows 0..2 may be read.
    if (list == 0 || int32_t(r) >= entrant_count(rdram) - 1) {
        static bool told = false;
        told_once(told, "[krv][elements] bracket row %d has no word for %d entrants; not drawn\n", int32_t(r),
                  entrant_count(rdram));
        return;
    }
    const uint32_t w = rdram_read_u32(rdram, list + 4 * r);
    const uint32_t a = (w >> 8) & 0xF, b = (w >> 4) & 0xF, m = w & 0xF;
    const int32_t xa = x_of(a), ya = y_of(a), xb = x_of(b), yb = y_of(b), xm = x_of(m), ym = y_of(m);
    const Look l1 = leg_look(rdram, ctx, look1, u1, column(xa), column(xm));
    const Look l2 = leg_look(rdram, ctx, look2, u2, column(xb), column(xm));
    // 22 is five level and four upright vertices for each leg, plus four for the growing piece.
    // All three branches at the end must fill those last four.
    const uint32_t v = menu_vertex_take(rdram, 22);
    if (v == 0) return;
    uint32_t c = rdram_read_u32(rdram, cursor_word);
    emit(rdram, c, g_vtx(22), phys(v));
    Vertices out{rdram, v};
    uint32_t k = l1.near();
    out.put(xa - 1, ya, k), out.put(xa + 1, ya - 1, k), out.put(xa + 1, ya + 1, k), out.put(xm - 1, ya + 1, k),
        out.put(xm + 1, ya - 1, k);
    k = l1.far();
    out.put(xm - 1, ya + 1, k), out.put(xm + 1, ya - 1, k), out.put(xm - 1, ym, k), out.put(xm + 1, ym - 1, k);
    k = l2.near();
    out.put(xb - 1, yb, k), out.put(xb + 1, yb - 1, k), out.put(xb + 1, yb + 1, k), out.put(xm - 1, yb - 1, k),
        out.put(xm + 1, yb + 1, k);
    k = l2.far();
    out.put(xm - 1, yb - 1, k), out.put(xm + 1, yb + 1, k), out.put(xm - 1, ym, k), out.put(xm + 1, ym + 1, k);
    // One growing piece per element; the first entrant's leg wins.
    if (l1.f() != 0) {
        const int32_t f = l1.f();
        k = colour(l1.grow_red, 0);
        if (!l1.second_half()) {
            out.put(xa + 1, ya + 1, k), out.put(xa + 1, ya - 1, k);
            // The two edges grow by different lengths, so that at 32/32 they would meet the
            // slanted corner at xm - 1 and xm + 1. With xa -21, xm -1 and f 16 they end at -20 + 9
            // = -11 and -20 + 10 = -10.
            out.put(xa + 1 + (xm - xa - 2) * f / 32, ya + 1, k), out.put(xa + 1 + (xm - xa) * f / 32, ya - 1, k);
        } else {
            out.put(xm - 1, ya + 1, k), out.put(xm + 1, ya - 1, k);
            out.put(xm - 1, ya + 1 + (ym - ya - 1) * f / 32, k), out.put(xm + 1, ya - 1 + (ym - ya) * f / 32, k);
        }
    } else if (l2.f() != 0) {
        const int32_t f = l2.f();
        k = colour(l2.grow_red, 0);
        if (!l2.second_half()) {
            out.put(xb + 1, yb + 1, k), out.put(xb + 1, yb - 1, k);
            // The second leg meets the upright line from the other side, so its corner is
            // mirrored: here the yb + 1 edge is the longer one.
            out.put(xb + 1 + (xm - xb) * f / 32, yb + 1, k), out.put(xb + 1 + (xm - xb - 2) * f / 32, yb - 1, k);
        } else {
            out.put(xm + 1, yb + 1, k), out.put(xm - 1, yb - 1, k);
            out.put(xm + 1, yb + 1 + (ym - yb - 1) * f / 32, k), out.put(xm - 1, yb - 1 + (ym - yb) * f / 32, k);
        }
    } else {
        out.zeros(4);
    }
    rdram_write_u32(rdram, cursor_word, c);
}

} // namespace frontend
