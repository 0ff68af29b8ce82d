/*
 * Checks the instruction rule tables by feeding them raw MIPS words. A word is decoded with the
 * mod decoder settings, reduced to its unique id, and that id is looked up in the unary, binary,
 * branch or store table, where a null result means no rule. Other checks walk the built tables
 * directly to pin their sizes, their ids and the text forms of the binary operations.
 */
#include <gtest/gtest.h>

#include <set>

#include "n64zarn/mips_decoder.hpp"
#include "n64zarn/rules.hpp"

using namespace N64Zarn;
using mips::DecoderConfig;
using mips::Instruction;

namespace {
uint32_t id_of(uint32_t word) { return Instruction(word, 0x80000000, mips::mod_decoder_config()).unique_id(); }
} // namespace

TEST(Rules, TableSizesAndNoIdInTwoTables) {
    const auto& r = build_instruction_rules();
    // The sizes are exact, so adding or removing a rule means changing its count here and in the
    // sum below.
    EXPECT_EQ(r.unary.size(), 35u);
    EXPECT_EQ(r.binary.size(), 92u);
    EXPECT_EQ(r.branch.size(), 20u);
    EXPECT_EQ(r.store.size(), 10u);
    std::set<uint32_t> ids;
    for (const auto& [id, rule] : r.unary) ids.insert(id);
    for (const auto& [id, rule] : r.binary) ids.insert(id);
    for (const auto& [id, rule] : r.branch) ids.insert(id);
    for (const auto& [id, rule] : r.store) ids.insert(id);
    // The set drops duplicates: 35 + 92 + 20 + 10 = 157 ids remain only if no id occurs in two
    // tables. One shared id would leave 156.
    EXPECT_EQ(ids.size(), 35u + 92u + 20u + 10u);
    // No rule uses the spare kinds.
    for (const auto& [id, rule] : r.binary) {
        EXPECT_NE(rule.op, BinaryKind::SpareBinary);
        for (OperandKind k : {rule.dest, rule.srcs[0], rule.srcs[1]})
            EXPECT_TRUE(k != OperandKind::FdSpare && k != OperandKind::FsSpare && k != OperandKind::FtSpare);
    }
}

TEST(Rules, DecodedWordsFindTheirRule) {
    // addiu $0,$4,1: kept as it is, r0 included.
    const auto* addiu = find_binary_rule(id_of(0x24800001));
    // ASSERT ends the test on a null pointer, before the lines below read through it.
    ASSERT_NE(addiu, nullptr);
    EXPECT_EQ(addiu->op, BinaryKind::Add32);
    EXPECT_EQ(addiu->dest, OperandKind::Rt);
    // negu $2,$5 shares subu's rule.
    ASSERT_EQ(Instruction(0x00051023, 0, mips::mod_decoder_config()).id(), mips::InstrId::negu);
    const auto* negu = find_binary_rule(id_of(0x00051023));
    const auto* subu = find_binary_rule(id_of(0x00851023));
    ASSERT_TRUE(negu && subu);
    EXPECT_EQ(negu->op, BinaryKind::Sub32);
    // negu carries register 0 in its rs field, so subu's operands already give 0 - $5 and no
    // separate rule is needed.
    EXPECT_EQ(negu->srcs, subu->srcs);
    // or $2,$5,$0 (a move) arrives as or.
    const auto* move = find_binary_rule(id_of(0x00a01025));
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->op, BinaryKind::Or);
    // c.un.d holds for unordered inputs alone: no ordered relation, the unordered bit.
    const auto* un = find_binary_rule(id_of(0x46220031));
    ASSERT_NE(un, nullptr);
    EXPECT_EQ(un->op, BinaryKind::ConstFalse);
    EXPECT_TRUE(un->or_unordered);
    EXPECT_EQ(un->dest, OperandKind::FpuCond);
    // srav shifts the signed value by the low five bits of rs.
    const auto* srav = find_binary_rule(id_of(0x00a41007));
    ASSERT_NE(srav, nullptr);
    EXPECT_EQ(srav->src_transforms[0], UnaryKind::AsSigned64);
    // A shift count of 33 in rs therefore acts as 33 & 31 = 1.
    EXPECT_EQ(srav->src_transforms[1], UnaryKind::LowBits5);
    // bgezal $0 (bal) stays bgezal and links.
    const auto* bal = find_branch_rule(id_of(0x04110003));
    ASSERT_NE(bal, nullptr);
    EXPECT_TRUE(bal->links);
    const auto* bc1tl = find_branch_rule(id_of(0x45030003));
    ASSERT_NE(bc1tl, nullptr);
    // A likely branch runs its delay slot only when taken, so it must stay distinct from plain
    // bc1t.
    EXPECT_TRUE(bc1tl->likely);
    EXPECT_EQ(bc1tl->comparison, BinaryKind::Ne);
}

TEST(Rules, FloatModeChecks) {
    EXPECT_FALSE(find_unary_rule(id_of(0x44046000))->needs_fr_check);            // mfc1
    EXPECT_FALSE(find_unary_rule(id_of(0x44846000))->needs_fr_check);            // mtc1
    EXPECT_FALSE(find_unary_rule(id_of(0x44246000))->needs_fr_check);            // dmfc1
    EXPECT_FALSE(find_unary_rule(id_of(0x44a46000))->needs_fr_check);            // dmtc1
    // Unlike the four register moves above, which use $f12 in both widths, this load must carry
    // the FR check.
    EXPECT_TRUE(find_binary_rule(id_of(0xd4a40010))->needs_fr_check);            // ldc1
    EXPECT_EQ(find_store_rule(id_of(0xf4a40010))->value, OperandKind::FtBits64); // sdc1
    const auto* neg = find_unary_rule(id_of(0x46001007));                        // neg.s
    ASSERT_NE(neg, nullptr);
    EXPECT_TRUE(neg->needs_fr_check && neg->needs_nan_check);
}

TEST(Rules, SixtyFourBitIntegerRoundingsHaveNoRule) {
    for (uint32_t word : {0x46001009u /* trunc.l.s */, 0x46201008u /* round.l.d */, 0x4600100au /* ceil.l.s */,
                          0x4620100bu /* floor.l.d */}) {
        uint32_t id = id_of(word);
        // Ruling out a zero id first makes the misses below count for a real id.
        ASSERT_NE(id, 0u);
        // Passes only if all four lookups return null.
        EXPECT_FALSE(find_unary_rule(id) || find_binary_rule(id) || find_branch_rule(id) || find_store_rule(id));
    }
}

TEST(Rules, BinaryTextForms) {
    const auto& t = build_binary_text_forms();
    // The checks below go by position, 0 to 46, so inserting or reordering an entry shifts them.
    ASSERT_EQ(t.size(), 47u);
    EXPECT_EQ(t[14], (BinaryTextForm{"~", "|"}));
    EXPECT_EQ(t[13].second, "|");
    for (size_t i : {16, 18, 20}) EXPECT_EQ(t[i].first, "S32");
    EXPECT_EQ(t[45], (BinaryTextForm{"", ""}));
    EXPECT_EQ(t[46], (BinaryTextForm{"", ""}));
    EXPECT_EQ(t[0].first, "ADD32");
    EXPECT_EQ(t[44].first, "do_lwr");
}
