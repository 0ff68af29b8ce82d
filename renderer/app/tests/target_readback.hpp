// Reading a colour render target back: its RGBA bytes, row after row, through a read-back buffer
// of at least width x height x 4 bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "prism/fb/render_target.hpp"
#include "prism/render_worker.hpp"

namespace Prism::test {

inline std::vector<uint8_t> readColorTarget(RenderWorker& worker, facet::RenderBuffer& buffer, RenderTarget& target) {
    const uint32_t w = uint32_t(target.width), h = uint32_t(target.height);
    {
        RenderWorkerScope scope(&worker);
        const facet::RenderTextureBarrier barrier{target.texture.get(), facet::RenderTextureLayout::COPY_SOURCE};
        worker.commandList->barriers(facet::RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
        facet::RenderTextureCopyLocation dst, src;
        dst.buffer = &buffer;
        dst.type = facet::RenderTextureCopyType::PLACED_FOOTPRINT;
        dst.placedFootprint = {RenderTarget::colorBufferFormat(false), w, h, 1, w, 0};
        src.texture = target.texture.get();
        src.type = facet::RenderTextureCopyType::SUBRESOURCE;
        src.subresource = {0, 0};
        worker.commandList->copyTextureRegion(dst, src);
    }
    const uint8_t* data = static_cast<const uint8_t*>(buffer.map());
    std::vector<uint8_t> bytes(data, data + uint64_t(w) * h * 4);
    buffer.unmap();
    return bytes;
}

} // namespace Prism::test
