// The embedded shader table: SPIR-V arrays compiled at build time; no DXIL is produced here.
#include "prism/embedded_shaders.hpp"

// Publishes an EmbeddedShader record for each SPIR-V module declared here, lists those records in
// a table, and turns a record into a device shader. A caller passes a record and a format to
// createEmbeddedShader, which has selectShaderBytes pick the matching pointer and size and gives
// up with null if there are none. The records hold nothing but SPIR-V, so null is what a DXIL
// request gets. The table and records are constant data with static lifetime; the only object
// created is the returned shader, which the caller owns.
extern const unsigned char fullScreenVS_spirv[];
// The type has to match the definition exactly: declaring one variable with different types in two
// translation units is undefined behaviour, and the compiler sees only one side at a time. A
// module that is renamed or dropped from the build shows up as an unresolved symbol at link time.
extern const unsigned long long fullScreenVS_spirv_size;
extern const unsigned char bicubicScalingCS_spirv[];
extern const unsigned long long bicubicScalingCS_spirv_size;
extern const unsigned char boxFilterCS_spirv[];
extern const unsigned long long boxFilterCS_spirv_size;
extern const unsigned char composePS_spirv[];
extern const unsigned long long composePS_spirv_size;
extern const unsigned char idleCS_spirv[];
extern const unsigned long long idleCS_spirv_size;
extern const unsigned char fbChangesClearCS_spirv[];
extern const unsigned long long fbChangesClearCS_spirv_size;
extern const unsigned char fbChangesCompareCS_spirv[];
extern const unsigned long long fbChangesCompareCS_spirv_size;
extern const unsigned char fbChangesNoCompareCS_spirv[];
extern const unsigned long long fbChangesNoCompareCS_spirv_size;
extern const unsigned char fbReinterpretCS_spirv[];
extern const unsigned long long fbReinterpretCS_spirv_size;
extern const unsigned char fbWriteColorCS_spirv[];
extern const unsigned long long fbWriteColorCS_spirv_size;
extern const unsigned char fbWriteDepthCS_spirv[];
extern const unsigned long long fbWriteDepthCS_spirv_size;
extern const unsigned char fbWriteDepthMSCS_spirv[];
extern const unsigned long long fbWriteDepthMSCS_spirv_size;
extern const unsigned char gaussianFilterCS_spirv[];
extern const unsigned long long gaussianFilterCS_spirv_size;
extern const unsigned char histogramAverageCS_spirv[];
extern const unsigned long long histogramAverageCS_spirv_size;
extern const unsigned char histogramClearCS_spirv[];
extern const unsigned long long histogramClearCS_spirv_size;
extern const unsigned char histogramSetCS_spirv[];
extern const unsigned long long histogramSetCS_spirv_size;
extern const unsigned char luminanceHistogramCS_spirv[];
extern const unsigned long long luminanceHistogramCS_spirv_size;
extern const unsigned char rspModifyCS_spirv[];
extern const unsigned long long rspModifyCS_spirv_size;
extern const unsigned char rspProcessCS_spirv[];
extern const unsigned long long rspProcessCS_spirv_size;
extern const unsigned char rspSmoothNormalCS_spirv[];
extern const unsigned long long rspSmoothNormalCS_spirv_size;
extern const unsigned char rspWorldCS_spirv[];
extern const unsigned long long rspWorldCS_spirv_size;
extern const unsigned char textureCopyPS_spirv[];
extern const unsigned long long textureCopyPS_spirv_size;
extern const unsigned char textureDecodeCS_spirv[];
extern const unsigned long long textureDecodeCS_spirv_size;
extern const unsigned char videoInterfacePS_spirv[];
extern const unsigned long long videoInterfacePS_spirv_size;
extern const unsigned char videoInterfacePixelPS_spirv[];
extern const unsigned long long videoInterfacePixelPS_spirv_size;
extern const unsigned char fbChangesDrawColorPS_spirv[];
extern const unsigned long long fbChangesDrawColorPS_spirv_size;
extern const unsigned char fbChangesDrawDepthPS_spirv[];
extern const unsigned long long fbChangesDrawDepthPS_spirv_size;
extern const unsigned char postProcessPS_spirv[];
extern const unsigned long long postProcessPS_spirv_size;
extern const unsigned char debugVisualizationPS_spirv[];
extern const unsigned long long debugVisualizationPS_spirv_size;
extern const unsigned char rspVertexTestZCS_spirv[];
extern const unsigned long long rspVertexTestZCS_spirv_size;
extern const unsigned char rspVertexTestZMSCS_spirv[];
extern const unsigned long long rspVertexTestZMSCS_spirv_size;
// From here the names fall into sets: the two target copies exist without a suffix and with MS2,
// MS4 and MS8, while resolve exists only in the three suffixed forms. Another suffix would
// therefore mean three modules, each needing two externs, a record and an entry in the table.
extern const unsigned char targetCopyColorToDepthPS_spirv[];
extern const unsigned long long targetCopyColorToDepthPS_spirv_size;
extern const unsigned char targetCopyDepthToColorPS_spirv[];
extern const unsigned long long targetCopyDepthToColorPS_spirv_size;
extern const unsigned char targetCopyColorToDepthMS2PS_spirv[];
extern const unsigned long long targetCopyColorToDepthMS2PS_spirv_size;
extern const unsigned char targetCopyDepthToColorMS2PS_spirv[];
extern const unsigned long long targetCopyDepthToColorMS2PS_spirv_size;
extern const unsigned char resolveMS2PS_spirv[];
extern const unsigned long long resolveMS2PS_spirv_size;
extern const unsigned char targetCopyColorToDepthMS4PS_spirv[];
extern const unsigned long long targetCopyColorToDepthMS4PS_spirv_size;
extern const unsigned char targetCopyDepthToColorMS4PS_spirv[];
extern const unsigned long long targetCopyDepthToColorMS4PS_spirv_size;
extern const unsigned char resolveMS4PS_spirv[];
extern const unsigned long long resolveMS4PS_spirv_size;
extern const unsigned char targetCopyColorToDepthMS8PS_spirv[];
extern const unsigned long long targetCopyColorToDepthMS8PS_spirv_size;
extern const unsigned char targetCopyDepthToColorMS8PS_spirv[];
extern const unsigned long long targetCopyDepthToColorMS8PS_spirv_size;
extern const unsigned char resolveMS8PS_spirv[];
extern const unsigned long long resolveMS8PS_spirv_size;

namespace Prism {

namespace EmbeddedShaders {

// Fields are given by position, so the order has to follow the struct: name, dxil, dxilSize,
// spirv, spirvSize. The null and zero in the middle mark the DXIL half as absent, and
// selectShaderBytes passes them on unchanged.
const EmbeddedShader fullScreenVS = {"fullScreenVS", nullptr, 0, fullScreenVS_spirv, fullScreenVS_spirv_size};
const EmbeddedShader bicubicScalingCS = {"bicubicScalingCS", nullptr, 0, bicubicScalingCS_spirv,
                                         bicubicScalingCS_spirv_size};
const EmbeddedShader boxFilterCS = {"boxFilterCS", nullptr, 0, boxFilterCS_spirv, boxFilterCS_spirv_size};
const EmbeddedShader composePS = {"composePS", nullptr, 0, composePS_spirv, composePS_spirv_size};
const EmbeddedShader idleCS = {"idleCS", nullptr, 0, idleCS_spirv, idleCS_spirv_size};
const EmbeddedShader fbChangesClearCS = {"fbChangesClearCS", nullptr, 0, fbChangesClearCS_spirv,
                                         fbChangesClearCS_spirv_size};
const EmbeddedShader fbChangesCompareCS = {"fbChangesCompareCS", nullptr, 0, fbChangesCompareCS_spirv,
                                           fbChangesCompareCS_spirv_size};
const EmbeddedShader fbChangesNoCompareCS = {"fbChangesNoCompareCS", nullptr, 0, fbChangesNoCompareCS_spirv,
                                             fbChangesNoCompareCS_spirv_size};
const EmbeddedShader fbReinterpretCS = {"fbReinterpretCS", nullptr, 0, fbReinterpretCS_spirv,
                                        fbReinterpretCS_spirv_size};
const EmbeddedShader fbWriteColorCS = {"fbWriteColorCS", nullptr, 0, fbWriteColorCS_spirv, fbWriteColorCS_spirv_size};
const EmbeddedShader fbWriteDepthCS = {"fbWriteDepthCS", nullptr, 0, fbWriteDepthCS_spirv, fbWriteDepthCS_spirv_size};
// There is no selection logic between variants: fbWriteDepthCS and fbWriteDepthMSCS are separate
// records, and code that wants one has to name it. createEmbeddedShader cannot notice a wrong
// choice, since it looks only at the pointer and size.
const EmbeddedShader fbWriteDepthMSCS = {"fbWriteDepthMSCS", nullptr, 0, fbWriteDepthMSCS_spirv,
                                         fbWriteDepthMSCS_spirv_size};
const EmbeddedShader gaussianFilterCS = {"gaussianFilterCS", nullptr, 0, gaussianFilterCS_spirv,
                                         gaussianFilterCS_spirv_size};
const EmbeddedShader histogramAverageCS = {"histogramAverageCS", nullptr, 0, histogramAverageCS_spirv,
                                           histogramAverageCS_spirv_size};
const EmbeddedShader histogramClearCS = {"histogramClearCS", nullptr, 0, histogramClearCS_spirv,
                                         histogramClearCS_spirv_size};
const EmbeddedShader histogramSetCS = {"histogramSetCS", nullptr, 0, histogramSetCS_spirv, histogramSetCS_spirv_size};
const EmbeddedShader luminanceHistogramCS = {"luminanceHistogramCS", nullptr, 0, luminanceHistogramCS_spirv,
                                             luminanceHistogramCS_spirv_size};
const EmbeddedShader rspModifyCS = {"rspModifyCS", nullptr, 0, rspModifyCS_spirv, rspModifyCS_spirv_size};
const EmbeddedShader rspProcessCS = {"rspProcessCS", nullptr, 0, rspProcessCS_spirv, rspProcessCS_spirv_size};
const EmbeddedShader rspSmoothNormalCS = {"rspSmoothNormalCS", nullptr, 0, rspSmoothNormalCS_spirv,
                                          rspSmoothNormalCS_spirv_size};
const EmbeddedShader rspWorldCS = {"rspWorldCS", nullptr, 0, rspWorldCS_spirv, rspWorldCS_spirv_size};
const EmbeddedShader textureCopyPS = {"textureCopyPS", nullptr, 0, textureCopyPS_spirv, textureCopyPS_spirv_size};
const EmbeddedShader textureDecodeCS = {"textureDecodeCS", nullptr, 0, textureDecodeCS_spirv,
                                        textureDecodeCS_spirv_size};
const EmbeddedShader videoInterfacePS = {"videoInterfacePS", nullptr, 0, videoInterfacePS_spirv,
                                         videoInterfacePS_spirv_size};
const EmbeddedShader videoInterfacePixelPS = {"videoInterfacePixelPS", nullptr, 0, videoInterfacePixelPS_spirv,
                                              videoInterfacePixelPS_spirv_size};
const EmbeddedShader fbChangesDrawColorPS = {"fbChangesDrawColorPS", nullptr, 0, fbChangesDrawColorPS_spirv,
                                             fbChangesDrawColorPS_spirv_size};
const EmbeddedShader fbChangesDrawDepthPS = {"fbChangesDrawDepthPS", nullptr, 0, fbChangesDrawDepthPS_spirv,
                                             fbChangesDrawDepthPS_spirv_size};
const EmbeddedShader postProcessPS = {"postProcessPS", nullptr, 0, postProcessPS_spirv, postProcessPS_spirv_size};
const EmbeddedShader debugVisualizationPS = {"debugVisualizationPS", nullptr, 0, debugVisualizationPS_spirv,
                                             debugVisualizationPS_spirv_size};
const EmbeddedShader rspVertexTestZCS = {"rspVertexTestZCS", nullptr, 0, rspVertexTestZCS_spirv,
                                         rspVertexTestZCS_spirv_size};
const EmbeddedShader rspVertexTestZMSCS = {"rspVertexTestZMSCS", nullptr, 0, rspVertexTestZMSCS_spirv,
                                           rspVertexTestZMSCS_spirv_size};
const EmbeddedShader targetCopyColorToDepthPS = {"targetCopyColorToDepthPS", nullptr, 0, targetCopyColorToDepthPS_spirv,
                                                 targetCopyColorToDepthPS_spirv_size};
const EmbeddedShader targetCopyDepthToColorPS = {"targetCopyDepthToColorPS", nullptr, 0, targetCopyDepthToColorPS_spirv,
                                                 targetCopyDepthToColorPS_spirv_size};
const EmbeddedShader targetCopyColorToDepthMS2PS = {"targetCopyColorToDepthMS2PS", nullptr, 0,
                                                    targetCopyColorToDepthMS2PS_spirv,
                                                    targetCopyColorToDepthMS2PS_spirv_size};
const EmbeddedShader targetCopyDepthToColorMS2PS = {"targetCopyDepthToColorMS2PS", nullptr, 0,
                                                    targetCopyDepthToColorMS2PS_spirv,
                                                    targetCopyDepthToColorMS2PS_spirv_size};
const EmbeddedShader resolveMS2PS = {"resolveMS2PS", nullptr, 0, resolveMS2PS_spirv, resolveMS2PS_spirv_size};
const EmbeddedShader targetCopyColorToDepthMS4PS = {"targetCopyColorToDepthMS4PS", nullptr, 0,
                                                    targetCopyColorToDepthMS4PS_spirv,
                                                    targetCopyColorToDepthMS4PS_spirv_size};
const EmbeddedShader targetCopyDepthToColorMS4PS = {"targetCopyDepthToColorMS4PS", nullptr, 0,
                                                    targetCopyDepthToColorMS4PS_spirv,
                                                    targetCopyDepthToColorMS4PS_spirv_size};
const EmbeddedShader resolveMS4PS = {"resolveMS4PS", nullptr, 0, resolveMS4PS_spirv, resolveMS4PS_spirv_size};
const EmbeddedShader targetCopyColorToDepthMS8PS = {"targetCopyColorToDepthMS8PS", nullptr, 0,
                                                    targetCopyColorToDepthMS8PS_spirv,
                                                    targetCopyColorToDepthMS8PS_spirv_size};
const EmbeddedShader targetCopyDepthToColorMS8PS = {"targetCopyDepthToColorMS8PS", nullptr, 0,
                                                    targetCopyDepthToColorMS8PS_spirv,
                                                    targetCopyDepthToColorMS8PS_spirv_size};
const EmbeddedShader resolveMS8PS = {"resolveMS8PS", nullptr, 0, resolveMS8PS_spirv, resolveMS8PS_spirv_size};

// Lists the records defined above in their order of definition; the raster records are kept out of
// it. It stores addresses, which are constants, so the table itself is ready before any start-up
// code runs, even if the sizes inside the records are not yet filled in. Nothing checks that it is
// complete: a record left out still works by name but is passed over by a loop over the table.
const EmbeddedShader* const all[] = {
    &fullScreenVS,
    &bicubicScalingCS,
    &boxFilterCS,
    &composePS,
    &idleCS,
    &fbChangesClearCS,
    &fbChangesCompareCS,
    &fbChangesNoCompareCS,
    &fbReinterpretCS,
    &fbWriteColorCS,
    &fbWriteDepthCS,
    &fbWriteDepthMSCS,
    &gaussianFilterCS,
    &histogramAverageCS,
    &histogramClearCS,
    &histogramSetCS,
    &luminanceHistogramCS,
    &rspModifyCS,
    &rspProcessCS,
    &rspSmoothNormalCS,
    &rspWorldCS,
    &textureCopyPS,
    &textureDecodeCS,
    &videoInterfacePS,
    &videoInterfacePixelPS,
    &fbChangesDrawColorPS,
    &fbChangesDrawDepthPS,
    &postProcessPS,
    &debugVisualizationPS,
    &rspVertexTestZCS,
    &rspVertexTestZMSCS,
    &targetCopyColorToDepthPS,
    &targetCopyDepthToColorPS,
    &targetCopyColorToDepthMS2PS,
    &targetCopyDepthToColorMS2PS,
    &resolveMS2PS,
    &targetCopyColorToDepthMS4PS,
    &targetCopyDepthToColorMS4PS,
    &resolveMS4PS,
    &targetCopyColorToDepthMS8PS,
    &targetCopyDepthToColorMS8PS,
    &resolveMS8PS,
};
// Derived from the array, so it follows when entries are added: with 8-byte pointers, 336 / 8
// gives 42. The division works only where the full bound is known, so code that sees the table
// declared without a bound depends on this count.
const uint32_t allCount = uint32_t(sizeof(all) / sizeof(all[0]));

} // namespace EmbeddedShaders

// Picks the bytes for a format without copying them: for the embedded records *bytes points
// straight into a static array, so it stays valid for the life of the program and must not be
// freed. Both outputs are written on every path, so callers need not preset them, but both
// pointers must be non-null because they are dereferenced unconditionally. Absence is reported
// only through a null pointer and a zero size.
void selectShaderBytes(const EmbeddedShader& shader, facet::RenderShaderFormat format, const void** bytes,
                       uint64_t* size) {
    switch (format) {
    // For the records in these tables this branch gives nullptr and 0, because both DXIL fields
    // are filled that way; createEmbeddedShader then returns null and no empty blob reaches the
    // device.
    case facet::RenderShaderFormat::DXIL:
        *bytes = shader.dxil;
        *size = shader.dxilSize;
        break;
    case facet::RenderShaderFormat::SPIRV:
        *bytes = shader.spirv;
        *size = shader.spirvSize;
        break;
    // A format other than the two above is treated like a missing module, not as an error.
    // Clearing the outputs keeps a pointer left over from an earlier call from being mistaken for
    // a result.
    default:
        *bytes = nullptr;
        *size = 0;
        break;
    }
}

// Builds one shader object from a record. The null return for a format without bytes comes before
// device is touched, so device has to be valid only when there is something to create. The entry
// point is passed through as given; it is not taken from the name stored in the record.
// RasterShader does not come through here, because it hands the device words it has specialised or
// linked itself.
std::unique_ptr<facet::RenderShader> createEmbeddedShader(facet::RenderDevice* device, facet::RenderShaderFormat format,
                                                          const EmbeddedShader& shader, const char* entryPoint) {
    const void* bytes = nullptr;
    uint64_t size = 0;
    selectShaderBytes(shader, format, &bytes, &size);
    // Either half missing is enough to stop. A good pointer with a zero size is possible during
    // static initialisation, before a record has read its size from the other translation unit.
    if (bytes == nullptr || size == 0) {
        return nullptr;
    }
    // The format that chose the bytes is also the one given to the device, so the two cannot
    // disagree. The caller takes ownership of the shader, while the byte array stays with the
    // program.
    return device->createShader(bytes, size, entryPoint, format);
}

} // namespace Prism
