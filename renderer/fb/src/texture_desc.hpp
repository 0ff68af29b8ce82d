// The description every texture of this library starts from: one mip level, one layer, depth 1.
#pragma once

#include "facet/render_interface.hpp"

namespace Prism {

inline facet::RenderTextureDesc textureDescription(facet::RenderTextureDimension dimension, uint32_t width,
                                                   uint32_t height, facet::RenderFormat format, uint32_t flags) {
    facet::RenderTextureDesc desc;
    desc.dimension = dimension;
    desc.width = width;
    desc.height = height;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = format;
    desc.flags = flags;
    return desc;
}

inline facet::RenderTextureDesc texture2D(uint32_t width, uint32_t height, facet::RenderFormat format, uint32_t flags) {
    return textureDescription(facet::RenderTextureDimension::TEXTURE_2D, width, height, format, flags);
}

} // namespace Prism
