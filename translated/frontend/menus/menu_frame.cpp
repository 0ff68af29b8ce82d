// The menu phase: its set-up and release, and the menu frame: the highlight pulse, a fresh
// display-list half, the screen logic, the walk over the screens animating and drawing their
// elements, the leave transition and fade, the 2-D frame and header, the settled layers, and the
// frame result.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "../../main/sdk/sdk.hpp"
#include "../fe.hpp"

namespace frontend {

using namespace game;

namespace {

namespace placement {
// Seven 32-bit floats, so 7 x 4 = 28 bytes. The walk over the screens keeps one such record in its
// stack frame: elem_visual_update fills it and elem_draw reads it straight afterwards.
constexpr uint32_t x = 0x00, y = 0x04, z = 0x08, rx = 0x0C, ry = 0x10, rz = 0x14, scale = 0x18;
constexpr uint32_t kBytes = 28;
} // namespace placement

// Update flags of elem_visual_update.
constexpr uint32_t kOnCurrentScreen = 1, kIsCurrent = 2, kSettled = 4, kLinkedCurrent = 8;

uint32_t def_of(const uint8_t* rdram, uint32_t el) { return rdram_read_u32(rdram, el + element_rec::def); }
uint16_t el_flags(const uint8_t* rdram, uint32_t el) { return rdram_read_u16(rdram, el + element_rec::flags); }
void set_el_flags(uint8_t* rdram, uint32_t el, uint16_t f) { rdram_write_u16(rdram, el + element_rec::flags, f); }

// An element record or a placement by its field offsets. The game keeps both word-aligned, and
// such a record, ending before the address space wraps, has every field at a fixed host offset
// from one pointer (where a halfword or byte sits within its word does not depend on the base
// then): the routines that touch them most take that path, and any other base RdramRecord.
struct HostRecord {
    // Host address of the record's first byte inside rdram. The struct owns nothing, so a copy
    // refers to the same record.
    uint8_t* host;

    // Both conditions must hold before at() is used. The sum is made in 64 bits, so a record near
    // the top of the address space cannot wrap round and seem to fit.
    static bool fits(uint32_t base, uint32_t bytes) {
        return (base & 3) == 0 && uint64_t(rdram_offset(base)) + bytes <= 0x100000000ull;
    }
    static HostRecord at(uint8_t* rdram, uint32_t base) { return {rdram + rdram_offset(base)}; }
    uint32_t u32(uint32_t off) const {
        uint32_t v;
        std::memcpy(&v, host + off, 4);
        return v;
    }
    int32_t s32(uint32_t off) const { return int32_t(u32(off)); }
    // Words are kept in host order, so the two halfwords of a word are swapped: the one at offset
    // 2 is read from host + 0 and the one at offset 0 from host + 2. This only works from a
    // word-aligned base.
    uint16_t u16(uint32_t off) const {
        uint16_t v;
        std::memcpy(&v, host + (off ^ 2), 2);
        return v;
    }
    int16_t s16(uint32_t off) const { return int16_t(u16(off)); }
    // Bytes run backwards within their word, hence the XOR with 3: offset 5 is read from host + 6.
    uint8_t u8(uint32_t off) const { return host[off ^ 3]; }
    int8_t s8(uint32_t off) const { return int8_t(u8(off)); }
    float f32(uint32_t off) const { return bits_f32(u32(off)); }
    // The setters are const because they change the memory pointed at and not the struct. That
    // lets the templates take their records as const Rec, for this type and for RdramRecord alike.
    void set32(uint32_t off, uint32_t v) const { std::memcpy(host + off, &v, 4); }
    void set16(uint32_t off, uint16_t v) const { std::memcpy(host + (off ^ 2), &v, 2); }
    void set8(uint32_t off, uint8_t v) const { host[off ^ 3] = v; }
    void set_f32(uint32_t off, float v) const { set32(off, f32_bits(v)); }
};
// Every model an 8-bit number reaches lies in the cached window: every model takes the host path.
static_assert(data::element_model_rec % 4 == 0 &&
              uint64_t(data::element_model_rec - 0x80000000u) + 256u * element_model::kBytes <= 0x100000000ull);
static_assert(data::element_model_rec.end() == data::bracket_lists);

// Hides or shows an element through bit 0x80 in the first word of the render record its scene node
// points to. The word is read, changed and written back, so its other bits survive.
template <class Rec>
void set_render_hidden(uint8_t* rdram, const Rec& E, bool hidden) {
    // A node without a render record has nothing to hide, and stopping here keeps the write below
    // away from address 0.
    const uint32_t rec = E.u32(element_rec::node + scene_node::first_rec);
    if (rec == 0) return;
    const uint32_t w = rdram_read_u32(rdram, rec);
    rdram_write_u32(rdram, rec, hidden ? (w | 0x80) : (w & ~0x80u));
}
// The same for callers that hold only the element's address, such as menu_hide_settled_screen.
void set_render_hidden(uint8_t* rdram, uint32_t el, bool hidden) {
    set_render_hidden(rdram, RdramRecord{rdram, el}, hidden);
}

// The elements of a screen that lie inside the pool (a definition may ask for more than it holds).
uint32_t screen_element_count(const uint8_t* rdram, uint32_t s) {
    const uint32_t d = rdram_read_u32(rdram, s + screen_rec::def);
    const uint32_t count = screen_def_element_count(rdram, d);
    const uint32_t pool = rdram_read_u32(rdram, data::menu_element_pool);
    const uint32_t first = rdram_read_u32(rdram, s + screen_rec::elements);
    // One past the last record of the pool, against which the definition's count is clipped. If a
    // screen's first element is three records before this end and its definition asks for five,
    // the result is 3.
    const uint32_t end = pool + element_rec::kBytes * kPoolCapacity;
    // The checks come before the subtraction below, which is unsigned and would give a huge count
    // for a start beyond the end. Callers loop up to the result, so 0 makes them skip the screen.
    if (pool == 0 || first < pool || first >= end) return 0;
    return std::min(count, (end - first) / element_rec::kBytes);
}

// Whether el is one of the element records built (a screen without elements, or a current index
// past its elements, names a pool record that holds no element).
bool is_built_element(const uint8_t* rdram, uint32_t el) {
    // An address passes when it lies at or above the pool, on a record boundary, and its index is
    // below the number of elements built. The order matters: el - pool means something only once
    // el < pool is ruled out.
    const uint32_t pool = rdram_read_u32(rdram, data::menu_element_pool);
    if (pool == 0 || el < pool || (el - pool) % element_rec::kBytes != 0) return false;
    return (el - pool) / element_rec::kBytes < rdram_read_u16(rdram, data::menu_element_count);
}

// The frame tests this once and skips its drawing steps when it fails. menu_phase_init stores all
// three addresses or zeroes them, so a failed set-up is recognised here.
bool menu_buffers_ready(const uint8_t* rdram) {
    return rdram_read_u32(rdram, data::menu_dl_buffer) != 0 && rdram_read_u32(rdram, data::fe_vertex_pool) != 0 &&
           rdram_read_u32(rdram, data::menu_element_pool) != 0;
}

// The value crosses the call as register bits: a negative v is sign-extended to 32 bits first, and
// the answer is turned back into a signed number.
int32_t scale_value(uint8_t* rdram, RegisterContext* ctx, uint32_t el, int32_t v) {
    return int32_t(call(rdram, ctx, elem_scale_value, {el, uint32_t(v)}));
}

// Whether [a, a + n) and [b, b + m) share a byte (addresses wrap as the game's do).
bool ranges_meet(uint32_t a, uint32_t n, uint32_t b, uint32_t m) { return a - b < m || b - a < n; }

// The element update's requested and target values in the element's unit, asked of
// elem_scale_value where a rule needs them: an element at rest or invisible needs one or neither.
// The routine writes nothing and reads only the element's definition pointer and that
// definition's unit byte, so a later answer is the one the start of the update would have had,
// unless the update's own writes (the element and the placement) reach those; then, and before
// any other call on the way, both are asked at once, in the routine's order.
class ScaledValues {
public:
    // The three tests cover the update's own writes reaching what elem_scale_value reads: the unit
    // byte inside the element, the unit byte inside the placement, or the element's definition
    // pointer inside the placement. If one holds, both answers are fetched now, before the first
    // write.
    ScaledValues(uint8_t* rdram, RegisterContext* ctx, uint32_t e, uint32_t p, uint32_t def, int8_t requested,
                 int8_t target)
        : rdram_(rdram), ctx_(ctx), e_(e), requested_(requested), target_(target) {
        if (ranges_meet(def + element_def::unit, 1, e, element_rec::kBytes) ||
            ranges_meet(def + element_def::unit, 1, p, placement::kBytes) ||
            ranges_meet(e + element_rec::def, 4, p, placement::kBytes))
            settle();
    }
    // The requested value, scaled. The first call asks the routine and later ones return the kept
    // answer, so a frame pays for it at most once.
    int32_t current() {
        if (!have_current_) current_ = scale_value(rdram_, ctx_, e_, requested_), have_current_ = true;
        return current_;
    }
    // Calls current() first, so that the routine is asked for the requested value before the
    // target, whichever of the two a rule needs.
    int32_t target() {
        current();
        if (!have_target_) target_value_ = scale_value(rdram_, ctx_, e_, target_), have_target_ = true;
        return target_value_;
    }
    // Fetches whatever is still open. The update does this before it calls a routine that may
    // change the records, so that the answers still belong to the start of the update.
    void settle() { target(); }

private:
    uint8_t* rdram_;
    RegisterContext* ctx_;
    uint32_t e_;
    // Copies taken when the update starts. Writing the record's requested or target field later in
    // the same update does not change what current() and target() answer.
    int8_t requested_, target_;
    bool have_current_ = false, have_target_ = false;
    int32_t current_ = 0, target_value_ = 0;
};

// Whether the cursor is idle: anim_start_transition asked with -1 answers 0 when no track runs.
bool camera_idle(uint8_t* rdram, RegisterContext* ctx) {
    return int32_t(call(rdram, ctx, anim_start_transition, {uint32_t(-1), uint32_t(-1)})) == 0;
}

} // namespace

namespace {
// Inlined into the element draw, which asks for every element.
__attribute__((always_inline)) inline uint32_t dl_limit(const uint8_t* rdram, uint32_t at) {
    // Gives the end of the half being built when the cursor lies in it, and 0 otherwise. Callers
    // must treat 0 as no room, since it also stands for a missing buffer.
    const uint32_t buffer = rdram_read_u32(rdram, data::menu_dl_buffer);
    if (buffer == 0) return 0;
    // Masking with 1 keeps the half number to 0 or 1, so the range cannot leave the two halves.
    const uint32_t start = buffer + kDlHalfBytes * (rdram_read_u32(rdram, data::menu_dl_half) & 1),
                   limit = start + kDlHalfBytes;
    // A cursor equal to the limit still belongs to the half: that is a completely full half, and
    // the callers' own size checks then refuse further commands.
    return at >= start && at <= limit ? limit : 0;
}

// Kept out of line because dl_fits is inlined into the element draw, where this path is the rare
// one.
__attribute__((noinline)) void tell_half_full() {
    static bool told = false;
    told_once(told, "[krv][menu] the display-list half is full; the rest of an element is dropped\n");
}

// Asks for room for the given commands plus one. The extra 8 bytes are kept for the end command
// that closes the list: for 5 commands the test needs 6 x 8 = 48 free bytes.
__attribute__((always_inline)) inline bool dl_fits(const uint8_t* rdram, uint32_t at, uint32_t commands) {
    const uint32_t limit = dl_limit(rdram, at);
    // The sum is made in 64 bits, so a large command count cannot wrap below the limit.
    if (limit != 0 && uint64_t(at) + 8ull * (commands + 1) <= limit) [[likely]]
        return true;
    tell_half_full();
    return false;
}
} // namespace

// The callable form of the inlined check. It gives 0 when the address is outside the half being
// built or there is no buffer.
uint32_t menu_dl_limit(const uint8_t* rdram, uint32_t at) { return dl_limit(rdram, at); }

// Shares its test with the element draw, so the room for the closing end command is counted here
// too. Callers pass only the commands they emit themselves.
bool menu_dl_fits(const uint8_t* rdram, uint32_t at, uint32_t commands) { return dl_fits(rdram, at, commands); }

// Hands out n vertices by moving a single pointer through the current half. Nothing is given back
// one by one: the next frame resets the pointer to the start of the other half. The result is 0
// when there is no room, and the caller must then draw nothing with it.
uint32_t menu_vertex_take(uint8_t* rdram, uint32_t n) {
    const uint32_t pool = rdram_read_u32(rdram, data::fe_vertex_pool);
    const uint32_t start = pool + kVertexHalfBytes * (rdram_read_u32(rdram, data::menu_dl_half) & 1),
                   end = start + kVertexHalfBytes;
    const uint32_t next = rdram_read_u32(rdram, data::fe_vertex_pool_next);
    // The lower bound refuses a pointer that still lies before this half, and the 64-bit sum keeps
    // a large n from wrapping. A refusal leaves the pointer where it was, so a smaller request can
    // still succeed in the same frame.
    if (pool != 0 && next >= start && uint64_t(next) + uint64_t(kVertexBytes) * n <= end) {
        rdram_write_u32(rdram, data::fe_vertex_pool_next, next + kVertexBytes * n);
        return next;
    }
    static bool told = false;
    told_once(told, "[krv][menu] the vertex-pool half is full; the rest of an element is dropped\n");
    return 0;
}

// Sets the menu scale and the half number, then claims the three heap blocks. Their addresses are
// published together or not at all, so the frame finds either a complete set or zeros.
void menu_phase_init::body(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_f32(rdram, data::menu_scale, 1.0f);
    rdram_write_u32(rdram, data::menu_dl_half, 0);
    const uint32_t dl = call(rdram, ctx, game::heap_alloc, {kDlBufferBytes});
    const uint32_t vertices = call(rdram, ctx, game::heap_alloc, {kVertexPoolBytes});
    const uint32_t pool = call(rdram, ctx, game::heap_alloc, {kElementPoolBytes});
    if (dl == 0 || vertices == 0 || pool == 0) {
        // Without all three the menus cannot be built; they stay empty (nothing is written at 0).
        std::fprintf(stderr,
                     "[krv][menu] no heap for the menu buffers (list %08X, vertices %08X, elements %08X); "
                     "the menus draw nothing\n",
                     dl, vertices, pool);
        // Gives back whatever was obtained when one of the three requests failed, so that a
        // partial set-up keeps no heap.
        for (uint32_t block : {vertices, dl, pool}) call(rdram, ctx, game::heap_free, {block});
        // Clears the two running pointers along with the three blocks. No address from an earlier
        // menu phase is left, and menu_buffers_ready then answers false.
        for (uint32_t w : {data::menu_dl_buffer, data::fe_vertex_pool, data::menu_element_pool, data::menu_dl_cursor,
                           data::fe_vertex_pool_next})
            rdram_write_u32(rdram, w, 0);
        return;
    }
    rdram_write_u32(rdram, data::menu_dl_buffer, dl);
    rdram_write_u32(rdram, data::fe_vertex_pool, vertices);
    rdram_write_u32(rdram, data::menu_element_pool, pool);
    // Called after the three addresses are stored, and not reached at all when a block is missing.
    call(rdram, ctx, menu_screens_init, {});
}

// Takes the addresses from the globals, so these must still hold what menu_phase_init stored.
void menu_phase_release::body(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t w : {data::fe_vertex_pool, data::menu_dl_buffer, data::menu_element_pool})
        call(rdram, ctx, game::heap_free, {rdram_read_u32(rdram, w)});
}

// -> frame result
void menu_phase_frame::body(uint8_t* rdram, RegisterContext* ctx) {
    // Without the buffers the frame still runs the pulse, the screen logic, the leave transition
    // and the frame result, so the menu phase can be left even when it draws nothing.
    const int32_t step = rdram_read_s32(rdram, data::fe_frame_step);
    // 1. Highlight pulse.
    uint8_t c = rdram_read_u8(rdram, data::menu_pulse_count);
    // The counter falls and wraps as an 8-bit number, four times as fast while bit 7 is set. With
    // a step of 1 it goes 3, 1, 255, 247.
    c = uint8_t(c - ((c & 0x80) ? 8 * step : 2 * step));
    rdram_write_u8(rdram, data::menu_pulse_count, c);
    // Folds the counter into a triangle between 0 and 254. Falling from 127 to 0 gives 254 down to
    // 0, and falling from 255 to 128 gives 0 up to 254: a slow fade followed by a quick rise. For
    // example, 98 gives 196, and 247 gives 2 x 8 = 16.
    rdram_write_u8(rdram, data::menu_pulse, uint8_t((c & 0x80) == 0 ? 2 * c : 2 * (255 - c)));

    const bool ready = menu_buffers_ready(rdram);
    // 2. A fresh display-list half and vertex-pool half.
    if (ready) {
        // The halves alternate from frame to frame, so the list built in the previous frame is not
        // overwritten while this one is being made. Display list and vertices share the half
        // number and must switch together.
        const uint32_t half = rdram_read_u32(rdram, data::menu_dl_half) ^ 1;
        rdram_write_u32(rdram, data::menu_dl_half, half);
        uint32_t cursor = rdram_read_u32(rdram, data::menu_dl_buffer) + kDlHalfBytes * half;
        rdram_write_u32(rdram, data::fe_vertex_pool_next,
                        rdram_read_u32(rdram, data::fe_vertex_pool) + kVertexHalfBytes * half);
        // The half opens with an end command. The command just before the cursor is therefore an
        // end even for the first element, which draw_element relies on when it points a node at
        // cursor - 8.
        emit(rdram, cursor, kEndDl, 0);
        rdram_write_u32(rdram, data::menu_dl_cursor, cursor);
    }
    // 3. The screen logic.
    call(rdram, ctx, menu_screen_state_machine, {});
    // 4. The current screen and element.
    const int32_t id = rdram_read_s16(rdram, game::data::menu_screen_id);
    // The id is read after the screen logic, which may have changed it. The sign is tested before
    // the unsigned comparison, so a negative id is refused as well.
    const bool id_valid = id >= 0 && uint32_t(id) < kScreenCount;
    if (!id_valid) {
        static bool told = false;
        told_once(told, "[krv][menu] screen id %d is not a screen; no screen is current\n", id);
    }
    const uint32_t cur = id_valid ? screen_at(uint32_t(id)) : 0;
    if (ready && id_valid) {
        // With an invalid id these two words keep their earlier values, which is why the later
        // steps test id_valid again before they use them.
        rdram_write_u32(rdram, data::menu_cur_screen, cur);
        // The current index is signed and is not checked here: -1 would give the address one
        // record before the screen's first element. Code that follows this pointer asks
        // is_built_element first.
        rdram_write_u32(rdram, data::menu_cur_element,
                        rdram_read_u32(rdram, cur + screen_rec::elements) +
                            element_rec::kBytes * uint32_t(int32_t(rdram_read_s16(rdram, cur + screen_rec::current))));
    }
    // 5. The walk over the screens.
    if (ready) {
        // The lower 0x20 bytes are the argument area of the calls made from the loop, whose fifth
        // argument goes on the stack. The upper 0x20 hold the 28-byte placement, reused for one
        // element after another.
        StackFrame frame(ctx, 0x20 + 0x20);
        const uint32_t place = frame.at(0x20);
        // Read once before the loop, so all elements of the frame are given the same menu scale.
        const uint32_t scale_bits = rdram_read_u32(rdram, data::menu_scale);
        // The other screens are walked too, because the elements of a screen just left must go on
        // fading until they are invisible.
        for (uint32_t n = 0; n < kScreenCount; ++n) {
            const uint32_t s = screen_at(n), d = rdram_read_u32(rdram, s + screen_rec::def);
            const bool current = id_valid && n == uint32_t(id);
            uint32_t flags;
            if (rdram_read_s16(rdram, s + screen_rec::header) ==
                int16_t(rdram_read_u8(rdram, d + screen_def::header))) {
                // A screen whose header matches its definition is processed whether or not it is
                // current. Without kOnCurrentScreen its elements move toward alpha 0.
                flags = kSettled | (current ? kOnCurrentScreen : 0);
            } else if (current) {
                flags = kOnCurrentScreen;
            } else if (int32_t(call(rdram, ctx, menu_hide_settled_screen, {s})) != 0) {
                // At least one element is still visible, so the screen is processed once more.
                // With no flag set, its elements continue to fade out.
                flags = 0;
            } else {
                // The whole screen is invisible: its elements are taken out of the node tree, and
                // neither the update nor the draw runs for them.
                rdram_write_u32(rdram, s + screen_rec::node + scene_node::child, 0);
                continue;
            }
            const uint32_t first = rdram_read_u32(rdram, s + screen_rec::elements);
            // Puts the elements back under the screen's node, undoing the detachment of an earlier
            // frame. The link goes to the node inside the first element record, not to the record
            // itself.
            rdram_write_u32(rdram, s + screen_rec::node + scene_node::child, first + element_rec::node);
            // Each scroll unit is 384 deep, and the panel's animated position is taken off. Scroll
            // 2 with the panel at 100 gives 768 - 100 = 668. The result is cut to a whole number
            // and kept in 16 bits, and the update uses it as each element's z.
            const float depth = float(int32_t(rdram_read_s16(rdram, s + screen_rec::scroll)) * 384) -
                                rdram_read_f32(rdram, data::anim_panel_position);
            rdram_write_u16(rdram, s + screen_rec::depth, uint16_t(mips_trunc_w(depth)));
            const int32_t current_index = rdram_read_s16(rdram, s + screen_rec::current);
            const uint32_t count = screen_element_count(rdram, s);
            for (uint32_t j = 0; j < count; ++j) {
                const uint32_t el = first + element_rec::kBytes * j;
                uint32_t f = flags;
                // Compares the loop index with the screen's own current index, so a screen that is
                // not the current one has a current element too.
                if (int32_t(j) == current_index) f |= kIsCurrent;
                // An element can name another one by index in its definition's link field. It is
                // then highlighted together with that element whenever that one is current.
                if (current_index == rdram_read_s16(rdram, def_of(rdram, el) + element_def::link)) f |= kLinkedCurrent;
                // The update must come before the draw: it fills the shared placement and settles
                // alpha and level, all of which elem_draw reads.
                call(rdram, ctx, elem_visual_update, {el, f, place, scale_bits, s});
                call(rdram, ctx, elem_draw, {el, place, n});
            }
        }
    }
    // 6. Leave transition and fade.
    int32_t t = rdram_read_s32(rdram, game::data::fe_exit_word), fade = rdram_read_s32(rdram, data::menu_fade);
    // With no leave running and no request, the fade returns to 0 from either side without
    // overshooting: 30, 6, 0 from above and -30, -18, -6, 0 from below. If a request is pending
    // while the exit word is still 0, neither branch runs and the fade stays as it is.
    if (t == 0 && rdram_read_s32(rdram, data::request_code) == 0) {
        if (fade > 0)
            fade = fade < 24 ? 0 : fade - 24;
        else
            fade = fade > -12 ? 0 : fade + 12;
    } else if (t > 0 && t < kLeaveHold) {
        // The counter grows by 24 a frame and stops exactly at kLeaveHold: from kLeaveHold - 24
        // the addition lands on it, and from kLeaveHold - 23 upward it is set directly.
        t = t >= kLeaveHold - 23 ? kLeaveHold : t + 24;
        // The fade begins once the counter passes 800, so 824 gives 24. A negative fade is left
        // alone here.
        if (fade >= 0) fade = t >= 800 ? t - 800 : 0;
    }
    rdram_write_u32(rdram, game::data::fe_exit_word, uint32_t(t));
    rdram_write_u32(rdram, data::menu_fade, uint32_t(fade));
    // 7. The 2-D frame and the screen header.
    const uint32_t cur_def = id_valid ? rdram_read_u32(rdram, cur + screen_rec::def) : 0;
    if (ready && id_valid) {
        // Gets the address of the cursor word and not its value, as elem_dispatch does. The cursor
        // must therefore be in memory and up to date before the call.
        call(rdram, ctx, layout_draw_frame, {data::menu_dl_cursor, data::menu_frame_node, uint32_t(fade)});
        call(rdram, ctx, layout_draw_screen_header,
             {data::menu_dl_cursor, data::menu_header_node,
              data::header_graphic_rec + header_graphic::kBytes * rdram_read_u8(rdram, cur_def + screen_def::header)});
    }
    // 8. The settled screen's and element's layers.
    if (ready && id_valid && camera_idle(rdram, ctx) && fade == 0) {
        // Reached only with valid buffers, a valid screen, no track running and no fade, so the
        // layers stay away while anything is still in motion.
        call(rdram, ctx, layout_show_layer, {rdram_read_u16(rdram, cur_def + screen_def::layer), 0});
        const uint32_t el = rdram_read_u32(rdram, data::menu_cur_element);
        // The element's layer has further conditions: the pointer must name a built element, the
        // menus must have reached full scale, and the element must be fully opaque.
        if (is_built_element(rdram, el) && rdram_read_f32(rdram, data::menu_scale) >= 1.0f &&
            rdram_read_u8(rdram, el + element_rec::alpha) == 255)
            call(rdram, ctx, layout_show_layer, {rdram_read_u16(rdram, el + element_rec::layer), 0});
    }
    // 9. The frame result.
    t = rdram_read_s32(rdram, game::data::fe_exit_word);
    // The exit word was read again just above, so a change made by the calls of steps 7 and 8
    // counts in this frame. Below kLeaveHold the menus go on with result 0, or report -1 when the
    // word is negative.
    if (t < kLeaveHold) {
        if (t < 0) {
            set_result_u32(ctx, uint32_t(-1));
            return;
        }
        // Done only in frames that continue; the -1 result and the leaving paths skip it.
        call(rdram, ctx, img_cache_age, {});
        call(rdram, ctx, layout_set_backdrop_targets, {0, 240});
        set_result_u32(ctx, 0);
        return;
    }
    // Screen 35 returns its own number and leaves fe_phase untouched. If a track is still running,
    // it takes the general path below and returns 1.
    if (t == kLeaveHold && id == 35 && camera_idle(rdram, ctx)) {
        set_result_u32(ctx, 35);
        return;
    }
    // Leave (2110, the held 1055, and any other value past it).
    if (rdram_read_s32(rdram, data::menu_title_idle) < 0) rdram_write_u32(rdram, game::data::fe_phase, uint32_t(-1));
    set_result_u32(ctx, 1);
}

// (screen record) -> 0 when every element is invisible, else -1
void menu_hide_settled_screen::body(uint8_t* rdram, RegisterContext* ctx) {
    // A screen without elements gives 0, so the frame detaches it at once.
    const uint32_t s = gpr_u32(ctx, reg::a0);
    const uint32_t first = rdram_read_u32(rdram, s + screen_rec::elements), count = screen_element_count(rdram, s);
    int32_t r = 0;
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t el = first + element_rec::kBytes * j;
        // Elements that are already invisible get their render record hidden even while others
        // still fade. The loop does not stop at the first visible one, so all of them are handled.
        if (rdram_read_u8(rdram, el + element_rec::alpha) == 0)
            set_render_hidden(rdram, el, true);
        else
            r = -1;
    }
    set_result_u32(ctx, uint32_t(r));
}

namespace {
// Steps 5 and 6: the element's highlight level and the brightness it moves toward (some rules
// set the level at once).
template <class Rec>
int32_t brightness_target(uint8_t* rdram, RegisterContext* ctx, const Rec E, ScaledValues& scaled, uint32_t uflags,
                          uint16_t flags, uint16_t dflags, int32_t alpha) {
    // The high byte is the kind and the low byte its parameter: 0x1203 is kind 0x12 with parameter
    // 3.
    const uint16_t code = E.u16(element_rec::code);
    const uint32_t kind = code >> 8, param = code & 0xFF;
    // 5. Highlight level.
    int32_t h;
    // The pulse runs from 0 to 254, so definition flag 0x4000 gives levels from 128 to 382, and
    // the default gives 127 to 254. Levels from 256 up are drawn differently in draw_element.
    const uint8_t pulse = rdram_read_u8(rdram, data::menu_pulse);
    if (dflags & 0x8000)
        h = mips_trunc_w(rdram_read_f32(rdram, data::fixed_highlight));
    else if (dflags & 0x4000)
        h = pulse + 128;
    else
        h = pulse / 2 + 127;

    // 6. Brightness target. The current element's action and kind and the sides are read where a
    // rule asks for them (nothing is written before on the way there), not for every element.
    const auto ce_built = [&](uint32_t& ce) {
        // The current-element word can name a record that holds no element, so it is checked
        // before its definition or code is read. Without a built element, the action and the kind
        // both count as 0.
        ce = rdram_read_u32(rdram, data::menu_cur_element);
        return is_built_element(rdram, ce);
    };
    const auto ce_action = [&]() -> int32_t {
        uint32_t ce;
        return ce_built(ce) ? rdram_read_s16(rdram, def_of(rdram, ce) + element_def::action) : 0;
    };
    const auto ce_kind = [&]() -> uint32_t {
        uint32_t ce;
        return ce_built(ce) ? uint32_t(rdram_read_u16(rdram, ce + element_rec::code) >> 8) : 0;
    };
    const auto side_one = [&] { return rdram_read_s32(rdram, game::data::comp_match_sides); };
    const auto side_two = [&] { return rdram_read_s32(rdram, game::data::comp_match_sides + 4); };
    int32_t b = 255;
    // Sets the stored level and the target together, so step 9 has nothing left to approach and
    // the element shows this level in the same frame.
    const auto lit = [&](int32_t level) {
        E.set16(element_rec::level, uint16_t(level));
        b = level;
    };
    const bool opaque = alpha == 255;
    const int32_t sparam = int32_t(param);
    // The first matching rule wins, so the order is part of the behaviour: a dimmed element stays
    // at 128 even when it is the current one. Where no rule matches, the target is the default
    // 255.
    if (flags & kElDimmed) {
        lit(128);
    } else if (code == 0x1000) {
        // The call below may write to records, so both scaled values are fetched before it. The
        // target stays 255 for this code.
        scaled.settle();
        call(rdram, ctx, elem_league_grid_set_levels, {uint32_t(h) & 0xFFFF});
    } else if (opaque && (flags & kElLit)) {
        // set at once; the approach of step 9 brightens it toward the default target again
        E.set16(element_rec::level, uint16_t(h));
    } else if ((dflags & 0x1000) || kind == 0x33 || ((flags & kElSwapLast) && ce_action() == act::kTwoElementPick)) {
        // This equals the default, but the branch is needed: it keeps these elements from reaching
        // the highlight rules below.
        b = 255;
    } else if (opaque && (uflags & (kIsCurrent | kLinkedCurrent))) {
        // Only the stored level is set. The target stays 255, so step 9 moves the level from the
        // highlight toward 255 within the same update.
        E.set16(element_rec::level, uint16_t(h));
    } else if (kind == 0x64) {
        // Only the target changes here, so the level follows the pulse with the delay of step 9
        // and does not jump to it.
        b = h;
    } else if (kind == 0x50) {
        // Elements of this kind are at full level while the current element is of the same kind,
        // and at 128 otherwise.
        b = ce_kind() == 0x50 ? 255 : 128;
    } else if (kind == 0x7D) {
        b = sparam != rdram_read_s32(rdram, scratch_word(2)) ? 128 : 255;
    } else if (kind >= 0x10 && kind <= 0x1F) {
        const int32_t s1 = side_one(), s2 = side_two();
        // For kind 0x11 the second side is recognised by its number with bit 8 set: if side two is
        // 3, the matching parameter is 3 | 8 = 11.
        if (kind == 0x11 && (sparam == s1 || sparam == (s2 | 8)))
            lit(h);
        else if (kind == 0x12 && sparam == s1)
            lit(h);
        else if (kind == 0x12 && sparam == s2)
            lit(mips_trunc_w(rdram_read_f32(rdram, data::second_side_level)));
        else if (kind == 0x13 && sparam == s1)
            lit(h);
    } else if ((kind >= 0x20 && kind <= 0x2F && kind != 0x23) || (kind >= 0x30 && kind <= 0x3F)) {
        // Kind 0x23 is left out on purpose: no later rule covers it either, so it keeps the
        // default 255.
        if (ce_action() == act::kNextMatch && (sparam == side_one() || sparam == side_two())) lit(h);
    } else if (kind >= 0x40 && kind <= 0x4F && ce_kind() == 0x0D) {
        if (kind == 0x43) {
            // slot_pad_port is a call on the way, so the scaled values are settled first. A slot
            // whose port number is above the pad count drops to 64: with 2 pads, port 3 is dimmed
            // and port 2 is not.
            scaled.settle();
            b = rdram_read_s32(rdram, data::fe_pad_count) < int32_t(call(rdram, ctx, slot_pad_port, {param})) ? 64
                                                                                                              : 255;
        } else {
            b = 128;
        }
    }

    return b;
}

// Step 8: the bounce or the swap; the placement scale it leaves.
template <class Rec>
float bounce_or_swap(uint8_t* rdram, RegisterContext* ctx, uint32_t e, uint32_t p, const Rec E, const Rec P,
                     ScaledValues& scaled, uint16_t flags, uint16_t dflags) {
    // 8. Bounce or swap.
    float pscale = 1.0f;
    // A swap takes precedence over a bounce, as both use the motion and motion_speed fields.
    // Definition flag 0x0200 turns the bounce off and leaves the scale at 1.
    if (!(flags & (kElSwapFirst | kElSwapLast))) {
        if (!(dflags & 0x0200)) {
            if (flags & kElBounce) {
                const int32_t old = E.s16(element_rec::motion);
                int32_t vel = E.s8(element_rec::motion_speed);
                // The motion falls ever faster while it is at or above 0, is pushed back by 8 a
                // frame below 0, and ends when it comes back up to 0. From motion 10 and speed -4
                // it goes 6, 1, -5, -3, 0.
                int32_t a = old + vel;
                if (a < 0) {
                    vel += 8;
                    // Limits the overshoot: at -20 the scale factor is 1.2, the largest the bounce
                    // can give.
                    if (a < -20) {
                        a = -20;
                        vel = 0;
                    }
                } else if (old >= 0) {
                    vel -= 1;
                } else {
                    vel = 0;
                    a = 0;
                }
                E.set16(element_rec::motion, uint16_t(a));
                E.set8(element_rec::motion_speed, uint8_t(vel));
                // Motion may pass through 0 with speed left, so both must be 0 before the bounce
                // flag is cleared.
                if (a == 0 && int8_t(vel) == 0)
                    E.set16(element_rec::flags, uint16_t(E.u16(element_rec::flags) & ~kElBounce));
            }
            // At rest (motion 0) the factor is exactly 1: the division is left out.
            const int16_t motion = E.s16(element_rec::motion);
            // Motion acts as a percentage taken off the size: 10 gives 0.9 and -5 gives 1.05.
            if (motion != 0) pscale *= 1.0f - float(motion) / 100.0f;
            P.set_f32(placement::scale, pscale);
        }
    } else {
        // elem_swap_step writes to the element and the placement, so the scaled values are fetched
        // first. The scale is then read back from the placement it was given.
        scaled.settle();
        call(rdram, ctx, elem_swap_step, {e, p});
        pscale = P.f32(placement::scale);
    }

    return pscale;
}

// Step 9: the brightness level moved toward b.
template <class Rec>
void approach_brightness(const Rec E, int32_t b, int32_t step) {
    // 9. Brightness.
    int32_t level = E.s16(element_rec::level);
    // The speed grows by twice the frame step each time, so the level accelerates toward the
    // target. With a step of 1, a level of 200 going to 255 passes 202, 206, 212, 220, 230 and
    // 242, and then stops at 255.
    if (level != b) {
        int8_t speed = int8_t(E.s8(element_rec::level_speed) + 2 * step);
        const int32_t moved = level < b ? level + speed : level - speed;
        // Detects that the level has reached or passed the target by comparing the side it was on
        // with the side it is on now. It is then set exactly and the speed cleared, so the level
        // does not swing around the target.
        if ((level < b) != (moved < b) || moved == b) {
            level = b;
            speed = 0;
        } else {
            level = moved;
        }
        E.set16(element_rec::level, uint16_t(level));
        E.set8(element_rec::level_speed, uint8_t(speed));
    }
}

// Step 10: the shown value moved toward the requested one.
template <class Rec>
void value_step(uint8_t* rdram, uint32_t e, const Rec E, ScaledValues& scaled, int32_t half, int32_t value_speed,
                int32_t vis_target) {
    const uint16_t code = E.u16(element_rec::code);
    const uint32_t kind = code >> 8, param = code & 0xFF;
    // 10. Value.
    int32_t vspeed = E.s16(element_rec::value_speed);
    // The value starts slowly, gains value_speed each frame, and snaps into place once it is past
    // the requested value. With half 1 and value_speed 2, going from 0 to a scaled 10 it shows 1,
    // 4 and 9, and the next step to 16 ends the move.
    const int8_t requested = E.s8(element_rec::requested);
    const int8_t shown = E.s8(element_rec::shown);
    // A new move starts only when no other is running. A request made during a move does not
    // change its direction.
    if (vspeed == 0 && requested != shown) {
        vspeed = shown < requested ? half : -half;
        int8_t target = requested;
        // The high byte of the flags holds the allowed range, the lower bound in the upper four
        // bits and the upper bound in the lower four. With 0x14 the range is 1 to 4: a request for
        // 5 ends at 1, and a request for 0 ends at 4. The value 0xF0 means no wrapping.
        const uint8_t range = uint8_t(E.u16(element_rec::flags) >> 8);
        if (range != 0xF0) {
            const int8_t lo = int8_t(range >> 4), hi = int8_t(range & 0xF);
            if (requested > hi)
                target = lo;
            else if (requested < lo)
                target = hi;
        }
        // The direction was chosen from the request before wrapping. A step from 4 to 5 thus keeps
        // moving upward, and only its landing place becomes 1.
        E.set8(element_rec::target, uint8_t(target));
    }
    if (vspeed != 0) {
        const int16_t value = int16_t(E.s16(element_rec::value) + vspeed);
        E.set16(element_rec::value, uint16_t(value));
        const bool down = vspeed < 0;
        vspeed = down ? vspeed - value_speed : vspeed + value_speed;
        E.set16(element_rec::value_speed, uint16_t(vspeed));
        const int32_t cur = scaled.current();
        // The test is strict, so a value that lands exactly on the requested one takes another
        // step before the move ends.
        if ((down && value < cur) || (!down && value > cur)) {
            // The end of the move: requested and shown both take the wrapped target, so the next
            // update sees no difference and starts no new move.
            const uint8_t target = E.u8(element_rec::target);
            E.set8(element_rec::requested, target);
            E.set8(element_rec::shown, target);
            E.set16(element_rec::value_speed, 0);
            E.set16(element_rec::value, uint16_t(scaled.target()));
            // Such an element disappears when its move is over: from the next update on, step 2
            // sets its alpha to 0 and returns.
            if (kind == 0x10 && param != 0)
                E.set16(element_rec::flags, uint16_t(E.u16(element_rec::flags) | kElHidden));
            // Names the third element of screen 22 by its address. Its alpha jumps to the end
            // value here, without the gradual change of step 4.
            if (e == rdram_read_u32(rdram, screen_at(22) + screen_rec::elements) + 2 * element_rec::kBytes)
                E.set8(element_rec::alpha, uint8_t(vis_target));
        }
    }
}

// Step 12: moved or turned by the displayed value.
template <class Rec>
void value_motion(const uint8_t* rdram, const Rec E, const Rec P, uint8_t unit_byte, float pscale, int32_t half) {
    // The low four bits of the unit byte choose how the value is applied, and bits 0x40 and 0x80
    // choose the axes. For unit 1 these are y and x, for the turning units rx and ry, and both can
    // be set at once.
    const uint32_t unit = unit_byte & 0xF;
    // 12. Moved or turned by the displayed value.
    const int32_t v = E.s16(element_rec::value);
    const bool first_axis = unit_byte & 0x40, second_axis = unit_byte & 0x80;
    const auto add = [&](uint32_t off, float by) { P.set_f32(off, P.f32(off) + by); };
    if (unit == 1) {
        if (first_axis) add(placement::y, float(v));
        if (second_axis) add(placement::x, float(v));
    } else if (unit == 11) {
        if (v < 128) {
            // The size grows with the value: 0 leaves it unchanged and 48 doubles it.
            P.set_f32(placement::scale, pscale * (float(v + 48) / 48.0f));
        } else {
            // From 128 on the element vanishes. Alpha goes to 0 after step 4 has run, so the draw
            // that follows already hides it, and a later update can fade it in again from 0.
            E.set8(element_rec::alpha, 0);
            E.set8(element_rec::alpha_speed, 0);
            // Restarts the value's move from its slowest speed. When shown and requested are
            // equal, the direction is downward.
            const bool up = E.s8(element_rec::shown) < E.s8(element_rec::requested);
            E.set16(element_rec::value_speed, uint16_t(up ? half : -half));
            P.set_f32(placement::scale, pscale * rdram_read_f32(rdram, data::vanish_scale));
        }
    } else {
        int32_t angle;
        float sign = 1.0f;
        // The units differ in how many values make a full turn: 64 for unit 2, 128 for units 3 and
        // 12, and 256 for the rest, with unit 5 turning the other way. A quarter turn is 16 x 720
        // / 128 = 90 for unit 2 and 64 x 180 / 128 = 90 in the default case. Integer division
        // keeps whole degrees.
        if (unit == 2)
            angle = (v & 63) * 720 / 128;
        else if (unit == 5)
            angle = (v & 255) * 180 / 128, sign = -1.0f;
        else if (unit == 3 || unit == 12)
            angle = ((2 * v) & 255) * 180 / 128;
        else
            angle = (v & 255) * 180 / 128;
        if (first_axis) add(placement::rx, sign * float(angle));
        if (second_axis) add(placement::ry, sign * float(angle));
    }
}

// One frame's update of one element, in the fixed order of the numbered steps. It can end early:
// after step 2 for a hidden element and after step 7 for an invisible one. The placement has its
// base position in both cases.
template <class Rec>
void visual_update(uint8_t* rdram, RegisterContext* ctx, uint32_t e, uint32_t p, const Rec E, const Rec P) {
    const uint32_t uflags = gpr_u32(ctx, reg::a1);
    const float k = bits_f32(gpr_u32(ctx, reg::a3));
    // The screen record is the fifth argument and comes from the stack, unlike the four in
    // registers.
    const uint32_t s = arg_u32(rdram, ctx, 4);
    const uint32_t d = E.u32(element_rec::def);
    const int32_t half = rdram_read_s32(rdram, data::fe_half_step), step = rdram_read_s32(rdram, data::fe_frame_step);

    // 1. Placement.
    const float ex = E.f32(element_rec::x), ey = E.f32(element_rec::y);
    P.set_f32(placement::x, ex + float(rdram_read_s16(rdram, s + screen_rec::x)));
    // The bias is a double, and the subtraction is done in double before rounding to float.
    // Working in float throughout could change the last bit of y.
    const double bias = read_f64(rdram, data::element_y_bias);
    P.set_f32(placement::y, float(double(ey + float(rdram_read_s16(rdram, s + screen_rec::y))) - bias));
    P.set_f32(placement::z, float(rdram_read_s16(rdram, s + screen_rec::depth)));
    P.set_f32(placement::rx, 0.0f);
    P.set_f32(placement::ry, 0.0f);
    P.set_f32(placement::rz, 0.0f);
    P.set_f32(placement::scale, 1.0f);
    // A snapshot for the decisions of this update. Code that clears or sets a flag reads the field
    // again, so that it does not write back an old copy.
    uint16_t flags = E.u16(element_rec::flags);
    // 2. Hidden.
    if (flags & kElHidden) {
        // Goes to 0 at once without a fade. elem_draw reads this alpha next and hides the
        // element's render record.
        E.set8(element_rec::alpha, 0);
        return;
    }
    // 3. Values and kind.
    ScaledValues scaled(rdram, ctx, e, p, d, E.s8(element_rec::requested), E.s8(element_rec::target));
    const uint8_t unit_byte = rdram_read_u8(rdram, d + element_def::unit);
    const uint32_t unit = unit_byte & 0xF;
    // Units 1 and 5 gain speed half as fast again as the others: 3 against 2 per half step.
    const int32_t value_speed = (unit == 1 || unit == 5) ? 3 * half : 2 * half;
    const uint16_t dflags = rdram_read_u16(rdram, d + element_def::flags);

    // 4. Visibility.
    const int32_t vis_target = ((uflags & kOnCurrentScreen) && !(flags & kElFadeOut)) ? 255 : 0;
    int32_t alpha = E.u8(element_rec::alpha);
    if (alpha != vis_target) {
        int8_t speed = E.s8(element_rec::alpha_speed);
        // The fade accelerates: with an increment of 2, alpha rises 2, 6, 12, 20. While
        // menu_forward_move is not 0, the half step is used in place of the frame step.
        speed = int8_t(speed + (rdram_read_s16(rdram, data::menu_forward_move) != 0 ? half : step));
        alpha += alpha < vis_target ? speed : -speed;
        // The record still holds the old alpha here, so the two comparisons show whether the
        // target was passed. In that case alpha is set exactly to 0 or 255 and the speed is
        // cleared.
        if ((alpha < vis_target) != (E.u8(element_rec::alpha) < vis_target) || alpha == vis_target) {
            alpha = vis_target;
            speed = 0;
        }
        E.set8(element_rec::alpha, uint8_t(alpha));
        E.set8(element_rec::alpha_speed, uint8_t(speed));
    }

    // Takes the alpha just computed, so an element that becomes fully opaque in this update can be
    // highlighted in the same frame.
    const int32_t b = brightness_target(rdram, ctx, E, scaled, uflags, flags, dflags, alpha);

    // 7. Invisible: values snap to the target.
    if (alpha == 0) {
        // An element nobody can see does not need its movements played out. Speeds and bounce are
        // cleared and the level takes its target directly, so that it is at rest when it fades in
        // again.
        E.set16(element_rec::value, uint16_t(scaled.current()));
        E.set16(element_rec::value_speed, 0);
        E.set8(element_rec::motion_speed, 0);
        E.set16(element_rec::motion, 0);
        const uint8_t target = E.u8(element_rec::target);
        E.set8(element_rec::requested, target);
        E.set8(element_rec::shown, target);
        E.set16(element_rec::level, uint16_t(b));
        return;
    }

    // 8. Bounce or swap.
    float pscale = bounce_or_swap(rdram, ctx, e, p, E, P, scaled, flags, dflags);

    // 9. Brightness.
    approach_brightness(E, b, step);

    // 10. Value.
    value_step(rdram, e, E, scaled, half, value_speed, vis_target);

    // 11. The menus' scale.
    pscale *= k;
    // Stored before step 12, because only unit 11 writes the scale again there; for the other
    // units this is the final one.
    P.set_f32(placement::scale, pscale);

    // 12. Moved or turned by the displayed value.
    value_motion(rdram, E, P, unit_byte, pscale, half);
}
} // namespace

// (element, update flags, placement, menu scale bits, screen record)
void elem_visual_update::body(uint8_t* rdram, RegisterContext* ctx) {
    // Both records must pass, since visual_update takes one record type for the pair. The two
    // paths run the same code and differ only in how fields are reached.
    const uint32_t e = gpr_u32(ctx, reg::a0), p = gpr_u32(ctx, reg::a2);
    if (HostRecord::fits(e, element_rec::kBytes) && HostRecord::fits(p, placement::kBytes))
        visual_update(rdram, ctx, e, p, HostRecord::at(rdram, e), HostRecord::at(rdram, p));
    else
        visual_update(rdram, ctx, e, p, RdramRecord{rdram, e}, RdramRecord{rdram, p});
}

// (element, placement)
void elem_swap_step::body(uint8_t* rdram, RegisterContext* ctx) {
    // Runs once per update of each swapping element and moves only that one; its partner gets its
    // own call. The flags give the phase: kElSwapFirst alone moves the two apart in depth, both
    // flags together slide them to each other's height, and kElSwapLast alone brings the depth
    // back.
    const uint32_t e = gpr_u32(ctx, reg::a0), p = gpr_u32(ctx, reg::a1);
    const uint32_t s = rdram_read_u32(rdram, data::menu_cur_screen);
    if (s == 0) return;
    const uint32_t first = rdram_read_u32(rdram, s + screen_rec::elements), count = screen_element_count(rdram, s);
    for (uint32_t pair = 0; pair < 2; ++pair) {
        const int32_t ia = rdram_read_s32(rdram, data::menu_side_choice + 4 * pair),
                      ib = rdram_read_s32(rdram, data::menu_side_confirm + 4 * pair);
        const auto el_of = [&](int32_t i) { return first + element_rec::kBytes * uint32_t(i); };
        // The index is checked against the element count before it becomes an address, so -1 or a
        // number past the end matches nothing. If both entries of a pair name the same element, it
        // counts as the first.
        const bool is_a = ia >= 0 && uint32_t(ia) < count && el_of(ia) == e;
        const bool is_b = !is_a && ib >= 0 && uint32_t(ib) < count && el_of(ib) == e;
        if (!is_a && !is_b) continue;
        const int32_t other = is_a ? ib : ia;
        if (other < 0 || uint32_t(other) >= count) {
            static bool told = false;
            told_once(told, "[krv][menu] swap pair %u names element %d of %u; not swapped\n", pair, other, count);
            continue;
        }
        const uint32_t q = el_of(other);
        // The distance to the partner's height. With this element at 100 and the partner at 180,
        // dy is 80, and the slide at amount 16 adds 80 x 16 / 32 = 40.
        const float dy = rdram_read_f32(rdram, q + element_rec::y) - rdram_read_f32(rdram, e + element_rec::y);
        // The two partners move in opposite depth directions, so that one passes in front of the
        // other during the slide.
        const float side = is_a ? -1.0f : 1.0f;
        const uint16_t flags = el_flags(rdram, e);
        int32_t amount = rdram_read_s16(rdram, e + element_rec::motion);
        // The speed rises by 1 with each call, independent of the frame step. From rest the amount
        // goes 1, 3, 6, 10, 15, 21, 28 and is then held at 32.
        int32_t vel = rdram_read_s8(rdram, e + element_rec::motion_speed) + 1;
        const auto add = [&](uint32_t off, float by) {
            rdram_write_f32(rdram, p + off, rdram_read_f32(rdram, p + off) + by);
        };
        const uint16_t phase = flags & (kElSwapFirst | kElSwapLast);
        if (phase == (kElSwapFirst | kElSwapLast) || phase == kElSwapFirst) {
            amount += vel;
            if (amount >= 32) {
                amount = 32;
                vel = 0;
            }
            if (phase == kElSwapFirst) {
                add(placement::z, side * float(amount));
                // Only the second element of the pair starts the slide, and it does so for both at
                // once, so the partners cannot end up in different phases. Both motions return to
                // 0 to serve as the slide's amount.
                if (is_b && amount == 32) {
                    for (uint32_t x : {e, q}) {
                        set_el_flags(rdram, x, uint16_t(el_flags(rdram, x) | kElSwapLast));
                        rdram_write_u16(rdram, x + element_rec::motion, 0);
                    }
                    rdram_write_u8(rdram, e + element_rec::motion_speed, uint8_t(vel));
                    // Skips the common write at the end of the loop, which would put 32 back over
                    // the motion just cleared.
                    continue;
                }
            } else {
                add(placement::y, dy * float(amount) / 32.0f);
                add(placement::z, side * 32.0f);
            }
        } else {
            // The way back: the amount falls toward 0 while the full dy stays added, so the height
            // holds and only the depth shrinks. Both swap flags are cleared once the amount would
            // go below 0, and from the next update on the element counts as not swapping.
            amount -= vel;
            if (amount < 0) {
                amount = 0;
                vel = 0;
                set_el_flags(rdram, e, uint16_t(flags & ~(kElSwapFirst | kElSwapLast)));
            }
            add(placement::z, side * float(amount));
            add(placement::y, dy);
        }
        rdram_write_u16(rdram, e + element_rec::motion, uint16_t(amount));
        rdram_write_u8(rdram, e + element_rec::motion_speed, uint8_t(vel));
    }
}

namespace {
// Out of line like the other messages, to keep the element draw compact.
__attribute__((noinline)) void tell_model_refused() {
    static bool told = false;
    told_once(told, "[krv][menu] an element model has more than 32 vertices or none in RDRAM; it is not drawn\n");
}
__attribute__((noinline)) void tell_end_missing() {
    static bool told = false;
    told_once(told, "[krv][menu] an element's kind drew past the display-list half; its end is missing\n");
}

// Builds the element's part of the display list and its local matrix. Every path leaves the node
// with a display-list address set in this frame, since one from an earlier frame would point at
// commands that have been or will be overwritten.
template <class Rec>
void draw_element(uint8_t* rdram, RegisterContext* ctx, uint32_t e, uint32_t screen, const Rec E, const Rec P) {
    const uint32_t node = e + element_rec::node;
    // A working copy. It has to be written back before a routine that uses the shared cursor word
    // is called, and read again afterwards.
    uint32_t cursor = rdram_read_u32(rdram, data::menu_dl_cursor);
    const uint8_t alpha = E.u8(element_rec::alpha);
    const uint32_t d = E.u32(element_rec::def);
    const uint32_t m = data::element_model_rec + element_model::kBytes * rdram_read_u8(rdram, d + element_def::model);
    const HostRecord M = HostRecord::at(rdram, m);
    const uint32_t n = M.u16(element_model::count);
    // While overlay_alpha_a is not 0, no element is drawn, whatever its own alpha.
    const bool drawn = alpha != 0 && rdram_read_u32(rdram, data::overlay_alpha_a) == 0;
    // The model only matters to an element that is drawn.
    const bool model_ok = drawn && n <= 32 && element_model_vertices_valid(rdram, m);
    if (drawn && !model_ok) tell_model_refused();
    // An element drawn is its set-up (5 commands) and its end; without room it shows nothing.
    if (!drawn || !model_ok || !dl_fits(rdram, cursor, 5)) {
        // An element that is not drawn still gets a valid list consisting of a single end command,
        // and its render record is hidden.
        set_render_hidden(rdram, E, true);
        const uint32_t limit = dl_limit(rdram, cursor);
        if (limit != 0 && cursor + 8 <= limit) {
            E.set32(element_rec::node + scene_node::display_list, cursor);
            emit(rdram, cursor, kEndDl, 0);
            rdram_write_u32(rdram, data::menu_dl_cursor, cursor);
        } else {
            // Not even an end fits: the half's last command is the previous element's end.
            E.set32(element_rec::node + scene_node::display_list, cursor - 8);
        }
        return;
    }
    E.set32(element_rec::node + scene_node::display_list, cursor);
    set_render_hidden(rdram, E, false);
    {
        // The eight arguments of the call need 8 x 4 = 0x20 bytes under the MIPS calling
        // convention, with the last four passed on the stack.
        StackFrame frame(ctx, 0x20);
        // The element's own scale times the placement's. The model's offsets are multiplied by it
        // too, so an offset of 10 at scale 0.5 moves the element by 5, and the model stays in
        // proportion.
        const float q = E.f32(element_rec::scale) * P.f32(placement::scale);
        const auto off = [&](uint32_t at) { return float(M.s16(at)) * q; };
        call(rdram, ctx, sdk::gu_position_f,
             {node + scene_node::local, P.u32(placement::rx), P.u32(placement::ry), P.u32(placement::rz), f32_bits(q),
              f32_bits(P.f32(placement::x) + off(element_model::x)),
              f32_bits(P.f32(placement::y) + off(element_model::y)),
              f32_bits(P.f32(placement::z) + off(element_model::z))});
    }
    // Without vertices the command must be left out, since its length field 16 * n - 1 would wrap.
    // For n = 4 the first word is 0x04000000 + 0x1000 + 0x3F = 0x0400103F.
    if (n != 0) {
        const uint32_t phys_vertices = call(rdram, ctx, os::osVirtualToPhysical, {M.u32(element_model::vertices)});
        emit(rdram, cursor, 0x04000000u | (n << 10) | (16 * n - 1), phys_vertices);
    }
    // The RDP must finish earlier primitives before its render mode changes.
    emit(rdram, cursor, kPipeSync, 0);
    // Definition flag 0x0800 forces the second mode word even at full alpha.
    const bool opaque = alpha == 255 && !(rdram_read_u16(rdram, d + element_def::flags) & 0x0800);
    emit(rdram, cursor, 0xB900031D, opaque ? 0x00552048 : 0x005041C8);
    const int32_t b = E.s16(element_rec::level);
    uint8_t grey;
    // The level spans two ranges that meet at grey 0. Below 256 the environment colour is black
    // and grey is 255 - b, so 128 gives 127 and 255 gives 0. From 256 up the environment is white
    // or the player's colour and grey is the low byte, so 300 gives 44.
    if (b < 256) {
        emit(rdram, cursor, kSetEnv, 0x000000FF);
        grey = uint8_t(255 - b);
    } else {
        if (!(rdram_read_u16(rdram, d + element_def::flags) & 0x8000)) {
            emit(rdram, cursor, kSetEnv, 0xFFFFFFFF);
        } else {
            // elem_player_env_color writes its command through the shared cursor, so the cursor is
            // stored before the call and loaded after it. Otherwise one would overwrite the
            // other's commands.
            rdram_write_u32(rdram, data::menu_dl_cursor, cursor);
            call(rdram, ctx, elem_player_env_color, {e, screen});
            cursor = rdram_read_u32(rdram, data::menu_dl_cursor);
        }
        grey = uint8_t(b);
    }
    // Stored before elem_dispatch is called, so the record already holds this frame's value at
    // that point.
    E.set8(element_rec::grey, grey);
    emit(rdram, cursor, kSetPrim, uint32_t(grey) << 24 | uint32_t(grey) << 16 | uint32_t(grey) << 8 | alpha);
    rdram_write_u32(rdram, data::menu_dl_cursor, cursor);
    call(rdram, ctx, elem_dispatch, {data::menu_dl_cursor, e});
    // The element's kind may have added commands of its own, so the local copy is out of date.
    cursor = rdram_read_u32(rdram, data::menu_dl_cursor);
    const uint32_t limit = dl_limit(rdram, cursor);
    // The room is checked again because the check at the start covered only the five set-up
    // commands and one end, not what elem_dispatch added.
    if (limit != 0 && cursor + 8 <= limit) {
        emit(rdram, cursor, kEndDl, 0);
        rdram_write_u32(rdram, data::menu_dl_cursor, cursor);
    } else {
        tell_end_missing();
    }
}
} // namespace

// (element, placement, screen index)
void elem_draw::body(uint8_t* rdram, RegisterContext* ctx) {
    // Chooses the record type as elem_visual_update does: the host path needs both records to fit,
    // and otherwise both go through RdramRecord.
    const uint32_t e = gpr_u32(ctx, reg::a0), p = gpr_u32(ctx, reg::a1), screen = gpr_u32(ctx, reg::a2);
    if (HostRecord::fits(e, element_rec::kBytes) && HostRecord::fits(p, placement::kBytes))
        draw_element(rdram, ctx, e, screen, HostRecord::at(rdram, e), HostRecord::at(rdram, p));
    else
        draw_element(rdram, ctx, e, screen, RdramRecord{rdram, e}, RdramRecord{rdram, p});
}

// (element, screen index): the player colour as the environment colour
void elem_player_env_color::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = gpr_u32(ctx, reg::a0), screen = gpr_u32(ctx, reg::a1);
    int32_t player = 0;
    // On screens 23 and 24 the input pad decides. On 13 and 15, and for kind 0x32 elsewhere, it is
    // the element's own param2. In all other cases player 0 applies.
    if (screen == 23 || screen == 24)
        player = rdram_read_s32(rdram, data::fe_input_pad);
    else if (screen == 13 || screen == 15 || (rdram_read_u16(rdram, e + element_rec::code) >> 8) == 0x32)
        player = rdram_read_u16(rdram, e + element_rec::param2);
    // Numbers other than 1, 2 and 3 take the last colour, the one for player 0.
    const uint32_t colour = player == 1 ? 0x007FFFFF : player == 2 ? 0xFFFF00FF : player == 3 ? 0x00FF00FF : 0xFF0000FF;
    uint32_t cursor = rdram_read_u32(rdram, data::menu_dl_cursor);
    // Without room for this command and an end, the cursor stays as it is and the environment
    // colour set earlier remains in force.
    if (!menu_dl_fits(rdram, cursor, 1)) return;
    emit(rdram, cursor, kSetEnv, colour);
    rdram_write_u32(rdram, data::menu_dl_cursor, cursor);
}

void menu_update_node_tree::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, game::node_update_world, {data::menu_root_node});
}

// Does nothing: no register or memory is touched.
void menu_frame_end_nop::body(uint8_t*, RegisterContext*) {}

// -> f32 current screen's scroll x 384
void menu_scroll_depth::body(uint8_t* rdram, RegisterContext* ctx) {
    // Uses the same factor of 384 as the depth in the frame's walk, but without the panel
    // position: scroll 2 gives 768. An id that is not a screen gives 0 without a message.
    const int32_t id = rdram_read_s16(rdram, game::data::menu_screen_id);
    const int32_t scroll = id >= 0 && uint32_t(id) < kScreenCount
                               ? rdram_read_s16(rdram, screen_at(uint32_t(id)) + screen_rec::scroll)
                               : 0;
    set_result_f32(ctx, float(scroll * 384));
}

} // namespace frontend
