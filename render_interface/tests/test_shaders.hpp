// SPIR-V of the test shaders, compiled from assets/shaders/tests at build time.
#pragma once

#include <memory>

#include "facet/render_interface.hpp"

#define FACET_TEST_SHADER(name)                                                                                        \
    extern const unsigned char name[];                                                                                 \
    extern const unsigned long long name##_size;
FACET_TEST_SHADER(test_triangle_vert)
FACET_TEST_SHADER(test_flat_color_frag)
FACET_TEST_SHADER(test_add_to_target_frag)
FACET_TEST_SHADER(test_fill_comp)
FACET_TEST_SHADER(test_texture_array_comp)
FACET_TEST_SHADER(test_raygen_rgen)
FACET_TEST_SHADER(test_miss_rmiss)
FACET_TEST_SHADER(test_closest_hit_rchit)
FACET_TEST_SHADER(test_callable_rcall)
#undef FACET_TEST_SHADER

namespace facet::test {

inline std::unique_ptr<RenderShader> makeShader(RenderDevice* device, const unsigned char* code,
                                                unsigned long long size) {
    return device->createShader(code, size, "main", RenderShaderFormat::SPIRV);
}

// The layout of test_fill_comp: one read-write buffer at binding 0, 8 bytes of push constants.
// The descriptions point into the object, which is neither copied nor moved.
struct FillLayout {
    RenderDescriptorRange range;
    RenderDescriptorSetDesc setDesc;
    RenderPushConstantRange push;
    RenderPipelineLayoutDesc desc;

    FillLayout() {
        range.type = RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER;
        range.count = 1;
        range.binding = 0;
        setDesc.descriptorRanges = &range;
        setDesc.descriptorRangesCount = 1;
        push.size = 8;
        push.stageFlags = RenderShaderStageFlag::COMPUTE;
        desc.pushConstantRanges = &push;
        desc.pushConstantRangesCount = 1;
        desc.descriptorSetDescs = &setDesc;
        desc.descriptorSetDescsCount = 1;
    }
    FillLayout(const FillLayout&) = delete;
    FillLayout& operator=(const FillLayout&) = delete;
};

// The flat-colour triangle: 16 bytes of colour pushed to `stages`, 2D float positions in slot 0,
// one RGBA8 target. The descriptions point into the object, which is neither copied nor moved.
struct TriangleDesc {
    RenderPushConstantRange colorRange;
    RenderPipelineLayoutDesc layoutDesc;
    RenderInputSlot slot{0, 8, RenderInputSlotClassification::PER_VERTEX_DATA};
    RenderInputElement element;
    RenderGraphicsPipelineDesc desc;

    explicit TriangleDesc(uint32_t stages = RenderShaderStageFlag::PIXEL) {
        colorRange.size = 16;
        colorRange.stageFlags = stages;
        layoutDesc.pushConstantRanges = &colorRange;
        layoutDesc.pushConstantRangesCount = 1;
        element.semanticName = "POSITION";
        element.format = RenderFormat::R32G32_FLOAT;
        desc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
        desc.renderTargetCount = 1;
        desc.inputSlots = &slot;
        desc.inputSlotsCount = 1;
        desc.inputElements = &element;
        desc.inputElementsCount = 1;
    }
    TriangleDesc(const TriangleDesc&) = delete;
    TriangleDesc& operator=(const TriangleDesc&) = delete;

    // The pipeline description over the given layout and shaders.
    RenderGraphicsPipelineDesc with(const RenderPipelineLayout* layout, const RenderShader* vertexShader,
                                    const RenderShader* pixelShader) const {
        RenderGraphicsPipelineDesc out = desc;
        out.pipelineLayout = layout;
        out.vertexShader = vertexShader;
        out.pixelShader = pixelShader;
        return out;
    }
};

} // namespace facet::test
