// An index of one SPIR-V module, built once so that specialising it later is a linear pass: where
// each instruction starts, which instruction defines each id, where the specialisation constants
// and their SpecId decorations are, and an order in which every instruction follows everything it
// depends on. Only the subset of SPIR-V that the raster shaders use is accepted (no loops).
#pragma once

#include <cstdint>
#include <vector>

namespace Prism {

struct SpirvOperandLayout {
    uint32_t start = 0;      // first operand word, counted from the instruction's first word
    uint32_t count = 0;      // operands; All means up to the end of the instruction
    uint32_t stride = 1;     // words between operands
    uint32_t literal = None; // operand position that holds a literal, or None
    bool literalIsString = false;

    static constexpr uint32_t All = 0xFFFFFFFFu;
    static constexpr uint32_t None = 0xFFFFFFFFu;
};

// Whether the opcode's id operands are known, and where they are.
bool spirvOperandLayout(uint32_t opcode, SpirvOperandLayout& layout);

// Label operands of merge and branch instructions: first word, count (All) and stride.
bool spirvLabelLayout(uint32_t opcode, SpirvOperandLayout& layout);

// Calls f(word offset) for every operand of `layout` inside an instruction of `count` words,
// skipping the literal operand (one word, or a string up to and including its zero byte).
template <typename F>
void spirvForEachOperand(const uint32_t* instruction, uint32_t count, const SpirvOperandLayout& layout, F&& f) {
    uint32_t w = layout.start;
    for (uint32_t j = 0; (layout.count == SpirvOperandLayout::All || j < layout.count) && w < count; j++) {
        if (j != layout.literal) {
            f(w);
            w += layout.stride;
        } else if (!layout.literalIsString) {
            w++;
        } else {
            while (w < count) {
                const uint32_t word = instruction[w++];
                if ((word & 0xFF000000u) == 0 || (word & 0xFF0000u) == 0 || (word & 0xFF00u) == 0 ||
                    (word & 0xFFu) == 0) {
                    break;
                }
            }
        }
    }
}

// The grammar's name of an opcode, "Unknown" for a number without one.
const char* spirvOpcodeName(uint32_t opcode);

// Whether an opcode carries a result id and a result type (SPIR-V grammar).
void spirvResultAndType(uint32_t opcode, bool& hasResult, bool& hasType);

struct SpirvModule {
    static constexpr uint32_t None = 0xFFFFFFFFu;
    // Larger id bounds or SpecIds are refused rather than sized for.
    static constexpr uint32_t MaxIdBound = 1u << 20;
    static constexpr uint32_t MaxSpecId = 0xFFFFu;

    struct Instruction {
        uint32_t wordIndex = 0;
        uint32_t adjacentListIndex = None;
    };
    struct ListNode {
        uint32_t instructionIndex = 0;
        uint32_t nextListIndex = None;
    };
    struct Specialization {
        uint32_t constantInstructionIndex = None;
        uint32_t decorationInstructionIndex = None;
    };

    const uint32_t* words = nullptr;
    uint32_t wordCount = 0;
    std::vector<Instruction> instructions;
    std::vector<uint32_t> instructionInDegrees;
    std::vector<uint32_t> instructionOutDegrees;
    std::vector<uint32_t> instructionOrder;
    std::vector<uint32_t> results;
    std::vector<Specialization> specializations;
    std::vector<uint32_t> decorations;
    std::vector<uint32_t> phis;
    std::vector<ListNode> adjacentList;
    uint32_t defaultSwitchOpConstantInt = None;

    // Forgets what it held, then indexes, processes and sorts; the words stay the caller's and must
    // outlive the record unchanged.
    bool parse(const uint32_t* data, uint64_t size);
    bool parseWords(const uint32_t* data, uint64_t size);
    bool process();
    bool sort();

    void clear();
    uint32_t bound() const { return static_cast<uint32_t>(results.size()); }

private:
    void addEdge(uint32_t from, uint32_t to);
    bool hasSwitch = false;
};

} // namespace Prism
