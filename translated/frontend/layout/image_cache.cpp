// The front end's image cache: 128 slots of asset images (archive files loaded at frame end, while
// the graphics thread idles) and text images (records of the text library), each kept alive by
// its gets and released a few aging passes after the last one.
#include "../fe.hpp"

namespace frontend {

using namespace game;

namespace {

namespace slot {
// The key is a 32-bit word and index is its low half in the console's big-endian order: a slot
// with key 300 reads 300 at index too. Asset ids fit 16 bits, so the loader can take the id from
// there.
constexpr uint32_t key = 0x00, index = 0x02, data = 0x04, count = 0x08, flags = 0x0C;
constexpr uint32_t kBytes = 16;
} // namespace slot
constexpr uint32_t kPending = 1, kText = 2;
constexpr uint32_t kSlots = 128;
constexpr uint32_t kLastAsset = 9357;
// Each aging pass takes one off the count and releases the slot once it falls below zero, so a
// slot reserved at 4 and not used again goes 3, 2, 1, 0 and is released on the fifth pass.
constexpr int32_t kFresh = 4;

uint32_t slot_at(uint32_t n) { return data::img_cache_slots + slot::kBytes * n; }

// A linear scan that returns the first match. Free slots hold the key -1, so the reserve methods
// also call it with -1 to find room.
uint32_t find(const uint8_t* rdram, uint32_t key) {
    for (uint32_t n = 0; n < kSlots; ++n)
        if (rdram_read_u32(rdram, slot_at(n) + slot::key) == key) return slot_at(n);
    return 0;
}

} // namespace

// Overwrites the slots without freeing what they hold, so it suits only a cache that owns nothing;
// img_cache_release_all is the one that gives memory back. The count is left alone because a
// reserve sets it.
void img_cache_init::body(uint8_t* rdram, RegisterContext*) {
    for (uint32_t n = 0; n < kSlots; ++n) {
        rdram_write_u32(rdram, slot_at(n) + slot::key, uint32_t(-1));
        rdram_write_u32(rdram, slot_at(n) + slot::data, 0);
        rdram_write_u32(rdram, slot_at(n) + slot::flags, 0);
    }
}

// (key) -> slot or 0
void img_cache_find::body(uint8_t* rdram, RegisterContext* ctx) {
    set_result_u32(ctx, find(rdram, gpr_u32(ctx, reg::a0)));
}

// (asset id) -> slot or 0
void img_cache_reserve_asset::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t id = gpr_u32(ctx, reg::a0);
    if (id == 0 || id > kLastAsset) {
        set_result_u32(ctx, 0);
        return;
    }
    uint32_t s = find(rdram, id);
    // An id that already has a slot gets that slot back unchanged, so a repeated request never
    // takes a second slot or restarts a load.
    if (s == 0) {
        s = find(rdram, uint32_t(-1));
        if (s != 0) {
            rdram_write_u32(rdram, s + slot::key, id);
            rdram_write_u32(rdram, s + slot::count, uint32_t(kFresh));
            // The pending flag marks a slot whose data is not there yet; img_cache_load_pending
            // looks for it and img_cache_get refuses the slot until it is cleared.
            rdram_write_u32(rdram, s + slot::flags, rdram_read_u32(rdram, s + slot::flags) | kPending);
        }
    }
    set_result_u32(ctx, s);
}

// (text word, text flags) -> slot or 0
void img_cache_reserve_text::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = gpr_u32(ctx, reg::a0), flags = gpr_u32(ctx, reg::a1) & 0xFFFF;
    const uint32_t record = call(rdram, ctx, game::text_image_get, {word, flags});
    if (record == 0) {
        set_result_u32(ctx, 0);
        return;
    }
    // Text slots are keyed by the address of their record, not by the text word, so the record has
    // to be fetched before the cache can be searched.
    uint32_t s = find(rdram, record);
    if (s == 0) {
        s = find(rdram, uint32_t(-1));
        if (s == 0) {
            // No slot: the record goes back at once rather than staying unowned.
            call(rdram, ctx, game::text_image_free, {record});
            set_result_u32(ctx, 0);
            return;
        }
        rdram_write_u32(rdram, s + slot::key, record);
        rdram_write_u32(rdram, s + slot::data, record);
        rdram_write_u32(rdram, s + slot::count, uint32_t(kFresh));
        // The record is usable at once, so no pending flag is set and img_cache_get can return a
        // text image on its first request.
        rdram_write_u32(rdram, s + slot::flags, rdram_read_u32(rdram, s + slot::flags) | kText);
    }
    set_result_u32(ctx, s);
}

// (image id, text flags) -> the ready image's data address, or 0
void img_cache_get::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t id = gpr_s32(ctx, reg::a0);
    const uint32_t flags = gpr_u32(ctx, reg::a1);
    // Must come before the sign test below, which would send -1 to the text library as a text
    // word.
    if (id == -1) {
        set_result_u32(ctx, 0);
        return;
    }
    const uint32_t s = id < 0 ? call(rdram, ctx, img_cache_reserve_text, {uint32_t(id), flags & 0xFFFF})
                              : call(rdram, ctx, img_cache_reserve_asset, {uint32_t(id)});
    // The first get of an asset reserves its slot and still returns 0. The reservation stays, so
    // asking again on later frames returns the data once the load has run.
    if (s == 0 || (rdram_read_u32(rdram, s + slot::flags) & kPending)) {
        set_result_u32(ctx, 0);
        return;
    }
    // Counts a use, which offsets the one that the next aging pass takes off: 4 becomes 5 here and
    // is back at 4 after the pass.
    rdram_write_u32(rdram, s + slot::count, rdram_read_u32(rdram, s + slot::count) + 1);
    set_result_u32(ctx, rdram_read_u32(rdram, s + slot::data));
}

// (slot)
void img_cache_release_slot::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = gpr_u32(ctx, reg::a0);
    const int32_t key = rdram_read_s32(rdram, s + slot::key);
    const uint32_t data = rdram_read_u32(rdram, s + slot::data);
    // The key's sign tells the owner: text records go back to the text library, loaded assets to
    // the heap. A pending asset has no block to free. The free key -1 is negative too, so callers
    // must pass an occupied slot.
    if (key < 0)
        call(rdram, ctx, game::text_image_free, {data});
    else if (!(rdram_read_u32(rdram, s + slot::flags) & kPending))
        call(rdram, ctx, game::heap_free, {data});
    rdram_write_u32(rdram, s + slot::key, uint32_t(-1));
    rdram_write_u32(rdram, s + slot::flags, 0);
    rdram_write_u32(rdram, s + slot::data, 0);
}

// (key)
void img_cache_release_id::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = find(rdram, gpr_u32(ctx, reg::a0));
    if (s != 0) call(rdram, ctx, img_cache_release_slot, {s});
}

void img_cache_release_all::body(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t n = 0; n < kSlots; ++n)
        if (rdram_read_s32(rdram, slot_at(n) + slot::key) != -1) call(rdram, ctx, img_cache_release_slot, {slot_at(n)});
}

void img_cache_age::body(uint8_t* rdram, RegisterContext* ctx) {
    for (uint32_t n = 0; n < kSlots; ++n) {
        const uint32_t s = slot_at(n);
        if (rdram_read_s32(rdram, s + slot::key) == -1) continue;
        int32_t count = rdram_read_s32(rdram, s + slot::count) - 1;
        // However often an image was fetched, the count falls back to 4, so heavy use in one frame
        // does not keep it longer than light use: ten gets on a fresh slot make 14, then 13 here,
        // then 4.
        if (count >= 5) count = kFresh;
        rdram_write_u32(rdram, s + slot::count, uint32_t(count));
        if (count < 0) call(rdram, ctx, img_cache_release_slot, {s});
    }
    call(rdram, ctx, game::text_image_sweep, {});
}

void img_cache_load_pending::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x18 + asset_rec::kBytes);
    const uint32_t info = frame.at(0x18);
    for (uint32_t n = 0; n < kSlots; ++n) {
        const uint32_t s = slot_at(n);
        if (rdram_read_s32(rdram, s + slot::key) == -1 || !(rdram_read_u32(rdram, s + slot::flags) & kPending))
            continue;
        const uint32_t index = rdram_read_u16(rdram, s + slot::index);
        call(rdram, ctx, game::asset_info, {info, index});
        // The block's size comes from the record that asset_info has just filled, so the two calls
        // cannot change places.
        const uint32_t block = call(rdram, ctx, game::heap_alloc, {rdram_read_u32(rdram, info + asset_rec::size)});
        rdram_write_u32(rdram, s + slot::data, block);
        // No room: the slot stays pending and is tried again at the next pass.
        if (block == 0) continue;
        call(rdram, ctx, game::asset_load, {info, index, block});
        // Cleared last, after the load: from here on img_cache_get hands out the block, and a
        // release frees it.
        rdram_write_u32(rdram, s + slot::flags, rdram_read_u32(rdram, s + slot::flags) & ~kPending);
    }
}

} // namespace frontend
