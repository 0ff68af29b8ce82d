// The texture cache on lavapipe: uploads filed by the upload thread, replacements from folder
// packs loaded at once, preloaded or streamed, pack order, load failures, editing and saving.
#include "textures/texture_cache.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/resource.h>

#include "gpu_fixture.hpp"
#include "temp_dir.hpp"
#include "texture_files.hpp"
#include "textures/replacement_database.hpp"
#include "zip_builder.hpp"

namespace Prism::test {
namespace {

namespace fs = std::filesystem;

// A 4x4 RGBA picture whose texels all differ, seeded per picture.
std::vector<uint8_t> picturePixels(uint32_t seed) { return patternBytes(4 * 4 * 4, seed); }

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string readText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

struct PackEntry {
    uint64_t hash;
    std::string path; // without extension
    ReplacementOperation operation;
    uint32_t seed;
};

// A folder pack with one PNG per entry and its database.
void makePack(const fs::path& folder, const std::vector<PackEntry>& entries) {
    ReplacementDatabase database;
    for (const PackEntry& e : entries) {
        // The PNG holds 8 bits per channel in colour type 6, which is RGBA, so the decoded texels
        // can be compared byte for byte with picturePixels.
        writeFile(folder / (e.path + ".png"), makePNG(4, 4, 8, 6, picturePixels(e.seed)));
        ReplacementTexture texture;
        texture.path = e.path;
        texture.hashes.prism = ReplacementDatabase::hashToString(e.hash);
        texture.operation = e.operation;
        database.addReplacement(texture);
    }
    // The stream does not create folders; the folder exists because writeFile made it, so the list
    // needs at least one entry.
    std::ofstream(folder / ReplacementDatabaseFilename) << writeReplacementDatabase(database);
}

// Gives each test a cache with its own direct and copy workers, one stream worker, a budget of 64
// MiB and a temporary folder.
class TextureCacheTest : public TextureGpuTest {
protected:
    void SetUp() override {
        TextureGpuTest::SetUp();
        directWorker =
            std::make_unique<RenderWorker>(renderDevice, "Texture Direct", facet::RenderCommandListType::DIRECT);
        copyWorker = std::make_unique<RenderWorker>(renderDevice, "Texture Copy", facet::RenderCommandListType::COPY);
        cache = std::make_unique<TextureCache>(directWorker.get(), copyWorker.get(), 1, nullptr);
        cache->setReplacementMemoryBudget(64ull << 20);
    }
    void TearDown() override {
        // The cache holds plain pointers to both workers, so it has to go first. The workers in
        // turn were built on the device and go before the base class tears down.
        cache.reset();
        copyWorker.reset();
        directWorker.reset();
        TextureGpuTest::TearDown();
    }

    void upload(uint64_t hash, const std::vector<uint8_t>& bytes, uint64_t frame = 1) {
        cache->queueGPUUploadTMEM(hash, frame, bytes.data(), int32_t(bytes.size()), 4, 4, 0, TileDescriptor{}, false);
    }

    // Asking for the slot also counts as a use of the texture, always in frame 1. An unknown hash
    // fails the test and leaves ~0u, which lies beyond the slot lists.
    uint32_t slotOf(uint64_t hash) {
        uint32_t slot = ~0u;
        EXPECT_TRUE(cache->useTexture(hash, 1, slot)) << std::hex << hash;
        return slot;
    }

    // The picture a slot shows; waits (bounded) for streamed pictures to arrive.
    Texture* replacementOf(uint64_t hash, bool wait) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            // The slot is asked for again on each round instead of being kept across the waits.
            const uint32_t slot = slotOf(hash);
            {
                // The lock covers only the look at the lists and is released before sleeping, so
                // the threads that file the pictures can get in.
                std::lock_guard lock(cache->textureMapMutex);
                // The list may be shorter than the slot number, so the size is checked before
                // indexing.
                if (slot < cache->textureMap.replacementTextures.size() &&
                    cache->textureMap.replacementTextures[slot] != nullptr) {
                    return cache->textureMap.replacementTextures[slot];
                }
            }
            // Without wait this is a single look, which is what tests for an absent picture need;
            // with it, null means that 20 seconds have passed.
            if (!wait || std::chrono::steady_clock::now() > deadline) return nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::unique_ptr<RenderWorker> directWorker;
    std::unique_ptr<RenderWorker> copyWorker;
    std::unique_ptr<TextureCache> cache;
    TempDir dir;
};

TEST_F(TextureCacheTest, RequestedTextureShowsThePackPictureOnceLoadedAndTheOriginalWithout) {
    struct Row {
        const char* name;
        bool withPack;
        ReplacementOperation operation;
    };
    const Row rows[] = {
        {"no pack", false, ReplacementOperation::Stall},
        {"loaded on the upload thread", true, ReplacementOperation::Stall},
        {"preloaded with the pack", true, ReplacementOperation::Preload},
        {"streamed by a worker", true, ReplacementOperation::Stream},
    };
    uint32_t seed = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own hash, starting at 0x1001, so a texture uploaded by an earlier row
        // cannot answer for this one.
        const uint64_t hash = 0x1000 + seed;
        const fs::path pack = dir.path() / row.name;
        // The pack is written even for the row without one, which shows that a folder has no
        // effect until it is loaded.
        makePack(pack, {{hash, "pics/t" + std::to_string(seed), row.operation, seed}});
        if (row.withPack) {
            ASSERT_TRUE(cache->loadReplacements({{pack, ""}}));
        } else {
            cache->clearReplacements();
        }
        const std::vector<uint8_t> tmem = patternBytes(4096, 100 + seed);
        upload(hash, tmem);
        cache->waitForUploadQueue();

        Texture* original = cache->getTexture(slotOf(hash));
        ASSERT_NE(original, nullptr);
        // The original bytes stay readable as a 4096 by 1 image whether or not a replacement is
        // shown in their place.
        EXPECT_EQ(readTexture(original->tmem.get(), facet::RenderFormat::R8_UINT, 0, 4096, 1), tmem);
        // Only a streamed picture may still be on its way here. The row without a pack looks just
        // once, or it would sit out the full 20 seconds.
        Texture* picture = replacementOf(hash, row.withPack);
        if (row.withPack) {
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(readLevel(*picture, 0, 4, 4), picturePixels(seed));
            EXPECT_TRUE(cache->hasReplacement(hash));
        } else {
            EXPECT_EQ(picture, nullptr);
            EXPECT_FALSE(cache->hasReplacement(hash));
        }
        ++seed;
    }
}

TEST_F(TextureCacheTest, StreamWorkersRunNamedAtBelowNormalPriority) {
    // Once idle, every worker has passed its start: read the name and nice value of each.
    cache->waitForStreamIdle(false);
    std::vector<int> nices;
    // Linux lists each thread of the process here under its thread id, with its name in comm.
    // getpriority accepts that id and gives the nice value of the single thread.
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name == "Prism Stream")
            nices.push_back(getpriority(PRIO_PROCESS, id_t(std::stoi(task.path().filename().string()))));
    }
    ASSERT_EQ(nices.size(), 1u); // the fixture's one worker
    // Below normal is nice 5 (unless the tests already run lower than that).
    EXPECT_EQ(nices[0], std::max(5, getpriority(PRIO_PROCESS, 0)));
}

TEST_F(TextureCacheTest, UploadsWithoutBytesAndRepeatedHashesAreFiledOnce) {
    // No bytes and a null pointer still file a texture, so the hash has a slot afterwards. Its
    // image is read below as a single texel.
    cache->queueGPUUploadTMEM(7, 1, nullptr, 0, 4, 4, 0, TileDescriptor{}, false);
    const std::vector<uint8_t> tmem = patternBytes(16, 3);
    upload(8, tmem);
    upload(8, tmem);
    cache->waitForUploadQueue();
    Texture* empty = cache->getTexture(slotOf(7));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(readTexture(empty->tmem.get(), facet::RenderFormat::R8_UINT, 0, 1, 1).size(), 1u);
    EXPECT_TRUE(empty->bytesTMEM.empty());
    std::lock_guard lock(cache->textureMapMutex);
    // Three uploads, two entries: the second upload of hash 8 did not add another.
    EXPECT_EQ(cache->textureMap.hashMap.size(), 2u);
}

TEST_F(TextureCacheTest, APaletteIsTheTmemImageOfItsHashAndCountsAsUsed) {
    // A palette area is requested like a texture of no sample size, with the whole TMEM.
    const std::vector<uint8_t> tmem = patternBytes(4096, 9);
    cache->queueGPUUploadTMEM(0xC1C1, 1, tmem.data(), int32_t(tmem.size()), 0, 0, 0, TileDescriptor{}, false);
    upload(0xD2D2, patternBytes(4096, 10));
    cache->waitForUploadQueue();

    facet::RenderTexture* palette = cache->usePalette(0xC1C1, 9);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(readTexture(palette, facet::RenderFormat::R8_UINT, 0, 4096, 1), tmem);
    {
        // Eviction sees the use in the frame the reinterpretation ran for.
        std::lock_guard lock(cache->textureMapMutex);
        const uint32_t slot = cache->textureMap.hashMap.at(0xC1C1);
        EXPECT_EQ(cache->textureMap.textures[slot]->tmem.get(), palette);
        ASSERT_FALSE(cache->textureMap.accessList.empty());
        // The front of the access list is the most recent use. 0xD2D2 was uploaded after this
        // texture, so standing in front with frame 9 can only come from usePalette.
        EXPECT_EQ(cache->textureMap.accessList.front().slot, slot);
        EXPECT_EQ(cache->textureMap.accessList.front().frame, 9u);
    }
    EXPECT_NE(cache->usePalette(0xD2D2, 9), palette);
    EXPECT_EQ(cache->usePalette(0xE3E3, 9), nullptr) << "unknown hash";
}

TEST_F(TextureCacheTest, LaterPacksWinAndFailedLoadsLeaveNothing) {
    const uint64_t hash = 0xABCD;
    const fs::path a = dir.path() / "a", b = dir.path() / "b";
    // Both packs use the same hash and the same path, so only the seed of the picture tells which
    // pack won.
    makePack(a, {{hash, "x", ReplacementOperation::Stall, 11}});
    makePack(b, {{hash, "x", ReplacementOperation::Stall, 22}});
    upload(hash, patternBytes(4096, 5));
    cache->waitForUploadQueue();

    struct Row {
        std::vector<fs::path> packs;
        uint32_t seed;
    };
    for (const Row& row : {Row{{a, b}, 22}, Row{{b, a}, 11}}) {
        std::vector<ReplacementPackSource> sources;
        for (const fs::path& p : row.packs) sources.push_back({p, ""});
        ASSERT_TRUE(cache->loadReplacements(sources));
        // The refresh is applied by the upload thread; wait for the picture of this order.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::vector<uint8_t> shown;
        while (std::chrono::steady_clock::now() < deadline) {
            // Right after the switch this may still be the picture of the order before, so a
            // picture being present is not enough; its texels are read until they fit or time runs
            // out.
            Texture* picture = replacementOf(hash, true);
            ASSERT_NE(picture, nullptr);
            shown = readLevel(*picture, 0, 4, 4);
            if (shown == picturePixels(row.seed)) break;
        }
        EXPECT_EQ(shown, picturePixels(row.seed));
        // With two packs loaded there is no single database to edit, so saving is refused.
        EXPECT_FALSE(cache->textureMap.replacementMap.editable);
        EXPECT_FALSE(cache->saveReplacementDatabase());
    }

    testing::internal::CaptureStderr();
    // One bad source fails the whole list: pack a is fine, yet it gives no replacement either, and
    // the pictures of the previous load are gone.
    EXPECT_FALSE(cache->loadReplacements({{a, ""}, {dir.path() / "missing", ""}}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to identify what type of filesystem the path is.\n");
    EXPECT_FALSE(cache->hasReplacement(hash));
    EXPECT_EQ(replacementOf(hash, false), nullptr);
    EXPECT_TRUE(cache->textureMap.replacementMap.fileSystems.empty());
    // The list of sources keeps what was asked for, although no file system is open after the
    // failure.
    EXPECT_EQ(cache->textureMap.replacementMap.packSources.size(), 2u);

    // A path that cannot even be looked at (a loop of links) is refused with its line, not thrown.
    std::filesystem::create_symlink(dir.path() / "loop", dir.path() / "loop");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cache->loadReplacements({{dir.path() / "loop", ""}}));
    EXPECT_NE(
        testing::internal::GetCapturedStderr().find("loop cannot be looked at: Too many levels of symbolic links"),
        std::string::npos);

    // A damaged zip is refused the same way.
    writeFile(dir.path() / "broken.ptz", {'P', 'K', 0, 0});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cache->loadReplacements({{dir.path() / "broken.ptz", ""}}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to load file system as a pack for replacements.\n");

    // An empty list is a success and simply leaves no packs.
    EXPECT_TRUE(cache->loadReplacements({}));
    EXPECT_TRUE(cache->textureMap.replacementMap.fileSystems.empty());
}

// A small pack whose database would make the parser build hundreds of megabytes (too large once
// inflated, nested too deep, too many values) loads without its database, with a line naming why.
TEST_F(TextureCacheTest, DatabaseBombsAreRefusedBeforeTheyAreBuilt) {
    std::string wide = "[";
    // 1048576 zeros and the last one below make 1048577, one more than the limit.
    for (int i = 0; i < (1 << 20); ++i) wide += "0,";
    wide += "0]";
    // Each text breaks one limit. Twice 10 MiB of brackets are the 20971520 bytes named in the
    // message, while 100000 brackets are small enough in bytes but nest far beyond 32.
    const struct {
        const char* name;
        std::string text;
        const char* why;
    } rows[] = {
        {"too large", std::string(10u << 20, '[') + std::string(10u << 20, ']'),
         "prism.json would inflate 20971520 bytes from "},
        {"too deep", std::string(100000, '[') + std::string(100000, ']'), "nests deeper than 32 levels"},
        {"too wide", wide, "holds more than 1048576 values"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path pack = dir.path() / (std::string(row.name) + ".ptz");
        const std::string zip = ziptest::build({{"prism.json", row.text, 8}});
        // Runs of the same characters shrink so much that the size of the pack gives no hint of
        // what its database unfolds to.
        EXPECT_LT(zip.size(), 64u << 10) << "a small pack";
        ziptest::write(pack.string(), zip);
        testing::internal::CaptureStderr();
        // Refusing the database does not refuse the pack: loading still succeeds, but no hash
        // version comes from it.
        EXPECT_TRUE(cache->loadReplacements({{pack, ""}}));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(row.why), std::string::npos) << log;
        EXPECT_TRUE(cache->textureMap.replacementMap.hashVersions.empty());
    }
    cache->clearReplacements();
}

TEST_F(TextureCacheTest, EditedPackSavesAndLoadsBackWithItsBackup) {
    const fs::path pack = dir.path() / "pack";
    makePack(pack, {{0x11, "first", ReplacementOperation::Stream, 1}});
    // The second picture lies in the folder without being in the database, so it can be added
    // while the test runs.
    writeFile(pack / "pics" / "second.png", makePNG(4, 4, 8, 6, picturePixels(2)));
    ASSERT_TRUE(cache->loadReplacements({{pack, ""}}));
    // A single folder pack can be edited, unlike the pair of packs in the test above.
    ASSERT_TRUE(cache->textureMap.replacementMap.editable);
    const std::string original = readText(pack / "prism.json");

    upload(0x22, patternBytes(4096, 9));
    cache->waitForUploadQueue();
    // A file that is not in the pack is refused, and so is a path that leads out of its folder.
    EXPECT_FALSE(cache->addReplacement(0x22, "pics/missing.png", ReplacementShift::Half));
    EXPECT_FALSE(cache->addReplacement(0x22, "../outside.png", ReplacementShift::Half));
    // Backslashes are accepted. The database stores the path with slashes and without the
    // extension, as the check after loading shows.
    ASSERT_TRUE(cache->addReplacement(0x22, "pics\\second.png", ReplacementShift::None));
    Texture* picture = replacementOf(0x22, true);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(readLevel(*picture, 0, 4, 4), picturePixels(2));

    cache->setReplacementOperation(0x33, ReplacementOperation::Preload); // not in the database: nothing
    cache->setReplacementOperation(0x11, ReplacementOperation::Preload);
    // Saving moves the previous file to prism.json.old. No prism.json.new may remain once it has
    // succeeded.
    ASSERT_TRUE(cache->saveReplacementDatabase());
    const std::string firstSave = readText(pack / "prism.json");
    EXPECT_EQ(readText(pack / "prism.json.old"), original);
    EXPECT_FALSE(fs::exists(pack / "prism.json.new"));
    // There is one backup, not a history: the second save replaces the original text in it with
    // the first save.
    ASSERT_TRUE(cache->saveReplacementDatabase());
    EXPECT_EQ(readText(pack / "prism.json.old"), firstSave);

    ASSERT_TRUE(cache->loadReplacements({{pack, ""}}));
    const ReplacementDatabase& database = cache->textureMap.replacementMap.database;
    // The entry from the pack and the added one. Setting an operation for 0x33 must not have
    // created a third.
    ASSERT_EQ(database.textures.size(), 2u);
    EXPECT_EQ(database.getReplacement(0x11).operation, ReplacementOperation::Preload);
    EXPECT_EQ(database.getReplacement(0x22).path, "pics/second");
    EXPECT_EQ(database.getReplacement(0x22).shift, ReplacementShift::None);
    EXPECT_EQ(database.getReplacement(0x33).hashes.prism, "");
    EXPECT_TRUE(cache->hasReplacement(0x22));
    EXPECT_FALSE(cache->hasReplacement(0x33));

    cache->clearReplacements();
    EXPECT_FALSE(cache->hasReplacement(0x11));
    EXPECT_FALSE(cache->hasReplacement(0x22));
    EXPECT_EQ(cache->getReplacementMemoryStats().cachedTextureBytes, 0u);
    // Clearing empties the cache but keeps the budget that SetUp gave it.
    EXPECT_EQ(cache->getReplacementMemoryStats().cachedTextureBytesLimit, 64ull << 20);
}

// A frame loop requests, uses and evicts textures while another thread switches packs; run
// under the thread sanitizer this checks the locking of the cache and its workers.
TEST_F(TextureCacheTest, FrameLoopRequestsTexturesWhilePacksAreSwitched) {
    const fs::path pack = dir.path() / "pack";
    std::vector<PackEntry> entries;
    const ReplacementOperation operations[] = {ReplacementOperation::Stream, ReplacementOperation::Stall,
                                               ReplacementOperation::Preload};
    // The operations take turns, so each of the three ways of loading gets four of the twelve
    // textures.
    for (uint32_t i = 0; i < 12; ++i) entries.push_back({0x500 + i, "t" + std::to_string(i), operations[i % 3], i});
    makePack(pack, entries);

    std::atomic<bool> done{false};
    std::thread switcher([&] {
        // Clearing after odd rounds only makes the loads alternate between replacing a loaded pack
        // and starting from nothing. done cuts the rounds short once the frames are finished.
        for (int i = 0; i < 6 && !done; ++i) {
            cache->loadReplacements({{pack, ""}});
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            if (i % 2) cache->clearReplacements();
        }
    });
    std::vector<uint64_t> evicted;
    for (uint64_t frame = 1; frame <= 40; ++frame) {
        for (uint32_t i = 0; i < 3; ++i) {
            // The window of three hashes moves on by three each frame: frame 1 takes 0x503 to
            // 0x505, and after four frames it starts over, so textures come back after others were
            // in use.
            const uint64_t hash = 0x500 + (frame * 3 + i) % 12;
            uint32_t slot;
            // An unknown hash is one that was never uploaded or has been evicted since; both are
            // answered with an upload.
            if (!cache->useTexture(hash, frame, slot)) upload(hash, patternBytes(64, uint32_t(hash)), frame);
        }
        cache->waitForUploadQueue();
        // From here to releaseDeletions, evicted textures are kept alive, so the slots used in
        // this frame stay valid while the other thread switches packs.
        cache->holdDeletions();
        for (uint32_t i = 0; i < 3; ++i) {
            uint32_t slot;
            if (cache->useTexture(0x500 + (frame * 3 + i) % 12, frame, slot)) {
                EXPECT_NE(cache->getTexture(slot), nullptr);
            }
        }
        cache->evictTextures(frame, evicted);
        cache->releaseDeletions();
    }
    done = true;
    // After this no pack can be loaded or cleared any more, so the checks below see a cache that
    // only has to finish its work.
    switcher.join();
    // Everything evicted is deleted once the last hold goes; a pass of the upload thread that
    // files late stream results holds deletions too, so wait for it (bounded).
    cache->waitForStreamIdle(false);
    bool deleted = false;
    for (int i = 0; i < 2000 && !deleted; ++i) {
        cache->waitForUploadQueue();
        // Letting go of the last hold is what triggers the deletion, so each round takes a hold
        // only to release it again.
        cache->holdDeletions();
        cache->releaseDeletions();
        std::lock_guard lock(cache->textureMapMutex);
        deleted = cache->textureMap.evictedTextures.empty();
        if (!deleted) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(deleted);
}

} // namespace
} // namespace Prism::test
