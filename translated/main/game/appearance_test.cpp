// Wrestler appearance: counts by kind, variant and option wrap-around at set-up, the colour rows
// stored by look type, presets and choice nibbles, the set-up's order and its one first-call
// reset, release keeping the colours, and the body's draw kinds.
#include <functional>
#include <string>
#include <utility>

#include "../../tests/model_fixture.hpp"

namespace {

using namespace game;
namespace sn = game::scene_node;

constexpr uint32_t kKinds = 0x80320000, kOptions = 0x80320100, kPresets = 0x80320200, kLooks = 0x80320400;
constexpr uint32_t kLookA = 0x80320800; // look records by type, 16 bytes apart

// Ids of group 1: member m is id 0x100 + m + 1.
constexpr uint32_t id_of(uint32_t m) { return 0x100 + m + 1; }

class Appearance : public core_test::ArchiveTest {
protected:
    Appearance() {
        h.write_u32(game::data::wrestler_kind_table + 4, kKinds);
        h.write_u32(game::data::option_lists + 4, kOptions);
        h.write_u32(game::data::preset_table + 4, kPresets);
    }
    void kind(uint32_t m, uint16_t entry) { h.write_u16(kKinds + 2 * m, entry); }
    // A zero-ended list of n non-zero words at `at`.
    void list(uint32_t at, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) h.write_u32(at + 4 * i, 0x80000000 + i + 1);
        h.write_u32(at + 4 * n, 0);
    }
    // A zero-ended option list of n option records (0x18 bytes each, after the list) whose
    // texture set is `set` of the look's array.
    void options(uint32_t at, uint32_t n, int16_t set = 0) {
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t rec = at + 0x40 + 0x18 * i;
            h.write_u32(at + 4 * i, rec);
            h.write_u16(rec + 0x16, uint16_t(set));
        }
        h.write_u32(at + 4 * n, 0);
    }
    // Pool A's variant v: a look array whose look record has the given type.
    void look_a(uint32_t v, uint32_t type, uint8_t body = 0) {
        const uint32_t rec = kLookA + 16 * v, array = kLookA + 0x1000 + 16 * v;
        h.write_u16(rec, uint16_t(type << 8 | body));
        h.write_u32(array, rec);
        h.write_u32(game::data::look_pool_a + 4 * v, array);
    }
    void slot_is(uint32_t slot, uint32_t id, uint32_t variant) {
        h.write_u16(game::data::wrestler_id + 2 * slot, uint16_t(id));
        h.write_u16(game::data::wrestler_variant + 2 * slot, uint16_t(variant));
    }
    std::vector<int16_t> choices(uint32_t slot) {
        return {h.read_s16(game::data::wrestler_colours + 6 * slot),
                h.read_s16(game::data::wrestler_colours + 6 * slot + 2),
                h.read_s16(game::data::wrestler_colours + 6 * slot + 4)};
    }
};

TEST_F(Appearance, VariantCountsByKind) {
    struct Row {
        uint16_t entry;
        int list_length; // kinds 39..42: their look list
        int32_t want;
    };
    const Row rows[] = {{0, -1, 126}, {3, -1, 126}, {14, -1, 126}, {0x80 | 3, -1, 126}, {15, -1, 96}, {28, -1, 96},
                        {29, -1, 21}, {38, -1, 21}, {39, 3, 3},    {42, 0, 0},          {43, -1, 2},  {0x7F, -1, 2}};
    uint32_t m = 0;
    for (const Row& r : rows) {
        kind(m, r.entry);
        if (r.list_length >= 0) {
            const uint32_t at = kLooks + 0x40 * (r.entry & 0x7F);
            h.write_u32(game::data::look_lists + 4 * (r.entry & 0x7F), at);
            list(at, uint32_t(r.list_length));
        }
        h.call(wrestler_variant_count, {id_of(m)});
        EXPECT_EQ(h.v0_s32(), r.want) << "kind entry " << r.entry;
        ++m;
    }
    // Options: the option list's length.
    h.write_u32(kOptions + 4 * 2, kLooks + 0x800);
    list(kLooks + 0x800, 5);
    h.call(wrestler_option_count, {id_of(2)});
    EXPECT_EQ(h.v0(), 5u);
}

TEST_F(Appearance, ColourRowsByLookType) {
    struct Row {
        uint32_t type;
        int16_t c[3];
        std::vector<int16_t> want;
    };
    const Row rows[] = {{5, {2, 3, 4}, {82, 83, 84}},
                        {1, {2, 3, 4}, {18, 3, 4}},
                        {0, {2, 3, 4}, {2, 3, 4}},
                        {15, {0, 1, 0}, {240, 1, 0}},
                        {4, {-1, 7, 9}, {63, 7, 9}}};
    kind(0, 3);
    for (uint32_t i = 0; i < std::size(rows); ++i) {
        look_a(i, rows[i].type);
        slot_is(3, id_of(0), i);
        h.call(wrestler_set_colours,
               {3, uint32_t(int32_t(rows[i].c[0])), uint32_t(int32_t(rows[i].c[1])), uint32_t(int32_t(rows[i].c[2]))});
        EXPECT_EQ(choices(3), rows[i].want) << "type " << rows[i].type;
    }
    // Kinds 39 and above take entry `variant` of the kind's look list as the look record.
    kind(1, 40);
    h.write_u32(game::data::look_lists + 4 * 40, kLooks);
    h.write_u32(kLooks + 4, kLookA + 0x200);
    h.write_u16(kLookA + 0x200, 5 << 8);
    slot_is(0, id_of(1), 1);
    h.call(wrestler_set_colours, {0, 2, 3, 4});
    EXPECT_EQ(choices(0), (std::vector<int16_t>{82, 83, 84}));
}

TEST_F(Appearance, PresetsAndChoiceNibbles) {
    const uint32_t rec = kLooks + 0x100;
    h.write_u32(kPresets + 4 * 0, rec);
    const uint16_t presets[] = {0x0305, 0x0A5C, 0x0102, 0x0123, 0, 0, 0, 0};
    h.write_halfwords(rec, presets);
    const struct {
        uint32_t preset;
        std::vector<uint8_t> want;
    } rows[] = {{0, {5, 3, 0xA, 5, 0xC}}, {1, {2, 1, 1, 2, 3}}, {7, {5, 3, 0xA, 5, 0xC}}};
    for (const auto& r : rows) {
        h.call(wrestler_preset_get, {0x80330000, id_of(0), r.preset});
        EXPECT_EQ(h.read_block(0x80330000, 5), r.want) << "preset " << r.preset;
    }
    // A table without the id's record (no game data) gives no preset instead of a fault.
    h.write_u32(kPresets + 4 * 0, 0);
    h.fill(0x80330000, 5, 0x77);
    const std::string log = core_test::game_lines_of([&] { h.call(wrestler_preset_get, {0x80330000, id_of(0), 0}); });
    EXPECT_EQ(h.read_block(0x80330000, 5), std::vector<uint8_t>(5, 0));
    EXPECT_NE(log.find("preset table has no record"), std::string::npos) << log;
    h.write_u32(kPresets + 4 * 0, rec);
    // Halfwords from +0x10: n = 2, then 0x1234, 0xABCD.
    const uint16_t tail[] = {2, 0x1234, 0xABCD};
    h.write_halfwords(rec + 0x10, tail);
    slot_is(1, id_of(0), 0);
    const struct {
        int16_t choice1;
        int32_t want;
    } nibbles[] = {{16, 0x1 - 1}, {17, 0x2 - 1}, {19, 0x4 - 1}, {32 + 2, 0xC - 1}, {0, (2 >> 12 & 0xF) - 1}};
    for (const auto& r : nibbles) {
        h.write_u16(game::data::wrestler_colours + 6 + 2, uint16_t(r.choice1));
        h.call(wrestler_choice_nibble, {1});
        EXPECT_EQ(h.v0_s32(), r.want) << "choice " << r.choice1;
    }
    h.write_u16(rec + 0x10, 0);
    h.call(wrestler_choice_nibble, {1});
    EXPECT_EQ(h.v0_s32(), -1);
}

class AppearanceSetUp : public Appearance {
protected:
    void SetUp() override {
        std::vector<std::vector<uint8_t>> files(kShadowModelFile - 1, std::vector<uint8_t>{0, 0});
        zarn_test::ModelAsset m;
        m.vertices.resize(3);
        m.triangles = {{0, 1, 2}};
        files.push_back(m.bytes());
        files.push_back(zarn_test::texture_asset(0, 0, 0, 4, 4));
        files.push_back(zarn_test::palette_asset(std::vector<uint16_t>(16, 0x4321)));
        boot(files);
        core_test::reset_render_pool(h, 0x80380000);
        kind(0, 3);
        for (uint32_t v : {0u, 125u}) look_a(v, 5);
        h.write_u32(kOptions, kLooks + 0x800);
        options(kLooks + 0x800, 2);
        h.write_u16(game::data::wrestler_first_call, 1);
        for (uint32_t a : {game::wrestler_build_body, game::motion_pose_bind_parts, game::motion_slot_set_scale,
                           game::sfx_slot_ring_init, game::sfx_slot_ring_release})
            fakes.at(a,
                     std::string(a == game::wrestler_build_body      ? "build_body"
                                 : a == game::motion_pose_bind_parts ? "bind_parts"
                                 : a == game::motion_slot_set_scale  ? "set_scale"
                                 : a == game::sfx_slot_ring_init     ? "ring_init"
                                                                     : "ring_release"),
                     1);
        fakes.at(game::wrestler_part_textures_load, "textures", 2);
    }
    void init(uint32_t slot, uint32_t variant, uint32_t option) {
        h.call(wrestler_init, {slot, id_of(0), variant, option, 2u, 3u, 0xFFu});
    }
    std::vector<std::string> order() {
        std::vector<std::string> out;
        for (const auto& c : fakes.calls())
            if (c.rfind("os", 0) != 0 && c.rfind("dma", 0) != 0) out.push_back(c);
        return out;
    }
};

TEST_F(AppearanceSetUp, VariantAndOptionWrapAround) {
    const struct {
        int32_t variant, option, want_variant, want_option;
    } rows[] = {{126, 2, 0, 0}, {125, 1, 125, 1}, {127, 5, 0, 0}, {0, 0, 0, 0}};
    for (const auto& r : rows) {
        init(0, uint32_t(r.variant), uint32_t(r.option));
        EXPECT_EQ(h.read_s16(game::data::wrestler_variant), r.want_variant) << r.variant;
        EXPECT_EQ(h.read_s16(game::data::wrestler_option), r.want_option) << r.option;
        EXPECT_EQ(h.read_u16(game::data::wrestler_id), id_of(0));
        EXPECT_EQ(choices(0), (std::vector<int16_t>{82, 83, 79})) << "type 5; colour byte 0xFF is -1";
        h.call(wrestler_term, {0});
    }
}

TEST_F(AppearanceSetUp, OrderResetOnceAndRelease) {
    init(0, 0, 0);
    EXPECT_EQ(order(), (std::vector<std::string>{"build_body(0)", "textures(0,0)", "textures(0,1)", "bind_parts(0)",
                                                 "set_scale(0)", "ring_init(0)"}));
    EXPECT_EQ(h.read_u32(game::data::shadow_nodes + sn::child), game::data::shadow_nodes + sn::kBytes)
        << "the shadow set is built";
    EXPECT_EQ(h.read_u8(game::data::slot_model_rec + sn::kind), 4);
    // The first call reset the other slots; a second set-up leaves slot 0 alone.
    EXPECT_EQ(h.read_s16(game::data::wrestler_id + 6), -1);
    h.write_u8(game::data::wrestler_alt_image_flag, 0);
    const uint32_t block = [&] {
        h.call(heap_alloc, {0x20});
        return h.v0();
    }();
    h.write_u32(game::data::wrestler_tag_lists, block);
    init(2, 0, 0);
    EXPECT_EQ(h.read_u16(game::data::wrestler_id), id_of(0));
    EXPECT_EQ(h.read_u32(game::data::wrestler_tag_lists), block);

    fakes.clear();
    h.call(wrestler_rebuild, {0, id_of(0), 125, 1, 1, 1, 1});
    EXPECT_EQ(order(), (std::vector<std::string>{"build_body(0)", "bind_parts(0)", "set_scale(0)"}));
    EXPECT_EQ(h.read_u32(game::data::wrestler_tag_lists), 0u) << "rebuild frees the tag lists";
    EXPECT_EQ(choices(0), (std::vector<int16_t>{81, 81, 81}));

    h.write_u8(game::data::wrestler_alt_image_flag, 1);
    fakes.clear();
    h.call(wrestler_term, {0});
    EXPECT_EQ(h.read_s16(game::data::wrestler_id), -1);
    EXPECT_EQ(h.read_s16(game::data::wrestler_variant), -1);
    EXPECT_EQ(h.read_s16(game::data::wrestler_option), -1);
    EXPECT_EQ(choices(0), (std::vector<int16_t>{81, 81, 81})) << "colours stay";
    EXPECT_EQ(h.read_u8(game::data::wrestler_alt_image_flag), 1) << "the flag stays";
    EXPECT_EQ(order(), (std::vector<std::string>{"ring_release(0)"}));
    h.call(wrestler_term, {2});
    EXPECT_EQ(live(), base_live) << "every part, shadow and tag list is freed";
}

TEST_F(Appearance, PartBytesFollowTheBody) {
    const uint32_t bodies = game::data::slot_model_rec + kSlotNodeStride,
                   shadows = game::data::shadow_nodes + kSlotNodeStride;
    for (uint32_t p = 0; p < 20; ++p) h.write_u8(game::data::shadow_modes + p, p % 5 == 0 ? 0 : 1);
    h.write_u8(bodies + sn::kind, 9);
    h.write_u32(bodies + sn::kBytes * 20 + sn::parent, 0);
    h.call(wrestler_set_part_bytes, {1, 4});
    EXPECT_EQ(h.read_u8(bodies + sn::kind), 9) << "the root keeps its kind";
    for (uint32_t i = 1; i < 23; ++i) EXPECT_EQ(h.read_u8(bodies + sn::kBytes * i + sn::kind), i == 20 ? 128 : 4) << i;
    for (uint32_t p = 1; p <= 19; ++p)
        EXPECT_EQ(h.read_u8(shadows + sn::kBytes * p + sn::kind), p % 5 == 0 ? 128 : 4) << p;
    h.write_u32(bodies + sn::kBytes * 20 + sn::parent, bodies);
    h.call(wrestler_set_part_bytes, {1, 128});
    h.call(wrestler_set_part_bytes, {1, 3});
    EXPECT_EQ(h.read_u8(bodies + sn::kBytes * 20 + sn::kind), 3) << "with a part-20 model";
}

// A slot, side or rope number outside its range is refused with one line naming the routine; no
// other slot's (or side's) records are touched in its place.
// An id the tables give no look (a group without tables, a member without an option list, a
// kind whose pool has no look for the variant, an option whose texture set is not there) is
// refused with one line by the set-up and the rebuild, which leave the slot as it was; the counts
// of such an id are 0.
TEST_F(Appearance, IdsWithoutLookDataAreRefused) {
    kind(3, 3);  // id_of(3): pool A, but no option list
    kind(4, 15); // id_of(4): an option list, but pool B has no look for variant 0
    h.write_u32(kOptions + 4 * 4, kLooks + 0x800);
    options(kLooks + 0x800, 1);
    kind(5, 3); // id_of(5): pool A has a look, but its option names a texture set the look's array lacks
    look_a(0, 5);
    h.write_u32(kOptions + 4 * 5, kLooks + 0x900);
    options(kLooks + 0x900, 1, 1);
    const struct {
        uint32_t id;
        const char* why;
    } rows[] = {{0x501, "no kind entry"},
                {id_of(3), "no option list"},
                {id_of(4), "no look record"},
                {id_of(5), "no texture set record"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        h.write_u16(game::data::wrestler_id + 2, 0xFFFF);
        for (const auto& [fn, name] :
             {std::pair{wrestler_init, "wrestler_init"}, std::pair{wrestler_rebuild, "wrestler_rebuild"}}) {
            testing::internal::CaptureStderr();
            h.call(fn, {1, r.id, 0, 0, 0, 0, 0});
            const std::string err = testing::internal::GetCapturedStderr();
            const std::string want = std::string("[krv][look] ") + name + ": wrestler " + std::to_string(r.id) +
                                     " (variant 0, option 0) refused for slot 1: " + r.why + " in the tables\n";
            EXPECT_EQ(err, want);
            EXPECT_EQ(h.read_u16(game::data::wrestler_id + 2), 0xFFFF) << name;
        }
    }
    testing::internal::CaptureStderr();
    h.call(wrestler_variant_count, {0x501});
    EXPECT_EQ(h.v0(), 0u);
    h.call(wrestler_option_count, {id_of(3)});
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[krv][look] wrestler 1281 has no kind entry in the tables: no variants\n"
              "[krv][look] wrestler 260 has no option list in the tables: no options\n");
}

TEST_F(Appearance, OutOfRangeSlotsAndSidesAreRefusedNotMasked) {
    using H = zarn_test::RdramHarness&;
    struct Case {
        const char* what;
        std::function<void(H)> call;
        const char* line;
    };
    const Case cases[] = {
        {"init",
         [](H h) {
             h.call(wrestler_init, {4, 1, 0, 0, 0, 0, 0});
         },
         "[krv] wrestler_init: slot 4 refused (0..3)\n"},
        {"term", [](H h) { h.call(wrestler_term, {-1}); }, "[krv] wrestler_term: slot -1 refused (0..3)\n"},
        {"set colours",
         [](H h) {
             h.call(wrestler_set_colours, {5, 1, 1, 1});
         },
         "[krv] wrestler_set_colours: slot 5 refused (0..3)\n"},
        {"part bytes",
         [](H h) {
             h.call(wrestler_set_part_bytes, {4, 0});
         },
         "[krv] wrestler_set_part_bytes: slot 4 refused (0..3)\n"},
        {"set look",
         [](H h) {
             h.call(wrestler_set_look, {4, 0, 0, 0});
         },
         "[krv] wrestler_set_look: slot 4 refused (0..3)\n"},
        {"available mask", [](H h) { h.call(wrestler_available_mask, {7}); },
         "[krv] wrestler_available_mask: slot 7 refused (0..3)\n"},
        {"marks",
         [](H h) {
             h.call(wrestler_paint_marks, {0, 4});
         },
         "[krv] wrestler_paint_marks: mark colour 4 refused (0..3)\n"},
        {"body", [](H h) { h.call(wrestler_build_body, {4}); }, "[krv] wrestler_build_body: slot 4 refused (0..3)\n"},
        {"update",
         [](H h) {
             h.call(wrestler_update, {4, 90.0f, 0.0f});
         },
         "[krv] wrestler_update: slot 4 refused (0..3)\n"},
        {"rope side", [](H h) { h.call(rope_side_build, {4}); }, "[krv] rope_side_build: side 4 refused (0..3)\n"},
        {"rope move",
         [](H h) {
             h.call(game::rope_move, {1, 6, 0.0f});
         },
         "[krv] rope_move: side 6 refused (0..3)\n"},
        {"rope contact",
         [](H h) {
             h.call(rope_contact_apply, {-2, 0, 0, 6, 0.0f, 0.0f, 0.0f});
         },
         "[krv] rope_contact_apply: side -2 refused (0..3)\n"},
    };
    // Everything a slot or side owns, from the rope records to the body nodes, as a snapshot (a span
    // over many data, not one of them).
    constexpr uint32_t kFrom = 0x8005C000, kBytes = 0x10000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h.fill(kFrom, kBytes, 0x5A);
        testing::internal::CaptureStderr();
        c.call(h);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(h.read_block(kFrom, kBytes), std::vector<uint8_t>(kBytes, 0x5A));
    }
}

} // namespace
