// Graphics microcode records: the command family of a microcode, its 256-slot handler table and
// constants, and the manager that finds a task's microcode by digests of its text and data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace Prism {

class State;

// One 8-byte display-list command: two 32-bit words in host order, opcode in w0 bits 24-31.
// Byte-aligned: a list may start at any RDRAM address the game gives, so each word is read with
// an unaligned load (what a memcpy would compile to), never assumed 4-aligned.
struct __attribute__((packed, aligned(1))) GBICommand {
    uint32_t w0;
    uint32_t w1;
};

inline uint8_t gbiOpcode(const GBICommand& c) { return uint8_t(c.w0 >> 24); }

// A command handler. The cursor points at the command being executed; a handler may leave it,
// move it on by 8 bytes per further command it consumes, set it to (target - 8 bytes) to continue
// elsewhere, or set it to null to end the walk.
using GBIFunction = void (*)(State& state, const GBICommand*& dl);
using GBIResetFunction = void (*)(State& state);

enum class GBIUCode : uint32_t {
    Unsupported = 0,
    RDP = 1,
    F3D = 2,
    F3DPackedTri = 3,
    F3DColorIndex = 4,
    F3DIndex5 = 5,
    F3DEX = 6,
    F3DEX2 = 7,
    F3DZEX2 = 8,
    S2DEX = 9,
    S2DEX2 = 10,
    L3DEX2 = 11,
};
constexpr size_t kGBIUCodeCount = 12;

struct GBIFlags {
    uint8_t lite = 0;
    uint8_t noNearClipping = 0;
    uint8_t rejection = 0;
    uint8_t hVariant = 0;
};

// Keys of a family's constant table.
enum GBIConstant : uint32_t {
    G_MTX_MODELVIEW_KEY = 0,
    G_MTX_PROJECTION_KEY = 1,
    G_MTX_MUL_KEY = 2,
    G_MTX_LOAD_KEY = 3,
    G_MTX_NOPUSH_KEY = 4,
    G_MTX_PUSH_KEY = 5,
    G_TEXTURE_ENABLE_KEY = 6,
    G_SHADING_SMOOTH_KEY = 7,
    G_CULL_FRONT_KEY = 8,
    G_CULL_BACK_KEY = 9,
    G_CULL_BOTH_KEY = 10,
};

struct GBI {
    GBI();

    GBIUCode ucode = GBIUCode::Unsupported;
    GBIResetFunction resetFromTask = nullptr;
    GBIResetFunction resetFromLoad = nullptr;
    GBIFunction map[256] = {};
    std::unordered_map<uint32_t, uint32_t> constants;
    GBIFlags flags;
    uint8_t pointLighting = 0;

    // A missing key reads as 0.
    uint32_t constant(uint32_t key) const;
};

// One known microcode version.
struct GBIInfo {
    const char* name;
    GBIUCode ucode;
    GBIFlags flags;
    uint8_t pointLighting;
};

// Versions whose segment (text or data) has the same digest over its first `length` bytes.
struct GBIHashGroup {
    uint32_t length;
    uint64_t hash;
    std::vector<const GBIInfo*> gbis;
};

// A group with this digest prints the digest it sees instead of matching (for collecting digests).
constexpr uint64_t kGBIProbeHash = 0xFFFFFFFFFFFFFFFFull;

// Two tables of groups, each sorted by ascending length.
struct GBIDatabase {
    std::span<const GBIHashGroup> textGroups;
    std::span<const GBIHashGroup> dataGroups;
};

// The built-in database, sorted on first use.
const GBIDatabase& builtinGBIDatabase();
std::span<const GBIInfo> builtinGBIInfos();
const GBIInfo* findBuiltinGBIInfo(const char* name);

class GBIManager {
public:
    GBIManager();
    GBIManager(const GBIManager&) = delete;
    GBIManager& operator=(const GBIManager&) = delete;

    GBI& record(GBIUCode ucode) { return gbis[size_t(ucode)]; }
    // The record of raw RDP command streams, set up on first request.
    GBI* rdpRecord();

    GBI gbis[kGBIUCodeCount];
    // The database looked up; null means the built-in one.
    const GBIDatabase* database = nullptr;
};

// Finds the record of the microcode whose text and data segments lie at the given RDRAM offsets
// (already masked), or null with diagnostics on standard error. Bytes past rdramSize are never
// read: a segment cut off by the end of RDRAM matches no group longer than what is there.
GBI* findGbiByHashes(GBIManager& manager, const uint8_t* rdram, uint32_t rdramSize, uint32_t textAddress,
                     uint32_t dataAddress);
GBI* findGbiByHashes(GBIManager& manager, const GBIDatabase& database, const uint8_t* rdram, uint32_t rdramSize,
                     uint32_t textAddress, uint32_t dataAddress);

// Family set-up: the handlers and constants of each microcode family.
void setupGBIFamily(GBI& gbi, GBIUCode ucode);
// The RDP command set, at 0xC0-0xFF in display-list form or 0x00-0x3F in stream form.
void setupRDPCommands(GBI& gbi, bool streamForm);

} // namespace Prism
