// Specialisation and folding over the module's sorted order; removal only marks words (all ones)
// and one compaction at the end moves what is kept.
#include "prism/spirv_optimizer.hpp"

#include <cstdio>
#include <cstring>

#include <spirv/unified1/spirv.hpp>

namespace Prism {

namespace {

using Context = SpirvOptimizer::Context;
using Resolution = SpirvOptimizer::Resolution;
// Index that stands for "no instruction". definitionOf returns it for ids it can't place, and
// foldSwitch and updatePhi also use it for a label not found yet.
constexpr uint32_t None = SpirvModule::None;
// Only the first word of an instruction is tested against this mark. Marking the tail of a
// shortened instruction therefore leaves the instruction itself alive.
constexpr uint32_t Removed = 0xFFFFFFFFu;

// A resolution packs the value into the high 32 bits and the state into the low 32. constant(5) is
// 5 << 32 with the Constant state below it, and stateOf and valueOf take the two halves apart
// again.
Resolution constant(uint32_t value) { return (static_cast<uint64_t>(value) << 32) | SpirvOptimizer::Constant; }
constexpr Resolution variable = SpirvOptimizer::Variable;
uint32_t stateOf(Resolution r) { return static_cast<uint32_t>(r); }
uint32_t valueOf(Resolution r) { return static_cast<uint32_t>(r >> 32); }

// Positions come from the parsed module and stay valid during the whole run, because nothing moves
// until the final compaction.
uint32_t positionOf(const Context& c, uint32_t k) { return c.module->instructions[k].wordIndex; }
bool isRemoved(const Context& c, uint32_t k) { return c.words[positionOf(c, k)] == Removed; }
uint32_t opcodeOf(const Context& c, uint32_t k) { return c.words[positionOf(c, k)] & 0xFFFFu; }
// The count is read from the working copy, so an instruction that was shortened reports its new
// length. A removed one would read as 0xFFFF words, which is why callers test isRemoved first.
uint32_t countOf(const Context& c, uint32_t k) { return c.words[positionOf(c, k)] >> 16; }
// The defining instruction of an id, or None.
uint32_t definitionOf(const Context& c, uint32_t id) {
    // Ids beyond the table give None instead of an out-of-range read, so callers can pass an
    // operand word straight from the module.
    return id < c.module->results.size() ? c.module->results[id] : None;
}

void removeWords(Context& c, uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; i++) {
        c.words[i] = Removed;
    }
}
// Call this only on a live instruction. The length comes from the header word that is about to be
// overwritten, and a second call would take 65535 as the length and mark far past the end.
void removeInstruction(Context& c, uint32_t k) {
    const uint32_t pos = positionOf(c, k);
    removeWords(c, pos, pos + countOf(c, k));
}

// removeUnusedBlock and updatePhi end their forward scans at the first live opcode listed here. An
// opcode that ends a block has to be in this list, or those scans run on into the next block.
bool isTerminator(uint32_t opcode) {
    switch (opcode) {
    case spv::OpBranch:
    case spv::OpBranchConditional:
    case spv::OpSwitch:
    case spv::OpKill:
    case spv::OpReturn:
    case spv::OpReturnValue:
    case spv::OpUnreachable: return true;
    default: return false;
    }
}

// Calls f(word position) for every id operand of instruction k, literals skipped.
template <typename F>
void forEachIdOperand(const Context& c, uint32_t k, F&& f) {
    SpirvOperandLayout layout;
    // An opcode without a known layout visits nothing, so its operands are neither checked by run
    // nor released on removal.
    if (spirvOperandLayout(opcodeOf(c, k), layout)) {
        const uint32_t pos = positionOf(c, k);
        spirvForEachOperand(c.words + pos, countOf(c, k), layout, [&](uint32_t w) { f(pos + w); });
    }
}

// Passes the label id itself to f, unlike forEachIdOperand, which passes the word position.
template <typename F>
void forEachLabel(const Context& c, uint32_t k, F&& f) {
    SpirvOperandLayout labels;
    if (spirvLabelLayout(opcodeOf(c, k), labels)) {
        const uint32_t pos = positionOf(c, k);
        spirvForEachOperand(c.words + pos, countOf(c, k), labels, [&](uint32_t w) { f(c.words[pos + w]); });
    }
}

// An id outside the table counts as variable, which blocks folding but raises no error.
Resolution resolutionOf(const Context& c, uint32_t id) {
    return id < c.resolutions.size() ? c.resolutions[id] : variable;
}

// The fold table; every operand with an id is already known to be constant.
Resolution fold(const Context& c, uint32_t k) {
    const uint32_t pos = positionOf(c, k);
    const uint32_t count = countOf(c, k);
    const uint32_t op = opcodeOf(c, k);
    // Words 1 and 2 hold the result type and result id, so the first operands sit in words 3 and
    // 4. A word past the end of the instruction resolves to variable, which keeps short
    // instructions from being folded.
    auto operand = [&](uint32_t w) -> Resolution { return w < count ? resolutionOf(c, c.words[pos + w]) : variable; };
    const Resolution ra = operand(3);
    const Resolution rb = operand(4);
    const uint32_t a = valueOf(ra);
    const uint32_t b = valueOf(rb);
    const int32_t sa = static_cast<int32_t>(a);
    const int32_t sb = static_cast<int32_t>(b);
    const bool unary = stateOf(ra) == SpirvOptimizer::Constant;
    const bool binary = unary && stateOf(rb) == SpirvOptimizer::Constant;
    auto boolean = [](bool v) { return constant(v ? 1u : 0u); };
    switch (op) {
    case spv::OpConstantTrue: return constant(1);
    case spv::OpConstantFalse: return constant(0);
    // Word 3 is a literal here, so ra and rb mean nothing for this opcode and the word is read
    // directly. Only 32-bit integers become constant. Floats and other widths stay variable, and
    // so does what depends on them.
    case spv::OpConstant: {
        const uint32_t type = definitionOf(c, c.words[pos + 1]);
        if (count >= 4 && type != None && opcodeOf(c, type) == spv::OpTypeInt && countOf(c, type) >= 3 &&
            c.words[positionOf(c, type) + 2] == 32) {
            return constant(c.words[pos + 3]);
        }
        return variable;
    }
    case spv::OpBitcast: return unary ? constant(a) : variable;
    case spv::OpLogicalNot: return unary ? boolean(a == 0) : variable;
    case spv::OpNot: return unary ? constant(~a) : variable;
    // Word 3 is the condition, word 4 the value when true and word 5 the value when false. The
    // chosen operand's resolution is passed on whole, state included.
    case spv::OpSelect: {
        if (!unary || count < 6) {
            return variable;
        }
        return a != 0 ? rb : operand(5);
    }
    // Five words means a single value and parent pair, so the phi equals that value. With more
    // pairs the value depends on the path taken and stays variable.
    case spv::OpPhi: return count == 5 ? operand(3) : variable;
    default: break;
    }
    if (!binary) {
        return variable;
    }
    switch (op) {
    // Unsigned arithmetic wraps modulo 2^32, which gives the right bits for signed operands too: 3
    // - 5 becomes 0xFFFFFFFE, or -2 when read as signed.
    case spv::OpIAdd: return constant(a + b);
    case spv::OpISub: return constant(a - b);
    case spv::OpIMul: return constant(a * b);
    // A zero divisor, or the one signed quotient that overflows, is left for the GPU.
    case spv::OpUDiv: return b == 0 ? variable : constant(a / b);
    case spv::OpSDiv:
        if (b == 0 || (sa == INT32_MIN && sb == -1)) {
            return variable;
        }
        // C++ division truncates towards zero, so -7 / 2 folds to -3.
        return constant(static_cast<uint32_t>(sa / sb));
    case spv::OpLogicalEqual: return boolean((a != 0) == (b != 0));
    case spv::OpLogicalNotEqual: return boolean((a != 0) != (b != 0));
    case spv::OpLogicalOr: return boolean(a != 0 || b != 0);
    case spv::OpLogicalAnd: return boolean(a != 0 && b != 0);
    case spv::OpIEqual: return boolean(a == b);
    case spv::OpINotEqual: return boolean(a != b);
    case spv::OpUGreaterThan: return boolean(a > b);
    case spv::OpUGreaterThanEqual: return boolean(a >= b);
    case spv::OpULessThan: return boolean(a < b);
    case spv::OpULessThanEqual: return boolean(a <= b);
    case spv::OpSGreaterThan: return boolean(sa > sb);
    case spv::OpSGreaterThanEqual: return boolean(sa >= sb);
    case spv::OpSLessThan: return boolean(sa < sb);
    case spv::OpSLessThanEqual: return boolean(sa <= sb);
    // The mask keeps the shift amount within 0 to 31, since C++ leaves larger shifts of a 32-bit
    // value undefined. An amount of 33 shifts by 1.
    case spv::OpShiftRightLogical: return constant(a >> (b & 31));
    case spv::OpShiftRightArithmetic: return constant(static_cast<uint32_t>(sa >> (b & 31)));
    case spv::OpShiftLeftLogical: return constant(a << (b & 31));
    case spv::OpBitwiseOr: return constant(a | b);
    case spv::OpBitwiseXor: return constant(a ^ b);
    case spv::OpBitwiseAnd: return constant(a & b);
    default: return variable;
    }
}

struct ThreadTables {
    Context context;
};

// One context per thread lets its vectors keep their capacity from run to run, and threads do not
// share state. The pointers to the module and the output remain set after run returns, and the
// next run replaces them before using them.
thread_local ThreadTables tables;

// The result id is in word 2 when a result type precedes it and in word 1 otherwise. When the
// function returns false, id is left as the caller set it.
bool resultOf(const Context& c, uint32_t k, uint32_t& id) {
    bool hasResult = false;
    bool hasType = false;
    spirvResultAndType(opcodeOf(c, k), hasResult, hasType);
    if (!hasResult) {
        return false;
    }
    id = c.words[positionOf(c, k) + (hasType ? 2 : 1)];
    return true;
}

// Turns a conditional branch with a known condition into OpBranch. The condition and both targets
// are read first because the rewrite overwrites their words.
void foldBranch(Context& c, uint32_t k) {
    const uint32_t pos = positionOf(c, k);
    const uint32_t count = countOf(c, k);
    if (count < 4) {
        return;
    }
    const uint32_t condition = c.words[pos + 1];
    const Resolution r = resolutionOf(c, condition);
    if (stateOf(r) != SpirvOptimizer::Constant) {
        return;
    }
    const uint32_t taken = valueOf(r) != 0 ? c.words[pos + 2] : c.words[pos + 3];
    const uint32_t untaken = valueOf(r) != 0 ? c.words[pos + 3] : c.words[pos + 2];
    const uint32_t end = pos + count;
    SpirvOptimizer::removeUnusedBlock(untaken, c);
    uint32_t jump = pos;
    // A selection merge directly before the branch has no place in front of a plain OpBranch. Its
    // reference to the merge block is dropped, and the new branch is written over the merge
    // instruction, so instruction k - 1 becomes the terminator and k reads as removed.
    if (k > 0 && !isRemoved(c, k - 1) && opcodeOf(c, k - 1) == spv::OpSelectionMerge && countOf(c, k - 1) >= 2) {
        SpirvOptimizer::removeUnusedBlock(c.words[positionOf(c, k - 1) + 1], c);
        jump = positionOf(c, k - 1);
    }
    c.words[jump] = (2u << 16) | spv::OpBranch;
    c.words[jump + 1] = taken;
    // Clears everything up to the old end of the branch, including branch weights if it had them.
    removeWords(c, jump + 2, end);
    c.releaseList.clear();
    c.releaseList.push_back(condition);
    SpirvOptimizer::releaseUses(c, c.releaseList);
}

// Reduces a switch with a known selector to its default target alone. It stays an OpSwitch, so a
// merge instruction in front of it remains valid. With selector 7, cases 3 to A and 7 to B, and
// default D, the edges to A and D are dropped and B becomes the default.
void foldSwitch(Context& c, uint32_t k) {
    const uint32_t pos = positionOf(c, k);
    const uint32_t count = countOf(c, k);
    if (count < 3) {
        return;
    }
    const uint32_t selector = c.words[pos + 1];
    const Resolution r = resolutionOf(c, selector);
    const uint32_t replacement = c.module->defaultSwitchOpConstantInt;
    const uint32_t replacementDefinition = definitionOf(c, replacement);
    if (stateOf(r) != SpirvOptimizer::Constant || replacementDefinition == None) {
        return;
    }
    uint32_t chosen = None;
    // Cases are pairs of a one-word literal and a label. The first match wins, and each other pair
    // gives up one edge, even when its label equals the chosen one.
    for (uint32_t w = 3; w + 1 < count; w += 2) {
        const uint32_t label = c.words[pos + w + 1];
        if (chosen == None && c.words[pos + w] == valueOf(r)) {
            chosen = label;
        } else {
            SpirvOptimizer::removeUnusedBlock(label, c);
        }
    }
    if (chosen != None) {
        SpirvOptimizer::removeUnusedBlock(c.words[pos + 2], c);
    } else {
        chosen = c.words[pos + 2];
    }
    c.words[pos] = (3u << 16) | spv::OpSwitch;
    c.words[pos + 1] = replacement;
    c.words[pos + 2] = chosen;
    removeWords(c, pos + 3, pos + count);
    // The new use of the replacement constant is counted before the old selector is released. If
    // both are the same id with one use, the count goes from 1 to 2 and back to 1, and the
    // definition survives.
    c.instructionOutDegrees[replacementDefinition]++;
    c.releaseList.clear();
    c.releaseList.push_back(selector);
    SpirvOptimizer::releaseUses(c, c.releaseList);
}

} // namespace

// Takes one use away from the definition of each id listed, so an id listed twice loses two. A
// definition left without uses is removed and its own operands are released in turn, with an
// explicit stack instead of recursion. The ids are copied into releaseStack first, so the caller
// must pass a different vector.
void SpirvOptimizer::releaseUses(Context& c, std::vector<uint32_t>& ids) {
    std::vector<uint32_t>& stack = c.releaseStack;
    stack.assign(ids.begin(), ids.end());
    while (!stack.empty()) {
        const uint32_t id = stack.back();
        stack.pop_back();
        const uint32_t k = definitionOf(c, id);
        if (k == None || isRemoved(c, k)) {
            continue;
        }
        if (c.instructionOutDegrees[k] > 0) {
            c.instructionOutDegrees[k]--;
        }
        if (c.instructionOutDegrees[k] > 0) {
            continue;
        }
        // The operands must be collected before the removal wipes the words that hold them.
        forEachIdOperand(c, k, [&](uint32_t w) { stack.push_back(c.words[w]); });
        removeInstruction(c, k);
    }
}

// Drops one incoming edge of the block, and removes the block only when that was the last one. The
// labels its instructions name then lose an edge as well, so a whole chain of blocks can go in one
// call. Callers invoke it once per edge they cut.
void SpirvOptimizer::removeUnusedBlock(uint32_t labelId, Context& c) {
    std::vector<uint32_t>& stack = c.labelStack;
    std::vector<uint32_t>& released = c.blockReleased;
    released.clear();
    stack.clear();
    stack.push_back(labelId);
    const uint32_t n = static_cast<uint32_t>(c.module->instructions.size());
    while (!stack.empty()) {
        const uint32_t label = stack.back();
        stack.pop_back();
        const uint32_t k = definitionOf(c, label);
        // The test for zero keeps the unsigned decrement below from wrapping round.
        if (k == None || isRemoved(c, k) || opcodeOf(c, k) != spv::OpLabel || c.instructionInDegrees[k] == 0) {
            continue;
        }
        if (--c.instructionInDegrees[k] != 0) {
            continue;
        }
        for (uint32_t j = k; j < n; j++) {
            if (isRemoved(c, j)) {
                continue;
            }
            // Opcode, labels and operands are all read before removeInstruction overwrites them,
            // since the terminator test still needs the opcode afterwards.
            const uint32_t op = opcodeOf(c, j);
            forEachLabel(c, j, [&](uint32_t target) { stack.push_back(target); });
            forEachIdOperand(c, j, [&](uint32_t w) { released.push_back(c.words[w]); });
            removeInstruction(c, j);
            if (isTerminator(op)) {
                break;
            }
        }
    }
    // Uses are released once the blocks are gone. Ids defined inside those blocks are then skipped
    // as already removed, and only definitions outside them lose uses.
    if (!released.empty()) {
        releaseUses(c, released);
    }
}

// Drops the pairs whose parent block is gone or no longer branches to the block holding this phi.
// Returns false only when no live label precedes the phi.
bool SpirvOptimizer::updatePhi(uint32_t phiInstructionIndex, Context& c) {
    const uint32_t k = phiInstructionIndex;
    const uint32_t n = static_cast<uint32_t>(c.module->instructions.size());
    uint32_t blockLabel = None;
    for (uint32_t j = k; j-- > 1;) {
        if (!isRemoved(c, j) && opcodeOf(c, j) == spv::OpLabel) {
            blockLabel = c.words[positionOf(c, j) + 1];
            break;
        }
    }
    if (blockLabel == None) {
        fprintf(stderr, "Unable to find a label before OpPhi.\n");
        return false;
    }

    const uint32_t pos = positionOf(c, k);
    const uint32_t count = countOf(c, k);
    uint32_t kept = 0;
    c.phiDropped.clear();
    for (uint32_t w = 3; w + 1 < count; w += 2) {
        const uint32_t value = c.words[pos + w];
        const uint32_t parent = c.words[pos + w + 1];
        bool keep = false;
        const uint32_t parentLabel = definitionOf(c, parent);
        if (parentLabel != None && !isRemoved(c, parentLabel) && opcodeOf(c, parentLabel) == spv::OpLabel) {
            // The first live terminator after the parent's label decides. A branch already folded
            // by foldBranch or foldSwitch names only the target it kept, so the pair for the other
            // path fails here.
            for (uint32_t j = parentLabel; j < n; j++) {
                if (isRemoved(c, j) || !isTerminator(opcodeOf(c, j))) {
                    continue;
                }
                forEachLabel(c, j, [&](uint32_t target) { keep = keep || target == blockLabel; });
                break;
            }
        }
        if (keep) {
            // Kept pairs slide down in place. This is safe because kept never exceeds the number
            // of pairs already read. A phi of 7 words that loses one of its two pairs ends up with
            // 5, the size that fold accepts.
            c.words[pos + 3 + 2 * kept] = value;
            c.words[pos + 4 + 2 * kept] = parent;
            kept++;
        } else {
            c.phiDropped.push_back(value);
        }
    }
    const uint32_t newCount = 3 + 2 * kept;
    if (newCount < count) {
        c.words[pos] = (newCount << 16) | spv::OpPhi;
        removeWords(c, pos + newCount, pos + count);
    }
    if (!c.phiDropped.empty()) {
        releaseUses(c, c.phiDropped);
    }
    return true;
}

// Copies the module into output, patches the specialisation constants, folds if asked, trims the
// phis and compacts. The module itself is not changed, so it can serve further runs with other
// values. On a false return, output may hold a partly edited copy.
bool SpirvOptimizer::run(const SpirvModule& module, const SpirvSpecialization* specializations, uint32_t count,
                         std::vector<uint8_t>& output, bool optimize) {
    Context& c = tables.context;
    c.module = &module;
    c.instructionInDegrees.assign(module.instructionInDegrees.begin(), module.instructionInDegrees.end());
    c.instructionOutDegrees.assign(module.instructionOutDegrees.begin(), module.instructionOutDegrees.end());
    c.resolutions.assign(module.results.size(), 0);
    const uint64_t byteCount = static_cast<uint64_t>(module.wordCount) * 4;
    output.resize(byteCount);
    if (byteCount > 0) {
        memcpy(output.data(), module.words, byteCount);
    }
    // The context works directly in the output buffer, so output must not be resized again until
    // the compaction has finished.
    c.words = reinterpret_cast<uint32_t*>(output.data());
    const uint32_t n = static_cast<uint32_t>(module.instructions.size());
    // A module whose sort never ran (a failed parse) has no degrees to work with.
    if (c.instructionInDegrees.size() != n || c.instructionOutDegrees.size() != n ||
        module.instructionOrder.size() != n) {
        return false;
    }

    for (uint32_t s = 0; s < count; s++) {
        const SpirvSpecialization& spec = specializations[s];
        // Ids the module does not declare are skipped without an error.
        if (spec.constantId >= module.specializations.size() ||
            module.specializations[spec.constantId].constantInstructionIndex == None) {
            continue;
        }
        const SpirvModule::Specialization& entry = module.specializations[spec.constantId];
        const uint32_t k = entry.constantInstructionIndex;
        const uint32_t pos = positionOf(c, k);
        // Only OpSpecConstant can be patched. Listing the same constant twice also fails here,
        // because the first pass has already turned it into OpConstant.
        if (opcodeOf(c, k) != spv::OpSpecConstant) {
            fprintf(stderr, "Optimization error. Can't patch opCode %u.\n", opcodeOf(c, k));
            return false;
        }
        const uint32_t words = countOf(c, k);
        if (words < 4) {
            fprintf(stderr, "Optimization error. Specialization constant has less words than expected.\n");
            return false;
        }
        // Three words are header, type and result id, and the rest is the literal. A 4-word
        // constant takes one value and a 5-word constant takes two.
        if (spec.values.size() != words - 3) {
            fprintf(stderr,
                    "Optimization error. Value count for specialization constant %u differs from the expected size.\n",
                    spec.constantId);
            return false;
        }
        c.words[pos] = (words << 16) | spv::OpConstant;
        for (uint32_t v = 0; v < spec.values.size(); v++) {
            c.words[pos + 3 + v] = spec.values[v];
        }
        // The decoration that tied the constant to its specialisation id goes too, since the
        // constant is no longer a specialisation constant.
        if (entry.decorationInstructionIndex != None && !isRemoved(c, entry.decorationInstructionIndex)) {
            removeInstruction(c, entry.decorationInstructionIndex);
        }
    }

    if (optimize) {
        // The sorted order brings definitions before their uses, so operands are resolved by the
        // time an instruction is reached. Blocks cut by an earlier fold are skipped.
        for (uint32_t k : module.instructionOrder) {
            if (isRemoved(c, k)) {
                continue;
            }
            const uint32_t op = opcodeOf(c, k);
            uint32_t result = None;
            if (resultOf(c, k, result)) {
                if (result >= c.resolutions.size()) {
                    continue;
                }
                Resolution r = variable;
                // Phis are trimmed first, as folded branches may have left a single pair. An
                // operand that is not solved yet only makes the phi variable here and is not an
                // error, unlike for other instructions.
                if (op == spv::OpPhi) {
                    if (!updatePhi(k, c)) {
                        return false;
                    }
                    bool anyVariable = false;
                    const uint32_t pos = positionOf(c, k);
                    const uint32_t words = countOf(c, k);
                    for (uint32_t w = 3; w < words; w += 2) {
                        anyVariable = anyVariable || stateOf(resolutionOf(c, c.words[pos + w])) != Constant;
                    }
                    r = anyVariable ? variable : fold(c, k);
                } else {
                    bool failed = false;
                    bool anyVariable = false;
                    uint32_t unsolved = 0;
                    forEachIdOperand(c, k, [&](uint32_t w) {
                        // The visitor cannot stop the iteration, so the remaining operands are
                        // ignored once the outcome is settled.
                        if (failed || anyVariable) {
                            return;
                        }
                        const uint32_t state = stateOf(resolutionOf(c, c.words[w]));
                        if (state == Unknown) {
                            failed = true;
                            unsolved = c.words[w];
                        } else if (state == Variable) {
                            anyVariable = true;
                        }
                    });
                    if (failed) {
                        fprintf(stderr, "Error in resolution of the operations. Operand %u was not solved.\n",
                                unsolved);
                        return false;
                    }
                    r = anyVariable ? variable : fold(c, k);
                }
                // The folded value is not written into the module. It feeds later folds and the
                // branch and switch decisions, and the instruction disappears only when its last
                // use is released.
                c.resolutions[result] = r;
            } else if (op == spv::OpBranchConditional) {
                foldBranch(c, k);
            } else if (op == spv::OpSwitch) {
                foldSwitch(c, k);
            }
        }

        // Decorations are checked after the walk, when the removals made by folding are known. One
        // left behind would name an id that no longer has a definition.
        for (uint32_t k : module.decorations) {
            if (isRemoved(c, k) || countOf(c, k) < 2) {
                continue;
            }
            const uint32_t target = definitionOf(c, c.words[positionOf(c, k) + 1]);
            if (target != None && isRemoved(c, target)) {
                removeInstruction(c, k);
            }
        }
    }

    // Blocks may have been removed after a phi was visited, so the phis are trimmed again. This
    // pass also runs without optimize.
    for (uint32_t k : module.phis) {
        if (!isRemoved(c, k) && !updatePhi(k, c)) {
            return false;
        }
    }

    // The five header words stay in place. The id bound among them needs no update, because it is
    // only an upper limit and gaps below it are allowed.
    uint32_t out = 5;
    for (uint32_t k = 0; k < n; k++) {
        if (isRemoved(c, k)) {
            continue;
        }
        const uint32_t op = opcodeOf(c, k);
        // Source and name instructions carry debug information only, and a name could refer to an
        // id that was removed.
        if (optimize && (op == spv::OpSource || op == spv::OpName || op == spv::OpMemberName)) {
            continue;
        }
        const uint32_t pos = positionOf(c, k);
        const uint32_t words = countOf(c, k);
        // Source and destination can overlap, hence memmove. Only the current word count is
        // copied, which also drops the marked tails of shortened instructions.
        memmove(c.words + out, c.words + pos, static_cast<size_t>(words) * 4);
        out += words;
    }
    // A module too short to hold a header keeps its original size.
    output.resize(module.wordCount >= 5 ? static_cast<size_t>(out) * 4 : byteCount);
    return true;
}

} // namespace Prism
