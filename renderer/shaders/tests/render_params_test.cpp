// The render-state key, its generated entry texts, the pipeline state a key gives, and the
// compiler wrapper's argument lists.
#include "prism/render_params.hpp"

#include <gtest/gtest.h>
#include <xxhash.h>

#include "prism/shader_compiler.hpp"

namespace Prism::test {
namespace {

using namespace facet;

// Pins static functions of a five-word key to literal results, with no device needed. Keys are
// written by position, as ccL, ccH, omL, omH, flags, so swapping two fields of RenderParams would
// alter what the keys here mean. The path from key to pipeline is tested in two halves:
// deriveSwitches goes from a key's bits to booleans, and pipelineDesc from booleans set by hand to
// a description. Text generation and slot choice read the key directly. The last test turns to
// ShaderCompiler, whose messages it reads from stderr.
TEST(RenderParamsTest, HashAndShaderCode) {
    const RenderParams key{1, 2, 3, 4, 0xFFFFFFFFu};
    const uint32_t words[5] = {1, 2, 3, 4, 0xFFFFFFFFu};
    // The hash covers the five words as 20 packed bytes in declaration order, so padding or a
    // reordered field would break the match.
    EXPECT_EQ(key.hash(), XXH3_64bits(words, 20));
    EXPECT_NE(key.hash(), (RenderParams{1, 2, 3, 4, 0}).hash());
    // The other-mode words first, then the combiner's; the flags' literal has no suffix.
    EXPECT_EQ(key.toShaderCode(),
              "RenderParams rp;rp.omL = 3U;rp.omH = 4U;rp.ccL = 1U;rp.ccH = 2U;rp.flags = 4294967295;");
}

// Flag 0x8 decides whether a second colour crosses from the vertex to the pixel stage: set, COLOR0
// alone is passed and the flat colour is made up locally; clear, COLOR1 carries it.
TEST(RenderParamsTest, GeneratedTextsFollowTheFlatColourFlag) {
    const RenderParams smooth{10, 20, 30, 40, 0x8};
    const RenderParams flat{10, 20, 30, 40, 0x0};
    const RasterShaderText a = RasterShader::generateShaderText(smooth);
    const RasterShaderText b = RasterShader::generateShaderText(flat);
    // Fifteen CR LF lines, the last one empty: 353 bytes.
    const std::string header = "uint select_uint(bool cond, uint val1, uint val2) {\r\n"
                               "    return select(cond, val1, val2);\r\n"
                               "}\r\n"
                               "int select_int(bool cond, int val1, int val2) {\r\n"
                               "    return select(cond, val1, val2);\r\n"
                               "}\r\n"
                               " typedef uint RenderFlags;\r\n"
                               "    struct RenderParams {\r\n"
                               "        uint ccL;\r\n"
                               "        uint ccH;\r\n"
                               "        uint omL;\r\n"
                               "        uint omH;\r\n"
                               "        RenderFlags flags;\r\n"
                               "    };\r\n"
                               "\r\n";
    ASSERT_EQ(header.size(), 353u);
    // The key's own text already ends in a semicolon and the accessor adds one more, hence the
    // double one; the comparison is byte for byte.
    const std::string accessor =
        "RenderParams getRenderParams() {RenderParams rp;rp.omL = 30U;rp.omH = 40U;rp.ccL = 10U;rp.ccH = 20U;"
        "rp.flags = 8;; return rp; }";
    EXPECT_EQ(a.vertexShader,
              header + accessor +
                  "void RasterVS(const RenderParams, in float4, in float2, in float4, out float4, out float2, out "
                  "float4, out float4);[shader(\"vertex\")]void VSMain(   in float4 iPosition : POSITION,   in "
                  "float2 iUV : TEXCOORD,   in float4 iColor : COLOR,   out float4 oPosition : SV_POSITION,   out "
                  "float2 oUV : TEXCOORD,   out float4 oSmoothColor : COLOR0) { float4 oFlatColor;   "
                  "RasterVS(getRenderParams(), iPosition, iUV, iColor, oPosition, oUV, oSmoothColor, oFlatColor);}");
    EXPECT_EQ(b.pixelShader.substr(0, header.size()), header);

    // RasterVS has an out parameter for the flat colour either way, so the smooth text gives it a
    // local variable to write to, and the flat text an output.
    EXPECT_NE(a.vertexShader.find("out float4 oSmoothColor : COLOR0) { float4 oFlatColor;   RasterVS("),
              std::string::npos);
    EXPECT_EQ(a.vertexShader.find("COLOR1"), std::string::npos);
    EXPECT_NE(b.vertexShader.find(", out float4 oFlatColor : COLOR1) {   RasterVS("), std::string::npos);
    EXPECT_EQ(a.pixelShader.find("nointerpolation"), std::string::npos);
    // Without COLOR1 the pixel stage still needs a flat colour, so it starts from the interpolated
    // one.
    EXPECT_NE(a.pixelShader.find("SV_TARGET1) {float4 vertexFlatColor = vertexSmoothColor;   float4 resultColor;"),
              std::string::npos);
    EXPECT_NE(b.pixelShader.find("COLOR0, nointerpolation in float4 vertexFlatColor : COLOR1, out float4 pixelColor"),
              std::string::npos);
    EXPECT_NE(b.pixelShader.find("[shader(\"pixel\")]void PSMain("), std::string::npos);
    EXPECT_TRUE(a.pixelShader.ends_with("pixelColor = resultColor;   pixelAlpha = resultAlpha;}"));
    // Byte-identical on every call.
    EXPECT_EQ(RasterShader::generateShaderText(smooth).pixelShader, a.pixelShader);
    EXPECT_EQ(RasterShader::generateShaderText(smooth).vertexShader, a.vertexShader);
}

// Packs the blender selectors into the top half of the omL word, two bits each, with the second
// cycle's selector just below the first's. Arguments must be 0 to 3: nothing masks them, so an a0
// of 4 would land in bit 28, which belongs to p1.
uint32_t blender(uint32_t p0, uint32_t a0, uint32_t m0, uint32_t b0, uint32_t p1 = 0, uint32_t a1 = 0, uint32_t m1 = 0,
                 uint32_t b1 = 0) {
    // For example, blender(1, 3, 0, 0) is 0x40000000 | 0x0C000000 = 0x4C000000; bits 0 to 15 stay
    // zero for the caller to OR in ForceBlend and the depth bits.
    return (p0 << 30) | (p1 << 28) | (a0 << 26) | (a1 << 24) | (m0 << 22) | (m1 << 20) | (b0 << 18) | (b1 << 16);
}

TEST(RenderParamsTest, SwitchesFromTheKey) {
    // The cycle type is a two-bit number, not two flags: Fill (3) contains the bits of both
    // TwoCycle and Copy, so it must be compared as a whole field.
    constexpr uint32_t OneCycle = 0, TwoCycle = 1u << 20, Copy = 2u << 20, Fill = 3u << 20;
    constexpr uint32_t ForceBlend = 0x4000, ZCompare = 0x10, ZUpdate = 0x20, Decal = 3u << 10, CvgAdd = 0x100;
    struct Row {
        const char* name;
        RenderParams key;
        bool blend, cull, noClip, test, write, accumulate, hdr;
    };
    // Selector 1 in P or M stands for memory. In one-cycle mode P0 = 1 blends, but with ForceBlend
    // and A0 = 3 it does not, while A0 = 0 does. In two-cycle mode a memory read in either cycle
    // is enough. Copy and fill do not blend even with memory selected. Copy also drops culling and
    // depth but keeps noClip, accumulation and hdr. Decal, both bits of 0xC00, turns the test off
    // and leaves the write to ZUpdate.
    const Row rows[] = {
        {"1-cycle P0 memory, no force blend",
         {0, 0, blender(1, 3, 0, 0), OneCycle, 0},
         true,
         false,
         false,
         false,
         false,
         false,
         false},
        {"1-cycle P0 memory, force blend, A0 zero",
         {0, 0, blender(1, 3, 0, 0) | ForceBlend, OneCycle, 0},
         false,
         false,
         false,
         false,
         false,
         false,
         false},
        {"1-cycle P0 memory, force blend, A0 set",
         {0, 0, blender(1, 0, 0, 0) | ForceBlend, OneCycle, 0},
         true,
         false,
         false,
         false,
         false,
         false,
         false},
        {"1-cycle M0 memory, force blend",
         {0, 0, blender(0, 0, 1, 0) | ForceBlend, OneCycle, 0},
         true,
         false,
         false,
         false,
         false,
         false,
         false},
        {"2-cycle second cycle reads memory",
         {0, 0, blender(0, 0, 0, 0, 1, 0, 0, 0), TwoCycle, 0},
         true,
         false,
         false,
         false,
         false,
         false,
         false},
        {"2-cycle first cycle, force blend",
         {0, 0, blender(0, 0, 1, 1) | ForceBlend, TwoCycle, 0},
         true,
         false,
         false,
         false,
         false,
         false,
         false},
        {"2-cycle no memory",
         {0, 0, blender(0, 0, 2, 0, 0, 0, 3, 0) | ForceBlend, TwoCycle, 0},
         false,
         false,
         false,
         false,
         false,
         false,
         false},
        {"fill mode never blends",
         {0, 0, blender(1, 0, 1, 0) | ForceBlend | ZCompare, Fill, 0x4},
         false,
         true,
         false,
         true,
         false,
         false,
         false},
        {"copy mode: no blend, cull or depth",
         {0, 0, blender(1, 0, 1, 0) | ForceBlend | ZCompare | ZUpdate | CvgAdd, Copy, 0x4 | 0x2 | (1u << 29)},
         false,
         false,
         true,
         false,
         false,
         true,
         true},
        {"depth test and write, culling",
         {0, 0, ZCompare | ZUpdate, OneCycle, 0x4},
         false,
         true,
         false,
         true,
         true,
         false,
         false},
        {"decal depth: test off, write kept",
         {0, 0, ZCompare | ZUpdate | Decal, OneCycle, 0},
         false,
         false,
         false,
         false,
         true,
         false,
         false},
        {"decal depth without write",
         {0, 0, ZCompare | Decal, OneCycle, 0},
         false,
         false,
         false,
         false,
         false,
         false,
         false},
    };
    // EXPECT rather than ASSERT, so one wrong switch does not hide the others of its row.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const RasterShader::Switches s = RasterShader::deriveSwitches(r.key);
        EXPECT_EQ(s.alphaBlend, r.blend);
        EXPECT_EQ(s.culling, r.cull);
        EXPECT_EQ(s.noDepthClip, r.noClip);
        EXPECT_EQ(s.depthTest, r.test);
        EXPECT_EQ(s.depthWrite, r.write);
        EXPECT_EQ(s.alphaAccumulation, r.accumulate);
        EXPECT_EQ(s.usesHDR, r.hdr);
    }
}

TEST(RenderParamsTest, PipelineDescriptionFromTheSwitches) {
    RasterShader::PipelineCreation c;
    c.switches.alphaBlend = true;
    c.switches.alphaAccumulation = true;
    c.switches.culling = true;
    // depthTest stays off here, the same pair of depth switches that a decal key with ZUpdate
    // gives.
    c.switches.depthWrite = true;
    c.switches.noDepthClip = true;
    c.switches.usesHDR = true;
    RenderGraphicsPipelineDesc d = RasterShader::pipelineDesc(c);
    EXPECT_EQ(d.cullMode, RenderCullMode::FRONT);
    EXPECT_EQ(d.frontFace, RenderFrontFace::CLOCKWISE);
    EXPECT_FALSE(d.depthClipEnabled);
    // Depth has to be enabled for the write alone, because graphics APIs write no depth while the
    // depth stage is off; ALWAYS then lets each fragment through as if there were no test.
    EXPECT_TRUE(d.depthEnabled);
    EXPECT_TRUE(d.depthWriteEnabled);
    EXPECT_EQ(d.depthFunction, RenderComparisonFunction::ALWAYS);
    EXPECT_EQ(d.depthTargetFormat, RenderFormat::D32_FLOAT);
    EXPECT_EQ(d.renderTargetFormat[0], RenderFormat::R16G16B16A16_UNORM);
    EXPECT_TRUE(d.renderTargetBlend[0].blendEnabled);
    // Dual-source blending: the pixel shader's second output, SV_TARGET1, scales the old colour.
    // With an additive operation, a first output of 0.25, an old colour of 0.5 and a second alpha
    // of 0.5 give 0.25 + 0.5 * (1 - 0.5) = 0.5.
    EXPECT_EQ(d.renderTargetBlend[0].srcBlend, RenderBlend::ONE);
    EXPECT_EQ(d.renderTargetBlend[0].dstBlend, RenderBlend::INV_SRC1_ALPHA);
    EXPECT_EQ(d.renderTargetBlend[0].srcBlendAlpha, RenderBlend::ONE);
    // Accumulation: a destination factor of ONE keeps the old alpha whole, so additive draws sum
    // their alpha.
    EXPECT_EQ(d.renderTargetBlend[0].dstBlendAlpha, RenderBlend::ONE);
    EXPECT_EQ(d.inputSlotsCount, 3u);
    EXPECT_EQ(d.inputElementsCount, 3u);
    EXPECT_EQ(d.specConstantsCount, 0u);

    c.switches = {};
    c.switches.depthTest = true;
    d = RasterShader::pipelineDesc(c);
    EXPECT_EQ(d.cullMode, RenderCullMode::NONE);
    EXPECT_TRUE(d.depthClipEnabled);
    EXPECT_TRUE(d.depthEnabled);
    EXPECT_FALSE(d.depthWriteEnabled);
    // With the test on, the function becomes a real comparison: a fragment at an equal depth is
    // rejected.
    EXPECT_EQ(d.depthFunction, RenderComparisonFunction::LESS);
    EXPECT_EQ(d.renderTargetFormat[0], RenderFormat::R8G8B8A8_UNORM);
    EXPECT_FALSE(d.renderTargetBlend[0].blendEnabled);
    EXPECT_EQ(d.renderTargetBlend[0].dstBlend, RenderBlend::ZERO);
}

// The slots checked follow a sum: vertex modules take 0 and 1, and a pixel slot is 2, plus 1 for
// multisampling, plus 2 when depth is written, plus 6 for flat colour. Flat, written and four
// samples give 2 + 1 + 2 + 6 = 11.
TEST(RenderParamsTest, ModuleSlotsOfAKey) {
    RenderMultisampling one, four;
    four.sampleCount = 4;
    const RenderParams smooth{0, 0, 0, 0, 0x8}, flat{0, 0, 0, 0, 0};
    EXPECT_EQ(RasterShader::vertexSlot(smooth), 0u);
    EXPECT_EQ(RasterShader::vertexSlot(flat), 1u);
    EXPECT_EQ(RasterShader::pixelSlot(smooth, one), 2u);
    EXPECT_EQ(RasterShader::pixelSlot(smooth, four), 3u);
    EXPECT_EQ(RasterShader::pixelSlot(flat, one), 8u);
    EXPECT_EQ(RasterShader::pixelSlot(flat, four), 9u);
    // Depth written (other mode L bit 5), not in copy mode: the modules that give the depth; compared
    // alone it is not.
    const RenderParams written{0, 0, 0x30, 0, 0x8}, writtenFlat{0, 0, 0x20, 0, 0}, compared{0, 0, 0x10, 0, 0x8};
    const RenderParams copied{0, 0, 0x30, 2u << 20, 0};
    EXPECT_EQ(RasterShader::pixelSlot(written, one), 4u);
    EXPECT_EQ(RasterShader::pixelSlot(written, four), 5u);
    EXPECT_EQ(RasterShader::pixelSlot(writtenFlat, one), 10u);
    EXPECT_EQ(RasterShader::pixelSlot(writtenFlat, four), 11u);
    EXPECT_EQ(RasterShader::pixelSlot(compared, one), 2u);
    // Its flags word is 0, so the key is flat: 2 + 6 = 8, without the 2 for depth although bit 5
    // is set.
    EXPECT_EQ(RasterShader::pixelSlot(copied, one), 8u);
}

TEST(ShaderCompilerTest, ArgumentsAndErrors) {
    using Args = std::vector<std::wstring>;
    // The extra parentheses around Args keep the preprocessor from splitting the braced list at
    // its commas.
    EXPECT_EQ(ShaderCompiler::arguments(L"lib_6_3", RenderShaderFormat::DXIL),
              (Args{L"-Qstrip_debug", L"-Qstrip_reflect"}));
    // Vulkan's clip-space Y points the other way from Direct3D's, so the stage that writes the
    // position flips it; the pixel target below gets no such argument.
    EXPECT_EQ(ShaderCompiler::arguments(L"vs_6_3", RenderShaderFormat::SPIRV),
              (Args{L"-Qstrip_debug", L"-spirv", L"-fvk-use-dx-layout", L"-fvk-invert-y"}));
    // A library target brings in ray tracing, whose SPIR-V extension needs SPIR-V 1.4, hence the
    // explicit target environment.
    EXPECT_EQ(ShaderCompiler::arguments(L"lib_6_3", RenderShaderFormat::SPIRV),
              (Args{L"-Qstrip_debug", L"-spirv", L"-fvk-use-dx-layout", L"-fspv-target-env=vulkan1.1spirv1.4",
                    L"-fspv-extension=SPV_KHR_ray_tracing"}));
    EXPECT_EQ(ShaderCompiler::arguments(L"ps_6_3", RenderShaderFormat::SPIRV),
              (Args{L"-Qstrip_debug", L"-spirv", L"-fvk-use-dx-layout"}));
    EXPECT_TRUE(ShaderCompiler::arguments(L"ps_6_3", RenderShaderFormat::UNKNOWN).empty());

    EXPECT_NO_THROW(ShaderCompiler::checkResult({true, false, ""}));
    try {
        ShaderCompiler::checkResult({false, true, "1:2: error: unexpected token"});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Shader compilation error: 1:2: error: unexpected token");
    }
    // A failure with no text still throws, so callers cannot take it for success.
    EXPECT_THROW(ShaderCompiler::checkResult({false, false, ""}), std::runtime_error);

    // No compiler here: compile and link say so and give nothing.
    ShaderCompiler compiler;
    // Capture starts before both calls and ends after them, so one match in the log is enough
    // whichever call wrote it.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(compiler.compile("void f() {}", L"VSMain", L"lib_6_3", RenderShaderFormat::DXIL).empty());
    EXPECT_TRUE(compiler.link(L"VSMain", L"vs_6_3", nullptr, nullptr, 0).empty());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("no DirectX Shader Compiler"), std::string::npos);
}

} // namespace
} // namespace Prism::test
