// The parts of Direct3D 12 newer than the headers the cross compiler ships: the device and command
// list versions that carry ray tracing, state objects, their records, and a few enum values.
// Declared in our own namespace so that a newer SDK's names never clash; each interface lists
// its methods in the order of its vtable, with unused ones as placeholders that only keep the
// slots. The records have the SDK's layouts (checked by size where it matters).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <d3d12.h>
#include <dxgi1_5.h>

#include <cstdint>

namespace facet::dx {

// Carries a ray-tracing job from records to dispatch. Geometry and instance records feed
// BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS, which Device8 sizes and GraphicsCommandList4
// then builds. Subobjects gathered in a STATE_OBJECT_DESC become a StateObject, whose
// StateObjectProperties hands out the identifiers written into the shader tables that
// DISPATCH_RAYS_DESC points at. None of these types has code of its own: field layout, enum values
// and vtable order are the whole contract with the runtime, so reordering anything breaks calls
// without a compile error.
constexpr D3D12_HEAP_TYPE HEAP_TYPE_GPU_UPLOAD = D3D12_HEAP_TYPE(5);
// Must stay equal to D3D12State::RAYTRACING_ACCELERATION_STRUCTURE in d3d12_rules.hpp, which
// states the same bit as a plain number.
constexpr D3D12_RESOURCE_STATES RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE = D3D12_RESOURCE_STATES(0x400000);
constexpr D3D12_SRV_DIMENSION SRV_DIMENSION_RAYTRACING_ACCELERATION_STRUCTURE = D3D12_SRV_DIMENSION(11);
// Tiers are numbered as ten times the version, so 11 is 1.1 and compares greater than 10, which is
// 1.0. AddToStateObject needs this tier.
constexpr UINT RAYTRACING_TIER_1_1 = 11;
// The same 32 as D3D12ShaderIdentifierSize: the number of bytes to copy from GetShaderIdentifier
// to the start of a shader record.
constexpr UINT SHADER_IDENTIFIER_SIZE_IN_BYTES = 32;

// Ray-tracing records

enum RAYTRACING_GEOMETRY_TYPE : UINT { RAYTRACING_GEOMETRY_TYPE_TRIANGLES = 0 };
// These are bits, but OR-ing two of them yields a UINT (0x1 | 0x2 is 0x3), which needs a cast back
// before it fits a Flags field.
enum RAYTRACING_GEOMETRY_FLAGS : UINT {
    RAYTRACING_GEOMETRY_FLAG_OPAQUE = 0x1,
    RAYTRACING_GEOMETRY_FLAG_NO_DUPLICATE_ANYHIT_INVOCATION = 0x2
};
enum RAYTRACING_ACCELERATION_STRUCTURE_TYPE : UINT {
    RAYTRACING_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL = 0,
    RAYTRACING_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL = 1,
};
// Direct3D takes fast trace or fast build, not both in one build.
enum RAYTRACING_ACCELERATION_STRUCTURE_BUILD_FLAGS : UINT {
    RAYTRACING_ACCELERATION_STRUCTURE_BUILD_FLAG_NONE = 0,
    RAYTRACING_ACCELERATION_STRUCTURE_BUILD_FLAG_PREFER_FAST_TRACE = 0x4,
    RAYTRACING_ACCELERATION_STRUCTURE_BUILD_FLAG_PREFER_FAST_BUILD = 0x8,
};
// Tells the runtime which pointer of the inputs union to read for geometries: ARRAY reads
// pGeometryDescs, ARRAY_OF_POINTERS reads ppGeometryDescs.
enum ELEMENTS_LAYOUT : UINT { ELEMENTS_LAYOUT_ARRAY = 0, ELEMENTS_LAYOUT_ARRAY_OF_POINTERS = 1 };

struct GPU_VIRTUAL_ADDRESS_AND_STRIDE {
    D3D12_GPU_VIRTUAL_ADDRESS StartAddress;
    UINT64 StrideInBytes;
};

struct GPU_VIRTUAL_ADDRESS_RANGE {
    D3D12_GPU_VIRTUAL_ADDRESS StartAddress;
    UINT64 SizeInBytes;
};

// The size covers the whole table and the stride one record: three 64-byte records give a size of
// 192 and a stride of 64.
struct GPU_VIRTUAL_ADDRESS_RANGE_AND_STRIDE {
    D3D12_GPU_VIRTUAL_ADDRESS StartAddress;
    UINT64 SizeInBytes;
    UINT64 StrideInBytes;
};

// A zero Transform3x4 means no transform. Geometry without indices has IndexFormat UNKNOWN, with
// IndexCount and IndexBuffer zero.
struct RAYTRACING_GEOMETRY_TRIANGLES_DESC {
    D3D12_GPU_VIRTUAL_ADDRESS Transform3x4;
    DXGI_FORMAT IndexFormat;
    DXGI_FORMAT VertexFormat;
    UINT IndexCount;
    UINT VertexCount;
    D3D12_GPU_VIRTUAL_ADDRESS IndexBuffer;
    GPU_VIRTUAL_ADDRESS_AND_STRIDE VertexBuffer;
};

struct RAYTRACING_GEOMETRY_AABBS_DESC {
    UINT64 AABBCount;
    GPU_VIRTUAL_ADDRESS_AND_STRIDE AABBs;
};

// Type decides which union member is read. The triangles member is the larger, 48 bytes against
// 24, so with the two leading 4-byte fields the record is 56 bytes, the layout D3D12GeometryRecord
// mirrors.
struct RAYTRACING_GEOMETRY_DESC {
    RAYTRACING_GEOMETRY_TYPE Type;
    RAYTRACING_GEOMETRY_FLAGS Flags;
    union {
        RAYTRACING_GEOMETRY_TRIANGLES_DESC Triangles;
        RAYTRACING_GEOMETRY_AABBS_DESC AABBs;
    };
};
static_assert(sizeof(RAYTRACING_GEOMETRY_DESC) == 56);

// The first bit field takes the low bits: ID 5 with mask 0xFF is stored as 0xFF000005, the word
// D3D12InstanceRecord keeps as instanceIdAndMask. IDs and contributions keep only 24 bits. An
// instance with mask 0 is hit by no ray.
struct RAYTRACING_INSTANCE_DESC {
    FLOAT Transform[3][4];
    UINT InstanceID : 24;
    UINT InstanceMask : 8;
    UINT InstanceContributionToHitGroupIndex : 24;
    UINT Flags : 8;
    D3D12_GPU_VIRTUAL_ADDRESS AccelerationStructure;
};
static_assert(sizeof(RAYTRACING_INSTANCE_DESC) == 64);

// A top-level build reads InstanceDescs, a GPU address, so its records must already be in a GPU
// buffer. A bottom-level build reads geometry descriptions from CPU memory. NumDescs counts
// whichever applies.
struct BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS {
    RAYTRACING_ACCELERATION_STRUCTURE_TYPE Type;
    RAYTRACING_ACCELERATION_STRUCTURE_BUILD_FLAGS Flags;
    UINT NumDescs;
    ELEMENTS_LAYOUT DescsLayout;
    union {
        D3D12_GPU_VIRTUAL_ADDRESS InstanceDescs;
        const RAYTRACING_GEOMETRY_DESC* pGeometryDescs;
        const RAYTRACING_GEOMETRY_DESC* const* ppGeometryDescs;
    };
};

// The source address matters only when updating an existing structure and is zero for a fresh
// build. Scratch memory must stay alive until the GPU has finished the build.
struct BUILD_RAYTRACING_ACCELERATION_STRUCTURE_DESC {
    D3D12_GPU_VIRTUAL_ADDRESS DestAccelerationStructureData;
    BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS Inputs;
    D3D12_GPU_VIRTUAL_ADDRESS SourceAccelerationStructureData;
    D3D12_GPU_VIRTUAL_ADDRESS ScratchAccelerationStructureData;
};

// The result size is an upper bound for the given inputs, so buffers sized from it must be used
// with matching inputs.
struct RAYTRACING_ACCELERATION_STRUCTURE_PREBUILD_INFO {
    UINT64 ResultDataMaxSizeInBytes;
    UINT64 ScratchDataSizeInBytes;
    UINT64 UpdateScratchDataSizeInBytes;
};

struct RAYTRACING_ACCELERATION_STRUCTURE_POSTBUILD_INFO_DESC {
    D3D12_GPU_VIRTUAL_ADDRESS DestBuffer;
    UINT InfoType;
};

// Ray generation has a range without a stride because a dispatch runs exactly one such record.
// Width × Height × Depth rays are launched from it.
struct DISPATCH_RAYS_DESC {
    GPU_VIRTUAL_ADDRESS_RANGE RayGenerationShaderRecord;
    GPU_VIRTUAL_ADDRESS_RANGE_AND_STRIDE MissShaderTable;
    GPU_VIRTUAL_ADDRESS_RANGE_AND_STRIDE HitGroupTable;
    GPU_VIRTUAL_ADDRESS_RANGE_AND_STRIDE CallableShaderTable;
    UINT Width;
    UINT Height;
    UINT Depth;
};

// State objects

enum STATE_SUBOBJECT_TYPE : UINT {
    // The numbers are the runtime's own and skip 4, so they must not be renumbered to close the
    // gap.
    STATE_SUBOBJECT_TYPE_STATE_OBJECT_CONFIG = 0,
    STATE_SUBOBJECT_TYPE_GLOBAL_ROOT_SIGNATURE = 1,
    STATE_SUBOBJECT_TYPE_LOCAL_ROOT_SIGNATURE = 2,
    STATE_SUBOBJECT_TYPE_NODE_MASK = 3,
    STATE_SUBOBJECT_TYPE_DXIL_LIBRARY = 5,
    STATE_SUBOBJECT_TYPE_EXISTING_COLLECTION = 6,
    STATE_SUBOBJECT_TYPE_SUBOBJECT_TO_EXPORTS_ASSOCIATION = 7,
    STATE_SUBOBJECT_TYPE_DXIL_SUBOBJECT_TO_EXPORTS_ASSOCIATION = 8,
    STATE_SUBOBJECT_TYPE_RAYTRACING_SHADER_CONFIG = 9,
    STATE_SUBOBJECT_TYPE_RAYTRACING_PIPELINE_CONFIG = 10,
    STATE_SUBOBJECT_TYPE_HIT_GROUP = 11,
};

enum STATE_OBJECT_TYPE : UINT { STATE_OBJECT_TYPE_COLLECTION = 0, STATE_OBJECT_TYPE_RAYTRACING_PIPELINE = 3 };
// A state object must be created with the additions flag before AddToStateObject can grow it.
enum STATE_OBJECT_FLAGS : UINT { STATE_OBJECT_FLAG_NONE = 0, STATE_OBJECT_FLAG_ALLOW_STATE_OBJECT_ADDITIONS = 0x4 };
enum EXPORT_FLAGS : UINT { EXPORT_FLAG_NONE = 0 };
enum HIT_GROUP_TYPE : UINT { HIT_GROUP_TYPE_TRIANGLES = 0 };

// pDesc is untyped, so nothing checks that it points at the struct Type calls for. The pointed-to
// description must live until the create call returns.
struct STATE_SUBOBJECT {
    STATE_SUBOBJECT_TYPE Type;
    const void* pDesc;
};

struct STATE_OBJECT_DESC {
    STATE_OBJECT_TYPE Type;
    UINT NumSubobjects;
    const STATE_SUBOBJECT* pSubobjects;
};

struct STATE_OBJECT_CONFIG {
    STATE_OBJECT_FLAGS Flags;
};

struct GLOBAL_ROOT_SIGNATURE {
    ID3D12RootSignature* pGlobalRootSignature;
};

struct LOCAL_ROOT_SIGNATURE {
    ID3D12RootSignature* pLocalRootSignature;
};

// With ExportToRename null, Name is the export as the library spells it; otherwise Name is the new
// name given to ExportToRename.
struct EXPORT_DESC {
    LPCWSTR Name;
    LPCWSTR ExportToRename;
    EXPORT_FLAGS Flags;
};

// Zero exports with a null pExports exports everything in the library.
struct DXIL_LIBRARY_DESC {
    D3D12_SHADER_BYTECODE DXILLibrary;
    UINT NumExports;
    EXPORT_DESC* pExports;
};

// The associated subobject must be an element of the same description's pSubobjects array. If that
// array is a vector that reallocates after this pointer is taken, the pointer dangles.
struct SUBOBJECT_TO_EXPORTS_ASSOCIATION {
    const STATE_SUBOBJECT* pSubobjectToAssociate;
    UINT NumExports;
    LPCWSTR* pExports;
};

// Triangle hits need 8 attribute bytes, for two barycentric floats.
struct RAYTRACING_SHADER_CONFIG {
    UINT MaxPayloadSizeInBytes;
    UINT MaxAttributeSizeInBytes;
};

// A depth of 1 lets ray generation shaders trace but not the hit or miss shaders they reach.
struct RAYTRACING_PIPELINE_CONFIG {
    UINT MaxTraceRecursionDepth;
};

// Absent shaders are null imports; a triangle group has no intersection shader.
struct HIT_GROUP_DESC {
    LPCWSTR HitGroupExport;
    HIT_GROUP_TYPE Type;
    LPCWSTR AnyHitShaderImport;
    LPCWSTR ClosestHitShaderImport;
    LPCWSTR IntersectionShaderImport;
};

// Interfaces

struct StateObject : public ID3D12Pageable {};

// Reached by QueryInterface on a state object.
struct StateObjectProperties : public IUnknown {
    // The returned memory belongs to the state object, so copy the identifier rather than free it.
    // An unknown export name gives null.
    virtual void* STDMETHODCALLTYPE GetShaderIdentifier(LPCWSTR exportName) = 0;
    virtual UINT64 STDMETHODCALLTYPE GetShaderStackSize(LPCWSTR exportName) = 0;
    virtual UINT64 STDMETHODCALLTYPE GetPipelineStackSize() = 0;
    virtual void STDMETHODCALLTYPE SetPipelineStackSize(UINT64 stackSizeInBytes) = 0;
};

// Version 8 of the device, from version 1 of the mingw headers onwards.
struct Device8 : public ID3D12Device1 {
    // version 2
    virtual void STDMETHODCALLTYPE unusedCreatePipelineState() = 0;
    // version 3
    virtual void STDMETHODCALLTYPE unusedOpenExistingHeapFromAddress() = 0;
    // The placeholders' empty parameter lists are not the real signatures, so calling one would
    // pass the runtime garbage arguments.
    virtual void STDMETHODCALLTYPE unusedOpenExistingHeapFromFileMapping() = 0;
    virtual void STDMETHODCALLTYPE unusedEnqueueMakeResident() = 0;
    // version 4
    virtual void STDMETHODCALLTYPE unusedCreateCommandList1() = 0;
    virtual void STDMETHODCALLTYPE unusedCreateProtectedResourceSession() = 0;
    virtual void STDMETHODCALLTYPE unusedCreateCommittedResource1() = 0;
    virtual void STDMETHODCALLTYPE unusedCreateHeap1() = 0;
    virtual void STDMETHODCALLTYPE unusedCreateReservedResource1() = 0;
    virtual void STDMETHODCALLTYPE unusedGetResourceAllocationInfo1() = 0;
    // version 5
    virtual void STDMETHODCALLTYPE unusedCreateLifetimeTracker() = 0;
    virtual void STDMETHODCALLTYPE unusedRemoveDevice() = 0;
    virtual void STDMETHODCALLTYPE unusedEnumerateMetaCommands() = 0;
    virtual void STDMETHODCALLTYPE unusedEnumerateMetaCommandParameters() = 0;
    virtual void STDMETHODCALLTYPE unusedCreateMetaCommand() = 0;
    // Fifteen placeholders after ID3D12Device1 (1, 3, 6 and 5 for versions 2 to 5) put this method
    // in its slot. Adding or dropping one would make the call land on another method.
    virtual HRESULT STDMETHODCALLTYPE CreateStateObject(const STATE_OBJECT_DESC* desc, REFIID riid,
                                                        void** stateObject) = 0;
    // Runs on the CPU and does not read the GPU addresses in the inputs, beyond whether optional
    // ones are null, so sizes can be asked for before the buffers are filled.
    virtual void STDMETHODCALLTYPE
    GetRaytracingAccelerationStructurePrebuildInfo(const BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS* desc,
                                                   RAYTRACING_ACCELERATION_STRUCTURE_PREBUILD_INFO* info) = 0;
    virtual void STDMETHODCALLTYPE unusedCheckDriverMatchingIdentifier() = 0;
    // version 6
    virtual void STDMETHODCALLTYPE unusedSetBackgroundProcessingMode() = 0;
    // version 7
    virtual HRESULT STDMETHODCALLTYPE AddToStateObject(const STATE_OBJECT_DESC* addition,
                                                       StateObject* stateObjectToGrowFrom, REFIID riid,
                                                       void** newStateObject) = 0;
    virtual void STDMETHODCALLTYPE unusedCreateProtectedResourceSession1() = 0;
    // version 8
    virtual void STDMETHODCALLTYPE unusedGetResourceAllocationInfo2() = 0;
    virtual void STDMETHODCALLTYPE unusedCreateCommittedResource2() = 0;
    virtual void STDMETHODCALLTYPE unusedCreatePlacedResource1() = 0;
    virtual void STDMETHODCALLTYPE unusedCreateSamplerFeedbackUnorderedAccessView() = 0;
    virtual void STDMETHODCALLTYPE unusedGetCopyableFootprints1() = 0;
};

// Version 4 of the graphics command list, from version 2 of the mingw headers onwards.
struct GraphicsCommandList4 : public ID3D12GraphicsCommandList2 {
    // version 3
    virtual void STDMETHODCALLTYPE unusedSetProtectedResourceSession() = 0;
    // version 4
    virtual void STDMETHODCALLTYPE unusedBeginRenderPass() = 0;
    virtual void STDMETHODCALLTYPE unusedEndRenderPass() = 0;
    virtual void STDMETHODCALLTYPE unusedInitializeMetaCommand() = 0;
    virtual void STDMETHODCALLTYPE unusedExecuteMetaCommand() = 0;
    // Five placeholders after ID3D12GraphicsCommandList2 precede this slot.
    virtual void STDMETHODCALLTYPE BuildRaytracingAccelerationStructure(
        const BUILD_RAYTRACING_ACCELERATION_STRUCTURE_DESC* desc, UINT postbuildInfoCount,
        const RAYTRACING_ACCELERATION_STRUCTURE_POSTBUILD_INFO_DESC* postbuildInfo) = 0;
    virtual void STDMETHODCALLTYPE unusedEmitRaytracingAccelerationStructurePostbuildInfo() = 0;
    virtual void STDMETHODCALLTYPE unusedCopyRaytracingAccelerationStructure() = 0;
    // Call before DispatchRays, which runs the state object bound here.
    virtual void STDMETHODCALLTYPE SetPipelineState1(StateObject* stateObject) = 0;
    virtual void STDMETHODCALLTYPE DispatchRays(const DISPATCH_RAYS_DESC* desc) = 0;
};

// Interface identifiers of the interfaces above.
constexpr GUID IID_Device8 = {0x9218e6bb, 0xf944, 0x4f7e, {0xa7, 0x5c, 0xb1, 0xb2, 0xc7, 0xb7, 0x01, 0xf3}};
// The interfaces above carry no attached GUID, so IID_PPV_ARGS cannot serve them; pass these
// identifiers explicitly. A runtime lacking the version fails the query, which must be checked
// before using the pointer.
constexpr GUID IID_GraphicsCommandList4 = {
    0x8754318e, 0xd3a9, 0x4541, {0x98, 0xcf, 0x64, 0x5b, 0x50, 0xdc, 0x48, 0x74}};
constexpr GUID IID_StateObject = {0x47016943, 0xfca8, 0x4594, {0x93, 0xea, 0xaf, 0x25, 0x8b, 0x55, 0x34, 0x6d}};
constexpr GUID IID_StateObjectProperties = {
    0xde5fa827, 0x9bf9, 0x4f26, {0x89, 0xff, 0xd7, 0xf5, 0x6f, 0xde, 0x38, 0x60}};

} // namespace facet::dx
