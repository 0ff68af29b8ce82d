/*
 * Turns PNG bytes in memory into a 2D RGBA texture. The bytes are checked and decoded on the CPU,
 * copied into an upload buffer, and a copy from there to the texture is recorded into the caller's
 * command list. Nothing is submitted here, so the texture has no pixels until the caller runs that
 * list.
 */
#include "standins_textures.hpp"

#include <Rml/RenderInterface.h>

#include <cstring>

namespace Prism {

std::unique_ptr<Texture> loadTextureFromBytes(facet::RenderDevice* device, facet::RenderCommandList* commandList,
                                              const void* bytes, size_t byteCount,
                                              std::unique_ptr<facet::RenderBuffer>& uploadBuffer, facet::RenderPool*,
                                              void*) {
    const auto* data = static_cast<const uint8_t*>(bytes);
    // The length is tested first so that the signature bytes can be read. Only the first four are
    // compared; the decoder judges the rest.
    if (byteCount < 8 || data[0] != 0x89 || std::memcmp(data + 1, "PNG", 3) != 0) return nullptr;
    Rml::Image image;
    if (!Rml::DecodeImage(data, byteCount, image) || image.size.x <= 0 || image.size.y <= 0) return nullptr;
    const uint32_t width = uint32_t(image.size.x), height = uint32_t(image.size.y);

    facet::RenderTextureDesc desc;
    desc.dimension = facet::RenderTextureDimension::TEXTURE_2D;
    desc.width = width;
    desc.height = height;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = facet::RenderFormat::R8G8B8A8_UNORM;
    auto result = std::make_unique<Texture>();
    result->texture = device->createTexture(desc);
    if (!result->texture) return nullptr;
    result->width = width;
    result->height = height;

    // Rows in the buffer are padded to a multiple of 256 bytes: a width of 100 needs 400 and takes
    // 512, a width of 64 fits 256 exactly.
    const uint32_t pitch = (width * 4 + 255) / 256 * 256;
    facet::RenderBufferDesc bufferDesc;
    bufferDesc.size = uint64_t(pitch) * height;
    bufferDesc.heapType = facet::RenderHeapType::UPLOAD;
    uploadBuffer = device->createBuffer(bufferDesc);
    auto* mapped = static_cast<uint8_t*>(uploadBuffer->map());
    // Copied row by row because the decoded image is tightly packed while the buffer's rows start
    // pitch bytes apart.
    for (uint32_t row = 0; row < height; ++row)
        std::memcpy(mapped + size_t(row) * pitch, image.rgba.data() + size_t(row) * width * 4, size_t(width) * 4);
    uploadBuffer->unmap();

    // The texture has to be in the copy layout before the copy. It is left there, so the caller
    // must record the change to a readable layout before sampling it.
    facet::RenderTextureBarrier barrier{result->texture.get(), facet::RenderTextureLayout::COPY_DEST};
    commandList->barriers(facet::RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
    facet::RenderTextureCopyLocation dst;
    dst.texture = result->texture.get();
    dst.type = facet::RenderTextureCopyType::SUBRESOURCE;
    dst.subresource.index = 0;
    dst.subresource.arrayIndex = 0;
    facet::RenderTextureCopyLocation src;
    src.buffer = uploadBuffer.get();
    src.type = facet::RenderTextureCopyType::PLACED_FOOTPRINT;
    src.placedFootprint.format = facet::RenderFormat::R8G8B8A8_UNORM;
    src.placedFootprint.width = width;
    src.placedFootprint.height = height;
    src.placedFootprint.depth = 1;
    // Counted in pixels, not bytes: a pitch of 512 gives 128.
    src.placedFootprint.rowWidth = pitch / 4;
    src.placedFootprint.offset = 0;
    commandList->copyTextureRegion(dst, src);
    return result;
}

} // namespace Prism
