// The texture map: slots, replacements, last-use order and eviction of idle slots.
#include "textures/texture_map.hpp"

#include <algorithm>

#include "textures/texture.hpp"

namespace Prism {

// Keeps textures in numbered slots, found by hash, with parallel arrays that hold each slot's
// replacement, scale, dimensions and versions. add fills a slot, use looks it up and moves it to
// the front of the access list, and evict walks that list from the back to free idle slots for
// reuse. Native textures belong to the map, including evicted ones still waiting in
// evictedTextures; replacements are only referenced through replacementMap and are not deleted
// here. Frames passed in should not go backwards, since evict relies on the list being in order of
// last use.
TextureMap::~TextureMap() {
    for (Texture* texture : textures) delete texture;
    for (Texture* texture : evictedTextures) delete texture;
}

// Takes ownership of the texture. The hash must not be mapped already: a second add would point it
// at a new slot, and evicting the old slot would then erase the new mapping.
void TextureMap::add(uint64_t hash, uint64_t creationFrame, Texture* texture) {
    uint32_t slot;
    if (!freeSlots.empty()) {
        slot = freeSlots.back();
        freeSlots.pop_back();
    } else {
        slot = uint32_t(textures.size());
        // The parallel arrays must all grow together, because the slot number indexes every one of
        // them.
        textures.push_back(nullptr);
        cachedTextureDimensions.push_back({0.0f, 0.0f, 0.0f});
        replacementTextures.push_back(nullptr);
        replacementTextureDimensions.push_back({0.0f, 0.0f, 0.0f});
        halfShiftFlags.push_back(false);
        referencedReplacementFlags.push_back(false);
        textureScales.push_back({1.0f, 1.0f});
        hashes.push_back(0);
        versions.push_back(0);
        creationFrames.push_back(0);
        accessIterators.push_back(accessList.end());
    }
    hashMap[hash] = slot;
    textures[slot] = texture;
    cachedTextureDimensions[slot] = {float(texture->width), float(texture->height), 1.0f};
    replacementTextures[slot] = nullptr;
    halfShiftFlags[slot] = false;
    referencedReplacementFlags[slot] = false;
    textureScales[slot] = {1.0f, 1.0f};
    hashes[slot] = hash;
    // The version carries on when a slot is reused instead of starting again, so a remembered
    // number shows that the content has changed.
    ++versions[slot];
    creationFrames[slot] = creationFrame;
    ++globalVersion;
    accessList.push_front({slot, creationFrame});
    accessIterators[slot] = accessList.begin();
}

// An unknown hash is ignored, and a null replacement returns the slot to its native texture.
void TextureMap::replace(uint64_t hash, Texture* replacement, bool halfShift, bool referenced) {
    auto it = hashMap.find(hash);
    if (it == hashMap.end()) return;
    const uint32_t slot = it->second;
    // Setting the same replacement again takes no further reference and leaves the versions alone.
    if (replacementTextures[slot] == replacement) {
        halfShiftFlags[slot] = halfShift;
        return;
    }
    if (replacementTextures[slot] != nullptr && referencedReplacementFlags[slot]) {
        replacementMap.removeReference(replacementTextures[slot]);
    }
    // A replacement that replacementMap can evict is counted even if the caller did not ask for
    // it, so that it is held while a slot uses it.
    referenced = referenced || (replacement != nullptr && replacementMap.isEvictable(replacement));
    replacementTextures[slot] = replacement;
    halfShiftFlags[slot] = halfShift;
    referencedReplacementFlags[slot] = referenced;
    const Texture* native = textures[slot];
    if (replacement != nullptr) {
        // A 256-wide replacement for a 64-wide native texture gives a scale of 4. The native
        // texture exists here because evict removes the hash and the texture together.
        textureScales[slot] = {float(replacement->width) / float(native->width),
                               float(replacement->height) / float(native->height)};
        replacementTextureDimensions[slot] = {float(replacement->width), float(replacement->height),
                                              float(replacement->mipLevels)};
    } else {
        textureScales[slot] = {1.0f, 1.0f};
        replacementTextureDimensions[slot] = {0.0f, 0.0f, 0.0f};
    }
    ++versions[slot];
    ++globalVersion;
    if (referenced && replacement != nullptr) replacementMap.addReference(replacement);
}

// On a miss the slot is 0 and dimensions is left unwritten, so the return value has to be checked
// first.
bool TextureMap::use(uint64_t hash, uint64_t submissionFrame, uint32_t& slot, float2& scale,
                     std::array<float, 3>& dimensions, bool& hasReplacement, bool& hasMipmaps, bool& halfShift) {
    scale = {1.0f, 1.0f};
    hasMipmaps = false;
    halfShift = false;
    auto it = hashMap.find(hash);
    if (it == hashMap.end()) {
        slot = 0;
        hasReplacement = false;
        return false;
    }
    slot = it->second;
    const Texture* replacement = replacementTextures[slot];
    // Switching the flag off hides replacements without removing them; the native dimensions and a
    // scale of 1 are reported meanwhile.
    hasReplacement = replacementMapEnabled.load(std::memory_order_relaxed) && replacement != nullptr;
    if (hasReplacement) {
        scale = textureScales[slot];
        dimensions = replacementTextureDimensions[slot];
        hasMipmaps = replacement->mipLevels > 1;
        halfShift = halfShiftFlags[slot];
    } else {
        dimensions = cachedTextureDimensions[slot];
    }
    accessList.erase(accessIterators[slot]);
    accessList.push_front({slot, submissionFrame});
    accessIterators[slot] = accessList.begin();
    return true;
}

// Leaves scale, dimensions and versions to the caller. The reference is released before the
// pointer and its flag are cleared, as both are needed for that.
void TextureMap::dropReplacement(uint32_t slot) {
    if (referencedReplacementFlags[slot] && replacementTextures[slot] != nullptr) {
        replacementMap.removeReference(replacementTextures[slot]);
    }
    replacementTextures[slot] = nullptr;
    halfShiftFlags[slot] = false;
    referencedReplacementFlags[slot] = false;
}

bool TextureMap::evict(uint64_t submissionFrame, std::vector<uint64_t>& evictedHashes) {
    evictedHashes.clear();
    auto it = accessList.end();
    while (it != accessList.begin()) {
        --it;
        const uint32_t slot = it->slot;
        const uint64_t lastUse = it->frame;
        const uint64_t age = lastUse > creationFrames[slot] ? lastUse - creationFrames[slot] : 0;
        // The longer a texture was in use, the longer it may idle, between 8 and 128 frames.
        // Created at frame 100 and last used at 105, it goes at 113; an age of 50 allows 50
        // frames, and 500 allows 128.
        const uint64_t allowedIdle = age < 9 ? 8 : std::min<uint64_t>(age, 128);
        if (submissionFrame >= lastUse && submissionFrame - lastUse >= allowedIdle) {
            // The texture is parked rather than deleted, so it outlives its slot.
            evictedTextures.push_back(textures[slot]);
            textures[slot] = nullptr;
            textureScales[slot] = {1.0f, 1.0f};
            hashMap.erase(hashes[slot]);
            evictedHashes.push_back(hashes[slot]);
            hashes[slot] = 0;
            creationFrames[slot] = 0;
            freeSlots.push_back(slot);
            accessIterators[slot] = accessList.end();
            dropReplacement(slot);
            // erase returns the entry behind this one, already visited, or the end; the decrement
            // at the top of the loop then reaches the next more recent entry.
            it = accessList.erase(it);
            continue;
        }
        // Entries further forward were touched later still, so none of them can be idle.
        if (lastUse == submissionFrame) break;
    }
    return !evictedHashes.empty();
}

void TextureMap::clearReplacements() {
    for (uint32_t slot = 0; slot < textures.size(); ++slot) {
        if (textures[slot] == nullptr || replacementTextures[slot] == nullptr) continue;
        dropReplacement(slot);
        textureScales[slot] = {1.0f, 1.0f};
        replacementTextureDimensions[slot] = {0.0f, 0.0f, 0.0f};
        ++versions[slot];
    }
    // Raised once per call, even if no slot had a replacement.
    ++globalVersion;
}

} // namespace Prism
