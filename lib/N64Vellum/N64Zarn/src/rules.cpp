/*
 * Builds four lookup tables that describe MIPS instructions as data: unary operations, binary
 * operations, conditional branches and stores. Each table is keyed by the instruction id as a
 * plain integer, and each entry names an operation plus where its operands come from and, except
 * for branches and stores, where its result goes. The tables are filled once, on the first lookup,
 * and then stay constant for the rest of the program. The four find functions all go through that
 * shared set and answer with a pointer into it, or null when the instruction has no entry there.
 */
#include "n64zarn/rules.hpp"

#include <initializer_list>

#include "n64zarn/mips_decoder.hpp"

namespace N64Zarn {
namespace {

using I = mips::InstrId;
using O = OperandKind;
using U = UnaryKind;
using B = BinaryKind;
using S = StoreKind;

// Lookups take a bare uint32_t, so callers must pass an InstrId cast in this same way to hit the
// right entry.
uint32_t key(I id) { return static_cast<uint32_t>(id); }

InstructionRules make_rules() {
    InstructionRules r;
    // Entries are filled by position, so the order in the braces must match the fields of the
    // rule. Listing an id twice keeps only the later entry, with no warning.
    auto unary = [&r](I id, U op, O dest, O src, bool fr = false, bool nan = false) {
        r.unary[key(id)] = {op, dest, src, fr, nan};
    };
    unary(I::lui, U::ShiftUp16, O::Rt, O::Imm16Zext);
    unary(I::mthi, U::Copy, O::Hi, O::Rs);
    unary(I::mtlo, U::Copy, O::Lo, O::Rs);
    unary(I::mfhi, U::Copy, O::Rd, O::Hi);
    unary(I::mflo, U::Copy, O::Rd, O::Lo);
    // The Fs field is the destination here, since MIPS moves to the coprocessor name the general
    // register in Rt. The Bits kinds move raw bits, with no number conversion.
    unary(I::mtc1, U::Copy, O::FsBits32, O::Rt);
    // Not a plain Copy: a 32-bit word goes into a 64-bit general register, and MIPS sign-extends
    // it on the way.
    unary(I::mfc1, U::WordToGpr, O::Rt, O::FsBits32);
    unary(I::dmtc1, U::Copy, O::FsBits64, O::Rt);
    unary(I::dmfc1, U::Copy, O::Rt, O::FsBits64);
    unary(I::mov_s, U::Copy, O::Fd, O::Fs, true);
    unary(I::mov_d, U::Copy, O::FdF64, O::FsF64, true);
    unary(I::neg_s, U::NegF32, O::Fd, O::Fs, true, true);
    unary(I::neg_d, U::NegF64, O::FdF64, O::FsF64, true, true);
    unary(I::abs_s, U::AbsF32, O::Fd, O::Fs, true, true);
    unary(I::abs_d, U::AbsF64, O::FdF64, O::FsF64, true, true);
    unary(I::sqrt_s, U::SqrtF32, O::Fd, O::Fs, true, true);
    unary(I::sqrt_d, U::SqrtF64, O::FdF64, O::FsF64, true, true);
    unary(I::cvt_s_w, U::F32FromI32, O::Fd, O::FsBits32, true);
    unary(I::cvt_w_s, U::I32FromF32, O::FdBits32, O::Fs, true);
    unary(I::cvt_d_w, U::F64FromI32, O::FdF64, O::FsBits32, true);
    unary(I::cvt_w_d, U::I32FromF64, O::FdBits32, O::FsF64, true);
    unary(I::cvt_d_s, U::F64FromF32, O::FdF64, O::Fs, true, true);
    unary(I::cvt_s_d, U::F32FromF64, O::Fd, O::FsF64, true, true);
    unary(I::cvt_d_l, U::F64FromI64, O::FdF64, O::FsBits64, true);
    unary(I::cvt_l_d, U::I64FromF64, O::FdBits64, O::FsF64, true, true);
    unary(I::cvt_s_l, U::F32FromI64, O::Fd, O::FsBits64, true);
    unary(I::cvt_l_s, U::I64FromF32, O::FdBits64, O::Fs, true, true);
    // The trunc, round, ceil and floor forms each fix their own rounding, whereas the cvt forms
    // above follow the current rounding mode. They therefore need separate operations: 2.7
    // truncates to 2 but rounds to 3.
    unary(I::trunc_w_s, U::TruncI32FromF32, O::FdBits32, O::Fs, true);
    unary(I::trunc_w_d, U::TruncI32FromF64, O::FdBits32, O::FsF64, true);
    unary(I::round_w_s, U::RoundI32FromF32, O::FdBits32, O::Fs, true);
    unary(I::round_w_d, U::RoundI32FromF64, O::FdBits32, O::FsF64, true);
    unary(I::ceil_w_s, U::CeilI32FromF32, O::FdBits32, O::Fs, true);
    unary(I::ceil_w_d, U::CeilI32FromF64, O::FdBits32, O::FsF64, true);
    unary(I::floor_w_s, U::FloorI32FromF32, O::FdBits32, O::Fs, true);
    unary(I::floor_w_d, U::FloorI32FromF64, O::FdBits32, O::FsF64, true);

    // One rule is written for each id in the list. The operands come before their conversions in
    // the parameters but after them in the rule, and a caller that sets a flag must spell out both
    // conversions first.
    auto binary = [&r](std::initializer_list<I> ids, B op, O dest, O a, O b, U ta = U::Copy, U tb = U::Copy,
                       bool fr = false, bool nan = false, bool or_unordered = false) {
        for (I id : ids) r.binary[key(id)] = {op, dest, {ta, tb}, {a, b}, fr, nan, or_unordered};
    };
    binary({I::add, I::addu}, B::Add32, O::Rd, O::Rs, O::Rt);
    // negu is subu with register zero in Rs, so the same operands give 0 - Rt.
    binary({I::sub, I::subu, I::negu}, B::Sub32, O::Rd, O::Rs, O::Rt);
    binary({I::dadd, I::daddu}, B::Add64, O::Rd, O::Rs, O::Rt);
    binary({I::dsub, I::dsubu}, B::Sub64, O::Rd, O::Rs, O::Rt);
    binary({I::addi, I::addiu}, B::Add32, O::Rt, O::Rs, O::Imm16Sext);
    binary({I::daddi, I::daddiu}, B::Add64, O::Rt, O::Rs, O::Imm16Sext);
    binary({I::and_}, B::And, O::Rd, O::Rs, O::Rt);
    binary({I::or_}, B::Or, O::Rd, O::Rs, O::Rt);
    binary({I::nor}, B::Nor, O::Rd, O::Rs, O::Rt);
    binary({I::xor_}, B::Xor, O::Rd, O::Rs, O::Rt);
    // Logical immediates are zero-extended while arithmetic ones are sign-extended: 0x8000 is
    // 32768 for andi but -32768 for addiu.
    binary({I::andi}, B::And, O::Rt, O::Rs, O::Imm16Zext);
    binary({I::ori}, B::Or, O::Rt, O::Rs, O::Imm16Zext);
    binary({I::xori}, B::Xor, O::Rt, O::Rs, O::Imm16Zext);
    // For variable shifts the value is in Rt and the amount in Rs, the reverse of the arithmetic
    // order. Only the low 5 bits of the amount count, or 6 for the 64-bit forms, so a 32-bit shift
    // by 33 shifts by 1.
    binary({I::sllv}, B::ShiftLeft32, O::Rd, O::Rt, O::Rs, U::Copy, U::LowBits5);
    binary({I::dsllv}, B::ShiftLeft64, O::Rd, O::Rt, O::Rs, U::Copy, U::LowBits6);
    // The zero extension keeps the upper half of the register from sliding into the result. With
    // 0xFFFFFFFF80000000 shifted by 4, the low word is 0x08000000; without it, it would be
    // 0xF8000000.
    binary({I::srlv}, B::ShiftRightLogical32, O::Rd, O::Rt, O::Rs, U::ZeroExt32, U::LowBits5);
    binary({I::dsrlv}, B::ShiftRightLogical64, O::Rd, O::Rt, O::Rs, U::AsUnsigned64, U::LowBits6);
    binary({I::srav}, B::ShiftRightArith32, O::Rd, O::Rt, O::Rs, U::AsSigned64, U::LowBits5);
    binary({I::dsrav}, B::ShiftRightArith64, O::Rd, O::Rt, O::Rs, U::AsSigned64, U::LowBits6);
    binary({I::sll}, B::ShiftLeft32, O::Rd, O::Rt, O::Shamt);
    binary({I::dsll}, B::ShiftLeft64, O::Rd, O::Rt, O::Shamt);
    // The forms ending in 32 encode the amount less 32, so a field of 4 means a shift by 36.
    binary({I::dsll32}, B::ShiftLeft64, O::Rd, O::Rt, O::Shamt32);
    binary({I::srl}, B::ShiftRightLogical32, O::Rd, O::Rt, O::Shamt, U::ZeroExt32);
    binary({I::dsrl}, B::ShiftRightLogical64, O::Rd, O::Rt, O::Shamt, U::AsUnsigned64);
    binary({I::dsrl32}, B::ShiftRightLogical64, O::Rd, O::Rt, O::Shamt32, U::AsUnsigned64);
    binary({I::sra}, B::ShiftRightArith32, O::Rd, O::Rt, O::Shamt, U::AsSigned64);
    binary({I::dsra}, B::ShiftRightArith64, O::Rd, O::Rt, O::Shamt, U::AsSigned64);
    binary({I::dsra32}, B::ShiftRightArith64, O::Rd, O::Rt, O::Shamt32, U::AsSigned64);
    binary({I::slt}, B::Lt, O::Rd, O::Rs, O::Rt, U::AsSigned64, U::AsSigned64);
    binary({I::sltu}, B::Lt, O::Rd, O::Rs, O::Rt, U::AsUnsigned64, U::AsUnsigned64);
    binary({I::slti}, B::Lt, O::Rt, O::Rs, O::Imm16Sext, U::AsSigned64);
    // MIPS sign-extends this immediate even though the compare is unsigned, so 0xFFFF stands for
    // 0xFFFFFFFFFFFFFFFF and not for 65535.
    binary({I::sltiu}, B::Lt, O::Rt, O::Rs, O::Imm16Sext, U::AsUnsigned64);
    // The flag picks the register kinds and the caller picks the operation. Nothing checks that
    // they agree, so an F64 operation must be paired with true.
    auto fp = [&binary](I id, B op, bool dbl) {
        if (dbl)
            binary({id}, op, O::FdF64, O::FsF64, O::FtF64, U::Copy, U::Copy, true, true);
        else
            binary({id}, op, O::Fd, O::Fs, O::Ft, U::Copy, U::Copy, true, true);
    };
    fp(I::add_s, B::AddF32, false);
    fp(I::add_d, B::AddF64, true);
    fp(I::sub_s, B::SubF32, false);
    fp(I::sub_d, B::SubF64, true);
    fp(I::mul_s, B::MulF32, false);
    fp(I::mul_d, B::MulF64, true);
    fp(I::div_s, B::DivF32, false);
    fp(I::div_d, B::DivF64, true);
    // The 16 conditions: an ordered relation, and whether they also hold unordered (the unordered
    // bit). The signalling forms are their quiet twins: nothing here traps.
    struct Condition {
        // These lists do not own their elements. The arrays behind them live as long as the
        // conditions array because it is brace-initialised as an aggregate; a constructor here, or
        // a copy that outlives the array, would leave them dangling.
        std::initializer_list<I> single, dbl;
        B single_op, double_op;
        bool or_unordered;
    };
    // With 1.0 and NaN, LtF32 is false, so c_olt_s gives false while c_ult_s gives true through
    // its unordered flag. Pairing ConstFalse with that flag yields a condition that holds only
    // when an operand is NaN.
    const Condition conditions[] = {
        {{I::c_f_s, I::c_sf_s}, {I::c_f_d, I::c_sf_d}, B::ConstFalse, B::ConstFalse, false},
        {{I::c_un_s, I::c_ngle_s}, {I::c_un_d, I::c_ngle_d}, B::ConstFalse, B::ConstFalse, true},
        {{I::c_eq_s, I::c_seq_s}, {I::c_eq_d, I::c_seq_d}, B::EqF32, B::EqF64, false},
        {{I::c_ueq_s, I::c_ngl_s}, {I::c_ueq_d, I::c_ngl_d}, B::EqF32, B::EqF64, true},
        {{I::c_olt_s, I::c_lt_s}, {I::c_olt_d, I::c_lt_d}, B::LtF32, B::LtF64, false},
        {{I::c_ult_s, I::c_nge_s}, {I::c_ult_d, I::c_nge_d}, B::LtF32, B::LtF64, true},
        {{I::c_ole_s, I::c_le_s}, {I::c_ole_d, I::c_le_d}, B::LeF32, B::LeF64, false},
        {{I::c_ule_s, I::c_ngt_s}, {I::c_ule_d, I::c_ngt_d}, B::LeF32, B::LeF64, true},
    };
    for (const Condition& c : conditions) {
        binary(c.single, c.single_op, O::FpuCond, O::Fs, O::Ft, U::Copy, U::Copy, true, false, c.or_unordered);
        binary(c.dbl, c.double_op, O::FpuCond, O::FsF64, O::FtF64, U::Copy, U::Copy, true, false, c.or_unordered);
    }
    // A load is a binary rule whose two operands are the base register and the signed offset, so
    // the operation covers both the address and the access.
    auto load = [&binary](I id, B op, O dest, bool fr = false) {
        binary({id}, op, dest, O::Rs, O::Imm16Sext, U::Copy, U::Copy, fr);
    };
    load(I::ld, B::Load64, O::Rt);
    load(I::lw, B::LoadS32, O::Rt);
    load(I::lwu, B::LoadU32, O::Rt);
    load(I::lh, B::LoadS16, O::Rt);
    load(I::lhu, B::LoadU16, O::Rt);
    load(I::lb, B::LoadS8, O::Rt);
    load(I::lbu, B::LoadU8, O::Rt);
    // The left and right forms replace only part of Rt on MIPS, so its old value is an input too,
    // although the operands do not list it.
    load(I::ldl, B::LoadLeft64, O::Rt);
    load(I::ldr, B::LoadRight64, O::Rt);
    load(I::lwl, B::LoadLeft32, O::Rt);
    load(I::lwr, B::LoadRight32, O::Rt);
    load(I::lwc1, B::LoadS32, O::FtBits32);
    load(I::ldc1, B::Load64, O::FtBits64, true);

    // Only the first operand can be converted. On MIPS a linking branch writes the return address
    // even when not taken, and a likely branch skips its delay slot when not taken.
    auto branch = [&r](I id, B cmp, O a, O b, U ta, bool links, bool likely) {
        r.branch[key(id)] = {cmp, {ta, U::Copy}, {a, b}, links, likely};
    };
    branch(I::beq, B::Eq, O::Rs, O::Rt, U::Copy, false, false);
    branch(I::beql, B::Eq, O::Rs, O::Rt, U::Copy, false, true);
    branch(I::bne, B::Ne, O::Rs, O::Rt, U::Copy, false, false);
    branch(I::bnel, B::Ne, O::Rs, O::Rt, U::Copy, false, true);
    // Compares with zero need the signed view: a register of all ones is -1, so bgez must not
    // branch, while an unsigned value would always be at least zero.
    branch(I::bgez, B::Ge, O::Rs, O::Zero, U::AsSigned64, false, false);
    branch(I::bgezl, B::Ge, O::Rs, O::Zero, U::AsSigned64, false, true);
    branch(I::bgtz, B::Gt, O::Rs, O::Zero, U::AsSigned64, false, false);
    branch(I::bgtzl, B::Gt, O::Rs, O::Zero, U::AsSigned64, false, true);
    branch(I::blez, B::Le, O::Rs, O::Zero, U::AsSigned64, false, false);
    branch(I::blezl, B::Le, O::Rs, O::Zero, U::AsSigned64, false, true);
    branch(I::bltz, B::Lt, O::Rs, O::Zero, U::AsSigned64, false, false);
    branch(I::bltzl, B::Lt, O::Rs, O::Zero, U::AsSigned64, false, true);
    branch(I::bgezal, B::Ge, O::Rs, O::Zero, U::AsSigned64, true, false);
    branch(I::bgezall, B::Ge, O::Rs, O::Zero, U::AsSigned64, true, true);
    branch(I::bltzal, B::Lt, O::Rs, O::Zero, U::AsSigned64, true, false);
    branch(I::bltzall, B::Lt, O::Rs, O::Zero, U::AsSigned64, true, true);
    // The condition flag is compared with zero, so Eq branches on false and Ne on true.
    branch(I::bc1f, B::Eq, O::FpuCond, O::Zero, U::Copy, false, false);
    branch(I::bc1fl, B::Eq, O::FpuCond, O::Zero, U::Copy, false, true);
    branch(I::bc1t, B::Ne, O::FpuCond, O::Zero, U::Copy, false, false);
    branch(I::bc1tl, B::Ne, O::FpuCond, O::Zero, U::Copy, false, true);

    // Unlike a load, a store rule holds just the operation and the value's source; the base
    // register and offset are not in it.
    auto store = [&r](I id, S op, O value) { r.store[key(id)] = {op, value}; };
    store(I::sd, S::SD, O::Rt);
    store(I::sdl, S::SDL, O::Rt);
    store(I::sdr, S::SDR, O::Rt);
    store(I::sw, S::SW, O::Rt);
    store(I::swl, S::SWL, O::Rt);
    store(I::swr, S::SWR, O::Rt);
    store(I::sh, S::SH, O::Rt);
    store(I::sb, S::SB, O::Rt);
    store(I::sdc1, S::SDC1, O::FtBits64);
    store(I::swc1, S::SWC1, O::FtBits32);
    return r;
}

// The pointer refers to the entry inside the map, so the map must outlive it and keep the entry.
template <typename Map>
auto find_in(const Map& map, uint32_t id) -> const typename Map::mapped_type* {
    auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
}

} // namespace

// The local static is built by the first caller, and the language makes that safe when several
// threads arrive together.
const InstructionRules& build_instruction_rules() {
    static const InstructionRules rules = make_rules();
    return rules;
}

// An id is listed in at most one of the four tables, so null here says only that it has no binary
// rule: lw is found here, sw only among the stores.
const BinaryRule* find_binary_rule(uint32_t id) { return find_in(build_instruction_rules().binary, id); }
const UnaryRule* find_unary_rule(uint32_t id) { return find_in(build_instruction_rules().unary, id); }
const BranchRule* find_branch_rule(uint32_t id) { return find_in(build_instruction_rules().branch, id); }
const StoreRule* find_store_rule(uint32_t id) { return find_in(build_instruction_rules().store, id); }

} // namespace N64Zarn
