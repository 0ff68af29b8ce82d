// Texture registration (one upload per hash, hashes of raw TMEM ranges) and texture dumps: the
// files written, their RDRAM ranges kept inside RDRAM, and a dump's name found again by a pack.
#include "textures/texture_registry.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>
#include <xxhash.h>

#include "gpu_fixture.hpp"
#include "prism/dl/state.hpp"
#include "temp_dir.hpp"
#include "texture_files.hpp"
#include "textures/texture_cache.hpp"
#include "textures/tmem_hash.hpp"

namespace Prism::test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, not an error, so a missing dump shows up as
// a failed comparison or parse.
std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Joins a registry to a real cache with its own direct and copy workers, and to a State whose 4
// KiB of RDRAM and whole TMEM hold repeatable patterns. Tests register textures from that memory,
// then inspect the cache's map or the files in the temporary folder.
class TextureRegistryTest : public TextureGpuTest {
protected:
    void SetUp() override {
        TextureGpuTest::SetUp();
        directWorker =
            std::make_unique<RenderWorker>(renderDevice, "Texture Direct", facet::RenderCommandListType::DIRECT);
        copyWorker = std::make_unique<RenderWorker>(renderDevice, "Texture Copy", facet::RenderCommandListType::COPY);
        cache = std::make_unique<TextureCache>(directWorker.get(), copyWorker.get(), 1, nullptr);
        cache->setReplacementMemoryBudget(64ull << 20);
        rdram = patternBytes(0x1000, 42);
        state = std::make_unique<State>(
            rdram.data(), &mi, [](State*) {}, uint32_t(rdram.size()));
        // Another seed than RDRAM's, so bytes taken from the wrong memory do not match by chance.
        const std::vector<uint8_t> tmem = patternBytes(RDP::kTMEMSize, 7);
        std::memcpy(state->rdp->TMEM, tmem.data(), tmem.size());
    }
    // The cache was given raw pointers to both workers, so it goes first; the workers in turn were
    // made from the device and must go before the base class tears down.
    void TearDown() override {
        cache.reset();
        copyWorker.reset();
        directWorker.reset();
        TextureGpuTest::TearDown();
    }

    // Waits until pending uploads are filed, then counts the live textures and those on the
    // evicted list. A second copy of one hash therefore raises the count although the hash map has
    // a single entry for it.
    size_t filedTextures() {
        cache->waitForUploadQueue();
        std::lock_guard lock(cache->textureMapMutex);
        return cache->textureMap.hashMap.size() + cache->textureMap.evictedTextures.size();
    }

    std::unique_ptr<RenderWorker> directWorker, copyWorker;
    std::unique_ptr<TextureCache> cache;
    // State is given pointers to rdram and mi. Being declared after them, it is destroyed before
    // them.
    std::vector<uint8_t> rdram;
    uint32_t mi = 0;
    std::unique_ptr<State> state;
    TextureRegistry registry;
    TempDir dir;
};

TEST_F(TextureRegistryTest, EachHashIsUploadedOnceUntilForgotten) {
    cache->holdDeletions(); // a second copy of a hash stays countable on the deletion list
    // The second call with the same hash must not reach the cache, so the count stays at 1.
    registry.registerHash(*state, *cache, 1, 4, 4, 0x77);
    registry.registerHash(*state, *cache, 1, 4, 4, 0x77);
    EXPECT_EQ(filedTextures(), 1u);
    registry.forgetHashes({0x77});
    registry.registerHash(*state, *cache, 2, 4, 4, 0x77);
    // Asked again: the cache receives it a second time (and keeps its first copy).
    EXPECT_EQ(filedTextures(), 2u);

    // The start and length are part of a raw range's hash; a range past TMEM is cut, not read.
    const uint8_t* tmem = state->rdp->TMEM;
    // Rebuilds the expected hash: the bytes really available in TMEM, followed by start and length
    // as 16-bit values, low byte first.
    auto reference = [&](uint16_t start, uint16_t length, uint32_t available) {
        std::vector<uint8_t> bytes(tmem + start, tmem + start + available);
        bytes.insert(bytes.end(), {uint8_t(start), uint8_t(start >> 8), uint8_t(length), uint8_t(length >> 8)});
        return XXH3_64bits(bytes.data(), bytes.size());
    };
    const TileDescriptor tile;
    EXPECT_EQ(registry.registerRawTMEM(*state, tile, *cache, 3, 0, 256, 0, 0, 0), reference(0, 256, 256));
    EXPECT_EQ(registry.registerRawTMEM(*state, tile, *cache, 3, 8, 256, 0, 0, 0), reference(8, 256, 256));
    // 3968 + 256 passes the 4096 bytes of TMEM, so only 128 bytes are hashed, while the length
    // mixed in stays 256.
    EXPECT_EQ(registry.registerRawTMEM(*state, tile, *cache, 3, 3968, 256, 0, 0, 0), reference(3968, 256, 128));
    // Two copies of 0x77 and three raw ranges.
    EXPECT_EQ(filedTextures(), 5u);
}

TEST_F(TextureRegistryTest, DumpWritesTheTextureItsSourcesAndPaletteOnce) {
    state->textureDumpFolder = dir.path().u16string();
    TileDescriptor tile;
    tile.fmt = 2;
    tile.siz = 1; // 8-bit: the palette is in slot 256
    tile.line = 2;
    tile.tmem = 40;
    // Filed under the tile's own tmem value, 40, which is how the dump finds the load that
    // supplied the texels.
    LoadOperation& load = state->rdp->tmemLoadOperations[40];
    load.type = LoadOperation::Tile;
    load.texture = {0x100, 0, 2, 16};
    load.tile.uls = 0;
    // Tile coordinates carry two fraction bits, so 1 << 2 is row 1 and 3 << 2 is row 3; the JSON
    // keeps the raw value 12.
    load.tile.ult = 1 << 2;
    load.tile.lrt = 3 << 2;
    LoadOperation& palette = state->rdp->tmemLoadOperations[256];
    palette.type = LoadOperation::TLUT;
    palette.texture = {0xFC0, 0, 2, 16}; // reaches past the 4 KiB of RDRAM: cut at its end
    palette.tile.lrs = 15 << 2;

    const uint64_t hash = registry.registerTile(*state, tile, *cache, 1, 8, 2, 0x8000);
    // Files are named by 16 hex digits and the hash version, the same 5 that is passed to hashTMEM
    // below.
    const fs::path base = dir.path() / formatString("%016llx.v5", (unsigned long long)hash);
    EXPECT_EQ(hash, hashTMEM(state->rdp->TMEM, tile, 8, 2, 0x8000, 5));
    // The whole TMEM is written, not just the part the tile covers.
    EXPECT_EQ(readBytes(base.string() + ".tmem"), std::vector<uint8_t>(state->rdp->TMEM, state->rdp->TMEM + 4096));
    // Rows 1 to 3 of a 16-texel 16-bit image: 32 bytes each, from 0x100 + 32.
    EXPECT_EQ(readBytes(base.string() + ".rice.rdram"),
              std::vector<uint8_t>(rdram.begin() + 0x120, rdram.begin() + 0x180));
    // From 0xFC0 to the end of RDRAM at 0x1000 leaves 64 bytes.
    EXPECT_EQ(readBytes(base.string() + ".rice.palette.rdram"),
              std::vector<uint8_t>(rdram.begin() + 0xFC0, rdram.end()));

    const auto rice = nlohmann::json::parse(readBytes(base.string() + ".rice.json"));
    EXPECT_EQ(rice["type"], "Tile");
    EXPECT_EQ(rice["texture"], (nlohmann::json{{"address", 0x100}, {"fmt", 0}, {"siz", 2}, {"width", 16}}));
    EXPECT_EQ(rice["tile"]["lrt"], 12);
    EXPECT_EQ(nlohmann::json::parse(readBytes(base.string() + ".rice.palette.json"))["type"], "TLUT");
    // Kept as raw bytes too, because the exact layout is checked below: four-space indentation and
    // a closing newline.
    const std::vector<uint8_t> tileText = readBytes(base.string() + ".tile.json");
    const auto tileJson = nlohmann::json::parse(tileText);
    EXPECT_EQ(tileJson["tlut"], "RGBA16");
    EXPECT_EQ(tileJson["width"], 8);
    EXPECT_EQ(tileJson["tile"]["tmem"], 40);
    EXPECT_EQ(std::string(tileText.begin(), tileText.end()), tileJson.dump(4) + "\n");

    // Once per hash, whatever the folder; raw textures without a size are never dumped.
    const fs::path second = dir.path() / "second";
    fs::create_directories(second);
    state->textureDumpFolder = second.u16string();
    // The registry remembers the hash, so a new folder does not make it dump the texture again.
    registry.registerTile(*state, tile, *cache, 2, 8, 2, 0x8000);
    registry.registerRawTMEM(*state, tile, *cache, 2, 0, 4096, 0, 4, 0);
    EXPECT_TRUE(fs::is_empty(second));
    state->textureDumpFolder.clear();
    // Without this the once-per-hash rule alone would keep the folder empty, and the cleared
    // folder setting would go untested.
    registry.dumpedHashes.clear();
    registry.registerTile(*state, tile, *cache, 3, 8, 2, 0x8000);
    EXPECT_TRUE(fs::is_empty(second));
}

// A pack author names a picture after a dump; the cache then shows it for that texture.
TEST_F(TextureRegistryTest, APackMadeFromADumpReplacesTheDumpedTexture) {
    const fs::path dumps = dir.path() / "dumps";
    fs::create_directories(dumps);
    state->textureDumpFolder = dumps.u16string();
    TileDescriptor tile;
    tile.siz = 2;
    tile.line = 2;
    registry.registerTile(*state, tile, *cache, 1, 4, 4, 0);
    state->textureDumpFolder.clear();

    const fs::path pack = dir.path() / "pack";
    ReplacementDatabase database;
    // 64 bytes are 4 x 4 pixels of four 8-bit channels, matching depth 8 and colour type 6 in the
    // PNG below.
    const std::vector<uint8_t> pixels = patternBytes(64, 5);
    for (const auto& file : fs::directory_iterator(dumps)) {
        const std::string name = file.path().filename().string();
        // One dump leaves several files with the same name stem; taking only the .tmem file gives
        // one database entry per texture.
        if (file.path().extension() != ".tmem") continue;
        // The dump's name is the hash the pack lists; its TMEM and tile give that hash again.
        const auto tileJson = nlohmann::json::parse(readBytes(dumps / (name.substr(0, 19) + ".tile.json")));
        // Only siz and line are copied back. The tile that was dumped set nothing else, so the
        // remaining defaults agree and the hash comes out the same.
        TileDescriptor dumped;
        dumped.siz = tileJson["tile"]["siz"];
        dumped.line = tileJson["tile"]["line"];
        const uint64_t hash = ReplacementDatabase::stringToHash(name.substr(0, 16));
        EXPECT_EQ(hashTMEM(readBytes(file.path()).data(), dumped, tileJson["width"], tileJson["height"], 0, 5), hash);
        ReplacementTexture texture;
        // The path is listed without an extension, while the picture is saved as .png.
        texture.path = name.substr(0, 16);
        texture.hashes.prism = name.substr(0, 16);
        texture.operation = ReplacementOperation::Stall;
        database.addReplacement(texture);
        const std::vector<uint8_t> png = makePNG(4, 4, 8, 6, pixels);
        fs::create_directories(pack);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the pack is loaded.
        std::ofstream(pack / (name.substr(0, 16) + ".png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    // Stops here if the dump wrote no TMEM file, since textures[0] is read below.
    ASSERT_EQ(database.textures.size(), 1u);
    std::ofstream(pack / ReplacementDatabaseFilename) << writeReplacementDatabase(database);
    ASSERT_TRUE(cache->loadReplacements({{pack, ""}}));
    // The dumped texture itself must be filed before useTexture can find its hash.
    cache->waitForUploadQueue();
    const uint64_t hash = ReplacementDatabase::stringToHash(database.textures[0].hashes.prism);
    ASSERT_TRUE(cache->hasReplacement(hash));
    Texture* picture = nullptr;
    // The picture may arrive some time after the pack is loaded, so the slot is polled: up to 5000
    // tries with 2 ms pauses, about 10 seconds, before the test gives up.
    for (int i = 0; i < 5000 && picture == nullptr; ++i) {
        uint32_t slot;
        ASSERT_TRUE(cache->useTexture(hash, 1, slot));
        std::lock_guard lock(cache->textureMapMutex);
        picture = cache->textureMap.replacementTextures[slot];
        if (picture == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_NE(picture, nullptr);
    // The pixels written into the PNG must come back unchanged from level 0 of the uploaded
    // picture.
    EXPECT_EQ(readLevel(*picture, 0, 4, 4), pixels);
}

} // namespace
} // namespace Prism::test
