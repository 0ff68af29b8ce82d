// The players' event queue: ordering by delay, the end marker, flushing, the empty queue and a
// full pool, read back as (type, delta) pairs along the pending list.
#include <utility>

#include "../../tests/sdk_fixture.hpp"

namespace {

using namespace sdk_test;

// The queue record takes 0x14 bytes and an item 28, so the gap between kItems and kEvent has room
// for 64 items; a larger pool would run into the event being posted.
constexpr uint32_t kQueue = 0x80200000, kItems = 0x80200100, kEvent = 0x80200800, kOut = 0x80200900;
// Lives at file scope because the fake's lambda captures nothing. It carries over between tests,
// so a test that counts calls sets it to zero first.
int g_mask_calls = 0;

class AudioEvents : public SdkTest {
protected:
    using Pending = std::vector<std::pair<int16_t, int32_t>>;
    FakeAt mask_{os::osSetIntMask, [](uint8_t*, RegisterContext* ctx) {
                     ++g_mask_calls;
                     set_result_u32(ctx, 0x55);
                 }};

    // Filling the record with 0xAA first shows that the constructor clears all five words itself
    // and does not rely on zeroed memory.
    void make(int32_t count) {
        h.fill(kQueue, 0x14, 0xAA);
        h.call(sdk::aud_evtq_new, {kQueue, kItems, count});
    }
    // Posts an event of the given type; its message words carry a pattern so a copy shows.
    void post(int16_t type, int32_t delay) {
        // The type is the upper half of the first word, where a 16-bit read at the event's address
        // finds it. Going through uint16_t keeps a negative type's sign bits out of the shift: -3
        // gives 0xFFFDBEEF.
        h.write_u32(kEvent, uint32_t(uint16_t(type)) << 16 | 0xBEEF);
        h.write_words(kEvent + 4, std::vector<uint32_t>{0x11110000u | uint16_t(type), 0x22222222, 0x33333333});
        h.call(sdk::aud_evtq_post_event, {kQueue, kEvent, delay});
    }
    // Walks the next links from the pending head. Each delta counts from the item before, so a due
    // time is the sum of the deltas up to that item. The limit of 64 ends the walk if a broken
    // link makes the list circular.
    Pending pending() const {
        Pending out;
        for (uint32_t it = h.read_u32(kQueue + 8); it != 0 && out.size() < 64; it = h.read_u32(it))
            out.emplace_back(h.read_s16(it + 0x0C), h.read_s32(it + 0x08));
        return out;
    }
    size_t free_count() const {
        size_t n = 0;
        for (uint32_t it = h.read_u32(kQueue); it != 0 && n < 64; it = h.read_u32(it)) ++n;
        return n;
    }
    // The type comes from the event copied to kOut, the delta from the result register.
    std::pair<int16_t, int32_t> next() {
        h.call(sdk::aud_evtq_next_event, {kQueue, kOut});
        return {h.read_s16(kOut), h.v0_s32()};
    }
};

// Each item is linked directly behind the head, so the three items at offsets 0, 28 and 56 end up
// in reverse order.
TEST_F(AudioEvents, NewLinksThePoolLastItemFirst) {
    make(3);
    EXPECT_EQ(h.read_words(kQueue, 5), (std::vector<uint32_t>{kItems + 56, 0, 0, 0, 0}));
    EXPECT_EQ(h.read_u32(kItems + 56), kItems + 28);
    EXPECT_EQ(h.read_u32(kItems + 28), kItems);
    EXPECT_EQ(h.read_u32(kItems), 0u);
    // The word at offset 4 is the back link; the first item's points at the list head, which for
    // the free list is the queue's own address.
    EXPECT_EQ(h.read_u32(kItems + 4), kItems + 28);
    EXPECT_EQ(h.read_u32(kItems + 56 + 4), kQueue);
}

TEST_F(AudioEvents, PostingOrdersByDueTime) {
    // Posted as a delay, this value outlasts the subtractions along the list and reaches the tail,
    // where a delta of 0 is stored in its place.
    const int32_t kEnd = 0x7FFFFFFF;
    struct Case {
        const char* what;
        std::vector<std::pair<int16_t, int32_t>> posts; // (type, delay)
        Pending want;
    };
    // In the first case the third post has 50 left against a first delta of 100, so it goes in
    // front and that delta shrinks to 50; the second item keeps 0, still due together with the
    // first.
    const Case cases[] = {
        {"100, 100, 50", {{1, 100}, {2, 100}, {3, 50}}, {{3, 50}, {1, 50}, {2, 0}}},
        {"delay 0 goes after every delta-0 item", {{1, 0}, {2, 0}, {3, 5}, {4, 0}}, {{1, 0}, {2, 0}, {4, 0}, {3, 5}}},
        {"end marker into an empty queue", {{1, kEnd}}, {{1, 0}}},
        {"end marker after 10 and 20", {{1, 10}, {2, 30}, {3, kEnd}}, {{1, 10}, {2, 20}, {3, 0}}},
        {"negative delay goes first", {{1, 10}, {2, -5}}, {{2, -5}, {1, 15}}},
        {"equal due times keep posting order",
         {{1, 40}, {2, 10}, {3, 40}, {4, 40}},
         {{2, 10}, {1, 30}, {3, 0}, {4, 0}}},
    };
    for (const auto& c : cases) {
        make(8);
        for (auto [type, delay] : c.posts) post(type, delay);
        EXPECT_EQ(pending(), c.want) << c.what;
        EXPECT_EQ(free_count(), 8 - c.posts.size()) << c.what;
    }
}

TEST_F(AudioEvents, TakingCopiesTheEventAndRecyclesItsItem) {
    make(2);
    g_mask_calls = 0;
    post(7, 30);
    // One call masks on entry and one restores on exit.
    EXPECT_EQ(g_mask_calls, 2);
    // -10 is less than 30, so this event goes first and the delta of type 7 grows to 30 + 10 = 40.
    post(8, -10);
    EXPECT_EQ(next(), (std::pair<int16_t, int32_t>{8, -10}));
    EXPECT_EQ(h.read_words(kOut, 4), (std::vector<uint32_t>{0x0008BEEF, 0x11110008, 0x22222222, 0x33333333}));
    // The freed item is the next one handed out.
    const uint32_t freed = h.read_u32(kQueue);
    post(9, 100);
    // Type 9 lands second, behind type 7, with 100 - 40 = 60 left, so the head's next link leads
    // to its item.
    EXPECT_EQ(h.read_u32(h.read_u32(kQueue + 8)), freed);
    EXPECT_EQ(pending(), (Pending{{7, 40}, {9, 60}}));
    EXPECT_EQ(next(), (std::pair<int16_t, int32_t>{7, 40}));
    EXPECT_EQ(next(), (std::pair<int16_t, int32_t>{9, 60}));

    // Empty: type -1, delta 0, the message bytes left alone.
    h.write_u32(kOut, 0x12345678);
    EXPECT_EQ(next(), (std::pair<int16_t, int32_t>{-1, 0}));
    EXPECT_EQ(h.read_u16(kOut + 2), 0x5678u);
    EXPECT_EQ(h.read_u32(kOut + 4), 0x11110009u);
    EXPECT_EQ(free_count(), 2u);
}

TEST_F(AudioEvents, FullPoolAndEmptyPoolDropPosts) {
    // With no items the free head is 0, and the post returns before it touches the pending list.
    make(0);
    post(1, 0);
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(free_count(), 0u);
    make(2);
    for (int16_t t : {1, 2, 3}) post(t, 10);
    EXPECT_EQ(pending(), (Pending{{1, 10}, {2, 0}}));
}

TEST_F(AudioEvents, FlushingKeepsTheOtherDueTimes) {
    make(8);
    post(5, 10);
    // Stored with delta 5 behind the first event; flushing type 5 hands its 10 on, which gives 15
    // again.
    post(2, 15);
    h.call(sdk::aud_evtq_flush_type, {kQueue, 5u});
    EXPECT_EQ(pending(), (Pending{{2, 15}}));

    make(8);
    // The stored deltas are 10, 2, 8, 5 and 5. Dropping the three events of type 5 leaves type 1
    // with 10 + 2 + 8 = 20 and type -3 with 5 + 5 = 10.
    for (auto [t, d] : std::vector<std::pair<int16_t, int32_t>>{{5, 10}, {5, 12}, {1, 20}, {5, 25}, {-3, 30}})
        post(t, d);
    h.call(sdk::aud_evtq_flush_type, {kQueue, 0x10005u}); // only the low 16 bits count
    EXPECT_EQ(pending(), (Pending{{1, 20}, {-3, 10}}));
    EXPECT_EQ(free_count(), 6u);
    // 0xFFFD is -3 as a 16-bit type. That item is the last one, so its delay has no follower to go
    // to and type 1 keeps its 20.
    h.call(sdk::aud_evtq_flush_type, {kQueue, 0xFFFDu});
    EXPECT_EQ(pending(), (Pending{{1, 20}}));

    h.call(sdk::aud_evtq_flush, {kQueue});
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(free_count(), 8u);
}

} // namespace
