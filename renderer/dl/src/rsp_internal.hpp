// Small helpers shared by the RSP's source files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace Prism::rsp_detail {

// Field readers of records kept in RDRAM word layout (N64 offsets).
inline uint8_t byteAt(const void* record, uint32_t offset) { return static_cast<const uint8_t*>(record)[offset ^ 3]; }
inline int8_t sbyteAt(const void* record, uint32_t offset) { return int8_t(byteAt(record, offset)); }
inline uint16_t halfAt(const void* record, uint32_t offset) {
    uint16_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + (offset ^ 2), 2);
    return v;
}
inline int16_t shalfAt(const void* record, uint32_t offset) { return int16_t(halfAt(record, offset)); }

// Corrupt lists could print a line per command: the first few and then every 1000th.
inline bool sampledLog(uint32_t& counter) {
    const uint32_t n = counter++;
    return n < 16 || n % 1000 == 0;
}

} // namespace Prism::rsp_detail
