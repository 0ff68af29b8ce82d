// The inspector's texture replacement controls over the real texture cache on lavapipe, with the
// file dialogs answered by a script: loading one or many packs, replacing a texture by an image
// of the single directory pack, and the lookups the panel shows.
#include "prism/inspector_textures.hpp"
#include "prism/render_worker.hpp"
#include "prism/support.hpp"
#include "textures/replacement_database.hpp"
#include "textures/texture_cache.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <deque>
#include <fstream>

#include "headless_gui.hpp"
#include "temp_dir.hpp"
#include "texture_files.hpp"
#include "vulkan_fixture.hpp"
#include "zip_builder.hpp"

using namespace Prism;
namespace fs = std::filesystem;

namespace {

// What the next dialogs answer, in order; an empty answer (or none left) is a cancel.
std::deque<std::u16string> answers;
int dialogs = 0;
std::u16string answer() {
    dialogs++;
    if (answers.empty()) return {};
    std::u16string a = answers.front();
    answers.pop_front();
    return a;
}

std::u16string u16(const fs::path& p) { return p.u16string(); }

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> picture(uint32_t seed) { return test::makePNG(4, 4, 8, 6, test::patternBytes(4 * 4 * 4, seed)); }

// A folder pack with one picture per (hash, name) and its database.
void makeFolderPack(const fs::path& folder, const std::vector<std::pair<uint64_t, std::string>>& entries,
                    uint32_t hashVersion = 5) {
    ReplacementDatabase database;
    database.config.hashVersion = hashVersion;
    for (const auto& [hash, name] : entries) {
        writeFile(folder / (name + ".png"), picture(uint32_t(hash)));
        ReplacementTexture texture;
        texture.path = name;
        texture.hashes.prism = ReplacementDatabase::hashToString(hash);
        database.addReplacement(texture);
    }
    std::ofstream(folder / ReplacementDatabaseFilename) << writeReplacementDatabase(database);
}

class InspectorTexturesTest : public facet::test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (HasFatalFailure()) return;
        directWorker =
            std::make_unique<RenderWorker>(renderDevice, "Texture Direct", facet::RenderCommandListType::DIRECT);
        copyWorker = std::make_unique<RenderWorker>(renderDevice, "Texture Copy", facet::RenderCommandListType::COPY);
        cache = std::make_unique<TextureCache>(directWorker.get(), copyWorker.get(), 1, nullptr);
        FileDialog::Backend backend;
        backend.pickFolder = [] { return answer(); };
        backend.openFile = [](const std::vector<FileFilter>&) { return answer(); };
        backend.saveFile = [](const std::vector<FileFilter>&) { return answer(); };
        FileDialog::setBackend(backend);
        answers.clear();
        dialogs = 0;
    }
    void TearDown() override {
        FileDialog::setBackend({});
        cache.reset();
        copyWorker.reset();
        directWorker.reset();
        VulkanTest::TearDown();
    }

    std::vector<fs::path> loadedPaths() {
        std::lock_guard lock(cache->textureMapMutex);
        std::vector<fs::path> paths;
        for (const ReplacementPackSource& s : cache->textureMap.replacementMap.packSources) paths.push_back(s.path);
        return paths;
    }

    test::TempDir dir;
    std::unique_ptr<RenderWorker> directWorker, copyWorker;
    std::unique_ptr<TextureCache> cache;
};

} // namespace

TEST(InspectorTextureText, HashAndRelativePaths) {
    EXPECT_EQ(texture_controls::hashText(255), "00000000000000ff");
    EXPECT_EQ(texture_controls::hashText(0xFEDCBA9876543210ull), "fedcba9876543210");
    const fs::path base = fs::temp_directory_path() / "inspector_pack";
    struct Case {
        fs::path file;
        fs::path expected;
    };
    const Case cases[] = {
        {base / "a" / "b.png", "a/b.png"},
        {base / "a" / ".." / "c.dds", "c.dds"},
        // Outside the pack, even when it spells the pack's name on the way.
        {base.parent_path() / "elsewhere.png", ""},
        {base / ".." / "inspector_pack_other" / "x.png", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texture_controls::relativeToPack(base, c.file), c.expected) << c.file;
    }
}

TEST_F(InspectorTexturesTest, LoadingPacksFromDialogs) {
    const fs::path a = dir.path() / "a", b = dir.path() / "b";
    makeFolderPack(a, {{1, "one"}});
    makeFolderPack(b, {{1, "one-b"}, {2, "two"}});

    // Two folders chosen, the third dialog cancelled: both load, in the order chosen; a hash in
    // both shows the later one's record.
    answers = {u16(a), u16(b)};
    EXPECT_TRUE(texture_controls::loadMany(*cache, true));
    EXPECT_EQ(dialogs, 3);
    EXPECT_EQ(loadedPaths(), (std::vector<fs::path>{a, b}));
    ReplacementResolvedPath record;
    ASSERT_TRUE(texture_controls::findRecord(*cache, 1, record));
    EXPECT_EQ(record.relativePath, "one-b.png");
    ASSERT_TRUE(texture_controls::findRecord(*cache, 2, record));
    EXPECT_FALSE(texture_controls::findRecord(*cache, 3, record));

    // Cancelling the first dialog loads nothing and keeps the packs.
    dialogs = 0;
    EXPECT_FALSE(texture_controls::loadMany(*cache, true));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(loadedPaths().size(), 2u);
    EXPECT_FALSE(texture_controls::loadOne(*cache, true));
    EXPECT_EQ(loadedPaths().size(), 2u);

    // One zip pack: loaded, not editable, and editing is refused.
    const fs::path zip = dir.path() / "pack.ptz";
    ziptest::write(zip.string(), ziptest::build({{ReplacementDatabaseFilename, "{}"}}));
    answers = {u16(zip)};
    EXPECT_TRUE(texture_controls::loadOne(*cache, false));
    EXPECT_EQ(loadedPaths(), (std::vector<fs::path>{zip}));
    EXPECT_EQ(texture_controls::replace(*cache, 5, 2), texture_controls::ReplaceOutcome::DirectoryOnly);
}

TEST_F(InspectorTexturesTest, ReplacingATextureInASingleDirectory) {
    const fs::path pack = dir.path() / "pack";
    makeFolderPack(pack, {{1, "one"}});
    writeFile(pack / "new" / "seven.png", picture(7));
    writeFile(dir.path() / "outside.png", picture(8));
    answers = {u16(pack)};
    ASSERT_TRUE(texture_controls::loadOne(*cache, true));

    using Outcome = texture_controls::ReplaceOutcome;
    // Cancelled, then an image outside the pack: nothing changes.
    dialogs = 0;
    EXPECT_EQ(texture_controls::replace(*cache, 7, 2), Outcome::Cancelled);
    answers = {u16(dir.path() / "outside.png")};
    EXPECT_EQ(texture_controls::replace(*cache, 7, 2), Outcome::Unreachable);
    answers = {u16(pack / "new" / ".." / ".." / "outside.png")};
    EXPECT_EQ(texture_controls::replace(*cache, 7, 2), Outcome::Unreachable);
    EXPECT_EQ(dialogs, 3);
    ReplacementResolvedPath record;
    EXPECT_FALSE(texture_controls::findRecord(*cache, 7, record));

    // An image of the pack becomes the hash's replacement with the shift hint.
    answers = {u16(pack / "new" / "seven.png")};
    EXPECT_EQ(texture_controls::replace(*cache, 7, 0), Outcome::Replaced);
    ASSERT_TRUE(texture_controls::findRecord(*cache, 7, record));
    EXPECT_EQ(record.relativePath, "new/seven.png");
    EXPECT_EQ(record.requestedShift, ReplacementShift::None);
    cache->waitForUploadQueue();

    // Saving writes the entry into the pack's database.
    ASSERT_TRUE(cache->saveReplacementDatabase());
    std::ifstream in(pack / ReplacementDatabaseFilename);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("new/seven"), std::string::npos) << saved;
}

TEST_F(InspectorTexturesTest, AnOutdatedDatabaseOpensNoDialog) {
    const fs::path pack = dir.path() / "old";
    makeFolderPack(pack, {{1, "one"}}, 4);
    answers = {u16(pack)};
    ASSERT_TRUE(texture_controls::loadOne(*cache, true));
    dialogs = 0;
    EXPECT_EQ(texture_controls::replace(*cache, 9, 2), texture_controls::ReplaceOutcome::Outdated);
    EXPECT_EQ(dialogs, 0);
}

TEST_F(InspectorTexturesTest, StartingToDumpEmptiesTheDumpedSet) {
    std::u16string folder;
    std::set<uint64_t> dumped = {1, 2};
    answers = {u"/tmp/dumps"};
    texture_controls::startDumping(folder, &dumped);
    EXPECT_EQ(folder, u"/tmp/dumps");
    EXPECT_TRUE(dumped.empty());
    // Cancelled: dumping stays off, and the set is emptied all the same.
    folder.clear();
    dumped = {3};
    texture_controls::startDumping(folder, &dumped);
    EXPECT_TRUE(folder.empty());
    EXPECT_TRUE(dumped.empty());

    TextureCacheControls controls(cache.get(), &dumped);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(controls.textureTMEM(12345, bytes));
    EXPECT_EQ(controls.poolStatistics().usedBytes, 0u);
}

// The tab and the panel drawn in GUI frames without a backend, with no pack, a folder pack and
// a zip pack; a frame that draws them must build whole (no unbalanced GUI stack).
TEST_F(InspectorTexturesTest, TabAndPanelDrawInAFrame) {
    const fs::path pack = dir.path() / "pack";
    makeFolderPack(pack, {{1, "one"}});
    const fs::path zip = dir.path() / "pack.ptz";
    ziptest::write(zip.string(), ziptest::build({{ReplacementDatabaseFilename, "{}"}}));
    test::HeadlessGui gui;
    std::set<uint64_t> dumped;
    TextureCacheControls controls(cache.get(), &dumped);
    std::u16string dumpFolder;
    for (const fs::path* source : {static_cast<const fs::path*>(nullptr), &pack, &zip}) {
        if (source != nullptr) {
            ASSERT_TRUE(cache->loadReplacements({{*source, ""}}));
        }
        for (int frame = 0; frame < 2; frame++) {
            gui.begin();
            ImGui::Begin("Game editor");
            controls.drawTexturesTab(dumpFolder);
            controls.beginPanelFrame();
            controls.drawReplacementPanel(1, 2);
            controls.drawReplacementPanel(99, 0);
            ImGui::End();
            gui.end();
            // A new window is hidden in its first frame, while it measures itself.
            if (frame == 1) {
                EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
            }
        }
    }
    EXPECT_EQ(dialogs, 0);
}
