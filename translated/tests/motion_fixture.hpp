// Shared set-up of the motion and pose tests: motion files and their headers of our own making
// on a synthetic cartridge, the archive and the motion module started, our own constants and
// tables planted where the game keeps them, and the slots' scene nodes as a flat tree.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core_fixture.hpp"
#include "sdk_fixture.hpp"
#include "zarn/cart.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace motion_test {

using namespace game;

constexpr double kAngleStep = 360.0 / 1024; // degrees per angle unit (our value)
constexpr double kFacingStep = 360.0 / 4096;
constexpr float kStepWeight = 0.5f;
// Clear of the game heap, which the boot sets up.
constexpr uint32_t kPlace = 0x80600000, kState = 0x80600040, kRec = 0x80600100, kVerts = 0x80601000;

// One part record: angle fields and an optional position, absolute (whole units) or as a step
// of half units from the last absolute position.
struct Part {
    uint32_t ax = 0, ay = 0, az = 0;
    enum Form { None, Absolute, Delta } form = None;
    int p[3] = {0, 0, 0};
};
using Keyframe = std::vector<Part>; // parts 1..n; the rest get a bare zero record

inline void put_be32(std::vector<uint8_t>& out, uint32_t w) {
    for (int i = 3; i >= 0; --i) out.push_back(uint8_t(w >> (8 * i)));
}
inline uint32_t sm(int v, unsigned bits) { return (v < 0 ? 1u << bits : 0u) | uint32_t(std::abs(v)); }

inline std::vector<uint8_t> record(const Part& p) {
    std::vector<uint8_t> out;
    uint32_t r = p.ax | p.ay << 10 | p.az << 20;
    if (p.form != Part::None) r |= 0x80000000u | (p.form == Part::Delta ? 0x40000000u : 0u);
    put_be32(out, r);
    if (p.form == Part::Absolute) put_be32(out, sm(p.p[0], 10) | sm(p.p[1], 10) << 11 | sm(p.p[2], 9) << 22);
    if (p.form == Part::Delta)
        for (int c = 0; c < 3; ++c) out.push_back(uint8_t((p.p[c] < 0 ? 0x80 : 0) | std::abs(p.p[c])));
    return out;
}

inline std::vector<uint8_t> motion_file(uint32_t frames, const std::vector<Keyframe>& keys, uint32_t turn = 0,
                                        uint32_t end_pose = 0) {
    std::vector<uint8_t> out;
    put_be32(out, frames | turn << 16 | end_pose << 26);
    for (const Keyframe& k : keys)
        for (uint32_t part = 0; part < kPartRecords; ++part) {
            const auto r = record(part < k.size() ? k[part] : Part{});
            out.insert(out.end(), r.begin(), r.end());
        }
    return out;
}

// The 32-byte header of a motion: bytes 0..15 and up to eight {frame, code} events.
struct Header {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(16, 0);
    std::vector<std::pair<uint8_t, uint8_t>> events;
};

class MotionTest : public ::testing::Test {
protected:
    static constexpr int32_t kSlot = 1;

    MotionTest() {
        sdk_test::plant_trig_rodata(h);
        h.plant_rodata({{game::data::deg_to_rad, float(std::numbers::pi / 180)},
                        {game::data::wrap_angle_upper, 180.0},
                        {game::data::wrap_angle_down_step, 360.0},
                        {game::data::wrap_angle_lower, -180.0},
                        {game::data::wrap_angle_up_step, 360.0},
                        {game::data::motion_angle_step, kAngleStep},
                        {game::data::motion_turn_step, 0.25},
                        {game::data::facing_to_degrees, kFacingStep},
                        {game::data::look_offset, 90.0},
                        {game::data::blend_flip_threshold, 100.0},
                        {game::data::event_facing_scale, 0.5},
                        {game::data::event_facing_offset, 0.0},
                        {game::data::contact_index_scale, 0.34},
                        {game::data::odd_frame_weights, kStepWeight}});
        // Joint offsets (k, -k) for parts 1..19; part 1 the root, 2 hangs from 1, 3 from 2.
        for (uint32_t k = 1; k <= 19; ++k) {
            h.write_u8(game::data::joint_offsets + 2 * k, uint8_t(k));
            h.write_u8(game::data::joint_offsets + 2 * k + 1, uint8_t(-int(k)));
            h.write_u8(game::data::part_order + k - 1, uint8_t(k));
            h.write_u8(game::data::part_parents + k, 0);
        }
        h.write_u8(game::data::part_parents + 2, 1);
        h.write_u8(game::data::part_parents + 3, 2);
        for (uint32_t f = 0; f < 5; ++f) h.write_f32(game::data::blend_weights + 4 * f, 0.75f - 0.125f * float(f));
        fakes.at(game::sfx_play_for_wrestler, "sfx", 2);
        fakes.at(game::wrestler_voice_id, "voice", 2,
                 [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0x321); });
        fakes.at(game::rope_contact_set, "contact", 4);
        fakes.at(game::rope_move, "rope", 3);
        h.write_f32(kPlace, 0.0f);
        h.write_f32(kPlace + 4, 0.0f);
        h.write_f32(kPlace + 8, 0.0f);
        h.write_u32(kPlace + 12, uint32_t(-2048)); // facing that turns the body by 0 degrees
    }

    // Boots the archive with the motions (by archive index) and their headers, starts the
    // motion module and builds the slots' nodes.
    void boot(const std::map<uint32_t, zarn_test::CartFile>& motions, const std::map<uint32_t, Header>& headers = {},
              size_t header_bytes = kMotionCount * kMotionHeaderBytes) {
        uint32_t last = kMotionHeaderFile;
        for (const auto& [i, f] : motions) last = std::max(last, i);
        std::vector<zarn_test::CartFile> files(last, zarn_test::CartFile::plain({}));
        std::vector<uint8_t> table(header_bytes, 0);
        for (const auto& [m, hd] : headers) {
            const size_t at = kMotionHeaderBytes * (m - kMotionFirst);
            for (size_t i = 0; i < 16; ++i) table[at + i] = hd.bytes[i];
            for (size_t e = 0; e < hd.events.size(); ++e) {
                table[at + 16 + 2 * e] = hd.events[e].first;
                table[at + 17 + 2 * e] = hd.events[e].second;
            }
        }
        files[kMotionHeaderFile - 1] = zarn_test::CartFile::plain(table);
        for (const auto& [i, f] : motions) files[i - 1] = f;
        zarn_test::SyntheticCart cart;
        cart.files(files);
        zarn::take_rom_image(cart.native());
        h.write_u32(game::data::heap_rover, 0); // a fresh heap for every boot
        h.fill(game::data::pose_rec, 4 * kPoseBytes, 0);
        h.fill(game::data::effect_rope, 0x40, 0);
        h.call(asset_table_init);
        log = log_of([&] { h.call(motion_init); });
        for (int32_t s = 0; s < 4; ++s) build_nodes(s);
        fakes.clear();
    }

    // Nodes 1..22 of a slot as siblings under node 0, each with two vertices around its part.
    void build_nodes(int32_t s) {
        for (uint32_t k = 0; k < kBoneParts; ++k) {
            const uint32_t n = slot_node(s, k);
            h.fill(n, scene_node::kBytes, 0);
            h.write_u32(n + scene_node::parent, k == 0 ? 0 : slot_node(s, 0));
            h.write_u32(n + scene_node::child, k == 0 ? slot_node(s, 1) : 0);
            h.write_u32(n + scene_node::sibling, k == 0 || k == kBoneParts - 1 ? 0 : slot_node(s, k + 1));
            const uint32_t v = kVerts + 0x40 * k;
            const int16_t c[2][3] = {{int16_t(k - 2), 0, -2}, {int16_t(k + 2), 4, 2}};
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 3; ++j) h.write_u16(v + 16 * i + 2 * j, uint16_t(c[i][j]));
            h.write_u32(n + scene_node::vertices, v);
            h.write_u8(n + scene_node::centre_count, 2);
            for (uint32_t i = 0; i < 4; ++i) h.write_f32(n + scene_node::local + 20 * i, 1.0f);
        }
        h.write_u16(game::data::wrestler_id + 2 * uint32_t(s), 0);
        h.call(motion_pose_bind_parts, {s});
        h.call(sdk::gu_scale_f, {motion_slot_at(s) + motion_slot::scale, 1.0f, 1.0f, 1.0f});
    }

    // One pose update of the test's slot.
    void update(uint32_t m, int32_t frame, uint32_t flags = 0, uint32_t look = 0) {
        h.call(motion_update, {kSlot, m, frame, kPlace, look, flags});
    }

    float rot(uint32_t part, int c) const { return h.read_f32(pose_at(kSlot, part) + bone_rec::rot + 4 * uint32_t(c)); }
    float pos(uint32_t part, int c) const { return h.read_f32(pose_at(kSlot, part) + bone_rec::pos + 4 * uint32_t(c)); }
    float world_centre(uint32_t part, int c) const {
        return h.read_f32(pose_at(kSlot, part) + bone_rec::world_centre + 4 * uint32_t(c));
    }
    int8_t s8(uint32_t vram) const { return int8_t(h.read_u8(vram)); }
    uint32_t slot_word(uint32_t off) const { return h.read_u32(motion_slot_at(kSlot) + off); }
    int16_t slot_half(uint32_t off) const { return h.read_s16(motion_slot_at(kSlot) + off); }
    uint32_t buffer() const { return h.read_u32(game::data::motion_buffers + 4 * kSlot); }
    std::vector<std::string> dmas() const { return fakes.calls_of("dma("); }

    template <class F>
    std::string log_of(F&& f) {
        return core_test::game_lines_of(std::forward<F>(f));
    }

    zarn_test::RdramHarness h;
    core_test::Fakes fakes;
    std::string log; // motion_init's lines
};

inline float angle(uint32_t field) { return float(double(field) * kAngleStep); }

} // namespace motion_test
