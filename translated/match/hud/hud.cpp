// The HUD's life: every quad, view, sprite node and picture built once when the match starts, in
// a fixed order, the participants' name plates placed, the per-frame drawers run in their order,
// and everything freed again when the match ends.
#include <cstdio>

#include "../hud.hpp"

namespace match {

namespace {

namespace sn = game::scene_node;
namespace hq = hud_quad;

// The per-slot loops of set-up and teardown run to this count whatever the number of participants,
// so hud_term can free the four slots without asking which were in use.
constexpr uint32_t kSlots = 4;
// quad_pair gives each side its own palette file; the callout B loop uses the same two directly
// because it may have to skip an entry's textures.
constexpr uint32_t kFrontPalette = 548, kBackPalette = 544;
// kPlatePixels is the base to which a signed table offset is added. kPlatePalettes here is a file
// number, the first of six in a row (4880 to 4885), whereas hud::kPlatePalettes is their count.
constexpr uint32_t kEmptyPlatePixels = 4892, kPlatePixels = 4886, kPlatePalettes = 4880;
constexpr uint32_t kPadWords = 5; // entries of the name-plate offset tables

void quad_init(uint8_t* rdram, RegisterContext* ctx, uint32_t quad, uint32_t mode) {
    call(rdram, ctx, hud_quad_init, {quad, mode});
}
// The texture number is signed because many callers read it from s16 tables. It is passed on
// unchecked, so an entry that stands for no picture has to be skipped by the caller. Only the
// caption strips pass a channel other than 0.
void load_texture(uint8_t* rdram, RegisterContext* ctx, uint32_t quad, int32_t texture, uint32_t palette,
                  uint32_t channel = 0) {
    call(rdram, ctx, hud_quad_load_texture, {quad, uint32_t(texture), palette, channel});
}
// A front quad (untinted palette) and a back quad (tinted palette), both of mode 2.
void quad_pair(uint8_t* rdram, RegisterContext* ctx, uint32_t front, int32_t front_texture, uint32_t back,
               int32_t back_texture) {
    quad_init(rdram, ctx, front, 2);
    load_texture(rdram, ctx, front, front_texture, kFrontPalette);
    quad_init(rdram, ctx, back, 2);
    load_texture(rdram, ctx, back, back_texture, kBackPalette);
}
void view_init(uint8_t* rdram, RegisterContext* ctx, uint32_t view) { call(rdram, ctx, hud_view_init, {view}); }
void load_image(uint8_t* rdram, RegisterContext* ctx, uint32_t image, uint32_t pixels, uint32_t palette) {
    call(rdram, ctx, game::image_load_assets, {image, pixels, palette});
}
// Entries are two bytes wide and sign-extended, so entry 3 is read at table + 6 and 0xFFFF comes
// back as -1.
int32_t table_s16(const uint8_t* rdram, uint32_t table, uint32_t i) { return s16(rdram, table + 2 * i); }

// The name plate of slot k: its pixel and palette files.
void plate_assets(const uint8_t* rdram, uint32_t k, uint32_t participants, uint32_t& pixels, uint32_t& palette) {
    // The character word decides first: zero or below gives the empty plate with palette 4880, and
    // the pad word then plays no part.
    const int32_t w = rdram_read_s32(rdram, game::data::slot_character + 4 * k);
    const int32_t p = rdram_read_s32(rdram, game::data::slot_pad + 4 * k);
    if (w <= 0) {
        pixels = kEmptyPlatePixels, palette = kPlatePalettes;
        return;
    }
    // The sign is tested before the cast, and the early return keeps the offset read below within
    // its five entries.
    if (p < 0 || uint32_t(p) >= kPadWords) {
        // The offset tables have one entry per pad word 0..4; another word names no plate.
        std::fprintf(stderr, "[krv][match] HUD: slot %u's pad word %d has no name plate; the empty plate is shown\n", k,
                     p);
        pixels = kEmptyPlatePixels, palette = kPlatePalettes;
        return;
    }
    // With one or two participants slot 0 reads table a and the other slots read table b; with
    // more, slots 0 and 1 share a while 2 and 3 share b. Slot 1 therefore changes table with the
    // size of the match.
    const bool first_pair = participants <= 2 ? k == 0 : k <= 1;
    // The offset is a signed byte, so a plate's file may lie on either side of the base: an offset
    // of 3 gives 4889, one of -2 gives 4884.
    pixels = uint32_t(
        int32_t(kPlatePixels) +
        rdram_read_s8(rdram, (first_pair ? data::hud_plate_offsets_a : data::hud_plate_offsets_b) + uint32_t(p)));
    // The rule flag counts only with three or more participants, and then gives all slots palette
    // 4884. Slot 1, for example, gets 4883 in a match of two, and in a match of four 4880 without
    // the flag or 4884 with it.
    if (participants <= 2)
        palette = k == 0 ? 4881 : 4883;
    else if ((rdram_read_u16(rdram, game::data::rule_flags) & kRuleOneAgainstRest) != 0)
        palette = 4884;
    else
        palette = k <= 1 ? 4880 : 4882;
}

// A quad is a model record, so its buffers go back through the model's free routine; pictures have
// their own in free_image.
void free_quad(uint8_t* rdram, RegisterContext* ctx, uint32_t quad) {
    call(rdram, ctx, game::model_free_buffers, {quad});
}
void free_image(uint8_t* rdram, RegisterContext* ctx, uint32_t image) { call(rdram, ctx, game::image_free, {image}); }

} // namespace

// (participants)
void hud_init::body(uint8_t* rdram, RegisterContext* ctx) {
    // Only the low byte of the argument counts. It is stored at once because hud_badges_init,
    // called at the end, and hud_draw_all on each run read the count from memory.
    const uint32_t participants = gpr_u32(ctx, reg::a0) & 0xFFu;
    rdram_write_u8(rdram, data::hud_participants, uint8_t(participants));
    call(rdram, ctx, game::text_init);

    w16(rdram, data::hud_requests_blocked, 0);
    // One word write sets two neighbouring halfwords: the upper half becomes 1 and the lower half
    // 0. While title done is 0, hud_draw_all keeps the panels hidden.
    wr32(rdram, data::hud_pause_blocked, 0x00010000); // pause blocked 1, title done 0
    w16(rdram, data::hud_pin_shown, 0);
    w16(rdram, data::hud_count_value, 0);

    for (uint32_t i = 0; i < hud::kClockNodes; ++i)
        call(rdram, ctx, hud_sprite_node_init, {view_at(data::hud_clock_nodes, i)});
    // The eleven pictures are files 533 to 543 and share palette file 532.
    for (uint32_t i = 0; i < hud::kClockImages; ++i)
        load_image(rdram, ctx, image_at(data::hud_clock_images, i), 533 + i, 532);

    // With the switch at 0, hud_banner_show stops the banner instead of starting a sequence. The
    // limit of two participants agrees with hud_draw_all, which runs hud_banner_update only below
    // three.
    w16(rdram, data::hud_display_switch,
        participants <= 2 && rdram_read_u8(rdram, game::data::game_options + kOptionDisplayOff) == 0 ? 1 : 0);

    // These are the fields behind the phase halfword, written by offset: three halfwords, then two
    // bytes. The phase itself is cleared further down, after the list buffers are taken.
    w16(rdram, data::hud_banner_phase + 2, 0);
    w16(rdram, data::hud_banner_phase + 4, 0);
    w16(rdram, data::hud_banner_phase + 6, 111);
    rdram_write_u8(rdram, data::hud_banner_phase + 8, 0);
    rdram_write_u8(rdram, data::hud_banner_phase + 9, 0);

    call(rdram, ctx, hud_sprite_node_init, {data::hud_banner_node});
    // The banner does not use the list its node came with: hud_banner_update points the node at
    // one of three buffers on each drawn frame. The node's own list is freed here, and the pointer
    // cleared so that nothing reaches the freed block.
    call(rdram, ctx, game::heap_free, {rd32(rdram, data::hud_banner_node + sn::display_list)});
    wr32(rdram, data::hud_banner_node + sn::display_list, 0);
    // Three buffers let hud_banner_update build a list without overwriting those of the two drawn
    // frames before it; the phase steps 0, 1, 2 and back to 0.
    for (uint32_t i = 0; i < 3; ++i)
        wr32(rdram, data::hud_banner_lists + 4 * i,
             heap_take_or_stop(rdram, ctx, hud::kBannerListBytes, "HUD banner list"));

    w16(rdram, data::hud_banner_phase, 0);
    // Picture i comes from file 583 + i, up to 605. hud_banner_load_step relies on this order when
    // it turns a sequence's file number into an index: 590 becomes picture 7.
    for (uint32_t i = 0; i < hud::kBannerImages; ++i) {
        const uint32_t image = image_at(data::hud_banner_images, i);
        load_image(rdram, ctx, image, 583 + i, 606);
        // The conversion takes the palette's address from the record's second word, so it has to
        // follow the load. It covers 16 colours.
        if (rdram_read_u16(rdram, game::data::grey_mode) == 1)
            call(rdram, ctx, game::gfx_palette_to_grey, {rd32(rdram, image + 4), 16});
    }

    // Pin i pairs front file 549 + i with back file 545 + i, so the last pair is 551 and 547.
    for (uint32_t i = 0; i < 3; ++i)
        quad_pair(rdram, ctx, quad_at(data::hud_pin_front, i), int32_t(549 + i), quad_at(data::hud_pin_back, i),
                  int32_t(545 + i));
    view_init(rdram, ctx, data::hud_pin_view_back);
    view_init(rdram, ctx, data::hud_pin_view_front);

    // Each of the two places has its own ten digits, so both can show the same one. Digit 7 of
    // place 1 is record 17, with front file 569 and back file 559.
    for (uint32_t k = 0; k < 2; ++k) {
        for (uint32_t d = 0; d < 10; ++d)
            quad_pair(rdram, ctx, quad_at(data::hud_count_front, 10 * k + d), int32_t(562 + d),
                      quad_at(data::hud_count_back, 10 * k + d), int32_t(552 + d));
        view_init(rdram, ctx, view_at(data::hud_count_views_back, k));
        view_init(rdram, ctx, view_at(data::hud_count_views_front, k));
    }

    for (uint32_t i = 0; i < 2; ++i) {
        // The table names the back picture, and the front one is the next file. The strips have
        // palettes of their own, so quad_pair cannot be used here.
        const int32_t t = table_s16(rdram, data::hud_caption_textures, i);
        quad_init(rdram, ctx, quad_at(data::hud_caption_front, i), 2);
        quad_init(rdram, ctx, quad_at(data::hud_caption_back, i), 2);
        load_texture(rdram, ctx, quad_at(data::hud_caption_front, i), t + 1, 531, 2);
        load_texture(rdram, ctx, quad_at(data::hud_caption_back, i), t, 530, 2);
    }
    view_init(rdram, ctx, data::hud_caption_view_b);
    view_init(rdram, ctx, data::hud_caption_view_a);

    // Set A reads front and back files from separate tables, unlike set B below, where one entry
    // gives both.
    for (uint32_t j = 0; j < 7; ++j)
        quad_pair(rdram, ctx, quad_at(data::hud_callout_a_front, j),
                  table_s16(rdram, data::hud_callout_a_front_textures, j), quad_at(data::hud_callout_a_back, j),
                  table_s16(rdram, data::hud_callout_a_back_textures, j));
    view_init(rdram, ctx, data::hud_callout_a_view_back);
    view_init(rdram, ctx, data::hud_callout_a_view_front);
    // The entries run from 0 to 6, so -1 selects none of them.
    w16(rdram, data::hud_callout_a_entry, -1);
    w16(rdram, data::hud_callout_a_delay, 0);

    for (uint32_t j = 0; j < 7; ++j) {
        const int32_t l = table_s16(rdram, data::hud_callout_b_textures, j);
        // Both quads are set up before the test for a missing picture, so hud_term can free all
        // seven pairs alike.
        quad_init(rdram, ctx, quad_at(data::hud_callout_b_front, j), 2);
        quad_init(rdram, ctx, quad_at(data::hud_callout_b_back, j), 2);
        if (l < 0) continue; // an entry without pictures keeps plain quads
        load_texture(rdram, ctx, quad_at(data::hud_callout_b_front, j), l + 1, kFrontPalette);
        load_texture(rdram, ctx, quad_at(data::hud_callout_b_back, j), l, kBackPalette);
    }
    view_init(rdram, ctx, data::hud_callout_b_view_back);
    view_init(rdram, ctx, data::hud_callout_b_view_front);
    w16(rdram, data::hud_callout_b_entry, -1);

    for (uint32_t j = 0; j < 3; ++j) {
        // One entry gives the pair: the back is file m and the front m + 1.
        const int32_t m = table_s16(rdram, data::hud_title_textures, j);
        quad_pair(rdram, ctx, quad_at(data::hud_title_front, j), m + 1, quad_at(data::hud_title_back, j), m);
    }
    view_init(rdram, ctx, view_at(data::hud_title_views_back, 0));
    view_init(rdram, ctx, view_at(data::hud_title_views_back, 1));
    view_init(rdram, ctx, view_at(data::hud_title_views_front, 0));
    view_init(rdram, ctx, view_at(data::hud_title_views_front, 1));
    w16(rdram, data::hud_title_frame, -1);

    // Files 572 to 581, ten pictures with the shared palette 582.
    for (uint32_t i = 0; i < hud::kPanelImages; ++i)
        load_image(rdram, ctx, image_at(data::hud_panel_images, i), 572 + i, 582);
    for (uint32_t k = 0; k < kSlots; ++k) {
        quad_init(rdram, ctx, quad_at(data::hud_panel_quads, k), 1);
        view_init(rdram, ctx, view_at(data::hud_panel_views, k));
        rdram_write_u8(rdram, data::hud_panel_marks + k, 0xFF);
    }

    // Clears both words of the four plate records, 32 bytes in all, before the slot loop loads
    // them.
    for (uint32_t w = 0; w < 4 * hud::kImageBytes; w += 4) wr32(rdram, data::hud_plate_images + w, 0);
    for (uint32_t i = 0; i < hud::kPlatePalettes; ++i) {
        const uint32_t image = image_at(data::hud_plate_palettes, i);
        // These records carry only a palette: the first word is cleared and 0 is passed as the
        // pixel file.
        wr32(rdram, image, 0);
        load_image(rdram, ctx, image, 0, kPlatePalettes + i);
    }
    // One full and one empty picture serve all four slots. The quads below merely refer to them,
    // so hud_term frees each picture once.
    load_image(rdram, ctx, data::hud_end_image_full, 4896, 4895);
    load_image(rdram, ctx, data::hud_end_image_empty, 4898, 4897);

    // Runs for all four slots, including those without a participant, which get the empty plate
    // when their character word is zero or below.
    for (uint32_t k = 0; k < kSlots; ++k) {
        const uint32_t plate = quad_at(data::hud_plate_quads, k), image = image_at(data::hud_plate_images, k);
        quad_init(rdram, ctx, plate, 1);
        uint32_t pixels = 0, palette = 0;
        plate_assets(rdram, k, participants, pixels, palette);
        load_image(rdram, ctx, image, pixels, palette);
        // The plate's picture must be loaded before the quad is pointed at its record.
        call(rdram, ctx, hud_quad_use_image, {plate, image});
        view_init(rdram, ctx, view_at(data::hud_plate_views, k));
        quad_init(rdram, ctx, quad_at(data::hud_bar_quads, k), 1);
        view_init(rdram, ctx, view_at(data::hud_bar_views, k));
        view_init(rdram, ctx, view_at(data::hud_end_views, k));
        quad_init(rdram, ctx, quad_at(data::hud_end_quads_full, k), 0);
        call(rdram, ctx, hud_quad_use_image, {quad_at(data::hud_end_quads_full, k), data::hud_end_image_full});
        quad_init(rdram, ctx, quad_at(data::hud_end_quads_empty, k), 0);
        call(rdram, ctx, hud_quad_use_image, {quad_at(data::hud_end_quads_empty, k), data::hud_end_image_empty});
    }

    // Has to come last: it draws the plates through the views and quads made in the loop above.
    call(rdram, ctx, hud_badges_init);
}

// Gives each participant's panel record a position code, turns the code into coordinates through
// the layout tables, and draws the name plate there once at full size and colour.
void hud_badges_init::body(uint8_t* rdram, RegisterContext* ctx) {
    const auto n = [&] { return uint32_t(rdram_read_u8(rdram, data::hud_participants)); };
    const auto rec = [](uint32_t i) { return data::hud_panel_recs + hud::kPanelBytes * i; };
    // One or two participants take positions 1 and 3; with more, record i takes position i, so
    // three participants fill 0, 1 and 2.
    if (n() < 3) {
        rdram_write_u8(rdram, rec(0) + hud_panel::code, 1);
        rdram_write_u8(rdram, rec(1) + hud_panel::code, 3);
    } else {
        for (uint32_t i = 0; i < n() && i < kSlots; ++i) rdram_write_u8(rdram, rec(i) + hud_panel::code, uint8_t(i));
    }
    if (n() > kSlots) std::fprintf(stderr, "[krv][match] HUD: %u participants; panels for the first %u\n", n(), kSlots);
    // The records after the fourth are the name-plate views' memory: never more than four.
    for (uint32_t i = 0; i < n() && i < kSlots; ++i) {
        // The mask keeps the index within four positions, whatever the byte holds.
        const uint32_t code = rdram_read_u8(rdram, rec(i) + hud_panel::code) & 3u;
        const int32_t x = s16(rdram, data::hud_panel_x + 2 * code), y = s16(rdram, data::hud_panel_y + 2 * code);
        w16(rdram, rec(i) + hud_panel::x, x);
        w16(rdram, rec(i) + hud_panel::y, y);
        // Clears the three bytes between the code and the next halfword, leaving the code as it
        // is.
        for (uint32_t b = 1; b <= 3; ++b) rdram_write_u8(rdram, rec(i) + b, 0);
        call_in_own_frame(rdram, ctx, hud_draw_scaled_image,
                          {view_at(data::hud_plate_views, i), quad_at(data::hud_plate_quads, i), uint32_t(x),
                           uint32_t(y), fbits(0.0f), fbits(0.0f), fbits(1.0f), fbits(1.0f), 255, 255, 255, 255});
    }
    w16(rdram, data::hud_active_bits, 0);
}

// (pause state)
void hud_draw_all::body(uint8_t* rdram, RegisterContext* ctx) {
    // Only the low 16 bits of the argument count, and any value but 0 means paused.
    const int16_t pause = int16_t(gpr_u32(ctx, reg::a0));
    // A pause holds the banner, callouts and title where they are, since their updates are
    // skipped; the panels are still handled below.
    if (pause == 0) {
        // The caption strip is advanced inside hud_banner_update too, so it also moves only with
        // fewer than three participants.
        if (rdram_read_u8(rdram, data::hud_participants) < 3) call(rdram, ctx, hud_banner_update);
        call(rdram, ctx, hud_callouts_update);
        call(rdram, ctx, hud_title_update);
    }
    // The option outranks the title state. Otherwise the panels stay hidden until title done is
    // set; it is read after hud_title_update, so a change made there counts in the same frame.
    if (rdram_read_u8(rdram, game::data::game_options + kOptionPanelsHidden) != 0)
        call(rdram, ctx, hud_panels_hide);
    else if (s16(rdram, data::hud_title_done) != 0)
        call(rdram, ctx, hud_panels_update);
    else
        call(rdram, ctx, hud_panels_hide);
}

// Mirrors hud_init: the counts here must match the set-up loops, so a picture or quad added there
// needs its free here.
void hud_term::body(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t i = 0; i < hud::kClockNodes; ++i)
        call(rdram, ctx, game::node_free_buffers, {view_at(data::hud_clock_nodes, i)});
    for (uint32_t i = 0; i < hud::kClockImages; ++i) free_image(rdram, ctx, image_at(data::hud_clock_images, i));
    // The banner node's list is one of the three banner buffers, freed below.
    wr32(rdram, data::hud_banner_node + sn::display_list, 0);
    call(rdram, ctx, game::node_free_buffers, {data::hud_banner_node});
    for (uint32_t i = 0; i < 3; ++i) {
        call(rdram, ctx, game::heap_free, {rd32(rdram, data::hud_banner_lists + 4 * i)});
        // Clearing the pointer after the free leaves no stale address in the table.
        wr32(rdram, data::hud_banner_lists + 4 * i, 0);
    }
    for (uint32_t i = 0; i < hud::kBannerImages; ++i) free_image(rdram, ctx, image_at(data::hud_banner_images, i));
    // Frees n front and n back quads; both arrays must hold at least n records that hud_init set
    // up.
    const auto pairs = [&](uint32_t front, uint32_t back, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            free_quad(rdram, ctx, quad_at(front, i));
            free_quad(rdram, ctx, quad_at(back, i));
        }
    };
    pairs(data::hud_pin_front, data::hud_pin_back, 3);
    // Two places of ten digits make 20 pairs.
    pairs(data::hud_count_front, data::hud_count_back, 20);
    pairs(data::hud_caption_front, data::hud_caption_back, 2);
    pairs(data::hud_callout_a_front, data::hud_callout_a_back, 7);
    pairs(data::hud_callout_b_front, data::hud_callout_b_back, 7);
    pairs(data::hud_title_front, data::hud_title_back, 3);
    for (uint32_t i = 0; i < hud::kPanelImages; ++i) free_image(rdram, ctx, image_at(data::hud_panel_images, i));
    for (uint32_t k = 0; k < kSlots; ++k) free_quad(rdram, ctx, quad_at(data::hud_panel_quads, k));
    for (uint32_t k = 0; k < kSlots; ++k) free_image(rdram, ctx, image_at(data::hud_plate_images, k));
    for (uint32_t i = 0; i < hud::kPlatePalettes; ++i) free_image(rdram, ctx, image_at(data::hud_plate_palettes, i));
    // The end pictures are shared by the slots, so they are freed outside the slot loop.
    free_image(rdram, ctx, data::hud_end_image_full);
    free_image(rdram, ctx, data::hud_end_image_empty);
    for (uint32_t k = 0; k < kSlots; ++k) {
        free_quad(rdram, ctx, quad_at(data::hud_plate_quads, k));
        free_quad(rdram, ctx, quad_at(data::hud_bar_quads, k));
        free_quad(rdram, ctx, quad_at(data::hud_end_quads_full, k));
        free_quad(rdram, ctx, quad_at(data::hud_end_quads_empty, k));
    }
    // Text was started first in hud_init and is closed last here.
    call(rdram, ctx, game::text_term);
}

} // namespace match
