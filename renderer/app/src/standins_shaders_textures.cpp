// Stand-ins of the shader library, shader cache and texture cache until they are built: they
// keep the settings set-up gives them and make no GPU objects.
#include "standins.hpp"

namespace Prism {

ShaderLibrary::ShaderLibrary(bool usesHDR_, bool usesHardwareResolve_) : usesHDR(usesHDR_), usesHardwareResolve(usesHardwareResolve_) {}
void ShaderLibrary::setupCommonShaders(facet::RenderInterface*, facet::RenderDevice*) {}
void ShaderLibrary::setupMultisamplingShaders(facet::RenderInterface*, facet::RenderDevice*, const facet::RenderMultisampling&) {}

ShaderCache::ShaderCache(uint32_t compileThreads_, uint32_t uberShaderThreads_)
    : compileThreads(compileThreads_), uberShaderThreads(uberShaderThreads_) {}
void ShaderCache::setup(facet::RenderDevice*, facet::RenderShaderFormat, ShaderLibrary*, const facet::RenderMultisampling&) {}

facet::RenderMultisampling createMultisampling(uint32_t sampleCount, bool sampleLocations) {
    facet::RenderMultisampling m;
    m.sampleCount = sampleCount;
    m.sampleLocationsEnabled = sampleLocations && sampleCount > 1;
    return m;
}

TextureCache::TextureCache(RenderWorker*, RenderWorker*, uint32_t, ShaderLibrary*) {}

void TextureCache::setTexturePoolLimit(uint64_t bytes) {
    std::lock_guard lock(mutex);
    texturePoolLimit = bytes;
}

} // namespace Prism
