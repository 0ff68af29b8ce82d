// Pipeline-layout builder: owns copies of everything the finished description points at.
#include "facet/render_interface.hpp"

namespace facet {

// A second begin() starts from nothing: the lists are emptied and the description is replaced
// whole, because end() rewrites only the three lists and their counts and all other fields would
// carry over. Clearing also ends the life of the arrays an earlier finished description points at,
// so a kept copy of that description must not be used after this call.
void RenderPipelineLayoutBuilder::begin(bool isLocal, bool allowInputLayout) {
    pushConstantRanges.clear();
    staticSamplers.clear();
    descriptorRanges.clear();
    descriptorSetDescs.clear();
    descriptorRangeIndexPerSet.clear();
    rootDescriptorDescs.clear();
    layoutDesc = RenderPipelineLayoutDesc();
    layoutDesc.isLocal = isLocal;
    layoutDesc.allowInputLayout = allowInputLayout;
    open = true;
}

void RenderPipelineLayoutBuilder::addPushConstant(uint32_t binding, uint32_t set, uint32_t size, uint32_t stageFlags,
                                                  uint32_t offset) {
    RenderPushConstantRange range;
    range.binding = binding;
    range.set = set;
    range.offset = offset;
    range.size = size;
    range.stageFlags = stageFlags;
    pushConstantRanges.push_back(range);
}

// Sets are numbered from 0 in the order they are added, and the ranges of all sets are flattened
// into one shared vector. The caller's set, its ranges and its sampler arrays are read only during
// this call.
uint32_t RenderPipelineLayoutBuilder::addDescriptorSet(const RenderDescriptorSetDesc& descriptorSetDesc) {
    uint32_t setIndex = uint32_t(descriptorSetDescs.size());
    // A position is stored rather than an address because later additions may reallocate
    // descriptorRanges. After a first set with two ranges, the second set records 2.
    descriptorRangeIndexPerSet.push_back(uint32_t(descriptorRanges.size()));
    descriptorSetDescs.push_back(descriptorSetDesc);
    for (uint32_t i = 0; i < descriptorSetDesc.descriptorRangesCount; i++) {
        RenderDescriptorRange range = descriptorSetDesc.descriptorRanges[i];
        if (range.immutableSampler != nullptr) {
            // List nodes never move, so the copied range may point into one.
            staticSamplers.emplace_back(range.immutableSampler, range.immutableSampler + range.count);
            // Only the array of pointers is copied. The sampler objects still belong to the caller
            // and have to outlive the use of the layout description.
            range.immutableSampler = staticSamplers.back().data();
        }
        descriptorRanges.push_back(range);
    }
    // Until end() the copied set still names the caller's ranges; never leave it pointing there.
    descriptorSetDescs.back().descriptorRanges = nullptr;
    return setIndex;
}

void RenderPipelineLayoutBuilder::addRootDescriptor(uint32_t shaderRegister, uint32_t registerSpace,
                                                    RenderRootDescriptorType type) {
    RenderRootDescriptorDesc desc;
    desc.shaderRegister = shaderRegister;
    desc.registerSpace = registerSpace;
    desc.type = type;
    rootDescriptorDescs.push_back(desc);
}

// Addresses are taken only here, once the vectors have stopped growing; adding more after this
// call can leave them stale until end() runs again. A copy of layoutDesc still points into this
// builder, so the builder must outlive it.
void RenderPipelineLayoutBuilder::end() {
    for (size_t i = 0; i < descriptorSetDescs.size(); i++) {
        RenderDescriptorSetDesc& set = descriptorSetDescs[i];
        // The count check matters for a set without ranges: its stored position can equal the size
        // of descriptorRanges, and indexing there would be out of bounds.
        set.descriptorRanges =
            set.descriptorRangesCount > 0 ? &descriptorRanges[descriptorRangeIndexPerSet[i]] : nullptr;
    }
    // For an empty vector data() may return a non-null pointer, so emptiness is tested explicitly
    // to give a null pointer with a zero count.
    layoutDesc.pushConstantRanges = pushConstantRanges.empty() ? nullptr : pushConstantRanges.data();
    layoutDesc.pushConstantRangesCount = uint32_t(pushConstantRanges.size());
    layoutDesc.descriptorSetDescs = descriptorSetDescs.empty() ? nullptr : descriptorSetDescs.data();
    layoutDesc.descriptorSetDescsCount = uint32_t(descriptorSetDescs.size());
    layoutDesc.rootDescriptorDescs = rootDescriptorDescs.empty() ? nullptr : rootDescriptorDescs.data();
    layoutDesc.rootDescriptorDescsCount = uint32_t(rootDescriptorDescs.size());
    open = false;
}

void RenderDescriptorSetBuilder::begin() {
    descriptorRanges.clear();
    samplerPointers.clear();
    descriptorSetDesc = RenderDescriptorSetDesc();
    descriptorCount = 0;
    open = true;
}

// Returns the position of the range's first descriptor within the set, as a running total of
// counts. Ranges of 3 and then 2 descriptors return 0 and 3, and the next one would return 5.
uint32_t RenderDescriptorSetBuilder::addRange(RenderDescriptorRangeType type, uint32_t count, uint32_t binding,
                                              const RenderSampler* immutableSampler) {
    RenderDescriptorRange range;
    range.type = type;
    range.count = count;
    range.binding = binding;
    if (immutableSampler != nullptr) {
        // Every descriptor of the range gets the same sampler. List nodes never move.
        samplerPointers.emplace_back(count, immutableSampler);
        range.immutableSampler = samplerPointers.back().data();
    }
    descriptorRanges.push_back(range);
    const uint32_t first = descriptorCount;
    descriptorCount += count;
    return first;
}

void RenderDescriptorSetBuilder::end(bool lastRangeIsBoundless, uint32_t boundlessRangeSize) {
    descriptorSetDesc.descriptorRanges = descriptorRanges.empty() ? nullptr : descriptorRanges.data();
    descriptorSetDesc.descriptorRangesCount = uint32_t(descriptorRanges.size());
    descriptorSetDesc.lastRangeIsBoundless = lastRangeIsBoundless;
    descriptorSetDesc.boundlessRangeSize = boundlessRangeSize;
    open = false;
}

// Call it after end(), which is what connects the description to the collected ranges. The builder
// is left unchanged, so one description can create several sets.
std::unique_ptr<RenderDescriptorSet> RenderDescriptorSetBuilder::create(RenderDevice* device) const {
    return device->createDescriptorSet(descriptorSetDesc);
}

std::unique_ptr<RenderPipelineLayout> RenderPipelineLayoutBuilder::create(RenderDevice* device) const {
    return device->createPipelineLayout(layoutDesc);
}

} // namespace facet
