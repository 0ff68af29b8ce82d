// Stand-ins until the texture cache and the render targets exist.
#include "prism/standins_shaders.hpp"

namespace Prism {

TextureDecodeDescriptorSet::TextureDecodeDescriptorSet(facet::RenderDevice* device) {
    begin();
    TMEM = add(facet::RenderDescriptorRangeType::TEXTURE, 1);
    RGBA32 = add(facet::RenderDescriptorRangeType::READ_WRITE_TEXTURE, 2);
    end(device);
}

facet::RenderFormat RenderTarget::colorBufferFormat(bool usesHDR) {
    return usesHDR ? facet::RenderFormat::R16G16B16A16_UNORM : facet::RenderFormat::R8G8B8A8_UNORM;
}

} // namespace Prism
