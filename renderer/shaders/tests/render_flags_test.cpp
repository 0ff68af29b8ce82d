// The lists the C++ code and the raster shaders share: the render flags, spelled for the shaders
// by the build, and the key's words, which the specialisable modules take as constants.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "prism/embedded_raster_shaders.hpp"
#include "prism/render_flags.hpp"
#include "prism/render_key.hpp"
#include "prism/spirv_module.hpp"
// The shaders' spelling of the flags, as the build writes it: macros that read as C++ too.
#include "render_flags.glsl"

namespace Prism::test {
namespace {

TEST(SharedLists, TheShadersFlagsAreTheCodes) {
    struct Row {
        const char* name;
        uint32_t code, shader;
    };
    const Row rows[] = {
#define PRISM_RENDER_FLAG(name, bit) {#name, RenderFlag::name, RenderFlag_##name},
#define PRISM_RENDER_FIELD(name, shift, width)                                                                         \
    {#name "Shift", RenderFlag::name##Shift, RenderFlag_##name##Shift},                                                \
        {#name "Mask", RenderFlag::name##Mask, RenderFlag_##name##Mask},
#include "prism/render_flags.inc"
#undef PRISM_RENDER_FLAG
#undef PRISM_RENDER_FIELD
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.code, r.shader) << r.name;
    }
}

// The specialisation constants a module declares, by id.
std::set<uint32_t> declaredConstants(const EmbeddedShader& shader) {
    SpirvModule module;
    EXPECT_TRUE(module.parse(reinterpret_cast<const uint32_t*>(shader.spirv), shader.spirvSize));
    std::set<uint32_t> ids;
    for (uint32_t id = 0; id < module.specializations.size(); id++) {
        if (module.specializations[id].constantInstructionIndex != SpirvModule::None) ids.insert(id);
    }
    return ids;
}

TEST(SharedLists, TheSpecialisableModulesTakeTheKeysWords) {
    std::set<uint32_t> all, vertex;
    for (const RenderKeyWord& w : RenderKeyWords) {
        EXPECT_TRUE(all.insert(w.constantId).second) << w.name << " shares its constant";
        if (!w.pixelStageOnly) vertex.insert(w.constantId);
    }
    // Each constant a module keeps is a word its stage reads (the build drops those it does not
    // read, such as the vertex stage's flags), so that a specialisation leaves none at its default.
    namespace Shaders = EmbeddedShaders;
    const auto keeps = [](const std::set<uint32_t>& words, const EmbeddedShader& s) {
        const std::set<uint32_t> declared = declaredConstants(s);
        EXPECT_FALSE(declared.empty()) << s.name;
        EXPECT_TRUE(std::includes(words.begin(), words.end(), declared.begin(), declared.end())) << s.name;
    };
    for (const EmbeddedShader* s : {&Shaders::rasterSpecVS, &Shaders::rasterSpecFlatVS}) keeps(vertex, *s);
    for (const EmbeddedShader* s :
         {&Shaders::rasterSpecPS, &Shaders::rasterSpecMSPS, &Shaders::rasterSpecFlatPS, &Shaders::rasterSpecFlatMSPS,
          &Shaders::rasterSpecDepthPS, &Shaders::rasterSpecDepthMSPS, &Shaders::rasterSpecFlatDepthPS,
          &Shaders::rasterSpecFlatDepthMSPS})
        keeps(all, *s);
}

} // namespace
} // namespace Prism::test
