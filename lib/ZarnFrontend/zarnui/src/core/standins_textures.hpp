// Stand-in of the renderer's texture loading from file bytes until the renderer's texture
// files are built: PNG only (no DDS), decoded to 8-bit RGBA and recorded as an upload.
#pragma once

#include "facet/render_interface.hpp"

#include <cstddef>
#include <memory>

namespace Prism {

struct Texture {
    std::unique_ptr<facet::RenderTexture> texture;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Records the upload into the list; the staging buffer comes back through uploadBuffer and must
// live until the list has run. Null for anything but a decodable PNG.
std::unique_ptr<Texture> loadTextureFromBytes(facet::RenderDevice* device, facet::RenderCommandList* commandList,
                                              const void* bytes, size_t byteCount,
                                              std::unique_ptr<facet::RenderBuffer>& uploadBuffer,
                                              facet::RenderPool* resourcePool = nullptr, void* extra = nullptr);

} // namespace Prism
