// Costs of the Direct3D 12 implementation's platform-free hot paths: descriptor runs taken and
// given back on a fragmented view heap, and a root-signature plan rebuilt on one thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "facet/d3d12_rules.hpp"

namespace {

// A view heap of 65536 descriptors holding `live` sets of 1 to 64 descriptors in random order,
// so the free runs are many and of mixed sizes; each iteration frees one set and takes another.
void BM_DescriptorHeapChurn(benchmark::State& state) {
    const size_t live = size_t(state.range(0));
    facet::D3D12DescriptorBlockAllocator heap;
    heap.reset(65536);
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> sizes(1, 64);
    std::vector<std::pair<uint32_t, uint32_t>> sets;
    while (sets.size() < live) {
        const uint32_t count = sizes(random);
        const uint32_t offset = heap.allocate(count);
        if (offset == facet::D3D12DescriptorBlockAllocator::NoSpace) break;
        sets.emplace_back(offset, count);
    }
    std::shuffle(sets.begin(), sets.end(), random);
    for (size_t i = 0; i < sets.size(); i += 2) heap.free(sets[i].first, sets[i].second); // fragment it
    std::vector<std::pair<uint32_t, uint32_t>> kept;
    for (size_t i = 1; i < sets.size(); i += 2) kept.push_back(sets[i]);
    size_t next = 0;
    for (auto _ : state) {
        auto& set = kept[next];
        heap.free(set.first, set.second);
        const uint32_t count = sizes(random);
        const uint32_t offset = heap.allocate(count);
        benchmark::DoNotOptimize(offset);
        set = {offset == facet::D3D12DescriptorBlockAllocator::NoSpace ? heap.allocate(1) : offset,
               offset == facet::D3D12DescriptorBlockAllocator::NoSpace ? 1 : count};
        next = (next + 1) % kept.size();
    }
    state.counters["free_runs"] = double(heap.freeRuns().size());
}
BENCHMARK(BM_DescriptorHeapChurn)->Arg(64)->Arg(1024);

// A renderer-sized layout: two push-constant ranges, four sets of mixed ranges, two root descriptors.
void BM_RootSignaturePlan(benchmark::State& state) {
    using T = facet::RenderDescriptorRangeType;
    const facet::RenderPushConstantRange pushConstants[2] = {{0, 0, 0, 64, 0}, {1, 0, 0, 16, 0}};
    const facet::RenderDescriptorRange set0[] = {{T::CONSTANT_BUFFER, 2, 0}, {T::TEXTURE, 8, 2}, {T::SAMPLER, 4, 0}};
    const facet::RenderDescriptorRange set1[] = {{T::STRUCTURED_BUFFER, 4, 0}, {T::READ_WRITE_TEXTURE, 2, 4}};
    const facet::RenderDescriptorRange set2[] = {{T::TEXTURE, 1, 0}};
    facet::RenderDescriptorSetDesc sets[3];
    sets[0] = {set0, 3, false, 0};
    sets[1] = {set1, 2, false, 0};
    sets[2] = {set2, 1, true, 100000};
    const facet::RenderRootDescriptorDesc roots[2] = {{0, 4, facet::RenderRootDescriptorType::CONSTANT_BUFFER},
                                                      {1, 4, facet::RenderRootDescriptorType::SHADER_RESOURCE}};
    facet::RenderPipelineLayoutDesc desc;
    desc.pushConstantRanges = pushConstants;
    desc.pushConstantRangesCount = 2;
    desc.descriptorSetDescs = sets;
    desc.descriptorSetDescsCount = 3;
    desc.rootDescriptorDescs = roots;
    desc.rootDescriptorDescsCount = 2;
    facet::D3D12RootSignaturePlan plan;
    for (auto _ : state) {
        plan.build(desc);
        benchmark::DoNotOptimize(plan.parameters.data());
    }
}
BENCHMARK(BM_RootSignaturePlan);

} // namespace

BENCHMARK_MAIN();
