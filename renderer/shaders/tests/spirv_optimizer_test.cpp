// The specialiser on small hand-written modules: constant patching, the fold table, branch, switch
// and phi folding, and the outputs passing the validator.
#include "prism/spirv_optimizer.hpp"

#include <gtest/gtest.h>
#include <spirv/unified1/spirv.hpp>

#include "spirv_test_helpers.hpp"

namespace Prism::test {
namespace {

// The tests lean on exact details of this text. The one OpName, the one OpSource and the three
// OpDecorate lines are counted by PatchingWithoutOptimisation, so adding one here changes its
// expected numbers. Both spec constants default to 0. The text stops before the first function so
// that a test can append more types and constants.
const char* const Preamble = R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Fragment %main "main" %out
OpExecutionMode %main OriginUpperLeft
OpSource GLSL 450
OpName %main "main"
OpDecorate %out Location 0
OpDecorate %sa SpecId 0
OpDecorate %sb SpecId 1
%void = OpTypeVoid
%fn = OpTypeFunction %void
%uint = OpTypeInt 32 0
%int = OpTypeInt 32 1
%bool = OpTypeBool
%float = OpTypeFloat 32
%ptr = OpTypePointer Output %float
%out = OpVariable %ptr Output
%c0 = OpConstant %uint 0
%c1 = OpConstant %uint 1
%c3 = OpConstant %uint 3
%f1 = OpConstant %float 1
%f2 = OpConstant %float 2
%f3 = OpConstant %float 3
%sa = OpSpecConstant %uint 0
%sb = OpSpecConstant %uint 0
)";

struct Outcome {
    bool ok = false;
    std::vector<uint32_t> words;
    std::string errors;
};

// Standard error is captured across both parsing and specialising, so errors holds whatever either
// of them printed. The capture has to be ended before the checks, which use the collected text as
// their message.
Outcome specialize(const std::string& text, std::vector<SpirvSpecialization> specs, bool optimize = true) {
    const std::vector<uint32_t> input = assemble(text);
    SpirvModule module;
    testing::internal::CaptureStderr();
    // parse takes its size in bytes, hence four per word.
    const bool parsed = module.parse(input.data(), input.size() * 4);
    Outcome run;
    std::vector<uint8_t> out;
    // When parsing fails, the short circuit skips the run and ok stays false.
    run.ok = parsed && SpirvOptimizer::run(module, specs.data(), static_cast<uint32_t>(specs.size()), out, optimize);
    run.errors = testing::internal::GetCapturedStderr();
    // A module that does not parse fails the test here, even when the caller expects ok to be
    // false, so a typing error in the SPIR-V cannot pass for the expected failure.
    EXPECT_TRUE(parsed) << run.errors;
    run.words = toWords(out);
    return run;
}

SpirvSpecialization spec(uint32_t id, uint32_t value) { return {id, {value}}; }

// The stored value of the module's one OpPhi when a single pair is left: 1, 2 or 3 for %f1..%f3;
// 0 while more pairs remain.
float phiResult(const std::vector<uint32_t>& words) {
    const std::vector<uint32_t> phis = findOpcode(words, spv::OpPhi);
    // An OpPhi is three words (opcode, type, result) plus two for each value and parent pair: five
    // words with one pair, seven with two. A missing phi or more than one also gives 0.
    if (phis.size() != 1 || (words[phis[0]] >> 16) != 5) {
        return 0.0f;
    }
    uint32_t bits = 0;
    // -1 marks a remaining value that is no 32-bit OpConstant; no test expects it, so it shows up
    // as a mismatch.
    if (!constantValue(words, words[phis[0] + 3], bits)) {
        return -1.0f;
    }
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// if (cond) phi = 1.0 else phi = 2.0, with `cond` computed by `body` from %sa and %sb.
std::string branchModule(const std::string& body, const std::string& declarations = "") {
    // The body must define %cond. Declarations go between the preamble and the function because
    // types and constants belong to module scope. Both sides are empty, so the phi's constant is
    // the only trace of which one was taken.
    return std::string(Preamble) + declarations + R"(
%main = OpFunction %void None %fn
%entry = OpLabel
)" + body + R"(
OpSelectionMerge %merge None
OpBranchConditional %cond %t %f
%t = OpLabel
OpBranch %merge
%f = OpLabel
OpBranch %merge
%merge = OpLabel
%v = OpPhi %float %f1 %t %f2 %f
OpStore %out %v
OpReturn
OpFunctionEnd
)";
}

TEST(SpirvOptimizerTest, FoldTableDecidesTheBranch) {
    struct Case {
        const char* body;
        uint32_t a, b;
        float expected; // 1 true side kept, 2 false side kept, 0 left unfolded
    };
    // Results wrap to 32 bits: 0xFFFFFFFF + 1 and 0x10000 * 0x10000 both give 0. The signed
    // division is -10 / -3, truncated to 3. The arithmetic shift by 31 spreads the sign bit to
    // 0xFFFFFFFF, which is not 1, while the logical shift expects its count of 63 to act as 31,
    // giving 1.
    const Case cases[] = {
        {"%cond = OpSGreaterThan %bool %sa %sb", 5, 3, 1},
        {"%cond = OpSGreaterThan %bool %sa %sb", 3, 5, 2},
        // All ones against one: greater unsigned, less signed.
        {"%cond = OpUGreaterThan %bool %sa %sb", 0xFFFFFFFFu, 1, 1},
        {"%cond = OpSLessThan %bool %sa %sb", 0xFFFFFFFFu, 1, 1},
        {"%x = OpIAdd %uint %sa %sb\n%cond = OpIEqual %bool %x %c0", 0xFFFFFFFFu, 1, 1},
        {"%x = OpIMul %uint %sa %sb\n%cond = OpIEqual %bool %x %c0", 0x10000u, 0x10000u, 1},
        {"%x = OpISub %uint %sa %sb\n%cond = OpINotEqual %bool %x %c1", 4, 3, 2},
        {"%x = OpUDiv %uint %sa %sb\n%cond = OpIEqual %bool %x %c3", 10, 3, 1},
        {"%x = OpSDiv %uint %sa %sb\n%cond = OpIEqual %bool %x %c3", 0xFFFFFFF6u, 0xFFFFFFFDu, 1},
        {"%x = OpShiftRightArithmetic %uint %sa %sb\n%cond = OpIEqual %bool %x %c1", 0x80000000u, 31, 2},
        {"%x = OpShiftRightLogical %uint %sa %sb\n%cond = OpIEqual %bool %x %c1", 0x80000000u, 63, 1},
        {"%x = OpBitwiseXor %uint %sa %sb\n%y = OpBitwiseAnd %uint %x %c3\n%cond = OpIEqual %bool %y %c3", 5, 6, 1},
        {"%x = OpNot %uint %sa\n%cond = OpIEqual %bool %x %sb", 0, 0xFFFFFFFFu, 1},
        {"%p = OpIEqual %bool %sa %c1\n%q = OpIEqual %bool %sb %c1\n%cond = OpLogicalAnd %bool %p %q", 1, 0, 2},
        {"%p = OpIEqual %bool %sa %c1\n%q = OpIEqual %bool %sb %c1\n%cond = OpLogicalOr %bool %p %q", 1, 0, 1},
        {"%p = OpIEqual %bool %sa %c1\n%cond = OpLogicalNot %bool %p", 1, 0, 2},
        {"%p = OpIEqual %bool %sa %c1\n%x = OpSelect %uint %p %c3 %c0\n%cond = OpIEqual %bool %x %c3", 1, 0, 1},
        // Division by zero and the overflowing quotient stay for the GPU.
        {"%x = OpUDiv %uint %sa %sb\n%cond = OpIEqual %bool %x %c0", 7, 0, 0},
        {"%x = OpSDiv %uint %sa %sb\n%cond = OpIEqual %bool %x %c0", 0x80000000u, 0xFFFFFFFFu, 0},
        // Floating-point work stays variable.
        {"%x = OpConvertUToF %float %sa\n%cond = OpFOrdEqual %bool %x %f1", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.body) + " a=" + std::to_string(c.a) + " b=" + std::to_string(c.b));
        const Outcome run = specialize(branchModule(c.body), {spec(0, c.a), spec(1, c.b)});
        ASSERT_TRUE(run.ok) << run.errors;
        EXPECT_EQ(validate(run.words), "");
        EXPECT_EQ(phiResult(run.words), c.expected);
        // An unfolded case must still have its branch; a folded one must have none, so a phi cut
        // down beside a surviving branch would be caught.
        EXPECT_EQ(countOpcode(run.words, spv::OpBranchConditional), c.expected == 0 ? 1u : 0u);
        // Both constants were given values, so none may stay specialisable, even where the branch
        // was left for the GPU.
        EXPECT_EQ(countOpcode(run.words, spv::OpSpecConstant), 0u);
    }
}

// 1 + 2 equals %c3, so the true side is taken and only the label of %f goes: three of the four
// remain, the merge block staying separate although it has a single way in.
TEST(SpirvOptimizerTest, TakenBranchKeepsTheMergeBlockAndDropsDeadValues) {
    const Outcome run =
        specialize(branchModule("%x = OpIAdd %uint %sa %sb\n%cond = OpIEqual %bool %x %c3"), {spec(0, 1), spec(1, 2)});
    ASSERT_TRUE(run.ok) << run.errors;
    EXPECT_EQ(phiResult(run.words), 1.0f);
    // The comparison and the addition had only the branch as user; the dead block's label is gone.
    EXPECT_EQ(countOpcode(run.words, spv::OpIEqual), 0u);
    EXPECT_EQ(countOpcode(run.words, spv::OpIAdd), 0u);
    // The merge instruction has to go together with the branch, since SPIR-V allows it only
    // directly before a conditional branch or a switch.
    EXPECT_EQ(countOpcode(run.words, spv::OpSelectionMerge), 0u);
    EXPECT_EQ(countOpcode(run.words, spv::OpLabel), 3u); // entry, true side, merge
    EXPECT_EQ(countOpcode(run.words, spv::OpName), 0u);
    EXPECT_EQ(countOpcode(run.words, spv::OpSource), 0u);
    EXPECT_EQ(validate(run.words), "");
}

TEST(SpirvOptimizerTest, SwitchOnAConstantJumpsToItsCaseOrDefault) {
    const std::string text = std::string(Preamble) + R"(
%main = OpFunction %void None %fn
%entry = OpLabel
%sel = OpBitwiseAnd %uint %sa %c3
OpSelectionMerge %merge None
OpSwitch %sel %def 0 %a 1 %b
%a = OpLabel
OpBranch %merge
%b = OpLabel
OpBranch %merge
%def = OpLabel
OpBranch %merge
%merge = OpLabel
%v = OpPhi %float %f1 %a %f2 %b %f3 %def
OpStore %out %v
OpReturn
OpFunctionEnd
)";
    // The selector is the value masked with 3: 4 gives 0 and picks %a, 5 gives 1 and picks %b, and
    // 7 gives 3, which has no case and falls to %def.
    for (auto [value, expected] : {std::pair{4u, 1.0f}, {5u, 2.0f}, {7u, 3.0f}}) {
        SCOPED_TRACE(value);
        const Outcome run = specialize(text, {spec(0, value)});
        ASSERT_TRUE(run.ok) << run.errors;
        EXPECT_EQ(validate(run.words), "");
        EXPECT_EQ(phiResult(run.words), expected);
        const std::vector<uint32_t> switches = findOpcode(run.words, spv::OpSwitch);
        ASSERT_EQ(switches.size(), 1u);
        // The switch is kept but reduced to opcode, selector and default target, which makes three
        // words; each literal and label pair would add two more.
        EXPECT_EQ(run.words[switches[0]] >> 16, 3u);
        EXPECT_EQ(countOpcode(run.words, spv::OpLabel), 3u);
        // The selector is a constant by now, so the mask that computed it has no user left.
        EXPECT_EQ(countOpcode(run.words, spv::OpBitwiseAnd), 0u);
    }
}

TEST(SpirvOptimizerTest, PhiLeftWithOnePairFoldsTheBranchesOnIt) {
    // The first selection picks 3 or 0; a second branch tests that value.
    const std::string text = std::string(Preamble) + R"(
%main = OpFunction %void None %fn
%entry = OpLabel
%cond = OpIEqual %bool %sa %c1
OpSelectionMerge %m1 None
OpBranchConditional %cond %t %f
%t = OpLabel
OpBranch %m1
%f = OpLabel
OpBranch %m1
%m1 = OpLabel
%p = OpPhi %uint %c3 %t %c0 %f
%again = OpIEqual %bool %p %c3
OpSelectionMerge %m2 None
OpBranchConditional %again %t2 %f2b
%t2 = OpLabel
OpBranch %m2
%f2b = OpLabel
OpBranch %m2
%m2 = OpLabel
%v = OpPhi %float %f1 %t2 %f2 %f2b
OpStore %out %v
OpReturn
OpFunctionEnd
)";
    // With 1 the first phi is left with 3, so %again is true and the result 1.0. With 0 it is left
    // with 0, so %again is false and the result 2.0. The second branch can only be decided after
    // the first has reduced that phi to one pair.
    for (auto [value, expected] : {std::pair{1u, 1.0f}, {0u, 2.0f}}) {
        const Outcome run = specialize(text, {spec(0, value)});
        ASSERT_TRUE(run.ok) << run.errors;
        EXPECT_EQ(validate(run.words), "");
        EXPECT_EQ(countOpcode(run.words, spv::OpBranchConditional), 0u);
        // The first phi went with its only user; the second kept the side the first one chose.
        EXPECT_EQ(countOpcode(run.words, spv::OpPhi), 1u);
        EXPECT_EQ(phiResult(run.words), expected);
    }
}

TEST(SpirvOptimizerTest, PatchingWithoutOptimisation) {
    const std::string text = branchModule("%cond = OpSGreaterThan %bool %sa %sb");
    // Id 9 is not in the module and is skipped.
    const Outcome run = specialize(text, {spec(0, 5), spec(9, 1)}, false);
    ASSERT_TRUE(run.ok) << run.errors;
    EXPECT_EQ(validate(run.words), "");
    // The patched constant lost its SpecId; the other keeps it. Names, source and branches stay.
    EXPECT_EQ(countOpcode(run.words, spv::OpSpecConstant), 1u);
    // Of the three decorations, the output's Location and the SpecId of %sb are left.
    EXPECT_EQ(countOpcode(run.words, spv::OpDecorate), 2u);
    EXPECT_EQ(countOpcode(run.words, spv::OpName), 1u);
    EXPECT_EQ(countOpcode(run.words, spv::OpSource), 1u);
    EXPECT_EQ(countOpcode(run.words, spv::OpBranchConditional), 1u);
}

TEST(SpirvOptimizerTest, WrongValueCountFailsNamingTheId) {
    // Id 1 is a single 32-bit word but receives two values. The comparison below covers all of the
    // captured standard error, so one extra line of output would fail it as well.
    const Outcome run = specialize(branchModule("%cond = OpSGreaterThan %bool %sa %sb"), {{1, {1, 2}}});
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.errors,
              "Optimization error. Value count for specialization constant 1 differs from the expected size.\n");
}

TEST(SpirvOptimizerTest, WideIntegersStayVariable) {
    std::string text =
        branchModule("%cond = OpIEqual %bool %big %big", "%ulong = OpTypeInt 64 0\n%big = OpConstant %ulong 5\n");
    // 19 is the length of the text searched for, so the new line lands right after it. The 64-bit
    // type needs the Int64 capability, and capabilities must come before everything else in a
    // module.
    text.insert(text.find("OpCapability Shader") + 19, "\nOpCapability Int64");
    const Outcome run = specialize(text, {spec(0, 5)});
    ASSERT_TRUE(run.ok) << run.errors;
    EXPECT_EQ(validate(run.words), "");
    EXPECT_EQ(countOpcode(run.words, spv::OpBranchConditional), 1u);
    // Zero here goes with a phi that still has both of its pairs.
    EXPECT_EQ(phiResult(run.words), 0.0f);
}

} // namespace
} // namespace Prism::test
