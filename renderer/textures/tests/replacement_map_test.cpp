/*
 * Checks the bookkeeping of loaded replacement textures: which are in use, which may be evicted
 * and in what order, and how many bytes they hold. Textures are filed under a pack index and a
 * path, gain and lose references, and leave through a deletion list that the test itself has to
 * free. A table of scripted steps drives the eviction rules; further tests cover a path filed
 * twice, clearing, and the keys. The last test covers checkReplacement, which picks the pack that
 * answers for a hash.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "textures/replacement_map.hpp"
#include "textures/texture.hpp"
#include "textures/tmem_hash.hpp"

namespace Prism {
namespace {

// A script of operations on one replacement map, with the eviction order and counters it must
// give. Textures are named by letter; their size is given when they are filed.
struct Step {
    // The three ways of filing differ in two points: AddPreloaded makes a texture that eviction
    // may not take, and AddWithBudget lets the filing itself evict older ones.
    enum Op { Add, AddPreloaded, AddWithBudget, Ref, Unref, Evict } op;
    char name = 0;
    uint64_t bytes = 0;
};

struct BudgetCase {
    const char* name;
    uint64_t limit;
    std::vector<Step> steps;
    std::string evicted; // in order, over all evict steps
    // cached counts the bytes of the textures held, used the part of them that is referenced or
    // preloaded and so cannot be evicted.
    uint64_t cached, used;
};

// Eviction takes unreferenced textures, oldest first, until cached is at or below the limit: with
// four of 10 bytes and a limit of 25 it goes 40, 30, 20 and stops. Filing with a budget checks
// what was there before the new texture counts. With a limit of 15, b is filed while only 10 are
// held and nothing goes; c meets 20, so a goes, and the total ends at 20.
const BudgetCase budgetCases[] = {
    {"a budget of 0 evicts every unreferenced texture, oldest first",
     0,
     {{Step::Add, 'a', 10}, {Step::Add, 'b', 10}, {Step::Add, 'c', 10}, {Step::Ref, 'b'}, {Step::Evict}},
     "ac",
     10,
     10},
    {"within budget nothing goes", 30, {{Step::Add, 'a', 10}, {Step::Add, 'b', 20}, {Step::Evict}}, "", 30, 0},
    {"eviction stops once back within budget",
     25,
     {{Step::Add, 'a', 10}, {Step::Add, 'b', 10}, {Step::Add, 'c', 10}, {Step::Add, 'd', 10}, {Step::Evict}},
     "ab",
     20,
     0},
    {"the texture released last goes last",
     0,
     {{Step::Add, 'a', 5},
      {Step::Add, 'b', 5},
      {Step::Ref, 'a'},
      {Step::Ref, 'b'},
      {Step::Unref, 'b'},
      {Step::Unref, 'a'},
      {Step::Evict}},
     "ba",
     0,
     0},
    {"two references need two releases",
     0,
     {{Step::Add, 'a', 5}, {Step::Ref, 'a'}, {Step::Ref, 'a'}, {Step::Unref, 'a'}, {Step::Evict}},
     "",
     5,
     5},
    {"a release without a reference changes nothing",
     100,
     {{Step::Add, 'a', 5}, {Step::Unref, 'a'}, {Step::Ref, 'a'}, {Step::Evict}},
     "",
     5,
     5},
    {"preloaded textures are never evicted",
     0,
     {{Step::AddPreloaded, 'p', 50}, {Step::Add, 'a', 5}, {Step::Evict}},
     "a",
     50,
     50},
    {"referenced textures may hold the map over budget",
     10,
     {{Step::Add, 'a', 20}, {Step::Ref, 'a'}, {Step::Add, 'b', 20}, {Step::Evict}},
     "b",
     20,
     20},
    {"filing with the budget applied keeps at most the new texture over it",
     15,
     {{Step::AddWithBudget, 'a', 10}, {Step::AddWithBudget, 'b', 10}, {Step::AddWithBudget, 'c', 10}},
     "a",
     20,
     0},
    {"filing with the budget spares the new texture even when it alone is over",
     3,
     {{Step::AddWithBudget, 'a', 4}, {Step::AddWithBudget, 'b', 50}},
     "a",
     50,
     0},
    {"filing with the budget passes over textures in use",
     10,
     {{Step::AddWithBudget, 'a', 10}, {Step::Ref, 'a'}, {Step::AddWithBudget, 'b', 10}, {Step::AddWithBudget, 'c', 10}},
     "b",
     20,
     10},
};

TEST(ReplacementMap, EvictionOrderAndBudget) {
    for (const BudgetCase& c : budgetCases) {
        SCOPED_TRACE(c.name);
        ReplacementMap map;
        map.cachedTextureBytesLimit = c.limit;
        // Requested paths are kept per pack; the steps insert into pack 0, so its set has to exist
        // first.
        map.requestedPaths.resize(1);
        std::map<char, Texture*> textures;
        // Maps addresses back to letters for the eviction record. An address reused after a delete
        // gets its new letter when the next texture is filed.
        std::map<const Texture*, char> names;
        std::string evicted;
        std::vector<Texture*> deletions;
        for (const Step& s : c.steps) {
            const std::string path(1, s.name);
            switch (s.op) {
            case Step::Add:
            case Step::AddPreloaded:
            case Step::AddWithBudget: {
                auto* t = new Texture();
                t->memorySize = s.bytes;
                textures[s.name] = t;
                names[t] = s.name;
                map.requestedPaths[0].insert(path);
                // addLoadedTexture does not count the bytes of a preloaded texture, so the caller
                // adds them to both counters. They stay in used, which matches the 50 and 50
                // expected in the table.
                if (s.op == Step::AddPreloaded) {
                    map.usedTextureBytes += s.bytes;
                    map.cachedTextureBytes += s.bytes;
                }
                // The flag says whether references and eviction apply to the texture. A null list
                // means filing without evicting.
                map.addLoadedTexture(t, 0, path, s.op != Step::AddPreloaded,
                                     s.op == Step::AddWithBudget ? &deletions : nullptr);
                break;
            }
            case Step::Ref: map.addReference(textures[s.name]); break;
            case Step::Unref: map.removeReference(textures[s.name]); break;
            case Step::Evict: map.evict(deletions); break;
            }
            if (s.op == Step::AddWithBudget) {
                // Over the budget only by textures in use and the one filed last.
                EXPECT_LE(map.cachedTextureBytes - map.usedTextureBytes - s.bytes, c.limit);
            }
            {
                for (Texture* t : deletions) {
                    evicted += names[t];
                    // Eviction has to forget the request as well as the texture, or the path would
                    // still pass for requested although nothing is loaded.
                    EXPECT_EQ(map.requestedPaths[0].count(std::string(1, names[t])), 0u);
                    EXPECT_EQ(map.getLoadedTexture(0, std::string(1, names[t])), nullptr);
                    delete t;
                }
                // The pointers were just deleted; left in the list, they would be deleted again
                // after the next step.
                deletions.clear();
            }
        }
        EXPECT_EQ(evicted, c.evicted);
        EXPECT_EQ(map.cachedTextureBytes, c.cached);
        EXPECT_EQ(map.usedTextureBytes, c.used);
    }
}

TEST(ReplacementMap, FilingAPathAgainKeepsTheShownCopyUntilItIsReleased) {
    ReplacementMap map;
    map.requestedPaths.resize(1);
    map.requestedPaths[0].insert("a.png");
    auto* first = new Texture();
    first->memorySize = 10;
    auto* second = new Texture();
    second->memorySize = 30;
    map.addLoadedTexture(first, 0, "a.png", true);
    map.addReference(first);
    map.addLoadedTexture(second, 0, "a.png", true);
    EXPECT_EQ(map.getLoadedTexture(0, "a.png"), second);
    // The newer copy answers for the path, but the older one is still referenced, so both count:
    // 10 + 30.
    EXPECT_EQ(map.cachedTextureBytes, 40u);
    std::vector<Texture*> deletions;
    // The limit is left at its default, which is low enough for the unreferenced second copy to
    // go. The path then has no texture at all; it does not fall back to the first copy.
    map.evict(deletions);
    EXPECT_EQ(deletions, std::vector<Texture*>{second});
    EXPECT_EQ(map.getLoadedTexture(0, "a.png"), nullptr);
    delete second;
    deletions.clear();
    // The first copy goes once its slot lets go, without touching the path's state again.
    map.requestedPaths[0].insert("a.png");
    map.removeReference(first);
    map.evict(deletions);
    EXPECT_EQ(deletions, std::vector<Texture*>{first});
    EXPECT_EQ(map.requestedPaths[0].count("a.png"), 1u);
    EXPECT_EQ(map.cachedTextureBytes, 0u);
    delete first;
}

TEST(ReplacementMap, ClearHandsOverEveryTextureAndZeroesTheCounters) {
    ReplacementMap map;
    map.cachedTextureBytesLimit = 1000;
    auto* a = new Texture();
    a->memorySize = 8;
    auto* preloaded = new Texture();
    preloaded->memorySize = 16;
    map.addLoadedTexture(a, 0, "a", true);
    map.addLoadedTexture(preloaded, 1, "p", false);
    map.usedTextureBytes += 16;
    map.cachedTextureBytes += 16;
    map.addReference(a);
    // The low mip cache owns its texture through a unique_ptr, so clear has to release that
    // ownership when it hands the pointer over. The raw pointer is fetched beforehand for the
    // comparison.
    map.lowMipCacheTextures["low"] = LowMipCacheTexture{std::make_unique<Texture>(), false};
    Texture* low = map.lowMipCacheTextures["low"].texture.get();
    map.hashVersions = {4, 5};
    map.pendingPaths.resize(2);
    map.editable = true;
    std::vector<Texture*> deletions;
    map.clear(deletions);
    // All three are handed over: the referenced one, the preloaded one and the low mip one.
    // References do not hold a texture back here.
    EXPECT_EQ(deletions.size(), 3u);
    for (Texture* t : {a, preloaded, low}) EXPECT_NE(std::find(deletions.begin(), deletions.end(), t), deletions.end());
    EXPECT_EQ(map.usedTextureBytes, 0u);
    EXPECT_EQ(map.cachedTextureBytes, 0u);
    EXPECT_TRUE(map.loadedTextureMap.empty() && map.loadedTextureReverseMap.empty() && map.unusedTextureList.empty());
    EXPECT_TRUE(map.lowMipCacheTextures.empty() && map.hashVersions.empty() && map.pendingPaths.empty());
    EXPECT_FALSE(map.editable);
    // The budget is a setting, not part of the loaded state, and survives the clearing.
    EXPECT_EQ(map.cachedTextureBytesLimit, 1000u);
    for (Texture* t : deletions) delete t;
}

TEST(ReplacementMap, KeysAreTheDigestOfPackIndexAndPath) {
    EXPECT_NE(loadedTextureKey(0, "a.png"), loadedTextureKey(1, "a.png"));
    EXPECT_NE(loadedTextureKey(0, "a.png"), loadedTextureKey(0, "b.png"));
    EXPECT_EQ(loadedTextureKey(2, "x"), loadedTextureKey(2, std::string("x")));
}

TEST(ReplacementCheck, LaterPacksWinInTheirOwnHashVersion) {
    std::vector<uint8_t> tmem(4096);
    for (size_t i = 0; i < tmem.size(); ++i) tmem[i] = uint8_t(i * 7 + 3);
    TileDescriptor tile;
    tile.siz = 2;
    tile.line = 4;
    const uint64_t current = 0x1111;
    const uint64_t v4 = hashTMEM(tmem.data(), tile, 16, 8, 0, 4);
    // If both hashes were equal, the cases could not show which version a pack was asked with.
    ASSERT_NE(v4, current);

    auto pathFor = [](uint32_t pack, const char* path) {
        ReplacementResolvedPath p;
        p.packIndex = pack;
        p.relativePath = path;
        return p;
    };
    ReplacementMap map;
    // One version per pack, while hashVersions lists each version in use once. Pack 1 files its
    // entry under the version 4 hash, the others under the current one.
    map.packHashVersions = {5, 4, 5};
    map.hashVersions = {4, 5};
    map.resolvedPathMaps.resize(3);
    map.resolvedPathMaps[0][current] = pathFor(0, "first.png");
    map.resolvedPathMaps[1][v4] = pathFor(1, "old-hash.png");

    struct Case {
        const char* name;
        bool decodeTMEM;
        uint64_t filter;
        bool withThirdPack;
        const char* expected; // null: nothing
    };
    // Packs are asked from the last to the first, each with the hash of its own version. Without
    // TMEM bytes no version 4 hash can be computed, so pack 1 is asked for 0x1111, has nothing,
    // and pack 0 answers. With 0x1111 as the filter, pack 1 is passed over because its hash is v4;
    // with v4 as the filter, the third pack is.
    const Case cases[] = {
        {"the version-4 pack finds it by its version-4 hash", true, 0, false, "old-hash.png"},
        {"without TMEM bytes every pack is asked for the current hash", false, 0, false, "first.png"},
        {"the last pack in the list holding it wins", true, 0, true, "third.png"},
        {"a filter skips packs whose hash differs", true, current, false, "first.png"},
        {"a filter matching the version-4 hash", true, v4, true, "old-hash.png"},
        {"a filter nobody has", true, 0x9999, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The map is shared by the rows, so the third pack's entry from the row before has to go.
        map.resolvedPathMaps[2].clear();
        if (c.withThirdPack) map.resolvedPathMaps[2][current] = pathFor(2, "third.png");
        std::vector<ReplacementResolvedPath> out;
        checkReplacement(map, current, 16, 8, 0, tile, tmem, c.decodeTMEM, out, c.filter);
        if (c.expected == nullptr) {
            EXPECT_TRUE(out.empty());
        } else {
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0].relativePath, c.expected);
        }
    }
    ReplacementMap none;
    std::vector<ReplacementResolvedPath> out;
    checkReplacement(none, current, 16, 8, 0, tile, tmem, true, out, 0);
    EXPECT_TRUE(out.empty());
}

} // namespace
} // namespace Prism
