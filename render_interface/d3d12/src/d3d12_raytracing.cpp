// Ray tracing: state objects and their program identifiers, shader binding tables and the
// records of acceleration-structure builds.
#include "facet/d3d12_render_interface.hpp"

#include <set>

namespace facet {

// Turns the renderer's pipeline, shader table and build descriptions into the structures that
// Direct3D 12 ray tracing takes. The pipeline constructor gathers libraries, hit groups,
// configurations and root signatures into one state object, then stores an identifier for each
// program name; getProgram maps a name to its index in that list. setShaderBindingTableInfo needs
// a finished pipeline, because it joins those identifiers with root arguments taken from
// descriptor sets. The two build-info methods fill records in CPU memory and ask the device for
// buffer sizes, but record no GPU work.
static_assert(sizeof(D3D12GeometryRecord) == sizeof(dx::RAYTRACING_GEOMETRY_DESC));
// Geometry records are written into a byte buffer and then read through a RAYTRACING_GEOMETRY_DESC
// pointer, so with differing sizes the second record would already start at the wrong offset.
// These checks cover size alone, not the order of fields.
static_assert(sizeof(D3D12InstanceRecord) == sizeof(dx::RAYTRACING_INSTANCE_DESC));
static_assert(D3D12ShaderIdentifierSize == dx::SHADER_IDENTIFIER_SIZE_IN_BYTES);
static_assert(D3D12State::RAYTRACING_ACCELERATION_STRUCTURE ==
              uint32_t(dx::RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE));

namespace {

// Gives 0 for a null buffer and also for one whose resource could not be created, since
// D3D12Buffer leaves d3d null then. The cast keeps a null pointer null, so testing after it is
// enough.
uint64_t addressOf(const RenderBuffer* buffer) {
    const auto* d3dBuffer = static_cast<const D3D12Buffer*>(buffer);
    return d3dBuffer != nullptr && d3dBuffer->d3d != nullptr ? d3dBuffer->d3d->GetGPUVirtualAddress() : 0;
}

// One vector per thread, so threads filling tables at the same time do not share it, and its
// capacity is reused between calls. Its contents last only until the next table is filled on the
// same thread.
thread_local std::vector<uint64_t> rootArgumentScratch;

// Serves both kinds of build info, which share these four field names. The inputs must be complete
// on entry: for a bottom level the device reads the geometry descriptions while working out the
// sizes.
template <typename BuildInfo>
void storeBuildSizes(dx::Device8* device, const dx::BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS& inputs,
                     BuildInfo& buildInfo, bool preferFastBuild, bool preferFastTrace) {
    dx::RAYTRACING_ACCELERATION_STRUCTURE_PREBUILD_INFO prebuild = {};
    device->GetRaytracingAccelerationStructurePrebuildInfo(&inputs, &prebuild);
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
    // Both sizes are rounded up to a multiple of 256, the alignment Direct3D asks of these
    // addresses, so 1000 bytes become 1024. Regions packed one after another from an aligned start
    // then stay aligned.
    buildInfo.scratchSize = d3d12AlignUp(prebuild.ScratchDataSizeInBytes, 256);
    buildInfo.accelerationStructureSize = d3d12AlignUp(prebuild.ResultDataMaxSizeInBytes, 256);
}

} // namespace

// Leaves the address of the descriptions unset: the caller fills in pGeometryDescs for a bottom
// level or the instance address for a top level. Sizes queried with these inputs hold for a build
// with the same type, flags and descriptions.
dx::BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS d3d12BuildInputs(bool topLevel, uint32_t count, bool preferFastBuild,
                                                                    bool preferFastTrace) {
    dx::BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS inputs = {};
    inputs.Type = topLevel ? dx::RAYTRACING_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL
                           : dx::RAYTRACING_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL;
    inputs.Flags = dx::RAYTRACING_ACCELERATION_STRUCTURE_BUILD_FLAGS(d3d12BuildFlags(preferFastBuild, preferFastTrace));
    inputs.NumDescs = count;
    // The descriptions lie one after another in memory, rather than behind an array of pointers.
    inputs.DescsLayout = dx::ELEMENTS_LAYOUT_ARRAY;
    return inputs;
}

// Builds the state object from descriptions that point into local containers, so those containers
// must stay unchanged until the create call returns. A failure is reported and leaves the object
// constructed with an empty name map. previousPipeline is used only when desc.stateUpdateEnabled
// is set.
D3D12RaytracingPipeline::D3D12RaytracingPipeline(D3D12Device* owner, const RenderRaytracingPipelineDesc& desc,
                                                 const RenderPipeline* previousPipeline)
    : D3D12Pipeline(owner, Type::Raytracing),
      pipelineLayout(static_cast<const D3D12PipelineLayout*>(desc.pipelineLayout)) {
    // Every string lives here until the state object is made; the sets keep their nodes in place.
    std::vector<std::wstring> importNames;
    std::vector<std::wstring> exportNames;
    std::vector<std::wstring> hitGroupStrings;
    // Names that will receive an identifier: library exports and hit groups, less the shaders that
    // hit groups import. Being a set, it drops duplicates and sorts by name, which later decides
    // the program indices.
    std::set<std::wstring> programNames;

    // Counting first lets the vectors reserve their full size. Growing later would move the
    // strings, and short ones keep their characters inside the string object, so c_str() pointers
    // already taken would dangle.
    size_t symbolCount = 0;
    for (uint32_t i = 0; i < desc.librariesCount; i++) symbolCount += desc.libraries[i].symbolsCount;
    importNames.reserve(symbolCount);
    exportNames.reserve(symbolCount);
    // Each hit group stores at most four strings: its own name and three shader names. Three
    // groups reserve room for 12.
    hitGroupStrings.reserve(size_t(desc.hitGroupsCount) * 4);

    std::vector<dx::EXPORT_DESC> exports;
    // The libraries keep pointers into this vector, so it must not reallocate while they are being
    // filled.
    exports.reserve(symbolCount);
    std::vector<dx::DXIL_LIBRARY_DESC> libraries(desc.librariesCount);
    for (uint32_t i = 0; i < desc.librariesCount; i++) {
        const RenderRaytracingPipelineLibrary& library = desc.libraries[i];
        const size_t firstExport = exports.size();
        for (uint32_t s = 0; s < library.symbolsCount; s++) {
            const RenderRaytracingPipelineLibrarySymbol& symbol = library.symbols[s];
            importNames.push_back(toWide(symbol.importName != nullptr ? symbol.importName : ""));
            // A symbol without an export name keeps its import name. The result is the name that
            // programNames holds and that hit groups are matched against.
            exportNames.push_back(toWide(symbol.exportName != nullptr
                                             ? symbol.exportName
                                             : (symbol.importName != nullptr ? symbol.importName : "")));
            exports.push_back({importNames.back().c_str(), exportNames.back().c_str(), dx::EXPORT_FLAG_NONE});
            programNames.insert(exportNames.back());
        }
        // A library without a shader, or with empty code, keeps this null bytecode. Otherwise the
        // code is borrowed from the shader, not copied, so the shader must live until the state
        // object is made.
        libraries[i].DXILLibrary = D3D12_SHADER_BYTECODE{nullptr, 0};
        if (const auto* shader = static_cast<const D3D12Shader*>(library.shader);
            shader != nullptr && !shader->code.empty()) {
            libraries[i].DXILLibrary = D3D12_SHADER_BYTECODE{shader->code.data(), shader->code.size()};
        }
        // All libraries share one exports vector, and each takes its own slice. If the first lists
        // 3 symbols and the second 2, the second starts at index 3 with NumExports 2. A library
        // that lists none adds nothing to programNames, so its shaders get no identifier here.
        libraries[i].NumExports = UINT(exports.size() - firstExport);
        libraries[i].pExports = libraries[i].NumExports > 0 ? exports.data() + firstExport : nullptr;
    }

    std::vector<dx::HIT_GROUP_DESC> hitGroups(desc.hitGroupsCount);
    // Stores a wide copy and returns a pointer to it, valid because hitGroupStrings has reserved
    // its full size. A null name stays null, so an absent shader is not mistaken for one with an
    // empty name.
    auto keep = [&](const char* name) -> LPCWSTR {
        if (name == nullptr) return nullptr;
        hitGroupStrings.push_back(toWide(name));
        return hitGroupStrings.back().c_str();
    };
    for (uint32_t i = 0; i < desc.hitGroupsCount; i++) {
        const RenderRaytracingPipelineHitGroup& group = desc.hitGroups[i];
        dx::HIT_GROUP_DESC& hitGroup = hitGroups[i];
        hitGroup.HitGroupExport = keep(group.hitGroupName);
        hitGroup.Type = dx::HIT_GROUP_TYPE_TRIANGLES;
        hitGroup.ClosestHitShaderImport = keep(group.closestHitName);
        hitGroup.AnyHitShaderImport = keep(group.anyHitName);
        hitGroup.IntersectionShaderImport = keep(group.intersectionName);
        if (hitGroup.HitGroupExport != nullptr) programNames.insert(hitGroup.HitGroupExport);
        // Shaders reached through a hit group get no identifier of their own.
        for (LPCWSTR import :
             {hitGroup.ClosestHitShaderImport, hitGroup.AnyHitShaderImport, hitGroup.IntersectionShaderImport}) {
            // Libraries were read before this loop, so the names are already in the set. A shader
            // used by two groups is erased once, and the second erase finds nothing.
            if (import != nullptr) programNames.erase(import);
        }
    }

    // These pointers lead into the nodes of programNames, so the set must not lose entries from
    // here on.
    std::vector<LPCWSTR> programPointers;
    for (const std::wstring& name : programNames) programPointers.push_back(name.c_str());
    // Unlike programPointers, this list keeps the shaders used by hit groups and leaves out the
    // hit groups themselves. The shader configuration is tied to the first list, the local root
    // signature to this one.
    std::vector<LPCWSTR> libraryExportPointers;
    for (const std::wstring& name : exportNames) libraryExportPointers.push_back(name.c_str());

    // The 8 covers the fixed entries pushed below: two configurations with their object settings,
    // three root signatures and two associations. With 2 libraries and 3 hit groups the total is
    // 13. Adding another fixed entry means raising this number.
    const size_t subobjectCount = libraries.size() + hitGroups.size() + 8;
    std::vector<dx::STATE_SUBOBJECT> subobjects;
    subobjects.reserve(subobjectCount); // associations point at entries of this array
    for (const dx::DXIL_LIBRARY_DESC& library : libraries) {
        subobjects.push_back({dx::STATE_SUBOBJECT_TYPE_DXIL_LIBRARY, &library});
    }
    for (const dx::HIT_GROUP_DESC& hitGroup : hitGroups) {
        subobjects.push_back({dx::STATE_SUBOBJECT_TYPE_HIT_GROUP, &hitGroup});
    }

    const dx::RAYTRACING_SHADER_CONFIG shaderConfig = {desc.maxPayloadSize, desc.maxAttributeSize};
    subobjects.push_back({dx::STATE_SUBOBJECT_TYPE_RAYTRACING_SHADER_CONFIG, &shaderConfig});
    // back() is the configuration just pushed, so the association must be built before any other
    // entry is appended.
    const dx::SUBOBJECT_TO_EXPORTS_ASSOCIATION shaderConfigAssociation = {
        &subobjects.back(), UINT(programPointers.size()), programPointers.empty() ? nullptr : programPointers.data()};
    subobjects.push_back({dx::STATE_SUBOBJECT_TYPE_SUBOBJECT_TO_EXPORTS_ASSOCIATION, &shaderConfigAssociation});

    // The pipeline layout becomes a local root signature, so its arguments come from the shader
    // records and not from the command list. That is why setShaderBindingTableInfo writes root
    // arguments into the table.
    const dx::LOCAL_ROOT_SIGNATURE localRootSignature = {pipelineLayout != nullptr ? pipelineLayout->rootSignature
                                                                                   : nullptr};
    subobjects.push_back({dx::STATE_SUBOBJECT_TYPE_LOCAL_ROOT_SIGNATURE, &localRootSignature});
    const dx::SUBOBJECT_TO_EXPORTS_ASSOCIATION localAssociation = {
        &subobjects.back(), UINT(libraryExportPointers.size()),
        libraryExportPointers.empty() ? nullptr : libraryExportPointers.data()};
    subobjects.push_back({dx::STATE_SUBOBJECT_TYPE_SUBOBJECT_TO_EXPORTS_ASSOCIATION, &localAssociation});

    const auto* nullGlobal = static_cast<const D3D12PipelineLayout*>(device->nullGlobalLayout.get());
    const auto* nullLocal = static_cast<const D3D12PipelineLayout*>(device->nullLocalLayout.get());
    const dx::GLOBAL_ROOT_SIGNATURE globalRootSignature = {nullGlobal != nullptr ? nullGlobal->rootSignature : nullptr};
    subobjects.push_back({dx::STATE_SUBOBJECT_TYPE_GLOBAL_ROOT_SIGNATURE, &globalRootSignature});
    // This second local signature has no association of its own, so it serves as the default for
    // exports that the association above does not name.
    const dx::LOCAL_ROOT_SIGNATURE emptyLocalRootSignature = {nullLocal != nullptr ? nullLocal->rootSignature
                                                                                   : nullptr};
    subobjects.push_back({dx::STATE_SUBOBJECT_TYPE_LOCAL_ROOT_SIGNATURE, &emptyLocalRootSignature});

    // An object can be extended by AddToStateObject only if it was itself created with this flag,
    // so the first pipeline of a chain needs stateUpdateEnabled as well.
    const dx::STATE_OBJECT_CONFIG stateConfig = {
        desc.stateUpdateEnabled ? dx::STATE_OBJECT_FLAG_ALLOW_STATE_OBJECT_ADDITIONS : dx::STATE_OBJECT_FLAG_NONE};
    subobjects.push_back({dx::STATE_SUBOBJECT_TYPE_STATE_OBJECT_CONFIG, &stateConfig});
    const dx::RAYTRACING_PIPELINE_CONFIG pipelineConfig = {desc.maxRecursionDepth};
    subobjects.push_back({dx::STATE_SUBOBJECT_TYPE_RAYTRACING_PIPELINE_CONFIG, &pipelineConfig});

    const dx::STATE_OBJECT_DESC stateDesc = {dx::STATE_OBJECT_TYPE_RAYTRACING_PIPELINE, UINT(subobjects.size()),
                                             subobjects.data()};
    const auto* previous = static_cast<const D3D12RaytracingPipeline*>(previousPipeline);
    HRESULT result;
    // Without the flag, a previous pipeline is ignored and a whole new object is created.
    if (previous != nullptr && desc.stateUpdateEnabled) {
        result = device->d3d->AddToStateObject(&stateDesc, previous->stateObject, dx::IID_StateObject,
                                               reinterpret_cast<void**>(&stateObject));
        if (FAILED(result)) {
            reportD3D12Failure("AddToStateObject", result);
            stateObject = nullptr;
            return;
        }
    } else {
        result =
            device->d3d->CreateStateObject(&stateDesc, dx::IID_StateObject, reinterpret_cast<void**>(&stateObject));
        if (FAILED(result)) {
            // The early return leaves both pointers null and the name map empty, so setName and
            // the destructor skip the object and getProgram answers 0.
            reportD3D12Failure("CreateStateObject", result);
            stateObject = nullptr;
            return;
        }
    }

    // The query adds a reference of its own, which the destructor releases separately. If it
    // fails, the state object is kept and still released there, but no program gets an identifier.
    result =
        stateObject->QueryInterface(dx::IID_StateObjectProperties, reinterpret_cast<void**>(&stateObjectProperties));
    if (FAILED(result)) {
        reportD3D12Failure("QueryInterface", result);
        stateObjectProperties = nullptr;
        return;
    }

    // Indices follow the sorted order of the set, not the order of the description. Exports
    // RayGen, Miss and Hit with a group HitGroup that imports Hit give HitGroup 0, Miss 1 and
    // RayGen 2. The identifier pointers belong to the state object and are valid only while it
    // lives.
    for (const std::wstring& name : programNames) {
        void* identifier = stateObjectProperties->GetShaderIdentifier(name.c_str());
        nameProgramMap[fromWide(name.c_str())] = uint32_t(programShaderIdentifiers.size());
        programShaderIdentifiers.push_back(identifier);
    }
}

// Either pointer may be null after a failed construction, so each is tested on its own.
D3D12RaytracingPipeline::~D3D12RaytracingPipeline() {
    if (stateObjectProperties != nullptr) stateObjectProperties->Release();
    if (stateObject != nullptr) stateObject->Release();
}

void D3D12RaytracingPipeline::setName(const std::string& name) const {
    if (stateObject == nullptr) return;
    const std::wstring wide = toWide(name);
    stateObject->SetName(wide.c_str());
}

// The result is an index into programShaderIdentifiers. The name must be an export or hit group
// name; a shader that a hit group imports was removed from the list and is not found.
RenderPipelineProgram D3D12RaytracingPipeline::getProgram(const std::string& name) const {
    const auto found = nameProgramMap.find(name);
    // A name the pipeline does not export has no program; 0 keeps the answer harmless.
    return RenderPipelineProgram{found != nameProgramMap.end() ? found->second : 0};
}

// Shader binding tables

void D3D12Device::setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo,
                                            const RenderShaderBindingGroups& groups, const RenderPipeline* pipeline,
                                            RenderDescriptorSet** descriptorSets, uint32_t) {
    // The cast is unchecked, so the pipeline must be a ray tracing one or null. Null gives no root
    // arguments and no identifiers.
    const auto* raytracing = static_cast<const D3D12RaytracingPipeline*>(pipeline);
    const D3D12PipelineLayout* layout = raytracing != nullptr ? raytracing->pipelineLayout : nullptr;
    const uint32_t rootCount = layout != nullptr ? layout->rootCount : 0;

    std::vector<uint64_t>& rootArguments = rootArgumentScratch;
    // Clears what the last call on this thread left behind; a root parameter that no set fills
    // stays 0.
    rootArguments.assign(rootCount, 0);
    if (layout != nullptr && descriptorSets != nullptr) {
        // descriptorSets must hold setCount entries, though single entries may be null.
        for (uint32_t i = 0; i < layout->setCount; i++) {
            const auto* set = static_cast<const D3D12DescriptorSet*>(descriptorSets[i]);
            if (set == nullptr) continue;
            // An index at or above rootCount is skipped, which keeps the write inside the vector.
            // With rootCount 2, view index 0 and sampler index 1, the arguments become the view
            // table's GPU handle followed by the sampler table's.
            if (set->viewAllocationCount > 0 && layout->setViewRootIndices[i] < rootCount) {
                rootArguments[layout->setViewRootIndices[i]] =
                    viewHeapAllocator->gpuHandle(set->viewAllocationOffset).ptr;
            }
            if (set->samplerAllocationCount > 0 && layout->setSamplerRootIndices[i] < rootCount) {
                rootArguments[layout->setSamplerRootIndices[i]] =
                    samplerHeapAllocator->gpuHandle(set->samplerAllocationOffset).ptr;
            }
        }
    }

    // A named vector gives the reference below something to bind to without copying the pipeline's
    // list.
    const std::vector<void*> noIdentifiers;
    const std::vector<void*>& identifiers =
        raytracing != nullptr ? raytracing->programShaderIdentifiers : noIdentifiers;
    // The stride depends on rootCount because a record holds the 32-byte identifier and then 8
    // bytes per root argument: 2 arguments need 48 bytes before any rounding.
    d3d12LayOutShaderBindingTable(tableInfo, groups, d3d12ShaderRecordStride(rootCount), identifiers.data(),
                                  uint32_t(identifiers.size()), rootArguments.data(), rootCount);
}

// Acceleration-structure builds

void D3D12Device::setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo,
                                            const RenderBottomLevelASMesh* meshes, uint32_t meshCount,
                                            bool preferFastBuild, bool preferFastTrace) {
    // Sized before the pointer below is taken, since a later resize could move the bytes.
    buildInfo.buildData.assign(size_t(meshCount) * sizeof(dx::RAYTRACING_GEOMETRY_DESC), 0);
    auto* records = reinterpret_cast<D3D12GeometryRecord*>(buildInfo.buildData.data());
    for (uint32_t i = 0; i < meshCount; i++) {
        // GPU addresses are written into the records now, so the vertex and index buffers must
        // already exist and must not be recreated before the build. A mesh without an index buffer
        // gets address 0.
        records[i] =
            d3d12GeometryRecord(meshes[i], addressOf(meshes[i].indexBuffer.ref), addressOf(meshes[i].vertexBuffer.ref));
    }

    dx::BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS inputs =
        d3d12BuildInputs(false, meshCount, preferFastBuild, preferFastTrace);
    // Must be set before the size query, which reads the geometry. The inputs are local, so only
    // the records and sizes outlive this call.
    inputs.pGeometryDescs = reinterpret_cast<const dx::RAYTRACING_GEOMETRY_DESC*>(buildInfo.buildData.data());
    buildInfo.meshCount = meshCount;
    storeBuildSizes(d3d, inputs, buildInfo, preferFastBuild, preferFastTrace);
}

void D3D12Device::setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo,
                                         const RenderTopLevelASInstance* instances, uint32_t instanceCount,
                                         bool preferFastBuild, bool preferFastTrace) {
    std::vector<D3D12InstanceRecord> records(instanceCount);
    for (uint32_t i = 0; i < instanceCount; i++) {
        // The bottom-level buffers must exist by now, because their addresses go into the records.
        records[i] = d3d12InstanceRecord(instances[i], addressOf(instances[i].bottomLevelAS.ref));
    }
    d3d12WriteInstanceRecords(buildInfo.instancesBufferData, records.data(), instanceCount);

    // The command list supplies the uploaded records' address at build time.
    const dx::BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS inputs =
        d3d12BuildInputs(true, instanceCount, preferFastBuild, preferFastTrace);
    buildInfo.instanceCount = instanceCount;
    // The instance address is still 0 here; the sizes of a top level depend on the instance count
    // and flags, not on the records.
    storeBuildSizes(d3d, inputs, buildInfo, preferFastBuild, preferFastTrace);
}

} // namespace facet
