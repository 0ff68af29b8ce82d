// One specialised raster pipeline: SPIR-V specialised from the embedded modules on Vulkan, entry
// texts compiled and linked against the embedded libraries on Direct3D 12.
#include "prism/render_params.hpp"

#include <stdexcept>

#include "prism/render_flags.hpp"
#include "prism/shader_compiler.hpp"
#include "prism/spirv_optimizer.hpp"
#include "prism/uber_shader_set.hpp"

namespace Prism {

namespace {

using namespace facet;

// Per-thread, kept between builds so that a worker allocates only while they grow.
struct BuildBuffers {
    std::vector<SpirvSpecialization> specializations;
    std::vector<uint8_t> vertexWords;
    std::vector<uint8_t> pixelWords;
};
// A set per thread lets several builds run at once without a lock. The contents last only until
// the next build on the same thread, so nothing may keep pointers into them.
thread_local BuildBuffers buildBuffers;

// Placed first in both entry texts, because HLSL needs a function declared before the text that
// calls it.
const char* const Header = "uint select_uint(bool cond, uint val1, uint val2) {\r\n"
                           "    return select(cond, val1, val2);\r\n"
                           "}\r\n"
                           "int select_int(bool cond, int val1, int val2) {\r\n"
                           "    return select(cond, val1, val2);\r\n"
                           "}\r\n";

bool smoothShade(const RenderParams& desc) { return (desc.flags & RenderFlag::SmoothShade) != 0; }

} // namespace

// Reduces omL, omH and the flags to pipeline switches. With cycle 2 the blend, culling and depth
// switches are not assigned here; with cycle 3 alphaBlend comes out false while culling and depth
// are still derived. The last three switches are set for every cycle value.
RasterShader::Switches RasterShader::deriveSwitches(const RenderParams& desc) {
    Switches s;
    const uint32_t cycle = (desc.omH >> 20) & 3u;
    const uint32_t p0 = (desc.omL >> 30) & 3u, a0 = (desc.omL >> 26) & 3u;
    const uint32_t m0 = (desc.omL >> 22) & 3u, b0 = (desc.omL >> 18) & 3u;
    const uint32_t p1 = (desc.omL >> 28) & 3u, a1 = (desc.omL >> 24) & 3u;
    const uint32_t m1 = (desc.omL >> 20) & 3u, b1 = (desc.omL >> 16) & 3u;
    const bool forceBlend = (desc.omL & 0x4000u) != 0;
    if (cycle != 2) {
        bool reads = false;
        if (cycle == 1) {
            // With forceBlend a selector of 1 counts as a read unless its partner, a1 or b1, is 3.
            // Without it only p1 matters.
            reads = forceBlend ? ((p1 == 1 && a1 != 3) || (m1 == 1 && b1 != 3)) : p1 == 1;
        }
        // The first set is tested for cycle 0, and for cycle 1 when the second set found no read;
        // cycle 1 uses the paired test here even without forceBlend. For example, cycle 0 with omL
        // 0x4C004000 has forceBlend on, p0 = 1, a0 = 3 and m0 = 0, so reads stays false; clearing
        // the 0x4000 bit makes it true.
        if (!reads && cycle <= 1) {
            if (cycle == 0 && !forceBlend) {
                reads = p0 == 1;
            } else {
                reads = (p0 == 1 && a0 != 3) || (m0 == 1 && b0 != 3);
            }
        }
        s.alphaBlend = reads;
        s.culling = (desc.flags & RenderFlag::Culling) != 0;
        // The 0x10 bit alone is not enough: omL 0x410 tests depth, but 0xC10 has both mode bits
        // set and does not.
        s.depthTest = (desc.omL & 0x10u) != 0 && ((desc.omL >> 10) & 3u) != 3;
        s.depthWrite = (desc.omL & 0x20u) != 0;
    }
    s.noDepthClip = (desc.flags & RenderFlag::NoNearClipping) != 0;
    s.alphaAccumulation = (desc.omL & 0x100u) != 0;
    s.usesHDR = (desc.flags & RenderFlag::HighPrecisionColor) != 0;
    return s;
}

// Writes small HLSL entry points with desc baked in. RasterVS and RasterPS are only declared, so
// their bodies must come from linking. The two texts have to agree on the interpolators: with
// smooth shading both leave out COLOR1, otherwise both declare it.
RasterShaderText RasterShader::generateShaderText(const RenderParams& desc) {
    // toShaderCode() must leave a variable named rp in scope, since the text around it ends the
    // statement and returns rp.
    const std::string common = std::string(Header) + RenderParams::shaderDeclaration() + "\r\n" +
                               "RenderParams getRenderParams() {" + desc.toShaderCode() + "; return rp; }";
    const bool smooth = smoothShade(desc);
    RasterShaderText text;
    text.vertexShader =
        common + "void RasterVS(const RenderParams, in float4, in float2, in float4, out float4, out float2, out "
                 "float4, out float4);[shader(\"vertex\")]void VSMain(   in float4 iPosition : POSITION,   in "
                 "float2 iUV : TEXCOORD,   in float4 iColor : COLOR,   out float4 oPosition : SV_POSITION,   out "
                 "float2 oUV : TEXCOORD,   out float4 oSmoothColor : COLOR0";
    // RasterVS writes a flat colour in both cases; with smooth shading it lands in a local and is
    // dropped.
    text.vertexShader += smooth ? ") { float4 oFlatColor;" : ", out float4 oFlatColor : COLOR1) {";
    text.vertexShader +=
        "   RasterVS(getRenderParams(), iPosition, iUV, iColor, oPosition, oUV, oSmoothColor, oFlatColor);}";

    text.pixelShader = common +
                       "bool RasterPS(const RenderParams, float4, float2, float4, float4, bool, out float4, out "
                       "float4);[shader(\"pixel\")]void PSMain(  in float4 vertexPosition : SV_POSITION, in float2 "
                       "vertexUV : TEXCOORD, in float4 vertexSmoothColor : COLOR0";
    if (!smooth) {
        text.pixelShader += ", nointerpolation in float4 vertexFlatColor : COLOR1";
    }
    text.pixelShader += ", out float4 pixelColor : SV_TARGET0, out float4 pixelAlpha : SV_TARGET1) {";
    if (smooth) {
        text.pixelShader += "float4 vertexFlatColor = vertexSmoothColor;";
    }
    text.pixelShader +=
        "   float4 resultColor;   float4 resultAlpha;   if (!RasterPS(getRenderParams(), vertexPosition, "
        "vertexUV, vertexSmoothColor, vertexFlatColor, false, resultColor, resultAlpha)) discard;   "
        "pixelColor = resultColor;   pixelAlpha = resultAlpha;}";
    return text;
}

uint32_t RasterShader::vertexSlot(const RenderParams& desc) { return smoothShade(desc) ? 0 : 1; }

// The null check has to come before the capability reads. Both the constructor and pipelineDesc
// ask this function, which keeps the choice of early depth in step with the attached targets.
bool RasterShader::keepsDepthMemory(const RenderDevice* device, const RenderMultisampling& multisampling) {
    return device != nullptr && readsTarget(multisampling) && device->getCapabilities().orderedTargetReads &&
           device->getCapabilities().orderedDepthReads;
}

void RasterShader::addDepthMemoryTarget(RenderGraphicsPipelineDesc& d, bool writes) {
    d.renderTargetCount = 2;
    d.renderTargetFormat[1] = DepthMemoryFormat;
    d.renderTargetBlend[1] = RenderBlendDesc();
    // A draw that does not write depth still has the second target attached; the zero mask leaves
    // its contents alone.
    d.renderTargetBlend[1].renderTargetWriteMask = writes ? uint8_t(RenderColorWriteEnable::ALL) : uint8_t(0);
}

// Tells whether the depth test may filter fragments before the pixel stage. For cycle 0 or 1, omL
// 0x30 qualifies: test and write are on, zMode is 0 and alphaCompare is 0. 0x31 fails on
// alphaCompare 1, and 0x430 fails on zMode 1.
bool RasterShader::earlyDepthTest(const RenderParams& desc) {
    const Switches s = deriveSwitches(desc);
    const uint32_t cycle = (desc.omH >> 20) & 3u, zMode = (desc.omL >> 10) & 3u, alphaCompare = desc.omL & 3u;
    return cycle <= 1 && s.depthTest && s.depthWrite && (desc.omL & 0x1008u) == 0 && (zMode == 0 || zMode == 2) &&
           alphaCompare != 1 && alphaCompare != 3;
}

// Slots 0 and 1 belong to vertexSlot. Smooth pixel modules take 2 to 5, the early ones 6 (smooth)
// and 7 (flat), and flat ones 8 to 11. A flat draw that writes depth with 4 samples gets 8 + 2 + 1
// = 11, so the slot array needs at least 12 entries in exactly this order.
uint32_t RasterShader::pixelSlot(const RenderParams& desc, const RenderMultisampling& multisampling, bool earlyDepth) {
    const uint32_t multisampled = multisampling.sampleCount >= 2 ? 1 : 0;
    if (earlyDepth && multisampled == 0) return smoothShade(desc) ? 6 : 7;
    // Pipelines that write depth take the modules that give it (two slots on).
    const uint32_t depth = deriveSwitches(desc).depthWrite ? 2 : 0;
    return (smoothShade(desc) ? 2 : 8) + depth + multisampled;
}

bool RasterShader::specialize(const SpirvModule& module, const RenderParams& desc, std::vector<uint8_t>& out) {
    std::vector<SpirvSpecialization>& list = buildBuffers.specializations;
    // The constant ids come from a fixed table, so they are set once per thread; later calls only
    // overwrite the values, which must happen for every desc or the previous draw's state would
    // leak in.
    if (list.size() != RenderKeyWordCount) {
        list.resize(RenderKeyWordCount);
        for (uint32_t i = 0; i < RenderKeyWordCount; i++) {
            list[i].constantId = RenderKeyWords[i].constantId;
            list[i].values.resize(1);
        }
    }
    for (uint32_t i = 0; i < RenderKeyWordCount; i++) {
        list[i].values[0] = desc.*RenderKeyWords[i].word;
    }
    return SpirvOptimizer::run(module, list.data(), RenderKeyWordCount, out, true);
}

// Builds shaders and pipeline in one go and throws if any part fails, so a constructed object has
// a pipeline. The SPIR-V path needs moduleSlots and leaves compiler untouched; the other path is
// the reverse and dereferences compiler without a check. The device must be valid in both.
RasterShader::RasterShader(const RenderParams& desc, RenderDevice* device, const RenderPipelineLayout* pipelineLayout,
                           RenderShaderFormat shaderFormat, const RenderMultisampling& multisampling,
                           ShaderCompiler* compiler, const SpirvModule* moduleSlots)
    : desc(desc), device(device), earlyDepth(shaderFormat == RenderShaderFormat::SPIRV &&
                                             keepsDepthMemory(device, multisampling) && earlyDepthTest(desc)) {
    std::unique_ptr<RenderShader> vertexShader;
    std::unique_ptr<RenderShader> pixelShader;
    if (shaderFormat == RenderShaderFormat::SPIRV) {
        const SpirvModule& vertexModule = moduleSlots[vertexSlot(desc)];
        const SpirvModule& pixelModule = moduleSlots[pixelSlot(desc, multisampling, earlyDepth)];
        // A failed specialisation leaves an unfinished module: it never reaches the driver.
        if (vertexModule.words == nullptr || pixelModule.words == nullptr ||
            !specialize(vertexModule, desc, buildBuffers.vertexWords) ||
            !specialize(pixelModule, desc, buildBuffers.pixelWords)) {
            throw std::runtime_error("Raster shader specialisation failed.");
        }
        vertexShader = device->createShader(buildBuffers.vertexWords.data(), buildBuffers.vertexWords.size(), "VSMain",
                                            shaderFormat);
        pixelShader = device->createShader(buildBuffers.pixelWords.data(), buildBuffers.pixelWords.size(), "PSMain",
                                           shaderFormat);
    } else {
        // Direct3D 12: entry texts compiled and linked against the embedded libraries. Without a
        // compiler (or without the embedded DXIL libraries) nothing comes back.
        const RasterShaderText text = generateShaderText(desc);
        // Each text is compiled as a library first, because its calls to RasterVS or RasterPS are
        // still unresolved; link() then produces the vs_6_3 and ps_6_3 code. An empty result at
        // either step leaves both shaders null, which the check after this block turns into an
        // exception.
        std::vector<uint8_t> vertexLibrary = compiler->compile(text.vertexShader, L"VSMain", L"lib_6_3", shaderFormat);
        std::vector<uint8_t> pixelLibrary = compiler->compile(text.pixelShader, L"PSMain", L"lib_6_3", shaderFormat);
        if (!vertexLibrary.empty() && !pixelLibrary.empty()) {
            const std::vector<uint8_t>* vertexLibraries[] = {&vertexLibrary};
            const std::vector<uint8_t>* pixelLibraries[] = {&pixelLibrary};
            const std::wstring vertexNames[] = {L"RasterVSEntry"};
            const std::wstring pixelNames[] = {L"RasterPSEntry"};
            std::vector<uint8_t> vertexCode = compiler->link(L"VSMain", L"vs_6_3", vertexLibraries, vertexNames, 1);
            std::vector<uint8_t> pixelCode = compiler->link(L"PSMain", L"ps_6_3", pixelLibraries, pixelNames, 1);
            if (!vertexCode.empty() && !pixelCode.empty()) {
                vertexShader = device->createShader(vertexCode.data(), vertexCode.size(), "VSMain", shaderFormat);
                pixelShader = device->createShader(pixelCode.data(), pixelCode.size(), "PSMain", shaderFormat);
            }
        }
    }
    if (vertexShader == nullptr || pixelShader == nullptr) {
        throw std::runtime_error("Raster shaders could not be created.");
    }

    PipelineCreation creation;
    creation.device = device;
    creation.pipelineLayout = pipelineLayout;
    // Only borrowed: both shader objects are locals and are destroyed when the constructor ends.
    creation.vertexShader = vertexShader.get();
    creation.pixelShader = pixelShader.get();
    creation.switches = deriveSwitches(desc);
    creation.multisampling = multisampling;
    creation.earlyDepth = earlyDepth;
    pipeline = createPipeline(creation);
    if (pipeline == nullptr) {
        throw std::runtime_error("Raster pipeline could not be created.");
    }
}

RasterShader::~RasterShader() = default;

RenderGraphicsPipelineDesc RasterShader::pipelineDesc(const PipelineCreation& c) {
    RenderGraphicsPipelineDesc d;
    d.pipelineLayout = c.pipelineLayout;
    d.vertexShader = c.vertexShader;
    d.pixelShader = c.pixelShader;
    d.inputSlots = UberShaderSet::inputSlots;
    d.inputSlotsCount = UberShaderSet::InputSlotCount;
    d.inputElements = UberShaderSet::inputElements;
    d.inputElementsCount = UberShaderSet::InputElementCount;
    d.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    d.cullMode = c.switches.culling ? RenderCullMode::FRONT : RenderCullMode::NONE;
    d.frontFace = RenderFrontFace::CLOCKWISE;
    d.depthClipEnabled = !c.switches.noDepthClip;
    // Writing depth needs the depth stage switched on even when nothing is compared; such a draw
    // then uses ALWAYS below, so each fragment passes and stores its depth.
    d.depthEnabled = c.switches.depthTest || c.switches.depthWrite;
    d.depthWriteEnabled = c.switches.depthWrite;
    // Where the pass keeps the z memory beside the colour target the pixel stage compares with it
    // there, by the z buffer's rules: the depth test only writes, or filters first (earlyDepth).
    const bool memory = keepsDepthMemory(c.device, c.multisampling);
    // Three outcomes: LESS_EQUAL for the early filter, LESS for an ordinary test without the depth
    // memory target, and ALWAYS when there is no test or the pixel stage does the comparing.
    d.depthFunction = c.earlyDepth ? RenderComparisonFunction::LESS_EQUAL
                                   : (c.switches.depthTest && !memory ? RenderComparisonFunction::LESS
                                                                      : RenderComparisonFunction::ALWAYS);
    d.depthTargetFormat = RenderFormat::D32_FLOAT;
    d.renderTargetCount = 1;
    d.renderTargetFormat[0] = c.switches.usesHDR ? RenderFormat::R16G16B16A16_UNORM : RenderFormat::R8G8B8A8_UNORM;
    // Whenever this second target is attached, shaderBlends below is true as well, since
    // keepsDepthMemory requires the same device, target read and orderedTargetReads conditions.
    // The dual-source factor INV_SRC1_ALPHA is therefore never combined with a second colour
    // target.
    if (memory) addDepthMemoryTarget(d, c.switches.depthWrite);
    RenderBlendDesc& blend = d.renderTargetBlend[0];
    blend = RenderBlendDesc();
    // Where the pixel stage reads the target in drawing order it blends with memory itself and
    // writes the finished colour: the blend unit is left out.
    const bool shaderBlends =
        c.device != nullptr && readsTarget(c.multisampling) && c.device->getCapabilities().orderedTargetReads;
    if (c.switches.alphaBlend && !shaderBlends) {
        blend.blendEnabled = true;
        // The pixel stage writes its term already weighed (an additive blend's memory weighs 1
        // whatever that term's weight).
        blend.srcBlend = RenderBlend::ONE;
        // The result is source + target * (1 - second output's alpha): 0.3 over 0.8 with alpha
        // 0.25 gives 0.3 + 0.6 = 0.9.
        blend.dstBlend = RenderBlend::INV_SRC1_ALPHA;
    }
    // The coverage a draw wraps or keeps is the blend unit's sum of alphas, unless the pixel stage
    // reads memory's and writes the result itself.
    if (c.switches.alphaAccumulation && !shaderBlends) {
        blend.blendEnabled = true;
        blend.dstBlendAlpha = RenderBlend::ONE;
    }
    blend.renderTargetWriteMask = RenderColorWriteEnable::ALL;
    d.multisampling = c.multisampling;
    d.readsRenderTarget = readsTarget(c.multisampling);
    d.earlyFragmentTests = c.earlyDepth;
    // The returned description points into c.specConstants, so c must stay alive and unchanged
    // until the pipeline has been created from it.
    d.specConstants = c.specConstants.empty() ? nullptr : c.specConstants.data();
    d.specConstantsCount = static_cast<uint32_t>(c.specConstants.size());
    d.compileAtFirstUse = c.compileAtFirstUse;
    return d;
}

// Returns null when a required pointer is missing, without calling the device; the constructor
// turns a null pipeline into an exception, and other callers have to check for it themselves.
std::unique_ptr<RenderPipeline> RasterShader::createPipeline(const PipelineCreation& creation) {
    if (creation.device == nullptr || creation.vertexShader == nullptr || creation.pixelShader == nullptr ||
        creation.pipelineLayout == nullptr) {
        return nullptr;
    }
    return creation.device->createGraphicsPipeline(pipelineDesc(creation));
}

} // namespace Prism
