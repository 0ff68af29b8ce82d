// The match soak: CPU wrestlers under each rule, two and four of them, for 10,000 frames each of
// the match's own frame (the phase machine: the wrestlers' turns with their AI passes, hits and
// holds, the end checks and the judgement, the results) on the synthetic cartridge's match data,
// one match after another, all driven by one seed. After every frame each wrestler keeps one level
// bit (ring, apron or floor), a gauge of 0..100 and slot bytes of -1 or 0..3; the first breach is
// reported with the seed, the frame, the wrestler and the value. Built in the sanitizer tree: a
// sanitizer report or a fault ends the run there.
//
//   soak_match [--seed N] [--case NAME]   NAME as printed, e.g. "team/4"; N decimal or 0x hex
//
// Left out, as they need the renderer or the audio thread: the drawing (camera views, HUD and text
// pictures; the models of props in play are attached to their records, not drawn) and the sounds. The core's motion playback, which streams from the cartridge
// through the console's DMA, is stood in for: a motion starts from the cartridge's headers, and
// the body points are posed around the wrestler, so that reach and hits depend on where the
// wrestlers stand and face.
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "../game_fuzz.hpp"
#include "../match_fuzz.hpp"
#include "match/flow.hpp"
#include "match/hud_anim.hpp"
#include "match/match.hpp"
#include "match/props.hpp"
#include "match/victory.hpp"
#include "section_funcs.hpp"
#include "zarn/abi.hpp"
#include "zarn/rdram.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/main_data.hpp"
#include "zarn_test/match_data.hpp"
#include "zarn_test/match_motion_data.hpp"
#include "zarn_test/rdram_harness.hpp"

extern "C" const char* __asan_default_options() { return "abort_on_error=1"; }
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace {

using namespace match;
namespace wr = match::wrestler_rec;
namespace md = zarn_test::match_data;

constexpr uint32_t kFrames = 10000;
// The SDK generator's seed word, which the match's own generator draws from.
constexpr uint32_t kSdkSeedWord = 0x8003EF60;
// A frame that has not ended after this many seconds is an endless loop.
constexpr unsigned kFrameSeconds = 20;
constexpr uint16_t kButtonA = 0x8000;

struct Case {
    const char* name;
    uint16_t rule;
    uint32_t slots[4];
    uint32_t count;
};
// Two wrestlers stand where their rule makes them face each other: one-on-one 0 and 1, team 0 and
// 2 (one on each side), every-wrestler 0 and 3.
constexpr Case kCases[] = {
    {"one-on-one/2", victory::kRuleSingles, {0, 1}, 2},
    {"one-on-one/4", victory::kRuleSingles, {0, 1, 2, 3}, 4},
    {"team/2", victory::kRuleTeam, {0, 2}, 2},
    {"team/4", victory::kRuleTeam, {0, 1, 2, 3}, 4},
    {"every-wrestler/2", victory::kRuleEveryone, {0, 3}, 2},
    {"every-wrestler/4", victory::kRuleEveryone, {0, 1, 2, 3}, 4},
};

void nothing(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }

// ---- stand-ins of the game core's motion playback ----

// motion_start (motion state, motion id): the cartridge's motion as its header word and header
// record give it (frames, end pose, the windows; played once, no turn, the level kept). A motion
// outside the cartridge's table starts nothing.
void motion_start(uint8_t* rdram, RegisterContext* ctx) {
    namespace mm = zarn_test::match_motions;
    const uint32_t st = gpr_u32(ctx, reg::a0);
    const int32_t id = int16_t(gpr_u32(ctx, reg::a1));
    if (id < int32_t(mm::kFirst) || id >= int32_t(mm::kFirst + mm::kCount)) return;
    static const std::vector<uint8_t> headers = mm::header_file();
    const uint8_t* h = headers.data() + mm::kHeaderBytes * uint32_t(id - int32_t(mm::kFirst));
    const std::vector<uint8_t> file = mm::motion_file(uint32_t(id));
    const uint32_t word = uint32_t(file[0]) << 24 | uint32_t(file[1]) << 16 | uint32_t(file[2]) << 8 | file[3];
    rdram_write_u32(rdram, st + 0x00, (word >> 16 & 0x3FF) * 4);
    rdram_write_u8(rdram, st + 0x04, uint8_t(word));
    rdram_write_u8(rdram, st + 0x05, h[1] >> 7);
    rdram_write_u8(rdram, st + 0x06, h[0] & 0x0F);
    rdram_write_u8(rdram, st + 0x07, uint8_t(word >> 26 & 31));
    for (uint32_t i = 0; i < 11; ++i) rdram_write_u8(rdram, st + 0x08 + i, h[3 + i]);
    rdram_write_u8(rdram, st + 0x13, h[2]);
    rdram_write_u8(rdram, st + 0x14, h[0] >> 4);
    rdram_write_u8(rdram, st + 0x15, h[14]);
    rdram_write_u8(rdram, st + 0x16, h[15]);
}

// Body points 1..19 of a standing wrestler: {forward, up, right} from its root, and where the
// segment's top end lies. Point 1 is the centre, 5 the head, 3 the striking hand.
struct Point {
    float f, u, r;
};
constexpr Point kPoints[19] = {{0, 50, 0},  {0, 62, 0},   {14, 56, 12}, {14, 56, -12}, {0, 82, 0},
                               {0, 40, 0},  {4, 20, 8},   {4, 20, -8},  {0, 2, 10},    {0, 2, -10},
                               {6, 62, 18}, {6, 62, -18}, {0, 68, 15},  {0, 68, -15},  {0, 74, 0},
                               {0, 45, 9},  {0, 45, -9},  {8, 10, 9},   {8, 10, -9}};
constexpr float kTopRise = 8.0f, kStrikeReach = 34.0f, kLyingHeight = 6.0f, kBoneHalfExtent = 10.0f;

// motion_update (slot, motion, frame, root, look, value): poses the slot's body points around
// the root, turned by the facing; inside the motion's hit window the striking hand reaches
// forward, and a lying wrestler's points lie flat along its facing.
void motion_update(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t slot = int8_t(gpr_u32(ctx, reg::a0));
    if (slot < 0 || slot > 3) return;
    const int32_t frame = int16_t(gpr_u32(ctx, reg::a2));
    const uint32_t root = gpr_u32(ctx, reg::a3), w = root - wr::position;
    const float x = rdram_read_f32(rdram, root), y = rdram_read_f32(rdram, root + 4),
                z = rdram_read_f32(rdram, root + 8);
    const double a = double(rdram_read_s32(rdram, w + wr::facing)) * (M_PI / 2048.0);
    const float fx = float(std::sin(a)), fz = float(std::cos(a));
    const bool lying = (rdram_read_u32(rdram, w + wr::flags_low) & kLowLying) != 0;
    const bool striking =
        frame >= rdram_read_u8(rdram, w + wr::mark_a) && frame <= rdram_read_u8(rdram, w + wr::mark_b);
    for (uint32_t j = 1; j <= game::kPartRecords; ++j) {
        Point p = kPoints[j - 1];
        if (j == 3 && striking) p.f += kStrikeReach;
        if (lying) p = {p.u - 40.0f, kLyingHeight, p.r};
        const uint32_t b = game::pose_at(slot, j);
        // The bone's box, from which the entrances measure the hit radii.
        for (uint32_t i = 0; i < 3; ++i) {
            rdram_write_f32(rdram, b + game::bone_rec::max + 4 * i, kBoneHalfExtent);
            rdram_write_f32(rdram, b + game::bone_rec::min + 4 * i, -kBoneHalfExtent);
        }
        constexpr std::pair<uint32_t, float> kEnds[] = {{game::bone_rec::world_centre, 0.0f},
                                                        {game::bone_rec::world_top, kTopRise}};
        for (const auto& [off, rise] : kEnds) {
            rdram_write_f32(rdram, b + off + 0, x + p.f * fx + p.r * fz);
            rdram_write_f32(rdram, b + off + 4, y + p.u + (lying ? 0.0f : rise));
            rdram_write_f32(rdram, b + off + 8, z + p.f * fz - p.r * fx);
        }
    }
}

// ---- the archive's files the match start loads ----

// A character's moves as the cartridge has them (ids, powers, striking parts), with damage and
// gauge changes of our own, both ways, so that health and gauges move: the cartridge's moves do
// no damage.
std::vector<uint8_t> moves_file(uint32_t set) {
    std::vector<uint8_t> out;
    for (uint32_t m = 0; m < 222; ++m) {
        md::MoveFields f;
        f.id = uint16_t(2 * m + set);
        f.power = uint8_t(m % 64);
        if (md::strikes(m)) f.strike = f.b0C = f.b0D = md::kStrikingPart;
        for (uint32_t k = 0; k < 5; ++k) f.damage[k] = uint8_t(k < 3 ? (m + k) % 8 : (3 * m + k) % 16);
        f.attacker_gauge = int8_t(int32_t(m % 13) - 3);
        f.defender_gauge = int8_t(int32_t(m % 11) - 5);
        for (uint32_t w : md::pack_move(f).w)
            for (int sh = 24; sh >= 0; sh -= 8) out.push_back(uint8_t(w >> sh));
    }
    return out;
}

const std::vector<uint8_t>* archive_file(uint32_t file) {
    static const std::vector<uint8_t> shared = md::shared_move_file();
    static const std::vector<std::vector<uint8_t>> characters = [] {
        std::vector<std::vector<uint8_t>> v;
        for (uint32_t set = 0; set < 2; ++set)
            for (uint32_t part = 0; part < 4; ++part)
                v.push_back(part == 1 ? moves_file(set) : md::character_file(set, part));
        return v;
    }();
    if (file == flow::kSharedMoveFile) return &shared;
    for (uint32_t set = 0; set < 2; ++set)
        if (file >= md::kCharacterFiles[set] && file < md::kCharacterFiles[set] + 4)
            return &characters[4 * set + (file - md::kCharacterFiles[set])];
    return nullptr;
}

// asset_info (info, file): the file's size; a file the cartridge does not hold is empty.
void asset_info(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t info = gpr_u32(ctx, reg::a0);
    const std::vector<uint8_t>* f = archive_file(gpr_u32(ctx, reg::a1));
    const uint32_t size = f != nullptr ? uint32_t(f->size()) : 0;
    rdram_write_u32(rdram, info + game::asset_rec::start, 0);
    rdram_write_u32(rdram, info + game::asset_rec::end, size);
    rdram_write_u32(rdram, info + game::asset_rec::size, size);
    rdram_write_u32(rdram, info + game::asset_rec::packed_len, 0);
}

// asset_load (info, file, destination)
void asset_load(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t dst = gpr_u32(ctx, reg::a2);
    if (const std::vector<uint8_t>* f = archive_file(gpr_u32(ctx, reg::a1)))
        for (uint32_t i = 0; i < f->size(); ++i) rdram_write_u8(rdram, dst + i, (*f)[i]);
}

void set_up_once(uint8_t* rdram) {
    match_fuzz::set_up_action_states(rdram, motion_start, nothing);
    zarn::register_function_at(game::motion_update, motion_update);
    zarn::register_function_at(game::asset_info, asset_info);
    zarn::register_function_at(game::asset_load, asset_load);
    // The HUD's and the text layer's pictures are made by their set-up, which needs the renderer,
    // as do the models a prop in play takes; the sounds go to the audio thread.
    for (uint32_t at :
         {hud_clock_show, hud_banner_show, hud_banner_stop, hud_count_hide, hud_pin_count_show, hud_digit_count_clear,
          hud_digit_count_show, hud_result_show, hud_announce_caption0, hud_announce_caption1, mtext_banner_show,
          mtext_results_build, game::sfx_play, game::wrestler_paint_marks})
        zarn::register_function_at(at, nothing);
}

// The main segment's constants as the synthetic cartridge lays them out (the trigonometry's), as
// bytes of the console's memory.
const std::vector<uint8_t>& main_constants() {
    static const std::vector<uint8_t> bytes = [] {
        zarn_test::RdramHarness h;
        zarn_test::MainData d;
        zarn_test::add_math_constants(d);
        d.plant(h);
        return std::vector<uint8_t>(h.rdram(), h.rdram() + (game_fuzz::kConsoleEnd - 0x80000000u));
    }();
    return bytes;
}

// ---- one case ----

struct Breach {
    const char* what;
    int32_t value;
};

// The first wrong value of a used wrestler's record, or what = nullptr.
Breach check_wrestler(const uint8_t* rdram, uint32_t s) {
    const uint32_t w = wrestler(s);
    const uint32_t levels = rdram_read_u32(rdram, w + wr::flags_low) & kLowPostures;
    if (levels != 0x4 && levels != 0x8 && levels != 0x10)
        return {"level bits (0x1C of the low flags)", int32_t(levels)};
    const int16_t gauge = rdram_read_s16(rdram, w + wr::gauge);
    if (gauge < 0 || gauge > 100) return {"gauge", gauge};
    if (rdram_read_u8(rdram, w + wr::slot) != s) return {"own slot", rdram_read_u8(rdram, w + wr::slot)};
    static constexpr std::pair<uint32_t, const char*> kSlotBytes[] = {
        {wr::link1, "beaten-by slot (+0x345)"}, {wr::link2, "related slot (+0x346)"},
        {wr::target, "target slot (+0x347)"},   {wr::watched, "partner slot (+0x348)"},
        {wr::follower, "held slot (+0x35A)"},   {wr::follower + 1, "held slot (+0x35B)"}};
    for (const auto& [off, what] : kSlotBytes) {
        const int8_t v = rdram_read_s8(rdram, w + off);
        if (v < -1 || v > 3) return {what, v};
    }
    return {nullptr, 0};
}

uint64_t splitmix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// What a soak frame reports when it does not end.
volatile sig_atomic_t g_frame = -1;
char g_case_line[160];

void frame_overdue(int) {
    char line[64];
    const int n = std::snprintf(line, sizeof line, " frame %d did not end in %u s\n", int(g_frame), kFrameSeconds);
    (void)!write(2, g_case_line, std::strlen(g_case_line));
    (void)!write(2, line, size_t(n));
    _exit(3);
}

struct Tally {
    uint32_t matches = 0, falls = 0, fight_frames = 0;
    std::set<int16_t> actions, ai_states;
};

// A match's set-up block from the case's generator: characters of both of the cartridge's sets
// and variants, CPU levels, attributes, the decision rule, the time limit, the count-out and the
// team options.
void new_match(uint8_t* rdram, RegisterContext* ctx, const Case& c, uint64_t& rng) {
    const auto pick = [&rng](uint32_t n) { return uint32_t(splitmix(rng) % n); };
    uint16_t rules = c.rule | 0x000F;                  // every slot CPU-controlled
    if (c.rule == victory::kRuleTeam) rules |= 0x0030; // slots 0 and 1 are side A
    if (pick(2)) rules |= victory::kRuleDecision;
    uint16_t options = 0;
    if (pick(4) == 0) options |= victory::kOptionNoCountout;
    if (c.rule == victory::kRuleTeam && pick(2)) options |= victory::kOptionFourInRing;
    if (c.rule == victory::kRuleTeam && pick(2)) options |= victory::kOptionElimination;
    for (uint32_t s = 0; s < 4; ++s) {
        rdram_write_u32(rdram, game::data::slot_character + 4 * s, 0xFFFFFFFFu);
        rdram_write_u32(rdram, game::data::slot_pad + 4 * s, 0);
    }
    for (uint32_t i = 0; i < c.count; ++i) {
        const uint32_t s = c.slots[i];
        rdram_write_u32(rdram, game::data::slot_character + 4 * s, (1 + pick(16)) | pick(md::kCharacterVariants) << 8);
        rdram_write_u32(rdram, game::data::slot_variant + 4 * s, pick(2));
        rdram_write_u16(rdram, game::data::cpu_level + 2 * s, uint16_t(pick(3)));
        const uint32_t a = game::data::slot_attr + 8 * s;
        rdram_write_u8(rdram, a + 0, uint8_t(60 + pick(196)));
        for (uint32_t b = 1; b <= 5; ++b) rdram_write_u8(rdram, a + b, uint8_t(pick(51)));
        rdram_write_u8(rdram, a + 6, uint8_t(pick(4)));
        // Byte 7 carries the injured body part, 0..3.
        rdram_write_u8(rdram, a + 7, uint8_t(pick(4)));
    }
    rdram_write_u16(rdram, game::data::rule_flags, rules);
    rdram_write_u16(rdram, game::data::option_flags, options);
    // Mostly the shortest limit (1 minute; else 3 minutes or none), so that a case sees several
    // matches start and end.
    const uint32_t limit = pick(8);
    rdram_write_u8(rdram, game::data::time_limit_code, uint8_t(limit == 0 ? 0 : limit <= 2 ? 2 : 1));
    rdram_write_u8(rdram, game::data::countout_rule, uint8_t(pick(4)));
    game_fuzz::run(rdram, ctx, match_load_wrestler_data);
}

// Runs one case from its seed; 0 when every frame kept its records in range.
int run_case(const Case& c, uint64_t run_seed, uint64_t seed) {
    uint8_t* const rdram = game_fuzz::fresh_rdram();
    RegisterContext ctx = game_fuzz::fresh_context();
    std::memcpy(rdram, main_constants().data(), main_constants().size());
    for (const auto& [at, word] : match_fuzz::words_of(md::overlay_data(), md::victory_data()))
        rdram_write_u32(rdram, at, word);
    // The props as their set-up leaves them, without their models: none in play.
    for (uint32_t p = 0; p < kProps; ++p) {
        rdram_write_u8(rdram, prop_state_rec(p) + prop_state::holder, 0xFF);
        rdram_write_u8(rdram, prop_state_rec(p) + prop_state::kind, 0xFF);
    }
    // The render-record pool the models of props in play take their records from, from the game's
    // heap as the graphics set-up (game_init) makes it.
    const uint32_t pool =
        game_fuzz::run(rdram, &ctx, game::heap_alloc, {game::kRecPoolCapacity * game::render_rec::kBytes});
    if (pool == 0) {
        std::fprintf(stderr, "soak_match: the render-record pool could not be allocated\n");
        return 1;
    }
    rdram_write_u32(rdram, game::data::render_rec_pool_ptr, pool);
    uint64_t rng = seed;
    rdram_write_u32(rdram, kSdkSeedWord, uint32_t(splitmix(rng)));
    std::snprintf(g_case_line, sizeof g_case_line,
                  "soak_match: %s (replay: soak_match --seed 0x%016llx --case %s):", c.name,
                  (unsigned long long)run_seed, c.name);

    Tally t;
    new_match(rdram, &ctx, c, rng);
    for (uint32_t f = 0; f < kFrames; ++f) {
        g_frame = int(f);
        const bool results = rdram_read_u8(rdram, match::data::match_phase) == 7;
        // Whoever watches skips the results once they may be skipped.
        rdram_write_u16(rdram, pad_rec(0) + game::pad_rec::pressed, results ? kButtonA : 0);
        // Every frame's scene starts empty, as game_init leaves it.
        rdram_write_u16(rdram, game::data::render_rec_pool_count, 0);
        rdram_write_u16(rdram, game::data::render_list_count, 0);
        alarm(kFrameSeconds);
        game_fuzz::run(rdram, &ctx, match_phase_update, {});
        const uint8_t phase = rdram_read_u8(rdram, match::data::match_phase);
        for (uint32_t s = 0; s < 4; ++s) {
            if (!slot_used(rdram, s)) continue;
            const Breach b = check_wrestler(rdram, s);
            if (b.what != nullptr) {
                std::fprintf(stderr, "%s frame %u (match %u, phase %u), wrestler %u: %s is %d\n", g_case_line, f,
                             t.matches + 1, phase, s, b.what, b.value);
                return 1;
            }
            t.actions.insert(rdram_read_s16(rdram, wrestler(s) + wr::action));
            if (rdram_read_u32(rdram, wrestler(s) + wr::flags_low) & kLowCpu)
                t.ai_states.insert(rdram_read_s16(rdram, ai_rec_of(s) + ai_rec::state));
        }
        if (phase == 5) ++t.fight_frames;
        if (rdram_read_u8(rdram, match::data::match_state_flags) & kEndFinished) {
            ++t.matches;
            t.falls += uint32_t(rdram_read_s16(rdram, game::data::match_record_index));
            new_match(rdram, &ctx, c, rng);
        }
    }
    alarm(0);
    std::printf("%s %u frames, %u in the fight; %u matches ended, %u falls; %zu actions and %zu AI states seen\n",
                g_case_line, kFrames, t.fight_frames, t.matches, t.falls, t.actions.size(), t.ai_states.size());
    std::fflush(stdout);
    return 0;
}

bool parse_u64(const char* s, uint64_t& out) {
    char* end = nullptr;
    out = std::strtoull(s, &end, 0);
    return end != s && *end == '\0';
}

} // namespace

int main(int argc, char** argv) {
    uint64_t seed = 0;
    bool seeded = false;
    const char* only = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc && parse_u64(argv[i + 1], seed))
            seeded = true, ++i;
        else if (std::strcmp(argv[i], "--case") == 0 && i + 1 < argc)
            only = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--seed N] [--case NAME]\n", argv[0]);
            return 2;
        }
    }
    if (!seeded) seed = uint64_t(std::random_device{}()) << 32 | std::random_device{}();
    uint8_t* const rdram = game_fuzz::run_rdram();
    if (rdram == nullptr) {
        std::fprintf(stderr, "soak_match: the console's memory could not be reserved\n");
        return 2;
    }
    set_up_once(rdram);
    main_constants();
    // A call with stack arguments outside its caller's frame ends the run, as in the tests.
    zarn::set_frame_checks(true);
    std::signal(SIGALRM, frame_overdue);
    std::printf("soak_match: seed 0x%016llx (replay: soak_match --seed 0x%016llx)\n", (unsigned long long)seed,
                (unsigned long long)seed);
    std::fflush(stdout);
    int ran = 0;
    for (uint32_t i = 0; i < std::size(kCases); ++i) {
        if (only != nullptr && std::strcmp(only, kCases[i].name) != 0) continue;
        ++ran;
        // Each case has its own seed from the run's, so one case replays alone.
        uint64_t x = seed ^ (0xD1B54A32D192ED03ull * (i + 1));
        if (run_case(kCases[i], seed, splitmix(x)) != 0) return 1;
    }
    if (ran == 0) {
        std::fprintf(stderr, "soak_match: no case is named %s\n", only);
        return 2;
    }
    return 0;
}
