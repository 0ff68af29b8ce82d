// Indexing, dependency graph and order of a SPIR-V module.
#include "prism/spirv_module.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#define SPV_ENABLE_UTILITY_CODE
#include <spirv/unified1/spirv.hpp>

namespace Prism {

namespace {

// The header word is compared as the host reads it, so a module stored in the other byte order is
// refused. The version word holds major and minor in its middle bytes: 0x10600 is 1.6.
constexpr uint32_t SpirvMagic = 0x07230203u;
constexpr uint32_t MaxVersion = 0x10600u;

struct OpcodeName {
    uint32_t opcode;
    const char* name;
};

// spirvOpcodeName searches this table by halves, so its entries must stay in ascending opcode
// order.
constexpr OpcodeName OpcodeNames[] = {
#include "spirv_opcode_names.inc"
};

// The supported opcodes, as ranges of numbers.
constexpr uint32_t SupportedRanges[][2] = {
    {1, 1},     {3, 3},     {5, 6},     {10, 12},   {14, 17},   {19, 30},   {32, 33},
    {41, 44},   {46, 46},   {50, 50},   {54, 57},   {59, 59},   {61, 62},   {65, 65},
    {71, 72},   {79, 84},   {86, 100},  {103, 103}, {106, 106}, {109, 112}, {124, 124},
    {126, 152}, {154, 155}, {164, 191}, {194, 205}, {207, 209}, {245, 255}, {400, 400},
};

// Both ends of a range belong to it. Passing here says nothing of how an instruction is used:
// OpLoopMerge (246) falls within 245 to 255 and is accepted, while a value that feeds back into
// itself through a phi is only turned down by sort.
bool isSupported(uint32_t opcode) {
    for (const auto& range : SupportedRanges) {
        if (opcode >= range[0] && opcode <= range[1]) {
            return true;
        }
    }
    return false;
}

bool inRange(uint32_t opcode, spv::Op first, spv::Op last) {
    return opcode >= static_cast<uint32_t>(first) && opcode <= static_cast<uint32_t>(last);
}

} // namespace

void spirvResultAndType(uint32_t opcode, bool& hasResult, bool& hasType) {
    hasResult = false;
    hasType = false;
    spv::HasResultAndType(static_cast<spv::Op>(opcode), &hasResult, &hasType);
}

// lower_bound gives the first entry not below the opcode, which for a number the table lacks is a
// neighbour or the end; hence both tests before the name is used.
const char* spirvOpcodeName(uint32_t opcode) {
    const OpcodeName* end = OpcodeNames + sizeof(OpcodeNames) / sizeof(OpcodeNames[0]);
    const OpcodeName* it =
        std::lower_bound(OpcodeNames, end, opcode, [](const OpcodeName& n, uint32_t op) { return n.opcode < op; });
    return it != end && it->opcode == opcode ? it->name : "Unknown";
}

// Word offsets count from the instruction's first word, so 1 is the result type or first operand
// and 3 is the first operand after a type and a result. The result type is left out, since process
// links it itself, and so are labels, which spirvLabelLayout gives. Counts may exceed what an
// instruction holds: OpVariable's initialiser at word 4 is optional, and spirvForEachOperand stops
// at the instruction's end.
bool spirvOperandLayout(uint32_t opcode, SpirvOperandLayout& layout) {
    using namespace spv;
    constexpr uint32_t All = SpirvOperandLayout::All;
    // `literal` is a position among the operands, not a word offset. OpExtInst starts at 3 with
    // literal 1: word 3 is the set's id, word 4 the instruction number that is skipped, and ids go
    // on from word 5.
    auto set = [&layout](uint32_t start, uint32_t count, uint32_t literal = SpirvOperandLayout::None,
                         bool isString = false, uint32_t stride = 1) {
        layout.start = start;
        layout.count = count;
        layout.stride = stride;
        layout.literal = literal;
        layout.literalIsString = isString;
        return true;
    };
    switch (static_cast<Op>(opcode)) {
    case OpExtInst: return set(3, All, 1);
    case OpEntryPoint: return set(2, All, 1, true);
    // Only the id at word 1 is an operand here: the target, condition, selector or returned value.
    // What follows is literals, or labels in the case of the branches.
    case OpExecutionMode:
    case OpDecorate:
    case OpMemberDecorate:
    case OpBranchConditional:
    case OpSwitch:
    case OpReturnValue: return set(1, 1);
    case OpTypeVector:
    case OpTypeImage:
    case OpTypeSampledImage:
    case OpTypeRuntimeArray: return set(2, 1);
    case OpTypeArray: return set(2, 2);
    case OpTypeStruct:
    case OpTypeFunction: return set(2, All);
    case OpTypePointer:
    case OpLoad:
    case OpCompositeExtract:
    case OpCopyObject:
    case OpTranspose:
    case OpImage:
    case OpImageQueryLevels:
    case OpConvertFToU:
    case OpConvertFToS:
    case OpConvertSToF:
    case OpConvertUToF:
    case OpBitcast:
    case OpSNegate:
    case OpFNegate:
    case OpAny:
    case OpAll:
    case OpLogicalNot:
    case OpNot:
    case OpBitReverse:
    case OpBitCount:
    case OpDPdx:
    case OpDPdy:
    case OpFwidth:
    case OpCopyLogical: return set(3, 1);
    case OpConstantComposite:
    case OpFunctionCall:
    case OpAccessChain:
    case OpCompositeConstruct: return set(3, All);
    case OpFunction:
    case OpVariable: return set(4, 1);
    case OpStore: return set(1, 2);
    case OpVectorShuffle:
    case OpCompositeInsert:
    case OpSampledImage:
    case OpImageQuerySizeLod: return set(3, 2);
    case OpImageSampleImplicitLod:
    case OpImageSampleExplicitLod:
    case OpImageSampleProjImplicitLod:
    case OpImageSampleProjExplicitLod:
    case OpImageFetch:
    case OpImageRead: return set(3, All, 2);
    case OpImageSampleDrefImplicitLod:
    case OpImageSampleDrefExplicitLod:
    case OpImageSampleProjDrefImplicitLod:
    case OpImageSampleProjDrefExplicitLod:
    case OpImageGather:
    case OpImageDrefGather: return set(3, All, 3);
    case OpImageWrite: return set(1, All, 3);
    case OpSelect:
    case OpBitFieldSExtract:
    case OpBitFieldUExtract: return set(3, 3);
    case OpBitFieldInsert: return set(3, 4);
    // A phi holds pairs of value and parent label, so a stride of 2 visits the values at 3, 5, 7;
    // process links the parents between them.
    case OpPhi: return set(3, All, SpirvOperandLayout::None, false, 2);
    default: break;
    }
    // These opcode ranges are the two-operand arithmetic, logic, comparison and bit instructions.
    // OpLogicalNot and OpSelect lie between two of the ranges, and have been answered by the
    // switch above with their own counts.
    if (inRange(opcode, OpIAdd, OpSMulExtended) || inRange(opcode, OpLogicalEqual, OpLogicalAnd) ||
        inRange(opcode, OpIEqual, OpFUnordGreaterThanEqual) || inRange(opcode, OpShiftRightLogical, OpBitwiseAnd)) {
        return set(3, 2);
    }
    return false;
}

// Sets every field when it returns true, but leaves start and count as they were when it returns
// false.
bool spirvLabelLayout(uint32_t opcode, SpirvOperandLayout& layout) {
    layout.literal = SpirvOperandLayout::None;
    layout.literalIsString = false;
    layout.stride = 1;
    switch (static_cast<spv::Op>(opcode)) {
    case spv::OpLoopMerge:
        layout.start = 1;
        layout.count = 2;
        return true;
    case spv::OpSelectionMerge:
    case spv::OpBranch:
        layout.start = 1;
        layout.count = 1;
        return true;
    // The count of 2 takes the true and false labels and leaves out the optional branch weights
    // after them.
    case spv::OpBranchConditional:
        layout.start = 2;
        layout.count = 2;
        return true;
    // Word 2 is the default label, then come pairs of case literal and label, so the labels are at
    // 2, 4, 6. This stride fits case literals of one word.
    case spv::OpSwitch:
        layout.start = 2;
        layout.count = SpirvOperandLayout::All;
        layout.stride = 2;
        return true;
    default: return false;
    }
}

// A record may be parsed again, so the switch flag and the default constant must be reset with the
// lists: a constant id kept from an earlier module would mean nothing in the next.
void SpirvModule::clear() {
    words = nullptr;
    wordCount = 0;
    instructions.clear();
    instructionInDegrees.clear();
    instructionOutDegrees.clear();
    instructionOrder.clear();
    results.clear();
    specializations.clear();
    decorations.clear();
    phis.clear();
    adjacentList.clear();
    defaultSwitchOpConstantInt = None;
    hasSwitch = false;
}

// The steps need this order: parseWords fills the table of definitions, process turns operands
// into edges through it, and sort orders the instructions by those edges. The first failure ends
// the run and leaves the record partly filled, so its contents count only when this returns true.
bool SpirvModule::parse(const uint32_t* data, uint64_t size) {
    clear();
    return parseWords(data, size) && process() && sort();
}

// `size` is in bytes, and a tail shorter than a word is dropped: 23 bytes give 5 words. The words
// are referenced, not copied.
bool SpirvModule::parseWords(const uint32_t* data, uint64_t size) {
    words = data;
    wordCount = static_cast<uint32_t>(std::min<uint64_t>(size / 4, 0xFFFFFFFFu));
    // Twenty bytes are the five header words, which must be there before any of them is read.
    if (size < 20 || data == nullptr) {
        fprintf(stderr, "Not enough words in SPIR-V.\n");
        return false;
    }
    if (words[0] != SpirvMagic) {
        fprintf(stderr, "Invalid SPIR-V Magic Number on header.\n");
        return false;
    }
    if (words[1] > MaxVersion) {
        fprintf(stderr, "SPIR-V Version is too new for the library. Max version for the library is 0x%X.\n",
                MaxVersion);
        return false;
    }
    // The bound is one more than the highest id allowed and sizes the results table, so it is
    // limited before that allocation.
    const uint32_t idBound = words[3];
    if (idBound > MaxIdBound) {
        fprintf(stderr, "SPIR-V Parsing error. Id bound %u is too large.\n", idBound);
        return false;
    }
    instructions.reserve(std::min(idBound, wordCount));
    adjacentList.reserve(std::min(idBound, wordCount));
    // None marks an id that no instruction has defined, which is how process tells a dangling
    // reference from a good one.
    results.assign(idBound, None);

    uint32_t i = 5;
    while (i < wordCount) {
        // The first word packs the opcode in its low half and the length in its high half, itself
        // included: 0x0004003B is opcode 59 with 4 words.
        const uint32_t opcode = words[i] & 0xFFFFu;
        const uint32_t count = words[i] >> 16;
        // A length of 0 would keep the loop on the same word for ever.
        if (count == 0) {
            fprintf(stderr, "SPIR-V Parsing error. Instruction at word %u has a word count of 0.\n", i);
            return false;
        }
        // Written as a subtraction because i is below wordCount here, whereas i + count could
        // wrap.
        if (count > wordCount - i) {
            fprintf(stderr, "SPIR-V Parsing error. Instruction at word %u runs past the end of the module.\n", i);
            return false;
        }
        bool hasResult = false;
        bool hasType = false;
        spirvResultAndType(opcode, hasResult, hasType);
        const uint32_t index = static_cast<uint32_t>(instructions.size());
        if (hasResult) {
            // A result type, when there is one, takes word 1 and moves the result id to word 2.
            const uint32_t resultWord = hasType ? 2u : 1u;
            if (resultWord >= count) {
                fprintf(stderr, "SPIR-V Parsing error. Instruction at word %u is too short.\n", i);
                return false;
            }
            const uint32_t id = words[i + resultWord];
            if (id >= idBound) {
                fprintf(stderr, "SPIR-V Parsing error. Invalid Result ID: %u.\n", id);
                return false;
            }
            // Holds the instruction's index, not its word offset. It matches the position the
            // instruction gets from the push_back at the end of this pass.
            results[id] = index;
        }
        if (opcode == spv::OpDecorate || opcode == spv::OpMemberDecorate) {
            decorations.push_back(index);
        } else if (opcode == spv::OpPhi) {
            phis.push_back(index);
        }
        instructions.push_back({i, None});
        i += count;
    }
    return true;
}

// Puts the new edge at the head of `from`'s linked list, so a list runs from newest to oldest.
// Edges are not merged: an instruction that uses one id twice gets two edges from it, and the
// degrees count both.
void SpirvModule::addEdge(uint32_t from, uint32_t to) {
    adjacentList.push_back({to, instructions[from].adjacentListIndex});
    instructions[from].adjacentListIndex = static_cast<uint32_t>(adjacentList.size() - 1);
}

// Runs after all results are known because ids may be used before they are defined: decorations
// precede their targets, and branches name later labels. Edges run from a definition to its user,
// but from a branch or merge to its labels.
bool SpirvModule::process() {
    const uint32_t idBound = bound();
    // An id that must be below the bound and defined; prints `invalidMessage` for a bad one.
    auto definition = [&](uint32_t id, const char* invalidMessage, uint32_t& out) {
        // The message is used as the format string, so each one passed in must contain exactly one
        // %u.
        if (id >= idBound) {
            fprintf(stderr, invalidMessage, id);
            return false;
        }
        if (results[id] == None) {
            fprintf(stderr, "SPIR-V Parsing error. Result %u is not valid.\n", id);
            return false;
        }
        out = results[id];
        return true;
    };

    for (uint32_t k = 0; k < instructions.size(); k++) {
        const uint32_t pos = instructions[k].wordIndex;
        const uint32_t opcode = words[pos] & 0xFFFFu;
        const uint32_t count = words[pos] >> 16;
        if (!isSupported(opcode)) {
            fprintf(stderr, "%s is not supported yet.\n", spirvOpcodeName(opcode));
            return false;
        }
        bool hasResult = false;
        bool hasType = false;
        spirvResultAndType(opcode, hasResult, hasType);
        if (hasType) {
            uint32_t type = None;
            if (!definition(words[pos + 1], "SPIR-V Parsing error. Invalid Type ID: %u.\n", type)) {
                return false;
            }
            addEdge(type, k);
            // Keeps the result id, not an index, of the module's first plain integer constant.
            // Specialisation constants have another opcode and are not taken.
            if (opcode == spv::OpConstant && defaultSwitchOpConstantInt == None &&
                (words[instructions[type].wordIndex] & 0xFFFFu) == spv::OpTypeInt) {
                defaultSwitchOpConstantInt = words[pos + 2];
            }
        }

        bool ok = true;
        // An edge from each operand's definition to this instruction, or from this branch to each label.
        auto edges = [&](bool labels) {
            // `labels` is captured by value because this inner function outlives the call that
            // made it. spirvForEachOperand cannot be stopped, so `ok` turns the remaining calls
            // into no-ops after the first bad id.
            return [&, labels](uint32_t w) {
                uint32_t def = None;
                if (!ok || !definition(words[pos + w], "SPIR-V Parsing error. Invalid Operand ID: %u.\n", def)) {
                    ok = false;
                    return;
                }
                if (labels) {
                    // Pointing at the label makes its in-degree count the branches and merges that
                    // name it.
                    addEdge(k, def);
                } else {
                    addEdge(def, k);
                }
            };
        };
        SpirvOperandLayout layout;
        if (spirvOperandLayout(opcode, layout)) {
            spirvForEachOperand(words + pos, count, layout, edges(false));
            if (!ok) {
                return false;
            }
        }

        if (opcode == spv::OpPhi) {
            // The layout covered the values; this takes the parents. A phi of 7 words has values
            // at 3 and 5, parents at 4 and 6.
            for (uint32_t w = 4; w < count; w += 2) {
                uint32_t parent = None;
                if (!definition(words[pos + w], "SPIR-V Parsing error. Invalid Parent ID: %u.\n", parent)) {
                    return false;
                }
                addEdge(parent, k);
            }
        }

        SpirvOperandLayout labels;
        if (spirvLabelLayout(opcode, labels)) {
            spirvForEachOperand(words + pos, count, labels, edges(true));
            if (!ok) {
                return false;
            }
            if (opcode == spv::OpSwitch) {
                hasSwitch = true;
            }
        }

        if (opcode == spv::OpDecorate && count >= 3 && words[pos + 2] == spv::DecorationSpecId) {
            uint32_t target = None;
            if (!definition(words[pos + 1], "SPIR-V Parsing error. Invalid Operand ID: %u.\n", target)) {
                return false;
            }
            // The length is tested first, so that the SpecId is read only when the instruction has
            // a fourth word.
            if (count < 4 || words[pos + 3] > MaxSpecId) {
                fprintf(stderr, "SPIR-V Parsing error. Invalid SpecId %u.\n", count < 4 ? None : words[pos + 3]);
                return false;
            }
            const uint32_t specId = words[pos + 3];
            // The table is indexed by SpecId and grows to the largest one seen. With only 0 and 5
            // in use it has 6 entries, and 1 to 4 keep None in both fields.
            if (specializations.size() <= specId) {
                specializations.resize(specId + 1);
            }
            specializations[specId] = {target, k};
        }
    }

    // Checked after the pass, when both the switches and the constants have been seen.
    if (hasSwitch && defaultSwitchOpConstantInt == None) {
        fprintf(stderr, "Unable to find an OpConstantInt to use as replacement for switches. Adding this instruction "
                        "automatically is not supported yet.\n");
        return false;
    }
    return true;
}

// First a topological sort, which also detects cycles, then a level for each instruction, and last
// an order by level. A module with no instructions gives an empty order and succeeds.
bool SpirvModule::sort() {
    const uint32_t n = static_cast<uint32_t>(instructions.size());
    instructionInDegrees.assign(n, 0);
    instructionOutDegrees.assign(n, 0);
    for (uint32_t k = 0; k < n; k++) {
        for (uint32_t e = instructions[k].adjacentListIndex; e != None; e = adjacentList[e].nextListIndex) {
            instructionInDegrees[adjacentList[e].instructionIndex]++;
            instructionOutDegrees[k]++;
        }
    }

    // The countdown works on a copy, as the true in-degrees stay in the record.
    std::vector<uint32_t> remaining = instructionInDegrees;
    std::vector<uint32_t> stack;
    std::vector<uint32_t> topological;
    topological.reserve(n);
    for (uint32_t k = 0; k < n; k++) {
        if (remaining[k] == 0) {
            stack.push_back(k);
        }
    }
    while (!stack.empty()) {
        const uint32_t k = stack.back();
        stack.pop_back();
        topological.push_back(k);
        for (uint32_t e = instructions[k].adjacentListIndex; e != None; e = adjacentList[e].nextListIndex) {
            // Counts down once per edge, so an instruction using the same id twice is released
            // only after both edges are taken.
            if (--remaining[adjacentList[e].instructionIndex] == 0) {
                stack.push_back(adjacentList[e].instructionIndex);
            }
        }
    }
    // Instructions on a cycle, or behind one, never count down to 0 and are missing here. A phi
    // whose incoming value is computed from the phi itself is such a case.
    if (topological.size() < n) {
        fprintf(stderr, "Sorting shader failed, possibly due to a cyclic dependency in the instruction graph (possibly "
                        "from loop operations).\n");
        return false;
    }

    std::vector<uint32_t> level(n, 0);
    uint32_t maxLevel = 0;
    // The level is the longest path from an instruction without dependencies: an integer type has
    // 0, a constant of it 1, a sum of such constants 2. Walking in topological order means
    // level[k] is final before it is passed on.
    for (uint32_t k : topological) {
        maxLevel = std::max(maxLevel, level[k]);
        for (uint32_t e = instructions[k].adjacentListIndex; e != None; e = adjacentList[e].nextListIndex) {
            uint32_t& l = level[adjacentList[e].instructionIndex];
            l = std::max(l, level[k] + 1);
        }
    }
    // Counting sort by level keeps module order within a level.
    std::vector<uint32_t> start(static_cast<size_t>(maxLevel) + 2, 0);
    for (uint32_t k = 0; k < n; k++) {
        // Counting one place up makes the running sum below turn start[l] into the first slot of
        // level l. Levels 0, 1, 0, 2 count as 0, 2, 1, 1 and sum to 0, 2, 3, 4.
        start[level[k] + 1]++;
    }
    for (size_t l = 1; l < start.size(); l++) {
        start[l] += start[l - 1];
    }
    instructionOrder.assign(n, 0);
    for (uint32_t k = 0; k < n; k++) {
        // Each placement moves its level's slot on by one. In the example above instructions 0 and
        // 2 take slots 0 and 1, then 1 and 3 follow, giving the order 0, 2, 1, 3.
        instructionOrder[start[level[k]]++] = k;
    }
    return true;
}

} // namespace Prism
