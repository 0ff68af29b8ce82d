// Stand-in until the texture cache exists.
#include "prism/standins_shaders.hpp"

namespace Prism {

TextureDecodeDescriptorSet::TextureDecodeDescriptorSet(facet::RenderDevice* device) {
    begin();
    TMEM = add(facet::RenderDescriptorRangeType::TEXTURE, 1);
    RGBA32 = add(facet::RenderDescriptorRangeType::READ_WRITE_TEXTURE, 2);
    end(device);
}

} // namespace Prism
