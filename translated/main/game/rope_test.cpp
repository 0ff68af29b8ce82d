// Ring ropes: the tent weights of the vertex update, the sides' buffers, list and records, the
// scripted movements, the swings of fx_update (kind 6 reversing at update 12, kind 7 turning
// into kind 6), contacts at body parts, and the edge values of the ring corners.
#include <cmath>
#include <numbers>

#include "../../tests/model_fixture.hpp"
#include "../../tests/sdk_fixture.hpp"

namespace {

using namespace game;
namespace sn = game::scene_node;
namespace rr = game::render_rec;

// Test values planted into game memory by the fixture. Each expected height below starts from
// them, so changing one moves both the input and the expectation.
constexpr uint8_t kRest[3] = {40, 60, 80};
// Offsets of the four vertices around a rope's centre line. The negative ones are planted as raw
// bytes, so -1 is stored as 0xFF and must be read back as signed.
constexpr int8_t kOffY[4] = {-1, 1, 2, -2}, kOffZ[4] = {3, -3, 0, 1};
constexpr uint8_t kT[4] = {0, 1, 2, 3}, kGrey[4] = {10, 20, 30, 40};
// Record side of logical sides 0..3.
constexpr uint8_t kRecordSide[4] = {2, 3, 0, 1};
// Kept as doubles because the expected values are formed in double and rounded to float once at
// the end. Rounding 0.4 or 0.3 to float first could change the last bit.
constexpr double kContactRebound = 0.4, kRebound7 = 0.6, kStep7 = 0.3, kStep = 0.25, kThreshold = 1.0, kRebound = 0.5;

// A side has three ropes of 40 bytes each, so rope 1 of record side 2 lies 280 bytes in. The
// argument n is the record side, not the logical side that rope_move takes.
uint32_t rec(uint32_t n, uint32_t k) { return game::data::rope_rec + 120 * n + 40 * k; }
uint32_t node(uint32_t n) { return game::data::rope_side_nodes + sn::kBytes * n; }
// Vertices of 16 bytes run by column, then rope, then cross-section corner, so one column is 12
// vertices or 192 bytes. Column 3, rope 2, corner 2 is vertex 46.
uint32_t vertex(uint32_t buf, uint32_t c, uint32_t k, uint32_t i) { return buf + 16 * (12 * c + 4 * k + i); }

// A decoded copy for comparing, not the layout in memory. The field order matters because read and
// the expected values fill it by position.
struct Rope {
    int16_t kind, frames;
    float position, vertical, outward, vertical_target, outward_target, vertical_step, outward_step;
};

class Ropes : public core_test::ArchiveTest {
protected:
    Ropes() {
        // The constants and tables go into memory in the constructor, so they are in place before
        // a test body calls fx_init or rope_move.
        sdk_test::plant_trig_rodata(h);
        h.plant_rodata({{game::data::deg_to_rad, float(std::numbers::pi / 180)},
                        {game::data::rope_side_angle, 90.0},
                        {game::data::rope_contact_rebound, kContactRebound},
                        {game::data::rope_outward_rebound7, kRebound7},
                        {game::data::rope_outward_step7, kStep7},
                        {game::data::rope_step_factor, kStep},
                        {game::data::rope_rest_threshold, kThreshold},
                        {game::data::rope_rebound, kRebound}});
        for (uint32_t i = 0; i < 4; ++i) {
            h.write_u8(game::data::rope_cross_vertical + i, uint8_t(kOffY[i]));
            h.write_u8(game::data::rope_cross_outward + i, uint8_t(kOffZ[i]));
            h.write_u8(game::data::rope_cross_texture + i, kT[i]);
            h.write_u8(game::data::rope_cross_grey + i, kGrey[i]);
            h.write_u8(game::data::rope_record_sides + i, kRecordSide[i]);
        }
        for (uint32_t k = 0; k < 3; ++k) h.write_u8(game::data::rope_rest_heights + k, kRest[k]);
        core_test::reset_render_pool(h, 0x80380000);
    }
    // The offsets have gaps: the words at 0x10 and 0x1C are not read, so no expectation in these
    // tests covers them.
    Rope read(uint32_t n, uint32_t k) const {
        const uint32_t r = rec(n, k);
        return {h.read_s16(r),        h.read_s16(r + 2),    h.read_f32(r + 4),
                h.read_f32(r + 8),    h.read_f32(r + 0x0C), h.read_f32(r + 0x14),
                h.read_f32(r + 0x18), h.read_f32(r + 0x20), h.read_f32(r + 0x24)};
    }
    // Zeroes the whole record first, so kind, frames, targets and steps from an earlier movement
    // cannot leak into the next check.
    void put(uint32_t n, uint32_t k, float position, float vertical, float outward) {
        h.fill(rec(n, k), 40, 0);
        h.write_f32(rec(n, k) + 4, position);
        h.write_f32(rec(n, k) + 8, vertical);
        h.write_f32(rec(n, k) + 0x0C, outward);
    }
    // The side is the logical one, and the position travels as its raw float bits in an integer
    // argument.
    void move(int32_t kind, int32_t side, float p) {
        h.call(game::rope_move, {uint32_t(kind), uint32_t(side), f32_bits(p)});
    }
    // Reads the pointer afresh on each call, which lets the same helper show that fx_term has set
    // it to 0.
    uint32_t buffer(uint32_t n) const { return h.read_u32(node(n) + sn::vertices); }
};

// Uses EXPECT throughout, so one failing record reports each field that differs. The floats may
// differ by a few units in the last place, the integers not at all.
void expect_rope(const Rope& got, const Rope& want, const std::string& what) {
    EXPECT_EQ(got.kind, want.kind) << what;
    EXPECT_EQ(got.frames, want.frames) << what;
    EXPECT_FLOAT_EQ(got.position, want.position) << what;
    EXPECT_FLOAT_EQ(got.vertical, want.vertical) << what;
    EXPECT_FLOAT_EQ(got.outward, want.outward) << what;
    EXPECT_FLOAT_EQ(got.vertical_target, want.vertical_target) << what;
    EXPECT_FLOAT_EQ(got.outward_target, want.outward_target) << what;
    EXPECT_FLOAT_EQ(got.vertical_step, want.vertical_step) << what;
    EXPECT_FLOAT_EQ(got.outward_step, want.outward_step) << what;
}

// Columns stand at x = 74c - 224. The weight rises from 0 at x = -224 to 1 at the peak and falls
// to 0 at x = 224. With the peak at 0, column 3 (x = -2) gets 222/224 and column 6 (x = 220) gets
// 4/224.
TEST_F(Ropes, TentWeights) {
    h.call(fx_init);
    const uint32_t buf = buffer(1);
    // The weight of column c with the peak at p, as a fraction, from the tent's two sides.
    struct Row {
        float peak, depth;
        uint32_t column;
        float num, den;
    };
    const Row rows[] = {
        {0, 224, 0, 0, 224},  {0, 224, 3, 222, 224},    {0, 224, 6, 4, 224},    {0, 224, 1, 74, 224},
        {-220, 444, 0, 0, 4}, {-220, 444, 1, 374, 444}, {-220, 444, 6, 4, 444}, {-220, 444, 3, 226, 444},
        {0, 0, 2, 148, 224},  {100, -50, 5, 78, 124},
    };
    for (const Row& r : rows) {
        // The vertical depth differs by one from rope to rope, so using another rope's record
        // would give a wrong height.
        for (uint32_t k = 0; k < 3; ++k) put(1, k, r.peak, r.depth + float(k), -r.depth / 2);
        h.call(rope_vertices_update, {buf, 1});
        const float w = r.num / r.den;
        for (uint32_t k = 0; k < 3; ++k)
            for (uint32_t i = 0; i < 4; ++i) {
                // For peak 0, depth 224 and column 1, rope 1 has 60 + 225 x 74/224 = 134.33.
                // Corner 0 lowers that by 1, and 133.33 is stored as 133.
                const float y = float(kRest[k]) + (r.depth + float(k)) * w, z = (-r.depth / 2) * w;
                // The corner offset is added before the cut to an integer, and the cut goes
                // towards zero. Truncating first, or rounding down, would differ for negative
                // sums.
                EXPECT_EQ(h.read_s16(vertex(buf, r.column, k, i) + 2), int16_t(std::trunc(float(kOffY[i]) + y)))
                    << "peak " << r.peak << " column " << r.column << " rope " << k << " vertex " << i;
                EXPECT_EQ(h.read_s16(vertex(buf, r.column, k, i) + 4), int16_t(std::trunc(float(kOffZ[i]) + z)))
                    << "peak " << r.peak << " column " << r.column << " rope " << k << " vertex " << i;
            }
        // A side's 40-byte item holds six record pointers and then, from 0x18, seven 16-bit column
        // depths. These leave out the corner offsets.
        EXPECT_EQ(h.read_s16(game::data::rope_items_rec + 40 + 0x18 + 2 * r.column),
                  int16_t(std::trunc(-r.depth / 2 * w)))
            << "column z of rope 2";
    }
    // Render-record depth: the larger column z of each pair (peak 0, outward 100).
    for (uint32_t k = 0; k < 3; ++k) put(1, k, 0, 0, 100);
    h.call(rope_vertices_update, {buf, 1});
    for (uint32_t p = 0; p < 6; ++p) {
        // Record p spans columns p and p + 1. For p = 2 the depths are 66 and 99, so its centre z
        // must be 99.
        const int16_t a = h.read_s16(game::data::rope_items_rec + 40 + 0x18 + 2 * p),
                      b = h.read_s16(game::data::rope_items_rec + 40 + 0x1A + 2 * p);
        EXPECT_FLOAT_EQ(h.read_f32(h.read_u32(game::data::rope_items_rec + 40 + 4 * p) + rr::centre + 8),
                        float(std::max(a, b)))
            << p;
    }
    // Comparing the stored values only with each other would also succeed if they were all zero.
    // This pins one of them: 100 x 222/224 = 99.1, cut to 99.
    EXPECT_EQ(h.read_s16(game::data::rope_items_rec + 40 + 0x18 + 2 * 3), 99);
}

TEST_F(Ropes, SidesBuiltAndFreed) {
    h.call(fx_init);
    const uint32_t after_init = live();
    EXPECT_EQ(after_init, base_live + 8) << "a vertex buffer and a list a side";
    // Every side is expected to have the same 24 words, because the list does not depend on the
    // side's number or position.
    const uint32_t want_list[24] = {0xB6000000, 0x00003000, 0xB900031D, 0x0F0A4000, 0xFCFFFFFF, 0xFFFE793C,
                                    0xB104061C, 0x00061C1E, 0xB1000218, 0x0002181A, 0xB10C0E24, 0x000E2426,
                                    0xB1080A20, 0x000A2022, 0xB114162C, 0x00162C2E, 0xB1101228, 0x0012282A,
                                    0xE7000000, 0x00000000, 0xB7000000, 0x00002000, 0xB8000000, 0x00000000};
    for (uint32_t n = 0; n < 4; ++n) {
        const uint32_t nd = node(n), buf = buffer(n), list = h.read_u32(nd + sn::display_list);
        ASSERT_NE(buf, 0u);
        EXPECT_EQ(h.read_words(list, 24), std::vector<uint32_t>(std::begin(want_list), std::end(want_list)));
        EXPECT_EQ(h.read_u8(nd + sn::kind), 4);
        for (uint32_t p = 0; p < 6; ++p) {
            // Neighbouring records share a column: each covers 24 vertices but starts only 12
            // after the one before. Record 5 covers vertices 60 to 83, the last of the buffer's
            // 84.
            const uint32_t r = h.read_u32(game::data::rope_items_rec + 40 * n + 4 * p);
            EXPECT_EQ(h.read_u32(r + rr::ucode), 1u);
            EXPECT_EQ(h.read_u32(r + rr::vertices), buf + 192 * p) << "record " << p << " starts at vertex " << 12 * p;
            EXPECT_EQ(h.read_s16(r + rr::vertex_count), 24);
            EXPECT_EQ(h.read_s16(r + rr::vertex_index), 0);
            EXPECT_EQ(h.read_u32(r + rr::display_list), list);
            // The centre lies halfway between the record's two columns. Record 0 joins x = -224
            // and x = -150, which gives -187.
            EXPECT_FLOAT_EQ(h.read_f32(r + rr::centre), float(74 * int(p) - 187));
            EXPECT_FLOAT_EQ(h.read_f32(r + rr::centre + 4), 180.0f);
            if (p == 5) {
                EXPECT_EQ(h.read_u32(nd + sn::first_rec), r) << "the node keeps its last record";
            }
        }
        for (uint32_t c = 0; c < 7; ++c)
            for (uint32_t k = 0; k < 3; ++k)
                for (uint32_t i = 0; i < 4; ++i) {
                    const uint32_t v = vertex(buf, c, k, i);
                    const int x = 74 * int(c) - 224;
                    EXPECT_EQ(h.read_s16(v), x);
                    const int s = h.read_s16(v + 8);
                    // The texture coordinate has five fraction bits, so a multiple of 32 is a
                    // whole texel. It may stray up to 7 texels from the distance along the rope:
                    // column 3, at distance 222, accepts 6880 to 7328.
                    EXPECT_TRUE(s % 32 == 0 && s >= (x + 224 - 7) * 32 && s <= (x + 224 + 7) * 32) << s;
                    EXPECT_EQ(h.read_s16(v + 10), kT[i] * 32);
                    EXPECT_EQ(h.read_block(v + 12, 4), (std::vector<uint8_t>{kGrey[i], kGrey[i], kGrey[i], 255}));
                    // At rest: the rest height and the cross-section offsets.
                    EXPECT_EQ(h.read_s16(v + 2), kRest[k] + kOffY[i]);
                    EXPECT_EQ(h.read_s16(v + 4), kOffZ[i]);
                }
        for (uint32_t k = 0; k < 3; ++k) {
            // Each rope has a 4-byte contact entry. The halfword at +2 is the one that code 0
            // resets to 0, so a new side starts without a contact.
            EXPECT_EQ(h.read_s16(game::data::rope_contact + 12 * n + 4 * k), -1);
            EXPECT_EQ(h.read_s16(game::data::rope_contact + 12 * n + 4 * k + 2), 0);
        }
    }
    // Side n is turned n quarter turns about y from (0, 0, 230): side 2 sits at z = -230.
    EXPECT_NEAR(h.read_f32(node(0) + sn::world + 4 * 14), 230.0f, 1e-3);
    // Elements 12 to 14 of a world matrix are its translation. For side 1 only the size of x is
    // checked, which leaves the direction of the turn open.
    EXPECT_NEAR(h.read_f32(node(2) + sn::world + 4 * 14), -230.0f, 1e-3);
    EXPECT_NEAR(h.read_f32(node(2) + sn::world + 4 * 12), 0.0f, 1e-3);
    EXPECT_NEAR(std::fabs(h.read_f32(node(1) + sn::world + 4 * 12)), 230.0f, 1e-3);
    h.call(fx_term);
    // Both checks are needed: the live count shows that the memory was given back, and the zero
    // pointers show that the nodes no longer refer to it.
    EXPECT_EQ(live(), base_live);
    for (uint32_t n = 0; n < 4; ++n) EXPECT_EQ(buffer(n), 0u);
}

TEST_F(Ropes, ScriptedMovements) {
    // Logical side 2 is record side 0 (positions negated), side 0 record side 2.
    struct Row {
        int32_t kind, side;
        float p;
        uint32_t n;
        std::vector<std::pair<uint32_t, Rope>> want; // rope k of record side n
    };
    // Builds the expected record from the target alone. A movement starts at half its target and
    // covers the other half in equal steps: target -10 in 6 frames starts at -5 and moves -5/6
    // each frame.
    const auto r = [](int16_t kind, int16_t frames, float pos, float ty, float tz) {
        return Rope{
            kind, frames, pos, ty / 2, tz / 2, ty, tz, (ty - ty / 2) / float(frames), (tz - tz / 2) / float(frames)};
    };
    // The kind 3 rows also show the limit on the position: 250 becomes 180, and -180 on record
    // side 0, where positions change sign. Kinds 2, 4 and 5 send two ropes in opposite directions.
    const Row rows[] = {
        {1, 0, 50, 2, {{2, r(1, 6, 50, -10, 0)}}},
        {2, 2, 50, 0, {{2, r(2, 12, -50, 10, 0)}, {1, r(2, 12, -50, -10, 0)}}},
        {3, 0, 250, 2, {{0, r(3, 12, 180, 10, 0)}}},
        {3, 2, 250, 0, {{0, r(3, 12, -180, 10, 0)}}},
        {4, 1, -30, 3, {{2, r(4, 10, -30, 15, 0)}, {1, r(4, 10, -30, -15, 0)}}},
        {5, 3, -30, 1, {{1, r(5, 10, 30, 15, 0)}, {0, r(5, 10, 30, -15, 0)}}},
        {6, 0, 0, 2, {{2, r(6, 12, 0, 0, 60)}, {1, r(6, 12, 0, 0, 40)}, {0, r(6, 12, 0, 0, 20)}}},
        {7, 0, 10, 2, {{2, r(7, 7, 10, -3, 65)}, {1, r(7, 7, 10, -3, 40)}, {0, r(7, 7, 10, 0, 20)}}},
        {8, 0, 10, 2, {{2, r(8, 6, 10, 10, 0)}, {1, r(8, 6, 10, 10, 0)}, {0, r(8, 6, 10, 10, 0)}}},
    };
    for (const Row& row : rows) {
        // Fills every record with the same non-zero values, so a field the movement fails to set
        // shows up, and a side it must not touch can be recognised by position 1.
        for (uint32_t n = 0; n < 4; ++n)
            for (uint32_t k = 0; k < 3; ++k) put(n, k, 1, 2, 3);
        move(row.kind, row.side, row.p);
        for (const auto& [k, want] : row.want)
            expect_rope(read(row.n, k), want, "kind " + std::to_string(row.kind) + " rope " + std::to_string(k));
        EXPECT_FLOAT_EQ(read(row.n ^ 1, 2).position, 1.0f) << "other sides untouched, kind " << row.kind;
    }
    // Kind 9: both sides at one corner, peaks at -220 and +220 whatever the position.
    move(9, 0, 100);
    // Logical side 0 is record side 2, and its partner at this corner is record side 1. The passed
    // position 100 must not appear in either.
    for (uint32_t k = 0; k < 3; ++k) {
        expect_rope(read(2, k), r(9, 4, -220, -5, 10), "kind 9 side 2");
        expect_rope(read(1, k), r(9, 4, 220, -5, 10), "kind 9 side 1");
    }
    // Kind 10: every side at position 0.
    move(10, 3, 77);
    // Neither the side 3 nor the position 77 affects the result: all twelve records start at 3 and
    // rise by 0.75 a frame towards 6.
    for (uint32_t n = 0; n < 4; ++n)
        for (uint32_t k = 0; k < 3; ++k) expect_rope(read(n, k), r(10, 4, 0, 6, 0), "kind 10");
    // Kind 11 puts the side at rest; kinds 0 and 12 change nothing.
    move(11, 0, 99);
    for (uint32_t k = 0; k < 3; ++k) expect_rope(read(2, k), Rope{}, "kind 11");
    // Record side 3 still holds the non-zero values of kind 10, since kind 11 cleared only side 2.
    // A kind that wrongly cleared the record would therefore be noticed.
    const Rope before = read(3, 1);
    move(0, 1, 5);
    move(12, 1, 5);
    expect_rope(read(3, 1), before, "kinds 0 and 12");
}

TEST_F(Ropes, KindSixReversesAtUpdateTwelve) {
    h.call(fx_init);
    move(6, 0, 0); // record side 2
    struct Row {
        int update;
        float outward;
        int16_t frames;
    };
    std::vector<Row> rows;
    // Rope 2 starts at 30 with target 60 over 12 frames, so each update adds 2.5. Update 11
    // reaches 57.5 with one frame left, and the reversal must not have happened yet.
    for (int u = 1; u <= 11; ++u) rows.push_back({u, 30.0f + 2.5f * float(u), int16_t(12 - u)});
    for (const Row& row : rows) {
        h.call(fx_update);
        const Rope got = read(2, 2);
        EXPECT_FLOAT_EQ(got.outward, row.outward) << "update " << row.update;
        EXPECT_EQ(got.frames, row.frames) << "update " << row.update;
        EXPECT_FLOAT_EQ(got.outward_target, 60.0f) << "update " << row.update;
    }
    h.call(fx_update);
    const Rope got = read(2, 2);
    // Update 12 first completes the swing at 60 and then reverses it. The new target is -30, the
    // step is a quarter of the way from 60 to -30, or -22.5, and the frame count restarts at 6.
    const float target = float(-60.0 * kRebound);
    expect_rope(got, Rope{6, 6, 0, 0, 60, 0, target, 0, float(double(target - 60.0f) * kStep)}, "update 12");
    // The vertices follow: column 3 of rope 2 sits out by 60 x 222/224.
    EXPECT_EQ(h.read_s16(vertex(buffer(2), 3, 2, 2) + 4), int16_t(std::trunc(60.0f * (222.0f / 224.0f))));
}

TEST_F(Ropes, KindSevenBecomesKindSixWhenASwingEndsOutward) {
    h.call(fx_init);
    move(7, 0, 0);
    // Outward on rope 2: 32.5 up to 65 in 7 frames, then swings of 13 frames with kind 7's factors.
    float out = 32.5f, target = 65.0f, step = (65.0f - 32.5f) / 7;
    int16_t kind = 7, frames = 7;
    std::vector<int16_t> kinds_at_reversal;
    // Update 7 reaches 65 and sets target -39 and step -31.2. Thirteen more updates reach -340.6,
    // where the target turns to 23.4 and the kind becomes 6. That is update 20, the last one.
    for (int u = 1; u <= 20; ++u) {
        h.call(fx_update);
        // The same swing worked out by its rule, outward only (the vertical part does not set kind 6).
        --frames;
        if (step != 0) {
            out += step;
            if (frames <= 0) {
                target = float(-double(target) * (kind == 7 ? kRebound7 : kRebound));
                // The factors must be chosen while kind still holds the old value, as the switch
                // to 6 comes further down. A target smaller than the threshold ends the swing and
                // puts the rope at 0.
                step = std::fabs(target) < kThreshold ? 0 : float(double(target - out) * (kind == 7 ? kStep7 : kStep));
                if (step == 0) out = target = 0;
            }
        }
        if (frames < 1) {
            if (kind == 7) {
                frames = 13;
                // The count of 13 is kept even when the kind changes here, because the branch was
                // chosen by the old kind.
                if (target > 0) kind = 6;
                kinds_at_reversal.push_back(kind);
            } else {
                frames = 6;
            }
        }
        const Rope got = read(2, 2);
        // Stops at the first mismatch, since each later update builds on this one and would only
        // repeat the error.
        ASSERT_FLOAT_EQ(got.outward, out) << "update " << u;
        ASSERT_EQ(got.frames, frames) << "update " << u;
        ASSERT_EQ(got.kind, kind) << "update " << u;
    }
    EXPECT_EQ(kinds_at_reversal, (std::vector<int16_t>{7, 6})) << "first reversal negative, second positive";
}

TEST_F(Ropes, ContactsPressAtTheBodyPart) {
    h.call(fx_init);
    // Codes 1, 2 and 5 name bones 4, 7 and 9 of slot 3.
    h.write_u8(game::data::contact_bones + 1, 4);
    h.write_u8(game::data::contact_bones + 2, 7);
    h.write_u8(game::data::contact_bones + 5, 9);
    const auto bone = [&](uint32_t b, float x, float y, float z) {
        // Sets the bones' world centres directly, so the test needs no pose or animation to place
        // the body parts.
        h.write_floats(pose_at(3, b) + bone_rec::world_centre, std::vector<float>{x, y, z});
    };
    bone(4, 10, 100, 250);
    bone(7, 30, 60, 240);
    bone(9, -40, 90, 260);
    struct Row {
        uint32_t side, rope, code;
        float along, outward, height; // the pressed point in the side's terms
    };
    // Sides 0 and 2 run along x and face z, sides 1 and 3 run along z and face x. Outward is
    // negated on sides 2 and 3, and each height is the bone's y less 2.
    const Row rows[] = {
        {0, 2, 3, 20, 245, ((100 - 2.0f) + (60 - 2.0f)) / 2}, // the mid-point of codes 2 and 1
        {1, 1, 5, 260, -40, 88},
        {2, 0, 5, -40, -260, 88},
        {3, 2, 1, 250, -10, 98},
    };
    for (const Row& r : rows) {
        h.call(rope_contact_set, {3, r.code, r.side, r.rope});
        h.call(rope_contacts_update);
        const uint32_t n = kRecordSide[r.side];
        // The sign changes before the limit applies. Side 2 presses at -40 and gets 40 on record
        // side 0, while side 3 presses at 250 and gets -180 on record side 1.
        const float a = std::clamp(n <= 1 ? -r.along : r.along, -180.0f, 180.0f);
        // For side 0 the point is 78 high and 245 out, so the rope moves by -2 and 15. The targets
        // are then 0.8 and -6, and the outward step is -21/6 = -3.5.
        const float dy = r.height - kRest[r.rope], dz = r.outward - 230.0f;
        const float ty = float(-double(dy) * kContactRebound), tz = float(-double(dz) * kContactRebound);
        expect_rope(read(n, r.rope), Rope{0, 6, a, dy, dz, ty, tz, (ty - dy) / 6, (tz - dz) / 6},
                    "side " + std::to_string(r.side));
        h.call(rope_contact_set, {3, 0, r.side, r.rope});
        // Contacts are stored by logical side, while the rope records above are found by record
        // side. Mixing up the two indexes would check the opposite side.
        EXPECT_EQ(h.read_s16(game::data::rope_contact + 12 * r.side + 4 * r.rope + 2), 0) << "code 0 ends it";
    }
    // A rope outside 0..2 is not stored (it would land in the next side's contacts).
    const auto kept = h.read_block(game::data::rope_contact, 48);
    // Both the log and all 48 bytes of contacts are checked, so the call must report the bad rope
    // and leave the other ropes' entries alone.
    const std::string log = log_of([&] { h.call(rope_contact_set, {1, 1, 0, 3}); });
    EXPECT_NE(log.find("ignored"), std::string::npos);
    EXPECT_EQ(h.read_block(game::data::rope_contact, 48), kept);
}

TEST_F(Ropes, RingEdgeValues) {
    // A camera whose screen x is the world x (or its negation), with constant depth.
    const struct {
        float sx;
        std::vector<uint32_t> want;
    } rows[] = {{1, {0, 5, 0, 0}}, {-1, {0, 0, 5, 0}}};
    for (const auto& r : rows) {
        std::vector<float> cam(16, 0.0f);
        // The other elements stay 0, so depth does not depend on the point and only the sign of x
        // decides the order of the corners. Mirroring x moves the 5 from entry 1 to entry 2.
        cam[0] = r.sx;
        cam[5] = 1;
        cam[15] = 1;
        h.write_floats(game::data::camera_matrix, cam);
        h.call(fx_project_corners);
        EXPECT_EQ(h.read_words(game::data::ring_edge_values, 4), r.want) << r.sx;
        for (uint32_t e = 0; e < 4; ++e) {
            // Asks for e + 4 rather than e to check that the index wraps to the four entries.
            h.call(fx_corner_value, {e + 4});
            EXPECT_EQ(h.v0(), r.want[e]);
        }
    }
}

} // namespace
