// Stand-in for what the shader library takes from a library not built yet: the texture cache's
// TMEM decode set. It goes when the real one lands.
#pragma once

#include "facet/render_interface.hpp"
#include "prism/descriptor_sets.hpp"

namespace Prism {

// The texture cache's set for decoding TMEM: binding 1 TMEM (texture), binding 2 RGBA32
// (read-write texture).
class TextureDecodeDescriptorSet : public DescriptorSetBase {
public:
    explicit TextureDecodeDescriptorSet(facet::RenderDevice* device = nullptr);
    uint32_t TMEM = 0;   // binding 1
    uint32_t RGBA32 = 0; // binding 2
};

} // namespace Prism
