// Root signatures (pipeline layouts) and the compute and graphics pipeline states.
#include "facet/d3d12_render_interface.hpp"

#include <cstdio>

namespace facet {

// The Direct3D numbers the platform-free rules produce.
static_assert(uint32_t(D3D12RootParameterType::DESCRIPTOR_TABLE) ==
              uint32_t(D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE));
// The planned parameter type is cast straight to the Direct3D enum in the layout constructor, so a
// mismatch here would silently build another kind of parameter.
static_assert(uint32_t(D3D12RootParameterType::CONSTANTS_32BIT) == uint32_t(D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS));
static_assert(uint32_t(D3D12RootParameterType::CBV) == uint32_t(D3D12_ROOT_PARAMETER_TYPE_CBV));
static_assert(uint32_t(D3D12RootParameterType::SRV) == uint32_t(D3D12_ROOT_PARAMETER_TYPE_SRV));
static_assert(uint32_t(D3D12RootParameterType::UAV) == uint32_t(D3D12_ROOT_PARAMETER_TYPE_UAV));
// The same holds for range types, which toD3D12Range casts without a table.
static_assert(uint32_t(D3D12RangeType::SRV) == uint32_t(D3D12_DESCRIPTOR_RANGE_TYPE_SRV));
static_assert(uint32_t(D3D12RangeType::UAV) == uint32_t(D3D12_DESCRIPTOR_RANGE_TYPE_UAV));
static_assert(uint32_t(D3D12RangeType::CBV) == uint32_t(D3D12_DESCRIPTOR_RANGE_TYPE_CBV));
static_assert(uint32_t(D3D12RangeType::SAMPLER) == uint32_t(D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER));
// The plan's flags word is cast whole into the root signature description, so its bits must be
// Direct3D's own.
static_assert(D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT == 0x1);
// The local-signature flag (0x80) is newer than these headers; the plan sets the number itself.
static_assert(D3D12_SHADER_VISIBILITY_PIXEL == 5 && D3D12_SHADER_VISIBILITY_GEOMETRY == 4);
static_assert(D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE == 2);
// The graphics pipeline casts the topology type and strip cut value it gets from d3d12Topology, so
// those numbers have to agree.
static_assert(D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE == 3 && D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFF == 1);
static_assert(D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP == 5);
// The results of d3d12Blend and d3d12LogicOp are cast too; these two values stand as samples of
// those numberings.
static_assert(D3D12_BLEND_INV_SRC1_ALPHA == 19 && D3D12_LOGIC_OP_NOOP == 4);

namespace {

// Per-thread arrays that keep their capacity, so building a layout allocates nothing once grown.
struct RootSignatureScratch {
    // build() refills the plan for each layout, so nothing in it may be relied on after the next
    // layout is constructed on the same thread.
    D3D12RootSignaturePlan plan;
    std::vector<D3D12_ROOT_PARAMETER> parameters;
    // View and sampler ranges are kept apart because a Direct3D descriptor table cannot mix
    // samplers with CBV, SRV or UAV ranges.
    std::vector<D3D12_DESCRIPTOR_RANGE> viewRanges;
    std::vector<D3D12_DESCRIPTOR_RANGE> samplerRanges;
    std::vector<D3D12_STATIC_SAMPLER_DESC> staticSamplers;
};

thread_local RootSignatureScratch rootSignatureScratch;

D3D12_DESCRIPTOR_RANGE toD3D12Range(const D3D12RootRangePlan& plan) {
    D3D12_DESCRIPTOR_RANGE range = {};
    range.RangeType = D3D12_DESCRIPTOR_RANGE_TYPE(plan.rangeType);
    range.NumDescriptors = plan.count;
    range.BaseShaderRegister = plan.baseRegister;
    range.RegisterSpace = plan.registerSpace;
    range.OffsetInDescriptorsFromTableStart = plan.offsetInTable;
    return range;
}

// Gives the stage's code, or {nullptr, 0} for a missing or empty shader, which Direct3D takes as
// an unused stage. The result points into the shader's own storage, so the shader must live until
// the pipeline has been created.
D3D12_SHADER_BYTECODE bytecodeOf(const RenderShader* shader) {
    const auto* d3dShader = static_cast<const D3D12Shader*>(shader);
    if (d3dShader == nullptr || d3dShader->code.empty()) return D3D12_SHADER_BYTECODE{nullptr, 0};
    return D3D12_SHADER_BYTECODE{d3dShader->code.data(), d3dShader->code.size()};
}

// Lends the layout's root signature without adding a reference; a null layout gives null.
ID3D12RootSignature* rootSignatureOf(const RenderPipelineLayout* layout) {
    const auto* d3dLayout = static_cast<const D3D12PipelineLayout*>(layout);
    return d3dLayout != nullptr ? d3dLayout->rootSignature : nullptr;
}

// Shared by both pipeline kinds. SetName takes a wide string, hence the conversion, and a pipeline
// whose creation failed is skipped.
void setPipelineName(ID3D12PipelineState* state, const std::string& name) {
    if (state == nullptr) return;
    const std::wstring wide = toWide(name);
    state->SetName(wide.c_str());
}

D3D12_DEPTH_STENCILOP_DESC stencilFace(const RenderStencilFaceDesc& face) {
    D3D12_DEPTH_STENCILOP_DESC desc = {};
    desc.StencilFailOp = D3D12_STENCIL_OP(d3d12StencilOp(face.failOp));
    desc.StencilDepthFailOp = D3D12_STENCIL_OP(d3d12StencilOp(face.depthFailOp));
    desc.StencilPassOp = D3D12_STENCIL_OP(d3d12StencilOp(face.passOp));
    desc.StencilFunc = D3D12_COMPARISON_FUNC(d3d12ComparisonFunc(face.stencilFunction));
    return desc;
}

} // namespace

// Layouts

D3D12PipelineLayout::D3D12PipelineLayout(D3D12Device* owner, const RenderPipelineLayoutDesc& desc) : device(owner) {
    // The scratch only has to last until the root signature has been serialised; what the layout
    // needs later is copied into members, because the next layout built on this thread overwrites
    // the plan.
    RootSignatureScratch& scratch = rootSignatureScratch;
    D3D12RootSignaturePlan& plan = scratch.plan;
    plan.build(desc);

    pushConstantRanges.assign(desc.pushConstantRanges, desc.pushConstantRanges + desc.pushConstantRangesCount);
    setViewRootIndices = plan.setViewTableIndices;
    setSamplerRootIndices = plan.setSamplerTableIndices;
    rootDescriptors = plan.rootDescriptors;
    setCount = desc.descriptorSetDescsCount;
    rootCount = uint32_t(plan.parameters.size());

    // Ranges first, so the tables can point into arrays that no longer move.
    scratch.viewRanges.clear();
    scratch.samplerRanges.clear();
    for (const D3D12RootRangePlan& range : plan.viewRanges) scratch.viewRanges.push_back(toD3D12Range(range));
    for (const D3D12RootRangePlan& range : plan.samplerRanges) scratch.samplerRanges.push_back(toD3D12Range(range));

    scratch.parameters.clear();
    // The planned order must be kept: a parameter's position in this array becomes the root index
    // that commands use to bind it.
    for (const D3D12RootParameterPlan& planned : plan.parameters) {
        D3D12_ROOT_PARAMETER parameter = {};
        parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE(planned.type);
        parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
        switch (planned.type) {
        case D3D12RootParameterType::DESCRIPTOR_TABLE:
            parameter.DescriptorTable.NumDescriptorRanges = planned.rangeCount;
            // firstRange is an index into the array chosen by samplerTable. A view table with
            // firstRange 2 and rangeCount 3 covers viewRanges[2] to viewRanges[4].
            parameter.DescriptorTable.pDescriptorRanges =
                (planned.samplerTable ? scratch.samplerRanges : scratch.viewRanges).data() + planned.firstRange;
            break;
        case D3D12RootParameterType::CONSTANTS_32BIT:
            parameter.Constants.ShaderRegister = planned.shaderRegister;
            parameter.Constants.RegisterSpace = planned.registerSpace;
            parameter.Constants.Num32BitValues = planned.constantCount;
            break;
        // CBV, SRV and UAV root descriptors share this one form of register and space. The three
        // forms are a union in D3D12_ROOT_PARAMETER, so only the one that matches the type may be
        // filled.
        default:
            parameter.Descriptor.ShaderRegister = planned.shaderRegister;
            parameter.Descriptor.RegisterSpace = planned.registerSpace;
            break;
        }
        scratch.parameters.push_back(parameter);
    }

    scratch.staticSamplers.clear();
    for (const D3D12StaticSamplerPlan& planned : plan.staticSamplers) {
        const auto* sampler = static_cast<const D3D12Sampler*>(planned.sampler);
        D3D12_STATIC_SAMPLER_DESC staticDesc = {};
        if (sampler != nullptr) {
            const D3D12_SAMPLER_DESC& source = sampler->samplerDesc;
            staticDesc.Filter = source.Filter;
            staticDesc.AddressU = source.AddressU;
            staticDesc.AddressV = source.AddressV;
            staticDesc.AddressW = source.AddressW;
            staticDesc.MipLODBias = source.MipLODBias;
            staticDesc.MaxAnisotropy = source.MaxAnisotropy;
            staticDesc.ComparisonFunc = source.ComparisonFunc;
            // A static sampler cannot carry a free border colour, only one of a few fixed ones, so
            // the sampler's own enum is used here rather than the float values in source.
            staticDesc.BorderColor = D3D12_STATIC_BORDER_COLOR(d3d12StaticBorderColor(sampler->borderColor));
            staticDesc.MinLOD = source.MinLOD;
            staticDesc.MaxLOD = source.MaxLOD;
            // Visibility is not part of D3D12_SAMPLER_DESC, so it comes from the sampler object.
            staticDesc.ShaderVisibility = D3D12_SHADER_VISIBILITY(d3d12ShaderVisibility(sampler->shaderVisibility));
        }
        // The register comes from the plan, so one sampler object can be used at several
        // registers.
        staticDesc.ShaderRegister = planned.shaderRegister;
        staticDesc.RegisterSpace = planned.registerSpace;
        scratch.staticSamplers.push_back(staticDesc);
    }

    D3D12_ROOT_SIGNATURE_DESC rootDesc = {};
    rootDesc.NumParameters = UINT(scratch.parameters.size());
    rootDesc.pParameters = scratch.parameters.empty() ? nullptr : scratch.parameters.data();
    rootDesc.NumStaticSamplers = UINT(scratch.staticSamplers.size());
    rootDesc.pStaticSamplers = scratch.staticSamplers.empty() ? nullptr : scratch.staticSamplers.data();
    rootDesc.Flags = D3D12_ROOT_SIGNATURE_FLAGS(plan.flags);

    ID3DBlob* signature = nullptr;
    ID3DBlob* errors = nullptr;
    // Serialising copies everything the description points to into the blob, so the scratch arrays
    // are free for reuse afterwards.
    HRESULT result = D3D12SerializeRootSignature(&rootDesc, D3D_ROOT_SIGNATURE_VERSION_1_0, &signature, &errors);
    if (FAILED(result)) {
        if (errors != nullptr) {
            // Printed by length, so the text need not end in a zero.
            std::fprintf(stderr, "%.*s\n", int(errors->GetBufferSize()),
                         static_cast<const char*>(errors->GetBufferPointer()));
            errors->Release();
        }
        if (signature != nullptr) signature->Release();
        return;
    }
    // A successful call may still hand back a message blob, which would leak if it were not
    // released.
    if (errors != nullptr) errors->Release();
    result = device->d3d->CreateRootSignature(0, signature->GetBufferPointer(), signature->GetBufferSize(),
                                              IID_ID3D12RootSignature, reinterpret_cast<void**>(&rootSignature));
    // Direct3D keeps its own copy, so the blob can go whether or not the creation worked.
    signature->Release();
    if (FAILED(result)) {
        reportD3D12Failure("CreateRootSignature", result);
        rootSignature = nullptr;
    }
}

D3D12PipelineLayout::~D3D12PipelineLayout() {
    if (rootSignature != nullptr) rootSignature->Release();
}

// Pipelines

D3D12Pipeline::D3D12Pipeline(D3D12Device* owner, Type pipelineType) : device(owner), type(pipelineType) {}

D3D12ComputePipeline::D3D12ComputePipeline(D3D12Device* owner, const RenderComputePipelineDesc& desc)
    : D3D12Pipeline(owner, Type::Compute) {
    D3D12_COMPUTE_PIPELINE_STATE_DESC stateDesc = {};
    stateDesc.pRootSignature = rootSignatureOf(desc.pipelineLayout);
    stateDesc.CS = bytecodeOf(desc.computeShader);
    stateDesc.NodeMask = 0;
    stateDesc.Flags = D3D12_PIPELINE_STATE_FLAG_NONE;
    // A failure shows up only as a null d3d; the destructor and setName allow for that.
    if (FAILED(device->d3d->CreateComputePipelineState(&stateDesc, IID_ID3D12PipelineState,
                                                       reinterpret_cast<void**>(&d3d)))) {
        d3d = nullptr;
    }
}

D3D12ComputePipeline::~D3D12ComputePipeline() {
    if (d3d != nullptr) d3d->Release();
}

void D3D12ComputePipeline::setName(const std::string& name) const { setPipelineName(d3d, name); }

// Programs are not looked up by name here: every name gives program 0.
RenderPipelineProgram D3D12ComputePipeline::getProgram(const std::string&) const { return RenderPipelineProgram{0}; }

D3D12GraphicsPipeline::D3D12GraphicsPipeline(D3D12Device* owner, const RenderGraphicsPipelineDesc& desc)
    : D3D12Pipeline(owner, Type::Graphics) {
    // Leaves before anything is filled in or created, so the topology, stencil reference and input
    // slots of such a pipeline are not set from desc.
    if (!d3d12CullModeValid(desc.cullMode)) return;

    D3D12_GRAPHICS_PIPELINE_STATE_DESC stateDesc = {};
    stateDesc.pRootSignature = rootSignatureOf(desc.pipelineLayout);
    // Stages without a shader are left out by bytecodeOf, so a pipeline needs no geometry shader,
    // and a depth-only one needs no pixel shader.
    stateDesc.VS = bytecodeOf(desc.vertexShader);
    stateDesc.GS = bytecodeOf(desc.geometryShader);
    stateDesc.PS = bytecodeOf(desc.pixelShader);
    // A zeroed mask would drop every sample, so all bits are set.
    stateDesc.SampleMask = 0xFFFFFFFFu;
    stateDesc.SampleDesc.Count = desc.multisampling.sampleCount;
    stateDesc.SampleDesc.Quality = 0;

    const D3D12TopologyValues topologyValues = d3d12Topology(desc.primitiveTopology);
    stateDesc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE(topologyValues.topologyType);
    stateDesc.IBStripCutValue = D3D12_INDEX_BUFFER_STRIP_CUT_VALUE(topologyValues.stripCut);
    // A Direct3D pipeline state holds only the topology's type and no stencil reference. The exact
    // topology and the reference are set on the command list, so they are kept here.
    topology = topologyValues.topology;
    stencilReference = desc.stencilReference;

    D3D12_RASTERIZER_DESC& raster = stateDesc.RasterizerState;
    raster.FillMode = D3D12_FILL_MODE_SOLID;
    // Cast without a table, so the early check above must have ruled out other values.
    raster.CullMode = D3D12_CULL_MODE(desc.cullMode);
    raster.FrontCounterClockwise = desc.frontFace == RenderFrontFace::COUNTER_CLOCKWISE;
    raster.DepthClipEnable = desc.depthClipEnabled;
    raster.DepthBias = desc.depthBias;
    raster.DepthBiasClamp = desc.depthBiasClamp;
    raster.SlopeScaledDepthBias = desc.slopeScaledDepthBias;

    D3D12_DEPTH_STENCIL_DESC& depth = stateDesc.DepthStencilState;
    depth.DepthEnable = desc.depthEnabled;
    depth.DepthWriteMask = desc.depthWriteEnabled ? D3D12_DEPTH_WRITE_MASK_ALL : D3D12_DEPTH_WRITE_MASK_ZERO;
    depth.DepthFunc = D3D12_COMPARISON_FUNC(d3d12ComparisonFunc(desc.depthFunction));
    depth.StencilEnable = desc.stencilEnabled;
    // Direct3D's stencil masks are 8 bits wide; a mask of 0x1FF becomes 0xFF.
    depth.StencilReadMask = UINT8(desc.stencilReadMask & 0xFF);
    depth.StencilWriteMask = UINT8(desc.stencilWriteMask & 0xFF);
    depth.FrontFace = stencilFace(desc.stencilFrontFace);
    depth.BackFace = stencilFace(desc.stencilBackFace);

    stateDesc.BlendState.AlphaToCoverageEnable = desc.alphaToCoverageEnabled;
    // Counts beyond MaxRenderTargets are cut down to it; the surplus targets are ignored rather
    // than refused.
    const uint32_t targetCount = desc.renderTargetCount < RenderGraphicsPipelineDesc::MaxRenderTargets
                                     ? desc.renderTargetCount
                                     : RenderGraphicsPipelineDesc::MaxRenderTargets;
    stateDesc.NumRenderTargets = targetCount;
    for (uint32_t k = 0; k < targetCount; k++) {
        const RenderBlendDesc& blend = desc.renderTargetBlend[k];
        D3D12_RENDER_TARGET_BLEND_DESC& target = stateDesc.BlendState.RenderTarget[k];
        stateDesc.RTVFormats[k] = DXGI_FORMAT(toDXGIFormat(desc.renderTargetFormat[k]));
        target.BlendEnable = blend.blendEnabled;
        target.LogicOpEnable = desc.logicOpEnabled;
        target.SrcBlend = D3D12_BLEND(d3d12Blend(blend.srcBlend));
        target.DestBlend = D3D12_BLEND(d3d12Blend(blend.dstBlend));
        target.BlendOp = D3D12_BLEND_OP(d3d12BlendOp(blend.blendOp));
        target.SrcBlendAlpha = D3D12_BLEND(d3d12Blend(blend.srcBlendAlpha));
        target.DestBlendAlpha = D3D12_BLEND(d3d12Blend(blend.dstBlendAlpha));
        target.BlendOpAlpha = D3D12_BLEND_OP(d3d12BlendOp(blend.blendOpAlpha));
        target.LogicOp = D3D12_LOGIC_OP(d3d12LogicOp(desc.logicOp));
        target.RenderTargetWriteMask = blend.renderTargetWriteMask;
    }
    // D3D12Framebuffer passes its depth format through the same helper, so equal formats give
    // equal results on both sides, as Direct3D requires of a pipeline and the depth view it draws
    // to.
    stateDesc.DSVFormat = DXGI_FORMAT(d3d12DepthStencilFormat(desc.depthTargetFormat));

    // Copied so that the slots outlive desc; the loop below also searches them.
    inputSlots.assign(desc.inputSlots, desc.inputSlots + desc.inputSlotsCount);
    std::vector<D3D12_INPUT_ELEMENT_DESC> elements;
    elements.reserve(desc.inputElementsCount);
    for (uint32_t i = 0; i < desc.inputElementsCount; i++) {
        const RenderInputElement& element = desc.inputElements[i];
        D3D12_INPUT_ELEMENT_DESC d3dElement = {};
        // Only the pointer is copied, so the name must stay valid until the pipeline has been
        // created.
        d3dElement.SemanticName = element.semanticName;
        d3dElement.SemanticIndex = element.semanticIndex;
        d3dElement.Format = DXGI_FORMAT(toDXGIFormat(element.format));
        d3dElement.InputSlot = element.slotIndex;
        d3dElement.AlignedByteOffset = element.alignedByteOffset;
        bool perInstance = false;
        // The element names only its slot; whether that slot advances per vertex or per instance
        // is looked up here. The first slot with that index wins, and an element whose slot is not
        // listed counts as per-vertex.
        for (const RenderInputSlot& slot : inputSlots) {
            if (slot.index == element.slotIndex) {
                perInstance = slot.classification == RenderInputSlotClassification::PER_INSTANCE_DATA;
                break;
            }
        }
        d3dElement.InputSlotClass =
            perInstance ? D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA : D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA;
        // Direct3D requires 0 for per-vertex data; 1 moves on to the next element after each
        // instance.
        d3dElement.InstanceDataStepRate = perInstance ? 1 : 0;
        elements.push_back(d3dElement);
    }
    stateDesc.InputLayout.pInputElementDescs = elements.empty() ? nullptr : elements.data();
    stateDesc.InputLayout.NumElements = UINT(elements.size());

    if (FAILED(device->d3d->CreateGraphicsPipelineState(&stateDesc, IID_ID3D12PipelineState,
                                                        reinterpret_cast<void**>(&d3d)))) {
        d3d = nullptr;
    }
}

D3D12GraphicsPipeline::~D3D12GraphicsPipeline() {
    if (d3d != nullptr) d3d->Release();
}

void D3D12GraphicsPipeline::setName(const std::string& name) const { setPipelineName(d3d, name); }

RenderPipelineProgram D3D12GraphicsPipeline::getProgram(const std::string&) const { return RenderPipelineProgram{0}; }

} // namespace facet
