// The match's own text layer: a screen-space view whose display list is rebuilt every frame from
// the name banner and the results text, until the results have been drawn once; and the name
// banner, a half-transparent band that opens from the centre column, shows a wrestler's name and
// closes again. Also the view and heap helpers the pause menu shares.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "../presentation.hpp"

namespace match {

namespace {

namespace sn = game::scene_node;
namespace rr = game::render_rec;
using game::emit;

constexpr uint32_t kSlots = 4, kBannerItems = 3;

// Frees the heap block whose address is stored at word, then zeroes the word. A zero word frees
// nothing, so releasing the same word twice is harmless to the heap.
void release_word(uint8_t* rdram, RegisterContext* ctx, uint32_t word) {
    if (const uint32_t b = rdram_read_u32(rdram, word); b != 0) call(rdram, ctx, game::heap_free, {b});
    rdram_write_u32(rdram, word, 0);
}

} // namespace

// Builds an orthographic view of 480 by 240 units with the origin at the top left. The eye sits at
// y 240 with up pointing to negative y, so a point at y 0 gets view height 240, the top edge, and
// one at y 240 gets height 0, the bottom. bias_at is the address of the bias word, not the bias
// itself.
void screen_view_init(uint8_t* rdram, RegisterContext* ctx, uint32_t node, uint32_t bias_at) {
    // Room for ten arguments, then the two matrices.
    StackFrame frame(ctx, 0xB0);
    // Each matrix is 4 x 4 floats, 64 bytes: 0x30 to 0x6F and 0x70 to 0xAF, which fills the 0xB0
    // frame exactly. Moving or adding anything here means enlarging the frame.
    const uint32_t ortho = frame.at(0x30), look = frame.at(0x70);
    call(rdram, ctx, game::node_init, {node, 5, fbits(0.0f), fbits(0.0f), fbits(0.0f)});
    call(rdram, ctx, game::render_item_attach, {node, 0});
    call(rdram, ctx, game::render_list_add, {node});
    call(rdram, ctx, sdk::gu_ortho_f,
         {ortho, fbits(0.0f), fbits(480.0f), fbits(0.0f), fbits(240.0f), fbits(-1.0f), fbits(10.0f), fbits(1.0f)});
    call(rdram, ctx, sdk::gu_look_at_f,
         {look, fbits(0.0f), fbits(240.0f), fbits(-1.0f), fbits(0.0f), fbits(240.0f), fbits(0.0f), fbits(0.0f),
          fbits(-1.0f), fbits(0.0f)});
    call(rdram, ctx, game::math_mtx_mul, {look, ortho, node + sn::view});
    rdram_write_u8(rdram, node + sn::no_view_update, 1);
    const uint32_t item = rdram_read_u32(rdram, node + sn::first_rec);
    // Without a render item there is nowhere to keep the hidden bit. view_hidden then reports true
    // and view_set_hidden does nothing, so later calls on this node need no check of their own.
    if (item == 0) {
        std::fprintf(stderr, "[krv][match] screen view %08X got no render item; it stays unseen\n", node);
        return;
    }
    // The view starts hidden: 0x80 is the bit that view_hidden tests. For the text layer,
    // mtext_draw clears it on the first frame that puts something in the list.
    rdram_write_u32(rdram, item + rr::ucode, rdram_read_u32(rdram, item + rr::ucode) | 0x80u);
    rdram_write_u32(rdram, item + rr::bias, rdram_read_u32(rdram, bias_at));
    rdram_write_f32(rdram, item + 0x20, 100.0f);
}

bool view_hidden(const uint8_t* rdram, uint32_t node) {
    const uint32_t item = rdram_read_u32(rdram, node + sn::first_rec);
    return item == 0 || (rdram_read_u32(rdram, item + rr::ucode) & 0x80u) != 0;
}

// Changes bit 0x80 alone; the other bits of the word belong to the render item and must survive.
void view_set_hidden(uint8_t* rdram, uint32_t node, bool hidden) {
    const uint32_t item = rdram_read_u32(rdram, node + sn::first_rec);
    if (item == 0) return;
    const uint32_t w = rdram_read_u32(rdram, item + rr::ucode);
    rdram_write_u32(rdram, item + rr::ucode, hidden ? (w | 0x80u) : (w & ~0x80u));
}

// Tells whether drawing the image of req at the cursor still leaves room in the list. A 100 x 20
// image takes 2 strips across and 1 down, so it needs 120 + 2 * 80 + 64 = 344 bytes from the
// cursor to the list's end. It only measures; the cursor is not moved.
bool text_fits(uint8_t* rdram, uint32_t cursor_word, uint32_t lists, uint32_t bytes, uint32_t req) {
    // The drawer's own fifteen commands, and per strip of 64 x 32 texels its load and rectangle.
    constexpr uint32_t kFixed = 15 * 8, kPerStrip = 10 * 8, kClosing = 64;
    const uint32_t at = rdram_read_u32(rdram, cursor_word);
    uint32_t end = 0;
    // Finds which of the three lists the cursor stands in, since the caller passes only the
    // cursor. List words that are still zero are skipped.
    for (uint32_t k = 0; k < 3 && end == 0; ++k)
        if (const uint32_t b = rdram_read_u32(rdram, lists + 4 * k); b != 0 && at >= b && at < b + bytes)
            end = b + bytes;
    if (end == 0) return true; // a list of the caller's own: its room is the caller's to know
    const uint32_t image = rdram_read_u32(rdram, req + text_req::image);
    const int32_t w = text_image_width(rdram, image), h = text_image_height(rdram, image);
    // Both divisions round up, so a part strip costs a whole one: width 64 gives 1, width 65 gives
    // 2. A zero image has size 0 by 0 and counts no strips.
    const uint64_t strips = uint64_t(w > 0 ? (w + 63) / 64 : 0) * uint64_t(h > 0 ? (h + 31) / 32 : 0);
    if (uint64_t(at) + kFixed + kPerStrip * strips + kClosing <= end) return true;
    static std::atomic<bool> told{false};
    told_once(told, "[krv][match] a text image of %d x %d does not fit its display list; left out\n", w, h);
    return false;
}

// A zero image address reads as width 0, so callers may ask before an image exists.
int16_t text_image_width(const uint8_t* rdram, uint32_t image) {
    return image != 0 ? rdram_read_s16(rdram, image + game::text_image::width) : 0;
}
int16_t text_image_height(const uint8_t* rdram, uint32_t image) {
    return image != 0 ? rdram_read_s16(rdram, image + game::text_image::height) : 0;
}

// (display-list cursor word, x0, y0, x1, y1): a black band at half alpha
void mtext_fill_rect::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = arg_u32(rdram, ctx, 0);
    const uint32_t x0 = arg_u32(rdram, ctx, 1), y0 = arg_u32(rdram, ctx, 2), x1 = arg_u32(rdram, ctx, 3),
                   y1 = arg_u32(rdram, ctx, 4);
    uint32_t at = rdram_read_u32(rdram, cursor_word);
    emit(rdram, at, kSetPrim, 0x00000080u);
    emit(rdram, at, 0xB900031Du, 0x00504240u);
    emit(rdram, at, 0xFCFFFFFFu, 0xFFFDF6FBu);
    // Corners are packed as 10-bit whole pixels with two fraction bits below them, the lower right
    // corner in the first word and the upper left in the second. The mask wraps instead of
    // clamping: -1 would become 1023, so callers must pass 0 to 1023.
    emit(rdram, at, 0xF6000000u | (x1 & 0x3FFu) << 14 | (y1 & 0x3FFu) << 2, (x0 & 0x3FFu) << 14 | (y0 & 0x3FFu) << 2);
    emit(rdram, at, kPipeSync, 0);
    // The advanced cursor goes back into the caller's word, so the next drawer continues right
    // behind the band.
    rdram_write_u32(rdram, cursor_word, at);
}

// Puts the items of all four slots in the undrawn state with no image, then fetches a name image
// for item 2 of each occupied slot. A character of 0 or less keeps the zero image, and that slot's
// band later opens without text.
void mtext_banner_init::body(uint8_t* rdram, RegisterContext* ctx) {
    w16(rdram, data::banner_slot, -1);
    for (uint32_t slot = 0; slot < kSlots; ++slot) {
        const int32_t character = rdram_read_s32(rdram, game::data::slot_character + 4 * slot);
        for (uint32_t i = 0; i < kBannerItems; ++i) {
            const uint32_t req = mtext::banner_item(slot, i);
            w16(rdram, req + text_req::colour, kNotDrawn);
            w16(rdram, req + text_req::align, 1);
            w16(rdram, req + text_req::x, s16(rdram, data::banner_item_xs + 2 * i));
            w16(rdram, req + text_req::y, s16(rdram, data::banner_item_ys + 2 * i));
            rdram_write_u32(rdram, req + text_req::image, 0);
        }
        if (character <= 0) continue;
        call(rdram, ctx, game::db_entry_of,
             {uint32_t(character), rdram_read_u32(rdram, game::data::slot_variant + 4 * slot)});
        // The entry just returned by db_entry_of is the argument here, so no other call may come
        // between the two.
        call(rdram, ctx, game::text_image_get, {result(ctx), 0x8008});
        rdram_write_u32(rdram, mtext::banner_item(slot, 2) + text_req::image, result(ctx));
    }
}

// Gives back the images fetched by the init. The item words are not cleared, so the init must run
// again before the banner is drawn.
void mtext_banner_term::body(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t slot = 0; slot < kSlots; ++slot)
        for (uint32_t i = 0; i < kBannerItems; ++i)
            if (const uint32_t image = rdram_read_u32(rdram, mtext::banner_item(slot, i) + text_req::image); image != 0)
                call(rdram, ctx, game::text_image_free, {image});
}

// (display-list cursor word)
void mtext_banner_draw::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0);
    StackFrame frame(ctx, 0x18);
    // The half-width starts from the overlay's data: a value past 0..239 would put the band off
    // the screen's 480 columns.
    int32_t w = s16(rdram, data::banner_half_width);
    if (w < 0) w = 0;
    if (w > mtext::kFullHalfWidth) w = mtext::kFullHalfWidth;
    const int32_t top = s16(rdram, data::banner_item_ys + 2 * mtext::kNameItem);
    const int32_t slot = s16(rdram, data::banner_slot);
    // Captures w by reference, so the band has whatever half-width w holds at the moment of the
    // call. It grows evenly from the centre: w 0 covers columns 239 to 240, w 239 covers 0 to 479.
    const auto band = [&] {
        call(rdram, ctx, mtext_fill_rect,
             {cursor_word, uint32_t(239 - w), uint32_t(top - 2), uint32_t(240 + w), uint32_t(top + 26)});
    };
    if (slot < 0 || slot >= int32_t(kSlots)) {
        // Closing: the band is drawn at its present width and then narrowed for the next frame.
        // Once w is 0 nothing is emitted, which lets mtext_draw hide the view.
        if (w > 0) {
            band();
            w -= mtext::kBandStep;
            if (w < 0) w = 0;
        }
        w16(rdram, data::banner_half_width, w);
        return;
    }
    const int16_t frames = s16(rdram, data::banner_frames);
    // A frame count of 0 marks a banner just shown, so it opens from the centre even if the
    // previous band was still wide. This must be read before the count is raised below.
    if (frames == 0) w = 0;
    if (w <= mtext::kFullHalfWidth - 1) {
        // The step that would pass the full width stops at it, and only then is the name made
        // drawable and the sound played. On later frames w is already full, so this block is
        // skipped and the sound does not repeat.
        if (w + mtext::kBandStep > mtext::kFullHalfWidth) {
            w = mtext::kFullHalfWidth;
            w16(rdram, mtext::banner_item(uint32_t(slot), 2) + text_req::colour, 0);
            call(rdram, ctx, game::sfx_play, {mtext::kSoundName});
        } else {
            w += mtext::kBandStep;
        }
    }
    // The count stops at its limit and does not close the banner by itself; the band stays until
    // banner_slot changes.
    if (frames < mtext::kBannerFrames) w16(rdram, data::banner_frames, frames + 1);
    band();
    w16(rdram, data::banner_half_width, w);
    for (uint32_t i = 0; i < kBannerItems; ++i) {
        const uint32_t req = mtext::banner_item(uint32_t(slot), i);
        // A slot without a wrestler has no name image: its band shows no text.
        if (s16(rdram, req + text_req::colour) == kNotDrawn || rdram_read_u32(rdram, req + text_req::image) == 0)
            continue;
        // An image without room is left out and the cursor stays put, so the remaining items are
        // still tried.
        if (!text_fits(rdram, cursor_word, data::mtext_lists, mtext::kListBytes, req)) continue;
        call(rdram, ctx, hud_draw_text_image, {cursor_word, req});
    }
}

// (slot, or -1 to close)
void mtext_banner_show::body(uint8_t* rdram, RegisterContext* ctx) {
    // -1 is let through ahead of the range check because it means close. Asking for the slot
    // already shown returns early, leaving the running banner undisturbed.
    const int32_t s = arg_s16(ctx, reg::a0);
    if (s != -1 && !index_ok("mtext_banner_show", "slot", s, kSlots)) return;
    const int32_t current = s16(rdram, data::banner_slot);
    if (s == current) return;
    // The outgoing slot's items go back to undrawn; otherwise its name would appear at once,
    // before the band had opened, the next time that slot is shown.
    if (current >= 0 && current < int32_t(kSlots))
        for (uint32_t i = 0; i < kBannerItems; ++i)
            w16(rdram, mtext::banner_item(uint32_t(current), i) + text_req::colour, kNotDrawn);
    w16(rdram, data::banner_slot, s);
    // Restarts the opening for a new slot. With -1 the draw never looks at the count and closes
    // from the current width.
    w16(rdram, data::banner_frames, 0);
}

void mtext_init::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x30);
    const uint32_t info = frame.at(0x18);
    screen_view_init(rdram, ctx, data::mtext_view, data::mtext_view_bias);

    // The finish names, with a zero of our own after the file: a text without a final line end
    // (or a short file) ends there.
    for (uint32_t o = 0; o < game::asset_rec::kBytes; o += 4) rdram_write_u32(rdram, info + o, 0);
    call(rdram, ctx, game::asset_info, {info, mtext::kFinishNameFile});
    const uint32_t size = rdram_read_u32(rdram, info + game::asset_rec::size);
    const uint32_t text = heap_take_or_stop(rdram, ctx, size + 1, "the finish-name text");
    rdram_write_u32(rdram, data::mtext_finish_names, text);
    // An empty file skips the load; the block is then one byte long and holds just the closing
    // zero.
    if (size != 0) call(rdram, ctx, game::asset_load, {info, mtext::kFinishNameFile, text});
    rdram_write_u8(rdram, text + size, 0);

    for (uint32_t k = 0; k < 3; ++k) {
        uint32_t at = heap_take_or_stop(rdram, ctx, mtext::kListBytes, "a text-layer display list");
        // The start address is stored before emit moves at. The end command makes each list a
        // valid empty one before its first use.
        rdram_write_u32(rdram, data::mtext_lists + 4 * k, at);
        emit(rdram, at, kEndDl, 0);
    }
    call(rdram, ctx, mtext_banner_init);
    call(rdram, ctx, mtext_results_init);
}

void mtext_term::body(uint8_t* rdram, RegisterContext* ctx) {
    // The node lets go of its display list before the lists are freed, so it never points at
    // released memory.
    rdram_write_u32(rdram, data::mtext_view + sn::display_list, 0);
    for (uint32_t k = 0; k < 3; ++k) release_word(rdram, ctx, data::mtext_lists + 4 * k);
    release_word(rdram, ctx, data::mtext_finish_names);
    call(rdram, ctx, mtext_banner_term);
    call(rdram, ctx, mtext_results_term);
}

// The layer rebuilt, until the results have been drawn once
void mtext_draw::body(uint8_t* rdram, RegisterContext* ctx) {
    // After this the last list stays attached and untouched, so the final picture remains while
    // nothing is rebuilt.
    if (rdram_read_u16(rdram, data::results_drawn) != 0) return;
    StackFrame frame(ctx, 0x20);
    // The cursor lives in emulated memory because the drawers take the address of its word and
    // advance it there.
    const uint32_t cursor_word = frame.at(0x18);
    int32_t b = rdram_read_s8(rdram, data::mtext_list_index);
    if (b < 0 || b > 2) {
        std::fprintf(stderr, "[krv][match] text layer: display-list index %d is not 0..2; list 0 used\n", b);
        b = 0;
    }
    const uint32_t list = rdram_read_u32(rdram, data::mtext_lists + 4 * uint32_t(b));
    rdram_write_u32(rdram, cursor_word, list);
    call(rdram, ctx, mtext_banner_draw, {cursor_word});
    call(rdram, ctx, mtext_results_draw, {cursor_word});
    uint32_t at = rdram_read_u32(rdram, cursor_word);
    // An unmoved cursor means neither drawer emitted anything. The test has to come before the end
    // command, which moves at even for an empty list.
    view_set_hidden(rdram, data::mtext_view, at == list);
    emit(rdram, at, kEndDl, 0);
    // Attached only once the list is closed. The index then runs 0, 1, 2, 0, so a list is
    // rewritten no sooner than three draws later.
    rdram_write_u32(rdram, data::mtext_view + sn::display_list, list);
    rdram_write_u8(rdram, data::mtext_list_index, uint8_t((b + 1) % 3));
}

} // namespace match
