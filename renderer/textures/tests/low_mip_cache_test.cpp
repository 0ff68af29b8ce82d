/*
 * Builds low-mip cache files in memory and checks what the parser and the GPU loader make of them.
 * appendEntry serialises a CacheEntry, and a test spoils single fields of a good one to get its
 * bad cases. The LowMipCacheFile tests look at the parser's offsets and refusals without a device;
 * the LowMipCacheTest ones load through a worker's command list and read textures back. A damaged
 * file is refused whole, while a well-formed entry that cannot be used is merely skipped.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "gpu_fixture.hpp"
#include "texture_files.hpp"
#include "textures/low_mip_cache.hpp"

namespace Prism {
namespace {

using namespace facet;

// sizes and pitches hold one number per mip and must be equally long, because the header stores
// only the count of sizes.
struct CacheEntry {
    uint32_t magic = LowMipCacheMagic, version = 3, width = 8, height = 8, format = 71;
    std::vector<uint32_t> sizes, pitches;
    std::string path;
};

// Appends an entry; mip j's bytes are a pattern seeded by the entry's path and j.
void appendEntry(std::vector<uint8_t>& file, const CacheEntry& e, std::vector<std::vector<uint8_t>>* mips = nullptr) {
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) file.push_back(uint8_t(v >> (8 * i)));
    };
    put(e.magic);
    put(e.version);
    put(e.width);
    put(e.height);
    put(e.format);
    put(uint32_t(e.sizes.size()));
    put(uint32_t(e.path.size()));
    for (uint32_t s : e.sizes) put(s);
    for (uint32_t p : e.pitches) put(p);
    file.insert(file.end(), e.path.begin(), e.path.end());
    for (size_t j = 0; j < e.sizes.size(); ++j) {
        // Pads to the next multiple of 512 counted from the start of the file: 69 becomes 512, and
        // a size already on a multiple stays.
        file.resize((file.size() + 511) / 512 * 512, 0);
        const auto bytes = test::patternBytes(e.sizes[j], uint32_t(e.path.size() * 31 + j));
        file.insert(file.end(), bytes.begin(), bytes.end());
        if (mips != nullptr) mips->push_back(bytes);
    }
}

// An 8x8 BC1 entry with its four levels (one block row of 16 bytes, then single blocks).
CacheEntry bc1Entry(const std::string& path) {
    CacheEntry e;
    e.path = path;
    // The top level is 2 x 2 blocks of 8 bytes, so two rows of 16 make 32. The 4 x 4, 2 x 2 and 1
    // x 1 levels take one whole block each, and the four levels add up to 56 bytes.
    e.sizes = {32, 8, 8, 8};
    e.pitches = {16, 8, 8, 8};
    return e;
}

TEST(LowMipCacheFile, EntriesAndTheirFileAlignedLevels) {
    std::vector<uint8_t> file;
    appendEntry(file, bc1Entry("tex\\a.dds"));
    CacheEntry rgba;
    rgba.format = 28;
    rgba.width = 2;
    rgba.height = 1;
    rgba.sizes = {8};
    rgba.pitches = {8};
    rgba.path = "b.png";
    const size_t second = file.size();
    appendEntry(file, rgba);
    std::vector<LowMipCacheEntry> entries;
    ASSERT_TRUE(parseLowMipCache(file.data(), file.size(), entries));
    ASSERT_EQ(entries.size(), 2u);
    // The backslash written above comes back as a forward slash.
    EXPECT_EQ(entries[0].path, "tex/a.dds");
    ASSERT_EQ(entries[0].levels.size(), 4u);
    EXPECT_EQ(entries[0].levels[0].offset, 512u);
    EXPECT_EQ(entries[0].levels[1].offset, 1024u);
    EXPECT_EQ(entries[0].levels[3].offset, 2048u);
    // The second entry starts right after the last level, unaligned; its level is aligned to
    // the file, not to the entry.
    EXPECT_EQ(second, 2048u + 8u);
    // 2056 plus 28 header bytes, 8 for one size and one pitch and 5 for the path is 2097, which
    // rounds up to 2560.
    EXPECT_EQ(entries[1].levels[0].offset, 2560u);
    EXPECT_EQ(file.size(), 2560u + 8u);
}

TEST(LowMipCacheFile, DamagedFilesAreRefusedWhole) {
    std::vector<uint8_t> good;
    appendEntry(good, bc1Entry("a"));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Puts an altered entry behind an intact one, so a refusal shows that the good first entry
    // does not save the file.
    auto withSecond = [&](auto change) {
        std::vector<uint8_t> f = good;
        CacheEntry e = bc1Entry("b");
        change(e);
        appendEntry(f, e);
        return f;
    };
    cases.push_back({"bad magic in the second entry", withSecond([](CacheEntry& e) { e.magic = 0x12345678; })});
    cases.push_back({"version 4", withSecond([](CacheEntry& e) { e.version = 4; })});
    cases.push_back({"cut inside the last level", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    cases.push_back({"cut inside a header", std::vector<uint8_t>(good.begin(), good.begin() + 20)});
    // Offsets used below, all in the first entry: 20 is the mip count, 24 the path length, 28 the
    // first level's size.
    auto patched = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> f = good;
        test::put32(f, at, v);
        return f;
    };
    cases.push_back({"mip count past the end", patched(20, 0x10000000)});
    // Added to the 60 bytes in front of the path, this length would wrap to 44 in 32 bits and seem
    // to fit.
    cases.push_back({"path length past the end", patched(24, 0xFFFFFFF0)});
    cases.push_back({"level size past the end", patched(28, 0xFFFFFFFF)});
    cases.push_back({"trailing bytes that are no entry", [&] {
                         std::vector<uint8_t> f = good;
                         f.push_back(0);
                         return f;
                     }()});
    for (const Case& c : cases) {
        std::vector<LowMipCacheEntry> entries;
        EXPECT_FALSE(parseLowMipCache(c.bytes.data(), c.bytes.size(), entries)) << c.name;
    }
}

class LowMipCacheTest : public test::TextureGpuTest {
protected:
    void TearDown() override {
        // Left alone, the buffers would live until the fixture is destroyed, which is after the
        // base TearDown has run; they have to go first.
        buffers.clear();
        TextureGpuTest::TearDown();
    }
    bool load(const std::vector<uint8_t>& file, LowMipCacheTextureMap& map, uint64_t& total) {
        // Declared outside the scope and then kept in buffers, so that the upload memory outlives
        // the commands recorded from it.
        std::unique_ptr<RenderBuffer> upload;
        bool ok;
        {
            RenderWorkerScope scope(worker.get());
            ok = loadLowMipCache(*renderDevice, *worker->commandList, file.data(), file.size(), upload, map, total);
        }
        if (upload) buffers.push_back(std::move(upload));
        return ok;
    }

    std::vector<std::unique_ptr<RenderBuffer>> buffers;
};

TEST_F(LowMipCacheTest, LevelsReadBackAsTheFileHoldsThem) {
    std::vector<uint8_t> file;
    std::vector<std::vector<uint8_t>> bcMips, rgbaMips;
    appendEntry(file, bc1Entry("a.dds"), &bcMips);
    CacheEntry rgba;
    rgba.format = 28;
    rgba.width = 3;
    rgba.height = 2;
    // Two rows 256 bytes apart: the first is padded to the pitch, the last holds just its 3 texels
    // of 4 bytes, giving 268.
    rgba.sizes = {256 + 12, 4};
    rgba.pitches = {256, 4};
    rgba.path = "b.png";
    appendEntry(file, rgba, &rgbaMips);
    LowMipCacheTextureMap map;
    // Starts above zero to show that the loader adds to the total instead of setting it: 5 + 56 +
    // 272 = 333.
    uint64_t total = 5;
    ASSERT_TRUE(load(file, map, total));
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(total, 5u + 56u + 272u);
    Texture& bc = *map.at("a.dds").texture;
    EXPECT_FALSE(map.at("a.dds").readyForSampling);
    EXPECT_EQ(bc.format, RenderFormat::BC1_UNORM);
    EXPECT_EQ(bc.mipLevels, 4u);
    EXPECT_EQ(bc.memorySize, 56u);
    // Row pitch 16 with 8-byte blocks: two blocks, 8 texels per row.
    EXPECT_EQ(readLevel(bc, 0, 8, 8), bcMips[0]);
    EXPECT_EQ(readLevel(bc, 3, 1, 1), bcMips[3]);
    Texture& plain = *map.at("b.png").texture;
    // Read-back rows are tightly packed, so the padding, bytes 12 to 255 of the level, is left
    // out.
    std::vector<uint8_t> want(rgbaMips[0].begin(), rgbaMips[0].begin() + 12);
    want.insert(want.end(), rgbaMips[0].begin() + 256, rgbaMips[0].begin() + 268);
    EXPECT_EQ(readLevel(plain, 0, 3, 2), want);
    EXPECT_EQ(readLevel(plain, 1, 1, 1), rgbaMips[1]);
}

TEST_F(LowMipCacheTest, PathsAlreadyHeldAndUnusableEntriesAreSkipped) {
    LowMipCacheTextureMap map;
    uint64_t total = 0;
    std::vector<uint8_t> later;
    appendEntry(later, bc1Entry("shared.dds"));
    ASSERT_TRUE(load(later, map, total));
    Texture* kept = map.at("shared.dds").texture.get();

    std::vector<uint8_t> earlier;
    appendEntry(earlier, bc1Entry("shared.dds"));
    CacheEntry noFormat = bc1Entry("yuy2.dds");
    noFormat.format = 107;
    appendEntry(earlier, noFormat);
    CacheEntry tooSmall = bc1Entry("small.dds");
    tooSmall.sizes = {16, 8, 8, 8}; // the top level needs two block rows of 16 bytes
    appendEntry(earlier, tooSmall);
    CacheEntry narrow = bc1Entry("narrow.dds");
    narrow.pitches = {8, 8, 8, 8}; // one block per row for an 8-texel level
    appendEntry(earlier, narrow);
    // Five levels, though an 8 x 8 picture has only four: 8, 4, 2 and 1.
    CacheEntry deep = bc1Entry("deep.dds");
    deep.sizes.push_back(8);
    deep.pitches.push_back(8);
    appendEntry(earlier, deep);
    appendEntry(earlier, bc1Entry("new.dds"));
    // Loading succeeds although new.dds is the only one of the six entries to be added; the total
    // grows by its 56 bytes alone.
    ASSERT_TRUE(load(earlier, map, total));
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("shared.dds").texture.get(), kept);
    EXPECT_EQ(map.count("new.dds"), 1u);
    EXPECT_EQ(total, 2u * 56u);

    // A damaged file adds nothing, not even its good entries.
    std::vector<uint8_t> damaged;
    appendEntry(damaged, bc1Entry("c.dds"));
    CacheEntry bad = bc1Entry("d.dds");
    bad.version = 9;
    appendEntry(damaged, bad);
    EXPECT_FALSE(load(damaged, map, total));
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(total, 2u * 56u);
}

} // namespace
} // namespace Prism
