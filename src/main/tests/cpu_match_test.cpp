// A whole match of two CPU wrestlers as the program runs it, under its Vulkan renderer and the
// validation layer: the synthetic cartridge with its motions powers on in the menus, keys lead
// into a match, and from the match's start the retrace clock runs 32 times as fast (the game
// counts retraces, not time), so match time passes in seconds while every frame is still drawn;
// the fight's clock starts half a minute into the one-minute limit. The wrestlers fight until
// the time limit's judgement (or a fall), the results show, and the overlay cycle goes back to
// the front end.
#include "cartridge_program.hpp"
#include "disk_audio.hpp"
#include "held_keys.hpp"
#include "host_callbacks.hpp"
#include "window_capture.hpp"

#include "../../../translated/match/presentation.hpp"
#include "../../../translated/tests/cpu_match.hpp"
#include "n64os/vi.hpp"
#include "zarn/rdram.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/frontend_data.hpp"
#include "zarn_test/main_data.hpp"
#include "zarn_test/match_data.hpp"
#include "zarn_test/match_model_data.hpp"
#include "zarn_test/match_motion_data.hpp"
#include "zarn_test/text_font.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <mutex>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kMatchSpeed = 32;

std::atomic<const uint8_t*> g_rdram{nullptr};

void controller_read_fast_in_the_match(uint8_t* rdram, RegisterContext* ctx) {
    cpu_match::controller_read_watching_the_match(rdram, ctx);
    static bool fast = false;
    if (!fast && cpu_match::in_match(rdram)) {
        fast = true;
        cpu_match::set_clock_speed(kMatchSpeed);
    }
}

void on_init(uint8_t* rdram, RegisterContext*) {
    g_rdram = rdram;
    zarn::register_function_at(game::rumble_reset_all, cpu_match::rumble_reset_with_cpu_setup);
    zarn::register_function_at(game::controller_read, controller_read_fast_in_the_match);
}

// How far the game got: the pad reads, where the front end or the match stands.
std::string progress() {
    const uint8_t* rdram = g_rdram;
    char line[200];
    std::snprintf(
        line, sizeof line,
        "%llu pad reads, %s (front end phase %d, screen %d), match phase %d, match frames %d, fight frames %d",
        (unsigned long long)held_keys::g_reads.load(),
        rdram != nullptr && cpu_match::in_match(rdram) ? "in the match" : "not in the match",
        rdram != nullptr ? int(rdram_read_s32(rdram, game::data::fe_phase)) : -1,
        rdram != nullptr ? int(rdram_read_s16(rdram, game::data::menu_screen_id)) : -1, cpu_match::g_phase,
        cpu_match::g_match_frames, cpu_match::g_fight_frames);
    return line;
}

// Start (Return) and A (Space) in the menus until the match runs; there A alone, which the
// presentation and the results take as their skip. The trace goes out once the front end is back.
// The loop ends with the trace, or at the hang guard with how far the game got (told each minute
// on the way).
void drive() {
    cartridge_program::DriveGuard guard;
    auto tell = std::chrono::steady_clock::now() + 1min;
    while (!cpu_match::g_done && guard.holds()) {
        if (std::chrono::steady_clock::now() >= tell) {
            tell += 1min;
            std::fprintf(stderr, "[cpu match] on the way: %s\n", progress().c_str());
        }
        const uint8_t* rdram = g_rdram;
        if (rdram == nullptr) {
            std::this_thread::sleep_for(20ms);
            continue;
        }
        if (cpu_match::in_match(rdram) || cpu_match::g_was_in_match) {
            hold_key(SDL_SCANCODE_SPACE);
        } else {
            cartridge_program::menu_keys_to_a_match([rdram] { return cpu_match::in_match(rdram); });
        }
    }
    // Inside the trace's markers, so that the checks' message shows it.
    const std::string how_far = cpu_match::g_done ? "" : "not done at the hang guard: " + progress() + "\n";
    std::fprintf(stderr, "[cpu match]\n%s%s[cpu match end]\n", how_far.c_str(),
                 cpu_match::g_done ? cpu_match::summary().c_str() : "");
    std::raise(SIGTERM);
}

// A match run from the menus: the synthetic cartridge with its motions (and, with `looks`, its
// models, names and font), the program from the menus into the match and on to the front end at
// the match clock, the fight's clock half a minute into its one-minute limit (each frame still
// drawn; `clock_start_seconds` 0 gives it the whole minute). With `audio`, the cartridge has its
// sound banks and the program's output goes to SDL's disk driver, whose samples it gets. The
// driver's report, between the `marker`'s lines, once the run ended cleanly: no
// refused motion or AI input, no endless display list, no validation message; empty otherwise.
std::string run_match(const std::string& marker, bool looks, void (*init)(uint8_t*, RegisterContext*), void (*driver)(),
                      int clock_start_seconds = 30, std::vector<int16_t>* audio = nullptr) {
    std::string folder = "krv-" + marker + "-" + std::to_string(getpid());
    std::replace(folder.begin(), folder.end(), ' ', '-');
    const fs::path root = fs::temp_directory_path() / folder;
    fs::remove_all(root);
    fs::create_directories(root / "data");
    zarn_test::SyntheticCart cart;
    zarn_test::add_frontend_data(cart);
    zarn_test::add_match_motions(cart);
    if (looks) {
        zarn_test::add_match_models(cart);
        zarn_test::add_text_font(cart);
    }
    if (audio != nullptr) zarn_test::add_sound_banks(cart);
    cart.main_word(game::data::fe_phase, 1); // the front end powers on in its menus
    cartridge_program::add_microcodes(cart);
    const fs::path rom = cartridge_program::write_rom(cart, root);
    cartridge_program::choose_console_resolution(root);
    n64os::set_vi_clock({cpu_match::clock_now, cpu_match::clock_sleep_until});
    cpu_match::g_clock_start_seconds = clock_start_seconds;
    disk_audio::g_file = audio != nullptr ? (root / "audio.raw").string() : "";
    const zarn_test::ChildOutcome run = cartridge_program::run_program_over(
        root, rom, cart.digest(), init, driver, audio != nullptr ? disk_audio::use_disk_driver : nullptr);
    n64os::set_vi_clock({});
    if (audio != nullptr) *audio = disk_audio::read_samples(disk_audio::g_file);
    fs::remove_all(root);
    const std::string tail = cartridge_program::tail_of(run.err);
    EXPECT_TRUE(run.exited && run.exit_code == 0) << "signal " << run.term_signal << " code " << run.exit_code << "\n"
                                                  << tail;
    EXPECT_EQ(run.err.find("[krv][motion]"), std::string::npos) << "a motion refused";
    EXPECT_EQ(run.err.find("] ai_"), std::string::npos) << "an AI routine refused its input";
    EXPECT_EQ(run.err.find("[hsk][dl] command budget"), std::string::npos) << "a display list that does not end";
    // The validation layer writes its messages to standard output.
    EXPECT_EQ((run.out + run.err).find("Validation Error"), std::string::npos) << "a validation message";
    const std::string open = "[" + marker + "]\n", close = "[" + marker + " end]";
    const size_t from = run.err.find(open), to = run.err.find(close);
    if (from == std::string::npos || to == std::string::npos) {
        ADD_FAILURE() << "no report of the drive\n" << tail;
        return "";
    }
    const std::string report = run.err.substr(from, to - from);
    if (std::getenv("ZARN_PRINT_TRACE") != nullptr) std::fprintf(stderr, "%s", report.c_str());
    return report;
}

TEST(CpuMatch, TwoCpuWrestlersPlayToTheJudgementUnderTheRendererAndTheCycleReturns) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    ASSERT_NE(cartridge_program::microcodes(), nullptr);
    const std::string report = run_match("cpu match", false, on_init, drive);
    ASSERT_FALSE(report.empty());
    cpu_match::expect_whole_match(report);
}

} // namespace

// ---- the player against the CPU ----

namespace human {

namespace wr = match::wrestler_rec;
using match::wrestler;

constexpr uint32_t kPlayer = 0, kCpu = 1;
// A blow's effect shows as a 20 ms window at least this much louder than the music's loudest.
constexpr double kBlowFactor = 4.0;
// The match option under which a held wrestler struggles (and a pin's count can run out).
constexpr uint16_t kStruggling = 0x20;
constexpr int kResultsPhase = 7; // the results are composed on its 90th frame
// The actions the checks tell apart: standing (1, and 41 after a move), a strike (the strike
// actions of the cartridge's table, less 38, the struck wrestler's), the grapple's attempt (63),
// the grappler (64) and a grapple's move (68).
bool standing(int16_t a) { return a == match::kActionStanding || a == match::kActionNeutral; }
bool strike(int16_t a) {
    for (const auto& [action, handler] : zarn_test::match_data::kStrikeActions)
        if (int16_t(action) == a && a != match::kActionStruck) return true;
    return false;
}
bool attack(int16_t a) { return strike(a) || a == 63 || a == 64 || a == 68; }

// What the drive needs of each fight frame, from the game's thread at its controller reads.
struct Frame {
    int phase = -1, fight = 0, results = 0;
    int16_t action[2] = {0, 0}, health = 0;
    float x = 0, z = 0;
    bool pinned = false; // the player's low flag 0x400: its pin count runs
};
std::mutex g_lock;
Frame g_now;
// Over the fight: the closest the two body centres came while both stood (or walked), and what
// the checks read (one line each, printed by the drive at the end).
float g_closest = 1e9f;
// The farthest a body centre came from the ring's middle along x or z while its wrestler stood in
// the ring.
float g_farthest = 0.0f;
std::string g_cpu_attacks, g_strike_frames, g_hit_frames, g_struck_frames, g_results;
// With the disk driver, places in its stream (see stream_at): at each fight frame's first read, at
// the results' first, and at each sound request of the match (by either of the two routines the
// match asks with). The blows that landed (a wrestler entering the struck action), as the fight
// frame of that and of the first read that found its reaction's motion started (one of the
// cartridge's struck reactions at its first frames, which sounds the blow), when that came within
// three frames; the others by frame and motion.
std::vector<size_t> g_frame_audio;
size_t g_results_audio = 0;
std::string g_request_audio, g_blow_frames, g_unheard_blows;
int g_struck_at[2] = {-1, -1};
// The player down (entering the lying action 42), standing again after it, dazed (43) and pinned
// (its pin flag set), by fight frame.
std::string g_down_frames, g_getup_frames, g_dazed_frames, g_pin_frames;
bool g_down_since_standing = false;

std::string line_text(const uint8_t* rdram, uint32_t buffer_word) {
    const uint32_t b = rdram_read_u32(rdram, buffer_word);
    std::string out;
    if (!zarn::rdram_range_valid(b, match::results::kLineBytes)) return out;
    for (uint32_t i = 0; i < match::results::kLineBytes; ++i) {
        const char c = char(rdram_read_u8(rdram, b + i));
        if (c == 0) break;
        out += c == '\n' ? '/' : c;
    }
    return out;
}

// Where the game's output stands in the disk driver's stream, in values of both channels: what the
// driver has written and what waits in the device's queue (the sound the game mixes next follows
// it; the driver's own buffers, its file's and the one it fills, hold up to some three thousand
// values more).
size_t stream_at() {
    std::error_code error;
    const uintmax_t written = fs::file_size(disk_audio::g_file, error);
    return size_t(((error ? 0 : written) + SDL_GetQueuedAudioSize(krv::audio_output_status().device_id)) / 2);
}

void watch(uint8_t* rdram, RegisterContext* ctx) {
    controller_read_fast_in_the_match(rdram, ctx);
    if (!cpu_match::in_match(rdram)) return;
    const uint32_t p = wrestler(kPlayer), c = wrestler(kCpu);
    std::lock_guard hold(g_lock);
    Frame& f = g_now;
    f.phase = cpu_match::g_phase;
    const bool listening = !disk_audio::g_file.empty();
    if (f.phase == kResultsPhase && f.results++ == 0 && listening) g_results_audio = stream_at();
    if (f.phase != 5) {
        // The results' lines as composed, once drawn.
        if (f.phase == kResultsPhase && g_results.empty() && rdram_read_u16(rdram, match::data::results_drawn) == 1) {
            g_results = "headline '" + line_text(rdram, match::data::results_headline_buffer) + "'";
            for (uint32_t j = 0; j < 6; ++j)
                g_results += " L" + std::to_string(j) + " '" + line_text(rdram, match::results::name_buffer(j)) + "'";
        }
        return;
    }
    f.fight = cpu_match::g_fight_frames;
    const int16_t before = f.action[kPlayer], health_before = f.health;
    if (listening && f.fight >= 0) g_frame_audio.resize(size_t(f.fight) + 1, stream_at());
    for (const uint32_t s : {kPlayer, kCpu}) {
        const int16_t was = f.action[s];
        f.action[s] = rdram_read_s16(rdram, wrestler(s) + wr::action);
        if (f.action[s] == match::kActionStruck && was != match::kActionStruck && f.fight > 2) g_struck_at[s] = f.fight;
        if (g_struck_at[s] < 0) continue;
        const int16_t motion = rdram_read_s16(rdram, wrestler(s) + wr::motion);
        if (zarn_test::match_motions::struck_reaction(uint32_t(motion)) &&
            rdram_read_s16(rdram, wrestler(s) + wr::frame) <= 2) {
            g_blow_frames += " " + std::to_string(g_struck_at[s]) + " " + std::to_string(f.fight);
            g_struck_at[s] = -1;
        } else if (f.fight > g_struck_at[s] + 3) {
            g_unheard_blows += " " + std::to_string(g_struck_at[s]) + " (" + std::to_string(motion) + ")";
            g_struck_at[s] = -1;
        }
    }
    f.health = rdram_read_s16(rdram, p + wr::health);
    f.x = rdram_read_f32(rdram, p + wr::centre);
    f.z = rdram_read_f32(rdram, p + wr::centre + 8);
    const bool was_pinned = f.pinned;
    f.pinned = (rdram_read_u32(rdram, p + wr::flags_low) & 0x400) != 0;
    const std::string at = " " + std::to_string(f.fight);
    if (f.action[kPlayer] == match::kActionLying && before != match::kActionLying) g_down_frames += at;
    // On its feet again after lying: standing, by whatever way it rose (a get-up, the quick one,
    // the release of a pin it kicked out of).
    if (f.action[kPlayer] == match::kActionLying) g_down_since_standing = true;
    if (standing(f.action[kPlayer]) && g_down_since_standing) {
        g_down_since_standing = false;
        g_getup_frames += at;
    }
    if (f.action[kPlayer] == match::kActionDazed && before != match::kActionDazed) g_dazed_frames += at;
    if (f.pinned && !was_pinned) g_pin_frames += at;
    if (strike(f.action[kPlayer]) && !strike(before)) g_strike_frames += " " + std::to_string(f.fight);
    if (f.fight > 1 && f.health < health_before) g_hit_frames += " " + std::to_string(f.fight);
    if (f.action[kPlayer] == match::kActionStruck && before != match::kActionStruck)
        g_struck_frames += " " + std::to_string(f.fight);
    if (attack(f.action[kCpu])) cpu_match::note(g_cpu_attacks, f.action[kCpu]);
    for (const uint32_t w : {p, c})
        if (rdram_read_u32(rdram, w + wr::flags_low) & 0x4)
            g_farthest = std::max({g_farthest, std::fabs(rdram_read_f32(rdram, w + wr::centre)),
                                   std::fabs(rdram_read_f32(rdram, w + wr::centre + 8))});
    if (standing(f.action[kPlayer]) && standing(f.action[kCpu])) {
        const float dx = f.x - rdram_read_f32(rdram, c + wr::centre),
                    dz = f.z - rdram_read_f32(rdram, c + wr::centre + 8);
        g_closest = std::min(g_closest, std::sqrt(dx * dx + dz * dz));
    }
}

// The match's sound requests, each noted where the stream stands as it is made.
void note_request(uint8_t* rdram) {
    if (disk_audio::g_file.empty() || !cpu_match::in_match(rdram)) return;
    std::lock_guard hold(g_lock);
    g_request_audio += " " + std::to_string(stream_at());
}
void sfx_play_noted(uint8_t* rdram, RegisterContext* ctx) {
    note_request(rdram);
    game::sfx_play::body(rdram, ctx);
}
void sfx_play_for_wrestler_noted(uint8_t* rdram, RegisterContext* ctx) {
    note_request(rdram);
    game::sfx_play_for_wrestler::body(rdram, ctx);
}

void on_init(uint8_t* rdram, RegisterContext*) {
    g_rdram = rdram;
    zarn::register_function_at(game::rumble_reset_all, cpu_match::rumble_reset_with_cpu_setup);
    zarn::register_function_at(game::controller_read, watch);
    zarn::register_function_at(game::sfx_play, sfx_play_noted);
    zarn::register_function_at(game::sfx_play_for_wrestler, sfx_play_for_wrestler_noted);
}

Frame now() {
    std::lock_guard hold(g_lock);
    return g_now;
}

// Whether a blow has landed on the player.
bool hit() {
    std::lock_guard hold(g_lock);
    return !g_hit_frames.empty();
}

// Waits for the fight to reach frame n (or to end).
void wait_fight(int n, cartridge_program::DriveGuard& guard) {
    while (now().phase == 5 && now().fight < n && guard.holds()) std::this_thread::sleep_for(2ms);
}

// The picture shown now, at the console's size (empty when the window is not shown), kept as a PNG
// in ZARN_HUMAN_MATCH_PNG_DIR when that is set.
std::vector<uint8_t> picture(const char* name) {
    // The first read raises the window above other tests' programs on the display; the picture
    // is read once the game has drawn two more frames on top.
    const char* title = "Korvalis 64: Zarnforged";
    if (!window_image(title, long(::getpid()))) return {};
    const auto reads = held_keys::g_reads.load();
    while (held_keys::g_reads.load() < reads + 2 && !cpu_match::g_done) std::this_thread::sleep_for(2ms);
    const std::optional<WindowImage> shown = window_image(title, long(::getpid()));
    if (!shown) return {};
    const std::vector<uint8_t> p = console_pixels(*shown, 320, 240);
    if (const char* dir = std::getenv("ZARN_HUMAN_MATCH_PNG_DIR"); dir != nullptr) {
        const std::string path = std::string(dir) + "/" + name + ".png";
        stbi_write_png(path.c_str(), 320, 240, 4, p.data(), 320 * 4);
    }
    return p;
}

// A pixel in a colour of the models (unlit, so drawn in it).
bool in_colour(const uint8_t* c, const zarn_test::match_models::Rgb& rgb) {
    return std::abs(c[0] - rgb[0]) + std::abs(c[1] - rgb[1]) + std::abs(c[2] - rgb[2]) <= 30;
}

// The player's wrestler in a picture: the box round the pixels of its own red (the models are
// unlit, so its parts of that colour are drawn in it), as "w x h" ("none" when it is not seen).
std::string silhouette(const std::vector<uint8_t>& p) {
    int x0 = 320, y0 = 240, x1 = -1, y1 = -1;
    for (int y = 0; y < 240 && !p.empty(); ++y)
        for (int x = 0; x < 320; ++x) {
            if (!in_colour(&p[size_t(4 * (320 * y + x))], zarn_test::match_models::kRed)) continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    return x1 < 0 ? "none" : std::to_string(x1 - x0 + 1) + " x " + std::to_string(y1 - y0 + 1);
}

// The pixels of a picture in a colour of the models.
int pixels_of(const std::vector<uint8_t>& p, const zarn_test::match_models::Rgb& rgb) {
    int n = 0;
    for (size_t i = 0; i + 3 < p.size(); i += 4) n += in_colour(&p[i], rgb) ? 1 : 0;
    return n;
}

// The menus as CpuMatch drives them; the presentation skipped with A; in the fight, from its 15th
// frame once the player stands: D (the pad's right) held for 40 frames, the player's walk told from its start to its last
// frame standing (the CPU may take hold of it on the way); then B (LShift) pressed while the player stands until a strike starts (at most
// ten times); then no key, the CPU's turn; the results skipped with A once shown.
void drive() {
    cartridge_program::DriveGuard guard;
    std::string walk = "walk: none", presses;
    bool hit_shown = false, results_shown = false;
    // The player's silhouette in the pictures of the walk, a blow landing on it, it lying (a few
    // frames into the lying action) and it pinned (half a count into the pin).
    std::string shapes[4] = {"none", "none", "none", "none"};
    int mat_pixels = 0, green_pixels = 0;
    int down_at = -1, pin_at = -1;
    while (!cpu_match::g_done && guard.holds()) {
        const uint8_t* rdram = g_rdram;
        if (rdram == nullptr) {
            std::this_thread::sleep_for(20ms);
            continue;
        }
        if (!cpu_match::in_match(rdram) && !cpu_match::g_was_in_match) {
            cartridge_program::menu_keys_to_a_match([rdram] { return cpu_match::in_match(rdram); });
            continue;
        }
        const Frame f = now();
        if (f.phase == 5 && walk == "walk: none") {
            wait_fight(15, guard);
            // (A, held to skip the presentation, may have started a grapple's attempt.)
            while (now().phase == 5 && !standing(now().action[kPlayer]) && guard.holds())
                std::this_thread::sleep_for(2ms);
            const Frame from = now();
            Frame to = from;
            held_keys::g_held = SDL_SCANCODE_D;
            bool shown = false;
            while (now().phase == 5 && now().fight < from.fight + 40 && guard.holds()) {
                if (const Frame n = now(); standing(n.action[kPlayer])) to = n;
                if (!shown && now().fight >= from.fight + 20) {
                    shown = true;
                    const std::vector<uint8_t> p = picture("walk");
                    shapes[0] = silhouette(p);
                    mat_pixels = pixels_of(p, zarn_test::match_models::kMat);
                    green_pixels = pixels_of(p, zarn_test::match_models::kGreen);
                }
                std::this_thread::sleep_for(2ms);
            }
            held_keys::g_held = SDL_SCANCODE_UNKNOWN;
            char line[160];
            std::snprintf(line, sizeof line, "walk: frames %d..%d from (%.1f, %.1f) to (%.1f, %.1f), standing %d",
                          from.fight, to.fight, from.x, from.z, to.x, to.z, int(standing(from.action[kPlayer])));
            walk = line;
            for (int tries = 0; tries < 10 && now().phase == 5 && g_strike_frames.empty(); ++tries) {
                while (now().phase == 5 && !standing(now().action[kPlayer]) && guard.holds())
                    std::this_thread::sleep_for(2ms);
                presses += " " + std::to_string(now().fight);
                hold_key(SDL_SCANCODE_LSHIFT);
                wait_fight(now().fight + 12, guard);
            }
            continue;
        }
        if (f.phase == 5 && !hit_shown && hit()) {
            // The first blow that lands on the player, as it lands.
            hit_shown = true;
            shapes[1] = silhouette(picture("blow"));
        }
        if (f.phase == 5 && f.action[kPlayer] == match::kActionLying) {
            if (down_at < 0) down_at = f.fight;
            if (shapes[2] == "none" && f.fight >= down_at + 8) shapes[2] = silhouette(picture("down"));
        }
        if (f.phase == 5 && f.pinned) {
            if (pin_at < 0) pin_at = f.fight;
            if (shapes[3] == "none" && f.fight >= pin_at + 15) shapes[3] = silhouette(picture("pin"));
        }
        if (f.phase == kResultsPhase && !results_shown && !g_results.empty() && f.results > 120) {
            results_shown = true;
            picture("results");
        }
        if (f.phase == 5 || (f.phase == kResultsPhase && !results_shown))
            std::this_thread::sleep_for(2ms);
        else
            hold_key(SDL_SCANCODE_SPACE); // the presentation's and (once seen) the results' skip
    }
    std::lock_guard hold(g_lock);
    // The stream from two fight frames before each blow's to the frame after its reaction was found
    // started: the sound it made starts in there.
    std::string blows;
    std::istringstream frames(g_blow_frames);
    for (size_t blow, reaction; frames >> blow >> reaction;)
        if (reaction + 1 < g_frame_audio.size())
            blows += " " + std::to_string(g_frame_audio[blow - 2]) + " " + std::to_string(g_frame_audio[reaction + 1]);
    std::fprintf(
        stderr,
        "[human match]\n%s%s\nB pressed at%s\nstrikes at%s\nplayer hit at%s\nplayer struck at%s\ncpu attacks%s\n"
        "closest %.2f\nfarthest %.2f\nresults %s\nplayer down at%s\nplayer up at%s\nplayer dazed at%s\n"
        "player pinned at%s\nsilhouettes walk %s, blow %s, down %s, pin %s\nwalk mat %d green %d\nblows and reactions "
        "at%s\nblows without a "
        "reaction's start at%s\n"
        "stream fight and results %zu %zu\nstream blows%s\nstream requests%s\n[human match end]\n",
        cpu_match::g_done ? cpu_match::summary().c_str() : ("not done: " + progress() + "\n").c_str(), walk.c_str(),
        presses.c_str(), g_strike_frames.c_str(), g_hit_frames.c_str(), g_struck_frames.c_str(), g_cpu_attacks.c_str(),
        double(g_closest), double(g_farthest), g_results.c_str(), g_down_frames.c_str(), g_getup_frames.c_str(),
        g_dazed_frames.c_str(), g_pin_frames.c_str(), shapes[0].c_str(), shapes[1].c_str(), shapes[2].c_str(),
        shapes[3].c_str(), mat_pixels, green_pixels, g_blow_frames.c_str(), g_unheard_blows.c_str(),
        g_frame_audio.size() > 1 ? g_frame_audio[1] : 0, g_results_audio, blows.c_str(), g_request_audio.c_str());
    std::raise(SIGTERM);
}

} // namespace human

// The player (slot 0, on the keyboard through the default profile) against the CPU, on the
// cartridge's box wrestlers as the menus' grids list them, in the ring the settings' default
// arena names (its mat in view), with their motions, at CpuMatch's clock, a three-minute
// limit from its start and the held wrestler's struggle on: the keys the drive holds walk the
// player's wrestler right and start a strike, then it stands idle; the CPU closes in and attacks,
// blows land on the player, the two stand apart at contact, the player is knocked down, gets up,
// is pinned, and a pin's count ends the match by a fall; the results show their lines before
// the front end is back. The cartridge has its sound banks and the program plays into SDL's disk
// driver: the menus before the fight are not silent, the music sounds through the fight and each
// blow that lands on a wrestler as a burst above it. The drive holds keys only. ZARN_HUMAN_MATCH_PNG_DIR=dir keeps the
// pictures of the walk, the first blow landing on the player, the player down, pinned, and the
// results.
TEST(HumanMatch, ThePlayersKeysWalkAndStrikeAndTheCpuKnocksThePlayerDownAndPinsIt) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    ASSERT_NE(cartridge_program::microcodes(), nullptr);
    // The two characters the menus' grids list (the match's red and green wrestlers) in the arena
    // the settings' default names.
    cpu_match::g_setup = {
        {zarn_test::kFrontendRosterIds[0], zarn_test::kFrontendRosterIds[1]}, true, -1, human::kStruggling, 2};
    std::vector<int16_t> audio;
    const std::string out = run_match("human match", true, human::on_init, human::drive, 0, &audio);
    ASSERT_FALSE(out.empty());
    SCOPED_TRACE(out);
    // (The whole match's checks are CpuMatch's; here the one-on-one's end and the way back.)
    EXPECT_NE(out.find("phase 6 at"), std::string::npos);
    EXPECT_NE(out.find("front end after"), std::string::npos);

    // The walk: D held, the player's wrestler (at the ring's -x side, facing the CPU) goes toward
    // +x, a step of at most the walk's top speed a frame, and no way along z.
    int f0 = 0, f1 = 0, standing0 = 0;
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    const size_t walk = out.find("walk: frames ");
    ASSERT_NE(walk, std::string::npos);
    ASSERT_EQ(std::sscanf(out.c_str() + walk, "walk: frames %d..%d from (%f, %f) to (%f, %f), standing %d", &f0, &f1,
                          &x0, &z0, &x1, &z1, &standing0),
              7);
    EXPECT_EQ(standing0, 1);
    EXPECT_GT(x1 - x0, 20.0f) << "the player walked right";
    EXPECT_LE(x1 - x0, 4.0f * float(f1 - f0));
    EXPECT_LT(std::fabs(z1 - z0), 0.25f * (x1 - x0));

    // B pressed while standing starts a strike within the frames of its hold.
    const std::vector<int> presses = cartridge_program::numbers_after(out, "B pressed at"),
                           strikes = cartridge_program::numbers_after(out, "strikes at");
    ASSERT_FALSE(presses.empty());
    ASSERT_FALSE(strikes.empty()) << "no strike after B";
    bool after_a_press = false;
    for (int p : presses) after_a_press = after_a_press || (strikes[0] >= p && strikes[0] <= p + 12);
    EXPECT_TRUE(after_a_press) << "the first strike at " << strikes[0];

    // The CPU attacks and its blows take the player's health.
    EXPECT_FALSE(cartridge_program::numbers_after(out, "cpu attacks").empty());
    EXPECT_FALSE(cartridge_program::numbers_after(out, "player hit at").empty());

    // Closing in, they stop at contact: within the contact distance (40) a walker is pushed out by
    // a quarter of its overlap with the contact radius (44) each frame, so one that walks on at s
    // a frame settles at 44 - 3s; at the cartridge's top walking speed (4) standing body centres
    // stay at least 32 apart.
    const size_t closest = out.find("closest ");
    ASSERT_NE(closest, std::string::npos);
    EXPECT_GE(std::stod(out.substr(closest + 8)), 44.0 - 3 * 4.0);
    // The ropes hold: no body centre in the ring passes the ring's edge.
    const size_t farthest = out.find("farthest ");
    ASSERT_NE(farthest, std::string::npos);
    EXPECT_LE(std::stod(out.substr(farthest + 9)), double(zarn_test::match_data::kRingEdge));

    // The CPU's blows knock the idle player down: it lies (action 42), stands again (by a get-up
    // or out of a pin it kicked out of), is pinned (its pin flag) while lying, and one
    // pin's count ends the match: a pinfall that is the match's end (0x2000, 0x100000), won by
    // the CPU (win bit 0x2, lose bit 0x10), before the three minutes' limit (30 frames a second).
    const std::vector<int> down = cartridge_program::numbers_after(out, "player down at"),
                           pinned = cartridge_program::numbers_after(out, "player pinned at"),
                           up = cartridge_program::numbers_after(out, "player up at");
    ASSERT_FALSE(down.empty()) << "the player never went down";
    ASSERT_FALSE(pinned.empty()) << "the player was never pinned";
    EXPECT_GE(pinned[0], down[0]);
    EXPECT_FALSE(up.empty()) << "the player never got up";
    if (!up.empty()) {
        EXPECT_GT(up[0], down[0]);
    }
    unsigned records = 0, flags = 0, winner0 = 0, winner1 = 0;
    const size_t end = out.find("records ");
    ASSERT_NE(end, std::string::npos);
    ASSERT_EQ(std::sscanf(out.c_str() + end, "records %u flags %x winners %x %x", &records, &flags, &winner0, &winner1),
              4);
    EXPECT_EQ(flags & 0x102000u, 0x102000u) << std::hex << flags;
    EXPECT_EQ(flags & 0xFFu, 0x12u) << std::hex << flags;
    EXPECT_LT(cpu_match::number_after(out, "phase 6 at ") - cpu_match::number_after(out, "phase 5 at "), 3 * 60 * 30);

    // The pictures: the player's wrestler standing in its walk and lying once down are told apart
    // by its silhouette, the box round its own red: standing it is far taller than wide; down, its
    // height to width falls by at least half that (lying across the view it is wider than tall,
    // along the view still much squatter than standing).
    int walk_w = 0, walk_h = 0, blow_w = 0, blow_h = 0, down_w = 0, down_h = 0;
    const size_t shapes = out.find("silhouettes walk ");
    ASSERT_NE(shapes, std::string::npos);
    ASSERT_EQ(std::sscanf(out.c_str() + shapes, "silhouettes walk %d x %d, blow %d x %d, down %d x %d", &walk_w,
                          &walk_h, &blow_w, &blow_h, &down_w, &down_h),
              6)
        << out.substr(shapes, out.find('\n', shapes) - shapes);
    EXPECT_GT(walk_h, 2 * walk_w);
    EXPECT_LT(double(down_h) / down_w, 0.5 * walk_h / walk_w);
    // The walk's picture shows the ring's mat (the menus' default arena is the ring's) over a
    // tenth of the view at least, and the CPU's wrestler in its green.
    int mat = 0, green = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + out.find("walk mat "), "walk mat %d green %d", &mat, &green), 2);
    EXPECT_GT(mat, 320 * 240 / 10);
    EXPECT_GT(green, 100);

    // The results as composed: the headline names the winner, both wrestlers' names, the time
    // and the way the match ended.
    const size_t results = out.find("results headline '");
    ASSERT_NE(results, std::string::npos);
    const std::string r = out.substr(results, out.find('\n', results) - results);
    for (const char* empty : {"headline ''", "L0 ''", "L1 ''", "L4 ''", "L5 ''"})
        EXPECT_EQ(r.find(empty), std::string::npos) << empty;
    // The headline is a wrestler's name and a comment of the cartridge's (or a comment alone),
    // the time line minutes and seconds, the finish line one of the ways a match ends.
    const auto line = [&r](const std::string& key) {
        const size_t at = r.find(key + " '");
        return at == std::string::npos
                   ? std::string()
                   : r.substr(at + key.size() + 2, r.find('\'', at + key.size() + 2) - at - key.size() - 2);
    };
    const std::string headline = line("headline");
    bool commented = false;
    for (const char* c : zarn_test::match_data::kComments) {
        const std::string comment = c;
        commented = commented || (headline.size() >= comment.size() &&
                                  headline.compare(headline.size() - comment.size(), comment.size(), comment) == 0);
    }
    EXPECT_TRUE(commented) << headline;
    int minutes = -1, seconds = -1;
    EXPECT_EQ(std::sscanf(line("L4").c_str(), "%dM %dS", &minutes, &seconds), 2) << line("L4");
    EXPECT_TRUE(minutes >= 0 && seconds >= 0 && seconds < 60) << line("L4");
    // (A fall names the move that ended it: a line of the finish names, archive file 4894, which
    // the front end's text block fills on this cartridge.)
    namespace md = zarn_test::match_data;
    std::vector<std::string> finishes = {md::kFinish8000, md::kFinish10000, md::kFinishE0000,
                                         md::kFinish4000, md::kFinish800,   md::kFinish400};
    const std::vector<uint8_t> block = zarn_test::frontend_text_block();
    std::istringstream names(std::string(block.begin(), block.end()));
    for (std::string n; std::getline(names, n);) finishes.push_back(n);
    EXPECT_NE(std::find(finishes.begin(), finishes.end(), line("L5")), finishes.end()) << line("L5");

    // Heard through SDL's disk driver: the menus and the fight are not silent, the music plays
    // through the fight, and each blow that lands sounds as a burst well above it.
    const std::vector<int> range = cartridge_program::numbers_after(out, "stream fight and results "),
                           blows = cartridge_program::numbers_after(out, "stream blows"),
                           requests = cartridge_program::numbers_after(out, "stream requests");
    ASSERT_EQ(range.size(), 2u);
    ASSERT_TRUE(range[0] > 0 && range[1] > range[0] && size_t(range[1]) <= audio.size()) << audio.size();
    ASSERT_FALSE(blows.empty()) << "no blow landed with a reaction of its own";
    const size_t fight = size_t(range[0]), fight_end = size_t(range[1]);
    // The menus up to the fight, and the fight.
    const disk_audio::Loudness menus = disk_audio::loudness(audio, 0, fight),
                               match = disk_audio::loudness(audio, fight, fight_end);
    EXPECT_GT(menus.rms, disk_audio::kMusicFloor);
    EXPECT_GT(match.rms, disk_audio::kMusicFloor);
    // The music alone: the fight's 20 ms windows clear of every requested sound (an effect's
    // sample lasts 0.22 s; half a second after its request covers the driver's buffers too).
    const size_t clear = disk_audio::kSecond / 2;
    disk_audio::Loudness music;
    double music_sum = 0;
    size_t music_values = 0;
    for (size_t w = fight; w + disk_audio::kWindow <= fight_end; w += disk_audio::kWindow) {
        bool alone = true;
        for (const int r : requests) alone = alone && !(w + disk_audio::kWindow > size_t(r) && w < size_t(r) + clear);
        if (!alone) continue;
        const disk_audio::Loudness l = disk_audio::loudness(audio, w, w + disk_audio::kWindow);
        music.loudest_window = std::max(music.loudest_window, l.loudest_window);
        music_sum += l.rms * l.rms * double(disk_audio::kWindow);
        music_values += disk_audio::kWindow;
    }
    ASSERT_GE(music_values, disk_audio::kSecond / 2) << "less than half a second of the fight without an effect";
    music.rms = std::sqrt(music_sum / double(music_values));
    EXPECT_GT(music.rms, disk_audio::kMusicFloor);
    std::printf("[human match] up to the fight: RMS %.1f; the fight: RMS %.1f; the music alone (%.1f s): RMS %.1f, "
                "loudest 20 ms %.1f\n",
                menus.rms, match.rms, double(music_values) / disk_audio::kSecond, music.rms, music.loudest_window);
    for (size_t b = 0; b + 1 < blows.size(); b += 2) {
        // The blow's effect starts after the stream's place two frames before the blow, and before
        // the place a frame after the reaction started plus the driver's buffers and the next audio
        // frame (some four thousand values); a fifth of a second past that holds its loudest.
        const size_t from = size_t(blows[b]), to = std::min(size_t(blows[b + 1]) + disk_audio::kSecond / 5, fight_end);
        const disk_audio::Loudness blow =
            disk_audio::loudness(audio, from, std::min(std::max(to, from + disk_audio::kWindow), audio.size()));
        std::printf("[human match] blow %zu: loudest 20 ms %.1f\n", b / 2, blow.loudest_window);
        EXPECT_GT(blow.loudest_window, human::kBlowFactor * music.loudest_window) << "blow " << b / 2 << " at " << from;
    }
}
