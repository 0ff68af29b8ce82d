// The C++ generator's operations: the value of an operand and its store, the binary rules
// (arithmetic, logic, shifts, compares, float operations, and the loads, whose address is such a
// sum), the unary rules (moves, conversions, the high half of an address), stores, multiply and
// divide into HI and LO, and the FCSR's rounding mode.
#include <fmt/format.h>

#include <optional>

#include "cxx_common.hpp"
#include "n64zarn/mips_decoder.hpp"

namespace N64Zarn {
namespace cxx {
namespace {

// An odd-numbered 32-bit FPU operand is read through zcg::odd_u32, which takes both the held high
// half of the even register below it and the context. The rules below emit kOddReadGuard ahead of
// such a read: when odd_in_even_slot does not hold, it stores the written FPU locals to the
// context, which would otherwise be older than they are.
bool reads_odd_word(O k, const OperandFields& f) { return is_bits32(k) && (field_reg(k, f) & 1) != 0; }

} // namespace

// Builds the text of an operand's value and emits nothing. With held, FPU operands name the locals
// (fN, wN, hN), otherwise they go through the context: held word 4 is uint64_t(w4), held word 5 is
// uint64_t(zcg::odd_u32(ctx, h4, 5)). Immediates are widened here: an Imm16Sext of 0xFFFC becomes
// 0xFFFFFFFFFFFFFFFC, and a Shamt32 with sa 5 becomes 37. A kind outside the chain gives false,
// which the rules below turn into a failed generation.
bool read_operand(O k, const OperandFields& f, bool held, std::string& out) {
    const int32_t n = field_reg(k, f);
    // A general register has the same text in both forms, because end_function itself rewrites rN
    // to ctx->r[N] when the registers stay in the context.
    if (is_gpr(k))
        out = gpr(n);
    else if (is_single(k))
        out = held ? fmt::format("bits_f32(w{})", n) : fmt::format("zcg::get_f32(ctx, {})", n);
    else if (is_double(k))
        out = held ? fmt::format("f{}", n) : fmt::format("fpr_f64(ctx, {})", n);
    else if (is_bits32(k) && held && (n & 1))
        out = fmt::format("uint64_t(zcg::odd_u32(ctx, h{}, {}))", n - 1, n);
    else if (is_bits32(k))
        out = held ? fmt::format("uint64_t(w{})", n) : fmt::format("uint64_t(zcg::fpr_u32(ctx, {}))", n);
    else if (is_bits64(k))
        out = held ? fmt::format("zcg::f64_bits(f{})", n) : fmt::format("ctx->f[{}]", n);
    else if (k == O::Imm16Zext)
        out = hex64(f.imm16);
    else if (k == O::Imm16Sext)
        out = hex64(uint64_t(int64_t(int16_t(f.imm16))));
    else if (k == O::Shamt)
        out = hex64(uint64_t(f.sa));
    else if (k == O::Shamt32)
        out = hex64(uint64_t(f.sa) + 32);
    else if (k == O::FpuCond)
        out = "uint64_t(c1cs)";
    else if (k == O::Hi)
        out = "hi";
    else if (k == O::Lo)
        out = "lo";
    else if (k == O::Zero)
        out = "uint64_t(0)";
    else
        return false;
    return true;
}

// Puts the statements that store value into out. The locals fN, wN and hN are views of one FPU
// slot, so a write to one has to refresh the others. end_function takes an FPU register as written
// only where "fN = " opens a line or follows "; ", so that spelling must stay: a statement that
// set wN or hN alone would never be written back to the context.
bool write_operand(O k, const OperandFields& f, bool held, const std::string& value, std::vector<std::string>& out) {
    const int32_t n = field_reg(k, f);
    // The rules pass the member forms_ again and again, so what the previous operation left there
    // has to go first.
    out.clear();
    const auto whole = [&](const std::string& d) {
        out.push_back(fmt::format("f{0} = {1}; w{0} = zcg::low_word(f{0}); h{0} = zcg::high_word(f{0});", n, d));
    };
    // Replaces the low word and joins it with hN as it stands, so a single or a word written to
    // register 4 keeps the upper 32 bits of its slot.
    const auto low = [&](const std::string& word) {
        out.push_back(fmt::format("w{0} = {1}; f{0} = zcg::join(w{0}, h{0});", n, word));
    };
    if (is_gpr(k)) {
        // A write to $0 yields no statement but still succeeds, so the whole operation disappears,
        // a load included.
        if (n != 0) out.push_back(fmt::format("r{} = {};", n, value));
    } else if (is_single(k)) {
        if (held)
            low(fmt::format("f32_bits({})", value));
        else
            out.push_back(fmt::format("zcg::set_f32(ctx, {}, {});", n, value));
    } else if (is_double(k)) {
        if (held)
            whole(value);
        else
            out.push_back(fmt::format("set_fpr_f64(ctx, {}, {});", n, value));
    } else if (is_bits32(k) && held && (n & 1)) {
        // Where an odd word lives depends on a mode known only at run time, so both cases are
        // generated. In the first, word 5 is the upper half of slot 4: h4 changes and f4 is joined
        // again.
        out.push_back("if (zcg::odd_in_even_slot(ctx)) [[likely]] {");
        out.push_back(fmt::format("    h{0} = uint32_t({1}); f{0} = zcg::join(w{0}, h{0});", n - 1, value));
        out.push_back("} else {");
        // In the other mode the write goes through the context. The written locals must be stored
        // before it, since the reload after it refreshes all the FPU locals the function names and
        // would bring back old values for those changed since the last write-back.
        out.push_back(std::string("    ") + kFprWriteBack);
        out.push_back(fmt::format("    ::set_fpr_u32(ctx, {}, uint32_t({}));", n, value));
        out.push_back(std::string("    ") + kFprReadAgain);
        out.push_back("}");
    } else if (is_bits32(k)) {
        if (held)
            low(fmt::format("uint32_t({})", value));
        else
            out.push_back(fmt::format("zcg::set_fpr_u32(ctx, {}, uint32_t({}));", n, value));
    } else if (is_bits64(k)) {
        if (held)
            whole(fmt::format("zcg::as_f64({})", value));
        else
            out.push_back(fmt::format("ctx->f[{}] = {};", n, value));
    } else if (k == O::FpuCond) {
        // The flag is a local of the generated function; any nonzero value sets it.
        out.push_back(fmt::format("c1cs = ({}) != 0;", value));
    } else if (k == O::Hi) {
        out.push_back(fmt::format("hi = {};", value));
    } else if (k == O::Lo) {
        out.push_back(fmt::format("lo = {};", value));
    } else {
        return false;
    }
    return true;
}

} // namespace cxx

using namespace cxx;

// Generates dest = a op b. The value is built once with FPU operands in locals and, if an FPU
// operand takes part, once more with them in the context; end_function picks the form after it has
// seen the whole function. No line is emitted until both forms are complete.
bool CxxGenerator::gen_binary_op(const BinaryRule& rule, const OperandFields& f) {
    if (is_spare(rule.dest)) return fail();
    std::optional<std::string> low_address, whole_address;
    if (f.reloc_kind != 0) {
        // The loads are recognised as a range, so this relies on their enumerators lying between
        // Load64 and LoadRight32 with nothing else among them.
        const bool addr_kind =
            rule.op == B::Add32 || rule.op == B::Add64 || (rule.op >= B::Load64 && rule.op <= B::LoadRight32);
        // A relocation is accepted only as kind 6 on the sign-extended immediate of an add or a
        // load. The immediate from the instruction is then replaced by zcg::lo16 of the section's
        // address at run time.
        if (f.reloc_kind != 6 || rule.srcs[1] != O::Imm16Sext || !addr_kind) return fail();
        const auto address = section_address(f);
        if (!address) return fail();
        low_address = fmt::format("zcg::lo16({})", *address);
        // The low half added to its own high half is the address (a 64-bit add keeps the two apart).
        if (rule.op != B::Add64 && holds_high_half(f.rs, *address)) whole_address = *address;
    }
    // Matters to the integer compares alone: the first source's transform decides for both sides,
    // as the registers are unsigned 64-bit locals and a plain < would order -1 above 1.
    const bool is_signed = rule.src_transforms[0] == U::AsSigned64;
    // Without an FPU operand both forms are one.
    const bool both = is_float(rule.dest) || is_float(rule.srcs[0]) || is_float(rule.srcs[1]);
    std::vector<std::string>* forms = forms_;
    for (bool held : {true, false}) {
        if (!held && !both) break;
        std::string a, b;
        if (!read_operand(rule.srcs[0], f, held, a) || !read_operand(rule.srcs[1], f, held, b)) return fail();
        if (low_address) b = *low_address;
        // The sum is made in 64 bits and cut to 32: a base of 0xFFFFFFFF80100000 with an offset of
        // -4 gives 0x800FFFFC.
        const std::string addr =
            whole_address ? fmt::format("uint32_t({})", *whole_address) : fmt::format("uint32_t({} + {})", a, b);
        std::string current;
        std::string v;
        switch (rule.op) {
        case B::Add32:
            v = whole_address ? fmt::format("zcg::s32({})", *whole_address) : fmt::format("zcg::s32({} + {})", a, b);
            break;
        case B::Sub32: v = fmt::format("zcg::s32({} - {})", a, b); break;
        case B::Add64: v = fmt::format("{} + {}", a, b); break;
        case B::Sub64: v = fmt::format("{} - {}", a, b); break;
        case B::AddF32:
        case B::AddF64: v = fmt::format("{} + {}", a, b); break;
        case B::SubF32:
        case B::SubF64: v = fmt::format("{} - {}", a, b); break;
        case B::MulF32:
        case B::MulF64: v = fmt::format("{} * {}", a, b); break;
        case B::DivF32:
        case B::DivF64: v = fmt::format("{} / {}", a, b); break;
        case B::And: v = fmt::format("{} & {}", a, b); break;
        case B::Or: v = fmt::format("{} | {}", a, b); break;
        case B::Nor: v = fmt::format("~({} | {})", a, b); break;
        case B::Xor: v = fmt::format("{} ^ {}", a, b); break;
        // Shift amounts are masked to the operand's width, which also keeps the C++ shift defined:
        // an amount of 33 shifts a 32-bit value by 1.
        case B::ShiftLeft32: v = fmt::format("zcg::s32(uint64_t(uint32_t({}) << ({} & 31)))", a, b); break;
        case B::ShiftLeft64: v = fmt::format("{} << ({} & 63)", a, b); break;
        case B::ShiftRightLogical32: v = fmt::format("zcg::s32(uint32_t({}) >> ({} & 31))", a, b); break;
        case B::ShiftRightLogical64: v = fmt::format("{} >> ({} & 63)", a, b); break;
        // The shift runs over all 64 bits before the result is narrowed, so upper bits can move
        // into the low word: 0x0000000100000000 shifted by 4 leaves 0x10000000 there, where
        // shifting the low word alone would leave 0.
        case B::ShiftRightArith32: v = fmt::format("zcg::s32(uint64_t(int64_t({}) >> ({} & 31)))", a, b); break;
        case B::ShiftRightArith64: v = fmt::format("uint64_t(int64_t({}) >> ({} & 63))", a, b); break;
        case B::Eq:
        case B::Ne:
        case B::Lt:
        case B::Le:
        case B::Gt:
        case B::Ge: {
            // Indexed by the distance from B::Eq, so the table must keep the enumerators' order;
            // B::Le, for one, is entry 3.
            static const char* ops[] = {"==", "!=", "<", "<=", ">", ">="};
            const char* op = ops[static_cast<int>(rule.op) - static_cast<int>(B::Eq)];
            v = is_signed ? fmt::format("uint64_t(int64_t({}) {} int64_t({}))", a, op, b)
                          : fmt::format("uint64_t({} {} {})", a, op, b);
            break;
        }
        // A compare with the unordered bit holds where the ordered relation's complement fails.
        case B::EqF32:
        case B::EqF64:
            v = rule.or_unordered ? fmt::format("!__builtin_islessgreater({}, {})", a, b)
                                  : fmt::format("{} == {}", a, b);
            break;
        case B::LtF32:
        case B::LtF64:
            v = rule.or_unordered ? fmt::format("!__builtin_isgreaterequal({}, {})", a, b)
                                  : fmt::format("{} < {}", a, b);
            break;
        case B::LeF32:
        case B::LeF64:
            v = rule.or_unordered ? fmt::format("!__builtin_isgreater({}, {})", a, b) : fmt::format("{} <= {}", a, b);
            break;
        case B::Load64: v = fmt::format("zcg::read_u64(rdram, {})", addr); break;
        case B::LoadS32: v = fmt::format("zcg::s32(zcg::read_u32(rdram, {}))", addr); break;
        case B::LoadU32: v = fmt::format("uint64_t(zcg::read_u32(rdram, {}))", addr); break;
        case B::LoadS16: v = fmt::format("uint64_t(int64_t(rdram_read_s16(rdram, {})))", addr); break;
        case B::LoadU16: v = fmt::format("uint64_t(rdram_read_u16(rdram, {}))", addr); break;
        case B::LoadS8: v = fmt::format("uint64_t(int64_t(rdram_read_s8(rdram, {})))", addr); break;
        case B::LoadU8: v = fmt::format("uint64_t(rdram_read_u8(rdram, {}))", addr); break;
        case B::LoadLeft64:
        case B::LoadRight64:
        case B::LoadLeft32:
        case B::LoadRight32: {
            // A partial load replaces some bytes of the destination and keeps the rest, so the old
            // value is an input as well; w is the access width in bytes.
            if (!read_operand(rule.dest, f, held, current)) return fail();
            const bool left = rule.op == B::LoadLeft64 || rule.op == B::LoadLeft32;
            const unsigned w = rule.op == B::LoadLeft64 || rule.op == B::LoadRight64 ? 8 : 4;
            v = fmt::format("zcg::merge_{}(rdram, {}, {}, {})", left ? "left" : "right", addr, current, w);
            break;
        }
        // No ordered relation holds here, so the result is true only if the unordered bit is set
        // and an operand is NaN.
        case B::ConstFalse: v = rule.or_unordered ? fmt::format("__builtin_isunordered({}, {})", a, b) : "0"; break;
        default: return fail();
        }
        // The held form goes to forms[0], the context form to forms[1].
        if (!write_operand(rule.dest, f, held, v, forms[!held])) return fail();
    }
    // The destination no longer holds a high half. This comes after the address was formed, so a
    // load whose base is also its destination can still use the whole address.
    if (is_gpr(rule.dest)) high_halves_[field_reg(rule.dest, f)] = 0;
    // The empty context form drops the guard when the slots stay in the context, where there are
    // no FPU locals to store.
    if (reads_odd_word(rule.srcs[0], f) || reads_odd_word(rule.srcs[1], f)) line(kOddReadGuard, "");
    lines(forms[0], forms[1], both);
    return true;
}

// Generates dest = op(src) in the same two forms as the binary rules. It is also where a register
// comes to be known as holding the high half of an address, which later lets gen_binary_op and
// gen_store use that address whole.
bool CxxGenerator::gen_unary_op(const UnaryRule& rule, const OperandFields& f) {
    if (is_spare(rule.dest)) return fail();
    std::vector<std::string>* forms = forms_;
    std::string high_half;
    const bool both = is_float(rule.dest) || is_float(rule.src);
    for (bool held : {true, false}) {
        if (!held && !both) break;
        std::string a;
        if (!read_operand(rule.src, f, held, a)) return fail();
        std::string v;
        if (f.reloc_kind != 0) {
            // A relocation is accepted only as kind 5 on a load of the upper half, whose immediate
            // gives way to zcg::hi16 of the section's address.
            if (rule.op != U::ShiftUp16 || rule.src != O::Imm16Zext || f.reloc_kind != 5) return fail();
            const auto address = section_address(f);
            if (!address) return fail();
            v = fmt::format("zcg::hi16({})", *address);
            high_half = *address;
        } else {
            switch (rule.op) {
            case U::Copy: v = a; break;
            case U::SignExt32:
            case U::WordToGpr: v = fmt::format("zcg::s32({})", a); break;
            case U::ShiftUp16:
                if (rule.src != O::Imm16Zext && rule.src != O::Imm16Sext) return fail();
                // The shifted value is sign-extended from 32 bits: an immediate of 0x8000 gives
                // 0xFFFFFFFF80000000.
                v = hex64(uint64_t(int64_t(int32_t(uint32_t(f.imm16) << 16))));
                break;
            case U::NegF32:
            case U::NegF64: v = fmt::format("-{}", a); break;
            case U::AbsF32:
            case U::AbsF64: v = fmt::format("std::fabs({})", a); break;
            case U::SqrtF32:
            case U::SqrtF64: v = fmt::format("std::sqrt({})", a); break;
            // The operand is cut to its low word and read as signed before the conversion, so
            // 0xFFFFFFFF becomes -1.0 and not 4294967295.0.
            case U::F32FromI32: v = fmt::format("float(int32_t(uint32_t({})))", a); break;
            case U::F64FromI32: v = fmt::format("double(int32_t(uint32_t({})))", a); break;
            case U::F32FromI64: v = fmt::format("float(int64_t({}))", a); break;
            case U::F64FromI64: v = fmt::format("double(int64_t({}))", a); break;
            case U::F64FromF32: v = fmt::format("double({})", a); break;
            case U::F32FromF64: v = fmt::format("float({})", a); break;
            // Widening a float to double is exact, so one helper serves both source formats
            // without a second rounding.
            case U::I32FromF32:
            case U::I32FromF64: v = fmt::format("zcg::cvt_w(double({}))", a); break;
            case U::I64FromF32:
            case U::I64FromF64: v = fmt::format("zcg::cvt_l(double({}))", a); break;
            case U::TruncI32FromF32:
            case U::TruncI32FromF64: v = fmt::format("zcg::trunc_w(double({}))", a); break;
            case U::RoundI32FromF32:
            case U::RoundI32FromF64: v = fmt::format("zcg::round_w(double({}))", a); break;
            case U::CeilI32FromF32:
            case U::CeilI32FromF64: v = fmt::format("zcg::ceil_w(double({}))", a); break;
            case U::FloorI32FromF32:
            case U::FloorI32FromF64: v = fmt::format("zcg::floor_w(double({}))", a); break;
            default: return fail();
            }
        }
        if (!write_operand(rule.dest, f, held, v, forms[!held])) return fail();
    }
    // The id starts at 1, since 0 means that no high half is held. The match is on the full
    // address text: a high half taken for offset 0x1234 does not serve a low half for 0x1238.
    if (is_gpr(rule.dest)) high_halves_[field_reg(rule.dest, f)] = high_half.empty() ? 0 : high_half_id(high_half);
    if (reads_odd_word(rule.src, f)) line(kOddReadGuard, "");
    lines(forms[0], forms[1], both);
    return true;
}

// Generates a store, with the address formed as for a load and the value cut to the width written.
// Only the value can be an FPU operand, so it alone decides whether a context form is needed. No
// register changes, and the known high halves stay valid.
bool CxxGenerator::gen_store(const StoreRule& rule, const OperandFields& f) {
    std::string offset = hex64(uint64_t(int64_t(int16_t(f.imm16))));
    std::optional<std::string> whole_address;
    if (f.reloc_kind != 0) {
        const auto address = section_address(f);
        if (f.reloc_kind != 6 || !address) return fail();
        offset = fmt::format("zcg::lo16({})", *address);
        if (holds_high_half(f.rs, *address)) whole_address = *address;
    }
    const std::string addr = whole_address ? fmt::format("uint32_t({})", *whole_address)
                                           : fmt::format("uint32_t({} + {})", gpr(f.rs), offset);
    std::vector<std::string>* forms = forms_;
    const bool both = is_float(rule.value);
    for (bool held : {true, false}) {
        if (!held && !both) break;
        std::string value;
        if (!read_operand(rule.value, f, held, value)) return fail();
        std::string stmt;
        switch (rule.op) {
        case StoreKind::SD:
        case StoreKind::SDC1: stmt = fmt::format("rdram_write_u64(rdram, {}, {});", addr, value); break;
        case StoreKind::SW:
        case StoreKind::SWC1: stmt = fmt::format("zcg::write_u32(rdram, {}, uint32_t({}));", addr, value); break;
        case StoreKind::SH: stmt = fmt::format("rdram_write_u16(rdram, {}, uint16_t({}));", addr, value); break;
        case StoreKind::SB: stmt = fmt::format("rdram_write_u8(rdram, {}, uint8_t({}));", addr, value); break;
        case StoreKind::SDL: stmt = fmt::format("zcg::store_left(rdram, {}, {}, 8);", addr, value); break;
        case StoreKind::SDR: stmt = fmt::format("zcg::store_right(rdram, {}, {}, 8);", addr, value); break;
        case StoreKind::SWL: stmt = fmt::format("zcg::store_left(rdram, {}, {}, 4);", addr, value); break;
        case StoreKind::SWR: stmt = fmt::format("zcg::store_right(rdram, {}, {}, 4);", addr, value); break;
        default: return fail();
        }
        // No write_operand call clears the list here, so the store does it itself.
        forms[!held].clear();
        forms[!held].push_back(std::move(stmt));
    }
    if (reads_odd_word(rule.value, f)) line(kOddReadGuard, "");
    lines(forms[0], forms[1], both);
    return true;
}

// Neither this check nor the next emits a line; both let the generation go on.
bool CxxGenerator::check_float_mode(int32_t) { return true; }
bool CxxGenerator::check_nan(int32_t, bool) { return true; }

// Reading into $0 emits nothing. For another register the known high half is dropped, as its value
// is now the control word.
bool CxxGenerator::read_fpu_control(int32_t reg) {
    if (reg != 0) line(fmt::format("r{} = zcg::read_fcsr();", reg));
    if (reg > 0 && reg < 32) high_halves_[reg] = 0;
    return true;
}

// kModeFence expands in end_function to zcg::fence over hi, lo, r29 and the registers held in
// locals. It stands on both sides of the write because the compiler could otherwise move a float
// operation across the change of rounding mode and have it round the wrong way.
bool CxxGenerator::write_fpu_control(int32_t reg) {
    line(kModeFence);
    line(fmt::format("zcg::write_fcsr({});", gpr(reg)));
    line(kModeFence);
    return true;
}

// The helper named after the instruction receives the function's own hi and lo and leaves its
// results there, where later Hi and Lo operands read them. An instruction outside the list fails
// the generation.
bool CxxGenerator::multiply_divide(uint32_t instruction_id, int32_t rs, int32_t rt) {
    using I = mips::InstrId;
    const char* name = nullptr;
    switch (static_cast<I>(instruction_id)) {
    case I::mult: name = "mult"; break;
    case I::multu: name = "multu"; break;
    case I::dmult: name = "dmult"; break;
    case I::dmultu: name = "dmultu"; break;
    case I::div: name = "div"; break;
    case I::divu: name = "divu"; break;
    case I::ddiv: name = "ddiv"; break;
    case I::ddivu: name = "ddivu"; break;
    default: return fail();
    }
    line(fmt::format("zcg::{}({}, {}, hi, lo);", name, gpr(rs), gpr(rt)));
    return true;
}

} // namespace N64Zarn
