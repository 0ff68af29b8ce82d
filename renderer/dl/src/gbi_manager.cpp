// Microcode detection: digests of the text and data segments looked up in the database.
#include <xxhash.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "prism/dl/commands_extended.hpp"
#include "prism/dl/gbi.hpp"

namespace Prism {

GBI::GBI() {
    // With a load factor of 1, the eight buckets requested next hold eight constants before the
    // table has to grow.
    constants.max_load_factor(1.0f);
    constants.rehash(8);
}

uint32_t GBI::constant(uint32_t key) const {
    // Uses find instead of the index operator so that reading an unknown key does not insert it. A
    // missing key reads as 0, the same as a constant stored as 0.
    auto it = constants.find(key);
    return it == constants.end() ? 0 : it->second;
}

GBIManager::GBIManager() {
    setupExtendedCommandTable();
    (void)builtinGBIDatabase(); // sorted once, before any lookup
}

GBI* GBIManager::rdpRecord() {
    GBI& rdp = record(GBIUCode::RDP);
    // The ucode field doubles as the mark that the record is set up, so the commands are installed
    // on the first request only.
    if (rdp.ucode != GBIUCode::RDP) {
        rdp.ucode = GBIUCode::RDP;
        setupRDPCommands(rdp, true);
    }
    return &rdp;
}

namespace {

// Walks the groups in ascending length order over one streaming digest of the segment; returns
// the index of the last group whose digest matches, or -1.
int matchGroups(std::span<const GBIHashGroup> groups, const uint8_t* rdram, uint32_t rdramSize, uint32_t offset) {
    XXH3_state_t* st = XXH3_createState();
    XXH3_64bits_reset(st);
    uint64_t hashed = 0;
    uint64_t digest = XXH3_64bits_digest(st);
    // Forces a digest for the first group, even if its length equals the initial lastLength of 0.
    bool haveDigest = false;
    uint32_t lastLength = 0;
    int match = -1;
    const uint64_t available = offset < rdramSize ? uint64_t(rdramSize) - offset : 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        const GBIHashGroup& g = groups[i];
        if (g.length > available) break; // the segment would run past RDRAM: longer groups cannot match
        // Groups of equal length share one digest. With the built-in text rows, 0x13A0 bytes are
        // hashed first, then only the 0x90 more that reach 0x1430, and the second 0x1430 row
        // hashes nothing.
        if (!haveDigest || g.length != lastLength) {
            // Bytes can be added to the stream but not taken out, so a shorter group after a
            // longer one would be compared with the wrong digest.
            if (g.length > hashed) {
                XXH3_64bits_update(st, rdram + offset + hashed, size_t(g.length - hashed));
                hashed = g.length;
            }
            digest = XXH3_64bits_digest(st);
            haveDigest = true;
            lastLength = g.length;
        }
        // A probe entry prints the digest for its length and is never itself a match.
        if (g.hash == kGBIProbeHash) {
            std::printf("HASH: 0x%016llXULL SIZE: 0x%X\n", (unsigned long long)digest, g.length);
            continue;
        }
        // The loop goes on after a match, so a longer matching segment takes precedence over a
        // shorter one.
        if (digest == g.hash) match = int(i);
    }
    XXH3_freeState(st);
    return match;
}

// Used for reports only: the length is cut at the end of RDRAM, and an offset past the end gives
// the digest of no bytes.
uint64_t segmentDigest(const uint8_t* rdram, uint32_t rdramSize, uint32_t offset, uint32_t length) {
    if (offset >= rdramSize) return XXH3_64bits(nullptr, 0);
    uint32_t n = std::min<uint64_t>(length, uint64_t(rdramSize) - offset);
    return XXH3_64bits(rdram + offset, n);
}

// The sum is made in 64 bits, so an offset near 0xFFFFFFFF cannot wrap round and pass.
bool inRange(uint32_t rdramSize, uint32_t offset, uint32_t size) { return uint64_t(offset) + size <= rdramSize; }

uint32_t readWord(const uint8_t* rdram, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, rdram + offset, 4);
    return v;
}

// Halfwords are swapped within each stored word, so the one at 0x414 is read from 0x416. Neither
// read helper checks bounds; the caller must.
uint16_t readHalf(const uint8_t* rdram, uint32_t offset) {
    uint16_t v;
    std::memcpy(&v, rdram + (offset ^ 2), 2);
    return v;
}

void detectNameInData(const uint8_t* rdram, uint32_t rdramSize, uint32_t data) {
    constexpr uint32_t kCopy = 2048;
    if (data >= rdramSize) return;
    const uint32_t n = std::min<uint64_t>(kCopy, uint64_t(rdramSize) - data);
    char copy[kCopy];
    for (uint32_t i = 0; i < n; ++i) {
        // Bytes are reversed within each word, so i = 0, 1, 2, 3 reads offsets 3, 2, 1, 0. Near
        // the end of RDRAM this can point past it, hence the check on the next line.
        uint32_t at = data + (i ^ 3);
        copy[i] = at < rdramSize ? char(rdram[at]) : 0;
    }
    std::string_view text(copy, n);
    size_t start = text.find("RSP");
    if (start == std::string_view::npos) return;
    // The name ends at a newline, a zero or any other byte up to 10. The cast keeps bytes from
    // 0x80 up from counting as negative.
    size_t end = start;
    while (end < n && uint8_t(copy[end]) > 10) ++end;
    std::string_view name = text.substr(start, end - start);
    if (name.empty()) return;
    std::fprintf(stderr, "Detected name in data: %.*s\n", int(name.size()), name.data());
    if (name.size() <= 4) return;
    auto has = [&](const char* s) { return name.find(s) != std::string_view::npos; };
    // The checked range runs to 0x418 and so covers all three reads, including the swapped
    // halfword at 0x416.
    if (has("F3DEX") && has("2.") && inRange(rdramSize, data + 0x380, 0x98)) {
        std::fprintf(stderr, "Detected text size is 0x%X\n",
                     readWord(rdram, data + 0x410) + readHalf(rdram, data + 0x414) + 1);
        std::fprintf(stderr, "Estimated data size is 0x%X\n", readHalf(rdram, data + 0x380));
    }
    if (has("S2DEX") && has("2.") && inRange(rdramSize, data + 0x31C, 8)) {
        std::fprintf(stderr, "Detected text size is 0x%X\n",
                     readWord(rdram, data + 0x31C) + readHalf(rdram, data + 0x320) + 1);
    }
}

void reportFailure(const uint8_t* rdram, uint32_t rdramSize, uint32_t text, uint32_t data) {
    std::fprintf(stderr, "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n");
    detectNameInData(rdram, rdramSize, data);
    for (uint32_t len : {0x1000u, 0x13A0u, 0x1408u}) {
        std::fprintf(stderr, "[hsk][gbi] texthash(len=0x%X)=0x%016llXULL text=0x%X\n", len,
                     (unsigned long long)segmentDigest(rdram, rdramSize, text, len), text);
    }
    for (uint32_t len : {0x420u, 0x800u}) {
        std::fprintf(stderr, "[hsk][gbi] datahash(len=0x%X)=0x%016llXULL data=0x%X\n", len,
                     (unsigned long long)segmentDigest(rdram, rdramSize, data, len), data);
    }
}

} // namespace

GBI* findGbiByHashes(GBIManager& manager, const uint8_t* rdram, uint32_t rdramSize, uint32_t textAddress,
                     uint32_t dataAddress) {
    // A database set on the manager replaces the built-in one entirely; the two are not merged.
    return findGbiByHashes(manager, manager.database ? *manager.database : builtinGBIDatabase(), rdram, rdramSize,
                           textAddress, dataAddress);
}

GBI* findGbiByHashes(GBIManager& manager, const GBIDatabase& database, const uint8_t* rdram, uint32_t rdramSize,
                     uint32_t textAddress, uint32_t dataAddress) {
    int textMatch = matchGroups(database.textGroups, rdram, rdramSize, textAddress);
    int dataMatch = matchGroups(database.dataGroups, rdram, rdramSize, dataAddress);
    // Both segments have to match, since either digest alone may stand for several versions.
    if (textMatch < 0 || dataMatch < 0) {
        reportFailure(rdram, rdramSize, textAddress, dataAddress);
        return nullptr;
    }
    const GBIHashGroup& textGroup = database.textGroups[size_t(textMatch)];
    const GBIHashGroup& dataGroup = database.dataGroups[size_t(dataMatch)];
    const GBIInfo* found = nullptr;
    for (const GBIInfo* entry : textGroup.gbis) {
        for (const GBIInfo* other : dataGroup.gbis) {
            // Entries are compared by address, so both groups must point into the same table. If
            // several are shared, the last in the text group's order is taken.
            if (other == entry) found = entry;
        }
    }
    if (found == nullptr) {
        std::fprintf(stderr, "Unable to find a GBI that is shared between the text and data segment. Is the GBI "
                             "database configured incorrectly?\n");
        return nullptr;
    }
    std::fprintf(stderr, "[hsk][gbi] matched ucode: name='%s' enum=%d (text=0x%X data=0x%X)\n", found->name,
                 int(found->ucode), textAddress, dataAddress);
    // There is one record per ucode value, not per version: F3DEX 1.21 and F3DLX 1.21 use the same
    // one.
    GBI& gbi = manager.record(found->ucode);
    if (gbi.ucode == GBIUCode::Unsupported) {
        gbi.ucode = found->ucode;
        setupRDPCommands(gbi, false);
        if (uint32_t(found->ucode) >= 2) setupGBIFamily(gbi, found->ucode);
    }
    // Set on every detection, outside the setup above, because versions that share a record can
    // differ here. A pointer returned earlier for the same ucode sees the new values too.
    gbi.flags = found->flags;
    gbi.pointLighting = found->pointLighting;
    return &gbi;
}

} // namespace Prism
