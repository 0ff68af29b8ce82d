/*
 * Checks the bookkeeping of TextureMap on plain Texture objects, without a device. Textures are
 * added under a hash, looked up with a frame number that also counts as their last use, and
 * evicted by how long they have been idle. Further tests attach replacement pictures to slots and
 * follow the scale, versions and reference counts that result. Frame numbers are passed in by hand
 * and must be read in order, since each eviction depends on the uses before it.
 */
#include <gtest/gtest.h>

#include "textures/texture.hpp"
#include "textures/texture_map.hpp"

namespace Prism {
namespace {

Texture* native(uint32_t width, uint32_t height) {
    auto* t = new Texture();
    t->width = width;
    t->height = height;
    return t;
}

// The byte count is what the replacement map adds to its used total while the picture is shown.
Texture* picture(uint32_t width, uint32_t height, uint32_t mipLevels, uint64_t bytes) {
    Texture* t = native(width, height);
    t->mipLevels = mipLevels;
    t->memorySize = bytes;
    return t;
}

// The starting values differ from what a miss has to return, so a lookup that leaves slot,
// hasReplacement or found's companions untouched shows up: slot 99 must become 0 and
// hasReplacement must become false.
struct Use {
    bool found = false;
    uint32_t slot = 99;
    float2 scale;
    std::array<float, 3> dimensions{};
    bool hasReplacement = true, hasMipmaps = true, halfShift = true;
};

// A lookup is not read-only: it refreshes the texture's last-use frame and its place in the access
// order, which later evictions depend on.
Use use(TextureMap& map, uint64_t hash, uint64_t frame) {
    Use u;
    u.found = map.use(hash, frame, u.slot, u.scale, u.dimensions, u.hasReplacement, u.hasMipmaps, u.halfShift);
    return u;
}

// The idle limit is the age at last use, last use minus creation, kept between 8 and 128 frames;
// eviction happens once the idle time reaches it. Created at 100 and last used at 109, the age is
// 9: frame 117 is 8 idle frames and keeps it, frame 118 is 9 and evicts it.
TEST(TextureMap, IdleTimeDependsOnHowLongTheTextureLived) {
    struct Case {
        uint64_t created, lastUse, evictAt;
        bool evicted;
    };
    const Case cases[] = {
        {100, 103, 110, false}, {100, 103, 111, true}, // age 3: 8 idle frames
        {100, 108, 115, false}, {100, 108, 116, true}, // age 8: still 8
        {100, 109, 117, false}, {100, 109, 118, true}, // age 9: 9 idle frames
        {0, 1000, 1127, false}, {0, 1000, 1128, true}, // capped at 128
        {50, 50, 57, false},    {50, 50, 58, true},    // never used after creation
    };
    for (const Case& c : cases) {
        TextureMap map;
        map.add(7, c.created, native(4, 4));
        // Without a lookup the creation frame itself has to serve as the last use.
        if (c.lastUse != c.created) {
            ASSERT_TRUE(use(map, 7, c.lastUse).found);
        }
        std::vector<uint64_t> evicted;
        EXPECT_EQ(map.evict(c.evictAt, evicted), c.evicted) << c.created << " " << c.lastUse << " " << c.evictAt;
        EXPECT_EQ(evicted, c.evicted ? std::vector<uint64_t>{7} : std::vector<uint64_t>{});
        EXPECT_EQ(map.hashMap.count(7), c.evicted ? 0u : 1u);
        // An evicted texture leaves the hash map but is kept on this list.
        EXPECT_EQ(map.evictedTextures.size(), c.evicted ? 1u : 0u);
    }
    TextureMap empty;
    // Filled beforehand to show that evict empties the output list even when it has nothing to
    // evict.
    std::vector<uint64_t> evicted = {1};
    EXPECT_FALSE(empty.evict(500, evicted));
    EXPECT_TRUE(evicted.empty());
}

TEST(TextureMap, EvictionWalksFromTheLeastRecentlyUsedAndReusesSlotsLastInFirstOut) {
    TextureMap map;
    // Hashes 1 to 4 take slots 0 to 3, so a slot is its hash minus one until the eviction below.
    for (uint64_t hash = 1; hash <= 4; ++hash) map.add(hash, 0, native(8, 8));
    EXPECT_EQ(map.globalVersion, 4u);
    // 2 is used in frame 20, the others are left idle since frame 0.
    use(map, 2, 20);
    std::vector<uint64_t> evicted;
    ASSERT_TRUE(map.evict(20, evicted));
    EXPECT_EQ(evicted, (std::vector<uint64_t>{1, 3, 4}));
    EXPECT_EQ(map.freeSlots, (std::vector<uint32_t>{0, 2, 3}));
    EXPECT_EQ(map.accessList.size(), 1u);
    // Freed slots come back in reverse order of freeing; their versions keep counting.
    map.add(10, 21, native(2, 2));
    map.add(11, 21, native(2, 2));
    EXPECT_EQ(map.hashMap.at(10), 3u);
    EXPECT_EQ(map.hashMap.at(11), 2u);
    // Slot 3 has now been filled twice, first by hash 4 and then by hash 10.
    EXPECT_EQ(map.versions[3], 2u);
    // Slot 0 is still free, and a free slot keeps no hash, texture or place in the access list.
    EXPECT_EQ(map.hashes[0], 0u);
    EXPECT_EQ(map.textures[0], nullptr);
    EXPECT_EQ(map.accessIterators[0], map.accessList.end());
    const Use u = use(map, 10, 22);
    EXPECT_EQ(u.slot, 3u);
    EXPECT_EQ(u.dimensions, (std::array<float, 3>{2, 2, 1}));
}

TEST(TextureMap, ReplacementsScaleDimensionsAndFlags) {
    TextureMap map;
    map.add(5, 0, native(32, 16));
    Texture* big = picture(128, 32, 6, 1000);
    map.replacementMap.addLoadedTexture(big, 0, "big.dds", false);
    map.replace(5, big, true, false);
    Use u = use(map, 5, 1);
    EXPECT_TRUE(u.found);
    EXPECT_TRUE(u.hasReplacement);
    // The scale is replacement size over own size: 128 / 32 = 4 and 32 / 16 = 2. The third
    // dimension is the mip level count.
    EXPECT_FLOAT_EQ(u.scale.x, 4.0f);
    EXPECT_FLOAT_EQ(u.scale.y, 2.0f);
    EXPECT_EQ(u.dimensions, (std::array<float, 3>{128, 32, 6}));
    EXPECT_TRUE(u.hasMipmaps);
    EXPECT_TRUE(u.halfShift);
    const uint32_t version = map.versions[0], global = map.globalVersion;
    // The same replacement again changes the half-shift flag only.
    map.replace(5, big, false, false);
    EXPECT_EQ(map.versions[0], version);
    EXPECT_EQ(map.globalVersion, global);
    EXPECT_FALSE(use(map, 5, 2).halfShift);
    // Turned off, the slot shows its own texture.
    map.replacementMapEnabled = false;
    u = use(map, 5, 3);
    EXPECT_FALSE(u.hasReplacement);
    EXPECT_EQ(u.dimensions, (std::array<float, 3>{32, 16, 1}));
    EXPECT_FLOAT_EQ(u.scale.x, 1.0f);
    // Unknown hashes and replacing them.
    map.replace(6, big, true, true);
    u = use(map, 6, 3);
    EXPECT_FALSE(u.found);
    EXPECT_EQ(u.slot, 0u);
    EXPECT_FLOAT_EQ(u.scale.x, 1.0f);
    EXPECT_FLOAT_EQ(u.scale.y, 1.0f);
    EXPECT_FALSE(u.hasReplacement);
}

TEST(TextureMap, SlotsHoldReferencesOnTheEvictablePicturesTheyShow) {
    TextureMap map;
    ReplacementMap& replacements = map.replacementMap;
    map.add(1, 0, native(8, 8));
    map.add(2, 0, native(8, 8));
    Texture* shared = picture(16, 16, 1, 100);
    replacements.addLoadedTexture(shared, 0, "a.png", true);
    map.replace(1, shared, false, true);
    // Not asked to take a reference, but the picture is evictable: it takes one all the same.
    map.replace(2, shared, false, false);
    const LoadedTextureEntry& entry = *replacements.loadedTextureReverseMap.at(shared);
    EXPECT_EQ(entry.references, 2u);
    EXPECT_TRUE(replacements.unusedTextureList.empty());
    // Two slots show the picture, yet its 100 bytes are counted once.
    EXPECT_EQ(replacements.usedTextureBytes, 100u);

    // This keeps hash 2 alive at frame 30, while hash 1 has been idle for 30 frames and goes,
    // giving back its reference.
    use(map, 2, 30);
    std::vector<uint64_t> evicted;
    map.evict(30, evicted);
    EXPECT_EQ(evicted, std::vector<uint64_t>{1});
    EXPECT_EQ(entry.references, 1u);
    EXPECT_TRUE(replacements.unusedTextureList.empty());
    // A budget of 0 cannot take a picture that is still shown.
    std::vector<Texture*> deletions;
    replacements.evict(deletions);
    EXPECT_TRUE(deletions.empty());

    // Hash 2 was 30 frames old at its last use, so 170 idle frames are well past its limit. Its
    // reference was the last one, which moves the picture to the unused list and takes its bytes
    // off the total.
    map.evict(200, evicted);
    EXPECT_EQ(evicted, std::vector<uint64_t>{2});
    EXPECT_EQ(entry.references, 0u);
    EXPECT_EQ(replacements.unusedTextureList.front(), shared);
    EXPECT_EQ(replacements.usedTextureBytes, 0u);
    replacements.evict(deletions);
    EXPECT_EQ(deletions, std::vector<Texture*>{shared});
    // evict only hands the pointer over in deletions; the caller has to free it.
    delete shared;
}

TEST(TextureMap, ClearingReplacementsReleasesEverySlot) {
    TextureMap map;
    map.add(1, 0, native(8, 8));
    Texture* shown = picture(16, 16, 1, 64);
    map.replacementMap.addLoadedTexture(shown, 0, "a.png", true);
    map.replace(1, shown, true, true);
    map.clearReplacements();
    EXPECT_FALSE(use(map, 1, 1).hasReplacement);
    // The picture stays loaded with no references; clearing detaches it from the slots without
    // unloading it.
    EXPECT_EQ(map.replacementMap.loadedTextureReverseMap.at(shown)->references, 0u);
    EXPECT_FALSE(map.referencedReplacementFlags[0]);
}

} // namespace
} // namespace Prism
