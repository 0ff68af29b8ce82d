// The raster shader table; SPIR-V arrays compiled at build time.
#include "prism/embedded_raster_shaders.hpp"

// Turns SPIR-V arrays, linked in from elsewhere in the build, into EmbeddedShader records for
// raster drawing: three vertex modules and a larger set of pixel modules. Each record only points
// at its array and copies the length, so the module data is not duplicated and no record owns
// anything. The records carry no DXIL, so a lookup for that format yields a null pointer and a
// zero size. The symbols are declared at global scope, ahead of the namespace, because an extern
// inside Prism::EmbeddedShaders would name a different, namespaced object.
extern const unsigned char rasterVS_spirv[];
// The array above has an unknown bound at this point, so sizeof cannot be applied to it and the
// byte count has to arrive as its own symbol. The pair must describe the same compiled module: a
// size that is too large would let a reader run past the array, and one that is too small would
// cut the module short.
extern const unsigned long long rasterVS_spirv_size;
extern const unsigned char rasterPS_spirv[];
extern const unsigned long long rasterPS_spirv_size;
extern const unsigned char rasterMSPS_spirv[];
extern const unsigned long long rasterMSPS_spirv_size;
extern const unsigned char rasterSpecVS_spirv[];
extern const unsigned long long rasterSpecVS_spirv_size;
extern const unsigned char rasterSpecFlatVS_spirv[];
extern const unsigned long long rasterSpecFlatVS_spirv_size;
extern const unsigned char rasterSpecPS_spirv[];
extern const unsigned long long rasterSpecPS_spirv_size;
extern const unsigned char rasterSpecMSPS_spirv[];
extern const unsigned long long rasterSpecMSPS_spirv_size;
extern const unsigned char rasterSpecFlatPS_spirv[];
extern const unsigned long long rasterSpecFlatPS_spirv_size;
extern const unsigned char rasterSpecFlatMSPS_spirv[];
extern const unsigned long long rasterSpecFlatMSPS_spirv_size;
extern const unsigned char rasterDepthPS_spirv[];
extern const unsigned long long rasterDepthPS_spirv_size;
extern const unsigned char rasterDepthMSPS_spirv[];
extern const unsigned long long rasterDepthMSPS_spirv_size;
extern const unsigned char rasterSpecDepthPS_spirv[];
extern const unsigned long long rasterSpecDepthPS_spirv_size;
extern const unsigned char rasterSpecDepthMSPS_spirv[];
extern const unsigned long long rasterSpecDepthMSPS_spirv_size;
extern const unsigned char rasterSpecFlatDepthPS_spirv[];
extern const unsigned long long rasterSpecFlatDepthPS_spirv_size;
extern const unsigned char rasterSpecFlatDepthMSPS_spirv[];
extern const unsigned long long rasterSpecFlatDepthMSPS_spirv_size;
// The two Early modules have no MSPS counterpart among these declarations. RasterShader::pixelSlot
// fits that: it returns its early slots only while the sample count is below two, and otherwise
// falls back to the ordinary slots.
extern const unsigned char rasterSpecDepthEarlyPS_spirv[];
extern const unsigned long long rasterSpecDepthEarlyPS_spirv_size;
extern const unsigned char rasterSpecFlatDepthEarlyPS_spirv[];
extern const unsigned long long rasterSpecFlatDepthEarlyPS_spirv_size;
extern const unsigned char postBlendNoiseFirstPS_spirv[];
extern const unsigned long long postBlendNoiseFirstPS_spirv_size;
extern const unsigned char postBlendNoiseSecondPS_spirv[];
extern const unsigned long long postBlendNoiseSecondPS_spirv_size;
extern const unsigned char postBlendNoiseNegativePS_spirv[];
extern const unsigned long long postBlendNoiseNegativePS_spirv_size;

namespace Prism::EmbeddedShaders {

// The initialisers are positional: name, DXIL pointer, DXIL size, SPIR-V pointer, SPIR-V size. The
// last value is defined in another translation unit, so it is not a constant expression here and
// the record may be filled in at start-up; a static initialiser elsewhere that reads it earlier
// can see zeros.
const EmbeddedShader rasterVS = {"rasterVS", nullptr, 0, rasterVS_spirv, rasterVS_spirv_size};
const EmbeddedShader rasterPS = {"rasterPS", nullptr, 0, rasterPS_spirv, rasterPS_spirv_size};
const EmbeddedShader rasterMSPS = {"rasterMSPS", nullptr, 0, rasterMSPS_spirv, rasterMSPS_spirv_size};
const EmbeddedShader rasterSpecVS = {"rasterSpecVS", nullptr, 0, rasterSpecVS_spirv, rasterSpecVS_spirv_size};
const EmbeddedShader rasterSpecFlatVS = {"rasterSpecFlatVS", nullptr, 0, rasterSpecFlatVS_spirv,
                                         rasterSpecFlatVS_spirv_size};
const EmbeddedShader rasterSpecPS = {"rasterSpecPS", nullptr, 0, rasterSpecPS_spirv, rasterSpecPS_spirv_size};
const EmbeddedShader rasterSpecMSPS = {"rasterSpecMSPS", nullptr, 0, rasterSpecMSPS_spirv, rasterSpecMSPS_spirv_size};
const EmbeddedShader rasterSpecFlatPS = {"rasterSpecFlatPS", nullptr, 0, rasterSpecFlatPS_spirv,
                                         rasterSpecFlatPS_spirv_size};
const EmbeddedShader rasterSpecFlatMSPS = {"rasterSpecFlatMSPS", nullptr, 0, rasterSpecFlatMSPS_spirv,
                                           rasterSpecFlatMSPS_spirv_size};
const EmbeddedShader rasterDepthPS = {"rasterDepthPS", nullptr, 0, rasterDepthPS_spirv, rasterDepthPS_spirv_size};
const EmbeddedShader rasterDepthMSPS = {"rasterDepthMSPS", nullptr, 0, rasterDepthMSPS_spirv,
                                        rasterDepthMSPS_spirv_size};
const EmbeddedShader rasterSpecDepthPS = {"rasterSpecDepthPS", nullptr, 0, rasterSpecDepthPS_spirv,
                                          rasterSpecDepthPS_spirv_size};
const EmbeddedShader rasterSpecDepthMSPS = {"rasterSpecDepthMSPS", nullptr, 0, rasterSpecDepthMSPS_spirv,
                                            rasterSpecDepthMSPS_spirv_size};
const EmbeddedShader rasterSpecFlatDepthPS = {"rasterSpecFlatDepthPS", nullptr, 0, rasterSpecFlatDepthPS_spirv,
                                              rasterSpecFlatDepthPS_spirv_size};
const EmbeddedShader rasterSpecFlatDepthMSPS = {"rasterSpecFlatDepthMSPS", nullptr, 0, rasterSpecFlatDepthMSPS_spirv,
                                                rasterSpecFlatDepthMSPS_spirv_size};
const EmbeddedShader rasterSpecDepthEarlyPS = {"rasterSpecDepthEarlyPS", nullptr, 0, rasterSpecDepthEarlyPS_spirv,
                                               rasterSpecDepthEarlyPS_spirv_size};
const EmbeddedShader rasterSpecFlatDepthEarlyPS = {
    "rasterSpecFlatDepthEarlyPS", nullptr, 0, rasterSpecFlatDepthEarlyPS_spirv, rasterSpecFlatDepthEarlyPS_spirv_size};
// A namespace-scope const has internal linkage unless an earlier declaration makes it extern, so a
// record added here also needs an extern declaration ahead of it before other translation units
// can link to it.
const EmbeddedShader postBlendNoiseFirstPS = {"postBlendNoiseFirstPS", nullptr, 0, postBlendNoiseFirstPS_spirv,
                                              postBlendNoiseFirstPS_spirv_size};
const EmbeddedShader postBlendNoiseSecondPS = {"postBlendNoiseSecondPS", nullptr, 0, postBlendNoiseSecondPS_spirv,
                                               postBlendNoiseSecondPS_spirv_size};
const EmbeddedShader postBlendNoiseNegativePS = {"postBlendNoiseNegativePS", nullptr, 0, postBlendNoiseNegativePS_spirv,
                                                 postBlendNoiseNegativePS_spirv_size};

} // namespace Prism::EmbeddedShaders
