// Draw-call presets: the key of a draw call, its JSON form with the older forms still read, and
// the matching test.
#include "prism/presets/presets.hpp"

#include <algorithm>

#include <xxhash.h>

#include "json_fields.hpp"
#include "prism/dl/draw_call.hpp"

namespace Prism {

using namespace presetjson;

// Builds draw-call keys, hashes and stores them, and tests candidates against a preset. A key
// comes from a live draw call through fromDrawCall, or from JSON through readJson; matches then
// compares the preset's key with a candidate, running just the tests that the mask's attribute
// bits select. image fixes the byte layout that hash digests, so both must keep agreeing with the
// stored fields. In the texture hashes a zero means an empty slot, and null tiles leave all eight
// empty.
DrawCallKey DrawCallKey::fromDrawCall(const DrawCall& call, const DrawCallTile* tiles) {
    DrawCallKey key;
    key.combineL = call.combine[0];
    key.combineH = call.combine[1];
    key.otherModeL = call.otherModeL;
    key.otherModeH = call.otherModeH;
    key.geometryMode = call.geometryMode;
    if (tiles == nullptr) return key;
    // Positions keep the tile index; framebuffer tiles and tiles without a hash leave a zero.
    const uint32_t count = std::min<uint32_t>(call.tileCount, 8);
    for (uint32_t i = 0; i < count; ++i) {
        const DrawCallTile& tile = tiles[call.tileIndex + i];
        if (tile.hash != 0 && tile.fromFramebuffer == 0) key.tmemHashes[i] = tile.hash;
    }
    return key;
}

// Position and repetition do not count: {A, B} is contained in {B, A, C}, but not the other way
// round. A key whose hashes are all zero is contained in every key.
bool DrawCallKey::hashesContainedIn(const DrawCallKey& other) const {
    for (uint64_t h : tmemHashes) {
        if (h == 0) continue;
        bool found = false;
        for (uint64_t candidate : other.tmemHashes) {
            if (candidate == 0) break;
            if (candidate == h) {
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

std::array<uint8_t, 88> DrawCallKey::image() const {
    std::array<uint8_t, 88> out{};
    // Bytes are shifted out one by one, so the image, and the hash over it, do not depend on the
    // host's byte order.
    auto put = [&out](size_t at, uint64_t v, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) out[at + i] = uint8_t(v >> (8 * i));
    };
    for (size_t i = 0; i < 8; ++i) put(8 * i, tmemHashes[i], 8);
    const uint32_t words[5] = {combineL, combineH, otherModeL, otherModeH, geometryMode};
    // The words fill bytes 64 to 83; bytes 84 to 87 keep the zeros from the initialisation.
    for (size_t i = 0; i < 5; ++i) put(64 + 4 * i, words[i], 4);
    return out;
}

uint64_t DrawCallKey::hash() const {
    const std::array<uint8_t, 88> bytes = image();
    return XXH3_64bits(bytes.data(), bytes.size());
}

void DrawCallKey::readJson(const json& j) {
    *this = DrawCallKey{};
    if (field(j, "textureHashes") != nullptr) {
        // Zeros would count as having no textures. With all ones, a selected texture test fails
        // unless the candidate holds that same value.
        tmemHashes.fill(~uint64_t(0));
    } else if (const json* list = field(j, "tmemHashes")) {
        // Every element is type-checked; only the first eight are kept.
        size_t i = 0;
        for (const json& element : list->get_ref<const json::array_t&>()) {
            const uint64_t h = integer<uint64_t>(element);
            if (i < tmemHashes.size()) tmemHashes[i++] = h;
        }
    }
    if (const json* combine = field(j, "combine")) {
        // The single 64-bit form holds combineL in its low half: 0x0000000200000001 gives combineL
        // 1 and combineH 2.
        const uint64_t c = integer<uint64_t>(*combine);
        combineL = uint32_t(c);
        combineH = uint32_t(c >> 32);
    } else {
        combineL = readInteger<uint32_t>(j, "combineL", 0);
        combineH = readInteger<uint32_t>(j, "combineH", 0);
    }
    otherModeL = readInteger<uint32_t>(j, "otherModeL", 0);
    otherModeH = readInteger<uint32_t>(j, "otherModeH", 0);
    geometryMode = readInteger<uint32_t>(j, "geometryMode", 0);
}

void DrawCallKey::writeJson(json& j) const {
    j["tmemHashes"] = tmemHashes;
    j["combineL"] = combineL;
    j["combineH"] = combineH;
    j["otherModeL"] = otherModeL;
    j["otherModeH"] = otherModeH;
    j["geometryMode"] = geometryMode;
}

namespace {

// Mask is deduced as const when writing, so one field list serves both directions.
template <class IO, class Mask>
void maskFields(IO& io, Mask& m) {
    io("otherModeL", m.otherModeL, 0u);
    io("otherModeH", m.otherModeH, 0u);
    io("geometryMode", m.geometryMode, 0u);
    io("attribute", m.attribute, uint64_t(0));
}

} // namespace

void DrawCallMask::readJson(const json& j) {
    FieldReader io{j};
    maskFields(io, *this);
}

void DrawCallMask::writeJson(json& j) const {
    FieldWriter io{j};
    maskFields(io, *this);
}

bool PresetDrawCall::readJson(const json& j) {
    if (!PresetBase::readJson(j)) return false;
    // When "filter" is present, "key" and "mask" are not looked at.
    if (const json* filter = field(j, "filter")) {
        // The older form compares every bit of the other-mode and geometry words.
        key.readJson(*filter);
        mask.otherModeL = mask.otherModeH = mask.geometryMode = 0xFFFFFFFFu;
        // The signed read widens with its sign, so -1 selects all 64 bits, while 0x380 selects
        // just bits 7, 8 and 9.
        mask.attribute = uint64_t(int64_t(readInteger<int32_t>(*filter, "enabledAttributes", 0)));
    } else {
        // Resetting both keeps nothing from an earlier read. If "mask" is absent, attribute stays
        // 0, no test runs and the preset matches every candidate.
        key = DrawCallKey{};
        mask = DrawCallMask{};
        if (const json* k = field(j, "key")) key.readJson(*k);
        if (const json* m = field(j, "mask")) mask.readJson(*m);
    }
    materialPresetName = readString(j, "materialPresetName", "");
    return true;
}

bool PresetDrawCall::writeJson(json& j) const {
    if (!PresetBase::writeJson(j)) return false;
    key.writeJson(j["key"]);
    mask.writeJson(j["mask"]);
    j["materialPresetName"] = materialPresetName;
    return true;
}

bool PresetDrawCall::matches(const DrawCallKey& candidate) const {
    const auto selected = [this](uint32_t bit) { return ((mask.attribute >> bit) & 1u) != 0; };
    if (selected(8) && !(key.hashesContainedIn(candidate) && candidate.hashesContainedIn(key))) return false;
    if (selected(7) && key.combineL != candidate.combineL && key.combineH != candidate.combineH) return false;
    // XOR leaves the differing bits and the mask drops those that do not matter: key 0x0F and
    // candidate 0x1F differ in 0x10, which a mask of 0x0F ignores.
    if (selected(9) && (((candidate.otherModeL ^ key.otherModeL) & mask.otherModeL) != 0 ||
                        ((candidate.otherModeH ^ key.otherModeH) & mask.otherModeH) != 0))
        return false;
    if (selected(11) && ((candidate.geometryMode ^ key.geometryMode) & mask.geometryMode) != 0) return false;
    return true;
}

} // namespace Prism
