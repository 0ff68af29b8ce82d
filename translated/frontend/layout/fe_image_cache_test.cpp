// The front end's image cache: gets that reserve, the load pass at frame end, aging, text images
// and a full table, and a heap too small for an image.
#include <gtest/gtest.h>

#include <map>

#include "../../tests/fe_fixture.hpp"

namespace {

using namespace frontend;

constexpr uint32_t kRecords = 0x80500000; // text-image records the fake text library hands out

// Fixture that drives the real cache routines over faked asset and text-image routines. The
// constructor installs the fakes before it calls img_cache_init, and each test reads the results
// from the returned image, the slot table and the recorded calls.
class ImageCache : public ::testing::Test {
protected:
    ImageCache() {
        // The size depends on the file number, so a recorded heap_alloc shows which file was
        // sized: file 17 (0x11) gives 0x31 bytes.
        rig.fake(game::asset_info, "", 2, [](uint8_t* rdram, RegisterContext* ctx) {
            // File n holds n + 0x20 bytes.
            rdram_write_u32(rdram, gpr_u32(ctx, reg::a0) + game::asset_rec::size, gpr_u32(ctx, reg::a1) + 0x20);
        });
        rig.fake(game::asset_load, "asset_load", 3, [](uint8_t* rdram, RegisterContext* ctx) {
            // The low half of the image's first word holds the file number, so file 17 loads as
            // 0xF11E0011.
            rdram_write_u32(rdram, gpr_u32(ctx, reg::a2), 0xF11E0000u | gpr_u32(ctx, reg::a1));
        });
        // One record per distinct text word.
        rig.fake(game::text_image_get, "text_image_get", 2, [this](uint8_t*, RegisterContext* ctx) {
            const uint32_t word = gpr_u32(ctx, reg::a0);
            auto it = records.find(word);
            // The map's size is read before the insertion, so the first word gets kRecords itself,
            // the second kRecords + 24, and a repeated word gets its earlier record.
            if (it == records.end()) it = records.emplace(word, kRecords + 24 * uint32_t(records.size())).first;
            set_result_u32(ctx, it->second);
        });
        rig.fake(game::text_image_free, "text_image_free", 1);
        rig.fake(game::text_image_sweep, "text_image_sweep", 0);
        h.call(img_cache_init);
    }
    uint32_t get(int32_t id, uint32_t flags = 0) {
        h.call(img_cache_get, {id, flags});
        return h.v0();
    }
    void age() { h.call(img_cache_age); }
    void load() { h.call(img_cache_load_pending); }
    uint32_t used() {
        uint32_t n = 0;
        // A slot is 16 bytes and starts with its id; -1 there marks it free. Pending slots count
        // as used.
        for (uint32_t s = 0; s < 128; ++s) n += h.read_s32(data::img_cache_slots + 16 * s) != -1;
        return n;
    }

    // Must stay declared before h, which binds to a member of it.
    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
    std::map<uint32_t, uint32_t> records;
};

TEST_F(ImageCache, AssetsLoadAtTheFrameEndAfterTheirFirstGetAndAgeOut) {
    EXPECT_EQ(get(17), 0u) << "first frame: reserved, pending";
    EXPECT_EQ(used(), 1u);
    // This pass runs while the slot is still pending and must not drop the request before the
    // load.
    age();
    load();
    EXPECT_EQ(rig.calls_of("heap_alloc"), std::vector<std::string>{"heap_alloc(31)"});
    const uint32_t image = get(17);
    ASSERT_NE(image, 0u);
    EXPECT_EQ(h.read_u32(image), 0xF11E0011u);
    age();
    // Asked for once a frame it stays (at 3 after each pass); after its last get it goes at the
    // fourth pass.
    for (int f = 0; f < 9; ++f) {
        EXPECT_EQ(get(17), image);
        age();
    }
    int passes = 0;
    // The limit of 10 passes ends the loop even if the slot is never released.
    while (used() != 0 && passes < 10) {
        age();
        ++passes;
    }
    EXPECT_EQ(passes, 4);
    EXPECT_EQ(rig.calls_of("heap_free"), std::vector<std::string>{"heap_free(" + fe_test::hex(image) + ")"});
    // Ids that are no images change nothing.
    rig.calls().clear();
    // The id -1 is also the mark of a free slot, so a lookup must not take it for a match.
    for (const int32_t id : {-1, 0, 9358, 0x7FFFFFFF}) EXPECT_EQ(get(id), 0u) << id;
    EXPECT_EQ(used(), 0u);
    EXPECT_TRUE(rig.calls().empty());
}

TEST_F(ImageCache, TextImagesAreReadyAtOnceShareOneSlotAndGoAtTheFifthPass) {
    const int32_t word = int32_t(0x80401000u);
    const uint32_t a = get(word, 0x12345), b = get(word, 0x12345);
    EXPECT_EQ(a, kRecords);
    EXPECT_EQ(b, a);
    EXPECT_EQ(used(), 1u);
    // Both gets reach the text library although they share a slot, and only the low 16 bits of the
    // flags go through: 0x12345 arrives as 2345.
    EXPECT_EQ(rig.calls_of("text_image_get"),
              (std::vector<std::string>{"text_image_get(80401000,2345)", "text_image_get(80401000,2345)"}));
    int passes = 0;
    while (used() != 0 && passes < 10) {
        age();
        ++passes;
    }
    EXPECT_EQ(passes, 1 + 5) << "its frame's pass leaves it at 4; it goes at the fifth pass after that";
    EXPECT_EQ(rig.calls_of("text_image_free"), std::vector<std::string>{"text_image_free(" + fe_test::hex(a) + ")"});
    // The sweep runs once in each of the six passes, including those that free nothing.
    EXPECT_EQ(rig.calls_of("text_image_sweep").size(), 6u);
}

TEST_F(ImageCache, AFullTableReservesNothingAndGivesTheTextRecordBack) {
    // Ids 1 to 128 fill the slots in order, so the last slot, 127, holds id 128. Nothing is loaded
    // here, so all stay pending.
    for (int32_t id = 1; id <= 128; ++id) get(id);
    EXPECT_EQ(used(), 128u);
    rig.calls().clear();
    EXPECT_EQ(get(500), 0u);
    EXPECT_EQ(h.read_s32(data::img_cache_slots + 16 * 127), 128) << "no slot changed";
    const int32_t number_word = int32_t(0xC0000000u | 42);
    // The text record is obtained before the search for a slot fails, so it has to be freed again
    // or it would leak.
    EXPECT_EQ(get(number_word), 0u);
    ASSERT_EQ(rig.calls_of("text_image_free").size(), 1u);
    EXPECT_EQ(rig.calls_of("text_image_free")[0],
              "text_image_free(" + fe_test::hex(records[uint32_t(number_word)]) + ")");
    // Release all: every slot freed, pending ones without a heap block.
    rig.calls().clear();
    h.call(img_cache_release_all);
    EXPECT_EQ(used(), 0u);
    EXPECT_TRUE(rig.calls_of("heap_free").empty());
}

TEST_F(ImageCache, AHeapTooSmallKeepsTheSlotPendingAndTheLoadIsTriedAgain) {
    // Makes the next heap allocation fail, and only that one.
    rig.heap_fail_at = rig.heap_count;
    EXPECT_EQ(get(33), 0u);
    load();
    EXPECT_TRUE(rig.calls_of("asset_load").empty());
    EXPECT_EQ(get(33), 0u) << "still pending";
    age();
    load();
    EXPECT_EQ(rig.calls_of("asset_load").size(), 1u);
    EXPECT_NE(get(33), 0u);
    // One allocation failed and one succeeded on the retry; the get in between reused the pending
    // slot.
    EXPECT_EQ(rig.calls_of("heap_alloc").size(), 2u);
}

} // namespace
