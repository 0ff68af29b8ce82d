// The live generator's FPU operations: float arithmetic and compares (binary rules), the unary
// rules (moves between the register files, conversions, negation, absolute value, square root),
// the FCSR's rounding mode (cfc1, ctc1) and the helpers generated code calls for it.
#include "live_emitter.hpp"

namespace N64Zarn {

uint32_t get_mips_rounding_mode() {
    switch (std::fegetround()) {
    case FE_TOWARDZERO: return 1;
    case FE_UPWARD: return 2;
    case FE_DOWNWARD: return 3;
    default: return 0;
    }
}

void set_mips_rounding_mode(uint32_t mode) {
    static const int modes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    std::fesetround(modes[mode & 3]);
}

namespace live {

// A float arithmetic operation or compare.
bool binary_float(LiveEmitter& a, Ops& o, const BinaryRule& rule, const OperandFields& f) {
    // Operands straight from the xmm registers that hold them.
    const auto operand = [&](O k, const Xmm& scratch, Xmm& out) {
        const int n = field_reg(k, f);
        if ((is_single(k) || is_double(k)) && a.fpr_held[n]) {
            out = Xmm(a.fpr_held[n]);
            return true;
        }
        out = scratch;
        return o.load_float(k, f, scratch);
    };
    Xmm x0 = xmm0, x1 = xmm1;
    if (!operand(rule.srcs[0], xmm0, x0) || !operand(rule.srcs[1], xmm1, x1)) return false;
    const bool d = is_double(rule.srcs[0]);
    const bool arithmetic = rule.op >= B::AddF32 && rule.op <= B::DivF64;
    // Into the destination's own register when it is the first operand's: a scalar operation
    // leaves the rest of the register as it was, as a store of the result into the slot would.
    const int dest_reg = (is_single(rule.dest) || is_double(rule.dest)) ? a.fpr_held[field_reg(rule.dest, f)] : 0;
    const bool in_place = arithmetic && dest_reg != 0 && dest_reg == x0.getIdx() && is_double(rule.dest) == d;
    const Xmm acc = in_place ? x0 : xmm0;
    if (arithmetic && !in_place && x0.getIdx() != 0) a.movaps(xmm0, x0);
    switch (rule.op) {
    case B::AddF32:
    case B::AddF64: d ? a.addsd(acc, x1) : a.addss(acc, x1); break;
    case B::SubF32:
    case B::SubF64: d ? a.subsd(acc, x1) : a.subss(acc, x1); break;
    case B::MulF32:
    case B::MulF64: d ? a.mulsd(acc, x1) : a.mulss(acc, x1); break;
    case B::DivF32:
    case B::DivF64: d ? a.divsd(acc, x1) : a.divss(acc, x1); break;
    case B::EqF32:
    case B::EqF64:
    case B::LtF32:
    case B::LtF64:
    case B::LeF32:
    case B::LeF64:
    case B::ConstFalse: {
        // ucomis leaves ZF, PF and CF all set for unordered inputs, none of them for greater. The
        // forms with the unordered bit test x0 against x1, where unordered reads as less and equal;
        // the ordered less-than forms test x1 against x0, where it reads as neither above nor equal.
        const bool lt = rule.op == B::LtF32 || rule.op == B::LtF64, le = rule.op == B::LeF32 || rule.op == B::LeF64;
        const bool swapped = (lt || le) && !rule.or_unordered;
        swapped ? (d ? a.ucomisd(x1, x0) : a.ucomiss(x1, x0)) : (d ? a.ucomisd(x0, x1) : a.ucomiss(x0, x1));
        if (rule.op == B::ConstFalse) {
            a.setp(al);
        } else if (lt) {
            rule.or_unordered ? a.setb(al) : a.seta(al);
        } else if (le) {
            rule.or_unordered ? a.setbe(al) : a.setae(al);
        } else if (rule.or_unordered) {
            a.sete(al);
        } else {
            a.setnp(al);
            a.sete(cl);
            a.and_(al, cl);
        }
        a.movzx(eax, al);
        return o.store_int(rule.dest, f, rax);
    }
    default: return false;
    }
    return in_place || o.store_float(rule.dest, f, xmm0);
}

} // namespace live

bool LiveGenerator::gen_unary_op(const UnaryRule& rule, const OperandFields& f) {
    return guarded(
        [&] {
            const Settle settle{*compiler_, is_gpr(rule.dest) ? field_reg(rule.dest, f) : 0};
            state_->keep_low_words(rule.dest, f);
            if (!is_float(rule.dest) && !is_float(rule.src)) compiler_->xmm2_word = state_->xmm2_word_before;
            if (is_gpr(rule.dest) && field_reg(rule.dest, f) == 0) return true;
            if (is_bits32(rule.dest) && is_bits32(rule.src)) return false;
            if (is_spare(rule.dest) || is_spare(rule.src)) return false;
            LiveEmitter& a = *compiler_;
            Ops o{a, &state_->fetch_gpr, &state_->rax_gpr};
            o.stored_word = &state_->eax_gpr;
            o.low_word = &state_->low_word_before;
            if (f.reloc_kind != 0) {
                if (rule.op != U::ShiftUp16 || rule.src != O::Imm16Zext || f.reloc_kind != 5) return false;
                if (!o.section_address(params_, f, rcx)) return false;
                a.movsx(rax, cx);
                a.sub(rcx, rax);
                return o.store_int(rule.dest, f, rcx);
            }
            auto helper = [&](const void* fn, bool wide_result) {
                if (is_single(rule.src)) {
                    if (!o.load_float(rule.src, f, xmm0)) return false;
                    a.cvtss2sd(xmm0, xmm0);
                } else if (!o.load_float(rule.src, f, xmm0)) {
                    return false;
                }
                o.call_abs(fn);
                if (!wide_result) a.mov(eax, eax);
                return o.store_int(rule.dest, f, rax);
            };
            switch (rule.op) {
            case U::Copy:
                if (is_single(rule.dest) || is_double(rule.dest)) {
                    if (!o.load_float(rule.src, f, xmm0)) return false;
                    return o.store_float(rule.dest, f, xmm0);
                }
                // A move into a holder goes straight there.
                if (const std::optional<Reg64> hd = o.held_dest(rule.dest, f)) return o.fetch(rule.src, f, *hd);
                // A word from a held register goes into the FPU register straight from its holder.
                if (const std::optional<Reg64> hs = is_bits32(rule.dest) ? o.held_word(rule.src, f) : std::nullopt) {
                    o.word32(field_reg(rule.dest, f), *hs, true);
                } else {
                    if (!o.fetch(rule.src, f, rax)) return false;
                    if (!o.store_int(rule.dest, f, rax)) return false;
                }
                if (is_bits32(rule.dest) && is_gpr(rule.src) && field_reg(rule.dest, f) % 2 == 0 &&
                    a.fpr_held[field_reg(rule.dest, f)])
                    state_->low_word[size_t(field_reg(rule.dest, f))] = field_reg(rule.src, f);
                return true;
            case U::SignExt32:
            case U::WordToGpr:
                if (!o.fetch(rule.src, f, rax)) return false;
                return o.store_sext32(rule.dest, f);
            case U::ShiftUp16:
                if (rule.src != O::Imm16Zext && rule.src != O::Imm16Sext) return false;
                a.mov(rax, int64_t(int32_t(uint32_t(f.imm16) << 16)));
                return o.store_int(rule.dest, f, rax);
            case U::NegF32:
            case U::AbsF32:
                if (!o.load_float(rule.src, f, xmm0)) return false;
                a.mov(eax, rule.op == U::NegF32 ? 0x80000000u : 0x7FFFFFFFu);
                a.movd(xmm1, eax);
                rule.op == U::NegF32 ? a.xorps(xmm0, xmm1) : a.andps(xmm0, xmm1);
                return o.store_float(rule.dest, f, xmm0);
            case U::NegF64:
            case U::AbsF64:
                if (!o.load_float(rule.src, f, xmm0)) return false;
                a.mov(rax, rule.op == U::NegF64 ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull);
                a.movq(xmm1, rax);
                rule.op == U::NegF64 ? a.xorpd(xmm0, xmm1) : a.andpd(xmm0, xmm1);
                return o.store_float(rule.dest, f, xmm0);
            case U::SqrtF32:
            case U::SqrtF64:
                if (!o.load_float(rule.src, f, xmm0)) return false;
                rule.op == U::SqrtF32 ? a.sqrtss(xmm0, xmm0) : a.sqrtsd(xmm0, xmm0);
                return o.store_float(rule.dest, f, xmm0);
            case U::F32FromI32:
            case U::F64FromI32: {
                // A word of a held even slot converts in its xmm register (the low lane), or from xmm2
                // where its move into the slot left it there. A double result goes straight into its
                // holder: only its low half is the slot.
                const int n = field_reg(rule.src, f);
                const bool even = n % 2 == 0;
                const bool in_xmm2 = even && a.fpr_held[n] && state_->xmm2_word_before == n;
                // A word moved in from a general register that still holds it converts from that one.
                const int from_gpr = even ? state_->low_word_before[size_t(n)] : -1;
                if (even && a.fpr_held[n] && (in_xmm2 || from_gpr < 0)) {
                    const Xmm from = in_xmm2 ? xmm2 : Xmm(a.fpr_held[n]);
                    const int to = is_double(rule.dest) ? a.fpr_held[field_reg(rule.dest, f)] : 0;
                    const Xmm x = to ? Xmm(to) : xmm0;
                    rule.op == U::F32FromI32 ? a.cvtdq2ps(x, from) : a.cvtdq2pd(x, from);
                    return to != 0 || o.store_float(rule.dest, f, xmm0);
                }
                if (from_gpr >= 0)
                    o.load_gpr(from_gpr, rax);
                else if (!o.load_int(rule.src, f, rax))
                    return false;
                a.xorps(xmm0, xmm0);
                rule.op == U::F32FromI32 ? a.cvtsi2ss(xmm0, eax) : a.cvtsi2sd(xmm0, eax);
                return o.store_float(rule.dest, f, xmm0);
            }
            case U::F32FromI64:
            case U::F64FromI64:
                if (!o.load_int(rule.src, f, rax)) return false;
                a.xorps(xmm0, xmm0);
                rule.op == U::F32FromI64 ? a.cvtsi2ss(xmm0, rax) : a.cvtsi2sd(xmm0, rax);
                return o.store_float(rule.dest, f, xmm0);
            case U::F64FromF32:
                if (!o.load_float(rule.src, f, xmm0)) return false;
                a.cvtss2sd(xmm0, xmm0);
                return o.store_float(rule.dest, f, xmm0);
            case U::F32FromF64:
                if (!o.load_float(rule.src, f, xmm0)) return false;
                a.cvtsd2ss(xmm0, xmm0);
                return o.store_float(rule.dest, f, xmm0);
            case U::I32FromF32:
            case U::I32FromF64: return helper(reinterpret_cast<const void*>(&zcg::cvt_w), false);
            case U::I64FromF32:
            case U::I64FromF64: return helper(reinterpret_cast<const void*>(&zcg::cvt_l), true);
            // Truncation is the host's: its result for a NaN or a value out of range is the most
            // negative one, as the console's (zcg::trunc_w, trunc_l).
            case U::TruncI32FromF32:
            case U::TruncI32FromF64:
            case U::TruncI64FromF32:
            case U::TruncI64FromF64: {
                const bool wide = rule.op == U::TruncI64FromF32 || rule.op == U::TruncI64FromF64;
                if (!o.load_float(rule.src, f, xmm0)) return false;
                if (is_single(rule.src)) a.cvtss2sd(xmm0, xmm0);
                if (wide)
                    a.cvttsd2si(rax, xmm0);
                else
                    a.cvttsd2si(eax, xmm0);
                return o.store_int(rule.dest, f, rax);
            }
            case U::RoundI32FromF32:
            case U::RoundI32FromF64: return helper(reinterpret_cast<const void*>(&zcg::round_w), false);
            case U::RoundI64FromF32:
            case U::RoundI64FromF64: return helper(reinterpret_cast<const void*>(&zcg::round_l), true);
            case U::CeilI32FromF32:
            case U::CeilI32FromF64: return helper(reinterpret_cast<const void*>(&zcg::ceil_w), false);
            case U::CeilI64FromF32:
            case U::CeilI64FromF64: return helper(reinterpret_cast<const void*>(&zcg::ceil_l), true);
            case U::FloorI32FromF32:
            case U::FloorI32FromF64: return helper(reinterpret_cast<const void*>(&zcg::floor_w), false);
            case U::FloorI64FromF32:
            case U::FloorI64FromF64: return helper(reinterpret_cast<const void*>(&zcg::floor_l), true);
            default: return false;
            }
        },
        true, true);
}

bool LiveGenerator::check_float_mode(int32_t) { return !error_; }
bool LiveGenerator::check_nan(int32_t, bool) { return !error_; }

bool LiveGenerator::read_fpu_control(int32_t reg) {
    return guarded([&] {
        if (reg < 0 || reg > 31) return false;
        if (reg == 0) return true;
        LiveEmitter& a = *compiler_;
        Ops o{a};
        o.call_abs(reinterpret_cast<const void*>(&get_mips_rounding_mode));
        a.movsxd(rax, eax);
        o.store_gpr(reg, rax);
        return true;
    });
}

bool LiveGenerator::write_fpu_control(int32_t reg) {
    return guarded([&] {
        if (reg < 0 || reg > 31) return false;
        LiveEmitter& a = *compiler_;
        Ops o{a};
        o.load_gpr(reg, rdi);
        a.mov(edi, edi);
        o.call_abs(reinterpret_cast<const void*>(&set_mips_rounding_mode));
        return true;
    });
}

} // namespace N64Zarn
