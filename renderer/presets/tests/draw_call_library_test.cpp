// Keys of draw calls, the matching test, material resolution and its cache, attribute copies and
// the library editor.
#include <cstring>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "prism/dl/draw_call.hpp"
#include "prism/presets/draw_call_library.hpp"

namespace Prism {
namespace {

// Pins the byte layout that the key hash depends on. Hash i takes bytes 8i to 8i + 7, so hash 7
// starts at 56; combineL starts at 64 and geometryMode at 80, low byte first. Moving a field would
// change the hash of an otherwise equal key.
TEST(DrawCallKey, ImageIsLittleEndianWithFourZeroBytes) {
    DrawCallKey key;
    key.tmemHashes[0] = 0x0807060504030201ull;
    key.tmemHashes[7] = 0xF0ull;
    key.combineL = 0x44332211u;
    key.geometryMode = 0xAABBCCDDu;
    key.zero = 0x12345678u; // never reaches the image
    const auto image = key.image();
    // The bytes of the first hash were chosen as 1 to 8, so byte i must hold i + 1 when the low
    // byte comes first.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(image[i], i + 1);
    EXPECT_EQ(image[56], 0xF0);
    EXPECT_EQ(image[64], 0x11);
    EXPECT_EQ(image[67], 0x44);
    EXPECT_EQ(image[80], 0xDD);
    EXPECT_EQ(image[83], 0xAA);
    for (int i = 84; i < 88; ++i) EXPECT_EQ(image[i], 0);
    // The copy differs from the key in the zero word alone, so equal hashes show that this word
    // has no influence. One changed bit in otherModeH must then give another hash.
    DrawCallKey same = key;
    same.zero = 0;
    EXPECT_EQ(same.hash(), key.hash());
    same.otherModeH = 1;
    EXPECT_NE(same.hash(), key.hash());
}

// Slot i of the key belongs to tile tileIndex + i. A tile that has no hash or holds framebuffer
// data leaves a 0 in its own slot and later tiles do not move up, which is why 0xC stays in slot
// 3.
TEST(DrawCallKey, FromDrawCallKeepsTilePositions) {
    std::vector<DrawCallTile> tiles(12);
    tiles[2].hash = 0xA; // call's tile 0
    tiles[3].hash = 0;   // tile 1: no hash
    tiles[4].hash = 0xB; // tile 2: framebuffer data
    tiles[4].fromFramebuffer = 1;
    tiles[5].hash = 0xC; // tile 3
    // These tiles lie past the four of the call and carry hashes on purpose: slots 4 to 7 must
    // still be 0, so a read beyond tileCount would show.
    for (int i = 6; i < 12; ++i) tiles[i].hash = 0x100 + i;
    DrawCall call;
    call.combine[0] = 1;
    call.combine[1] = 2;
    call.otherModeL = 3;
    call.otherModeH = 4;
    call.geometryMode = 5;
    call.tileIndex = 2;
    call.tileCount = 4;
    const DrawCallKey key = DrawCallKey::fromDrawCall(call, tiles.data());
    EXPECT_EQ(key.tmemHashes, (std::array<uint64_t, 8>{0xA, 0, 0, 0xC, 0, 0, 0, 0}));
    EXPECT_EQ(key.combineL, 1u);
    EXPECT_EQ(key.combineH, 2u);
    EXPECT_EQ(key.otherModeL, 3u);
    EXPECT_EQ(key.otherModeH, 4u);
    EXPECT_EQ(key.geometryMode, 5u);
    // A count past 8 reads no further than eight tiles.
    call.tileCount = 200;
    // Slot 7 comes from tiles[2 + 7], whose hash is 0x100 + 9 = 0x109. The vector holds 12 tiles,
    // so following the count of 200 would run off its end.
    EXPECT_EQ(DrawCallKey::fromDrawCall(call, tiles.data()).tmemHashes[7], 0x109u);
}

// Sets the texture hashes and leaves the other words at their defaults, so a row built from it
// differs in hashes alone.
DrawCallKey hashes(std::array<uint64_t, 8> h) {
    DrawCallKey k;
    k.tmemHashes = h;
    return k;
}

// Each row runs one preset key and mask against one candidate key. The rows show that selected
// tests must all pass, and that a preset which selects none accepts every candidate it is given
// here.
TEST(DrawCallPreset, MatchesTable) {
    constexpr uint64_t X = 0x1111, Y = 0x2222;
    struct Row {
        const char* what;
        // Chooses the tests by bit: 7 compares the combine words, 8 the texture hashes, 9 both
        // other mode words and 11 the geometry mode. Hence 0xA80 selects combine, other mode and
        // geometry, and 0xFFFFFFFFFFFFF47F is every bit except those four.
        uint64_t attribute;
        DrawCallKey key;
        // Initialised in the order other mode L, other mode H, geometry mode, attribute. A set bit
        // means that bit of the word is compared: 0x5 against 0x4 passes under mask 0x4 and fails
        // under 0x1.
        DrawCallMask mask; // attribute taken from the row
        DrawCallKey candidate;
        bool matches;
    };
    auto words = [](uint32_t cl, uint32_t ch, uint32_t ol, uint32_t oh, uint32_t g) {
        DrawCallKey k;
        k.combineL = cl;
        k.combineH = ch;
        k.otherModeL = ol;
        k.otherModeH = oh;
        k.geometryMode = g;
        return k;
    };
    // For hashes, order among the filled slots is free, since {X, Y} accepts {Y, X}, but which
    // slots are filled is not: {X} rejects both {0, X} and {X, Y}. For combine, one equal half is
    // enough; the test fails when both halves differ.
    const Row rows[] = {
        {"no test selected matches anything", 0, hashes({X}), {}, words(9, 9, 9, 9, 9), true},
        {"only unknown bits selected", 0xFFFFFFFFFFFFF47Full, hashes({X}), {}, hashes({Y}), true},
        {"same hashes", 1 << 8, hashes({X, Y}), {}, hashes({Y, X}), true},
        {"zero before the hash in the candidate", 1 << 8, hashes({X}), {}, hashes({0, X}), false},
        {"candidate has one more hash", 1 << 8, hashes({X}), {}, hashes({X, Y}), false},
        {"all-zero preset against a textured call", 1 << 8, hashes({}), {}, hashes({X}), false},
        {"all-zero preset against an untextured call", 1 << 8, hashes({}), {}, hashes({}), true},
        {"hash test off: different hashes", 1 << 7, words(1, 2, 0, 0, 0), {}, words(1, 2, 0, 0, 0), true},
        {"combine: low half equal", 1 << 7, words(0xA, 0xB, 0, 0, 0), {}, words(0xA, 0xC, 0, 0, 0), true},
        {"combine: high half equal", 1 << 7, words(0xA, 0xB, 0, 0, 0), {}, words(0xD, 0xB, 0, 0, 0), true},
        {"combine: both differ", 1 << 7, words(0xA, 0xB, 0, 0, 0), {}, words(0xD, 0xC, 0, 0, 0), false},
        {"other mode outside the mask",
         1 << 9,
         words(0, 0, 0xF0, 0x0F, 0),
         {0x0F, 0xF0, 0, 0},
         words(0, 0, 0x00, 0x00, 0),
         true},
        {"other mode L inside the mask", 1 << 9, words(0, 0, 0xF0, 0, 0), {0x10, 0, 0, 0}, words(0, 0, 0, 0, 0), false},
        {"other mode H inside the mask", 1 << 9, words(0, 0, 0, 0x0F, 0), {0, 0x01, 0, 0}, words(0, 0, 0, 0, 0), false},
        {"geometry mode under the mask", 1 << 11, words(0, 0, 0, 0, 0x5), {0, 0, 0x4, 0}, words(0, 0, 0, 0, 0x4), true},
        {"geometry mode differs in the mask",
         1 << 11,
         words(0, 0, 0, 0, 0x5),
         {0, 0, 0x1, 0},
         words(0, 0, 0, 0, 0x4),
         false},
        {"every test, all pass",
         0xA80 | (1 << 8),
         words(1, 2, 3, 4, 5),
         {~0u, ~0u, ~0u, 0},
         words(1, 2, 3, 4, 5),
         true},
        {"every test, geometry fails",
         0xA80 | (1 << 8),
         words(1, 2, 3, 4, 5),
         {~0u, ~0u, ~0u, 0},
         words(1, 2, 3, 4, 6),
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PresetDrawCall p;
        p.key = row.key;
        p.mask = row.mask;
        // Has to follow the assignment of the whole mask, which would otherwise overwrite the
        // attribute with the 0 from the row.
        p.mask.attribute = row.attribute;
        EXPECT_EQ(p.matches(row.candidate), row.matches);
    }
}

// The uvDetailScale serves as a tag by which the tests recognise the material after it has been
// copied into the library.
PresetMaterial material(float uvDetailScale) {
    PresetMaterial m;
    m.attributes.uvDetailScale = uvDetailScale;
    return m;
}

// Each row fills a fresh library, resolves one candidate and checks the order of the materials,
// the number of copies made and the entry left in the cache.
TEST(DrawCallLibrary, ResolutionTable) {
    struct Preset {
        const char* name;
        bool enabled;
        bool matches; // mask 0 matches; a hash test against an unknown hash does not
        const char* material;
    };
    struct Row {
        const char* what;
        std::vector<Preset> presets;
        std::vector<float> expected; // uvDetailScale of each resolved material, in order
        // Counts distinct materials copied into the library, which can be fewer than the resolved
        // indices: two presets naming M1 give two indices and one copy.
        size_t copies;
    };
    const std::vector<Row> rows = {
        {"no presets", {}, {}, 0},
        {"applied in preset-name order, M2 before M1", {{"A", true, true, "M2"}, {"B", true, true, "M1"}}, {2, 1}, 2},
        {"name order, not insertion order", {{"B", true, true, "M1"}, {"A", true, true, "M2"}}, {2, 1}, 2},
        {"disabled preset never contributes", {{"A", false, true, "M1"}, {"B", true, true, "M2"}}, {2}, 1},
        {"non-matching preset", {{"A", true, false, "M1"}, {"B", true, true, "M2"}}, {2}, 1},
        {"missing material adds nothing", {{"A", true, true, "M9"}, {"B", true, true, "M1"}}, {1}, 1},
        {"one material twice, copied once", {{"A", true, true, "M1"}, {"B", true, true, "M1"}}, {1, 1}, 1},
    };
    // Tags 1 and 2 stand for M1 and M2, so an expected list of {2, 1} reads as M2 first, then M1.
    const MaterialLibrary materials = {{"M1", material(1)}, {"M2", material(2)}};
    DrawCallKey candidate;
    candidate.tmemHashes[0] = 0x77;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new library per row is needed because the candidate is the same throughout; a shared
        // one would answer from the result stored for its hash.
        DrawCallLibrary library;
        for (const Preset& p : row.presets) {
            PresetDrawCall& d = library.drawCalls[p.name];
            d.enabled = p.enabled;
            d.materialPresetName = p.material;
            // Selects the hash test with 0x99 against the candidate's 0x77, so the preset fails.
            // Otherwise the mask stays at its default, which selects no test and therefore
            // matches.
            if (!p.matches) {
                d.key.tmemHashes[0] = 0x99;
                d.mask.attribute = 1 << 8;
            }
        }
        // The result holds indices into library.materials, not into the MaterialLibrary passed in,
        // so a reader has to look the attributes up in the library's own copies.
        const std::span<const uint32_t> found = library.resolveMaterials(candidate, materials);
        ASSERT_EQ(found.size(), row.expected.size());
        for (size_t i = 0; i < found.size(); ++i) {
            // Stops the test on a bad index before the next line uses it to read the vector.
            ASSERT_LT(found[i], library.materials.size());
            EXPECT_EQ(library.materials[found[i]].attributes.uvDetailScale, row.expected[i]);
        }
        EXPECT_EQ(library.materials.size(), row.copies);
        // The hash is recorded even when nothing was resolved, as in the row without presets, so
        // an empty answer is cached like any other.
        EXPECT_TRUE(library.resolvedKeyHashes.at(candidate.hash()));
    }
    // First use order: M2 at index 0, M1 at index 1.
    DrawCallLibrary library;
    // Preset A sorts before B, so its M2 is copied first and takes index 0 although M1 sorts
    // before M2. The rows above compare attributes; this part pins the index values themselves.
    library.drawCalls["A"].materialPresetName = "M2";
    library.drawCalls["B"].materialPresetName = "M1";
    library.drawCalls["A"].enabled = library.drawCalls["B"].enabled = true;
    const auto found = library.resolveMaterials(candidate, materials);
    EXPECT_EQ(std::vector<uint32_t>(found.begin(), found.end()), (std::vector<uint32_t>{0, 1}));
}

// Two separate caches are at work: the resolved list is kept per key hash, and the copied material
// is shared between keys. The three keys differ in combineL just to get different hashes.
TEST(DrawCallLibrary, ResultsAndCopiesAreKeptPerKeyHash) {
    DrawCallLibrary library;
    PresetDrawCall& p = library.drawCalls["A"];
    p.enabled = true;
    p.materialPresetName = "late";
    MaterialLibrary materials;
    DrawCallKey first;
    first.combineL = 1;
    // The preset matches, but the material it names does not exist yet. The empty result is stored
    // for this hash and is what the second call returns.
    EXPECT_TRUE(library.resolveMaterials(first, materials).empty());
    // The material arriving later does not reach the already resolved key.
    materials["late"] = material(5);
    EXPECT_TRUE(library.resolveMaterials(first, materials).empty());
    DrawCallKey second;
    second.combineL = 2;
    // A hash not seen before is resolved afresh, so this key finds the material and makes the copy
    // with the value 5.
    ASSERT_EQ(library.resolveMaterials(second, materials).size(), 1u);
    // Edits of the library's material after first use do not reach the copy.
    materials["late"].attributes.uvDetailScale = 9;
    DrawCallKey third;
    third.combineL = 3;
    // The third key is also resolved afresh, yet it gets index 0 and the value 5: the name already
    // has a copy, and that copy is reused instead of reading the 9.
    const auto found = library.resolveMaterials(third, materials);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], 0u);
    EXPECT_EQ(library.materials.size(), 1u);
    EXPECT_EQ(library.materials[0].attributes.uvDetailScale, 5.0f);
}

// Takes the stored bytes of the struct as a block, the form applyEnabledAttributes writes to.
// Comparing blocks also covers the reserved word and the bit set, so an unwanted write there is
// noticed.
MaterialBlock blockOf(const MaterialAttributes& a) {
    MaterialBlock b;
    std::memcpy(b.data(), &a, b.size());
    return b;
}

// The source gets values that tell its fields apart. Each row enables some bits, applies the
// source to a block of the untouched target and compares the result with a target edited by hand.
TEST(MaterialAttributes, EnabledBitsCopyTheirAttributesOnly) {
    MaterialAttributes source;
    source.rspLightDiffuseMix = 11;
    source.reserved = 0xABCD;
    source.ignoreNormalFactor = 12;
    source.specularColor = {7, 8, 9};
    source.depthOrderBias = 13;
    source.depthDecalBias = 14;
    source.selfLight = {1, 2, 3};
    source.lightGroupMaskBits = 0x55;
    source.diffuseColorMix = {4, 5, 6, 7};
    MaterialAttributes target;
    // Differs from the bits used by the rows, so copying the source's bit set into the target
    // would make the blocks unequal.
    target.enabledAttributes = 0x77;
    struct Row {
        uint32_t bits;
        // Makes on a plain struct the edits that the enabled bits should cause in the block; an
        // empty body means the block must stay as it was.
        std::function<void(MaterialAttributes&)> change;
    };
    const std::vector<Row> rows = {
        {1u << 12, [](MaterialAttributes&) {}},
        {0xFFF80000u, [](MaterialAttributes&) {}}, // bits 19 and up enable nothing
        {0x40000u, [&](MaterialAttributes& t) { t.depthDecalBias = 14; }},
        {1u << 11, [&](MaterialAttributes& t) { t.depthOrderBias = 13; }},
        {1u << 17, [&](MaterialAttributes& t) { t.rspLightDiffuseMix = 11; }},
        {(1u << 7) | (1u << 14) | (1u << 16),
         [&](MaterialAttributes& t) {
             t.specularColor = source.specularColor;
             t.selfLight = source.selfLight;
             t.diffuseColorMix = source.diffuseColorMix;
         }},
        {(1u << 0) | (1u << 15),
         [&](MaterialAttributes& t) {
             t.ignoreNormalFactor = 12;
             t.lightGroupMaskBits = 0x55;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bits);
        source.enabledAttributes = row.bits;
        // Built anew for each row, so that attributes copied by an earlier row cannot hide a
        // missing copy.
        MaterialBlock block = blockOf(target);
        applyEnabledAttributes(source, block);
        MaterialAttributes expected = target;
        row.change(expected);
        EXPECT_EQ(block, blockOf(expected));
    }
    // Everything enabled: all but the reserved word and the bit set itself.
    source.enabledAttributes = 0xFFFFFFFFu;
    MaterialBlock block = blockOf(target);
    applyEnabledAttributes(source, block);
    // Starts from the source because all attributes are enabled, then puts back the two words that
    // must keep the target's values.
    MaterialAttributes expected = source;
    expected.reserved = target.reserved;
    expected.enabledAttributes = target.enabledAttributes;
    EXPECT_EQ(block, blockOf(expected));
}

TEST(DrawCallLibraryEditor, OpenWithKey) {
    DrawCallLibraryEditor editor;
    EXPECT_STREQ(editor.nameLabel, "New preset name");
    EXPECT_STREQ(editor.deleteLabel, "Delete preset");
    EXPECT_STREQ(editor.title, "Draw call library");
    EXPECT_TRUE(editor.preset.enabled);
    EXPECT_FALSE(editor.newPresetPending);

    // No GUI at all, then a GUI without the window: key, mask and the pending flag still set.
    DrawCallKey first;
    first.combineL = 1;
    // No ImGui context exists at this point, so the call has to set the editor's state without
    // looking for a window.
    editor.openWithKey(first);
    ImGuiContext* context = ImGui::CreateContext();
    DrawCallKey second;
    second.tmemHashes[3] = 4;
    // Values other than all ones, so that the check below proves openWithKey resets the mask
    // instead of keeping the one last edited.
    editor.preset.mask = {1, 2, 3, 4};
    editor.openWithKey(second);
    EXPECT_EQ(editor.preset.key, second);
    EXPECT_EQ(editor.preset.mask, (DrawCallMask{~0u, ~0u, ~0u, ~0ull}));
    EXPECT_TRUE(editor.newPresetPending);

    // A collapsed window of that title is opened up and focused.
    ImGuiIO& io = ImGui::GetIO();
    // Without a file name ImGui neither loads nor saves window settings, so an earlier run cannot
    // affect the collapsed state.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(320, 240);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Called for its side effect of building the font atlas, which is needed before NewFrame when
    // no renderer backend prepares it; the pixels are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::NewFrame();
    // Applies to the next Begin, so it must come directly before the window that is meant to be
    // collapsed.
    ImGui::SetNextWindowCollapsed(true);
    ImGui::Begin("Draw call library");
    // ImGui requires End after every Begin, also when the window is collapsed.
    ImGui::End();
    // A second window that appears later takes the focus, so the focus check below depends on
    // openWithKey giving it back.
    ImGui::Begin("Other");
    ImGui::End();
    ImGui::EndFrame();
    ImGuiWindow* window = ImGui::FindWindowByName("Draw call library");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Collapsed);
    editor.openWithKey(first);
    EXPECT_FALSE(window->Collapsed);
    // NavWindow is ImGui's internal record of the focused window, hence the internal header.
    EXPECT_EQ(GImGui->NavWindow, window);
    ImGui::DestroyContext(context);
}

} // namespace
} // namespace Prism
