// The display-list side's requests served by the cache: each hash once, and again after the
// cache evicted it.
#include "textures/cache_texture_requests.hpp"

#include <gtest/gtest.h>

#include "gpu_fixture.hpp"
#include "prism/dl/state.hpp"
#include "texture_files.hpp"
#include "textures/texture_cache.hpp"

namespace Prism::test {

// Walks one TMEM texture through request, use, eviction and a second request. The last number
// given to requests, uses and evictions is a rising count (1, 2, 200, 201, 202) by which idleness
// is judged.
TEST_F(TextureGpuTest, AnEvictedTextureIsRequestedAgainWhenNextUsed) {
    if (renderDevice == nullptr) GTEST_SKIP();
    auto copyWorker = std::make_unique<RenderWorker>(renderDevice, "Texture Copy", facet::RenderCommandListType::COPY);
    {
        // The cache takes bare pointers to the workers, so it must be destroyed at the end of this
        // block, before copyWorker is reset.
        TextureCache cache(worker.get(), copyWorker.get(), 0, nullptr);
        CacheTextureRequests requests(cache);
        std::vector<uint8_t> rdram(0x1000, 0);
        uint32_t mi = 0;
        State state(
            rdram.data(), &mi, [](State*) {}, uint32_t(rdram.size()));
        const std::vector<uint8_t> tmem = patternBytes(RDP::kTMEMSize, 3);
        std::memcpy(state.rdp->TMEM, tmem.data(), tmem.size());
        // Waits for the upload queue before taking the lock, so the count does not depend on how
        // far the uploads have got.
        auto filed = [&] {
            cache.waitForUploadQueue();
            std::lock_guard lock(cache.textureMapMutex);
            return cache.textureMap.hashMap.size();
        };

        const uint64_t hash = requests.requestTMEMArea(state, TileDescriptor{}, 0, 4096, 4, 4, 0, 1);
        EXPECT_EQ(requests.requestTMEMArea(state, TileDescriptor{}, 0, 4096, 4, 4, 0, 2), hash);
        EXPECT_EQ(filed(), 1u);
        uint32_t slot = 0;
        ASSERT_TRUE(cache.useTexture(hash, 2, slot));

        // Unused for longer than the idle bound: evicted, and the requests forget it.
        requests.evictTextures(200);
        EXPECT_EQ(requests.evictedTextures, std::vector<uint64_t>{hash});
        EXPECT_EQ(filed(), 0u);
        EXPECT_EQ(requests.requestTMEMArea(state, TileDescriptor{}, 0, 4096, 4, 4, 0, 201), hash);
        EXPECT_EQ(filed(), 1u);
        EXPECT_TRUE(cache.useTexture(hash, 201, slot));
        // A recent texture stays.
        requests.evictTextures(202);
        // Last used at 201, one count ago, against 198 counts (2 to 200) before the earlier
        // eviction. The list being empty shows that it holds the latest call's evictions and does
        // not accumulate.
        EXPECT_TRUE(requests.evictedTextures.empty());
        EXPECT_EQ(filed(), 1u);
    }
    copyWorker.reset();
}

} // namespace Prism::test
