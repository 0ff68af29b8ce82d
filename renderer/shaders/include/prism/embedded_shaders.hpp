// The renderer's fixed shaders, built into the program. Each has a DXIL and a SPIR-V form; only
// the SPIR-V form is produced here, so every DXIL form is empty.
#pragma once

#include <cstdint>
#include <memory>

#include "facet/render_interface.hpp"

namespace Prism {

struct EmbeddedShader {
    const char* name;
    const uint8_t* dxil;
    uint64_t dxilSize;
    const uint8_t* spirv;
    uint64_t spirvSize;
};

namespace EmbeddedShaders {
extern const EmbeddedShader fullScreenVS;
extern const EmbeddedShader bicubicScalingCS;
extern const EmbeddedShader boxFilterCS;
extern const EmbeddedShader composePS;
extern const EmbeddedShader idleCS;
extern const EmbeddedShader fbChangesClearCS;
extern const EmbeddedShader fbChangesCompareCS;
extern const EmbeddedShader fbChangesNoCompareCS;
extern const EmbeddedShader fbReinterpretCS;
extern const EmbeddedShader fbWriteColorCS;
extern const EmbeddedShader fbWriteDepthCS;
extern const EmbeddedShader fbWriteDepthMSCS;
extern const EmbeddedShader gaussianFilterCS;
extern const EmbeddedShader histogramAverageCS;
extern const EmbeddedShader histogramClearCS;
extern const EmbeddedShader histogramSetCS;
extern const EmbeddedShader luminanceHistogramCS;
extern const EmbeddedShader rspModifyCS;
extern const EmbeddedShader rspProcessCS;
extern const EmbeddedShader rspSmoothNormalCS;
extern const EmbeddedShader rspWorldCS;
extern const EmbeddedShader textureCopyPS;
extern const EmbeddedShader textureDecodeCS;
extern const EmbeddedShader videoInterfacePS;
extern const EmbeddedShader videoInterfacePixelPS;
extern const EmbeddedShader fbChangesDrawColorPS;
extern const EmbeddedShader fbChangesDrawDepthPS;
extern const EmbeddedShader postProcessPS;
extern const EmbeddedShader debugVisualizationPS;
extern const EmbeddedShader rspVertexTestZCS;
extern const EmbeddedShader rspVertexTestZMSCS;
extern const EmbeddedShader targetCopyColorToDepthPS;
extern const EmbeddedShader targetCopyDepthToColorPS;
extern const EmbeddedShader targetCopyColorToDepthMS2PS;
extern const EmbeddedShader targetCopyDepthToColorMS2PS;
extern const EmbeddedShader resolveMS2PS;
extern const EmbeddedShader targetCopyColorToDepthMS4PS;
extern const EmbeddedShader targetCopyDepthToColorMS4PS;
extern const EmbeddedShader resolveMS4PS;
extern const EmbeddedShader targetCopyColorToDepthMS8PS;
extern const EmbeddedShader targetCopyDepthToColorMS8PS;
extern const EmbeddedShader resolveMS8PS;

// Every shader above, for checks that walk them all.
extern const EmbeddedShader* const all[];
extern const uint32_t allCount;
} // namespace EmbeddedShaders

// The form of a shader that a device of this shader format takes: the DXIL container for
// Direct3D 12, the SPIR-V module for Vulkan, no bytes (null, 0) for anything else.
void selectShaderBytes(const EmbeddedShader& shader, facet::RenderShaderFormat format, const void** bytes,
                       uint64_t* size);

// The shader in the device's form; null when that form has no bytes, so a pipeline that needs it
// is left unbuilt instead of being made from nothing.
std::unique_ptr<facet::RenderShader> createEmbeddedShader(facet::RenderDevice* device, facet::RenderShaderFormat format,
                                                          const EmbeddedShader& shader, const char* entryPoint);

} // namespace Prism
