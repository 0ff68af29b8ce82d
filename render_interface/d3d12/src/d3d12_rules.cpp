// The Direct3D 12 implementation's platform-free decisions (see the header).
#include "facet/d3d12_rules.hpp"

#include <algorithm>
#include <cstring>

namespace facet {

namespace {

// These must equal the numeric values of DXGI_FORMAT, because the view format functions compare
// them with what toDXGIFormat returns and hand them back as formats.
constexpr uint32_t DXGI_R32G8X24_TYPELESS = 19;
constexpr uint32_t DXGI_D32_FLOAT_S8X24_UINT = 20;
constexpr uint32_t DXGI_R32_FLOAT_X8X24_TYPELESS = 21;
constexpr uint32_t DXGI_D32_FLOAT = 40;
constexpr uint32_t DXGI_R32_FLOAT = 41;

// Both ends are inclusive. The enum conversions below use it to pass through the values whose
// numbering agrees with Direct3D and to send everything else to a fallback, so renumbering one of
// those enums silently changes the result.
bool inRange(uint32_t value, uint32_t low, uint32_t high) { return value >= low && value <= high; }

} // namespace

// Rounds up by integer division, so the alignment need not be a power of two but must not be zero:
// 257 with 256 gives 512 / 256 * 256 = 512, while 256 stays 256 and 0 stays 0. The sum value +
// alignment - 1 must fit in 64 bits.
uint64_t d3d12AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Decodes one sequence per turn and replaces each malformed one with U+FFFD instead of failing. E2
// 82 AC runs as 0x2, then 0x82, then 0x20AC, and comes out as one unit.
std::u16string utf8ToUtf16(const std::string& text) {
    std::u16string out;
    // The byte count is enough room: one to three bytes give one unit and four bytes give two.
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        uint32_t code = 0xFFFD;
        size_t length = 1;
        // The smallest code point that needs this sequence length. A smaller decoded value is an
        // overlong form and is rejected below.
        uint32_t minimum = 0;
        // The lead ranges leave out 0x80 to 0xC1, which are continuation bytes or could only start
        // overlong forms, and 0xF5 upwards, which would pass U+10FFFF. Those reach the last
        // branch, where length 0 marks a bad lead.
        if (lead < 0x80) {
            code = lead;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            length = 2, code = lead & 0x1F, minimum = 0x80;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3, code = lead & 0x0F, minimum = 0x800;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            length = 4, code = lead & 0x07, minimum = 0x10000;
        } else {
            length = 0;
        }
        if (length > 1) {
            size_t k = 1;
            // Stops at the end of the text or at the first byte that is not a continuation, so k
            // ends as the number of bytes that really belong to this sequence.
            for (; k < length && i + k < size && (bytes[i + k] & 0xC0) == 0x80; k++)
                code = (code << 6) | (bytes[i + k] & 0x3F);
            // Rejects truncated, overlong and too large values, and also surrogates, which are not
            // characters of their own and would corrupt the UTF-16 output.
            if (k < length || code < minimum || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
                code = 0xFFFD;
                length = k; // skip the lead and the continuation bytes that belonged to it
            }
        } else if (length == 0) {
            code = 0xFFFD;
            // A bad lead still uses up one byte; with length left at 0 the loop would never
            // advance.
            length = 1;
        }
        if (code >= 0x10000) {
            // Splits the 20 bits that remain into two halves: 0x1F600 becomes 0xF600, whose high
            // ten bits are 0x3D and low ten bits 0x200, giving D83D DE00.
            code -= 0x10000;
            out.push_back(char16_t(0xD800 + (code >> 10)));
            out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(char16_t(code));
        }
        i += length;
    }
    return out;
}

// The length counts 16-bit units and no terminator is looked for, so embedded zeros are converted
// like other characters. The reserve is only a starting size, since one unit can need three bytes.
std::string utf16ToUtf8(const char16_t* text, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; i++) {
        uint32_t code = text[i];
        // A high surrogate counts only when a low one follows within the length. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra i++ keeps the low half from
        // being read again.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            i++;
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD; // a lone surrogate
        }
        if (code < 0x80) {
            out.push_back(char(code));
        } else if (code < 0x800) {
            out.push_back(char(0xC0 | (code >> 6)));
            out.push_back(char(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(char(0xE0 | (code >> 12)));
            out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(char(0x80 | (code & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (code >> 18)));
            out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(char(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

std::string utf16ToUtf8(const std::u16string& text) { return utf16ToUtf8(text.data(), text.size()); }

// Resource states and barriers

uint32_t d3d12BufferBarrierState(uint32_t stages, uint32_t accessBits, uint32_t bufferFlags) {
    // Direct3D keeps an acceleration structure buffer in this one state for its whole life, so
    // this check has to come before stages and access are considered.
    if (bufferFlags & RenderBufferFlag::ACCELERATION_STRUCTURE) {
        return D3D12State::RAYTRACING_ACCELERATION_STRUCTURE;
    }
    if (stages == RenderBarrierStage::COPY) {
        if (accessBits == RenderBufferAccess::WRITE) return D3D12State::COPY_DEST;
        if (accessBits == RenderBufferAccess::READ) return D3D12State::COPY_SOURCE;
    }
    // Needs the buffer flag as well as write access, since Direct3D accepts this state only for
    // resources created to allow unordered access. A write to a buffer without the flag falls
    // through to COMMON.
    if ((bufferFlags & RenderBufferFlag::UNORDERED_ACCESS) && (accessBits & RenderBufferAccess::WRITE)) {
        return D3D12State::UNORDERED_ACCESS;
    }
    if (accessBits == RenderBufferAccess::READ) {
        if (stages == (RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE)) {
            return D3D12State::NON_PIXEL_SHADER_RESOURCE | D3D12State::PIXEL_SHADER_RESOURCE;
        }
        if (stages == RenderBarrierStage::GRAPHICS) {
            if (bufferFlags & (RenderBufferFlag::VERTEX | RenderBufferFlag::CONSTANT)) {
                return D3D12State::VERTEX_AND_CONSTANT_BUFFER;
            }
            if (bufferFlags & RenderBufferFlag::INDEX) return D3D12State::INDEX_BUFFER;
            return D3D12State::PIXEL_SHADER_RESOURCE;
        }
    }
    // Compute-only reads stay in COMMON, from which Direct3D promotes the buffer itself.
    return D3D12State::COMMON;
}

// The texture flags matter only for GENERAL and the stages only for SHADER_READ; the other layouts
// map to a fixed state.
uint32_t toD3D12State(RenderTextureLayout layout, uint32_t stages, uint32_t textureFlags) {
    switch (layout) {
    case RenderTextureLayout::GENERAL:
        return (textureFlags & RenderTextureFlag::UNORDERED_ACCESS) ? D3D12State::UNORDERED_ACCESS : D3D12State::COMMON;
    case RenderTextureLayout::SHADER_READ:
        if (stages == RenderBarrierStage::GRAPHICS) return D3D12State::PIXEL_SHADER_RESOURCE;
        if (stages == RenderBarrierStage::COMPUTE) return D3D12State::NON_PIXEL_SHADER_RESOURCE;
        // Reached for a mixture of stages or none of the two alone. Read states may be combined,
        // so one transition serves pixel and non-pixel shaders.
        return D3D12State::NON_PIXEL_SHADER_RESOURCE | D3D12State::PIXEL_SHADER_RESOURCE;
    case RenderTextureLayout::COLOR_WRITE: return D3D12State::RENDER_TARGET;
    case RenderTextureLayout::DEPTH_WRITE: return D3D12State::DEPTH_WRITE;
    case RenderTextureLayout::DEPTH_READ:
        // The depth read state is joined with both shader read states, so the texture can be depth
        // tested and sampled at the same time without another barrier.
        return D3D12State::DEPTH_READ | D3D12State::NON_PIXEL_SHADER_RESOURCE | D3D12State::PIXEL_SHADER_RESOURCE;
    case RenderTextureLayout::COPY_SOURCE: return D3D12State::COPY_SOURCE;
    case RenderTextureLayout::COPY_DEST: return D3D12State::COPY_DEST;
    case RenderTextureLayout::RESOLVE_SOURCE: return D3D12State::RESOLVE_SOURCE;
    case RenderTextureLayout::RESOLVE_DEST: return D3D12State::RESOLVE_DEST;
    default:
        // COMMON is also the present state.
        return D3D12State::COMMON;
    }
}

// An unchanged state still needs a UAV barrier when shaders can write the resource, because
// nothing else orders two successive passes of writes. For other resources an unchanged state
// needs nothing.
D3D12BarrierKind d3d12BarrierKind(uint32_t current, uint32_t target, bool shaderWritable) {
    if (current != target) return D3D12BarrierKind::TRANSITION;
    return shaderWritable ? D3D12BarrierKind::UAV : D3D12BarrierKind::NONE;
}

bool d3d12BufferShaderWritable(uint32_t bufferFlags) {
    return (bufferFlags & (RenderBufferFlag::UNORDERED_ACCESS | RenderBufferFlag::ACCELERATION_STRUCTURE)) != 0;
}

bool d3d12TextureShaderWritable(uint32_t textureFlags) {
    return (textureFlags & RenderTextureFlag::UNORDERED_ACCESS) != 0;
}

// Works out each resource's target state, plans a barrier from its tracked state and then writes
// the target back through the resource's pointers. If two entries share a state pointer, the
// second starts from the first one's target, so the order of the list matters. The output vector
// is cleared first and can be reused between calls.
void d3d12PlanBarriers(uint32_t stages, bool copyQueue, const D3D12BarrierResource* resources, uint32_t count,
                       std::vector<D3D12PlannedBarrier>& planned) {
    planned.clear();
    for (uint32_t i = 0; i < count; i++) {
        const D3D12BarrierResource& resource = resources[i];
        // The layout pointer is what tells the two kinds apart: textures carry one, buffers leave
        // it null and are judged by their access bits.
        const bool texture = resource.layout != nullptr;
        const uint32_t target = texture ? toD3D12State(resource.targetLayout, stages, resource.flags)
                                        : d3d12BufferBarrierState(stages, resource.accessBits, resource.flags);
        // For a copy queue no barriers are planned, yet the tracked state and layout are still
        // moved to the target below.
        if (!copyQueue) {
            const bool writable =
                texture ? d3d12TextureShaderWritable(resource.flags) : d3d12BufferShaderWritable(resource.flags);
            const D3D12BarrierKind kind = d3d12BarrierKind(*resource.state, target, writable);
            // The entry keeps the index i, not a pointer, so the caller must match it against the
            // same resource array. It has to read the old state before the assignment below
            // overwrites it.
            if (kind != D3D12BarrierKind::NONE)
                planned.push_back({kind, i, *resource.state, target, texture && resource.separate});
        }
        *resource.state = target;
        if (texture) *resource.layout = resource.targetLayout;
    }
}

// Buffers and textures

uint32_t d3d12BufferInitialState(const RenderBufferDesc& desc) {
    uint32_t state = D3D12State::COMMON;
    if (desc.flags & RenderBufferFlag::ACCELERATION_STRUCTURE) state = D3D12State::RAYTRACING_ACCELERATION_STRUCTURE;
    if (desc.heapType == RenderHeapType::UPLOAD) state |= D3D12State::GENERIC_READ_STATE;
    if (desc.heapType == RenderHeapType::READBACK) state |= D3D12State::COPY_DEST;
    return state;
}

// Acceleration structure and scratch buffers count too, because the GPU build writes both through
// unordered access even if the caller did not ask for that flag.
bool d3d12BufferAllowsUnorderedAccess(uint32_t bufferFlags) {
    return (bufferFlags & (RenderBufferFlag::ACCELERATION_STRUCTURE | RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH |
                           RenderBufferFlag::UNORDERED_ACCESS)) != 0;
}

// Returns D3D12_RESOURCE_FLAGS bits. They can combine: a render target that shaders also write
// gives 0x1 | 0x4 = 0x5.
uint32_t d3d12TextureResourceFlags(uint32_t textureFlags) {
    uint32_t flags = 0;
    if (textureFlags & RenderTextureFlag::RENDER_TARGET) flags |= 0x1;
    if (textureFlags & RenderTextureFlag::DEPTH_TARGET) flags |= 0x2;
    if (textureFlags & RenderTextureFlag::UNORDERED_ACCESS) flags |= 0x4;
    return flags;
}

// Returns D3D12_HEAP_TYPE numbers; a type not listed becomes the default heap, 1.
uint32_t d3d12HeapType(RenderHeapType type) {
    switch (type) {
    case RenderHeapType::UPLOAD: return 2;
    case RenderHeapType::READBACK: return 3;
    case RenderHeapType::GPU_UPLOAD: return 5;
    default: return 1;
    }
}

// Direct3D requires constant buffer views to be a multiple of 256 bytes: 100 becomes 256 and 257
// becomes 512. The buffer itself must be large enough for the rounded size.
uint64_t d3d12ConstantBufferViewSize(uint64_t size) { return d3d12AlignUp(size, 256); }

// Shader views cannot use depth formats, so depth is read through the matching red float format.
// For the combined depth and stencil format this view exposes the depth part only.
uint32_t d3d12ShaderViewFormat(RenderFormat format) {
    uint32_t dxgi = toDXGIFormat(format);
    if (dxgi == DXGI_D32_FLOAT) return DXGI_R32_FLOAT;
    if (dxgi == DXGI_R32G8X24_TYPELESS) return DXGI_R32_FLOAT_X8X24_TYPELESS;
    return dxgi;
}

// The counterpart of the shader view format: a depth view needs the typed depth and stencil format
// where the texture itself is typeless. Other formats pass unchanged.
uint32_t d3d12DepthStencilFormat(RenderFormat format) {
    uint32_t dxgi = toDXGIFormat(format);
    return dxgi == DXGI_R32G8X24_TYPELESS ? DXGI_D32_FLOAT_S8X24_UINT : dxgi;
}

// Clamps the request to the mips left after the slice: 10 mips from slice 3 with a request of
// 0xFFFFFFFF gives 7. The slice must not exceed the texture's mip count, or the unsigned
// subtraction wraps and the clamp does nothing. The array version below has the same precondition.
uint32_t d3d12ViewMipLevels(uint32_t textureMipLevels, uint32_t viewMipSlice, uint32_t viewMipLevels) {
    return std::min(textureMipLevels - viewMipSlice, viewMipLevels);
}

uint32_t d3d12ViewArraySize(uint32_t textureArraySize, uint32_t viewArrayIndex, uint32_t viewArraySize) {
    return std::min(textureArraySize - viewArrayIndex, viewArraySize);
}

// Packs three bits per channel, red lowest, where 0 to 3 pick a source channel and 4 and 5 force
// zero and one. Direct3D wants bit 12 set in each valid mapping, hence the starting 0x1000. The
// identity mapping is 0x1000 | 1 << 3 | 2 << 6 | 3 << 9 = 0x1688.
uint32_t d3d12ComponentMapping(const RenderComponentMapping& mapping) {
    const RenderSwizzle swizzles[4] = {mapping.r, mapping.g, mapping.b, mapping.a};
    uint32_t encoded = 0x1000;
    for (uint32_t channel = 0; channel < 4; channel++) {
        // A swizzle outside the listed cases keeps the channel's own source, so it acts as
        // identity.
        uint32_t source = channel;
        switch (swizzles[channel]) {
        case RenderSwizzle::ZERO: source = 4; break;
        case RenderSwizzle::ONE: source = 5; break;
        case RenderSwizzle::R: source = 0; break;
        case RenderSwizzle::G: source = 1; break;
        case RenderSwizzle::B: source = 2; break;
        case RenderSwizzle::A: source = 3; break;
        default: break;
        }
        encoded |= source << (3 * channel);
    }
    return encoded;
}

// The array shape follows the texture's layer count, not the view's, and one layer counts as no
// array. The sample count matters only in two dimensions, and a 3D texture has no shape as a depth
// target because Direct3D offers no such view.
D3D12TargetViewShape d3d12TargetViewShape(RenderTextureViewDimension dimension, uint32_t textureArraySize,
                                          uint32_t sampleCount, bool depthStencil) {
    const bool array = textureArraySize >= 2;
    const bool multisampled = sampleCount >= 2;
    switch (dimension) {
    case RenderTextureViewDimension::TEXTURE_1D:
        return array ? D3D12TargetViewShape::TEXTURE_1D_ARRAY : D3D12TargetViewShape::TEXTURE_1D;
    case RenderTextureViewDimension::TEXTURE_2D:
        if (array)
            return multisampled ? D3D12TargetViewShape::TEXTURE_2D_MS_ARRAY : D3D12TargetViewShape::TEXTURE_2D_ARRAY;
        return multisampled ? D3D12TargetViewShape::TEXTURE_2D_MS : D3D12TargetViewShape::TEXTURE_2D;
    case RenderTextureViewDimension::TEXTURE_3D:
        return depthStencil ? D3D12TargetViewShape::NONE : D3D12TargetViewShape::TEXTURE_3D;
    default: return D3D12TargetViewShape::NONE;
    }
}

RenderTextureViewDimension d3d12ViewDimensionOf(RenderTextureDimension dimension) {
    switch (dimension) {
    case RenderTextureDimension::TEXTURE_1D: return RenderTextureViewDimension::TEXTURE_1D;
    case RenderTextureDimension::TEXTURE_2D: return RenderTextureViewDimension::TEXTURE_2D;
    case RenderTextureDimension::TEXTURE_3D: return RenderTextureViewDimension::TEXTURE_3D;
    default: return RenderTextureViewDimension::UNKNOWN;
    }
}

// Samplers

D3D12SamplerValues d3d12SamplerValues(const RenderSamplerDesc& desc) {
    D3D12SamplerValues values;
    if (desc.anisotropyEnabled) {
        values.filter = 0x55;
    } else {
        // Each linear stage adds its own bit, and anisotropic filtering replaces all three with
        // one fixed value. Linear min and mag with nearest mips and comparison on add 0x10 + 0x04
        // + 0x80 = 0x94.
        if (desc.minFilter == RenderFilter::LINEAR) values.filter |= 0x10;
        if (desc.magFilter == RenderFilter::LINEAR) values.filter |= 0x04;
        if (desc.mipmapMode == RenderMipmapMode::LINEAR) values.filter |= 0x01;
    }
    if (desc.comparisonEnabled) values.filter |= 0x80;
    // Modes 2 to 5 share Direct3D's numbering; anything else, including an unset mode, becomes 1,
    // which is wrap.
    auto address = [](RenderTextureAddressMode mode) { return inRange(uint32_t(mode), 2, 5) ? uint32_t(mode) : 1u; };
    values.addressU = address(desc.addressU);
    values.addressV = address(desc.addressV);
    values.addressW = address(desc.addressW);
    values.mipLODBias = desc.mipLODBias;
    values.maxAnisotropy = desc.anisotropyEnabled ? desc.maxAnisotropy : 1;
    // Without comparison the function is the fixed value 1, so whatever the description holds
    // there is ignored.
    values.comparisonFunc = desc.comparisonEnabled ? d3d12ComparisonFunc(desc.comparisonFunc) : 1;
    // Colour and alpha are decided separately: opaque black gives 0, 0, 0, 1, opaque white gives
    // 1, 1, 1, 1 and any other colour gives four zeros.
    const float white = desc.borderColor == RenderBorderColor::OPAQUE_WHITE ? 1.0f : 0.0f;
    const bool opaque =
        desc.borderColor == RenderBorderColor::OPAQUE_BLACK || desc.borderColor == RenderBorderColor::OPAQUE_WHITE;
    values.borderColor[0] = values.borderColor[1] = values.borderColor[2] = white;
    values.borderColor[3] = opaque ? 1.0f : 0.0f;
    values.minLOD = desc.minLOD;
    values.maxLOD = desc.maxLOD;
    return values;
}

// Static samplers take one of three fixed border colours instead of four floats, so this has to
// agree with the colours chosen in d3d12SamplerValues. Here too an unlisted colour is transparent
// black, 0.
uint32_t d3d12StaticBorderColor(RenderBorderColor color) {
    switch (color) {
    case RenderBorderColor::OPAQUE_BLACK: return 1;
    case RenderBorderColor::OPAQUE_WHITE: return 2;
    default: return 0;
    }
}

// The numbers jump from 1 to 4 because D3D12_SHADER_VISIBILITY places the hull and domain stages
// between them. A visibility not listed becomes 0, visible to all stages.
uint32_t d3d12ShaderVisibility(RenderShaderVisibility visibility) {
    switch (visibility) {
    case RenderShaderVisibility::VERTEX: return 1;
    case RenderShaderVisibility::GEOMETRY: return 4;
    case RenderShaderVisibility::PIXEL: return 5;
    default: return 0;
    }
}

// Pipelines

uint32_t d3d12ComparisonFunc(RenderComparisonFunction function) {
    // Values 2 to 8 pass unchanged; the rest become 1, the comparison that never succeeds.
    return inRange(uint32_t(function), 2, 8) ? uint32_t(function) : 1;
}

// The fallback 1 is the operation that keeps the stored stencil value.
uint32_t d3d12StencilOp(RenderStencilOp op) { return inRange(uint32_t(op), 2, 8) ? uint32_t(op) : 1; }

// D3D12_BLEND leaves 12 and 13 unused, so values from 12 upwards shift by two: 12 becomes 14 and
// 17 becomes 19. Unknown values become 1, the zero factor.
uint32_t d3d12Blend(RenderBlend blend) {
    const uint32_t value = uint32_t(blend);
    if (inRange(value, 2, 11)) return value;
    if (inRange(value, 12, 17)) return value + 2;
    return 1;
}

uint32_t d3d12BlendOp(RenderBlendOperation op) { return inRange(uint32_t(op), 2, 5) ? uint32_t(op) : 1; }

// D3D12_LOGIC_OP starts at 0 where this enum's known values start at 1, so 2 becomes 1 and 16
// becomes 15. Unknown values fall to 0 together with 1.
uint32_t d3d12LogicOp(RenderLogicOperation op) { return inRange(uint32_t(op), 2, 16) ? uint32_t(op) - 1 : 0; }

bool d3d12CullModeValid(RenderCullMode mode) { return inRange(uint32_t(mode), 1, 3); }

// Yields two related values: the exact topology, and the broader class (point, line or triangle)
// that a Direct3D pipeline state is created with. The strip cut is switched on only for the two
// strip topologies; lists and the fan keep the default.
D3D12TopologyValues d3d12Topology(RenderPrimitiveTopology topology) {
    D3D12TopologyValues values;
    const uint32_t value = uint32_t(topology);
    if (inRange(value, 1, 5)) values.topology = value;
    switch (topology) {
    case RenderPrimitiveTopology::POINT_LIST: values.topologyType = 1; break;
    case RenderPrimitiveTopology::LINE_LIST: values.topologyType = 2; break;
    case RenderPrimitiveTopology::LINE_STRIP:
        values.topologyType = 2;
        values.stripCut = 1;
        break;
    case RenderPrimitiveTopology::TRIANGLE_LIST: values.topologyType = 3; break;
    case RenderPrimitiveTopology::TRIANGLE_STRIP:
        values.topologyType = 3;
        values.stripCut = 1;
        break;
    case RenderPrimitiveTopology::TRIANGLE_FAN: values.topologyType = 3; break;
    default: break;
    }
    return values;
}

// Root signatures

uint32_t d3d12RangeType(RenderDescriptorRangeType type) {
    switch (type) {
    case RenderDescriptorRangeType::CONSTANT_BUFFER: return D3D12RangeType::CBV;
    case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_TEXTURE:
    case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER: return D3D12RangeType::UAV;
    case RenderDescriptorRangeType::SAMPLER: return D3D12RangeType::SAMPLER;
    // Every type not named above, such as a read-only one, is treated as a shader resource.
    default: return D3D12RangeType::SRV;
    }
}

// Root constants are counted in 32-bit values, so a partial one is rounded up: 6 bytes take 2, and
// 0 bytes take none.
uint32_t d3d12PushConstantCount(uint32_t sizeInBytes) { return (sizeInBytes + 3) / 4; }

// The parameter order is fixed: push constants, then for each set its view table and its sampler
// table, then root descriptors. With one push constant range and one set using both tables, they
// take 0, 1 and 2, and root descriptors start at 3. Binding code relies on the recorded indices,
// so a change of order must keep them in step. Everything is cleared first, so a plan can be
// rebuilt.
void D3D12RootSignaturePlan::build(const RenderPipelineLayoutDesc& desc) {
    parameters.clear();
    viewRanges.clear();
    samplerRanges.clear();
    staticSamplers.clear();
    setViewTableIndices.clear();
    setSamplerTableIndices.clear();
    rootDescriptors.clear();

    for (uint32_t i = 0; i < desc.pushConstantRangesCount; i++) {
        const RenderPushConstantRange& range = desc.pushConstantRanges[i];
        D3D12RootParameterPlan parameter;
        parameter.type = D3D12RootParameterType::CONSTANTS_32BIT;
        parameter.shaderRegister = range.binding;
        parameter.registerSpace = range.set;
        parameter.constantCount = d3d12PushConstantCount(range.size);
        parameters.push_back(parameter);
    }

    // The ranges are counted first so that the tables index arrays that no longer grow.
    size_t viewRangeTotal = 0, samplerRangeTotal = 0;
    for (uint32_t i = 0; i < desc.descriptorSetDescsCount; i++) {
        const RenderDescriptorSetDesc& set = desc.descriptorSetDescs[i];
        for (uint32_t r = 0; r < set.descriptorRangesCount; r++) {
            const RenderDescriptorRange& range = set.descriptorRanges[r];
            // Immutable samplers become static samplers and take no place in a table. The filling
            // pass below must skip the same ranges, or the reserved totals no longer match.
            if (range.immutableSampler != nullptr) continue;
            (range.type == RenderDescriptorRangeType::SAMPLER ? samplerRangeTotal : viewRangeTotal)++;
        }
    }
    viewRanges.reserve(viewRangeTotal);
    samplerRanges.reserve(samplerRangeTotal);

    for (uint32_t i = 0; i < desc.descriptorSetDescsCount; i++) {
        const RenderDescriptorSetDesc& set = desc.descriptorSetDescs[i];
        // Remembers where this set's ranges begin in the shared arrays; the table later covers the
        // slice from here to the end, which holds because sets are filled one after another.
        const uint32_t firstView = uint32_t(viewRanges.size());
        const uint32_t firstSampler = uint32_t(samplerRanges.size());
        uint32_t viewOffset = 0, samplerOffset = 0;
        for (uint32_t r = 0; r < set.descriptorRangesCount; r++) {
            const RenderDescriptorRange& range = set.descriptorRanges[r];
            if (range.immutableSampler != nullptr) {
                for (uint32_t k = 0; k < range.count; k++) {
                    // Each array element becomes a static sampler of its own on consecutive
                    // registers: a range of 3 at binding 4 takes registers 4, 5 and 6. The set
                    // number serves as register space.
                    staticSamplers.push_back({range.immutableSampler[k], range.binding + k, i});
                }
                continue;
            }
            // Only the last range of a set may be unbounded, since nothing could be placed after
            // it in the table.
            const bool boundless = set.lastRangeIsBoundless && r + 1 == set.descriptorRangesCount;
            D3D12RootRangePlan plan;
            plan.rangeType = d3d12RangeType(range.type);
            // 0xFFFFFFFF is Direct3D's marker for an unbounded range. The running offset still
            // advances by the plain range count, which no later range of the set uses.
            plan.count = boundless ? 0xFFFFFFFFu : range.count;
            plan.baseRegister = range.binding;
            plan.registerSpace = i;
            if (range.type == RenderDescriptorRangeType::SAMPLER) {
                // Views and samplers live in separate descriptor heaps, so each kind has its own
                // running offset. View ranges of 2 and 3 descriptors start at 0 and 2, whatever
                // samplers stand between them.
                plan.offsetInTable = samplerOffset;
                samplerOffset += range.count;
                samplerRanges.push_back(plan);
            } else {
                plan.offsetInTable = viewOffset;
                viewOffset += range.count;
                viewRanges.push_back(plan);
            }
        }

        // A table only for a kind of range the set has; its index is recorded either way.
        auto appendTable = [&](std::vector<uint32_t>& indices, size_t first, size_t end, bool samplerTable) {
            // When the set has no ranges of this kind, the number recorded is that of whichever
            // parameter is added next, so the index alone does not prove that a table exists.
            // Recording it anyway keeps both index arrays addressable by set number.
            indices.push_back(uint32_t(parameters.size()));
            if (end == first) return;
            D3D12RootParameterPlan table;
            table.type = D3D12RootParameterType::DESCRIPTOR_TABLE;
            table.samplerTable = samplerTable;
            table.firstRange = uint32_t(first);
            table.rangeCount = uint32_t(end - first);
            parameters.push_back(table);
        };
        appendTable(setViewTableIndices, firstView, viewRanges.size(), false);
        appendTable(setSamplerTableIndices, firstSampler, samplerRanges.size(), true);
    }

    for (uint32_t i = 0; i < desc.rootDescriptorDescsCount; i++) {
        const RenderRootDescriptorDesc& root = desc.rootDescriptorDescs[i];
        // The index is taken before the push, so it names the parameter appended at the end of
        // this turn.
        rootDescriptors.push_back({uint32_t(parameters.size()), root.type});
        D3D12RootParameterPlan parameter;
        switch (root.type) {
        case RenderRootDescriptorType::CONSTANT_BUFFER: parameter.type = D3D12RootParameterType::CBV; break;
        case RenderRootDescriptorType::SHADER_RESOURCE: parameter.type = D3D12RootParameterType::SRV; break;
        case RenderRootDescriptorType::UNORDERED_ACCESS: parameter.type = D3D12RootParameterType::UAV; break;
        default: parameter.type = D3D12RootParameterType::CBV; break;
        }
        parameter.shaderRegister = root.shaderRegister;
        parameter.registerSpace = root.registerSpace;
        parameters.push_back(parameter);
    }

    flags = 0;
    // The bits are those of D3D12_ROOT_SIGNATURE_FLAGS: 0x80 marks a local root signature and 0x1
    // allows an input layout.
    if (desc.isLocal) flags |= 0x80;
    if (desc.allowInputLayout) flags |= 0x1;
}

// Descriptor heaps

void D3D12DescriptorBlockAllocator::reset(uint32_t newCapacity) {
    std::lock_guard<std::mutex> guard(lock);
    freeBlocksByOffset.clear();
    freeBlocksBySize.clear();
    capacity = newCapacity;
    freeCount = newCapacity;
    if (newCapacity > 0) addFreeBlock(0, newCapacity);
}

// Enters the run in both indexes, by offset for merging and by size for fitting, and links each
// entry to the other by iterator. The caller must already hold the lock; taking it again here
// would deadlock. Sizes must be above zero.
void D3D12DescriptorBlockAllocator::addFreeBlock(uint32_t offset, uint32_t size) {
    auto block = freeBlocksByOffset.emplace(offset, FreeBlock{size, {}}).first;
    // A multimap inserts after the entries of equal size, so equal runs are used in the order they became free.
    block->second.sizeEntry = freeBlocksBySize.emplace(size, block);
}

void D3D12DescriptorBlockAllocator::removeFreeBlock(OffsetMap::iterator block) {
    // The size entry has to go first, since its iterator is stored inside the offset entry. The
    // block iterator is invalid after this call.
    freeBlocksBySize.erase(block->second.sizeEntry);
    freeBlocksByOffset.erase(block);
}

// Takes the smallest run that fits and hands out its front. With runs of 10 at 0 and 4 at 20, a
// request for 3 returns 20 and leaves 1 free at 23.
uint32_t D3D12DescriptorBlockAllocator::allocate(uint32_t count) {
    std::lock_guard<std::mutex> guard(lock);
    if (freeCount < count) return NoSpace;
    auto fit = freeBlocksBySize.lower_bound(count);
    // The total can be sufficient while no single run is long enough, so this check is needed
    // besides the count above.
    if (fit == freeBlocksBySize.end()) return NoSpace;
    // Offset and size are copied out before the removal, which destroys both entries they are read
    // from.
    const uint32_t offset = fit->second->first;
    const uint32_t size = fit->first;
    removeFreeBlock(fit->second);
    if (size > count) addFreeBlock(offset + count, size - count);
    freeCount -= count;
    return offset;
}

// Checks everything before changing anything, so a refused call leaves the allocator as it was. It
// merges with both neighbours: with runs of 4 at 0 and 8 at 8, freeing 4 at 4 grows to 0..8 and
// then to one run of 16.
bool D3D12DescriptorBlockAllocator::free(uint32_t offset, uint32_t count) {
    std::lock_guard<std::mutex> guard(lock);
    // The sum is widened to 64 bits so that a large offset and count cannot wrap round and pass
    // the check.
    if (count == 0 || uint64_t(offset) + count > capacity) return false;
    // The first run that starts after the offset, and the one before it, are the only two that can
    // overlap or touch the returned run, because free runs are disjoint and sorted.
    auto next = freeBlocksByOffset.upper_bound(offset);
    auto previous = next == freeBlocksByOffset.begin() ? freeBlocksByOffset.end() : std::prev(next);
    // A run given back twice would overlap a free run and break the count.
    if (previous != freeBlocksByOffset.end() && uint64_t(previous->first) + previous->second.size > offset)
        return false;
    if (next != freeBlocksByOffset.end() && uint64_t(offset) + count > next->first) return false;

    freeCount += count;
    uint32_t start = offset, size = count;
    if (previous != freeBlocksByOffset.end() && previous->first + previous->second.size == offset) {
        start = previous->first;
        size += previous->second.size;
        removeFreeBlock(previous);
    }
    // The sum start + size still equals offset + count after a merge with the previous run, so
    // this test works either way. Removing the previous run leaves the next iterator valid.
    if (next != freeBlocksByOffset.end() && start + size == next->first) {
        size += next->second.size;
        removeFreeBlock(next);
    }
    addFreeBlock(start, size);
    return true;
}

// This is the sum over all runs, so an allocation of that size can still fail when the space is
// split.
uint32_t D3D12DescriptorBlockAllocator::getFreeCount() const {
    std::lock_guard<std::mutex> guard(lock);
    return freeCount;
}

// Returns a copied snapshot as pairs of offset and size in ascending offset. Touching runs do not
// appear, because free merges them.
std::vector<std::pair<uint32_t, uint32_t>> D3D12DescriptorBlockAllocator::freeRuns() const {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (const auto& [offset, block] : freeBlocksByOffset) runs.emplace_back(offset, block.size);
    return runs;
}

// Descriptor sets

void D3D12DescriptorSetLayout::build(const RenderDescriptorSetDesc& desc) {
    descriptorTypes.clear();
    descriptorHeapIndices.clear();
    viewCount = 0;
    samplerCount = 0;
    lastEntry = 0;
    const uint32_t rangeCount = desc.descriptorRangesCount;
    const bool boundless = desc.lastRangeIsBoundless && rangeCount > 0;
    const uint32_t boundedRanges = boundless ? rangeCount - 1 : rangeCount;
    // Returns a reference, so the increments made through it below advance the set's own totals.
    auto counterOf = [&](const RenderDescriptorRange& range) -> uint32_t& {
        return (range.type == RenderDescriptorRangeType::SAMPLER && range.immutableSampler == nullptr) ? samplerCount
                                                                                                       : viewCount;
    };
    for (uint32_t r = 0; r < boundedRanges; r++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[r];
        uint32_t& counter = counterOf(range);
        for (uint32_t k = 0; k < range.count; k++) {
            descriptorTypes.push_back(uint32_t(range.type));
            descriptorHeapIndices.push_back(counter++);
        }
    }
    if (boundless) {
        const RenderDescriptorRange& range = desc.descriptorRanges[rangeCount - 1];
        uint32_t& counter = counterOf(range);
        descriptorTypes.push_back(uint32_t(range.type));
        descriptorHeapIndices.push_back(counter);
        // The entry keeps the first slot, and the counter then moves on by the requested size, so
        // the totals cover the whole boundless range.
        counter += desc.boundlessRangeSize;
    }
    if (!descriptorTypes.empty()) lastEntry = uint32_t(descriptorTypes.size()) - 1;
}

uint32_t D3D12DescriptorSetLayout::entryOf(uint32_t descriptorIndex) const {
    return std::min(descriptorIndex, lastEntry);
}

// Indices past the last entry continue linearly from it. With 2 textures, 1 sampler and then
// boundless textures, the slots are 0, 1, 0, 2 and the last entry is 3, so index 10 gives 2 + (10
// - 3) = 9. The layout must have at least one entry.
uint32_t D3D12DescriptorSetLayout::runSlot(uint32_t descriptorIndex) const {
    const uint32_t entry = entryOf(descriptorIndex);
    return descriptorHeapIndices[entry] + (descriptorIndex - entry);
}

RenderDescriptorRangeType D3D12DescriptorSetLayout::typeOf(uint32_t descriptorIndex) const {
    return RenderDescriptorRangeType(descriptorTypes[entryOf(descriptorIndex)]);
}

// Ray tracing

uint32_t d3d12ShaderRecordStride(uint32_t rootParameterCount) {
    return uint32_t(d3d12AlignUp(D3D12ShaderIdentifierSize + 8ull * rootParameterCount, 64));
}

// First places the four groups back to back, then fills the records once the buffer has its final
// size. With a stride of 64 and 1, 2 and 3 programs in the first three groups, the offsets are 0,
// 64 and 192, and the total of 384 is padded to 512.
void d3d12LayOutShaderBindingTable(RenderShaderBindingTableInfo& table, const RenderShaderBindingGroups& groups,
                                   uint32_t stride, const void* const* identifiers, uint32_t identifierCount,
                                   const uint64_t* rootArguments, uint32_t rootArgumentCount) {
    const RenderShaderBindingGroup* source[4] = {&groups.rayGen, &groups.miss, &groups.hitGroup, &groups.callable};
    RenderShaderBindingGroupInfo* placed[4] = {&table.groups.rayGen, &table.groups.miss, &table.groups.hitGroup,
                                               &table.groups.callable};
    uint64_t total = 0;
    for (int g = 0; g < 4; g++) {
        RenderShaderBindingGroupInfo& info = *placed[g];
        // The reset leaves offset, size and stride from an earlier layout out of a group that is
        // now empty.
        info = RenderShaderBindingGroupInfo();
        if (source[g]->pipelineProgramsCount == 0) continue;
        info.offset = total;
        info.size = uint64_t(stride) * source[g]->pipelineProgramsCount;
        info.stride = stride;
        total += info.size;
    }
    table.tableBufferData.clear();
    table.tableBufferData.resize(d3d12AlignUp(total, 256), 0);

    const size_t argumentBytes = size_t(rootArgumentCount) * sizeof(uint64_t);
    for (int g = 0; g < 4; g++) {
        for (uint32_t k = 0; k < source[g]->pipelineProgramsCount; k++) {
            const uint32_t program = source[g]->pipelinePrograms[k];
            uint8_t* record = table.tableBufferData.data() + placed[g]->offset + uint64_t(stride) * k;
            // An index from another pipeline would read past its identifiers: such a record stays zero.
            if (program >= identifierCount || identifiers[program] == nullptr) continue;
            std::memcpy(record, identifiers[program], D3D12ShaderIdentifierSize);
            // Arguments are copied only if they fit behind the identifier within the stride;
            // otherwise that part stays zero, so a record never runs into the next one. Every
            // filled record receives the same arguments.
            if (argumentBytes > 0 && D3D12ShaderIdentifierSize + argumentBytes <= stride) {
                std::memcpy(record + D3D12ShaderIdentifierSize, rootArguments, argumentBytes);
            }
        }
    }
}

// Combines the buffers' base addresses with the mesh's offsets. A missing buffer reference gives
// address 0, without the offset added.
D3D12GeometryRecord d3d12GeometryRecord(const RenderBottomLevelASMesh& mesh, uint64_t indexBufferAddress,
                                        uint64_t vertexBufferAddress) {
    D3D12GeometryRecord record;
    record.type = 0; // triangles
    // The bits are D3D12_RAYTRACING_GEOMETRY_FLAGS: 0x2 stops the any-hit shader from running
    // twice for one primitive, and 0x1 marks opaque geometry.
    record.flags = 0x2 | (mesh.isOpaque ? 0x1 : 0x0);
    record.indexFormat = toDXGIFormat(mesh.indexFormat);
    record.vertexFormat = toDXGIFormat(mesh.vertexFormat);
    record.indexCount = mesh.indexCount;
    record.vertexCount = mesh.vertexCount;
    record.indexBuffer = mesh.indexBuffer.ref != nullptr ? indexBufferAddress + mesh.indexBuffer.offset : 0;
    record.vertexBufferStart = mesh.vertexBuffer.ref != nullptr ? vertexBufferAddress + mesh.vertexBuffer.offset : 0;
    record.vertexBufferStride = mesh.vertexStride;
    return record;
}

// Direct3D packs a 24-bit and an 8-bit field into one word, so larger values are masked rather
// than spilling into the neighbour: ID 5 with mask 0xFF gives 0xFF000005.
D3D12InstanceRecord d3d12InstanceRecord(const RenderTopLevelASInstance& instance, uint64_t bottomLevelAddress) {
    D3D12InstanceRecord record;
    std::memcpy(record.transform, instance.transform, sizeof(record.transform));
    record.instanceIdAndMask = (instance.instanceID & 0xFFFFFFu) | ((instance.instanceMask & 0xFFu) << 24);
    const uint32_t cullFlag = instance.cullDisable ? 1u : 0u;
    record.contributionAndFlags =
        (instance.instanceContributionToHitGroupIndex & 0xFFFFFFu) | ((cullFlag & 0xFFu) << 24);
    record.accelerationStructure = bottomLevelAddress + instance.bottomLevelAS.offset;
    return record;
}

// The two preferences are separate bits, but Direct3D does not accept both in one build, so the
// caller should set at most one.
uint32_t d3d12BuildFlags(bool preferFastBuild, bool preferFastTrace) {
    return (preferFastBuild ? 0x8u : 0u) | (preferFastTrace ? 0x4u : 0u);
}

void d3d12WriteInstanceRecords(std::vector<uint8_t>& out, const D3D12InstanceRecord* records, uint32_t count) {
    out.clear();
    // Pads the buffer with zeros to a multiple of 256 bytes: 5 records of 64 bytes take 320,
    // rounded to 512. A count of zero gives an empty buffer and does not touch the records
    // pointer.
    out.resize(d3d12AlignUp(uint64_t(count) * sizeof(D3D12InstanceRecord), 256), 0);
    if (count > 0) std::memcpy(out.data(), records, size_t(count) * sizeof(D3D12InstanceRecord));
}

// Command lists

uint32_t d3d12ResolveMode(RenderResolveMode mode) {
    switch (mode) {
    case RenderResolveMode::MIN: return 1;
    case RenderResolveMode::MAX: return 2;
    default: return 3;
    }
}

uint32_t d3d12ClearDepthFlags(bool clearDepth, bool clearStencil) {
    return (clearDepth ? 0x1u : 0u) | (clearStencil ? 0x2u : 0u);
}

// All mips of one layer lie together before the next layer: mip 2 of layer 3 with 10 mips is 3 *
// 10 + 2 = 32. There is no plane term, so the result addresses the first plane.
uint32_t d3d12SubresourceIndex(uint32_t mipLevel, uint32_t arrayIndex, uint32_t mipLevels) {
    return arrayIndex * mipLevels + mipLevel;
}

D3D12FootprintValues d3d12PlacedFootprint(RenderFormat format, uint32_t width, uint32_t height, uint32_t depth,
                                          uint32_t rowWidth) {
    D3D12FootprintValues values;
    values.format = toDXGIFormat(format);
    values.depth = depth;
    // Compressed formats are stored in 4 by 4 blocks, so a 10 by 10 area has a footprint of 12 by
    // 12, and a row of 10 texels takes (10 + 3) / 4 = 3 blocks.
    if (isBlockCompressedFormat(format)) {
        values.width = uint32_t(d3d12AlignUp(width, 4));
        values.height = uint32_t(d3d12AlignUp(height, 4));
        values.rowPitch = formatSize(format) * ((rowWidth + 3) / 4);
    } else {
        values.width = width;
        values.height = height;
        // The pitch is not rounded here, while Direct3D requires a multiple of 256 in a placed
        // footprint, so the row width has to be chosen for it: 64 texels of 4 bytes give 256.
        values.rowPitch = formatSize(format) * rowWidth;
    }
    return values;
}

// Queues and swap chains

uint64_t d3d12TimestampNanoseconds(uint64_t ticks, uint64_t frequency) {
    return uint64_t(double(ticks) / double(frequency) * 1000000000.0);
}

// With present wait the interval is 0 even when vsync is on.
uint32_t d3d12PresentSyncInterval(bool vsyncEnabled, bool presentWait) {
    return (vsyncEnabled && !presentWait) ? 1 : 0;
}

// Direct3D accepts the tearing flag only with a sync interval of 0. Requiring vsync to be off
// guarantees that, as d3d12PresentSyncInterval then returns 0.
uint32_t d3d12PresentFlags(bool tearingAllowed, bool vsyncEnabled) {
    return (tearingAllowed && !vsyncEnabled) ? 0x200 : 0;
}

// 0x40 requests the frame latency waitable object. 0x800 has to be set at creation if presents are
// to use the tearing flag later.
uint32_t d3d12SwapChainFlags(bool tearingSupported) { return 0x40 | (tearingSupported ? 0x800 : 0); }

// Devices

bool d3d12TakesAdapter(bool haveChosen, uint64_t chosenMemory, const D3D12AdapterCandidate& candidate,
                       const std::string& preferredName, bool& matchesPreferred) {
    matchesPreferred = !preferredName.empty() && candidate.name == preferredName;
    return !haveChosen || candidate.dedicatedVideoMemory > chosenMemory || matchesPreferred;
}

// Picks the adapter with the most dedicated memory, unless a name matches exactly, which ends the
// search at once. With 2, 8 and 4 GB the result is index 1, or 2 if the third is the preferred
// one. An empty list gives -1, and an unmatched name has no effect.
int d3d12ChooseAdapter(const std::vector<D3D12AdapterCandidate>& candidates, const std::string& preferredName) {
    int chosen = -1;
    uint64_t chosenMemory = 0;
    for (size_t i = 0; i < candidates.size(); i++) {
        bool matches = false;
        if (!d3d12TakesAdapter(chosen >= 0, chosenMemory, candidates[i], preferredName, matches)) continue;
        chosen = int(i);
        chosenMemory = candidates[i].dedicatedVideoMemory;
        if (matches) break;
    }
    return chosen;
}

RenderDeviceCapabilities d3d12Capabilities(const D3D12FeatureAnswers& answers) {
    RenderDeviceCapabilities caps;
    caps.geometryShader = true;
    // Tiers are numbered as ten times the version, so 10 is tier 1.0 and anything above it also
    // allows state updates. A tier counts only if its feature query was answered.
    caps.raytracing = answers.options5Answered && answers.raytracingTier >= 10;
    caps.raytracingStateUpdate = answers.options5Answered && answers.raytracingTier > 10;
    caps.sampleLocations = answers.options2Answered && answers.programmableSamplePositionsTier > 0;
    caps.descriptorIndexing = true;
    caps.scalarBlockLayout = true;
    caps.bufferDeviceAddress = true;
    caps.samplerMirrorClampToEdge = true;
    caps.presentWait = true;
    caps.displayTiming = false;
    caps.maxTextureSize = 16384;
    // 0x20000000 bytes is 512 MiB, and the comparison is strict, so an adapter with exactly that
    // much does not prefer HDR.
    caps.preferHDR = answers.dedicatedVideoMemory > 0x20000000ull;
    caps.triangleFan = false;
    caps.dynamicDepthBias = false;
    caps.uma = answers.unifiedMemory;
    caps.gpuUploadHeap = answers.unifiedMemory;
    return caps;
}

} // namespace facet
