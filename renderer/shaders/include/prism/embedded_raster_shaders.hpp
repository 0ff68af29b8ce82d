// The raster shaders built into the program: the uber shaders, the modules that the shader cache
// specialises per render state, and the post-blend noise passes. SPIR-V only, as the fixed ones.
#pragma once

#include "prism/embedded_shaders.hpp"

namespace Prism::EmbeddedShaders {
extern const EmbeddedShader rasterVS;
extern const EmbeddedShader rasterPS;
extern const EmbeddedShader rasterMSPS;
// Specialisable modules: without the flat-colour stage variable (render flag 3 set) and with it.
extern const EmbeddedShader rasterSpecVS;
extern const EmbeddedShader rasterSpecFlatVS;
extern const EmbeddedShader rasterSpecPS;
extern const EmbeddedShader rasterSpecMSPS;
extern const EmbeddedShader rasterSpecFlatPS;
extern const EmbeddedShader rasterSpecFlatMSPS;
// The same for pipelines that write depth.
extern const EmbeddedShader rasterDepthPS;
extern const EmbeddedShader rasterDepthMSPS;
extern const EmbeddedShader rasterSpecDepthPS;
extern const EmbeddedShader rasterSpecDepthMSPS;
extern const EmbeddedShader rasterSpecFlatDepthPS;
extern const EmbeddedShader rasterSpecFlatDepthMSPS;
// Pipelines that write depth and test it before the pixel stage (RasterShader::earlyDepthTest).
extern const EmbeddedShader rasterSpecDepthEarlyPS;
extern const EmbeddedShader rasterSpecFlatDepthEarlyPS;
extern const EmbeddedShader postBlendNoiseFirstPS;
extern const EmbeddedShader postBlendNoiseSecondPS;
extern const EmbeddedShader postBlendNoiseNegativePS;
} // namespace Prism::EmbeddedShaders
