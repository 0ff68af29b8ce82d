// The intro, the front end's first phase: its set-up and release, its frame (display lists, the
// screen logic, the fade-out of a skip, the hand-over to the menus), its timing (two stages,
// music, the skip rule), and the script that places two actors in the venue, starts their motions
// on the model slots, cuts the camera, shows captions and sets the fade.
#include <cstdio>

#include "../scene_intro.hpp"

#include "../../shared.hpp"

namespace frontend {

using namespace game;

namespace {

namespace slot_rec = model_slot;
namespace st = intro_step_rec;
namespace ia = intro_actor;
namespace cp = intro_caption;

// The steps that fit before the captions: a script that does not end by then ends there.
constexpr uint32_t kStepRoom = (data::intro_captions - data::intro_steps) / kIntroStepBytes;

int32_t actor_s32(const uint8_t* rdram, uint32_t k, uint32_t off) {
    return rdram_read_s32(rdram, intro_actor_at(k) + off);
}
// The value is written as a full word, so -1 reads back as -1 through actor_s32.
void set_actor(uint8_t* rdram, uint32_t k, uint32_t off, int32_t v) {
    rdram_write_u32(rdram, intro_actor_at(k) + off, uint32_t(v));
}

// The index is read as unsigned, so a negative one also fails the test and falls back to step 0.
// The result therefore lies among the steps and not among the captions behind them.
uint32_t current_step(const uint8_t* rdram) {
    const uint32_t s = rdram_read_u32(rdram, data::intro_step);
    return intro_step_at(s < kStepRoom ? s : 0);
}

// The actor's slot in pair k: X is the one whose character is the actor's id, Y the other.
struct Pair {
    // Both stay zero when no slot matches; callers test x alone.
    uint32_t x = 0, y = 0;
};
// Actor k owns slots 2k and 2k + 1, so actor 1 has slots 2 and 3. If both slots carry the id, the
// first is taken as X. An absent actor has id -1, which matches a slot whose character was cleared
// to -1.
Pair find_pair(const uint8_t* rdram, uint32_t k) {
    const uint32_t a = model_slot_at(rdram, int32_t(2 * k), "intro"),
                   b = model_slot_at(rdram, int32_t(2 * k + 1), "intro");
    if (a == 0 || b == 0) return {};
    const int32_t id = actor_s32(rdram, k, ia::id);
    if (id == s16(rdram, a + slot_rec::character)) return {a, b};
    if (id == s16(rdram, b + slot_rec::character)) return {b, a};
    return {};
}

int32_t action_table(const uint8_t* rdram, int32_t a) { return s16(rdram, data::action_motions + 2 * uint32_t(a)); }

} // namespace

void intro_init::body(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u32(rdram, data::menu_fade, 255);
    rdram_write_u32(rdram, data::intro_dl_index, 0);
    // A failed allocation is stored as zero and the set-up goes on. intro_frame tests that zero
    // and leaves out the drawing, while the script, the timing and the hand-over still run.
    const uint32_t base = int32_t(call(rdram, ctx, game::heap_alloc, {kIntroDlBytes}));
    if (base == 0)
        std::fprintf(stderr, "[krv] intro_init: no memory for the intro's display lists; the intro draws nothing\n");
    rdram_write_u32(rdram, data::intro_dl_base, base);
    call(rdram, ctx, intro_nodes_init, {});
    rdram_write_u32(rdram, data::intro_step_time, 0);
    rdram_write_u32(rdram, data::intro_step, 0);
    // The two actors start from the two halves of step 0.
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t half = intro_step_at(0) + st::half1 * k;
        const RdramRecord a{rdram, intro_actor_at(k)};
        a.set_f32(ia::x, float(s16(rdram, half + st::x)));
        a.set_f32(ia::z, float(s16(rdram, half + st::z)));
        a.set_f32(ia::y, 90.0f);
        a.set32(ia::facing, uint32_t(int32_t(s16(rdram, half + st::facing))));
        // No actor is on stage until intro_script_frame gives it an id, but next_id already names
        // the first character, so its model can be asked for before it is placed.
        a.set32(ia::id, uint32_t(-1));
        a.set32(ia::next_id, uint32_t(int32_t(s16(rdram, half + st::id))));
        a.set32(ia::action, uint32_t(int32_t(s16(rdram, half + st::action))));
        a.set32(ia::start, 0);
    }
    rdram_write_u32(rdram, game::data::menu_entry_holdoff, 0);
    call(rdram, ctx, fe_set_sfx_volume, {uint32_t(-1), 0});
}

// Builds a small tree: the root's child is the header node and the header's sibling is the frame
// node. This is why intro_nodes_update can pass the root alone. Only the two lower nodes get
// vertices, a display list and a place in the render list.
void intro_nodes_init::body(uint8_t* rdram, RegisterContext* ctx) {
    call_in_own_frame(rdram, ctx, game::node_init, {data::intro_root_node, 0, 0, 0, 0});
    call_in_own_frame(rdram, ctx, game::node_init, {data::intro_header_node, 6, 0, 0, 0});
    call_in_own_frame(rdram, ctx, game::node_init, {data::intro_frame_node, 5, 0, 0, 0});
    rdram_write_u32(rdram, data::intro_root_node + scene_node::child, data::intro_header_node);
    rdram_write_u32(rdram, data::intro_header_node + scene_node::sibling, data::intro_frame_node);
    for (uint32_t n : {data::intro_header_node, data::intro_frame_node}) {
        rdram_write_u32(rdram, n + scene_node::parent, data::intro_root_node);
        rdram_write_u32(rdram, n + scene_node::vertices, data::default_vtx);
        rdram_write_u32(rdram, n + scene_node::display_list, data::default_dl);
        call(rdram, ctx, game::render_item_attach, {n, 1});
        call(rdram, ctx, game::render_list_add, {n});
    }
}

// The base is cleared after the block is freed, because a non-zero base is what tells intro_frame
// that it may write there.
void intro_release::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, game::heap_free, {rdram_read_u32(rdram, data::intro_dl_base)});
    rdram_write_u32(rdram, data::intro_dl_base, 0);
}

void intro_nodes_update::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, game::node_update_world, {data::intro_root_node});
}

// -> 0 go on, -1 hand over to the menus
void intro_frame::body(uint8_t* rdram, RegisterContext* ctx) {
    // The index flips between 0 and 1, so each frame builds its lists in the half that the frame
    // before did not use. After intro_init the first frame uses half 1.
    const uint32_t index = rdram_read_u32(rdram, data::intro_dl_index) ^ 1;
    rdram_write_u32(rdram, data::intro_dl_index, index);
    const uint32_t base = rdram_read_u32(rdram, data::intro_dl_base);
    if (base != 0) {
        const uint32_t cursor = base + kIntroDlHalf * (index & 1);
        // The half opens with one 8-byte end command, and the drawing cursor starts right behind
        // it.
        rdram_write_u32(rdram, cursor, kEndDl);
        rdram_write_u32(rdram, cursor + 4, 0);
        rdram_write_u32(rdram, data::intro_dl_cursor, cursor + 8);
    }
    call(rdram, ctx, menu_screen_state_machine, {});
    // A positive exit word means a skip is being faded out. A level of zero or more climbs to 255
    // and a negative one falls to -511, 16 a frame: from 0 and from -255 alike this takes 16
    // frames. Reaching the end sets the word to -1, which the hand-over test below picks up in the
    // same frame.
    if (rdram_read_s32(rdram, game::data::fe_exit_word) > 0) {
        int32_t fade = rdram_read_s32(rdram, data::menu_fade);
        if (fade >= 0) {
            fade += 16;
            if (fade >= 255) fade = 255, rdram_write_u32(rdram, game::data::fe_exit_word, uint32_t(-1));
        } else {
            fade -= 16;
            if (fade <= -511) fade = -511, rdram_write_u32(rdram, game::data::fe_exit_word, uint32_t(-1));
        }
        rdram_write_u32(rdram, data::menu_fade, uint32_t(fade));
    }
    // Without its list block the intro draws nothing (the 2-D pass would write at address 0).
    if (base != 0) {
        // Reads the fade level again, so the step just taken above already shows in this frame.
        call(rdram, ctx, layout_draw_frame,
             {data::intro_dl_cursor, data::intro_frame_node, rdram_read_u32(rdram, data::menu_fade)});
        call(rdram, ctx, layout_draw_screen_header,
             {data::intro_dl_cursor, data::intro_header_node, data::header_graphic_rec});
    }
    // The test comes after the drawing, so the last frame of a fade is still drawn at its full
    // level. Phase 1 also makes intro_timing return at once and leave the script alone.
    if (rdram_read_s32(rdram, game::data::fe_exit_word) < 0) {
        rdram_write_u32(rdram, game::data::fe_phase, 1);
        set_result_u32(ctx, uint32_t(-1));
        return;
    }
    call(rdram, ctx, img_cache_age, {});
    call(rdram, ctx, layout_set_backdrop_targets, {0, 240});
    set_result_u32(ctx, 0);
}

// (the intro frame's result) -> frame result
void intro_timing::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t r = gpr_s32(ctx, reg::a0);
    // intro_frame has handed over already, so the frame counter, music and script stay untouched
    // and its result goes through.
    if (rdram_read_s32(rdram, game::data::fe_phase) != 0) {
        set_result_u32(ctx, uint32_t(r));
        return;
    }
    const int32_t n = rdram_read_s32(rdram, game::data::intro_frames) + 1;
    rdram_write_u32(rdram, game::data::intro_frames, uint32_t(n));
    // The request is repeated on each frame; the frame count alone decides which of the two pieces
    // is asked for.
    if (n < kSecondMusicFrom)
        call(rdram, ctx, game::music_request, {0, 1, 80});
    else
        call(rdram, ctx, game::music_request, {10, 8, 80});
    rdram_write_u32(rdram, data::fe_view_mode, uint32_t(-2));
    call(rdram, ctx, intro_script_frame, {});
    // A skip or the end of the script owns the fade now. Going on would let the first stage set
    // the fade back to 0.
    if (rdram_read_s32(rdram, game::data::fe_exit_word) != 0) {
        set_result_u32(ctx, uint32_t(r));
        return;
    }
    int32_t result;
    // During the first stage, up to and including frame kFirstStageFrames, the fade that the
    // script has just set is overwritten with 0 and the result is forced to 0. After it both
    // stand.
    if (n > kFirstStageFrames) {
        rdram_write_u32(rdram, data::fe_intro_stage, 1);
        result = r;
    } else {
        rdram_write_u32(rdram, data::menu_fade, 0);
        result = 0;
    }
    // A skip counts buttons that are held, not newly pressed, and needs a hold-off of zero; fade
    // command 0x500 sets the hold-off and so shuts it out. It writes 1, not -1, so that
    // intro_frame fades out before the hand-over.
    if (n >= kSkipFrom && rdram_read_s32(rdram, game::data::menu_entry_holdoff) == 0 &&
        (rdram_read_u16(rdram, game::pad_at(0) + pad_rec::held) & kSkipButtons) != 0)
        rdram_write_u32(rdram, game::data::fe_exit_word, 1);
    set_result_u32(ctx, uint32_t(result));
}

void intro_script_frame::body(uint8_t* rdram, RegisterContext* ctx) {
    // Runs first so that the model requests at the end of this method use the next ids of this
    // same frame.
    call(rdram, ctx, intro_lookahead, {});
    const uint32_t e = current_step(rdram);
    const int16_t id0 = s16(rdram, e + st::id);
    if (id0 >= 0) {
        set_actor(rdram, 0, ia::id, id0);
        call(rdram, ctx, intro_place_actor, {intro_actor_at(0), e + st::x});
    } else {
        set_actor(rdram, 0, ia::id, -1);
        // The caption command is a negative id, so a caption step takes actor 0 off the stage. A
        // negative first caption means there is nothing to show.
        if (uint16_t(id0) == kCaptionCommand && s16(rdram, e + st::captions_first) >= 0)
            call(rdram, ctx, intro_show_captions, {e});
    }
    // The second half only places or removes actor 1; captions are read from the first half alone.
    const int16_t id1 = s16(rdram, e + st::half1 + st::id);
    if (id1 >= 0) {
        set_actor(rdram, 1, ia::id, id1);
        call(rdram, ctx, intro_place_actor, {intro_actor_at(1), e + st::half1 + st::x});
    } else {
        set_actor(rdram, 1, ia::id, -1);
    }
    // While the exit word is set, intro_frame counts its fade-out in this same word, and writing
    // the step's level here would throw that progress away.
    if (rdram_read_s32(rdram, game::data::fe_exit_word) == 0)
        rdram_write_u32(rdram, data::menu_fade, int32_t(call(rdram, ctx, intro_fade_for_step, {e})));
    // Shared by both actors: once a model has been asked for, or one is still counting down, no
    // further request is made in this frame.
    bool asked = false;
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t a = model_slot_at(rdram, int32_t(2 * k), "intro_script_frame");
        const uint32_t b = model_slot_at(rdram, int32_t(2 * k + 1), "intro_script_frame");
        if (a == 0 || b == 0) return;
        const Pair p = find_pair(rdram, k);
        if (p.x != 0) {
            const int32_t id = actor_s32(rdram, k, ia::id);
            // The swap waits until X is built for the actor's id and its countdown has run out.
            // Until then Y keeps its display state, so the actor does not vanish while the new
            // model is prepared.
            if (s16(rdram, p.x + slot_rec::built) == id && s16(rdram, p.x + slot_rec::countdown) == 0 &&
                rdram_read_s32(rdram, p.x + slot_rec::display) != kShown) {
                // Since built equals the id here, a negative value means an absent actor that
                // matched a cleared slot, and that slot is hidden rather than shown.
                rdram_write_u32(rdram, p.x + slot_rec::display,
                                uint32_t(s16(rdram, p.x + slot_rec::built) < 0 ? kHidden : kShown));
                rdram_write_u32(rdram, p.y + slot_rec::display, uint32_t(kHidden));
                w16(rdram, p.y + slot_rec::frame, 0);
                // Clearing character and wanted releases Y, so the requests below can use it for
                // the next character.
                w16(rdram, p.y + slot_rec::character, -1);
                w16(rdram, p.y + slot_rec::wanted, -1);
            }
            const RdramRecord act{rdram, intro_actor_at(k)};
            rdram_write_u32(rdram, p.x + slot_rec::x, act.u32(ia::x));
            rdram_write_u32(rdram, p.x + slot_rec::y, act.u32(ia::y));
            rdram_write_u32(rdram, p.x + slot_rec::z, act.u32(ia::z));
            rdram_write_u32(rdram, p.x + slot_rec::facing, act.u32(ia::facing));
        }
        // Stands after the placement, so a request made for actor 0 does not keep actor 1 from
        // being moved.
        if (asked) continue;
        const int32_t m = actor_s32(rdram, k, ia::next_id);
        // The next character already sits in one of the pair's slots and is still counting down:
        // nothing new is asked for, but the frame's turn is used up.
        if (m == s16(rdram, b + slot_rec::character) && s16(rdram, b + slot_rec::countdown) != 0) {
            asked = true;
        } else if (m == s16(rdram, a + slot_rec::character) && s16(rdram, a + slot_rec::countdown) != 0) {
            asked = true;
        } else if (m != s16(rdram, b + slot_rec::character) && s16(rdram, a + slot_rec::wanted) == -1) {
            // A slot takes the request only if it wants nothing itself and its partner does not
            // hold the character. With next id 7, slot a holding and wanting 3 and slot b cleared
            // to -1, a is passed over and b gets the 7.
            w16(rdram, a + slot_rec::wanted, m);
            w16(rdram, a + slot_rec::variant_wanted, 0);
            asked = true;
        } else if (m != s16(rdram, a + slot_rec::character) && s16(rdram, b + slot_rec::wanted) == -1) {
            w16(rdram, b + slot_rec::wanted, m);
            w16(rdram, b + slot_rec::variant_wanted, 0);
            asked = true;
        }
    }
}

void intro_lookahead::body(uint8_t* rdram, RegisterContext* ctx) {
    (void)ctx;
    const uint32_t e = current_step(rdram);
    const int32_t d = rdram_read_u16(rdram, e + st::duration), t = rdram_read_s32(rdram, data::intro_step_time);
    // The index is worked out from the checked address rather than from the stored word, so a bad
    // stored index counts as step 0 here too.
    const uint32_t s = uint32_t(e - data::intro_steps) / kIntroStepBytes + 1;
    const uint32_t f = s < kStepRoom ? intro_step_at(s) : intro_step_at(0);
    const auto next_id = [&](uint32_t half) {
        int32_t id = s16(rdram, f + half);
        // A step with id 0 ends the script, and intro_script_advance then goes back to step 0, so
        // the ids are taken from there.
        if (s16(rdram, f + st::id) == 0) id = s16(rdram, intro_step_at(0) + half);
        return id < 0 ? -1 : id;
    };
    // For a step of duration 100, actor 0 learns its next id from time 84 and actor 1 from time
    // 90, which spreads the two model requests. Before that next_id keeps its old value.
    if (d <= t + 16) set_actor(rdram, 0, ia::next_id, next_id(st::id));
    if (d <= t + 10) set_actor(rdram, 1, ia::next_id, next_id(st::half1 + st::id));
}

// (actor, the step half + 8)
void intro_place_actor::body(uint8_t* rdram, RegisterContext* ctx) {
    const RdramRecord a{rdram, gpr_u32(ctx, reg::a0)};
    const uint32_t p = gpr_u32(ctx, reg::a1);
    const int32_t t = rdram_read_s32(rdram, data::intro_step_time);
    const int32_t facing = s16(rdram, p + 0x04);
    const int32_t sx = s16(rdram, p + 0x00), sz = s16(rdram, p + 0x02);
    a.set32(ia::facing, uint32_t(facing));
    float x = float(sx), z = float(sz);
    const int32_t kind = s16(rdram, p + 0x06);
    // Kinds 1 and 2 move along the facing, 3 and 4 along the facing turned by 0x400 either way;
    // other kinds stand still. The mask wraps angles at 4096: facing 0 gives 0x400 for kind 3 and
    // 0xC00 for kind 4.
    if (kind >= 1 && kind <= 4) {
        const int32_t theta = kind <= 2   ? facing & 0xFFF
                              : kind == 3 ? (facing + 0x400) & 0xFFF
                                          : (facing - 0x400) & 0xFFF;
        const float v = kind == 1 ? 7.0f : kind == 2 ? 10.0f : 4.0f;
        const double factor = read_f64(rdram, data::intro_move_factors + 8 * uint32_t(kind - 1));
        const float angle = float(double(theta) * factor / 2048.0);
        // The position is worked out from the step's start and the time, not added up from frame
        // to frame, so a repeated call gives the same place. Time grows by 2 per advance, so
        // halving makes v the distance per advance, 7 for kind 1.
        x += sdk_sinf(rdram, ctx, angle) * v * float(t) / 2.0f;
        z += sdk_cosf(rdram, ctx, angle) * v * float(t) / 2.0f;
    }
    a.set_f32(ia::x, x);
    a.set_f32(ia::z, z);
    // The height depends on the start position, not on the moved one, so an actor that leaves the
    // square keeps its height for the rest of the step. The limits are inclusive: a start x of 300
    // can give 90, 301 gives 0.
    a.set_f32(ia::y, (sx >= -300 && sx <= 300 && sz >= -300 && sz <= 300) ? 90.0f : 0.0f);
}

// (step) -> fade level
void intro_fade_for_step::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = gpr_u32(ctx, reg::a0);
    const uint32_t q = rdram_read_u16(rdram, e + st::fade);
    const int32_t b = int32_t(q & 0xFF), d = rdram_read_u16(rdram, e + st::duration),
                  t = rdram_read_s32(rdram, data::intro_step_time);
    // A ramp with no time to run (its start at or past the step's end) stands at its end value.
    const auto ramp = [&]() { return t < b ? 0 : d - b <= 0 ? 255 : int32_t(mips_div((t - b) * 255, d - b).quot); };
    int32_t level = 0;
    // The low byte is the ramp's start time and bits 8 to 11 pick the shape. With 0x30A, duration
    // 110 and time 60 the ramp is 50 * 255 / 100 = 127; 0x10A gives -127. A shape not listed gives
    // level 0.
    switch (q & 0xF00) {
    case 0x100: level = -ramp(); break;
    case 0x200: level = -255; break;
    case 0x300: level = ramp(); break;
    case 0x400: level = 255; break;
    case 0x500:
        // This makes the skip test in intro_timing fail, already in this same frame, since the
        // script runs before that test.
        rdram_write_u32(rdram, game::data::menu_entry_holdoff, 255);
        level = -255;
        break;
    default: break;
    }
    set_result_u32(ctx, uint32_t(level));
}

// (step)
void intro_show_captions::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = gpr_u32(ctx, reg::a0);
    const int32_t first = s16(rdram, e + st::captions_first);
    const uint32_t n = rdram_read_u16(rdram, e + st::captions_count);
    // Runs from the last caption to the first, so the first one is drawn last. A count of zero
    // draws nothing.
    for (int32_t i = int32_t(n) - 1; i >= 0; --i)
        call(rdram, ctx, intro_caption_draw, {intro_caption_at(uint32_t(first + i))});
}

// (caption)
void intro_caption_draw::body(uint8_t* rdram, RegisterContext* ctx) {
    const RdramRecord c{rdram, gpr_u32(ctx, reg::a0)};
    const int32_t t = rdram_read_s32(rdram, data::intro_step_time);
    const int32_t in0 = c.u8(cp::in_start), in1 = c.u8(cp::in_end), out0 = c.u8(cp::out_start),
                  out1 = c.u8(cp::out_end);
    int32_t alpha;
    // Equal fade-in times mean a caption without fades: it stays opaque and its fade-out times are
    // ignored.
    if (in0 == in1) {
        alpha = 255;
    } else if (t < in0 || t >= out1) {
        alpha = 0;
    } else if (t < in1) {
        // The tests above make sure that in1 is greater than in0 here, so the divisor is positive.
        // With a fade-in from 10 to 20, time 13 gives 3 * 255 / 10 = 76.
        alpha = (t - in0) * 255 / (in1 - in0);
    } else if (t < out0) {
        alpha = 255;
    } else {
        alpha = 255 - (t - out0) * 255 / (out1 - out0);
    }
    const int32_t m0 = c.u8(cp::move_start), m1 = c.u8(cp::move_end);
    const uint16_t item = c.u16(cp::item);
    int32_t x, y, param;
    // Equal move times keep the caption at its first position for the whole step, and also keep w
    // below from being zero.
    if (m0 == m1 || t < m0) {
        x = c.s16(cp::x0), y = c.s16(cp::y0), param = c.s16(cp::p0);
    } else if (t > m1) {
        x = c.s16(cp::x1), y = c.s16(cp::y1), param = c.s16(cp::p1);
    } else {
        int32_t g = t - m0;
        const int32_t w = m1 - m0;
        // On times with bit 1 set, this item jumps over half of the way that is left: with w = 20,
        // g = 6 becomes 20 - 14 / 2 = 13, while g = 4 stays 4. As time runs in steps of 2, it
        // springs forward and back on the way.
        if (item == 0x29 && (g & 2) != 0) g = w - (w - g) / 2;
        const auto along = [&](uint32_t from, uint32_t to) {
            const int32_t a = c.s16(from), b = c.s16(to);
            // Interpolates in whole numbers: from 100 to 40 with g = 5 and w = 20 it gives 100 -
            // 60 * 5 / 20 = 85.
            return a - int32_t(mips_div((a - b) * g, w).quot);
        };
        x = along(cp::x0, cp::x1), y = along(cp::y0, cp::y1), param = along(cp::p0, cp::p1);
    }
    call_in_own_frame(rdram, ctx, layout_show_item,
                      {item, uint32_t(x), uint32_t(y), (uint32_t(param) << 16) | (uint32_t(alpha) & 0xFFFF), 0x8001});
}

// (action, model slot) -> motion id
void intro_motion_for_action::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t a = gpr_s32(ctx, reg::a0);
    const uint32_t slot = gpr_u32(ctx, reg::a1);
    // An action below zero or from kMotionIdsFrom upwards is already a motion id and goes through
    // unchanged. The others are looked up twice: the table turns the action into an index, and the
    // slot's own halfwords turn that index into a motion.
    int32_t id = a;
    if (a >= 0 && a < kMotionIdsFrom)
        id = s16(rdram, slot + slot_rec::second_asset + 2 * uint32_t(action_table(rdram, a))) + kMotionIdBase;
    set_result_u32(ctx, uint32_t(id));
}

// (the other actor's action, its model slot) -> motion id
void intro_motion_receiver::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t a = gpr_s32(ctx, reg::a0);
    const uint32_t slot = gpr_u32(ctx, reg::a1);
    // Takes the halfword right after the one the mover uses, and from the mover's slot. If the
    // table gives 5 for the action, the mover plays entry 5 and the receiver entry 6 of the same
    // list.
    set_result_u32(ctx, uint32_t(s16(rdram, slot + slot_rec::second_asset + 2 + 2 * uint32_t(action_table(rdram, a))) +
                                 kMotionIdBase));
}

void intro_script_advance::body(uint8_t* rdram, RegisterContext* ctx) {
    int32_t t = rdram_read_s32(rdram, data::intro_step_time) + 2;
    rdram_write_u32(rdram, data::intro_step_time, uint32_t(t));
    uint32_t e = current_step(rdram);
    // With a duration of 100 the step is left on the fiftieth advance, when the time reaches 100.
    if (t >= rdram_read_u16(rdram, e + st::duration)) {
        t = 0;
        rdram_write_u32(rdram, data::intro_step_time, 0);
        uint32_t s = rdram_read_u32(rdram, data::intro_step) + 1;
        // The range test has to come first, as it keeps the read of the next id inside the steps.
        // Both ways of ending set the exit word to -1, so the hand-over follows without a
        // fade-out, and step 0 is set up again below.
        if (s >= kStepRoom || s16(rdram, intro_step_at(s) + st::id) == 0) {
            if (s >= kStepRoom)
                std::fprintf(stderr, "[krv] intro: the script runs past its %u steps; it ends\n", kStepRoom);
            rdram_write_u32(rdram, game::data::fe_exit_word, uint32_t(-1));
            s = 0;
        }
        rdram_write_u32(rdram, data::intro_step, s);
        e = intro_step_at(s);
        if (s16(rdram, e + st::id) >= 0) {
            for (uint32_t k = 0; k < 2; ++k) {
                set_actor(rdram, k, ia::action, s16(rdram, e + st::half1 * k + st::action));
                set_actor(rdram, k, ia::start, rdram_read_u16(rdram, e + st::half1 * k + st::start));
            }
        } else {
            // Action -1 passes through intro_motion_for_action as it is, so a matched slot is then
            // asked for motion -1.
            for (uint32_t k = 0; k < 2; ++k) set_actor(rdram, k, ia::action, -1), set_actor(rdram, k, ia::start, 0);
            for (int32_t s4 = 0; s4 < 4; ++s4)
                if (const uint32_t r = model_slot_at(rdram, s4, "intro_script_advance"); r != 0)
                    w16(rdram, r + slot_rec::frame, 0);
        }
        // View 0 leaves the camera alone. For another view the running move is stopped first,
        // because anim_start_transition refuses while a move is under way.
        if (const uint32_t view = rdram_read_u16(rdram, e + st::view); view != 0) {
            call(rdram, ctx, anim_stop_all, {});
            call(rdram, ctx, anim_start_transition, {0, view});
            for (uint32_t s4 = 0; s4 < 4; ++s4) call(rdram, ctx, game::rope_move, {11, s4, 0});
        }
    }
    // Both pairs are found before the loop because an actor with action 0 needs its partner's
    // slot, and for actor 0 the partner comes later.
    const Pair pairs[2] = {find_pair(rdram, 0), find_pair(rdram, 1)};
    for (uint32_t k = 0; k < 2; ++k) {
        const Pair& p = pairs[k];
        if (p.x == 0) continue;
        const int32_t action = actor_s32(rdram, k, ia::action);
        int32_t motion;
        if (action == 0) {
            // The partner's move decides; without the partner's slot there is nothing to answer.
            const Pair& other = pairs[1 - k];
            if (other.x == 0) continue;
            motion = int32_t(
                call(rdram, ctx, intro_motion_receiver, {uint32_t(actor_s32(rdram, 1 - k, ia::action)), other.x}));
        } else {
            motion = int32_t(call(rdram, ctx, intro_motion_for_action, {uint32_t(action), p.x}));
        }
        // A motion is restarted only when it changes or a new step has just begun. Time is 0 here
        // only after a step change, so a step that repeats the same motion still starts it again
        // from its start frame.
        if (motion != s16(rdram, p.x + slot_rec::motion_request) || t == 0) {
            w16(rdram, p.x + slot_rec::motion_request, motion);
            w16(rdram, p.x + slot_rec::frame, actor_s32(rdram, k, ia::start));
            rdram_write_u32(rdram, p.x + slot_rec::display,
                            uint32_t(s16(rdram, p.x + slot_rec::built) < 0 ? kHidden : kShown));
            // Y is hidden as soon as X gets its motion, so the two slots of a pair are not
            // displayed on top of each other.
            rdram_write_u32(rdram, p.y + slot_rec::display, uint32_t(kHidden));
        }
    }
}

} // namespace frontend
