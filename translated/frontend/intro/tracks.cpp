// Keyframe tracks of the front end's camera: nine channels, each a natural cubic spline through
// the keys of its track, run forwards or backwards between views of the transition table; the
// camera words handed to the frame's view set-up; and the menus' panel scroll.
#include <algorithm>
#include <bit>
#include <cstdio>

#include "../fe.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

using namespace game;

namespace {

// Runs the camera channels from one view to another and keeps their state in RDRAM. Starting a
// transition picks a table entry, lays one spline per channel and sets that channel's time and
// direction; the frame update then advances the running channels, samples them, and can pass the
// first six values on as camera words, from which the camera step works out eye and target. The
// spline table is indexed by channel alone, so a channel must be rebuilt for its new track before
// it is sampled. A non-zero direction word marks a running channel and blocks a new transition.
// The panel scroll keeps separate state and shares just the frame step.
constexpr uint32_t kKeyBytes = 8, kTrackBytes = 8, kEntryBytes = 8, kMaxKeys = 32;

// A channel's row is 256 bytes, 32 doubles, one for each key up to kMaxKeys: channel 2, key 3 lies
// at offset 536. The indices are not checked here, so callers keep them in range.
double d_at(const uint8_t* rdram, uint32_t channel, uint32_t i) {
    return std::bit_cast<double>(rdram_read_u64(rdram, data::anim_spline_table + 256 * channel + 8 * i));
}
void set_d(uint8_t* rdram, uint32_t channel, uint32_t i, double v) {
    rdram_write_u64(rdram, data::anim_spline_table + 256 * channel + 8 * i, std::bit_cast<uint64_t>(v));
}
uint32_t keys_of(const uint8_t* rdram, uint32_t track) { return rdram_read_u32(rdram, track); }
// Signed, so that a negative count fails track_readable's n > 0 instead of passing as a huge one.
int32_t count_of(const uint8_t* rdram, uint32_t track) { return rdram_read_s32(rdram, track + 4); }
float key_value(const uint8_t* rdram, uint32_t track, uint32_t i) {
    return rdram_read_f32(rdram, keys_of(rdram, track) + kKeyBytes * i);
}
int32_t key_time(const uint8_t* rdram, uint32_t track, uint32_t i) {
    return rdram_read_s16(rdram, keys_of(rdram, track) + kKeyBytes * i + 4);
}

// A track whose keys all lie in RDRAM (its last key can be read).
bool track_readable(const uint8_t* rdram, uint32_t track) {
    if (!zarn::rdram_range_valid(track, kTrackBytes)) return false;
    const int32_t n = count_of(rdram, track);
    // The product is taken in 64 bits because in 32 a count of 0x20000001 would wrap to 8 bytes
    // and pass.
    return n > 0 && zarn::rdram_range_valid(keys_of(rdram, track), uint64_t(kKeyBytes) * uint32_t(n));
}

uint32_t channel_word(uint32_t base, uint32_t k) { return base + 4 * k; }
// An entry's first word is the address of its track headers, which stand in channel order, 8 bytes
// apart.
uint32_t track_of(const uint8_t* rdram, uint32_t entry, uint32_t k) {
    return rdram_read_u32(rdram, data::anim_transition_table + kEntryBytes * entry) + kTrackBytes * k;
}
// Covers the headers alone; the keys they point to are checked track by track in track_readable.
bool entry_readable(const uint8_t* rdram, uint32_t entry) {
    return zarn::rdram_range_valid(rdram_read_u32(rdram, data::anim_transition_table + kEntryBytes * entry),
                                   kTrackBytes * kChannels);
}

void tell_bad_track(uint32_t track) {
    // One flag for all tracks, so it does not tell which tracks have been reported.
    static bool told = false;
    told_once(told,
              "[krv][anim] track at %08X has fewer than 4 or more than 32 keys, times not rising, or keys "
              "outside RDRAM; it cuts to its last key\n",
              track);
}

// The table entries, up to the one with address 0 (and never past the overlay's data).
uint32_t entry_count(const uint8_t* rdram) {
    constexpr uint32_t kRoom = (kOverlayDataEnd - data::anim_transition_table) / kEntryBytes;
    uint32_t n = 0;
    while (n < kRoom && rdram_read_u32(rdram, data::anim_transition_table + kEntryBytes * n) != 0) ++n;
    return n;
}

// A transition counts as running until its last channel stops, since tracks may end at different
// times.
int32_t dirs_running(const uint8_t* rdram) {
    for (uint32_t k = 0; k < kChannels; ++k)
        if (rdram_read_s32(rdram, channel_word(data::anim_channel_directions, k)) != 0) return 1;
    return 0;
}

// The last key's value of a readable track, else 0.
float last_value(const uint8_t* rdram, uint32_t track) {
    // Needs a readable track, not a movable one, so a track with one to three keys still gives its
    // end value for a cut.
    if (!track_readable(rdram, track)) return 0.0f;
    return key_value(rdram, track, uint32_t(count_of(rdram, track) - 1));
}

} // namespace

// The conditions the spline code relies on. Four keys are the fewest for which the build fills
// s[1], 32 fill its arrays and the channel's row, and strictly rising times keep the divisions by
// a key interval away from zero.
bool track_movable(const uint8_t* rdram, uint32_t track) {
    if (!track_readable(rdram, track)) return false;
    const int32_t n = count_of(rdram, track);
    if (n < 4 || n > int32_t(kMaxKeys)) return false;
    for (int32_t i = 1; i < n; ++i)
        if (key_time(rdram, track, uint32_t(i)) <= key_time(rdram, track, uint32_t(i - 1))) return false;
    return true;
}

// (track, channel)
void anim_spline_build::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t track = gpr_u32(ctx, reg::a0), k = gpr_u32(ctx, reg::a1);
    if (k >= kChannels) {
        std::fprintf(stderr, "[krv][anim] spline build for channel %u refused\n", k);
        return;
    }
    // The zeros are also input: the build reads slot 0 as its start condition and slot n - 2 as
    // the start of the back substitution. Clearing before the track check also means a refused
    // track leaves no older spline behind.
    for (uint32_t i = 0; i < kMaxKeys; ++i) set_d(rdram, k, i, 0.0);
    // A track the spline cannot be laid through keeps no spline (its channel cuts to the last key).
    if (!track_movable(rdram, track)) {
        tell_bad_track(track);
        return;
    }
    const int32_t n = count_of(rdram, track);
    int32_t t[kMaxKeys], h[kMaxKeys];
    float y[kMaxKeys];
    double s[kMaxKeys], r[kMaxKeys], b[kMaxKeys];
    for (int32_t i = 0; i < n; ++i)
        t[i] = key_time(rdram, track, uint32_t(i)), y[i] = key_value(rdram, track, uint32_t(i));
    // h is the time between neighbouring keys and s the slope across it. Keys at times 0, 10, 20,
    // 30 with values 0, 1, 0, 1 give h = 10, 10 and s = 0.1, -0.1.
    for (int32_t i = 0; i <= n - 3; ++i) {
        h[i] = t[i + 1] - t[i];
        s[i] = double((y[i + 1] - y[i]) / float(h[i]));
    }
    // Forward elimination of a three-band system whose unknowns are a sixth of the curve's second
    // derivative at the keys. For those four keys r[1] = -0.2 and b[1] = 40.
    r[1] = (s[1] - s[0]) - double(h[0]) * d_at(rdram, k, 0);
    b[1] = double(2 * (t[2] - t[0]));
    for (int32_t i = 2; i <= n - 3; ++i) {
        // The casts to float round m and b part way through; doing it all in double can change the
        // low bits of the curve. Rising times keep b positive, so it can be divided by.
        const float m = float(double(h[i - 1]) / b[i - 1]);
        r[i] = (s[i] - s[i - 1]) - r[i - 1] * double(m);
        b[i] = double(float(2 * (t[i + 1] - t[i - 1])) - float(h[i - 1]) * m);
    }
    // Runs downwards because each slot needs the one above it; the first step, i = n - 3, reads
    // slot n - 2, still 0 from the clear. In the example slot 1 becomes -0.2 / 40 = -0.005.
    for (int32_t i = n - 3; i >= 1; --i)
        set_d(rdram, k, uint32_t(i), (r[i] - double(h[i]) * d_at(rdram, k, uint32_t(i + 1))) / b[i]);
}

// Depends on anim_spline_build having run for this same track and channel, since the stored
// coefficients carry no mark of their track. A bad channel or a track without a spline gives the
// last key's value, or 0 if it is unreadable.
float spline_eval(const uint8_t* rdram, int32_t time, uint32_t track, uint32_t k) {
    if (k >= kChannels || !track_movable(rdram, track)) return last_value(rdram, track);
    const int32_t n = count_of(rdram, track);
    int32_t low = 0, high = n - 1;
    // Finds the first key at or after the time, or the last key if there is none; the segment
    // starts one key earlier. With keys at 0, 10, 20, 30, time 25 ends on key 3 and uses segment
    // 2, while time 10 ends on key 1 and uses segment 0 at its far end. Thus i + 1 is always a key
    // of the track.
    while (low < high) {
        const int32_t mid = (low + high) / 2;
        if (key_time(rdram, track, uint32_t(mid)) < time)
            low = mid + 1;
        else
            high = mid;
    }
    const uint32_t i = low == 0 ? 0 : uint32_t(low - 1);
    const double dt = double(time - key_time(rdram, track, i));
    const double h = double(key_time(rdram, track, i + 1) - key_time(rdram, track, i));
    const double d0 = d_at(rdram, k, i), d1 = d_at(rdram, k, i + 1);
    const float y0 = key_value(rdram, track, i), y1 = key_value(rdram, track, i + 1);
    // The cubic in nested form, measured from the segment's first key. With the example's
    // coefficients, time 5 gives q = -0.0125, p = 0.1 + 0.05 - 0.0125 = 0.1375, and a value of
    // about 0.6875.
    const double q = ((d1 - d0) * dt / h + 3.0 * d0) * dt;
    const double p = double(y1 - y0) / h - (2.0 * d0 + d1) * h + q;
    return float(double(y0) + p * dt);
}

// (time, track, channel) -> f32 bits
void anim_spline_eval::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx,
                   f32_bits(spline_eval(rdram, gpr_s32(ctx, reg::a0), gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2))));
}

// (track, time, f32 address, channel) -> 0 past the last key, else -1
void anim_track_sample::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t track = gpr_u32(ctx, reg::a0), out = gpr_u32(ctx, reg::a2), k = gpr_u32(ctx, reg::a3);
    const int32_t time = gpr_s32(ctx, reg::a1);
    // Returning 0 here makes anim_frame_update end a forward run at once, with the value already
    // at its end.
    if (!track_movable(rdram, track)) {
        // A cut: the last key at once.
        rdram_write_f32(rdram, out, last_value(rdram, track));
        set_result_u32(ctx, 0);
        return;
    }
    const int32_t n = count_of(rdram, track);
    // Strictly past: a time exactly on the last key still returns -1, so a forward run ends one
    // update later. Without this test spline_eval would carry the last segment's curve on beyond
    // its end.
    if (key_time(rdram, track, uint32_t(n - 1)) < time) {
        rdram_write_f32(rdram, out, key_value(rdram, track, uint32_t(n - 1)));
        set_result_u32(ctx, 0);
        return;
    }
    rdram_write_f32(rdram, out, spline_eval(rdram, time, track, k));
    set_result_u32(ctx, uint32_t(-1));
}

void anim_init::body(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u32(rdram, data::anim_current_entry, 0);
    const bool readable = entry_readable(rdram, 0);
    if (!readable)
        std::fprintf(stderr, "[krv][anim] no track set in the transition table's first entry; the camera stays\n");
    // Times and directions are cleared even without a readable entry, so the channels start at
    // rest; only the splines and first values are then left out.
    for (uint32_t k = 0; k < kChannels; ++k) {
        if (readable) call(rdram, ctx, anim_spline_build, {track_of(rdram, 0, k), k});
        rdram_write_u32(rdram, channel_word(data::anim_channel_times, k), 0);
        rdram_write_u32(rdram, channel_word(data::anim_channel_directions, k), 0);
    }
    // Samples time 0 without starting a run, which puts the first entry's opening pose into the
    // channel values. It comes after the builds because sampling reads the splines.
    if (readable)
        for (uint32_t k = 0; k < kChannels; ++k)
            call(rdram, ctx, anim_track_sample,
                 {track_of(rdram, 0, k), 0, channel_word(data::anim_channel_values, k), k});
    // Origin and position start equal, as they are when no scroll is under way; -768 is panel -2
    // in anim_jump_scroll's units of 384.
    rdram_write_f32(rdram, data::anim_scroll_origin, -768.0f);
    rdram_write_f32(rdram, data::anim_panel_position, -768.0f);
    rdram_write_u32(rdram, data::anim_scroll_progress, 0);
    rdram_write_u32(rdram, data::anim_scroll_speed, 0);
}

// (flag: 0 updates the camera words)
void anim_frame_update::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t flag = gpr_u32(ctx, reg::a0);
    const int32_t step = 5 * rdram_read_s32(rdram, data::fe_frame_step);
    const uint32_t entry = rdram_read_u32(rdram, data::anim_current_entry);
    // The number is checked against the table before the entry's address is read, as it comes from
    // a word in RDRAM.
    const bool readable = entry < entry_count(rdram) && entry_readable(rdram, entry);
    for (uint32_t k = 0; k < kChannels; ++k) {
        const uint32_t dir_word = channel_word(data::anim_channel_directions, k),
                       time_word = channel_word(data::anim_channel_times, k);
        const int32_t dir = rdram_read_s32(rdram, dir_word);
        if (dir == 0) continue;
        // With no usable entry the channel just stops and keeps its last value, so a new
        // transition is not blocked.
        if (!readable) {
            rdram_write_u32(rdram, dir_word, 0);
            continue;
        }
        const uint32_t track = track_of(rdram, entry, k);
        int32_t time = rdram_read_s32(rdram, time_word);
        if (dir < 0) {
            time -= step;
            // Clamps and stops before sampling, so the final value is taken at exactly 0. From
            // time 20 with a step of 5 the samples are at 15, 10, 5 and 0; the next update reaches
            // -5, samples 0 again and stops.
            if (time < 0) {
                time = 0;
                rdram_write_u32(rdram, dir_word, 0);
            }
            rdram_write_u32(rdram, time_word, uint32_t(time));
            call(rdram, ctx, anim_track_sample, {track, uint32_t(time), channel_word(data::anim_channel_values, k), k});
        } else {
            time += step;
            rdram_write_u32(rdram, time_word, uint32_t(time));
            // The sampler's result ends a forward run; by then it has written the last key's
            // value, so resetting the time does not move the camera.
            if (int32_t(call(rdram, ctx, anim_track_sample,
                             {track, uint32_t(time), channel_word(data::anim_channel_values, k), k})) == 0) {
                rdram_write_u32(rdram, time_word, 0);
                rdram_write_u32(rdram, dir_word, 0);
            }
        }
    }
    // A non-zero flag still advances the channels but holds the camera words as they were.
    if (flag == 0) {
        // 0x18 bytes hold six argument words; the MIPS o32 convention passes the last two on the
        // stack.
        StackFrame frame(ctx, 0x18);
        uint32_t v[6];
        for (uint32_t k = 0; k < 6; ++k) v[k] = rdram_read_u32(rdram, channel_word(data::anim_channel_values, k));
        call(rdram, ctx, anim_set_camera_words, {v[0], v[1], v[2], v[3], v[4], v[5]});
    }
}

// (six f32)
void anim_set_camera_words::body(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t k = 0; k < 6; ++k) rdram_write_u32(rdram, data::anim_camera_words + 4 * k, arg_u32(rdram, ctx, k));
}

// (view) -> -1 when an entry ends at the view, else 0
void anim_set_view::body(uint8_t* rdram, RegisterContext* ctx) {
    // The table holds views in 16 bits, so the argument is cut to match. If several entries end at
    // the view, the last one wins.
    const uint32_t view = gpr_u32(ctx, reg::a0) & 0xFFFF;
    const uint32_t n = entry_count(rdram);
    int32_t found = -1;
    for (uint32_t e = 0; e < n; ++e)
        if (rdram_read_u16(rdram, data::anim_transition_table + kEntryBytes * e + 6) == view) found = int32_t(e);
    if (found < 0 || !entry_readable(rdram, uint32_t(found))) {
        set_result_u32(ctx, 0);
        return;
    }
    rdram_write_u32(rdram, data::anim_current_entry, uint32_t(found));
    // Only the channel values jump; the camera words follow at the next anim_frame_update with
    // flag 0.
    for (uint32_t k = 0; k < kChannels; ++k)
        rdram_write_f32(rdram, channel_word(data::anim_channel_values, k),
                        last_value(rdram, track_of(rdram, uint32_t(found), k)));
    set_result_u32(ctx, uint32_t(-1));
}

void anim_stop_all::body(uint8_t* rdram, RegisterContext*) {
    // Times and values stay, so the channels hold still where they are, and anim_start_transition
    // will accept a new move.
    for (uint32_t k = 0; k < kChannels; ++k) rdram_write_u32(rdram, channel_word(data::anim_channel_directions, k), 0);
}

// (from view, to view) -> 0 started or idle, -1 busy or no such move
void anim_start_transition::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t a = gpr_s32(ctx, reg::a0), b = gpr_s32(ctx, reg::a1);
    // Tested before the arguments, so a running move is never replaced half way; anim_stop_all has
    // to clear it first.
    if (dirs_running(rdram)) {
        set_result_u32(ctx, uint32_t(-1));
        return;
    }
    if (a < 0) {
        set_result_u32(ctx, 0);
        return;
    }
    if (a == b) {
        // The result is passed on from anim_set_view, so here -1 means the view was set.
        set_result_u32(ctx, call(rdram, ctx, anim_set_view, {uint32_t(b)}));
        return;
    }
    const uint32_t n = entry_count(rdram);
    int32_t forward = -1, backward = -1;
    for (uint32_t e = 0; e < n; ++e) {
        const uint32_t from = rdram_read_u16(rdram, data::anim_transition_table + kEntryBytes * e + 4);
        const uint32_t to = rdram_read_u16(rdram, data::anim_transition_table + kEntryBytes * e + 6);
        // An entry for the opposite move can be run in reverse, so one entry serves both ways. If
        // the table has only 1 to 3, a request from 3 to 1 takes that entry with direction -1;
        // when both exist, the forward one is used.
        if (from == uint32_t(a & 0xFFFF) && to == uint32_t(b & 0xFFFF)) forward = int32_t(e);
        if (from == uint32_t(b & 0xFFFF) && to == uint32_t(a & 0xFFFF)) backward = int32_t(e);
    }
    const int32_t entry = forward >= 0 ? forward : backward;
    const int32_t dir = forward >= 0 ? 1 : -1;
    if (entry < 0 || !entry_readable(rdram, uint32_t(entry))) {
        set_result_u32(ctx, uint32_t(-1));
        return;
    }
    rdram_write_u32(rdram, data::anim_current_entry, uint32_t(entry));
    // A set with any track the spline cannot run along is a cut to the to-view.
    bool movable = true;
    // All tracks are checked before the first direction is set, so a move starts on every channel
    // or on none.
    for (uint32_t k = 0; k < kChannels; ++k)
        movable = movable && track_movable(rdram, track_of(rdram, uint32_t(entry), k));
    if (!movable) {
        set_result_u32(ctx, call(rdram, ctx, anim_set_view, {uint32_t(b)}));
        return;
    }
    for (uint32_t k = 0; k < kChannels; ++k) {
        const uint32_t track = track_of(rdram, uint32_t(entry), k);
        // Rebuilt for a reverse run too, because the channel's row may hold another entry's
        // spline.
        call(rdram, ctx, anim_spline_build, {track, k});
        // A reverse run starts at each track's own last key time, so channels with tracks of
        // different length reach 0 at different updates.
        const int32_t time = dir > 0 ? 0 : key_time(rdram, track, uint32_t(count_of(rdram, track) - 1));
        rdram_write_u32(rdram, channel_word(data::anim_channel_times, k), uint32_t(time));
        rdram_write_u32(rdram, channel_word(data::anim_channel_directions, k), uint32_t(dir));
    }
    set_result_u32(ctx, 0);
}

// (six f32 addresses)
void anim_get_channels::body(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t k = 0; k < 6; ++k)
        rdram_write_u32(rdram, arg_u32(rdram, ctx, k),
                        rdram_read_u32(rdram, channel_word(data::anim_channel_values, k)));
}

// (six f32 addresses)
void anim_get_camera::body(uint8_t* rdram, RegisterContext* ctx) {
    // Reads the words last handed over, which can lag behind anim_get_channels after updates with
    // a non-zero flag.
    for (uint32_t k = 0; k < 6; ++k)
        rdram_write_u32(rdram, arg_u32(rdram, ctx, k), rdram_read_u32(rdram, data::anim_camera_words + 4 * k));
}

// (matrix)
void anim_channel_matrix::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t m = gpr_u32(ctx, reg::a0);
    StackFrame frame(ctx, 0x20);
    const auto v = [&](uint32_t k) { return rdram_read_u32(rdram, channel_word(data::anim_channel_values, k)); };
    // guPositionF takes three angles in degrees, a scale, then a translation, so channels 0 to 2
    // turn and 3 to 5 move; anim_camera_step feeds its words the other way round.
    call(rdram, ctx, sdk::gu_position_f, {m, v(0), v(1), v(2), f32_bits(1.0f), v(3), v(4), v(5)});
}

void anim_panel_scroll_step::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, menu_scroll_depth, {});
    // The depth comes back in f0, so it is read before another call can overwrite that register.
    const float target = fpr_f32(ctx, 0);
    const float origin = rdram_read_f32(rdram, data::anim_scroll_origin);
    if (target == origin) return;
    const int32_t step = rdram_read_s32(rdram, data::fe_frame_step);
    int32_t speed = rdram_read_s32(rdram, data::anim_scroll_speed);
    // The sound waits until the scroll has gathered speed and the flag keeps it to one per scroll.
    // With a frame step of 1 the stored speed is 10 after five calls, so the sixth plays it.
    if (speed >= 10 * step && rdram_read_u32(rdram, data::anim_scroll_sound_played) == 0) {
        call(rdram, ctx, game::sfx_play, {rdram_read_f32(rdram, data::anim_panel_position) < target ? 1030u : 1029u});
        rdram_write_u32(rdram, data::anim_scroll_sound_played, 1);
    }
    // Speeds up by 2 per frame step to a limit of 16, and progress runs from 0 down towards -384.
    // With a step of 1, progress goes -2, -6, -12, -20, -30, and the scroll ends on the 28th call
    // at -392.
    speed = std::min(speed + 2 * step, 16 * step);
    const int32_t progress = rdram_read_s32(rdram, data::anim_scroll_progress) - speed;
    // The end snaps to the target instead of using the formula, which would overshoot at -392.
    // Making origin equal to target is what idles later calls.
    if (progress < -383) {
        rdram_write_f32(rdram, data::anim_scroll_origin, target);
        rdram_write_f32(rdram, data::anim_panel_position, target);
        rdram_write_u32(rdram, data::anim_scroll_speed, 0);
        rdram_write_u32(rdram, data::anim_scroll_progress, 0);
        rdram_write_u32(rdram, data::anim_scroll_sound_played, 0);
        return;
    }
    rdram_write_u32(rdram, data::anim_scroll_speed, uint32_t(speed));
    rdram_write_u32(rdram, data::anim_scroll_progress, uint32_t(progress));
    // Progress over -384 is the share of the way covered: from -768 to -384, a progress of -30
    // gives -738.
    rdram_write_f32(rdram, data::anim_panel_position, (target - origin) * float(progress) / -384.0f + origin);
}

// (panel number)
void anim_jump_scroll::body(uint8_t* rdram, RegisterContext* ctx) {
    const float at_panel = float(gpr_s32(ctx, reg::a0) * 384);
    // Both words are set together so that no distance is left between them; speed and progress are
    // not touched.
    rdram_write_f32(rdram, data::anim_scroll_origin, at_panel);
    rdram_write_f32(rdram, data::anim_panel_position, at_panel);
}

// (the frame's view record)
void anim_camera_step::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t record = gpr_u32(ctx, reg::a0);
    // The first 0x20 bytes are for outgoing arguments and the next 0x40 for the matrix, so the
    // calls below cannot write over it.
    StackFrame frame(ctx, 0x20 + 0x40);
    const uint32_t m = frame.at(0x20);
    const auto c = [&](uint32_t k) { return rdram_read_u32(rdram, data::anim_camera_words + 4 * k); };
    call(rdram, ctx, sdk::gu_position_f, {m, c(3), c(4), c(5), f32_bits(1.0f), c(0), c(1), c(2)});
    // guMtxXFMF transforms a point, here one 500 units along the camera's own Z axis, and the next
    // call transforms the origin. Without rotation, a camera at (10, 20, 30) gets that point as
    // its eye and (10, 20, 530) as its target.
    call(rdram, ctx, sdk::gu_mtx_xfm_f,
         {m, 0, 0, f32_bits(500.0f), data::anim_target, data::anim_target + 4, data::anim_target + 8});
    call(rdram, ctx, sdk::gu_mtx_xfm_f, {m, 0, 0, 0, data::anim_eye, data::anim_eye + 4, data::anim_eye + 8});
    const auto w = [&](uint32_t a) { return rdram_read_u32(rdram, a); };
    call(rdram, ctx, game::cam_setup_view,
         {record, w(data::anim_eye), w(data::anim_eye + 4), w(data::anim_eye + 8), w(data::anim_target),
          w(data::anim_target + 4), w(data::anim_target + 8)});
}

} // namespace frontend
