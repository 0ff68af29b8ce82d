// The arena scene: the node trees built for two and for four wrestlers from the test data's
// arena tables, the render layer of body parts by where they stand, the side lists' swap, and a
// whole match's set-up, 300 frames and clean-up leaving nothing loaded (a counting heap behind
// the services that load and free).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "../../main/sdk/sdk.hpp"
#include "../../tests/core_fixture.hpp"
#include "../../tests/match_fixture.hpp"
#include "zarn_test/match_data.hpp"

namespace {

using namespace match;
using match_test::MatchRig;
namespace sn = game::scene_node;
namespace md = zarn_test::match_data;

// Counts what the loading services hand out and what the freeing ones give back.
struct CountingHeap {
    // The base of the handle range. The first take returns 0x80500100 and later ones follow 0x100
    // apart, so the low byte of a handle is zero and a caller can mark it with a small offset.
    uint32_t next = 0x80500000;
    // What is still held. An entry that remains after clean-up is a leak, and its text names what
    // was taken.
    std::map<uint32_t, std::string> live; // handle -> what
    std::vector<std::string> faults;
    std::map<uint32_t, uint32_t> group_parts; // group list -> part count

    // Handles are not reused after a give, so a stale handle can't match a later block and hide a
    // double free.
    uint32_t take(const std::string& what) {
        next += 0x100;
        live[next] = what;
        return next;
    }
    void give(uint32_t handle, const std::string& what) {
        // map::erase returns how many entries it removed, so zero covers both a second free and a
        // handle that was never handed out.
        if (live.erase(handle) == 0) faults.push_back("freed twice or never taken: " + what);
    }
};

// Two heaps are at work here: this fixture's own counts models, groups, textures and the paired
// services, while the rig's holds the buffers of the HUD quads. A test that wants to prove nothing
// is left must look at both.
class MatchScene : public ::testing::Test {
protected:
    MatchScene() {
        match_test::plant_match_data(rig.h);
        core_test::plant_shadow_rodata(rig.h);
        rig.use(game::node_init);
        rig.use(game::node_init_empty);
        rig.use(game::math_mtx_rotate_y);
        rig.use(game::math_mtx_set_translation);
        rig.use(sdk::gu_mtx_cat_f);
        rig.use(sdk::os_bcopy);
        rig.use(game::node_update_world);
        rig.use(game::math_near_zero_2d);
        rig.use(game::node_set_display_list);
        rig.use(game::model_clear);
        rig.use(game::model_free_buffers);
        // Loading and freeing, counted.
        rig.fake(game::model_group_load, [this](uint8_t*, RegisterContext* ctx) {
            // The handle doubles as the list address the scene stores, and the part count is kept
            // with it so that the matching free can be checked against it.
            const uint32_t list = heap.take("group " + match_test::hex(gpr_u32(ctx, reg::a0)));
            heap.group_parts[list] = gpr_u32(ctx, reg::a3);
            set_result_u32(ctx, list);
        });
        rig.fake(game::model_group_free, [this](uint8_t*, RegisterContext* ctx) {
            const uint32_t list = gpr_u32(ctx, reg::a1);
            // A list that was never loaded reads here as zero parts, because operator[] inserts an
            // empty entry. Such a free is still recorded as a fault by the give below.
            if (heap.group_parts[list] != gpr_u32(ctx, reg::a2))
                heap.faults.push_back("group freed with another count");
            heap.give(list, "group");
        });
        // The call has six arguments, more than the four argument registers hold, so they are read
        // with arg_u32. The fake fills in the links the tests follow: parent, child and sibling
        // are arguments 3, 4 and 5.
        rig.fake(game::node_create_from_asset, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t node = arg_u32(rdram, ctx, 0), model = arg_u32(rdram, ctx, 1);
            rdram_write_u32(rdram, node + sn::parent, arg_u32(rdram, ctx, 3));
            rdram_write_u32(rdram, node + sn::child, arg_u32(rdram, ctx, 4));
            rdram_write_u32(rdram, node + sn::sibling, arg_u32(rdram, ctx, 5));
            // The node stores an address 0x10 past the handle, so handle 0x80500100 is stored as
            // 0x80500110. The release has to mask the 0x10 off before giving it back.
            rdram_write_u32(rdram, node + sn::first_rec, heap.take("item") | 0x10);
            // The model's first byte is the loaded mark that the release fake tests.
            rdram_write_u8(rdram, model, 1);
            models[model] = heap.take("model " + match_test::hex(arg_u32(rdram, ctx, 2)));
        });
        rig.fake(game::texture_load, [this](uint8_t*, RegisterContext* ctx) {
            // Textures are filed under the model or quad they were loaded into. Whichever release
            // service runs for that address gives them back, so the owner must outlive its
            // textures.
            textures[gpr_u32(ctx, reg::a0)].push_back(heap.take("texture"));
        });
        rig.fake(game::node_release_model, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t node = gpr_u32(ctx, reg::a0), model = gpr_u32(ctx, reg::a1);
            // Releasing a model that isn't loaded does nothing and is not counted as a fault, so
            // clean-up may walk over slots that were never filled.
            if (rdram_read_u8(rdram, model) == 0) return;
            rdram_write_u8(rdram, model, 0);
            heap.give(models[model], "model");
            heap.give(rdram_read_u32(rdram, node + sn::first_rec) & ~0x10u, "item");
            for (uint32_t t : textures[model]) heap.give(t, "texture");
            textures[model].clear();
        });
        rig.fake(game::node_attach_model_group, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t node = gpr_u32(ctx, reg::a0);
            rdram_write_u32(rdram, node + sn::display_list, gpr_u32(ctx, reg::a2));
            // The item address comes from a plain counter and not from the counting heap, so
            // nothing is owed for it at clean-up. A node that already has one keeps it when it is
            // attached again.
            if (rdram_read_u32(rdram, node + sn::first_rec) == 0)
                rdram_write_u32(rdram, node + sn::first_rec, kItems + 0x100 * ++items);
        });
        rig.fake(game::fade_rect_update, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t node = gpr_u32(ctx, reg::a0);
            // The buffer is taken on the first update only. Without this check each frame would
            // take another one and the 300-frame test would end with hundreds left over.
            if (rdram_read_u32(rdram, node + sn::display_list) == 0)
                rdram_write_u32(rdram, node + sn::display_list, heap.take("cover"));
        });
        rig.fake(game::node_free_buffers, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t node = gpr_u32(ctx, reg::a0);
            if (const uint32_t b = rdram_read_u32(rdram, node + sn::display_list); b != 0) heap.give(b, "cover");
            // Clearing the word makes a second free of the same node harmless and lets a later
            // update take a new buffer.
            rdram_write_u32(rdram, node + sn::display_list, 0);
        });
        // Registers an init and term couple that must balance. With by_slot the key includes a0,
        // for example "wrestler" followed by the slot in hex, so each slot is matched on its own.
        // The inner lambdas copy the parameters because they run long after this call has
        // returned.
        const auto pair = [this](uint32_t take_at, uint32_t give_at, const char* what, bool by_slot) {
            rig.fake(take_at, [this, what, by_slot](uint8_t*, RegisterContext* ctx) {
                paired[std::string(what) + (by_slot ? match_test::hex(gpr_u32(ctx, reg::a0)) : "")] = heap.take(what);
            });
            rig.fake(give_at, [this, what, by_slot](uint8_t*, RegisterContext* ctx) {
                const std::string key = std::string(what) + (by_slot ? match_test::hex(gpr_u32(ctx, reg::a0)) : "");
                // The key stays in the map after a term, so a second term gives the same dead
                // handle and is recorded as a fault. A term with no init gives handle zero, which
                // is a fault too.
                heap.give(paired[key], what);
            });
        };
        // The HUD's pictures: quads free their own buffers (from the rig's heap) and the textures
        // loaded into them; image records their two buffers.
        rig.fake(game::model_free_buffers, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t quad = gpr_u32(ctx, reg::a0);
            if (rdram_read_u8(rdram, quad) == 0) return;
            rdram_write_u8(rdram, quad, 0);
            for (uint32_t t : textures[quad]) heap.give(t, "texture");
            textures[quad].clear();
            // Five pointer words, at 0x0C, 0x10, 0x14, 0x18 and 0x1C, each go back to the rig's
            // heap and are then zeroed so that the quad holds no stale address.
            for (uint32_t w = 0x0C; w <= 0x1C; w += 4) {
                rig.heap.give(rdram_read_u32(rdram, quad + w));
                rdram_write_u32(rdram, quad + w, 0);
            }
        });
        rig.fake(game::image_load_assets, [this](uint8_t*, RegisterContext* ctx) {
            // Loading into a record that is still filled overwrites its handle here, and the
            // earlier one stays live and shows up as a leak.
            images[gpr_u32(ctx, reg::a0)] = heap.take("image " + match_test::hex(gpr_u32(ctx, reg::a1)));
        });
        rig.fake(game::image_free, [this](uint8_t*, RegisterContext* ctx) {
            // Freeing a record that holds nothing is accepted, unlike a term of the paired
            // services.
            if (auto it = images.find(gpr_u32(ctx, reg::a0)); it != images.end()) {
                heap.give(it->second, "image");
                images.erase(it);
            }
        });
        pair(game::text_init, game::text_term, "text", false);
        pair(game::wrestler_init, game::wrestler_term, "wrestler", true);
        pair(game::motion_init, game::motion_term, "motion", false);
        pair(game::fx_init, game::fx_term, "effects", false);
    }

    uint32_t node_word(uint32_t i, uint32_t off) { return rig.h.read_u32(arena_node(i) + off); }
    uint8_t layer(uint32_t i) { return rig.h.read_u8(arena_node(i) + sn::kind); }
    // The local matrix's translation row.
    float local_y(uint32_t node) { return rig.h.read_f32(node + sn::local + 0x34); }

    // Starts 0x100000 above the counting heap's base, so the two ranges stay apart until 4096
    // handles have been taken.
    static constexpr uint32_t kItems = 0x80600000;
    uint32_t items = 0;
    MatchRig rig;
    CountingHeap heap;
    // Model address to the handle taken for it.
    std::map<uint32_t, uint32_t> models;
    std::map<uint32_t, std::vector<uint32_t>> textures;
    // Service name, plus the slot where there is one, to the handle its init took.
    std::map<std::string, uint32_t> paired;
    std::map<uint32_t, uint32_t> images;
};

TEST_F(MatchScene, TwoWrestlersGetTheOverheadModelAndSideGroupsOfTheArenasPartCount) {
    rig.h.call(match_scene_init, {2, 0});
    // Arena 0 has a base group: node 0 draws its part 2 and is listed.
    EXPECT_EQ(rig.calls_of({"model_group_load"}),
              (std::vector<std::string>{
                  "model_group_load(800EDF60,800E86BC,800EBF60,5)", "model_group_load(800EE030,800E8764,800EBF70,2)",
                  "model_group_load(800EE088,800EBF80,800EBFB0,4)", "model_group_load(800EE3B0,800EBF80,800EBFE0,4)"}));
    EXPECT_EQ(rig.calls_of({"render_list_add"}).front(), "render_list_add(800EC7F8)");
    EXPECT_EQ(layer(0), 6);
    EXPECT_EQ(node_word(0, sn::child), arena_node(1));
    EXPECT_EQ(node_word(0, sn::sibling), arena_node(2));
    EXPECT_EQ(layer(1), 0);
    EXPECT_EQ(local_y(arena_node(1)), 500.0f);
    EXPECT_EQ(rig.calls_of({"texture_load"}).front(), "texture_load(800EDBE8,372,371)"); // 882, 881
    // With two wrestlers nodes 0 and 1 are the base and the overhead model, so the sides start at
    // 2. Each side takes five nodes: three stacked ones, a post and a corner. Side 1, for example,
    // has 7, 8 and 9, then post 10 and corner 11.
    const uint32_t f = 2;
    for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t j = 0; j < 3; ++j) {
            const uint32_t n = f + 5 * k + j;
            EXPECT_EQ(layer(n), 3) << n;
            EXPECT_EQ(node_word(n, sn::sibling), arena_node(n + 1)) << n;
            EXPECT_EQ(local_y(arena_node(n)), float(md::kHeights[j])) << n;
        }
        // The corner hangs under the post as its child, so the sibling chain steps over it: post 5
        // leads to node 7, the first of the next side. The last post, node 20, ends the chain.
        const uint32_t post = f + 5 * k + 3, corner = post + 1;
        EXPECT_EQ(layer(post), 0);
        EXPECT_EQ(node_word(post, sn::child), arena_node(corner));
        EXPECT_EQ(node_word(post, sn::sibling), k == 3 ? 0u : arena_node(post + 2));
        EXPECT_EQ(layer(corner), 5);
        EXPECT_EQ(node_word(corner, sn::parent), arena_node(post));
    }
    // 2 + 4 * 5 nodes.
    EXPECT_EQ(rig.h.read_s16(data::scene_node_count), 22);
    EXPECT_EQ(rig.h.read_s16(data::scene_not_two), 0);
    // Stacked set A on arena 0, palettes by side; the corners use the post list's second texture.
    EXPECT_EQ(rig.calls_of({"node_create_from_asset"})[1],
              "node_create_from_asset(800EC9B0,800EDC10,384,0,0,800ECA8C)");
    // Arguments are recorded in hex. Models are placed by node number, 0x28 bytes apart: node 1
    // has 800EDBE8 and node 2 has 800EDC10. The post, node 5, loads no texture, so the fifth load
    // goes to node 6 at 800EDCB0.
    EXPECT_EQ(rig.calls_of({"texture_load"})[1], "texture_load(800EDC10,38E,398)"); // 910, palette 920
    EXPECT_EQ(rig.calls_of({"texture_load"})[4], "texture_load(800EDCB0,3BB,3BA)"); // 954 + 1, 954
    // The side tree.
    EXPECT_EQ(rig.h.read_u32(data::side_root_node + sn::child), side_node(0));
    // The four side nodes form one sibling chain under the root, and all of them start on list A.
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(rig.h.read_u32(side_node(k) + sn::parent), data::side_root_node);
        EXPECT_EQ(rig.h.read_u32(side_node(k) + sn::sibling), k == 3 ? 0u : side_node(k + 1));
        EXPECT_EQ(rig.h.read_u32(side_node(k) + sn::display_list), rig.h.read_u32(data::side_group_a_list));
    }
}

TEST_F(MatchScene, FourWrestlersNumberFromOneAndArenaNineOrMoreIsArenaZero) {
    rig.h.call(match_scene_init, {4, 12});
    EXPECT_EQ(rig.h.read_s16(data::arena_index), 0);
    // There is no overhead node here, so the sides start at 1 and the total is 1 + 4 * 5. The
    // first post is node 4, its corner is 5, and the last post is 19.
    EXPECT_EQ(rig.h.read_s16(data::scene_node_count), 21);
    EXPECT_EQ(rig.h.read_s16(data::scene_not_two), 1);
    EXPECT_EQ(node_word(0, sn::child), 0u);
    EXPECT_EQ(node_word(0, sn::sibling), arena_node(1));
    EXPECT_EQ(layer(1), 3);
    EXPECT_EQ(layer(4), 0);
    EXPECT_EQ(layer(5), 5);
    EXPECT_EQ(node_word(4, sn::sibling), arena_node(6));
    EXPECT_EQ(node_word(19, sn::sibling), 0u);
    EXPECT_EQ(rig.calls_of({"model_group_load"}).back(), "model_group_load(800EE3B0,800EC010,800EC030,3)");
    // 370 is 880 in hex, the overhead model's asset. The commas on both sides keep the search from
    // matching part of an address.
    EXPECT_TRUE(rig.calls_of({"node_create_from_asset"}).front().find(",370,") == std::string::npos); // no 880
}

TEST_F(MatchScene, AnArenaWithoutABaseGroupLoadsAndFreesNoneAndTheSidesSwapLists) {
    rig.h.call(match_scene_init, {2, md::kArenaWithoutBase});
    EXPECT_EQ(rig.calls_of({"model_group_load"}).size(), 3u);
    EXPECT_NE(rig.calls_of({"render_list_add"}).front(), "render_list_add(800EC7F8)");
    // The first 45 characters end just after the asset number, so the links are left out of the
    // comparison. 387 is 903, where arena 0 uses 384, which is 900.
    EXPECT_EQ(rig.calls_of({"node_create_from_asset"})[1].substr(0, 45),
              "node_create_from_asset(800EC9B0,800EDC10,387,");
    const uint32_t a = rig.h.read_u32(data::side_group_a_list), b = rig.h.read_u32(data::side_group_b_list);
    // From phase 0 the next animate call swaps the sides to list B, and the one after it swaps
    // them back to A.
    rig.h.write_u8(data::scene_side_phase, 0);
    rig.h.call(match_scene_animate);
    EXPECT_EQ(rig.h.read_u32(side_node(2) + sn::display_list), b);
    rig.h.call(match_scene_animate);
    EXPECT_EQ(rig.h.read_u32(side_node(2) + sn::display_list), a);
    rig.clear();
    rig.h.call(match_scene_term);
    const auto frees = rig.calls_of({"model_group_free"});
    ASSERT_EQ(frees.size(), 3u); // the post group and the two side groups
    // rfind with position 0 can match only at the start of the string, so this is a prefix test
    // that ignores the list address and count.
    EXPECT_EQ(frees[0].rfind("model_group_free(800EE030,", 0), 0u);
    EXPECT_TRUE(heap.live.empty()) << heap.live.size();
    EXPECT_TRUE(heap.faults.empty()) << heap.faults.front();
}

TEST_F(MatchScene, ArenaTablesThatPointOutsideMemoryOrAskForTooManyPartsAreBounded) {
    // This table has one byte per arena, while the texture table below has a four-byte pointer per
    // arena, hence the 4 * 2 for arena 2.
    rig.h.write_u8(data::arena_two_side_parts + 2, 50);             // more side parts than the groups hold
    rig.h.write_u32(data::arena_base_textures + 4 * 2, 0x7F000000); // a list outside game memory
    testing::internal::CaptureStderr();
    rig.h.call(match_scene_init, {2, 2});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[krv][match] scene: arena 2 asks for 50 side parts"), std::string::npos) << log;
    EXPECT_NE(log.find("[krv][match] base texture list at 7F000000"), std::string::npos) << log;
    // The base group is left out because its texture list can't be read, and the two side groups
    // get 14 in hex, which is 20 parts, in place of the 50 asked for.
    EXPECT_EQ(rig.calls_of({"model_group_load"}),
              (std::vector<std::string>{"model_group_load(800EE030,800E8764,800EBF70,2)",
                                        "model_group_load(800EE088,800EBF80,800EBFB0,14)",
                                        "model_group_load(800EE3B0,800EBF80,800EBFE0,14)"}));
    // Clean-up has to pass the bounded count as well: freeing a side group with 50 would differ
    // from the 20 recorded at load and be reported as a fault.
    rig.h.call(match_scene_term);
    EXPECT_TRUE(heap.live.empty()) << heap.live.size();
    EXPECT_TRUE(heap.faults.empty()) << heap.faults.front();
}

TEST_F(MatchScene, BodyPartsTakeALayerByWhereTheyStand) {
    constexpr uint32_t kNode = 0x80300000;
    struct Case {
        float x, y, z;
        uint32_t side_facing; // the side fx_corner_value reports as facing the camera (5)
        uint8_t layer;
    };
    // The rows work in contrast. The first two share a point and differ only in the facing side,
    // which turns layer 5 into 0. The two at x = 226 with side 2 facing differ only in height,
    // which turns 0 into 4. The last has its side facing and still gets 4.
    const Case cases[] = {
        {100, 50, 250, 1, 5},                       // beyond z = +280: side 1, facing
        {100, 50, 250, 0, 0},                       // side 1 facing away
        {100, 200, 250, 1, 5},                      // high, but beyond the wider square too
        {226, 50, 0, 0, 5},                         // low: side 0's value
        {226, 50, 0, 2, 0},    {226, 200, 0, 0, 4}, // high enough for the wider square
        {-300, 50, 10, 3, 5},                       // beyond x = -280: side 3
        {10, 50, -260, 2, 5},                       // beyond z = -280: side 2
        {100, 50, 100, 1, 4},                       // inside the ring square
    };
    for (const Case& c : cases) {
        // Only the low two bits of a0 pick the side. The lambda refers to the loop's current case,
        // so it must be replaced before the layer is selected again after the loop; the loop below
        // does that first.
        rig.fake(game::fx_corner_value, [&c](uint8_t*, RegisterContext* ctx) {
            set_result_u32(ctx, (gpr_u32(ctx, reg::a0) & 3u) == c.side_facing ? 5 : 0);
        });
        rig.h.call(match_part_layer_select, {kNode, c.x, c.y, c.z});
        EXPECT_EQ(rig.h.read_u8(kNode + sn::kind), c.layer) << c.x << "," << c.y << "," << c.z;
    }
    // High, outside the wider square but near the centre by the game's test: 5 or 1 by the side.
    rig.h.write_f64(game::data::near_zero_half_size, 300.0);
    // With the half size at 300 the point at x = 250 passes the near-centre test. A side that does
    // not face the camera now gives layer 1, not the 0 seen in the cases above.
    for (uint32_t facing : {0u, 1u}) {
        rig.fake(game::fx_corner_value,
                 [facing](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, facing ? 5 : 0); });
        rig.h.call(match_part_layer_select, {kNode, 250.0f, 200.0f, 0.0f});
        EXPECT_EQ(rig.h.read_u8(kNode + sn::kind), facing ? 5 : 1);
    }
}

TEST_F(MatchScene, SetUp300FramesAndCleanUpLeaveNothingLoaded) {
    // Both matches run on the same rig, so the second one also shows that the first clean-up left
    // a state from which set-up can start again.
    for (bool four : {false, true}) {
        if (four)
            match_test::plant_setup_four(rig.h);
        else
            match_test::plant_setup_two(rig.h, 0);
        rig.fake(game::sfx_voice_busy_tick, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 1); });
        rig.h.call(match_init_all);
        // Guards the checks after clean-up, which would pass for no reason if set-up had loaded
        // nothing.
        EXPECT_FALSE(heap.live.empty());
        // The lists must be read after set-up and before clean-up, which zeroes them. Each match
        // gets new addresses.
        const uint32_t a = rig.h.read_u32(data::side_group_a_list), b = rig.h.read_u32(data::side_group_b_list);
        std::set<uint32_t> lists_seen;
        for (int f = 0; f < 300; ++f) {
            rig.h.call(match_draw_all, {0});
            lists_seen.insert(rig.h.read_u32(side_node(1) + sn::display_list));
        }
        // Equality with the set of both lists fails if the side stays on one list and also if it
        // ever draws anything else.
        EXPECT_EQ(lists_seen, (std::set<uint32_t>{a, b}));
        rig.h.call(match_cleanup_all);
        EXPECT_TRUE(heap.live.empty()) << (four ? "four: " : "two: ") << heap.live.size() << " left, first "
                                       << (heap.live.empty() ? "" : heap.live.begin()->second);
        EXPECT_TRUE(heap.faults.empty()) << heap.faults.front();
        // The HUD's and the props' own blocks.
        EXPECT_TRUE(rig.heap.live.empty()) << (four ? "four: " : "two: ") << rig.heap.live.size() << " blocks left";
        EXPECT_TRUE(rig.heap.faults.empty()) << rig.heap.faults.front();
        EXPECT_EQ(rig.h.read_u32(data::side_group_a_list), 0u);
        EXPECT_EQ(rig.h.read_u32(data::base_group_list), 0u);
    }
}

} // namespace
