// The front end's hot paths. One menu frame over 599 elements (the pool's most): the screen walk with every element's
// visual update and draw, as the translated routines do it on RDRAM, against a plain reference
// of the same walk on host structs (the rules this content reaches: visibility, the highlight of
// the current and linked elements, brightness, values and the turn by the value; the same
// matrix and the same six commands per element). Targets: the frame under 0.5 ms and at most 3
// times the reference. And the image cache's load pass over eight LZSS-packed 8-bit images of 64 x
// 64 (ROM copy of the packed bytes and decoding into the heap, as the frame end does it) against
// a plain ring-buffer decoder of the same streams written from the format: not slower than it.
// And the layer manager's requests and the 2-D frame pass over a full active-layout table against
// the same bookkeeping on host arrays: at most 3 times.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

#include "tests/fe_menu_setup.hpp"
#include "zarn/cart.hpp"
#include "zarn_test/frontend_data.hpp"
#include "zarn_test/lzss_encoder.hpp"
#include "zarn_test/rdram_harness.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace {

using namespace frontend;

constexpr uint32_t kElements = 599, kPerScreen = 255;
constexpr uint32_t kDefsAt = 0x80600000;

uint32_t g_heap = 0x80300000;
void heap_alloc_bump(uint8_t*, RegisterContext* ctx) {
    set_result_u32(ctx, g_heap);
    g_heap += (gpr_u32(ctx, reg::a0) + 15) & ~15u;
}

// The registry is the process's own, shared by every bench here: each rig's install() makes it
// hold that rig's routines and stand-ins alone, and each bench calls it before it measures, so
// that the benches may run in any order, interleaved. The frame checks are the process's too:
// every RDRAM harness turns them on when it is made, so a bench that times routines as the
// program runs them turns them off right before it measures (a rig made after its own, by a
// bench that ran in between, has turned them on again: that was the slow mode of these frames).
struct Rig {
    zarn_test::RdramHarness h;
    static void install() {
        zarn::reset_function_registry();
        fe_setup::register_main();
        fe_setup::register_menus(heap_alloc_bump); // no texts in these menus
        // The walk alone, as the reference does it: the kinds' parts, the 2-D pass and the header
        // are left out (the layer bench below measures the pass).
        zarn::register_function_at(elem_dispatch, fe_setup::nothing);
        zarn::register_function_at(layout_draw_frame, fe_setup::nothing);
        zarn::register_function_at(layout_draw_screen_header, fe_setup::nothing);
    }
    Rig() {
        install();
        // The SDK's trigonometry constants (our values, as the SDK tests plant them).
        const double p[4] = {-1.0 / 6.0, 1.0 / 120.0, -1.0 / 5040.0, 1.0 / 362880.0};
        const double deg = std::numbers::pi / 180.0, hi = double(float(std::numbers::pi));
        h.plant_rodata({{sdk::data::perspective_deg_to_rad, deg},
                        {sdk::data::align_deg_to_rad, float(deg)},
                        {sdk::data::rpy_deg_to_rad, float(deg)},
                        {sdk::data::position_deg_to_rad, float(deg)}});
        // Each coefficient table is followed by its 1/pi and its pi in two parts.
        for (uint32_t base : {sdk::data::sin_coefficients.vram, sdk::data::cos_coefficients.vram}) {
            for (int i = 0; i < 4; ++i) h.write_f64(base + 8u * uint32_t(i), p[i]);
            h.plant_rodata(
                {{base + 0x20, 1.0 / std::numbers::pi}, {base + 0x28, hi}, {base + 0x30, std::numbers::pi - hi}});
        }
        for (const auto& b : zarn_test::frontend_overlay_data({kElements, kPerScreen, kDefsAt}))
            h.write_block(b.vram, b.bytes);
        h.write_u32(game::data::render_rec_pool_ptr, 0x80200000);
        h.write_u32(data::fe_frame_step, uint32_t(kStep));
        h.write_u32(data::fe_half_step, uint32_t(kHalf));
        h.call(menu_phase_init);
        // Every screen settled, so all 599 elements are walked; screen 0 (255 of them) is shown.
        for (uint32_t n = 0; n < kScreenCount; ++n)
            h.write_u16(screen_at(n) + screen_rec::header, h.read_u8(screen_def_at(n) + screen_def::header));
        for (int i = 0; i < 30; ++i) h.call(menu_phase_frame); // the set-up runs checked
    }
};

// ---- the reference: the same walk on host structs ----
// It starts from the state the translated frame left in RDRAM, follows the rules this content
// reaches with the same arithmetic (8-bit speeds wrap, the SDK's sine and cosine), and checks
// that its lists and matrices are the translated frame's, word for word, before it is timed.
struct RefDef {
    uint16_t flags;
    int16_t link;
    uint8_t model, unit;
};
struct RefModel {
    uint32_t vertices;
    uint16_t count;
    int16_t x, y, z;
};
// A node's render record: the draw shows or hides it by its flag word's bit 0x80 (records are
// shared past the main segment's 512, as the translated nodes share them).
struct RefRender {
    uint32_t flags;
};
struct RefElement {
    const RefDef* def;
    RefRender* render;
    float x, y, scale;
    uint16_t flags;
    int8_t requested, shown, target, motion_speed;
    int16_t motion, value, value_speed, level;
    uint8_t alpha, grey;
    int8_t level_speed, alpha_speed;
    float matrix[16];
    uint64_t* list;
};
struct RefScreen {
    std::vector<RefElement> elements;
    int16_t current, header_state, scroll, x, y;
    uint16_t depth;
    uint8_t header;
};

// The SDK's sine and cosine: double-precision polynomials over the argument reduced by pi in two
// parts (its constants as the rig plants them).
struct RefTrig {
    double p1 = -1.0 / 6.0, p2 = 1.0 / 120.0, p3 = -1.0 / 5040.0, p4 = 1.0 / 362880.0;
    double inv_pi = 1.0 / std::numbers::pi, pi_hi = double(float(std::numbers::pi)),
           pi_lo = std::numbers::pi - double(float(std::numbers::pi));

    static unsigned magnitude(float x) { return (std::bit_cast<uint32_t>(x) >> 22) & 0x1FFu; }
    double poly(double f) const {
        const double f2 = f * f;
        return f + (f2 * f) * (p1 + (p2 + (p3 + p4 * f2) * f2) * f2);
    }
    static int32_t trunc(double v) { return v > -2147483649.0 && v < 2147483648.0 ? int32_t(v) : INT32_MIN; }
    float sin(float x) const {
        const unsigned k = magnitude(x);
        if (k < 230) return x;
        if (k < 255) return float(poly(double(x)));
        if (k >= 310) std::abort(); // no such angles here
        const double d = x, t = d * inv_pi;
        const int32_t n = t >= 0.0 ? trunc(t + 0.5) : trunc(t - 0.5);
        const float r = float(poly((d - double(n) * pi_hi) - double(n) * pi_lo));
        return (n & 1) ? -r : r;
    }
    float cos(float x) const {
        if (magnitude(x) >= 310) std::abort();
        const double d = x > 0.0f ? x : -x;
        const int32_t n = trunc(d * inv_pi + 0.5 + 0.5);
        const double e = double(n) - 0.5;
        const float r = float(poly((d - e * pi_hi) - e * pi_lo));
        return (n & 1) ? -r : r;
    }
};

struct Reference {
    std::vector<RefDef> defs;
    RefModel models[256]; // by a definition's model byte, as the translated draw indexes the table
    std::vector<RefScreen> screens;
    std::vector<RefRender> renders;
    std::vector<uint32_t> render_at; // the RDRAM record each host record stands for
    std::vector<uint64_t> buffer = std::vector<uint64_t>(0x2000);
    RefTrig trig;
    uint8_t pulse_count, pulse = 0;
    int32_t half = 0, step, half_step;
    float deg, panel, menu_scale, fixed_highlight;
    double bias;
    bool entry_cursor2, name_panel;

    explicit Reference(const uint8_t* rdram) {
        defs.reserve(kElements);
        renders.reserve(kElements);
        for (uint32_t m = 0; m < 256; ++m) {
            const uint32_t a = data::element_model_rec + element_model::kBytes * m;
            models[m] = {rdram_read_u32(rdram, a + element_model::vertices),
                         rdram_read_u16(rdram, a + element_model::count), rdram_read_s16(rdram, a + element_model::x),
                         rdram_read_s16(rdram, a + element_model::y), rdram_read_s16(rdram, a + element_model::z)};
        }
        pulse_count = rdram_read_u8(rdram, data::menu_pulse_count);
        half = int32_t(rdram_read_u32(rdram, data::menu_dl_half) & 1);
        step = rdram_read_s32(rdram, data::fe_frame_step), half_step = rdram_read_s32(rdram, data::fe_half_step);
        deg = rdram_read_f32(rdram, sdk::data::position_deg_to_rad),
        panel = rdram_read_f32(rdram, data::anim_panel_position);
        menu_scale = rdram_read_f32(rdram, data::menu_scale),
        fixed_highlight = rdram_read_f32(rdram, data::fixed_highlight);
        bias = read_f64(rdram, data::element_y_bias);
        entry_cursor2 = rdram_read_s16(rdram, data::menu_forward_move) != 0,
        name_panel = rdram_read_u32(rdram, data::overlay_alpha_a) != 0;
        for (uint32_t n = 0; n < kScreenCount; ++n) {
            const uint32_t sr = screen_at(n), d = rdram_read_u32(rdram, sr + screen_rec::def);
            RefScreen s{{},
                        rdram_read_s16(rdram, sr + screen_rec::current),
                        rdram_read_s16(rdram, sr + screen_rec::header),
                        rdram_read_s16(rdram, sr + screen_rec::scroll),
                        rdram_read_s16(rdram, sr + screen_rec::x),
                        rdram_read_s16(rdram, sr + screen_rec::y),
                        0,
                        rdram_read_u8(rdram, d + screen_def::header)};
            const uint32_t first = rdram_read_u32(rdram, sr + screen_rec::elements);
            for (uint32_t j = 0; j < rdram_read_u8(rdram, d + screen_def::count); ++j) {
                const uint32_t el = first + element_rec::kBytes * j, e = rdram_read_u32(rdram, el + element_rec::def);
                defs.push_back(
                    {rdram_read_u16(rdram, e + element_def::flags), rdram_read_s16(rdram, e + element_def::link),
                     rdram_read_u8(rdram, e + element_def::model), rdram_read_u8(rdram, e + element_def::unit)});
                RefElement r{};
                r.def = &defs.back();
                r.x = rdram_read_f32(rdram, el + element_rec::x), r.y = rdram_read_f32(rdram, el + element_rec::y);
                r.scale = rdram_read_f32(rdram, el + element_rec::scale),
                r.flags = rdram_read_u16(rdram, el + element_rec::flags);
                r.requested = rdram_read_s8(rdram, el + element_rec::requested),
                r.shown = rdram_read_s8(rdram, el + element_rec::shown);
                r.target = rdram_read_s8(rdram, el + element_rec::target);
                r.motion_speed = rdram_read_s8(rdram, el + element_rec::motion_speed);
                r.motion = rdram_read_s16(rdram, el + element_rec::motion),
                r.value = rdram_read_s16(rdram, el + element_rec::value);
                r.value_speed = rdram_read_s16(rdram, el + element_rec::value_speed);
                r.level = rdram_read_s16(rdram, el + element_rec::level),
                r.alpha = rdram_read_u8(rdram, el + element_rec::alpha);
                r.level_speed = rdram_read_s8(rdram, el + element_rec::level_speed);
                r.alpha_speed = rdram_read_s8(rdram, el + element_rec::alpha_speed);
                const uint32_t rec = rdram_read_u32(rdram, el + element_rec::node + game::scene_node::first_rec);
                r.render = nullptr;
                if (rec != 0) {
                    size_t k = 0;
                    while (k < render_at.size() && render_at[k] != rec) ++k;
                    if (k == render_at.size())
                        render_at.push_back(rec), renders.push_back({rdram_read_u32(rdram, rec)});
                    r.render = &renders[k];
                }
                s.elements.push_back(r);
            }
            screens.push_back(std::move(s));
        }
    }

    static int32_t scaled(const RefElement& e, int32_t v) {
        const uint32_t u = e.def->unit & 0xF;
        return u >= 6 && u <= 9 ? v : (u == 1 || u == 5) ? v * 128 : v * 64;
    }

    // The SDK's position matrix: rotation by the angles in degrees, a uniform scale, the translation.
    void position(float* m, float roll, float pitch, float heading, float s, float x, float y, float z) const {
        const float r = deg * roll, p = pitch * deg, h = heading * deg;
        const float sr = trig.sin(r), cr = trig.cos(r), sp = trig.sin(p), cp = trig.cos(p), sh = trig.sin(h),
                    ch = trig.cos(h);
        m[0] = (ch * cp) * s, m[1] = (sh * cp) * s, m[2] = (-sp) * s, m[3] = 0;
        m[4] = ((sr * sp) * ch - cr * sh) * s, m[5] = ((sr * sp) * sh + ch * cr) * s, m[6] = (sr * cp) * s, m[7] = 0;
        m[8] = (sr * sh + (cr * sp) * ch) * s, m[9] = ((cr * sp) * sh - ch * sr) * s, m[10] = (cr * cp) * s, m[11] = 0;
        m[12] = x, m[13] = y, m[14] = z, m[15] = 1;
    }

    void frame(int32_t current_screen) {
        pulse_count = uint8_t(pulse_count - ((pulse_count & 0x80) ? 8 * step : 2 * step));
        pulse = uint8_t((pulse_count & 0x80) == 0 ? 2 * pulse_count : 2 * (255 - pulse_count));
        half ^= 1;
        uint64_t* cursor = buffer.data() + half * (buffer.size() / 2);
        *cursor++ = 0xB8000000ull << 32;
        for (size_t n = 0; n < screens.size(); ++n) {
            RefScreen& s = screens[n];
            const bool current = int32_t(n) == current_screen;
            if (s.header_state != int16_t(s.header)) std::abort(); // every screen settled here
            s.depth = uint16_t(RefTrig::trunc(float(int32_t(s.scroll) * 384) - panel));
            for (size_t j = 0; j < s.elements.size(); ++j) {
                RefElement& e = s.elements[j];
                const RefDef& d = *e.def;
                const bool lit_current = int32_t(j) == s.current || s.current == d.link;
                // Visual update.
                const float px = e.x + float(s.x), py = float(double(e.y + float(s.y)) - bias),
                            pz = float(int16_t(s.depth));
                float rx = 0, ry = 0, ps = 1.0f;
                if (e.flags & kElHidden) {
                    e.alpha = 0;
                } else {
                    const int32_t cur = scaled(e, e.requested), tgt = scaled(e, e.target);
                    const uint32_t unit = d.unit & 0xF;
                    const int32_t value_step = (unit == 1 || unit == 5) ? 3 * half_step : 2 * half_step;
                    const int32_t vis = current && !(e.flags & kElFadeOut) ? 255 : 0;
                    int32_t alpha = e.alpha;
                    if (alpha != vis) {
                        const int8_t speed = int8_t(e.alpha_speed + (entry_cursor2 ? half_step : step));
                        alpha += alpha < vis ? speed : -speed;
                        if ((alpha < vis) != (e.alpha < vis) || alpha == vis)
                            e.alpha = uint8_t(vis), e.alpha_speed = 0;
                        else
                            e.alpha = uint8_t(alpha), e.alpha_speed = speed;
                    }
                    const int32_t h = (d.flags & 0x8000)   ? RefTrig::trunc(fixed_highlight)
                                      : (d.flags & 0x4000) ? pulse + 128
                                                           : pulse / 2 + 127;
                    int32_t b = 255;
                    const bool opaque = e.alpha == 255;
                    if (e.flags & kElDimmed) e.level = 128, b = 128;
                    // The lit and current forms set the level at once and keep the full target,
                    // which the approach below brightens it back toward.
                    else if (opaque && (e.flags & kElLit))
                        e.level = int16_t(h);
                    else if (d.flags & 0x1000)
                        b = 255;
                    else if (opaque && lit_current)
                        e.level = int16_t(h);
                    if (e.alpha == 0) {
                        e.value = int16_t(cur), e.value_speed = 0, e.motion_speed = 0, e.motion = 0;
                        e.requested = e.shown = e.target, e.level = int16_t(b);
                    } else {
                        if (!(d.flags & 0x0200)) ps *= 1.0f - float(e.motion) / 100.0f;
                        if (e.level != b) {
                            const int8_t speed = int8_t(e.level_speed + 2 * step);
                            const int32_t moved = e.level < b ? e.level + speed : e.level - speed;
                            if ((e.level < b) != (moved < b) || moved == b)
                                e.level = int16_t(b), e.level_speed = 0;
                            else
                                e.level = int16_t(moved), e.level_speed = speed;
                        }
                        int32_t vspeed = e.value_speed;
                        if (vspeed == 0 && e.requested != e.shown) {
                            vspeed = e.shown < e.requested ? half_step : -half_step;
                            int8_t target = e.requested;
                            const uint8_t range = uint8_t(e.flags >> 8);
                            if (range != 0xF0) {
                                if (e.requested > int8_t(range & 0xF))
                                    target = int8_t(range >> 4);
                                else if (e.requested < int8_t(range >> 4))
                                    target = int8_t(range & 0xF);
                            }
                            e.target = target;
                        }
                        if (vspeed != 0) {
                            e.value = int16_t(e.value + vspeed);
                            const bool down = vspeed < 0;
                            e.value_speed = int16_t(down ? vspeed - value_step : vspeed + value_step);
                            if ((down && e.value < cur) || (!down && e.value > cur))
                                e.requested = e.shown = e.target, e.value_speed = 0, e.value = int16_t(tgt);
                        }
                        ps *= menu_scale;
                        const int32_t v = e.value;
                        const int32_t angle = unit == 2                   ? (v & 63) * 720 / 128
                                              : (unit == 3 || unit == 12) ? ((2 * v) & 255) * 180 / 128
                                                                          : (v & 255) * 180 / 128;
                        if (unit == 1 || unit == 5 || unit == 11) std::abort(); // units this content does not use
                        if (d.unit & 0x40) rx += float(angle);
                        if (d.unit & 0x80) ry += float(angle);
                    }
                }
                // Draw.
                e.list = cursor;
                const RefModel& m = models[d.model];
                if (e.alpha == 0 || name_panel || m.count > 32) {
                    if (e.render) e.render->flags |= 0x80;
                    *cursor++ = 0xB8000000ull << 32;
                    continue;
                }
                if (e.render) e.render->flags &= ~0x80u;
                const float q = e.scale * ps;
                position(e.matrix, rx, ry, 0, q, px + float(m.x) * q, py + float(m.y) * q, pz + float(m.z) * q);
                const uint32_t n4 = m.count;
                if (n4 != 0)
                    *cursor++ = uint64_t(0x04000000u | (n4 << 10) | (16 * n4 - 1)) << 32 | (m.vertices & 0x1FFFFFFFu);
                *cursor++ = 0xE7000000ull << 32;
                *cursor++ = 0xB900031Dull << 32 | (e.alpha == 255 && !(d.flags & 0x0800) ? 0x00552048u : 0x005041C8u);
                if (e.level >= 256) std::abort(); // no player colours here
                e.grey = uint8_t(255 - e.level);
                *cursor++ = 0xFB000000ull << 32 | 0xFFu;
                *cursor++ = 0xFA000000ull << 32 | (uint32_t(e.grey) * 0x01010100u) | uint32_t(e.alpha);
                *cursor++ = 0xB8000000ull << 32;
            }
        }
    }

    // Whether every element's list and matrix and every render record's flags are the translated
    // frame's.
    bool matches(const uint8_t* rdram) const {
        for (size_t k = 0; k < renders.size(); ++k)
            if (rdram_read_u32(rdram, render_at[k]) != renders[k].flags) return false;
        for (uint32_t n = 0; n < kScreenCount; ++n) {
            const uint32_t first = rdram_read_u32(rdram, screen_at(n) + screen_rec::elements);
            for (size_t j = 0; j < screens[n].elements.size(); ++j) {
                const RefElement& e = screens[n].elements[j];
                const uint32_t node = first + element_rec::kBytes * uint32_t(j) + element_rec::node;
                uint32_t dl = rdram_read_u32(rdram, node + game::scene_node::display_list);
                for (const uint64_t* c = e.list;; ++c, dl += 8) {
                    if (rdram_read_u64(rdram, dl) != *c) return false;
                    if ((*c >> 56) == 0xB8) break;
                }
                if (*e.list >> 56 == 0xB8) continue; // hidden: no matrix
                for (uint32_t k = 0; k < 16; ++k)
                    if (rdram_read_u32(rdram, node + game::scene_node::local + 4 * k) !=
                        std::bit_cast<uint32_t>(e.matrix[k]))
                        return false;
            }
        }
        return true;
    }
};

// Routines timed as the program runs them: without the frame checks.
void measure_unchecked() { zarn::set_frame_checks(false); }

void BM_MenuFrame599(benchmark::State& state) {
    static Rig rig;
    rig.install();
    measure_unchecked();
    for (auto _ : state) rig.h.call(menu_phase_frame);
    state.counters["elements"] = rig.h.read_u16(data::menu_element_count);
}
BENCHMARK(BM_MenuFrame599)->Unit(benchmark::kMicrosecond);

void BM_MenuFrame599Reference(benchmark::State& state) {
    static Rig rig;
    rig.install();
    static Reference ref = [] {
        Reference r(rig.h.rdram());
        // Both walks in step, the elements fading out and back in on the way.
        for (int i = 0; i < 200; ++i) {
            const int32_t shown = i < 40 || i >= 120 ? 0 : 1;
            rig.h.write_u16(game::data::menu_screen_id, uint16_t(shown));
            rig.h.call(menu_phase_frame);
            r.frame(shown);
            if (!r.matches(rig.h.rdram())) {
                std::fprintf(stderr, "the reference walk differs from the translated frame at frame %d\n", i);
                std::abort();
            }
        }
        return r;
    }();
    for (auto _ : state) {
        ref.frame(0);
        benchmark::DoNotOptimize(ref.buffer.data());
    }
}
BENCHMARK(BM_MenuFrame599Reference)->Unit(benchmark::kMicrosecond);

// ---- the image cache's load pass ----
constexpr uint32_t kImages = 8;

void dma(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t req = gpr_u32(ctx, reg::a1);
    zarn::rom_read(rdram, rdram_read_u32(rdram, req + game::io_mesg::dram_addr),
                   zarn::kRomPhysicalBase + rdram_read_u32(rdram, req + game::io_mesg::dev_addr),
                   rdram_read_u32(rdram, req + game::io_mesg::size));
    set_result_u32(ctx, 0);
}
void answer_zero(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }

std::vector<uint8_t> image_file(uint32_t n) {
    std::vector<uint8_t> f(0x10 + 512 + 64 * 64);
    f[5] = 64, f[7] = 64, f[8] = 8, f[10] = 1, f[11] = 0;
    for (size_t i = 0; i < 512; ++i) f[0x10 + i] = uint8_t(i * 7 + n);
    for (size_t i = 0; i < 64 * 64; ++i) f[0x210 + i] = uint8_t(((i % 64) / (4 + n) + (i / 64) / 8) % 32);
    return f;
}

struct CacheRig {
    zarn_test::RdramHarness h;
    std::vector<std::vector<uint8_t>> packed;
    zarn_test::SyntheticCart cart;
    // The routines and the cartridge (the process's one ROM image) this rig reads.
    void install() const {
        zarn::reset_function_registry();
        fe_setup::register_main();
        fe_setup::register_frontend();
        zarn_test::register_routine(game::heap_alloc);
        zarn_test::register_routine(game::heap_free);
        zarn_test::register_routine(game::asset_info);
        zarn_test::register_routine(game::asset_load);
        zarn::register_function_at(os::osEPiStartDma, dma);
        zarn::register_function_at(os::osRecvMesg, answer_zero);
        zarn::register_function_at(os::osInvalDCache, answer_zero);
        zarn::take_rom_image(cart.native());
    }
    CacheRig() {
        std::vector<zarn_test::CartFile> files;
        for (uint32_t n = 0; n < kImages; ++n) {
            files.push_back(zarn_test::CartFile::packed(image_file(n)));
            packed.push_back(zarn_test::lzss_encode_stream(image_file(n)));
        }
        cart.files(files);
        install();
        h.call(game::asset_table_init);
        h.call(img_cache_init);
    }
};

void BM_ImageCacheLoadsEightPackedImages(benchmark::State& state) {
    static CacheRig rig;
    rig.install();
    measure_unchecked();
    for (auto _ : state) {
        for (uint32_t id = 1; id <= kImages; ++id) rig.h.call(img_cache_get, {id, 0u});
        rig.h.call(img_cache_load_pending);
        state.PauseTiming();
        if (rig.h.read_u8(rig.h.read_u32(data::img_cache_slots + 4) + 0x210 + 65) != image_file(0)[0x210 + 65])
            std::abort();
        rig.h.call(img_cache_release_all);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kImages * int64_t(image_file(0).size()));
}
BENCHMARK(BM_ImageCacheLoadsEightPackedImages)->Unit(benchmark::kMicrosecond);

// The format: a window of 4096 zero bytes written from 4078; a flag byte per eight items, set
// bits literal bytes, clear bits a 12-bit window position and a length of 3 to 18.
size_t plain_decode(const std::vector<uint8_t>& in, uint8_t* out, size_t size) {
    uint8_t window[4096] = {};
    unsigned r = 4078, flags = 0;
    size_t p = 0, o = 0;
    while (o < size && p < in.size()) {
        if (((flags >>= 1) & 0x100) == 0) {
            flags = in[p++] | 0xFF00u;
            if (p >= in.size()) break;
        }
        if (flags & 1) {
            out[o++] = window[r] = in[p++];
            r = (r + 1) & 4095;
        } else if (p + 2 <= in.size()) {
            const unsigned at = in[p] | ((in[p + 1] & 0xF0u) << 4), n = (in[p + 1] & 0x0Fu) + 3;
            p += 2;
            for (unsigned k = 0; k < n && o < size; ++k) {
                out[o++] = window[r] = window[(at + k) & 4095];
                r = (r + 1) & 4095;
            }
        } else {
            break;
        }
    }
    return o;
}

void BM_ImageCachePlainDecoderReference(benchmark::State& state) {
    static CacheRig rig;
    rig.install();
    std::vector<std::vector<uint8_t>> out(kImages, std::vector<uint8_t>(image_file(0).size()));
    for (auto _ : state)
        for (uint32_t n = 0; n < kImages; ++n)
            benchmark::DoNotOptimize(plain_decode(rig.packed[n], out[n].data(), out[n].size()));
    if (out[3] != image_file(3)) std::abort();
    state.SetBytesProcessed(int64_t(state.iterations()) * kImages * int64_t(image_file(0).size()));
}
BENCHMARK(BM_ImageCachePlainDecoderReference)->Unit(benchmark::kMicrosecond);

} // namespace

// ---- the layer manager and the 2-D frame pass ----
// One frame of requests and its pass with the active-layout table full: 32 layers asked for
// slowly and 64 single items quickly (each finding its instance by word and flags), then the
// pass: the set-up call, the panels with their edges, every entry drawn (the interpreter's part
// reduced to its colour and a call of the list, in both) and its ramp lowered, the end. The
// reference keeps the same entries and instances in host arrays and appends the same commands.
constexpr uint32_t kLayerCursor = 0x80410000, kLayerList = 0x80420000, kLayerNode = 0x80430000;
constexpr uint32_t kBenchLayers = 32, kBenchItems = 64;

void draw_list_brief(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = gpr_u32(ctx, reg::a0);
    uint32_t c = rdram_read_u32(rdram, word);
    game::emit(rdram, c, 0xFA000000u, gpr_u32(ctx, reg::a2) & 0xFF);
    game::emit(rdram, c, 0x06000000u, gpr_u32(ctx, reg::a1) & 0x1FFFFFFFu);
    rdram_write_u32(rdram, word, c);
}

struct LayerRig {
    zarn_test::RdramHarness h;
    static void install() {
        zarn::reset_function_registry();
        fe_setup::register_main();
        fe_setup::register_frontend();
        zarn::register_function_at(game::heap_alloc, heap_alloc_bump);
        zarn::register_function_at(game::heap_free, fe_setup::nothing);
        zarn::register_function_at(game::asset_info, fe_setup::nothing);
        zarn::register_function_at(game::asset_load, fe_setup::nothing);
        zarn::register_function_at(layout_draw_list, draw_list_brief);
    }
    LayerRig() {
        install();
        h.write_u32(data::fe_frame_step, uint32_t(kStep));
        h.write_u32(game::data::fe_phase, 1);
        h.call_at(layout_init);
        h.call_at(layout_reset_backdrop);
        h.call_at(layout_set_backdrop_targets, {40, 200});
        for (int i = 0; i < 60; ++i) frame();
    }
    void frame() {
        for (uint32_t n = 0; n < kBenchLayers; ++n) h.call_at(layout_show_layer, {n, 2u});
        for (uint32_t i = 0; i < kBenchItems; ++i) h.call_at(layout_show_item, {1000 + i, i, 2 * i, 0u, 4u});
        h.write_u32(kLayerCursor, kLayerList);
        h.call_at(layout_draw_frame, {kLayerCursor, kLayerNode, 0u});
    }
};

struct LayerReference {
    struct Entry {
        uint32_t list = 0;
        int16_t ramp = 0;
        uint16_t show = 0;
        bool asked = false;
    };
    struct Instance {
        uint32_t word = 0, flags = 0;
        int16_t x = 0, y = 0;
    };
    Entry entries[96];
    Instance instances[64];
    int16_t p0 = 40, p1 = 200;
    std::vector<uint64_t> buffer = std::vector<uint64_t>(1024);
    size_t n = 0;

    void out(uint32_t w0, uint32_t w1) { buffer[n++] = uint64_t(w0) << 32 | w1; }
    static int16_t rise(uint16_t s) { return s & 1 ? 255 : s & 2 ? 16 : s & 4 ? 32 : int16_t(32 * kStep); }
    void activate(uint32_t list, uint16_t s) {
        for (Entry& e : entries)
            if (e.list == list && e.show == s) {
                const int32_t r = s & 1 ? 255 : e.ramp + rise(s);
                e.ramp = int16_t(r >= 255 ? 255 : r), e.asked = true;
                return;
            }
        for (Entry& e : entries)
            if (e.list == 0) {
                e = {list, rise(s), s, true};
                return;
            }
    }
    void show_item(uint32_t w, int16_t x, int16_t y, uint32_t f, uint16_t s) {
        if ((w >> 28) == 0) w |= 0x10000000u;
        Instance* in = nullptr;
        for (Instance& i : instances)
            if (i.word == w && i.flags == f) {
                in = &i;
                break;
            }
        if (in == nullptr)
            for (Instance& i : instances)
                if (i.word == 0) {
                    in = &i, i.word = w, i.flags = f;
                    break;
                }
        if (in == nullptr) return;
        in->x = x, in->y = y;
        activate(uint32_t(data::layout_instances + 20 * (in - instances)), s);
    }
    void bar(int32_t y) {
        out(0xE7000000u, 0), out(0xFCFFFFFFu, 0xFFFDF6FBu);
        out(0xE4000000u | (480 * 4) << 12 | uint32_t(y + 1) * 4, uint32_t(y) * 4);
        out(0xB4000000u, 0), out(0xB3000000u, 0x04000400u), out(0xE7000000u, 0), out(0xFC5196A3u, 0x112CFE7Fu);
    }
    void frame() {
        for (uint32_t k = 0; k < kBenchLayers; ++k) activate(data::layout_layer_records + 8 * k, 2);
        for (uint32_t i = 0; i < kBenchItems; ++i) show_item(1000 + i, int16_t(i), int16_t(2 * i), 0, 4);
        n = 0;
        out(0x06000000u, 0x000CE1B8u);
        out(0x06000000u, 0x000CE430u);
        for (uint32_t v = 2; v < 6; ++v)
            out(0xB2180000u | 2 * v, uint32_t(v & 1 ? 480 * 4 : 0) << 16 | uint32_t((v < 4 ? p0 : p1) * 4));
        out(0xB1020604u, 0x00020400u), out(0xB10A0E0Cu, 0x000A0C08u);
        out(0xFA000000u, 0xFFFFFFFFu);
        bar(p0), bar(p1);
        for (Entry& e : entries) {
            if (e.list == 0) continue;
            if (e.ramp <= 0) {
                if (e.ramp < -4) e.list = 0;
                e.ramp = int16_t(e.ramp - 1);
            } else {
                out(0xFA000000u, uint32_t(e.ramp) & 0xFF), out(0x06000000u, e.list & 0x1FFFFFFFu);
                const int32_t r = e.show & 1   ? 0
                                  : e.show & 2 ? e.ramp - 8
                                  : e.show & 4 ? e.ramp - 16
                                               : e.ramp - 16 * kStep;
                e.ramp = int16_t(r < 0 ? 0 : r);
            }
            e.asked = false;
        }
        out(0xB8000000u, 0);
    }
};

void BM_LayerFrame96(benchmark::State& state) {
    static LayerRig rig;
    rig.install();
    measure_unchecked();
    for (auto _ : state) rig.frame();
    state.counters["commands"] = double(rig.h.read_u32(kLayerCursor) - kLayerList) / 8;
}
BENCHMARK(BM_LayerFrame96)->Unit(benchmark::kMicrosecond);

void BM_LayerFrame96Reference(benchmark::State& state) {
    static LayerReference ref;
    for (int i = 0; i < 60; ++i) ref.frame();
    for (auto _ : state) {
        ref.frame();
        benchmark::DoNotOptimize(ref.buffer.data());
    }
    state.counters["commands"] = double(ref.n);
}
BENCHMARK(BM_LayerFrame96Reference)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
