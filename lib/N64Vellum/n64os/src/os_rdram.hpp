// Word access to the game's records in RDRAM from inside the OS layer (which sits below the
// runtime's accessors): words in host order, halfwords at address ^ 2, 64-bit values as two
// words with the high one first. Every address becomes a 32-bit offset from the base.
#pragma once

#include <cstdint>
#include <cstring>

namespace n64os::osmem {

inline uint8_t* at(uint8_t* rdram, uint32_t vram) { return rdram + uint32_t(vram - 0x80000000u); }
inline const uint8_t* at(const uint8_t* rdram, uint32_t vram) { return rdram + uint32_t(vram - 0x80000000u); }

inline uint32_t load_u32(const uint8_t* rdram, uint32_t vram) {
    uint32_t v;
    std::memcpy(&v, at(rdram, vram), 4);
    return v;
}
inline int32_t load_s32(const uint8_t* rdram, uint32_t vram) { return int32_t(load_u32(rdram, vram)); }
inline void store_u32(uint8_t* rdram, uint32_t vram, uint32_t v) { std::memcpy(at(rdram, vram), &v, 4); }

inline uint16_t load_u16(const uint8_t* rdram, uint32_t vram) {
    uint16_t v;
    std::memcpy(&v, at(rdram, vram ^ 2u), 2);
    return v;
}
inline void store_u16(uint8_t* rdram, uint32_t vram, uint16_t v) { std::memcpy(at(rdram, vram ^ 2u), &v, 2); }
inline void store_u8(uint8_t* rdram, uint32_t vram, uint8_t v) { *at(rdram, vram ^ 3u) = v; }

inline uint64_t load_u64(const uint8_t* rdram, uint32_t vram) {
    return (uint64_t(load_u32(rdram, vram)) << 32) | load_u32(rdram, vram + 4);
}
inline void store_u64(uint8_t* rdram, uint32_t vram, uint64_t v) {
    store_u32(rdram, vram, uint32_t(v >> 32));
    store_u32(rdram, vram + 4, uint32_t(v));
}

// A host value kept over two words exactly as the host stores it.
inline uint64_t load_host_u64(const uint8_t* rdram, uint32_t vram) {
    uint64_t v;
    std::memcpy(&v, at(rdram, vram), 8);
    return v;
}
inline void store_host_u64(uint8_t* rdram, uint32_t vram, uint64_t v) { std::memcpy(at(rdram, vram), &v, 8); }

// A word of a record held outside RDRAM (a host copy, or the built-in video mode), by offset.
inline uint32_t word_at(const void* record, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, 4);
    return v;
}

} // namespace n64os::osmem
