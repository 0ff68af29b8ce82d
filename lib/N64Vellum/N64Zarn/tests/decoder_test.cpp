/*
 * Checks the decoder against hand-assembled words with known answers, without an external tool.
 * Each Instruction is built from a word, its address and a DecoderConfig, then queried for its id,
 * text, fields, target or written register. The configuration decides whether a pseudo form is
 * reported: 0x00a01025 is "or" in the first test and "move" in the second.
 */
#include <gtest/gtest.h>

#include "n64zarn/mips_decoder.hpp"

using namespace N64Zarn::mips;

TEST(Decoder, ModConfigurationReportsBNeguNopButNotTheOtherPseudoForms) {
    DecoderConfig c = mod_decoder_config();
    // Branch offsets count words from the delay slot: offset 3 at 0x80000000 gives 0x80000004 + 12
    // = 0x80000010.
    struct Case {
        uint32_t word;
        InstrId id;
        const char* text;
    } cases[] = {
        {0x00000000, InstrId::nop, "nop"},
        {0x10000003, InstrId::b, "b\t0x80000010"},
        {0x00051023, InstrId::negu, "negu\t$2,$5"},
        {0x00a01025, InstrId::or_, "or\t$2,$5,$0"},             // move
        {0x00a01027, InstrId::nor, "nor\t$2,$5,$0"},            // not
        {0x10a00003, InstrId::beq, "beq\t$5,$0,0x80000010"},    // beqz
        {0x14a00003, InstrId::bne, "bne\t$5,$0,0x80000010"},    // bnez
        {0x04110003, InstrId::bgezal, "bgezal\t$0,0x80000010"}, // bal
        {0x00041080, InstrId::sll, "sll\t$2,$4,0x2"},
    };
    for (const auto& k : cases) {
        Instruction ins(k.word, 0x80000000, c);
        EXPECT_EQ(ins.id(), k.id) << std::hex << k.word;
        EXPECT_EQ(ins.disassemble(), k.text);
    }
}

TEST(Decoder, OtherPseudoFormsWhenConfigured) {
    DecoderConfig c{};
    c.move = c.not_ = c.beqz = c.bnez = c.bal = true;
    EXPECT_EQ(Instruction(0x00a01025, 0, c).disassemble(), "move\t$2,$5");
    EXPECT_EQ(Instruction(0x00a01027, 0, c).disassemble(), "not\t$2,$5");
    EXPECT_EQ(Instruction(0x10a00003, 0, c).id(), InstrId::beqz);
    EXPECT_EQ(Instruction(0x14a00003, 0, c).id(), InstrId::bnez);
    EXPECT_EQ(Instruction(0x04110003, 0, c).id(), InstrId::bal);
}

TEST(Decoder, TargetsFieldsAndWrittenRegisters) {
    DecoderConfig c = mod_decoder_config();
    // Offset 0xffff is -1, so the target is 0x80001004 - 4.
    Instruction back(0x1000ffff, 0x80001000, c); // b to itself
    EXPECT_TRUE(back.is_branch());
    EXPECT_EQ(back.branch_target(), 0x80001000u);
    // The top four address bits come from the delay slot at 0x90000000, not from the jump's own
    // address; index 0x10 shifted left by two adds 0x40.
    Instruction jal(0x0c000010, 0x8ffffffc, c); // region of the delay slot
    EXPECT_TRUE(jal.is_jump());
    EXPECT_FALSE(jal.is_branch());
    EXPECT_EQ(jal.branch_target(), 0x90000040u);

    Instruction lw(0x8fa40010, 0, c); // lw $4,16($29)
    EXPECT_EQ(lw.rs(), 29);
    EXPECT_EQ(lw.rt(), 4);
    EXPECT_EQ(lw.imm16(), 0x10);
    EXPECT_TRUE(lw.writes_rt());
    EXPECT_FALSE(lw.writes_rd());
    // The argument replaces the immediate's text, leaving the base register in place.
    EXPECT_EQ(lw.disassemble("%lo(sym)"), "lw\t$4,%lo(sym)($29)");
    EXPECT_FALSE(Instruction(0xafa40010, 0, c).writes_rt()); // sw
    EXPECT_TRUE(Instruction(0x00851021, 0, c).writes_rd());  // addu
    EXPECT_TRUE(Instruction(0x0040f809, 0, c).writes_rd());  // jalr
    // This word and the next share an opcode and differ only in the rs field (4 and 0), so the
    // opcode alone cannot tell whether rt is written.
    EXPECT_FALSE(Instruction(0x44846000, 0, c).writes_rt()); // mtc1
    EXPECT_TRUE(Instruction(0x44046000, 0, c).writes_rt());  // mfc1
    EXPECT_FALSE(Instruction(0x7c000000, 0, c).valid());
}
