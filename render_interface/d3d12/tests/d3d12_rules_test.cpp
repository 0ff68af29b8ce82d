// The Direct3D 12 implementation's platform-free rules: descriptor heap runs, descriptor-set
// slots, root-parameter order, barrier states, shader-binding-table layout and the records and
// value mappings that need no device.
#include "facet/d3d12_rules.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace facet {
namespace {

using Runs = std::vector<std::pair<uint32_t, uint32_t>>;
// Shares the field that also holds expected offsets, so a refused allocation can be written in the
// tables below as an ordinary result.
constexpr uint32_t NoSpace = D3D12DescriptorBlockAllocator::NoSpace;

// One step of an allocation sequence: allocate(count) answering `result`, or free(offset, count).
struct HeapStep {
    // Selects how the next field is read: a step either calls allocate and checks its answer, or
    // calls free and expects it to succeed.
    bool allocate;
    // For an allocation this is the offset the heap must answer, or NoSpace; for a free it is the
    // offset handed in.
    uint32_t offsetOrResult;
    uint32_t count;
};

// A scenario starting from a fresh heap of `capacity` descriptors. `finalRuns` holds (offset,
// count) pairs that are compared element by element with freeRuns(), so they must be listed by
// ascending offset, with touching runs already merged.
struct HeapSequence {
    const char* name;
    uint32_t capacity;
    std::vector<HeapStep> steps;
    Runs finalRuns;
};

// Replays each table against a new allocator. Steps depend on the ones before them, so a wrong
// offset early in a sequence usually makes later steps of the same sequence fail too; the two
// SCOPED_TRACE calls name the sequence and the step to look at first.
TEST(D3D12DescriptorHeap, AllocationAndFreeSequences) {
    const auto A = [](uint32_t count, uint32_t result) { return HeapStep{true, result, count}; };
    const auto F = [](uint32_t offset, uint32_t count) { return HeapStep{false, offset, count}; };
    // Best fit: after F(0, 10) the free runs are {0, 10} and {15, 65521}; A(4) takes the smaller
    // one and leaves {4, 6}. Too fragmented: 8 of 16 descriptors are free but no run is longer
    // than 4, so A(5) is refused. Equal runs: the single descriptors at 4 and 9 keep {0, 4} and
    // {5, 4} from merging, and the run at 5, freed first, is reused first although its offset is
    // higher.
    const std::vector<HeapSequence> sequences = {
        {"consecutive runs", 65536, {A(10, 0), A(5, 10)}, {{15, 65521}}},
        {"best fit before the tail", 65536, {A(10, 0), A(5, 10), F(0, 10), A(4, 0)}, {{4, 6}, {15, 65521}}},
        {"count above the free count", 16, {A(10, 0), A(7, NoSpace), A(6, 10)}, {}},
        {"too fragmented",
         16,
         {A(4, 0), A(4, 4), A(4, 8), A(4, 12), F(0, 4), F(8, 4), A(5, NoSpace)},
         {{0, 4}, {8, 4}}},
        {"equal runs in the order they became free",
         64,
         {A(4, 0), A(1, 4), A(4, 5), A(1, 9), F(5, 4), F(0, 4), A(4, 5), A(4, 0)},
         {{10, 54}}},
        {"a larger run is split from its start", 32, {A(8, 0), A(2, 8), F(0, 8), A(3, 0), A(5, 3)}, {{10, 22}}},
        {"exhausted heap", 8, {A(8, 0), A(1, NoSpace), F(0, 8), A(1, 0)}, {{1, 7}}},
    };
    for (const HeapSequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        D3D12DescriptorBlockAllocator heap;
        heap.reset(sequence.capacity);
        for (size_t i = 0; i < sequence.steps.size(); i++) {
            const HeapStep& step = sequence.steps[i];
            SCOPED_TRACE(i);
            if (step.allocate) {
                EXPECT_EQ(heap.allocate(step.count), step.offsetOrResult);
            } else {
                EXPECT_TRUE(heap.free(step.offsetOrResult, step.count));
            }
        }
        EXPECT_EQ(heap.freeRuns(), sequence.finalRuns);
        // The free count must equal the sum of the runs, so a split, merge or refused allocation
        // that updates one without the other is caught. After the best-fit sequence that is 6 +
        // 65521 = 65527.
        uint32_t freeTotal = 0;
        for (const auto& run : heap.freeRuns()) freeTotal += run.second;
        EXPECT_EQ(heap.getFreeCount(), freeTotal);
    }
}

// Three neighbouring runs are freed in all six orders, which covers a freed run that joins the run
// before it, the run after it, or both at once. In the order 0, 2, 1 the run at 20 first joins the
// tail to give {20, 65516}, and the run at 10 then closes the gap between {0, 10} and that one.
TEST(D3D12DescriptorHeap, EveryFreeOrderMergesBackToTheWholeHeap) {
    const Runs taken = {{0, 10}, {10, 10}, {20, 5}};
    // Must start sorted: next_permutation walks upwards and returns false after the last
    // permutation, so another starting order would skip some of them.
    std::vector<size_t> order = {0, 1, 2};
    do {
        D3D12DescriptorBlockAllocator heap;
        heap.reset(65536);
        // Asserted rather than expected, because the frees below use these offsets and would mean
        // nothing if the heap had placed the runs elsewhere.
        for (const auto& run : taken) ASSERT_EQ(heap.allocate(run.second), run.first);
        for (size_t i : order) EXPECT_TRUE(heap.free(taken[i].first, taken[i].second));
        EXPECT_EQ(heap.freeRuns(), (Runs{{0, 65536}})) << order[0] << order[1] << order[2];
        EXPECT_EQ(heap.getFreeCount(), 65536u);
        // The whole heap is one run again, so it can be taken whole.
        EXPECT_EQ(heap.allocate(65536), 0u);
    } while (std::next_permutation(order.begin(), order.end()));
}

// Puts the heap in a known state, 0 to 7 free, 8 to 15 taken and 16 to 31 free, then offers runs
// that free must turn down without changing anything.
TEST(D3D12DescriptorHeap, RefusesRunsItCannotTakeBack) {
    D3D12DescriptorBlockAllocator heap;
    heap.reset(32);
    ASSERT_EQ(heap.allocate(8), 0u);
    ASSERT_EQ(heap.allocate(8), 8u);
    ASSERT_TRUE(heap.free(0, 8));
    // Snapshot to prove that a refusal has no side effect: neither the runs nor the count of 8 +
    // 16 = 24 free descriptors may move.
    const Runs before = heap.freeRuns();
    EXPECT_FALSE(heap.free(0, 8));  // given back twice
    EXPECT_FALSE(heap.free(4, 8));  // overlaps the free run at 0
    // Covers 12 to 19. The first half really is taken, so checking only the start of the run would
    // accept it and count 16 to 19 as free twice.
    EXPECT_FALSE(heap.free(12, 8)); // overlaps the free tail at 16
    EXPECT_FALSE(heap.free(30, 8)); // past the heap
    // Offset 8 is the start of a taken run, so it is the zero count alone that gets this refused.
    EXPECT_FALSE(heap.free(8, 0));
    EXPECT_EQ(heap.freeRuns(), before);
    EXPECT_EQ(heap.getFreeCount(), 24u);

    D3D12DescriptorBlockAllocator failed; // a heap that could not be created has no runs
    EXPECT_EQ(failed.allocate(1), NoSpace);
}

// Descriptor sets

RenderDescriptorSetDesc setOf(const std::vector<RenderDescriptorRange>& ranges, bool boundless = false,
                              uint32_t boundlessSize = 0) {
    RenderDescriptorSetDesc desc;
    // The description points into the caller's vector and does not own it, so the vector must
    // outlive each use of the description. A temporary works only within the same full expression,
    // or when it is empty and the count of zero leaves nothing to read.
    desc.descriptorRanges = ranges.data();
    desc.descriptorRangesCount = uint32_t(ranges.size());
    desc.lastRangeIsBoundless = boundless;
    desc.boundlessRangeSize = boundlessSize;
    return desc;
}

// Checks that build() numbers views and samplers separately, each run starting at slot 0, and that
// runSlot() and typeOf() turn a descriptor index into a slot and a type, including indices that
// lie inside a boundless last range.
TEST(D3D12DescriptorSet, LayoutPlacesDescriptorsInTheirHeapRuns) {
    using T = RenderDescriptorRangeType;
    // The entries can stay null because what the layout looks at is whether a sampler range
    // carries an array at all; that is what makes the range immutable here.
    const RenderSampler* samplers[2] = {nullptr, nullptr};
    struct Case {
        const char* name;
        std::vector<RenderDescriptorRange> ranges;
        bool boundless;
        // Takes the place of the last range's declared count in the totals when the range is
        // boundless. With 1 + 3 views in front and a size of 1024 the view count is 1028, not 5.
        uint32_t boundlessSize;
        uint32_t viewCount, samplerCount;
        // One entry per declared descriptor, holding its slot within its own run. Two constant
        // buffers and three samplers give 0, 1 and then 0, 1, 2, since the samplers live in the
        // other heap. A boundless range adds just its declared count here, whatever its size.
        std::vector<uint32_t> heapIndices;
        // descriptor index -> (slot in its run, type)
        std::vector<std::pair<uint32_t, std::pair<uint32_t, T>>> slots;
    };
    const std::vector<Case> cases = {
        {"constant buffers and samplers",
         {{T::CONSTANT_BUFFER, 2, 0}, {T::SAMPLER, 3, 2}},
         false,
         0,
         2,
         3,
         {0, 1, 0, 1, 2},
         {{1, {1, T::CONSTANT_BUFFER}}, {3, {1, T::SAMPLER}}, {4, {2, T::SAMPLER}}}},
        {"boundless textures after four views",
         {{T::CONSTANT_BUFFER, 1, 0}, {T::TEXTURE, 3, 1}, {T::TEXTURE, 1, 4}},
         true,
         1024,
         1028,
         0,
         {0, 1, 2, 3, 4},
         {{4, {4, T::TEXTURE}}, {4 + 700, {4 + 700, T::TEXTURE}}}},
        {"immutable samplers count as views",
         {{T::SAMPLER, 2, 0, samplers}, {T::SAMPLER, 1, 2}, {T::TEXTURE, 1, 3}},
         false,
         0,
         3,
         1,
         {0, 1, 0, 2},
         {{2, {0, T::SAMPLER}}, {3, {2, T::TEXTURE}}}},
        {"boundless range of size zero",
         {{T::TEXTURE, 2, 0}, {T::TEXTURE, 1, 2}},
         true,
         0,
         2,
         0,
         {0, 1, 2},
         {{2, {2, T::TEXTURE}}}},
        {"boundless sampler range",
         {{T::TEXTURE, 1, 0}, {T::SAMPLER, 1, 1}},
         true,
         16,
         1,
         16,
         {0, 0},
         {{1, {0, T::SAMPLER}}, {9, {8, T::SAMPLER}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3D12DescriptorSetLayout layout;
        layout.build(setOf(c.ranges, c.boundless, c.boundlessSize));
        EXPECT_EQ(layout.viewCount, c.viewCount);
        EXPECT_EQ(layout.samplerCount, c.samplerCount);
        EXPECT_EQ(layout.descriptorHeapIndices, c.heapIndices);
        // The index of the last declared descriptor, from which indices further into a boundless
        // range are counted on. The subtraction needs at least one entry, which holds for every
        // case in the table; the set without ranges is checked separately below.
        EXPECT_EQ(layout.lastEntry, uint32_t(c.heapIndices.size()) - 1);
        for (const auto& [index, expected] : c.slots) {
            // Past the last entry the slot goes on from that entry. With boundless textures after
            // four views, index 704 is 700 past entry 4, whose slot is 4, so the slot is 704. For
            // the boundless sampler range, index 9 is 8 past entry 1, whose slot is 0, so the slot
            // is 8.
            EXPECT_EQ(layout.runSlot(index), expected.first) << index;
            EXPECT_EQ(layout.typeOf(index), expected.second) << index;
        }
    }

    D3D12DescriptorSetLayout empty;
    // There is no last range to be boundless, so the size of 8 must not add any descriptors.
    empty.build(setOf({}, true, 8));
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.viewCount + empty.samplerCount, 0u);
}

// Root signatures

TEST(D3D12RootSignature, ParameterIndices) {
    using T = RenderDescriptorRangeType;
    // Non-null as an array, which is enough to mark the range immutable; this test never looks at
    // the entries.
    const RenderSampler* immutable[2] = {nullptr, nullptr};
    struct Case {
        const char* name;
        std::vector<RenderPushConstantRange> pushConstants;
        std::vector<std::vector<RenderDescriptorRange>> sets;
        std::vector<RenderRootDescriptorDesc> roots;
        std::vector<uint32_t> parameterTypes;
        // One index per set, filled in even when the set has no such table; it then names whatever
        // parameter comes next. In the first case set 1 has no samplers and its sampler index is
        // 3, which is really the root constant buffer. An index is therefore meaningful only
        // together with the knowledge that the set has that kind of descriptor.
        std::vector<uint32_t> viewTables, samplerTables;
        std::vector<uint32_t> rootIndices;
    };
    // The order under test is push constants, then for each set its view table followed by its
    // sampler table, then root descriptors. In the second case the constants take 0 and 1, set 0
    // has only a sampler table at 2, set 1 only a view table at 3, and the root descriptors land
    // on 4 and 5.
    const uint32_t TABLE = D3D12RootParameterType::DESCRIPTOR_TABLE, CONST = D3D12RootParameterType::CONSTANTS_32BIT;
    const std::vector<Case> cases = {
        {"two sets and a root constant buffer",
         {},
         {{{T::TEXTURE, 1, 0}, {T::SAMPLER, 1, 1}}, {{T::CONSTANT_BUFFER, 1, 0}}},
         {{0, 0, RenderRootDescriptorType::CONSTANT_BUFFER}},
         {TABLE, TABLE, TABLE, D3D12RootParameterType::CBV},
         {0, 2},
         {1, 3},
         {3}},
        {"push constants come first",
         {{0, 0, 0, 20, 0}, {1, 0, 0, 18, 0}},
         {{{T::SAMPLER, 2, 0}}, {{T::READ_WRITE_TEXTURE, 1, 0}}},
         {{1, 0, RenderRootDescriptorType::SHADER_RESOURCE}, {2, 0, RenderRootDescriptorType::UNORDERED_ACCESS}},
         {CONST, CONST, TABLE, TABLE, D3D12RootParameterType::SRV, D3D12RootParameterType::UAV},
         {2, 3},
         {2, 4},
         {4, 5}},
        {"immutable samplers add no table",
         {},
         {{{T::SAMPLER, 2, 4, immutable}}, {{T::TEXTURE, 1, 0}}},
         {},
         {TABLE},
         {0, 0},
         {0, 1},
         {}},
        {"empty layout", {}, {}, {}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled completely before data() is taken below, because push_back may move the elements
        // and leave the layout description pointing at freed memory.
        std::vector<RenderDescriptorSetDesc> sets;
        for (const auto& ranges : c.sets) sets.push_back(setOf(ranges));
        RenderPipelineLayoutDesc desc;
        desc.pushConstantRanges = c.pushConstants.data();
        desc.pushConstantRangesCount = uint32_t(c.pushConstants.size());
        desc.descriptorSetDescs = sets.data();
        desc.descriptorSetDescsCount = uint32_t(sets.size());
        desc.rootDescriptorDescs = c.roots.data();
        desc.rootDescriptorDescsCount = uint32_t(c.roots.size());
        D3D12RootSignaturePlan plan;
        plan.build(desc);
        std::vector<uint32_t> types;
        for (const auto& parameter : plan.parameters) types.push_back(parameter.type);
        EXPECT_EQ(types, c.parameterTypes);
        EXPECT_EQ(plan.setViewTableIndices, c.viewTables);
        EXPECT_EQ(plan.setSamplerTableIndices, c.samplerTables);
        std::vector<uint32_t> rootIndices;
        for (const auto& root : plan.rootDescriptors) rootIndices.push_back(root.rootParameterIndex);
        EXPECT_EQ(rootIndices, c.rootIndices);
        // The table never asks for a local signature or an input layout, so no flag may appear by
        // itself.
        EXPECT_EQ(plan.flags, 0u);
    }
}

// Builds one plan that uses everything at once, then checks the contents of each parameter and
// finally that building again starts from nothing.
TEST(D3D12RootSignature, ParameterContents) {
    using T = RenderDescriptorRangeType;
    // Distinct marker addresses with no sampler behind them. They may be copied and compared but
    // must not be dereferenced.
    const RenderSampler* immutable[2] = {reinterpret_cast<const RenderSampler*>(0x10),
                                         reinterpret_cast<const RenderSampler*>(0x20)};
    const std::vector<RenderPushConstantRange> pushConstants = {{3, 1, 0, 20, 0}, {0, 0, 0, 18, 0}};
    // Views and samplers are mixed on purpose, so that sorting them into two tables is visible.
    // The last range declares 8 textures and is made boundless below, with a size of 100.
    const std::vector<RenderDescriptorRange> ranges = {{T::CONSTANT_BUFFER, 2, 0},
                                                       {T::SAMPLER, 2, 4, immutable},
                                                       {T::SAMPLER, 3, 0},
                                                       {T::STRUCTURED_BUFFER, 1, 2},
                                                       {T::TEXTURE, 8, 3}};
    const RenderDescriptorSetDesc sets[2] = {setOf(ranges, true, 100), setOf({})};
    RenderPipelineLayoutDesc desc;
    desc.pushConstantRanges = pushConstants.data();
    desc.pushConstantRangesCount = 2;
    desc.descriptorSetDescs = sets;
    desc.descriptorSetDescsCount = 2;
    desc.isLocal = true;
    desc.allowInputLayout = true;

    D3D12RootSignaturePlan plan;
    plan.build(desc);
    // 0x80 marks a local root signature and 0x1 allows the input assembler's layout, matching the
    // two booleans set above.
    EXPECT_EQ(plan.flags, 0x81u);
    // Two push constant ranges, then a view table and a sampler table for set 0; the empty set 1
    // adds nothing. Asserted because the checks below index into this vector.
    ASSERT_EQ(plan.parameters.size(), 4u);
    EXPECT_EQ(plan.parameters[0].constantCount, 5u); // 20 bytes
    EXPECT_EQ(plan.parameters[0].shaderRegister, 3u);
    EXPECT_EQ(plan.parameters[0].registerSpace, 1u);
    // Constants are counted in whole 32-bit values: 18 bytes need (18 + 3) / 4 = 5, since rounding
    // down to 4 would cut off the last two bytes.
    EXPECT_EQ(plan.parameters[1].constantCount, 5u); // 18 bytes round up
    // Set 1 has no ranges: both its indices name the next parameter, which does not exist.
    EXPECT_EQ(plan.setViewTableIndices, (std::vector<uint32_t>{2, 4}));
    EXPECT_EQ(plan.setSamplerTableIndices, (std::vector<uint32_t>{3, 4}));

    const D3D12RootParameterPlan& views = plan.parameters[2];
    ASSERT_EQ(views.rangeCount, 3u);
    // A table refers to its ranges by first index and count within a vector held by the plan. The
    // pointer is good only until the plan is built again.
    const D3D12RootRangePlan* v = &plan.viewRanges[views.firstRange];
    EXPECT_EQ(v[0].rangeType, uint32_t(D3D12RangeType::CBV));
    EXPECT_EQ(v[0].offsetInTable, 0u);
    EXPECT_EQ(v[1].rangeType, uint32_t(D3D12RangeType::SRV));
    EXPECT_EQ(v[1].offsetInTable, 2u);
    EXPECT_EQ(v[1].baseRegister, 2u);
    // Direct3D 12 uses the largest 32-bit value for an unbounded range, so neither the declared 8
    // nor the size of 100 shows up here.
    EXPECT_EQ(v[2].count, 0xFFFFFFFFu); // the boundless last range
    EXPECT_EQ(v[2].offsetInTable, 3u);
    const D3D12RootParameterPlan& samplerTable = plan.parameters[3];
    EXPECT_TRUE(samplerTable.samplerTable);
    ASSERT_EQ(samplerTable.rangeCount, 1u);
    // Just the ordinary range of three; the two immutable samplers become static samplers instead
    // of table entries.
    EXPECT_EQ(plan.samplerRanges[samplerTable.firstRange].count, 3u);

    ASSERT_EQ(plan.staticSamplers.size(), 2u);
    EXPECT_EQ(plan.staticSamplers[0].sampler, immutable[0]);
    EXPECT_EQ(plan.staticSamplers[0].shaderRegister, 4u);
    EXPECT_EQ(plan.staticSamplers[1].sampler, immutable[1]);
    // Each element of an immutable range gets its own static sampler, with registers counting up
    // from the range's first: 4, then 5.
    EXPECT_EQ(plan.staticSamplers[1].shaderRegister, 5u);
    EXPECT_EQ(plan.staticSamplers[1].registerSpace, 0u);

    // The same plan rebuilt for an empty layout keeps nothing of the first.
    plan.build(RenderPipelineLayoutDesc());
    EXPECT_TRUE(plan.parameters.empty());
    EXPECT_TRUE(plan.staticSamplers.empty());
    EXPECT_TRUE(plan.viewRanges.empty());
}

TEST(D3D12RootSignature, RangeTypes) {
    using T = RenderDescriptorRangeType;
    // Read-only resources of every kind are shader resource views and their read-write forms are
    // unordered access views. A value outside the enumeration, 99 here, falls back to a shader
    // resource view.
    const std::vector<std::pair<T, uint32_t>> table = {
        {T::CONSTANT_BUFFER, D3D12RangeType::CBV},
        {T::FORMATTED_BUFFER, D3D12RangeType::SRV},
        {T::READ_WRITE_FORMATTED_BUFFER, D3D12RangeType::UAV},
        {T::TEXTURE, D3D12RangeType::SRV},
        {T::READ_WRITE_TEXTURE, D3D12RangeType::UAV},
        {T::SAMPLER, D3D12RangeType::SAMPLER},
        {T::STRUCTURED_BUFFER, D3D12RangeType::SRV},
        {T::READ_WRITE_STRUCTURED_BUFFER, D3D12RangeType::UAV},
        {T::BYTE_ADDRESS_BUFFER, D3D12RangeType::SRV},
        {T::READ_WRITE_BYTE_ADDRESS_BUFFER, D3D12RangeType::UAV},
        {T::ACCELERATION_STRUCTURE, D3D12RangeType::SRV},
        {T(99), D3D12RangeType::SRV},
    };
    for (const auto& [type, expected] : table) EXPECT_EQ(d3d12RangeType(type), expected) << uint32_t(type);
}

// Barriers

TEST(D3D12Barriers, BufferStates) {
    const uint32_t G = RenderBarrierStage::GRAPHICS, C = RenderBarrierStage::COMPUTE, X = RenderBarrierStage::COPY;
    const uint32_t R = RenderBufferAccess::READ, W = RenderBufferAccess::WRITE;
    const uint32_t UAV = RenderBufferFlag::UNORDERED_ACCESS;
    struct Row {
        uint32_t stages, access, flags, state;
    };
    // The order of the rules matters. The acceleration structure flag wins even over a copy write.
    // A copy state needs exactly one kind of access, since Direct3D 12 has no combined state for
    // reading and writing a copy. Reading from graphics and compute together gives 0x40 | 0x80 =
    // 0xC0 before the vertex flag is considered, while reading from graphics alone lets the
    // buffer's flags choose.
    const std::vector<Row> rows = {
        {X, W, 0, D3D12State::COPY_DEST},
        {X, R, 0, D3D12State::COPY_SOURCE},
        {X, R | W, UAV, D3D12State::UNORDERED_ACCESS}, // falls through the copy rule
        {X, R | W, 0, D3D12State::COMMON},
        {X, W, RenderBufferFlag::ACCELERATION_STRUCTURE, D3D12State::RAYTRACING_ACCELERATION_STRUCTURE},
        {C, W, UAV, D3D12State::UNORDERED_ACCESS},
        {C, W, 0, D3D12State::COMMON},
        {G | C, R, RenderBufferFlag::VERTEX, 0xC0},
        {G, R, RenderBufferFlag::VERTEX, D3D12State::VERTEX_AND_CONSTANT_BUFFER},
        {G, R, RenderBufferFlag::CONSTANT, D3D12State::VERTEX_AND_CONSTANT_BUFFER},
        {G, R, RenderBufferFlag::INDEX, D3D12State::INDEX_BUFFER},
        {G, R, RenderBufferFlag::STORAGE, D3D12State::PIXEL_SHADER_RESOURCE},
        {C, R, RenderBufferFlag::STORAGE, D3D12State::COMMON},
        {G, R | W, 0, D3D12State::COMMON},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(d3d12BufferBarrierState(row.stages, row.access, row.flags), row.state)
            << "stages " << row.stages << " access " << row.access << " flags " << row.flags;
    }
}

TEST(D3D12Barriers, TextureStates) {
    using L = RenderTextureLayout;
    const uint32_t G = RenderBarrierStage::GRAPHICS, C = RenderBarrierStage::COMPUTE;
    struct Row {
        L layout;
        uint32_t stages, flags, state;
    };
    // Only GENERAL depends on the texture's flags here and only SHADER_READ changes with the
    // stages. Its two stage bits add up, 0x80 for graphics and 0x40 for compute, to 0xC0. Reading
    // depth also keeps the texture sampleable from any shader: 0x20 | 0x40 | 0x80 = 0xE0. PRESENT
    // is the same value as COMMON in Direct3D 12, and layouts outside the enumeration end up there
    // too.
    const std::vector<Row> rows = {
        {L::GENERAL, C, RenderTextureFlag::UNORDERED_ACCESS, D3D12State::UNORDERED_ACCESS},
        {L::GENERAL, C, RenderTextureFlag::STORAGE, D3D12State::COMMON},
        {L::SHADER_READ, G, 0, D3D12State::PIXEL_SHADER_RESOURCE},
        {L::SHADER_READ, C, 0, D3D12State::NON_PIXEL_SHADER_RESOURCE},
        {L::SHADER_READ, G | C, 0, 0xC0},
        {L::COLOR_WRITE, G, 0, D3D12State::RENDER_TARGET},
        {L::DEPTH_WRITE, G, 0, D3D12State::DEPTH_WRITE},
        {L::DEPTH_READ, G, 0, 0xE0},
        {L::COPY_SOURCE, G, 0, D3D12State::COPY_SOURCE},
        {L::COPY_DEST, G, 0, D3D12State::COPY_DEST},
        {L::RESOLVE_SOURCE, G, 0, D3D12State::RESOLVE_SOURCE},
        {L::RESOLVE_DEST, G, 0, D3D12State::RESOLVE_DEST},
        {L::PRESENT, G, 0, D3D12State::COMMON},
        {L::UNKNOWN, G, 0, D3D12State::COMMON},
        {L(77), G, 0, D3D12State::COMMON},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(toD3D12State(row.layout, row.stages, row.flags), row.state) << uint32_t(row.layout);
    }
}

// A run of barriers on one texture and one buffer, as a command list records them.
TEST(D3D12Barriers, TransitionSequences) {
    using K = D3D12BarrierKind;
    using L = RenderTextureLayout;
    const uint32_t G = RenderBarrierStage::GRAPHICS, C = RenderBarrierStage::COMPUTE;
    struct Step {
        L layout;
        uint32_t stages;
        // The barrier expected when moving from the state the previous step left to this step's
        // state.
        K kind;
    };
    struct Sequence {
        uint32_t textureFlags;
        std::vector<Step> steps;
    };
    // Kinds follow states, not layouts. Moving SHADER_READ from graphics to compute changes 0x80
    // to 0x40 and needs a transition, while PRESENT to UNKNOWN stays at COMMON and needs none. For
    // a shader-writable texture an unchanged state still gives a UAV barrier, even in SHADER_READ,
    // because the decision rests on the texture's flag and not on the current state.
    const std::vector<Sequence> sequences = {
        {RenderTextureFlag::RENDER_TARGET,
         {{L::COLOR_WRITE, G, K::TRANSITION},
          {L::SHADER_READ, G, K::TRANSITION},
          {L::SHADER_READ, G, K::NONE},
          {L::SHADER_READ, C, K::TRANSITION},
          {L::PRESENT, G, K::TRANSITION},
          {L::UNKNOWN, G, K::NONE}}},
        {RenderTextureFlag::UNORDERED_ACCESS,
         {{L::GENERAL, C, K::TRANSITION},
          {L::GENERAL, C, K::UAV},
          {L::SHADER_READ, G, K::TRANSITION},
          {L::SHADER_READ, G, K::UAV}}},
    };
    for (const Sequence& sequence : sequences) {
        uint32_t state = D3D12State::COMMON; // new textures and swap-chain images start here
        for (size_t i = 0; i < sequence.steps.size(); i++) {
            const Step& step = sequence.steps[i];
            const uint32_t target = toD3D12State(step.layout, step.stages, sequence.textureFlags);
            EXPECT_EQ(d3d12BarrierKind(state, target, d3d12TextureShaderWritable(sequence.textureFlags)), step.kind)
                << "flags " << sequence.textureFlags << " step " << i;
            // Carried forward whatever barrier was chosen; otherwise the next step would be judged
            // from a stale state.
            state = target;
        }
    }

    // Acceleration structures count as shader-writable without the unordered access flag, so
    // repeated use in the same state still gets a UAV barrier to order the builds.
    EXPECT_TRUE(d3d12BufferShaderWritable(RenderBufferFlag::ACCELERATION_STRUCTURE));
    EXPECT_TRUE(d3d12BufferShaderWritable(RenderBufferFlag::UNORDERED_ACCESS));
    EXPECT_FALSE(d3d12BufferShaderWritable(RenderBufferFlag::STORAGE | RenderBufferFlag::VERTEX));
}

// One barriers call on a buffer, a render target, a storage texture and a multisampled depth
// target with its own sample positions, on a direct and on a copy queue.
TEST(D3D12Barriers, PlannedCalls) {
    using K = D3D12BarrierKind;
    using L = RenderTextureLayout;
    struct Call {
        const char* name;
        uint32_t stages;
        bool copyQueue;
        uint32_t bufferAccess;
        L colourLayout, storageLayout, depthLayout;
        // Each entry reads as kind, index into the resource array, state before, state after, and
        // whether the barrier has to be issued separately.
        std::vector<D3D12PlannedBarrier> expected;
        // The tracked states after the call, which are checked even when no barrier was planned.
        // On the copy queue the expected list is empty, yet the buffer must move to 0x400 and the
        // colour target to 0x800; the next call then transitions from exactly those values.
        uint32_t bufferState, colourState, storageState, depthState;
    };
    const uint32_t G = RenderBarrierStage::GRAPHICS, C = RenderBarrierStage::COMPUTE, X = RenderBarrierStage::COPY;
    const uint32_t R = RenderBufferAccess::READ, W = RenderBufferAccess::WRITE;
    // Each call starts from the states the previous one left.
    const std::vector<Call> calls = {
        {"first use",
         G,
         false,
         R,
         L::COLOR_WRITE,
         L::GENERAL,
         L::DEPTH_WRITE,
         {{K::TRANSITION, 0, 0x0, 0x1, false},
          {K::TRANSITION, 1, 0x0, 0x4, false},
          {K::TRANSITION, 2, 0x0, 0x8, false},
          {K::TRANSITION, 3, 0x0, 0x10, true}},
         0x1,
         0x4,
         0x8,
         0x10},
        {"same states again",
         G,
         false,
         R,
         L::COLOR_WRITE,
         L::GENERAL,
         L::DEPTH_WRITE,
         {{K::UAV, 2, 0x8, 0x8, false}},
         0x1,
         0x4,
         0x8,
         0x10},
        {"copy queue only follows",
         X,
         true,
         W,
         L::COPY_SOURCE,
         L::COPY_DEST,
         L::COPY_SOURCE,
         {},
         0x400,
         0x800,
         0x400,
         0x800},
        {"back for sampling",
         G | C,
         false,
         R,
         L::SHADER_READ,
         L::SHADER_READ,
         L::DEPTH_READ,
         {{K::TRANSITION, 0, 0x400, 0xC0, false},
          {K::TRANSITION, 1, 0x800, 0xC0, false},
          {K::TRANSITION, 2, 0x400, 0xC0, false},
          {K::TRANSITION, 3, 0x800, 0xE0, true}},
         0xC0,
         0xC0,
         0xC0,
         0xE0},
    };
    // Declared outside the loop because the planner writes through pointers to them, so every call
    // sees what the previous one left. Reordering the calls would invalidate the expected `before`
    // values.
    uint32_t bufferState = D3D12State::COMMON, colourState = 0, storageState = 0, depthState = 0;
    L colourLayout = L::UNKNOWN, storageLayout = L::UNKNOWN, depthLayout = L::UNKNOWN;
    // Reused between calls without being cleared here, so the planner has to replace the contents:
    // the second call expects one barrier after the first has produced four.
    std::vector<D3D12PlannedBarrier> planned;
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        D3D12BarrierResource resources[4];
        // Only the buffer's own fields are set. It has no layout to track, so the remaining
        // members keep their defaults.
        resources[0].state = &bufferState;
        resources[0].flags = RenderBufferFlag::VERTEX;
        resources[0].accessBits = call.bufferAccess;
        resources[1] = {&colourState, &colourLayout, RenderTextureFlag::RENDER_TARGET, 0, call.colourLayout, false};
        resources[2] = {&storageState,      &storageLayout, RenderTextureFlag::UNORDERED_ACCESS, 0,
                        call.storageLayout, false};
        // The final true stands for custom sample positions, and it is the reason why this
        // resource's barriers are expected to be separate from the rest.
        resources[3] = {&depthState, &depthLayout, RenderTextureFlag::DEPTH_TARGET, 0, call.depthLayout, true};
        d3d12PlanBarriers(call.stages, call.copyQueue, resources, 4, planned);
        // Stops here on a mismatch, since the loop would otherwise read past the end of the
        // expected list.
        ASSERT_EQ(planned.size(), call.expected.size());
        for (size_t i = 0; i < planned.size(); i++) {
            EXPECT_EQ(planned[i].kind, call.expected[i].kind) << i;
            EXPECT_EQ(planned[i].resource, call.expected[i].resource) << i;
            EXPECT_EQ(planned[i].before, call.expected[i].before) << i;
            EXPECT_EQ(planned[i].after, call.expected[i].after) << i;
            EXPECT_EQ(planned[i].separate, call.expected[i].separate) << i;
        }
        EXPECT_EQ(bufferState, call.bufferState);
        EXPECT_EQ(colourState, call.colourState);
        EXPECT_EQ(storageState, call.storageState);
        EXPECT_EQ(depthState, call.depthState);
        EXPECT_EQ(colourLayout, call.colourLayout);
        EXPECT_EQ(depthLayout, call.depthLayout);
    }
}

// Resources

TEST(D3D12Resources, BufferCreationValues) {
    struct Row {
        RenderHeapType heap;
        uint32_t flags;
        uint32_t state;
        bool unorderedAccess;
        uint32_t heapType;
    };
    // Direct3D 12 ties the initial state to the heap: upload buffers must start in the generic
    // read state and readback buffers as copy destinations. Acceleration structures must be
    // created in their own state, because a resource can never transition into it, whereas their
    // scratch buffers need only unordered access. An unknown heap type is treated as the default
    // heap, 1.
    const std::vector<Row> rows = {
        {RenderHeapType::UPLOAD, RenderBufferFlag::VERTEX, D3D12State::GENERIC_READ_STATE, false, 2},
        {RenderHeapType::READBACK, 0, D3D12State::COPY_DEST, false, 3},
        {RenderHeapType::DEFAULT, RenderBufferFlag::ACCELERATION_STRUCTURE,
         D3D12State::RAYTRACING_ACCELERATION_STRUCTURE, true, 1},
        {RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE, D3D12State::COMMON, false, 1},
        {RenderHeapType::DEFAULT, RenderBufferFlag::UNORDERED_ACCESS, D3D12State::COMMON, true, 1},
        {RenderHeapType::DEFAULT, RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH, D3D12State::COMMON, true, 1},
        {RenderHeapType::GPU_UPLOAD, 0, D3D12State::COMMON, false, 5},
        {RenderHeapType::UNKNOWN, 0, D3D12State::COMMON, false, 1},
    };
    for (const Row& row : rows) {
        RenderBufferDesc desc;
        desc.heapType = row.heap;
        desc.flags = row.flags;
        EXPECT_EQ(d3d12BufferInitialState(desc), row.state) << uint32_t(row.heap) << " " << row.flags;
        EXPECT_EQ(d3d12BufferAllowsUnorderedAccess(row.flags), row.unorderedAccess) << row.flags;
        EXPECT_EQ(d3d12HeapType(row.heap), row.heapType);
    }
    EXPECT_EQ(d3d12TextureResourceFlags(RenderTextureFlag::STORAGE), 0u);
    EXPECT_EQ(d3d12TextureResourceFlags(RenderTextureFlag::UNORDERED_ACCESS), 0x4u);
    // Render target is 0x1 and depth target 0x2, and the bits combine. STORAGE alone sets nothing;
    // only UNORDERED_ACCESS maps to 0x4.
    EXPECT_EQ(d3d12TextureResourceFlags(RenderTextureFlag::RENDER_TARGET | RenderTextureFlag::DEPTH_TARGET), 0x3u);
    EXPECT_EQ(d3d12ConstantBufferViewSize(100), 256u);
    EXPECT_EQ(d3d12ConstantBufferViewSize(256), 256u);
    // Constant buffer views must be multiples of 256 bytes, so one byte over the boundary costs a
    // whole further block.
    EXPECT_EQ(d3d12ConstantBufferViewSize(257), 512u);
}

TEST(D3D12Resources, TextureViewValues) {
    // Clamped to what is left after the first level: 5 - 2 = 3, although 10 were asked for. The
    // same rule makes the all-ones count mean "the rest", and array slices follow it too, with 6 -
    // 2 = 4.
    EXPECT_EQ(d3d12ViewMipLevels(5, 2, 10), 3u);
    EXPECT_EQ(d3d12ViewMipLevels(5, 0, 0xFFFFFFFFu), 5u);
    EXPECT_EQ(d3d12ViewArraySize(6, 2, 0xFFFFFFFFu), 4u);
    EXPECT_EQ(d3d12ViewArraySize(6, 1, 2), 2u);
    // Depth formats are read as colour; R32G8X24_TYPELESS (19) becomes R32_FLOAT_X8X24_TYPELESS (21).
    EXPECT_EQ(d3d12ShaderViewFormat(RenderFormat::D32_FLOAT), 41u);
    EXPECT_EQ(d3d12ShaderViewFormat(RenderFormat::D32_FLOAT_S8_UINT), 21u);
    EXPECT_EQ(d3d12ShaderViewFormat(RenderFormat::R8G8B8A8_UNORM), 28u);
    // The same RenderFormat needs a different DXGI value for each use: 20 is the depth-stencil
    // view of the format that shaders read as 21 above, just as 40 pairs with 41.
    EXPECT_EQ(d3d12DepthStencilFormat(RenderFormat::D32_FLOAT_S8_UINT), 20u);
    EXPECT_EQ(d3d12DepthStencilFormat(RenderFormat::D32_FLOAT), 40u);

    using S = RenderSwizzle;
    struct Row {
        RenderComponentMapping mapping;
        uint32_t encoded;
    };
    // Each output channel takes three bits, red lowest. Sources 0 to 3 are red to alpha, 4 is zero
    // and 5 is one, and bit 12 is set in every valid mapping. IDENTITY depends on its position: in
    // the third place it means blue, so it encodes as 2.
    const std::vector<Row> rows = {
        {{}, D3D12DefaultComponentMapping},
        {{S::B, S::G, S::R, S::ONE}, 2 | 1 << 3 | 0 << 6 | 5 << 9 | 0x1000},
        {{S::ZERO, S::A, S::IDENTITY, S::R}, 4 | 3 << 3 | 2 << 6 | 0 << 9 | 0x1000},
    };
    for (const Row& row : rows) EXPECT_EQ(d3d12ComponentMapping(row.mapping), row.encoded);
    // The same mapping as a plain number, so an error in the shift expressions above cannot hide:
    // 2 + 8 + 0 + 2560 + 4096 = 6666 = 0x1A0A.
    EXPECT_EQ(d3d12ComponentMapping({S::B, S::G, S::R, S::ONE}), 0x1A0Au);
}

TEST(D3D12Resources, TargetViewShapes) {
    using D = RenderTextureViewDimension;
    using V = D3D12TargetViewShape;
    struct Row {
        D dimension;
        uint32_t arraySize, samples;
        V colour, depth;
    };
    // More than one layer selects the array shape and more than one sample the multisampled one,
    // but sample counts are ignored for 1D textures, which have no multisampled view. Direct3D 12
    // has no depth view of a 3D texture, so that shape differs between the two columns. A cube
    // dimension gets no target view at all, even with six layers.
    const std::vector<Row> rows = {
        {D::TEXTURE_1D, 1, 1, V::TEXTURE_1D, V::TEXTURE_1D},
        {D::TEXTURE_1D, 4, 4, V::TEXTURE_1D_ARRAY, V::TEXTURE_1D_ARRAY},
        {D::TEXTURE_2D, 1, 1, V::TEXTURE_2D, V::TEXTURE_2D},
        {D::TEXTURE_2D, 1, 4, V::TEXTURE_2D_MS, V::TEXTURE_2D_MS},
        {D::TEXTURE_2D, 6, 1, V::TEXTURE_2D_ARRAY, V::TEXTURE_2D_ARRAY},
        {D::TEXTURE_2D, 2, 8, V::TEXTURE_2D_MS_ARRAY, V::TEXTURE_2D_MS_ARRAY},
        {D::TEXTURE_3D, 1, 1, V::TEXTURE_3D, V::NONE},
        {D::TEXTURE_CUBE, 6, 1, V::NONE, V::NONE},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(d3d12TargetViewShape(row.dimension, row.arraySize, row.samples, false), row.colour);
        EXPECT_EQ(d3d12TargetViewShape(row.dimension, row.arraySize, row.samples, true), row.depth);
    }
}

TEST(D3D12Resources, SamplerValues) {
    RenderSamplerDesc desc;
    desc.minFilter = RenderFilter::LINEAR;
    desc.magFilter = RenderFilter::NEAREST;
    desc.mipmapMode = RenderMipmapMode::LINEAR;
    desc.comparisonEnabled = true;
    desc.comparisonFunc = RenderComparisonFunction::GREATER;
    desc.addressU = RenderTextureAddressMode::MIRROR_ONCE;
    desc.addressV = RenderTextureAddressMode::UNKNOWN;
    desc.borderColor = RenderBorderColor::OPAQUE_WHITE;
    desc.maxAnisotropy = 8;
    D3D12SamplerValues values = d3d12SamplerValues(desc);
    // The filter is a bit field: linear minification 0x10, linear magnification 0x4 (absent here),
    // linear mip selection 0x1 and comparison 0x80, which add up to 0x91.
    EXPECT_EQ(values.filter, 0x91u);
    EXPECT_EQ(values.comparisonFunc, 5u);
    EXPECT_EQ(values.addressU, 5u);
    // An unknown address mode falls back to wrap, since zero is not a valid mode in Direct3D 12.
    EXPECT_EQ(values.addressV, 1u);
    EXPECT_EQ(values.maxAnisotropy, 1u); // anisotropy off: 1 whatever was asked
    EXPECT_EQ(values.borderColor[0], 1.0f);
    EXPECT_EQ(values.borderColor[3], 1.0f);

    // The description is modified rather than rebuilt, so the filters and GREATER from above are
    // still set and must now be overridden.
    desc.anisotropyEnabled = true;
    desc.comparisonEnabled = false;
    desc.borderColor = RenderBorderColor::OPAQUE_BLACK;
    values = d3d12SamplerValues(desc);
    // The anisotropic filter value replaces the separate choices, so the nearest magnification
    // filter set earlier no longer shows.
    EXPECT_EQ(values.filter, 0x55u);
    EXPECT_EQ(values.maxAnisotropy, 8u);
    // With comparison off the function becomes 1, never, even though the description still says
    // GREATER.
    EXPECT_EQ(values.comparisonFunc, 1u);
    EXPECT_EQ(values.borderColor[0], 0.0f);
    EXPECT_EQ(values.borderColor[3], 1.0f);

    // Static samplers cannot take four floats, only one of three fixed colours: 0 transparent
    // black, 1 opaque black, 2 opaque white.
    EXPECT_EQ(d3d12StaticBorderColor(RenderBorderColor::OPAQUE_WHITE), 2u);
    EXPECT_EQ(d3d12StaticBorderColor(RenderBorderColor::UNKNOWN), 0u);
    EXPECT_EQ(d3d12ShaderVisibility(RenderShaderVisibility::PIXEL), 5u);
    EXPECT_EQ(d3d12ShaderVisibility(RenderShaderVisibility::GEOMETRY), 4u);
    EXPECT_EQ(d3d12ShaderVisibility(RenderShaderVisibility::UNKNOWN), 0u);
}

// Pipelines

TEST(D3D12Pipelines, StateMappings) {
    using P = RenderPrimitiveTopology;
    struct Row {
        P topology;
        // The primitive class goes into the pipeline, the strip cut is enabled for strips only,
        // and the stored value is the exact topology for the command list.
        uint32_t type, stripCut, stored;
    };
    // A fan is still of triangle class, 3, but is stored as topology 0, undefined, because
    // Direct3D 12 has no value for it here.
    const std::vector<Row> rows = {
        {P::POINT_LIST, 1, 0, 1},     {P::LINE_LIST, 2, 0, 2},    {P::LINE_STRIP, 2, 1, 3}, {P::TRIANGLE_LIST, 3, 0, 4},
        {P::TRIANGLE_STRIP, 3, 1, 5}, {P::TRIANGLE_FAN, 3, 0, 0}, {P::UNKNOWN, 0, 0, 0},
    };
    for (const Row& row : rows) {
        const D3D12TopologyValues values = d3d12Topology(row.topology);
        EXPECT_EQ(values.topologyType, row.type) << uint32_t(row.topology);
        EXPECT_EQ(values.stripCut, row.stripCut) << uint32_t(row.topology);
        EXPECT_EQ(values.topology, row.stored) << uint32_t(row.topology);
    }
    EXPECT_EQ(d3d12Blend(RenderBlend::ZERO), 1u);
    EXPECT_EQ(d3d12Blend(RenderBlend::SRC_ALPHA_SAT), 11u);
    // Direct3D 12 leaves 12 and 13 unused, so the values jump from 11 to 14 and the mapping cannot
    // be a plain offset from the enumeration.
    EXPECT_EQ(d3d12Blend(RenderBlend::BLEND_FACTOR), 14u);
    EXPECT_EQ(d3d12Blend(RenderBlend::INV_SRC1_ALPHA), 19u);
    EXPECT_EQ(d3d12Blend(RenderBlend::UNKNOWN), 1u);
    EXPECT_EQ(d3d12BlendOp(RenderBlendOperation::MAX), 5u);
    EXPECT_EQ(d3d12BlendOp(RenderBlendOperation::UNKNOWN), 1u);
    // Logic operations count from 0, while the blend, comparison and stencil values checked around
    // them count from 1.
    EXPECT_EQ(d3d12LogicOp(RenderLogicOperation::CLEAR), 0u);
    EXPECT_EQ(d3d12LogicOp(RenderLogicOperation::NOOP), 4u);
    EXPECT_EQ(d3d12LogicOp(RenderLogicOperation::OR_INVERTED), 15u);
    EXPECT_EQ(d3d12ComparisonFunc(RenderComparisonFunction::ALWAYS), 8u);
    EXPECT_EQ(d3d12ComparisonFunc(RenderComparisonFunction::UNKNOWN), 1u);
    EXPECT_EQ(d3d12StencilOp(RenderStencilOp::DECREMENT_AND_WRAP), 8u);
    EXPECT_EQ(d3d12StencilOp(RenderStencilOp(9)), 1u);
    // Cull modes get a validity check where the mappings above fall back to a default; UNKNOWN and
    // values beyond the enumeration are both rejected.
    EXPECT_FALSE(d3d12CullModeValid(RenderCullMode::UNKNOWN));
    EXPECT_TRUE(d3d12CullModeValid(RenderCullMode::BACK));
    EXPECT_FALSE(d3d12CullModeValid(RenderCullMode(4)));
}

// Shader binding tables

TEST(D3D12ShaderBindingTable, RecordStrides) {
    // A record is a 32-byte identifier plus 8 bytes per parameter, rounded up to 64. Four
    // parameters fill 64 bytes exactly, the fifth makes 72 and pushes the stride to 128; twelve
    // fill 128, and thirteen make 136 and need 192.
    const std::vector<std::pair<uint32_t, uint32_t>> rows = {{0, 64},  {2, 64},   {4, 64},  {5, 128},
                                                             {7, 128}, {12, 128}, {13, 192}};
    for (const auto& [parameters, stride] : rows) EXPECT_EQ(d3d12ShaderRecordStride(parameters), stride) << parameters;
}

TEST(D3D12ShaderBindingTable, GroupsAndRecords) {
    // Six programs with identifiers whose bytes are their own index + 1.
    std::vector<std::vector<uint8_t>> identifierBytes;
    // Holds pointers into identifierBytes, so that vector has to stay alive and unchanged until
    // the last layout call. They are collected in a second pass, once it has stopped growing.
    std::vector<const void*> identifiers;
    for (uint8_t i = 0; i < 6; i++) identifierBytes.emplace_back(D3D12ShaderIdentifierSize, uint8_t(i + 1));
    for (const auto& bytes : identifierBytes) identifiers.push_back(bytes.data());

    // Program indices listed in the same order in which the groups are laid out, so record n holds
    // program n and the byte checks below can expect n + 1.
    const uint32_t rayGen[] = {0}, miss[] = {1, 2}, hit[] = {3, 4, 5};
    RenderShaderBindingGroups groups;
    groups.rayGen = {rayGen, 1};
    groups.miss = {miss, 2};
    groups.hitGroup = {hit, 3};
    const uint64_t rootArguments[2] = {0x1111222233334444ull, 0};

    RenderShaderBindingTableInfo table;
    table.tableBufferData.assign(4096, 0xEE); // a previous table's bytes must not survive
    d3d12LayOutShaderBindingTable(table, groups, 64, identifiers.data(), 6, rootArguments, 2);
    struct Expected {
        // A reference into the table, so the values compared are those written by the layout call
        // above.
        const RenderShaderBindingGroupInfo& info;
        uint64_t offset, size;
        uint32_t stride;
    };
    // The groups follow each other without gaps: one record of 64 bytes, then two from 64, then
    // three from 192, ending at 384. The callable group was left empty and must report zero for
    // everything, stride included.
    const Expected expected[] = {{table.groups.rayGen, 0, 64, 64},
                                 {table.groups.miss, 64, 128, 64},
                                 {table.groups.hitGroup, 192, 192, 64},
                                 {table.groups.callable, 0, 0, 0}};
    for (const Expected& e : expected) {
        EXPECT_EQ(e.info.offset, e.offset);
        EXPECT_EQ(e.info.size, e.size);
        EXPECT_EQ(e.info.stride, e.stride);
        EXPECT_EQ(e.info.startIndex, 0u);
    }
    ASSERT_EQ(table.tableBufferData.size(), 512u); // 384 rounded up
    for (uint32_t record = 0; record < 6; record++) {
        // A record starts with its identifier in bytes 0 to 31, followed by the first root
        // argument at 32 and the second, which is zero, at 40. The rest up to 64 is padding and
        // has to be cleared.
        const uint8_t* bytes = table.tableBufferData.data() + 64 * record;
        for (uint32_t b = 0; b < D3D12ShaderIdentifierSize; b++) ASSERT_EQ(bytes[b], record + 1) << record;
        uint64_t argument = 0;
        std::memcpy(&argument, bytes + 32, 8);
        EXPECT_EQ(argument, rootArguments[0]);
        for (uint32_t b = 40; b < 64; b++) ASSERT_EQ(bytes[b], 0) << record;
    }
    for (size_t b = 384; b < 512; b++) ASSERT_EQ(table.tableBufferData[b], 0);

    // A program index the pipeline does not have leaves its record zero.
    const uint32_t stray[] = {9};
    RenderShaderBindingGroups strayGroups;
    strayGroups.rayGen = {stray, 1};
    d3d12LayOutShaderBindingTable(table, strayGroups, 64, identifiers.data(), 6, nullptr, 0);
    // One record of 64 bytes, rounded up to 256. The table still held 512 bytes from the first
    // layout, so this also shows that it shrinks.
    ASSERT_EQ(table.tableBufferData.size(), 256u);
    EXPECT_TRUE(
        std::all_of(table.tableBufferData.begin(), table.tableBufferData.end(), [](uint8_t b) { return b == 0; }));
}

// Acceleration structures

TEST(D3D12AccelerationStructures, BuildRecords) {
    RenderBottomLevelASMesh meshes[3];
    // Only tested for being non-null. The GPU addresses are passed in separately, so nothing may
    // dereference this pointer.
    const RenderBuffer* someBuffer = reinterpret_cast<const RenderBuffer*>(0x1);
    meshes[0].isOpaque = true;
    meshes[0].indexBuffer = {someBuffer, 0x40};
    meshes[0].vertexBuffer = {someBuffer, 0x80};
    meshes[0].indexFormat = RenderFormat::R32_UINT;
    meshes[0].vertexFormat = RenderFormat::R32G32B32_FLOAT;
    meshes[0].indexCount = 36;
    meshes[0].vertexCount = 24;
    meshes[0].vertexStride = 12;
    // Bit 0 marks opaque geometry and bit 1 asks for a single any-hit call per primitive. The
    // second is set for every mesh, the first only where isOpaque is true.
    const uint32_t expectedFlags[3] = {3, 2, 2};
    for (int i = 0; i < 3; i++) {
        const D3D12GeometryRecord record = d3d12GeometryRecord(meshes[i], 0x10000, 0x20000);
        EXPECT_EQ(record.flags, expectedFlags[i]);
        EXPECT_EQ(record.type, 0u);
        EXPECT_EQ(record.transform, 0u);
    }
    const D3D12GeometryRecord first = d3d12GeometryRecord(meshes[0], 0x10000, 0x20000);
    // The buffer's address plus the reference's own offset: 0x10000 + 0x40.
    EXPECT_EQ(first.indexBuffer, 0x10040u);
    EXPECT_EQ(first.vertexBufferStart, 0x20080u);
    EXPECT_EQ(first.indexFormat, 42u);
    EXPECT_EQ(first.vertexFormat, 6u);
    EXPECT_EQ(first.vertexBufferStride, 12u);
    // The same non-zero addresses are passed for a mesh without buffers. The record must ignore
    // them, since a null index address is how Direct3D 12 recognises geometry without indices.
    const D3D12GeometryRecord none = d3d12GeometryRecord(meshes[1], 0x10000, 0x20000);
    EXPECT_EQ(none.indexBuffer, 0u); // no buffer, no address
    EXPECT_EQ(none.vertexBufferStart, 0u);

    RenderTopLevelASInstance instance;
    // One digit too long for its 24-bit field. Without masking, the leading 1 would spill into the
    // instance mask that shares the same 32-bit word; the mask and the hit group contribution
    // below are oversized for the same reason.
    instance.instanceID = 0x1234567;
    instance.instanceMask = 0x1F3;
    instance.instanceContributionToHitGroupIndex = 0xABCDEF1;
    instance.cullDisable = true;
    instance.bottomLevelAS = {someBuffer, 0x100};
    instance.transform[1][3] = 7.5f;
    const D3D12InstanceRecord record = d3d12InstanceRecord(instance, 0x50000);
    EXPECT_EQ(record.instanceIdAndMask & 0xFFFFFF, 0x234567u);
    EXPECT_EQ(record.instanceIdAndMask >> 24, 0xF3u);
    EXPECT_EQ(record.contributionAndFlags & 0xFFFFFF, 0xBCDEF1u);
    EXPECT_EQ(record.contributionAndFlags >> 24, 1u); // triangle cull disable
    EXPECT_EQ(record.accelerationStructure, 0x50100u);
    EXPECT_EQ(record.transform[1][3], 7.5f);
    EXPECT_EQ(record.transform[0][0], 1.0f);

    // Longer than the result and filled with a marker, so the checks show that the buffer shrinks
    // and that the padding after 5 * 64 = 320 bytes is really cleared.
    std::vector<uint8_t> bytes(1000, 0xEE);
    const D3D12InstanceRecord records[5] = {record, record, record, record, record};
    d3d12WriteInstanceRecords(bytes, records, 5);
    EXPECT_EQ(bytes.size(), 512u); // 320 rounded up
    // Looks at the second record, which would be misplaced if records were not packed at exactly
    // 64 bytes.
    EXPECT_EQ(std::memcmp(bytes.data() + 64, &record, 64), 0);
    EXPECT_TRUE(std::all_of(bytes.begin() + 320, bytes.end(), [](uint8_t b) { return b == 0; }));

    EXPECT_EQ(d3d12AlignUp(1000, 256), 1024u);
    EXPECT_EQ(d3d12AlignUp(1024, 256), 1024u);
    EXPECT_EQ(d3d12BuildFlags(true, false), 0x8u);
    // Fast build is 0x8 and fast trace 0x4; the two are combined as given, without either winning.
    EXPECT_EQ(d3d12BuildFlags(true, true), 0xCu);
    EXPECT_EQ(d3d12BuildFlags(false, true), 0x4u);
}

// Command lists, queues and swap chains

TEST(D3D12CommandValues, CopiesClearsAndResolves) {
    // Block-compressed sizes are rounded up to whole 4x4 blocks, 13 by 7 becoming 16 by 8. A row
    // of 13 texels needs four blocks of 8 bytes each, giving the pitch of 32.
    const D3D12FootprintValues bc1 = d3d12PlacedFootprint(RenderFormat::BC1_UNORM, 13, 7, 1, 13);
    EXPECT_EQ(bc1.width, 16u);
    EXPECT_EQ(bc1.height, 8u);
    EXPECT_EQ(bc1.rowPitch, 32u);
    EXPECT_EQ(bc1.format, 71u);
    const D3D12FootprintValues rgba = d3d12PlacedFootprint(RenderFormat::R8G8B8A8_UNORM, 13, 7, 2, 64);
    EXPECT_EQ(rgba.width, 13u);
    EXPECT_EQ(rgba.height, 7u);
    EXPECT_EQ(rgba.depth, 2u);
    // The pitch comes from the row length of 64 texels at 4 bytes each, not from the copied width
    // of 13.
    EXPECT_EQ(rgba.rowPitch, 256u);

    // Mip levels vary fastest: level 2 of slice 1 with 4 levels per slice is 2 + 1 * 4 = 6.
    EXPECT_EQ(d3d12SubresourceIndex(2, 1, 4), 6u);
    EXPECT_EQ(d3d12SubresourceIndex(0, 0, 4), 0u);
    EXPECT_EQ(d3d12ClearDepthFlags(true, false), 1u);
    EXPECT_EQ(d3d12ClearDepthFlags(false, true), 2u);
    EXPECT_EQ(d3d12ClearDepthFlags(true, true), 3u);
    EXPECT_EQ(d3d12ResolveMode(RenderResolveMode::MIN), 1u);
    EXPECT_EQ(d3d12ResolveMode(RenderResolveMode::MAX), 2u);
    EXPECT_EQ(d3d12ResolveMode(RenderResolveMode::AVERAGE), 3u);
    // Modes outside the enumeration resolve by averaging.
    EXPECT_EQ(d3d12ResolveMode(RenderResolveMode(9)), 3u);
    EXPECT_EQ(d3d12PushConstantCount(20), 5u);
    EXPECT_EQ(d3d12PushConstantCount(18), 5u);
    EXPECT_EQ(d3d12PushConstantCount(0), 0u);
}

TEST(D3D12CommandValues, TimestampsAndPresents) {
    EXPECT_EQ(d3d12TimestampNanoseconds(12345, 10000000), 1234500u);
    // Guards the order of the arithmetic: working out whole nanoseconds per tick first would give
    // 333333333 * 3 = 999999999. The next line exceeds 32 bits, so the result has to be 64-bit
    // throughout.
    EXPECT_EQ(d3d12TimestampNanoseconds(3, 3), 1000000000u);
    EXPECT_EQ(d3d12TimestampNanoseconds(5, 1), 5000000000u); // frequency unknown: ticks as seconds

    struct Row {
        bool vsync, presentWait, tearing;
        uint32_t interval, flags;
    };
    // Waiting for presents replaces the sync interval, so vsync then uses 0. The tearing flag
    // 0x200 appears only with vsync off, because DXGI rejects it together with a non-zero
    // interval.
    const std::vector<Row> rows = {
        {true, false, true, 1, 0},
        {true, true, true, 0, 0},
        {false, false, true, 0, 0x200},
        {false, false, false, 0, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(d3d12PresentSyncInterval(row.vsync, row.presentWait), row.interval);
        EXPECT_EQ(d3d12PresentFlags(row.tearing, row.vsync), row.flags);
    }
    EXPECT_EQ(d3d12SwapChainFlags(false), 0x40u);
    // 0x800 allows tearing and is added to 0x40, the waitable frame latency object, which is
    // requested in both cases. DXGI accepts the tearing present flag only on a swap chain created
    // with 0x800.
    EXPECT_EQ(d3d12SwapChainFlags(true), 0x840u);
}

// Devices

TEST(D3D12Device, AdapterChoice) {
    struct Case {
        const char* name;
        std::vector<D3D12AdapterCandidate> adapters;
        std::string preferred;
        // Index into `adapters`, or -1 when there is nothing to choose from.
        int chosen;
    };
    // A matching name beats memory: B with 100 is chosen over C with 900. Names are compared
    // whole, so "GPU" skips "GPU 1" despite its larger memory. If no name matches, the choice goes
    // back to the most memory, and a tie keeps the earlier adapter.
    const std::vector<Case> cases = {
        {"no usable adapter", {}, "", -1},
        {"more memory wins", {{"A", 100}, {"B", 300}, {"C", 200}}, "", 1},
        {"more memory wins from the first", {{"B", 300}, {"A", 100}}, "", 0},
        {"equal memory keeps the first", {{"A", 200}, {"B", 200}}, "", 0},
        {"preferred name wins and stops", {{"A", 500}, {"B", 100}, {"C", 900}}, "B", 1},
        {"unknown preferred name falls back", {{"A", 100}, {"B", 300}}, "Z", 1},
        {"names must match whole", {{"GPU 1", 500}, {"GPU", 100}}, "GPU", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(d3d12ChooseAdapter(c.adapters, c.preferred), c.chosen) << c.name;
    }
}

TEST(D3D12Device, Capabilities) {
    // Default answers stand for a device that answered none of the optional queries. The
    // capabilities expected to be true here are therefore the ones that do not depend on an
    // answer.
    D3D12FeatureAnswers answers;
    RenderDeviceCapabilities caps = d3d12Capabilities(answers);
    EXPECT_TRUE(caps.geometryShader);
    EXPECT_TRUE(caps.descriptorIndexing && caps.scalarBlockLayout && caps.bufferDeviceAddress && caps.presentWait);
    EXPECT_FALSE(caps.raytracing || caps.sampleLocations || caps.preferHDR || caps.uma || caps.displayTiming);
    EXPECT_EQ(caps.maxTextureSize, 16384u);

    answers.options5Answered = true;
    // Tiers are written as ten times the version: 10 is raytracing tier 1.0 and 11 is tier 1.1,
    // which is where raytracingStateUpdate begins.
    answers.raytracingTier = 10;
    answers.options2Answered = true;
    answers.programmableSamplePositionsTier = 1;
    answers.dedicatedVideoMemory = 0x20000000;
    caps = d3d12Capabilities(answers);
    EXPECT_TRUE(caps.raytracing);
    EXPECT_FALSE(caps.raytracingStateUpdate);
    EXPECT_TRUE(caps.sampleLocations);
    EXPECT_FALSE(caps.preferHDR); // exactly 512 MiB is not more

    // The earlier answers are kept, so this step changes only the tier, the memory and the unified
    // flag. One byte above 0x20000000 is enough to cross the strict limit for preferHDR.
    answers.raytracingTier = 11;
    answers.dedicatedVideoMemory = 0x20000001;
    answers.unifiedMemory = true;
    caps = d3d12Capabilities(answers);
    EXPECT_TRUE(caps.raytracingStateUpdate);
    EXPECT_TRUE(caps.preferHDR);
    EXPECT_TRUE(caps.uma && caps.gpuUploadHeap);
}

TEST(D3D12Names, Utf16Conversions) {
    struct Row {
        std::string utf8;
        std::u16string utf16;
    };
    // Covers one to four bytes per character; the last row needs a surrogate pair, two UTF-16
    // units for four UTF-8 bytes. The literal is split before "fik" because f is a hexadecimal
    // digit and would otherwise be read as part of the escape.
    const std::vector<Row> rows = {
        {"", u""},
        {"Radeon RX 7900", u"Radeon RX 7900"},
        {"Gr\xC3\xA4"
         "fik \xE2\x82\xAC",
         u"Gr\u00E4fik \u20AC"},
        {"\xF0\x9F\x8E\xAE pad", u"\U0001F3AE pad"},
    };
    for (const Row& row : rows) {
        // Each row is checked in both directions, so for well-formed text the two conversions must
        // be exact inverses.
        EXPECT_EQ(utf8ToUtf16(row.utf8), row.utf16) << row.utf8;
        EXPECT_EQ(utf16ToUtf8(row.utf16), row.utf8) << row.utf8;
    }
    // Malformed input: a stray continuation, a truncated sequence, an overlong form, a lone surrogate.
    EXPECT_EQ(utf8ToUtf16("a\x80"
                          "b"),
              u"a\uFFFDb");
    // The two bytes of the unfinished sequence become one replacement character together, not one
    // each.
    EXPECT_EQ(utf8ToUtf16("a\xE2\x82"), u"a\uFFFD");
    // 0xC0 can never start a valid sequence, so it is replaced alone and the continuation byte
    // after it counts as a second error.
    EXPECT_EQ(utf8ToUtf16("\xC0\xAF!"), u"\uFFFD\uFFFD!");
    // These three bytes have the shape of an encoded surrogate, U+D800, which UTF-8 does not
    // allow. They are replaced as one unit.
    EXPECT_EQ(utf8ToUtf16("\xED\xA0\x80x"), u"\uFFFDx");
    // An array without a terminator, so the length of 3 has to be passed explicitly.
    const char16_t lone[] = {u'a', char16_t(0xD800), u'b'};
    // The high surrogate has no partner, so it becomes U+FFFD, three bytes in UTF-8, and the
    // following b must survive instead of being consumed as the missing half.
    EXPECT_EQ(utf16ToUtf8(lone, 3), "a\xEF\xBF\xBD"
                                    "b");
}

} // namespace
} // namespace facet
