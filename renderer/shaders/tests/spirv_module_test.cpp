// The module index: header checks, refused opcodes and malformed instructions, the specialisation
// table and the dependency order.
#include "prism/spirv_module.hpp"

#include <gtest/gtest.h>
#include <spirv/unified1/spirv.hpp>

#include "spirv_test_helpers.hpp"

namespace Prism::test {
namespace {

// Feeds SpirvModule::parse small modules, assembled from text or written as raw words, and checks
// the tables it leaves. Those tables refer to one another by index: results maps an id to an
// instruction, an instruction holds the offset of its first word, and None marks an empty entry.
// Preamble opens the assembled modules and takes instruction numbers 0 to 3, which later tests
// count from, so adding a line to it shifts their numbers. It names %main, so each source has to
// define that function.
const char* const Preamble = R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Fragment %main "main"
OpExecutionMode %main OriginUpperLeft
)";

// Wraps module.parse, which takes a size in bytes, and hands back what it wrote to stderr. The
// capture is taken even without an errors pointer, to keep expected messages out of the test
// output, and must be ended before the next one starts.
bool parse(SpirvModule& module, const std::vector<uint32_t>& words, std::string* errors = nullptr) {
    testing::internal::CaptureStderr();
    const bool ok = module.parse(words.data(), words.size() * 4);
    const std::string text = testing::internal::GetCapturedStderr();
    if (errors != nullptr) {
        *errors = text;
    }
    return ok;
}

TEST(SpirvModuleTest, HeaderChecks) {
    SpirvModule module;
    std::string errors;
    // Magic number, version, generator, id bound and schema; a bound of 1 leaves no usable id.
    std::vector<uint32_t> header = {0x07230203u, 0x10000u, 0, 1, 0};
    EXPECT_FALSE(parse(module, {header.begin(), header.begin() + 4}, &errors));
    EXPECT_EQ(errors, "Not enough words in SPIR-V.\n");
    EXPECT_TRUE(parse(module, header));
    EXPECT_TRUE(module.instructionOrder.empty());

    // The magic number with its bytes reversed: a module of the other byte order is refused, not
    // converted.
    header[0] = 0x03022307u;
    EXPECT_FALSE(parse(module, header, &errors));
    EXPECT_EQ(errors, "Invalid SPIR-V Magic Number on header.\n");
    header[0] = 0x07230203u;
    // The limit is inclusive: 0x10600 (version 1.6) passes and the next number up fails. The magic
    // number is put back first so that only the version varies.
    header[1] = 0x10600u;
    EXPECT_TRUE(parse(module, header));
    header[1] = 0x10601u;
    EXPECT_FALSE(parse(module, header, &errors));
    EXPECT_EQ(errors, "SPIR-V Version is too new for the library. Max version for the library is 0x10600.\n");
}

TEST(SpirvModuleTest, RefusesMalformedAndUnsupportedInput) {
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        const char* message;
    };
    const uint32_t magic = 0x07230203u;
    const std::vector<uint32_t> specTrue = assemble(std::string(Preamble) + R"(
%bool = OpTypeBool
%t = OpSpecConstantTrue %bool
%void = OpTypeVoid
%fn = OpTypeFunction %void
%main = OpFunction %void None %fn
%l = OpLabel
OpReturn
OpFunctionEnd
)");
    // The selector is loaded from a variable and the switch has no cases, which leaves the module
    // without an integer OpConstant for the parser to find.
    const std::vector<uint32_t> switchWithoutConstant = assemble(std::string(Preamble) + R"(
%void = OpTypeVoid
%fn = OpTypeFunction %void
%uint = OpTypeInt 32 0
%ptr = OpTypePointer Function %uint
%main = OpFunction %void None %fn
%l = OpLabel
%var = OpVariable %ptr Function
%sel = OpLoad %uint %var
OpSelectionMerge %m None
OpSwitch %sel %m
%m = OpLabel
OpReturn
OpFunctionEnd
)");
    // An instruction's first word holds its length in the high 16 bits and its opcode in the low
    // 16. So 0x00000011 has length 0, which would never advance a reader, and (4u << 16) |
    // OpCapability claims four words where two remain. Ids must lie below the bound: 9 is refused
    // under a bound of 4. The huge bound and SpecId would otherwise size tables by their value.
    const Case cases[] = {
        {"word count 0", {magic, 0x10000u, 0, 4, 0, 0x00000011u}, "has a word count of 0"},
        {"runs past the end", {magic, 0x10000u, 0, 4, 0, (4u << 16) | spv::OpCapability, 1}, "runs past the end"},
        {"result id above the bound",
         {magic, 0x10000u, 0, 4, 0, (2u << 16) | spv::OpTypeVoid, 9},
         "SPIR-V Parsing error. Invalid Result ID: 9.\n"},
        {"absurd id bound", {magic, 0x10000u, 0, 0xFFFFFFF0u, 0}, "Id bound 4294967280 is too large"},
        {"absurd SpecId",
         {magic, 0x10000u, 0, 4, 0, (4u << 16) | spv::OpDecorate, 1, spv::DecorationSpecId, 0x7FFFFFFFu,
          (2u << 16) | spv::OpTypeBool, 1},
         "Invalid SpecId 2147483647"},
        {"spec constant true", specTrue, "OpSpecConstantTrue is not supported yet.\n"},
        {"switch without an integer constant", switchWithoutConstant, "Unable to find an OpConstantInt"},
        {"unknown opcode", {magic, 0x10000u, 0, 4, 0, (1u << 16) | 0x7777u}, "Unknown is not supported yet.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new module for each case, so nothing indexed by an earlier one can affect the result.
        SpirvModule module;
        std::string errors;
        EXPECT_FALSE(parse(module, c.words, &errors));
        if (c.message != nullptr) {
            EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        } else {
            EXPECT_FALSE(errors.empty());
        }
    }
}

TEST(SpirvModuleTest, SpecializationTableAndDefaultSwitchConstant) {
    const std::vector<uint32_t> words = assemble(std::string(Preamble) + R"(
OpDecorate %s7 SpecId 7
OpDecorate %s2 SpecId 2
%void = OpTypeVoid
%fn = OpTypeFunction %void
%float = OpTypeFloat 32
%f = OpConstant %float 1
%uint = OpTypeInt 32 0
%c9 = OpConstant %uint 9
%c4 = OpConstant %uint 4
%s7 = OpSpecConstant %uint 0
%s2 = OpSpecConstant %uint 0
%main = OpFunction %void None %fn
%l = OpLabel
%x = OpIAdd %uint %s7 %s2
OpSelectionMerge %m None
OpSwitch %x %m 1 %a
%a = OpLabel
OpBranch %m
%m = OpLabel
OpReturn
OpFunctionEnd
)");
    SpirvModule module;
    ASSERT_TRUE(parse(module, words));
    // The table is indexed by SpecId and reaches the highest one used, 7, hence eight entries; the
    // gaps keep None in both fields.
    ASSERT_EQ(module.specializations.size(), 8u);
    for (uint32_t id : {0u, 1u, 3u, 4u, 5u, 6u}) {
        EXPECT_EQ(module.specializations[id].constantInstructionIndex, SpirvModule::None);
        EXPECT_EQ(module.specializations[id].decorationInstructionIndex, SpirvModule::None);
    }
    // The SpecId decorations are instructions 4 and 5; the constants follow the types.
    EXPECT_EQ(module.specializations[7].decorationInstructionIndex, 4u);
    EXPECT_EQ(module.specializations[2].decorationInstructionIndex, 5u);
    const uint32_t s7 = module.specializations[7].constantInstructionIndex;
    EXPECT_EQ(words[module.instructions[s7].wordIndex] & 0xFFFFu, static_cast<uint32_t>(spv::OpSpecConstant));
    EXPECT_EQ(module.decorations, (std::vector<uint32_t>{4, 5}));
    // The first integer constant, not the float one before it.
    const uint32_t def = module.results[module.defaultSwitchOpConstantInt];
    // OpConstant's words are opcode, type, result id and value, so offset 3 reads the value: 9
    // from %c9, not 4 from %c4.
    EXPECT_EQ(words[module.instructions[def].wordIndex + 3], 9u);
}

TEST(SpirvModuleTest, OrderPutsDefinitionsFirstAndKeepsModuleOrderWithinALevel) {
    const std::vector<uint32_t> words = assemble(std::string(Preamble) + R"(
%void = OpTypeVoid
%uint = OpTypeInt 32 0
%a = OpConstant %uint 1
%b = OpConstant %uint 2
%fn = OpTypeFunction %void
%main = OpFunction %void None %fn
%l = OpLabel
%x = OpIAdd %uint %a %b
%y = OpIAdd %uint %b %a
%z = OpIAdd %uint %x %y
OpReturn
OpFunctionEnd
)");
    SpirvModule module;
    ASSERT_TRUE(parse(module, words));
    // Inverse of instructionOrder: position[k] is the place of instruction k in the sorted order.
    std::vector<uint32_t> position(module.instructions.size());
    for (uint32_t i = 0; i < module.instructionOrder.size(); i++) {
        position[module.instructionOrder[i]] = i;
    }
    // Every edge goes forward in the order.
    for (uint32_t k = 0; k < module.instructions.size(); k++) {
        // An instruction's users form a linked list inside the shared adjacentList array, chained
        // by nextListIndex and ended by None.
        for (uint32_t e = module.instructions[k].adjacentListIndex; e != SpirvModule::None;
             e = module.adjacentList[e].nextListIndex) {
            EXPECT_LT(position[k], position[module.adjacentList[e].instructionIndex]);
        }
    }
    // OpEntryPoint (instruction 2) names %main, defined later: it comes after it.
    const uint32_t mainIndex = module.results[words[module.instructions[2].wordIndex + 2]];
    EXPECT_GT(position[2], position[mainIndex]);
    // %x and %y depend on the same constants: same level, module order kept.
    const uint32_t x = module.results[words[module.instructions[mainIndex + 2].wordIndex + 2]];
    // x is the instruction number of %x, so x + 1 is %y and x + 2 is %z.
    EXPECT_EQ(position[x] + 1, position[x + 1]);
    EXPECT_EQ(module.instructionOutDegrees[x], 1u);
    EXPECT_EQ(module.instructionInDegrees[x + 2], 3u); // type and two operands
}

// %i takes %next as an operand and %next is computed from %i. That cycle leaves no order with
// definitions first, so parse refuses the module although such a loop is legal SPIR-V.
TEST(SpirvModuleTest, LoopCarriedPhiFailsTheSort) {
    const std::vector<uint32_t> words = assemble(std::string(Preamble) + R"(
%void = OpTypeVoid
%fn = OpTypeFunction %void
%uint = OpTypeInt 32 0
%bool = OpTypeBool
%c0 = OpConstant %uint 0
%c1 = OpConstant %uint 1
%c8 = OpConstant %uint 8
%main = OpFunction %void None %fn
%entry = OpLabel
OpBranch %header
%header = OpLabel
%i = OpPhi %uint %c0 %entry %next %body
OpLoopMerge %exit %body None
%cond = OpULessThan %bool %i %c8
OpBranchConditional %cond %body %exit
%body = OpLabel
%next = OpIAdd %uint %i %c1
OpBranch %header
%exit = OpLabel
OpReturn
OpFunctionEnd
)");
    SpirvModule module;
    std::string errors;
    EXPECT_FALSE(parse(module, words, &errors));
    EXPECT_NE(errors.find("Sorting shader failed"), std::string::npos);
}

} // namespace
} // namespace Prism::test
