// The banner (an animated sprite that slides in from the right edge and steps through a list of
// pictures, each for its number of frames, until the list ends or it is stopped, then slides out)
// and the caption strip (a wide picture that slides in, is lit by an overlay strip that fades in,
// changes colour and fades out, 63 frames in all).
#include <cstdio>

#include "../hud_anim.hpp"

namespace match {

namespace {

namespace sn = game::scene_node;

int8_t s8(const uint8_t* rdram, uint32_t a) { return int8_t(rdram_read_u8(rdram, a)); }

// The sequences the duration table has a word for.
constexpr int32_t kSequences = int32_t(data::hud_banner_duration_lists.size / 4);
constexpr int32_t kFirstPicture = 583, kPictures = 23;
constexpr uint32_t kCaptionLast = 63;
// The vertical pivot of caption drawing n.
uint32_t caption_pivot(uint32_t n) { return data::hud_caption_pivots + 4 * n; }

void banner_hidden(uint8_t* rdram, bool hidden) { view_set_hidden(rdram, data::hud_banner_node, hidden); }

// Entry `step` of the running sequence's frame list, or 0 (the end) when it cannot be read.
int32_t frame_entry(const uint8_t* rdram, int32_t step) {
    const int32_t s = s8(rdram, data::hud_banner_sequence);
    if (step < 0 || !index_ok("hud_banner", "sequence", s, uint32_t(kSequences))) return 0;
    const uint32_t list =
        bounded_list(rdram, data::hud_banner_frame_lists + 4 * uint32_t(s), 2 * uint32_t(step + 1), "banner frame");
    return list == 0 ? 0 : s16(rdram, list + 2 * uint32_t(step));
}

} // namespace

// (strip index s16)
void hud_caption_show::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t i = arg_s16(ctx, reg::a0);
    if (uint32_t(i) >= 2) return; // two strips; a negative index is no strip either
    w16(rdram, data::hud_caption_index, i);
    if (!view_hidden(rdram, data::hud_caption_view_a)) return;
    w16(rdram, data::hud_caption_frame, 0);
    draw_scaled(rdram, ctx, data::hud_caption_view_a, quad_at(data::hud_caption_front, uint32_t(i)), 240, 10, 0.5f,
                0.0f, 1.0f, 1.0f, {255, 255, 255, 15});
    draw_scaled(rdram, ctx, data::hud_caption_view_b, quad_at(data::hud_caption_back, uint32_t(i)), 240, 10, 0.5f, 0.0f,
                1.0f, 1.0f, {0, 87, 255, 0});
    view_set_hidden(rdram, data::hud_caption_view_a, false);
    view_set_hidden(rdram, data::hud_caption_view_b, false);
}

void hud_banner_load_step::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t step = s8(rdram, data::hud_banner_step);
    const int32_t frame = frame_entry(rdram, step);
    // A picture outside the banner's 23 ends the sequence rather than drawing another record.
    if (frame < kFirstPicture || frame >= kFirstPicture + kPictures) {
        std::fprintf(stderr, "[krv][match] banner: sequence %d step %d names picture %d (583..605); stopped\n",
                     s8(rdram, data::hud_banner_sequence), step, frame);
        call(rdram, ctx, hud_banner_stop);
        return;
    }
    const int32_t image = frame - kFirstPicture;
    rdram_write_u8(rdram, data::hud_banner_image, uint8_t(image));
    const uint32_t durations =
        bounded_list(rdram, data::hud_banner_duration_lists + 4 * uint32_t(s8(rdram, data::hud_banner_sequence)),
                     uint32_t(step + 1), "banner duration");
    rdram_write_u8(rdram, data::hud_banner_timer,
                   durations == 0 ? 0 : rdram_read_u8(rdram, durations + uint32_t(step)));
    w16(rdram, data::hud_banner_top, image < 5 ? 80 : 111);
}

void hud_banner_update::body(uint8_t* rdram, RegisterContext* ctx) {
    if (!view_hidden(rdram, data::hud_banner_node) || s16(rdram, data::hud_banner_offset) > 0) {
        // Step timer: 0 and 128..255 never count down, so such a step holds until a stop.
        const int32_t timer = s8(rdram, data::hud_banner_timer);
        if (timer >= 1) {
            rdram_write_u8(rdram, data::hud_banner_timer, uint8_t(timer - 1));
            if (timer - 1 == 0) {
                int32_t step = s8(rdram, data::hud_banner_step) + 1;
                rdram_write_u8(rdram, data::hud_banner_step, uint8_t(step));
                int32_t entry = frame_entry(rdram, int8_t(step));
                if (entry == -1) {
                    rdram_write_u8(rdram, data::hud_banner_step, 0);
                    entry = frame_entry(rdram, 0);
                }
                if (entry == 0)
                    call(rdram, ctx, hud_banner_stop);
                else
                    call(rdram, ctx, hud_banner_load_step);
            }
        }
        // Slide in by halves while a sequence runs, out by 20 a frame once it has stopped.
        const int32_t offset = s16(rdram, data::hud_banner_offset);
        if (s8(rdram, data::hud_banner_sequence) != 0) {
            w16(rdram, data::hud_banner_offset, offset < 127 ? offset + (128 - offset) / 2 : 128);
        } else if (offset < 20) {
            w16(rdram, data::hud_banner_offset, 0);
            banner_hidden(rdram, true);
        } else {
            w16(rdram, data::hud_banner_offset, offset - 20);
        }
        // Each frame's list goes in the next of the three buffers.
        int32_t phase = s16(rdram, data::hud_banner_phase);
        if (!index_ok("hud_banner_update", "list phase", phase, 3)) phase = 0;
        rdram_write_u32(rdram, data::hud_banner_node + sn::display_list,
                        rdram_read_u32(rdram, data::hud_banner_lists + 4 * uint32_t(phase)));
        w16(rdram, data::hud_banner_phase, (phase + 1) % 3);
        const int32_t image = s8(rdram, data::hud_banner_image);
        if (index_ok("hud_banner_update", "banner image", image, uint32_t(kPictures)))
            call(rdram, ctx, game::image_node_update,
                 {data::hud_banner_node, image_at(data::hud_banner_images, uint32_t(image)),
                  fbits(float(480 - s16(rdram, data::hud_banner_offset))),
                  fbits(float(s16(rdram, data::hud_banner_top)))});
    }

    // The caption strip.
    if (view_hidden(rdram, data::hud_caption_view_a)) return;
    const int32_t f = s16(rdram, data::hud_caption_frame);
    const uint32_t i = uint32_t(s16(rdram, data::hud_caption_index)) & 1u; // only 0 and 1 are ever stored
    const uint32_t fq = quad_at(data::hud_caption_front, i), oq = quad_at(data::hud_caption_back, i);
    const auto front = [&](int32_t x, uint32_t pivot, int32_t alpha) {
        draw_scaled(rdram, ctx, data::hud_caption_view_a, fq, x, 130, 0.5f, rdram_read_f32(rdram, pivot), 1.5f, 1.5f,
                    {255, 255, 255, alpha});
    };
    const auto overlay = [&](uint32_t pivot, Rgba c) {
        draw_scaled(rdram, ctx, data::hud_caption_view_b, oq, 240, 130, 0.5f, rdram_read_f32(rdram, pivot), 1.5f, 1.5f,
                    c);
    };
    if (f <= 11) {
        front(540 - 25 * f, caption_pivot(0), 255);
    } else if (f <= 14) {
        front(240, caption_pivot(1), 255);
        overlay(caption_pivot(2), {255, 255, 255, 60 * f - 625});
    } else if (f <= 23) {
        front(240, caption_pivot(3), 255);
        overlay(caption_pivot(4), {705 - 30 * f, 555 - 20 * f, 255, 255});
    } else if (f <= 41) {
        front(240, caption_pivot(5), 255);
        overlay(caption_pivot(6), {0, 87, 255, 255});
    } else if (f <= 50) {
        overlay(caption_pivot(7), {0, 87, 255, 1515 - 30 * f});
        front(240, caption_pivot(9), 759 - 12 * f);
    } else if (f < int32_t(kCaptionLast)) {
        overlay(caption_pivot(8), {0, 87, 255, 0});
        front(240, caption_pivot(9), 759 - 12 * f);
    } else {
        view_set_hidden(rdram, data::hud_caption_view_a, true);
        view_set_hidden(rdram, data::hud_caption_view_b, true);
    }
    w16(rdram, data::hud_caption_frame, f + 1);
}

// (sequence s16, kept as a byte)
void hud_banner_show::body(uint8_t* rdram, RegisterContext* ctx) {
    if (s16(rdram, data::hud_display_switch) == 0) {
        call(rdram, ctx, hud_banner_stop);
        return;
    }
    const int32_t s = int8_t(gpr_u32(ctx, reg::a0));
    if (!index_ok("hud_banner_show", "sequence", s, uint32_t(kSequences))) return;
    rdram_write_u8(rdram, data::hud_banner_sequence, uint8_t(s));
    rdram_write_u8(rdram, data::hud_banner_step, 0);
    call(rdram, ctx, hud_banner_load_step);
    banner_hidden(rdram, false);
}

void hud_announce_caption0::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, hud_banner_show, {8});
    call(rdram, ctx, hud_caption_show, {0});
    call(rdram, ctx, game::sfx_play, {70});
}

void hud_announce_caption1::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, hud_banner_show, {2});
    call(rdram, ctx, hud_caption_show, {1});
    call(rdram, ctx, game::sfx_play, {76});
}

void hud_announce_banner1::body(uint8_t* rdram, RegisterContext* ctx) { call(rdram, ctx, hud_banner_show, {1}); }

void hud_announce_banner6::body(uint8_t* rdram, RegisterContext* ctx) { call(rdram, ctx, hud_banner_show, {6}); }

void hud_banner_stop::body(uint8_t* rdram, RegisterContext*) {
    if (s8(rdram, data::hud_banner_sequence) == 0) return;
    rdram_write_u8(rdram, data::hud_banner_sequence, 0);
    rdram_write_u8(rdram, data::hud_banner_timer, 120);
}

} // namespace match
