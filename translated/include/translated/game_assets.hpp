// Model, texture and picture files of the game's archive: what their headers claim must lie
// inside the file, so a damaged file is refused before its vertices, triangles or texels are
// read or rewritten outside it.
#pragma once

#include <cstdint>
#include <span>

namespace translated::assets {

constexpr uint32_t kHeaderBytes = 8;

// Why a file of `size` bytes that starts with `header` cannot be used, or null when it can (with
// size below 8 the header is not read).
using Header = std::span<const uint8_t, kHeaderBytes>;
// Model: scale, vertex count (low 7 bits of byte 1), triangle count (byte 2, signed), 8-byte
// vertices and 3-byte triangles after the 8-byte header.
const char* check_model(Header header, uint64_t size);
// Colour-index texture: format (byte 2, 1 = 8-bit), log2 width and height (bytes 6, 7), texels
// from byte 8.
const char* check_texture(Header header, uint64_t size);
// Colour-index picture: width - 1 and height - 1 (bytes 0, 1), format (byte 2), texels from 8.
const char* check_image(Header header, uint64_t size);
// 16-bit picture: 16-bit width - 1 and height - 1, 16-bit texels from byte 8.
const char* check_image16(Header header, uint64_t size);

} // namespace translated::assets
