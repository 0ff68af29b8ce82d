// The front end's 2-D frame pass: back to front the background, the two backdrop panels (shutters
// closing from the top and the bottom edge), a veil under the layouts, every active layout with
// its ramp, the intro's images, a veil over everything, the caption, the slot-name panel and the
// title picture; and the screen header, the per-screen title graphic clipped to the gap between
// the panels. Images not ready draw nothing this frame.
#include <cstdint>
#include <cstdio>

#include "../fe.hpp"
#include "../layers.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

using namespace game;

namespace {

// Builds the display lists of the 2-D pass and the screen header, and steps the fades, ramps and
// panel offsets that drive them, one step a frame. State lives in fixed RDRAM words shared by the
// routines here, so the header clips to the same panel offsets the pass moves. Both entry points
// first check the room left, then copy the cursor to a stack word, let every part append through
// that word, close the list and only then store the cursor back. Parts are painted in call order,
// so moving a call changes what covers what.
constexpr int32_t kScreenW = 480, kScreenH = 240;
constexpr int32_t kIntroImagesEnd = 228, kIntroLastEnd = 244;
// The intro table's records lie before the intro's last image: at most this many.
constexpr uint32_t kIntroRecords = (data::intro_last_image - data::intro_backdrop_steps) / backdrop_image::kBytes;

using Out = ListCursor;

// Keeps the low 32 bits as a signed value. Callers widen to 64 bits first, so extreme inputs wrap
// as 32-bit registers do instead of overflowing a signed int.
int32_t wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// The pass and the header write into the menus' list half after the elements. Room is kept for
// the parts around the layouts, and a layout is drawn only while its items (at most this many
// commands each) fit before that room; a list half the elements filled gets an empty pass.
constexpr uint32_t kFixedRoom = 768, kItemRoom = 48, kHeaderRoom = 40;
// Commands that fit from `at` to the end of its menu half (unbounded outside the menu halves).
uint64_t room(const uint8_t* rdram, uint32_t at) {
    // A command is 8 bytes, so the distance to the limit is divided by 8.
    const uint32_t limit = menu_dl_limit(rdram, at);
    return limit == 0 ? UINT64_MAX : (uint64_t(limit) - at) / 8;
}
void tell_full(const char* what) {
    // One flag serves all callers; it is not kept per `what`.
    static bool told = false;
    told_once(told, "[krv][frame] the display-list half is full: %s left out\n", what);
}
// A list that cannot be written: the node draws the last command before the half's end (the
// previous list's end), or, when one command fits, an end of its own.
bool start_or_give_up(uint8_t* rdram, uint32_t cursor_word, uint32_t node, uint32_t needed, const char* what) {
    // On true nothing has been written and the caller builds its list. On false the node already
    // has a list to draw and the caller must return without appending.
    const uint32_t at = rdram_read_u32(rdram, cursor_word);
    if (room(rdram, at) >= needed) return true;
    tell_full(what);
    if (room(rdram, at) >= 1) {
        rdram_write_u32(rdram, node + scene_node::display_list, at);
        uint32_t c = at;
        emit(rdram, c, kEndDl, 0);
        rdram_write_u32(rdram, cursor_word, c);
    } else {
        // Not even one command fits, so the cursor stays put and the node is pointed at the
        // command just before it.
        rdram_write_u32(rdram, node + scene_node::display_list, at - 8);
    }
    return false;
}

void fill(uint8_t* rdram, RegisterContext* ctx, uint32_t cursor, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    // The alpha is the fifth argument and travels on the stack, so a frame must be open for the
    // whole call; layout_fill_screen reads it back with arg_u32.
    StackFrame frame(ctx, 0x20);
    call(rdram, ctx, layout_fill_screen, {cursor, r, g, b, a});
}
void fade(uint8_t* rdram, RegisterContext* ctx, uint32_t cursor, int32_t v) {
    call(rdram, ctx, layout_fade_screen, {cursor, uint32_t(v)});
}
void draw_backdrop(uint8_t* rdram, RegisterContext* ctx, uint32_t cursor, uint32_t record, uint32_t alpha, uint32_t q) {
    call(rdram, ctx, layout_draw_backdrop_image, {cursor, record, alpha, q});
}

// One panel's step towards its target: the speed grows by one a frame towards it, and the panel
// stops on arrival.
void move_panel(uint8_t* rdram, uint32_t p_at, uint32_t t_at, uint32_t s_at) {
    // From p = 0, speed 0 and target 10, the offset goes 1, 3, 6, 10 over four frames, and the
    // fourth sets the speed back to 0. Reaching or passing the target puts the panel exactly on
    // it, so it cannot overshoot.
    int32_t p = rdram_read_s16(rdram, p_at), s = rdram_read_s16(rdram, s_at);
    const int32_t t = rdram_read_s16(rdram, t_at);
    if (p == t) return;
    s = int16_t(s + (p < t ? 1 : -1));
    p = int16_t(p + s);
    if ((s < 0 && p <= t) || (s > 0 && p >= t)) p = t, s = 0;
    rdram_write_u16(rdram, p_at, uint16_t(p));
    rdram_write_u16(rdram, s_at, uint16_t(s));
}

// The backdrop images' fade V: the new value and the image and alpha to draw.
void backdrop_fades(uint8_t* rdram, RegisterContext* ctx, uint32_t cursor) {
    // The range of V selects both image and direction: 1 to 255 fades image 1 in, 256 to 511 fades
    // image 2 in, -256 to -1 fades image 1 out and anything lower fades image 2 out. Zero draws
    // nothing. V moves up by 8 a frame in all four ranges.
    int32_t v = rdram_read_s32(rdram, data::screen_flash);
    if (v != 0) {
        uint32_t record = 0, alpha = 0;
        if (v >= 1 && v <= 255) {
            const int32_t old = v;
            v += 8;
            // Without this cap 248 + 8 = 256 would land in the second range and switch to image 2.
            // At 255 the image stays fully shown.
            if (old >= 248) v = 255;
            record = data::backdrop_image_1, alpha = uint32_t(v);
        } else if (v >= 256 && v <= 511) {
            v += 8;
            if (v >= 512) v = 511;
            // The low byte is the alpha: 256 steps to 264 and draws with 8, and the hold at 511
            // draws with 255.
            record = data::backdrop_image_2, alpha = uint32_t(v) & 0xFF;
        } else if (v >= -256 && v <= -1) {
            v += 8;
            if (v > 0) v = 0;
            record = data::backdrop_image_1, alpha = uint32_t(-v) & 0xFF;
        } else if (v < -256) {
            v += 8;
            // From -511 the first step gives -503, whose negated low byte is 247. The fade ends at
            // 0 here rather than running on into the range of image 1.
            if (v >= -255) v = 0;
            record = data::backdrop_image_2, alpha = uint32_t(-v) & 0xFF;
        }
        rdram_write_u32(rdram, data::screen_flash, uint32_t(v));
        if (record != 0) draw_backdrop(rdram, ctx, cursor, record, alpha, 0);
    }
    // This word works separately from V: once nonzero it climbs by 8 to 255 and stays there,
    // drawing image 3 over whatever V drew.
    int32_t u = rdram_read_s32(rdram, data::overlay_alpha_b);
    if (u != 0) {
        u += 8;
        if (u >= 256) u = 255;
        rdram_write_u32(rdram, data::overlay_alpha_b, uint32_t(u));
        draw_backdrop(rdram, ctx, cursor, data::backdrop_image_3, uint32_t(u), 0);
    }
}

// Every active entry: drawn with its ramp while above 0, then lowered; counted down and released
// below 0.
void active_layouts(uint8_t* rdram, RegisterContext* ctx, uint32_t cursor) {
    // Without a table there are no entries to walk.
    const uint32_t t = rdram_read_u32(rdram, data::layout_active_table);
    if (t == 0) return;
    const int32_t step = rdram_read_s32(rdram, data::fe_frame_step);
    for (uint32_t i = 0; i < kActiveEntries; ++i) {
        const uint32_t e = t + active::kBytes * i;
        const uint32_t list = rdram_read_u32(rdram, e + active::list);
        if (list == 0) continue;
        int32_t r = rdram_read_s16(rdram, e + active::ramp);
        const uint32_t s = rdram_read_u16(rdram, e + active::show);
        if (r <= 0) {
            // An entry at 0 is lowered once a frame and released on the frame that finds it at -5,
            // after five undrawn frames. The ramp is read again below because the release has
            // worked on the entry in between.
            if (r < -4) call(rdram, ctx, layout_release, {e});
            rdram_write_u16(rdram, e + active::ramp, uint16_t(rdram_read_s16(rdram, e + active::ramp) - 1));
        } else {
            // An entry nobody asked for since the last pass drops to 0 at once if it has the
            // vanish flag. It is still handed to the drawing below once, with ramp 0, and counts
            // down from the next frame.
            if (rdram_read_u32(rdram, e + active::asked) == 0 && (s & kShowVanish)) {
                rdram_write_u16(rdram, e + active::ramp, 0);
                r = 0;
            }
            // Held in 64 bits so that a large count cannot wrap the product and pass the test.
            // Three items need 768 + 2 + 144 = 914 free commands.
            const uint64_t items = rdram_read_u32(rdram, list + layout_list::count);
            if (room(rdram, rdram_read_u32(rdram, cursor)) >= kFixedRoom + 2 + items * kItemRoom)
                call(rdram, ctx, layout_draw_list, {cursor, list, uint32_t(r), s});
            else
                tell_full("layouts");
            // The first matching flag wins: instant, then slow, then fast. Without one the ramp
            // falls by 16 per frame step, so by 32 at a step of 2. This happens even when the list
            // had no room and was not drawn.
            int32_t lowered;
            if (s & kShowInstant)
                lowered = 0;
            else if (s & kShowSlow)
                lowered = r - 8;
            else if (s & kShowFast)
                lowered = r - 16;
            else
                lowered = wrap(int64_t(r) - 16 * int64_t(step));
            rdram_write_u16(rdram, e + active::ramp, uint16_t(lowered < 0 ? 0 : lowered));
        }
        // Cleared on every occupied entry, so a request counts for one pass and must be made again
        // before the next.
        rdram_write_u32(rdram, e + active::asked, 0);
    }
}

} // namespace

// (cursor, scene node, fade value)
void layout_draw_frame::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), node = gpr_u32(ctx, reg::a1);
    const int32_t f = gpr_s32(ctx, reg::a2);
    // The extra command is the closing kEndDl.
    if (!start_or_give_up(rdram, cursor_word, node, kFixedRoom + 1, "the 2-D pass")) return;
    StackFrame frame = StackFrame::with_records(ctx, 0x10);
    // The parts advance this copy of the cursor. The caller's word keeps its old value until the
    // list is closed.
    const uint32_t local = frame.at(0);
    rdram_write_u32(rdram, local, rdram_read_u32(rdram, cursor_word));
    rdram_write_u32(rdram, node + scene_node::display_list, rdram_read_u32(rdram, local));
    // Splits the fade value: 300 gives a = 255, a full white veil, and b = 44, handed to the
    // slot-name panel. Negative values pass through in a, with b = 0.
    const int32_t a = f < 256 ? f : 255, b = f >= 256 ? f - 256 : 0;
    Out out(rdram, local);
    out.call_dl(data::frame_setup_dl);
    // Drawn before move_panel runs below, so this frame shows the offsets left by the previous
    // one.
    call(rdram, ctx, layout_draw_backdrop_panels, {local});
    const bool intro = rdram_read_s32(rdram, game::data::fe_phase) == 0;
    const int32_t counter = rdram_read_s32(rdram, game::data::intro_frames);
    // Only one of these goes under the layouts. Below -255 it is the opaque fill with grey 0,
    // which is black; from -255 to -1 it is a black veil of alpha -a.
    if (intro && counter < kIntroImagesEnd)
        call(rdram, ctx, layout_fill_intro_colour, {local});
    else if (a < -255)
        fade(rdram, ctx, local, -256);
    else if (a < 0)
        fade(rdram, ctx, local, a);
    backdrop_fades(rdram, ctx, local);
    active_layouts(rdram, ctx, local);
    move_panel(rdram, data::panel_p0, data::panel_t0, data::panel_s0);
    move_panel(rdram, data::panel_p1, data::panel_t1, data::panel_s1);
    if (intro) {
        if (counter < kIntroImagesEnd)
            call(rdram, ctx, layout_draw_intro_images, {local});
        else if (counter < kIntroLastEnd)
            call(rdram, ctx, layout_draw_intro_last_image, {local, uint32_t(wrap(3903 - 16 * int64_t(counter)))});
    }
    // A value of -300 has put black under the layouts and now lays a white veil of alpha 44 over
    // them.
    if (a > 0)
        fade(rdram, ctx, local, a);
    else if (a <= -256)
        fade(rdram, ctx, local, wrap(-int64_t(a) - 256));
    // A caption word that names no place in RDRAM is no caption.
    if (const uint32_t caption = rdram_read_u32(rdram, data::caption_text);
        zarn::rdram_range_valid(caption, 1) && rdram_read_u8(rdram, caption) != 0) {
        call(rdram, ctx, layout_draw_caption, {local, rdram_read_u32(rdram, data::caption_alpha)});
        // Raised after drawing, so a caption is first shown with the alpha it was given. It rises
        // even while the caption's image is not ready.
        int32_t alpha = rdram_read_s32(rdram, data::caption_alpha) + 16;
        if (alpha > 254) alpha = 255;
        rdram_write_u32(rdram, data::caption_alpha, uint32_t(alpha));
    }
    if (const uint32_t grey = rdram_read_u32(rdram, data::overlay_alpha_a); grey != 0)
        call(rdram, ctx, layout_draw_slot_names, {local, grey, uint32_t(b)});
    if (const uint32_t v = rdram_read_u32(rdram, game::data::menu_entry_holdoff); v != 0)
        call(rdram, ctx, layout_draw_title_picture, {local, v});
    // Must come after every part; only then does the caller's cursor move past the finished list.
    out(kEndDl, 0);
    rdram_write_u32(rdram, cursor_word, rdram_read_u32(rdram, local));
}

// Both panels open and at rest
void layout_reset_backdrop::body(uint8_t* rdram, RegisterContext*) {
    // With the upper edge at row 0 and the lower at row 240, the gap between the panels is the
    // whole screen.
    rdram_write_u16(rdram, data::panel_p0, 0), rdram_write_u16(rdram, data::panel_t0, 0);
    rdram_write_u16(rdram, data::panel_p1, 240), rdram_write_u16(rdram, data::panel_t1, 240);
    rdram_write_u16(rdram, data::panel_s0, 0), rdram_write_u16(rdram, data::panel_s1, 0);
}

// (upper target, lower target): a negative one is kept
void layout_set_backdrop_targets::body(uint8_t* rdram, RegisterContext* ctx) {
    // Only the targets change here; move_panel brings the offsets there over the following frames.
    const int32_t t0 = gpr_s32(ctx, reg::a0), t1 = gpr_s32(ctx, reg::a1);
    if (t0 >= 0) rdram_write_u16(rdram, data::panel_t0, uint16_t(t0));
    if (t1 >= 0) rdram_write_u16(rdram, data::panel_t1, uint16_t(t1));
}

// (0 upper, else lower) -> the panel's offset
void layout_get_backdrop_offset::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t which = gpr_u32(ctx, reg::a0);
    set_result_u32(ctx, uint32_t(int32_t(rdram_read_s16(rdram, which == 0 ? data::panel_p0 : data::panel_p1))));
}

// (cursor)
void layout_draw_backdrop_panels::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor = gpr_u32(ctx, reg::a0);
    const int32_t p0 = rdram_read_s16(rdram, data::panel_p0), p1 = rdram_read_s16(rdram, data::panel_p1);
    Out out(rdram, cursor);
    // This list must come first, because the four calls below move vertices 2 to 5 of those it
    // loads. The upper panel's lower edge follows p0 and the lower panel's upper edge follows p1.
    out.call_dl(data::panel_vertices_dl);
    out.position(2, 0, p0);
    out.position(3, kScreenW, p0);
    out.position(4, 0, p1);
    out.position(5, kScreenW, p1);
    // Two triangles a panel, with vertex numbers stored doubled: 02 06 04 names vertices 1, 3 and
    // 2. Vertices 0 to 3 form the upper panel, 4 to 7 the lower one.
    out(0xB1020604u, 0x00020400u);
    out(0xB10A0E0Cu, 0x000A0C08u);
    // The edge bars are drawn only while a gap is left; once the panels meet there is none to
    // line.
    if (p0 < p1) {
        out(kSetPrim, 0xFFFFFFFFu);
        StackFrame frame(ctx, 0x20);
        call(rdram, ctx, layout_emit_bar, {cursor, 0x01000000u, 0, uint32_t(p0), uint32_t(kScreenW)});
        call(rdram, ctx, layout_emit_bar, {cursor, 0x01000000u, 0, uint32_t(p1), uint32_t(kScreenW)});
    }
}

// (cursor, red, green, blue; alpha)
void layout_fill_screen::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor = gpr_u32(ctx, reg::a0);
    const uint32_t r = gpr_u32(ctx, reg::a1), g = gpr_u32(ctx, reg::a2), b = gpr_u32(ctx, reg::a3),
                   a = arg_u32(rdram, ctx, 4);
    Out out(rdram, cursor);
    out(kPipeSync, 0);
    out(0xFCFFFFFFu, 0xFFFDF6FBu);
    // Red needs no mask, since the shift pushes its higher bits out. The others are cut to a byte
    // so they cannot spill into their neighbours.
    out(kSetPrim, r << 24 | (g & 0xFF) << 16 | (b & 0xFF) << 8 | (a & 0xFF));
    // Eight strips of 30 rows cover the 240 rows, with coordinates in quarter pixels: strip 1 runs
    // from 30 * 4 = 120 to 60 * 4 = 240. The two commands after each rectangle belong to it and
    // must follow directly.
    for (uint32_t k = 0; k < 8; ++k) {
        out(0xE477C000u | ((30 * k + 30) * 4), (30 * k) * 4);
        out(0xB4000000u, 0);
        out(0xB3000000u, 0x04000400u);
    }
    out(kPipeSync, 0);
}

// (cursor, v): white veil v, black veil -v, or below -255 an opaque grey
void layout_fade_screen::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor = gpr_u32(ctx, reg::a0);
    const int32_t v = gpr_s32(ctx, reg::a1);
    // A value of -300 gives the opaque grey 44. Values from 0 up should not pass 255, as the fill
    // keeps only the low byte of the alpha.
    if (v < -255) {
        const uint32_t g = uint32_t(wrap(-256 - int64_t(v)));
        fill(rdram, ctx, cursor, g, g, g, 255);
    } else if (v < 0) {
        fill(rdram, ctx, cursor, 0, 0, 0, uint32_t(-v));
    } else {
        fill(rdram, ctx, cursor, 255, 255, 255, uint32_t(v));
    }
}

// (cursor, image record, alpha, 0 to call the set-up lists first)
void layout_draw_backdrop_image::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor = gpr_u32(ctx, reg::a0), record = gpr_u32(ctx, reg::a1);
    const uint32_t alpha = gpr_u32(ctx, reg::a2), q = gpr_u32(ctx, reg::a3);
    const uint32_t id = rdram_read_u16(rdram, record + backdrop_image::image);
    // Room for the nine arguments of the rectangle and the two words the parts are written to.
    StackFrame frame(ctx, 0x30);
    // Nine arguments take 0x24 bytes from the bottom of the frame, so these two words at 0x28 and
    // 0x2C are not overwritten by the rectangle call.
    const uint32_t texel_out = frame.at(0x28), palette_out = frame.at(0x2C);
    const uint32_t contents = call(rdram, ctx, sprite_image_parts, {id, texel_out, palette_out});
    // Returns before the first command, so an image that is not ready leaves no half-made set-up
    // in the list.
    if (contents == 0) return;
    const uint32_t texels = rdram_read_u32(rdram, texel_out);
    Out out(rdram, cursor);
    if (q == 0) {
        out.call_dl(data::frame_setup_dl);
        out.call_dl(data::frame_second_dl);
    }
    out(kSetPrim, alpha & 0xFF);
    out(kSetEnv, 0);
    call(rdram, ctx, sprite_load_palette, {cursor, id});
    const int32_t w = rdram_read_u16(rdram, record + backdrop_image::width),
                  h = rdram_read_u16(rdram, record + backdrop_image::height);
    // Centred on the screen: a 320 x 200 image goes to x = 80, y = 20.
    const int32_t x = (kScreenW - w) / 2, y = (kScreenH - h) / 2;
    const uint32_t eight = rdram_read_u8(rdram, contents + 0x08) == 8 ? 1 : 0;
    call(rdram, ctx, layout_emit_texrect_image,
         {cursor, texels, eight, uint32_t(x), uint32_t(y), rdram_read_u16(rdram, record + backdrop_image::row_width),
          uint32_t(h), uint32_t(w), uint32_t(h)});
}

// (cursor): the intro table's images of the current intro frame
void layout_draw_intro_images::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor = gpr_u32(ctx, reg::a0);
    const int32_t t = rdram_read_s32(rdram, game::data::intro_frames);
    Out out(rdram, cursor);
    // Called once for all images; the draws below pass 1 so that they do not repeat it.
    out.call_dl(data::frame_setup_dl);
    out.call_dl(data::frame_second_dl);
    for (uint32_t i = 0; i < kIntroRecords; ++i) {
        const uint32_t r = data::intro_backdrop_steps + backdrop_image::kBytes * i;
        const int32_t first = rdram_read_s16(rdram, r + backdrop_image::first);
        // A negative first frame ends the table early; the loop bound stops it if there is no such
        // record.
        if (first < 0) break;
        if (t < first || t >= rdram_read_s16(rdram, r + backdrop_image::last)) continue;
        // Fades by 16 a frame at both ends. With a first frame of 100, frame 108 draws with 128;
        // five frames after out_start the alpha is 255 - 80 = 175. In between it is 255.
        int32_t alpha = 255;
        if (t < rdram_read_s16(rdram, r + backdrop_image::in_end))
            alpha = (t - first) * 16;
        else if (t >= rdram_read_s16(rdram, r + backdrop_image::out_start))
            alpha = 255 - (t - rdram_read_s16(rdram, r + backdrop_image::out_start)) * 16;
        draw_backdrop(rdram, ctx, cursor, r, uint32_t(alpha), 1);
    }
}

// (cursor): the screen colour of the current intro frame
void layout_fill_intro_colour::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor = gpr_u32(ctx, reg::a0);
    const int32_t t = rdram_read_s32(rdram, game::data::intro_frames);
    // `fresh` is the colour coming in and `old` the one going out. Until a record that is fading
    // out replaces it, `old` is white with a weight that falls by 16 a frame from the start of the
    // intro.
    int32_t fresh[3] = {0, 0, 0}, old[3] = {255, 255, 255};
    int32_t fresh_weight = 0, old_weight = 255 - 16 * t;
    bool fading_in = false, held = false;
    for (uint32_t i = 0; i < kIntroRecords && !held; ++i) {
        const uint32_t r = data::intro_backdrop_steps + backdrop_image::kBytes * i;
        const int32_t first = rdram_read_s16(rdram, r + backdrop_image::first);
        if (first < 0) break;
        if (t < first || t > rdram_read_s16(rdram, r + backdrop_image::last)) continue;
        const int32_t colour[3] = {rdram_read_u8(rdram, r + backdrop_image::red),
                                   rdram_read_u8(rdram, r + backdrop_image::green),
                                   rdram_read_u8(rdram, r + backdrop_image::blue)};
        if (t < rdram_read_s16(rdram, r + backdrop_image::in_end)) {
            for (int c = 0; c < 3; ++c) fresh[c] = colour[c];
            fresh_weight = (t - first) * 16;
            fading_in = true;
        } else if (t < rdram_read_s16(rdram, r + backdrop_image::out_start)) {
            for (int c = 0; c < 3; ++c) fresh[c] = colour[c];
            // A record between its two fades decides the colour alone, so the search ends.
            held = true;
        } else {
            for (int c = 0; c < 3; ++c) old[c] = colour[c];
            old_weight = 255 - (t - rdram_read_s16(rdram, r + backdrop_image::out_start)) * 16;
        }
    }
    // A held colour is used as it is, and with nothing fading in the result is black. Otherwise
    // the two are mixed: at t = 8, with a record starting at 0 and a component of 64, (127 * 255 +
    // 128 * 64) / 256 = 158.
    int32_t out[3];
    for (int c = 0; c < 3; ++c)
        out[c] = held || !fading_in ? (held ? fresh[c] : 0) : (old_weight * old[c] + fresh_weight * fresh[c]) / 256;
    fill(rdram, ctx, cursor, uint32_t(out[0]), uint32_t(out[1]), uint32_t(out[2]), 255);
}

// (cursor, alpha)
void layout_draw_intro_last_image::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor = gpr_u32(ctx, reg::a0), alpha = gpr_u32(ctx, reg::a1);
    fill(rdram, ctx, cursor, rdram_read_u8(rdram, data::intro_last_image + backdrop_image::red),
         rdram_read_u8(rdram, data::intro_last_image + backdrop_image::green),
         rdram_read_u8(rdram, data::intro_last_image + backdrop_image::blue), alpha);
    // The fill has changed the combiner, so this draw passes 0 to have the set-up lists called
    // again.
    draw_backdrop(rdram, ctx, cursor, data::intro_last_image, alpha, 0);
}

// (cursor, alpha): centred near row 32, shrinking from twice its height as it
// fades in
void layout_draw_caption::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor = gpr_u32(ctx, reg::a0);
    const int32_t a = gpr_s32(ctx, reg::a1);
    const uint32_t rec = call(rdram, ctx, img_cache_get, {rdram_read_u32(rdram, data::caption_text), 8});
    if (rec == 0) return;
    const int32_t w = rdram_read_s16(rdram, rec + text_image::width),
                  h = rdram_read_s16(rdram, rec + text_image::height);
    // The texture rows, and so the rectangle, use the padded width, while centring uses the width
    // of the text itself.
    const int32_t s = rdram_read_s16(rdram, rec + text_image::padded_width);
    const int32_t x = (kScreenW - w) / 2;
    // For a height of 16, alpha 0 gives 512 * 16 / 255 = 32 rows and alpha 255 gives 16. Taking
    // half the excess off y keeps the middle of the caption on the same row while it shrinks.
    const int32_t dh = int32_t(mips_div(wrap(int64_t(512 - a) * h), 255).quot);
    const int32_t y = 32 - (dh - h) / 2;
    Out out(rdram, cursor);
    out(kSetPrim, uint32_t(a) & 0xFF);
    out(kSetEnv, 0);
    call(rdram, ctx, game::gfx_load_tlut16, {cursor});
    StackFrame frame(ctx, frame_bytes(9));
    call(rdram, ctx, layout_emit_texrect_image,
         {cursor, rdram_read_u32(rdram, rec + text_image::buffer), 0, uint32_t(x), uint32_t(y), uint32_t(s),
          uint32_t(h), uint32_t(s), uint32_t(dh)});
}

// (cursor, alpha)
void layout_draw_title_picture::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor = gpr_u32(ctx, reg::a0), v = gpr_u32(ctx, reg::a1);
    Out(rdram, cursor)(kSetEnv, 0xFFFFFF00u);
    StackFrame frame(ctx, 0x20);
    // The alpha shares its word with 0x00F7 in the upper half, so it has to fit in the low 16
    // bits.
    call(rdram, ctx, layout_draw_scaled_ci_item, {cursor, 41, 239, 117, v | 0x00F70000u});
}

// (cursor, scene node, requested header record)
void layout_draw_screen_header::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), node = gpr_u32(ctx, reg::a1), q = gpr_u32(ctx, reg::a2);
    int32_t alpha = rdram_read_s32(rdram, data::header_alpha);
    // A new header waits for the old one to fade out: from 255 that takes 32 frames, and the
    // record is switched on the frame that reaches 0. The scroll position is copied only while the
    // shown header is the requested one, so a header on its way out keeps its last position.
    if (rdram_read_u32(rdram, data::header_shown) == q) {
        alpha += 8;
        if (alpha > 254) alpha = 255;
        rdram_write_u32(rdram, data::header_scroll_copy, rdram_read_u32(rdram, data::anim_panel_position));
    } else {
        alpha -= 8;
        if (alpha <= 0) {
            alpha = 0;
            rdram_write_u32(rdram, data::header_shown, q);
        }
    }
    rdram_write_u32(rdram, data::header_alpha, uint32_t(alpha));
    const uint32_t r = rdram_read_u32(rdram, data::header_shown);
    // The fade has already advanced, so it keeps its pace in frames without room. The longest list
    // is 31 commands: 28 for the black fill, the set-up call, the scissor and the end.
    if (!start_or_give_up(rdram, cursor_word, node, kHeaderRoom, "the screen header")) return;
    {
        // Holds two 64-byte matrices. The inner block gives this frame back before the next one is
        // opened.
        StackFrame frame = StackFrame::with_records(ctx, 0x80);
        const uint32_t m1 = frame.at(0), m2 = frame.at(0x40);
        const auto field = [&](uint32_t off) { return f32_bits(float(rdram_read_s16(rdram, r + off))); };
        call(rdram, ctx, sdk::gu_position_f,
             {m1, field(header_graphic::roll), field(header_graphic::pitch), field(header_graphic::heading),
              f32_bits(1.0f), field(header_graphic::x), field(header_graphic::y), field(header_graphic::z)});
        call(rdram, ctx, sdk::gu_position_f, {m2, 0, 0, 0, f32_bits(1.0f), 0, 0, f32_bits(500.0f)});
        // Combines the header's own placement with a shift of 500 along z and stores the result as
        // the node's local matrix.
        call(rdram, ctx, game::math_mtx_mul, {m2, m1, node + scene_node::local});
    }
    StackFrame frame = StackFrame::with_records(ctx, 0x10);
    const uint32_t local = frame.at(0);
    rdram_write_u32(rdram, local, rdram_read_u32(rdram, cursor_word));
    rdram_write_u32(rdram, node + scene_node::display_list, rdram_read_u32(rdram, local));
    if (rdram_read_s32(rdram, data::fe_view_mode) == -4) fade(rdram, ctx, local, -256);
    Out out(rdram, local);
    out.call_dl(data::header_dl);
    const int32_t p0 = rdram_read_s16(rdram, data::panel_p0), p1 = rdram_read_s16(rdram, data::panel_p1);
    // Scissor in quarter pixels: the full width is 480 * 4 = 0x780, and an open gap from 0 to 240
    // ends at 0x3C0. The mask keeps a row value from running into the x field. With the panels
    // closed the rectangle is empty and the title is clipped away.
    if (p0 < p1)
        out(0xED000000u | (uint32_t(p0) * 4 & 0xFFF), 0x00780000u | (uint32_t(p1) * 4 & 0xFFF));
    else
        out(0xED000000u, 0);
    out(kEndDl, 0);
    rdram_write_u32(rdram, cursor_word, rdram_read_u32(rdram, local));
}

} // namespace frontend
