// The live generator's general-register operations and memory accesses: the binary rules
// (arithmetic, logic, shifts, compares and loads, whose address is such a sum) with a constant
// second operand, with operands in their holders, or fetched; multiply and divide into HI and LO;
// and stores.
#include "live_emitter.hpp"

#include "n64zarn/mips_decoder.hpp"

namespace N64Zarn {
namespace {

// One binary rule on general registers (or a load), as gen_binary_op has checked and begun it.
struct BinaryOp {
    LiveEmitter& a;
    Ops& o;
    LiveGeneratorState& s;
    const LiveGeneratorParams& params;
    const BinaryRule& rule;
    const OperandFields& f;
    // The forms read this transform just to tell signed compares from unsigned ones: AsSigned64
    // picks setl and its like, anything else setb and its like.
    U t0;
    // The operands whose low word eax holds where the operation begins, for the operations that
    // need no more of them.
    bool w0, w1;

    // After a compare: the condition of rule.op as 0 or 1 in rax.
    void set_compare_result(bool is_signed) {
        // setcc writes al alone and leaves the rest of rax as it was, so the caller has to widen
        // it. The flags must still be those of the compare: no instruction that changes them may
        // be emitted in between.
        switch (rule.op) {
        case B::Eq: a.sete(al); break;
        case B::Ne: a.setne(al); break;
        case B::Lt: is_signed ? a.setl(al) : a.setb(al); break;
        case B::Le: is_signed ? a.setle(al) : a.setbe(al); break;
        case B::Gt: is_signed ? a.setg(al) : a.seta(al); break;
        default: is_signed ? a.setge(al) : a.setae(al); break;
        }
    }
    // The condition as 0 or 1 into the destination: straight into its holder if it has one.
    bool store_compare_result(bool is_signed) {
        // The destination is written after the compare has read its operands, so its holder may
        // also be an operand's, as in slt t0,t0,t1.
        set_compare_result(is_signed);
        if (const std::optional<Reg64> hd = o.held_dest(rule.dest, f)) {
            a.movzx(hd->cvt32(), al);
            return true;
        }
        a.movzx(eax, al);
        return o.store_int(rule.dest, f, rax);
    }
    // Each form's emission: nullopt where it does not apply (the next form then does it).
    std::optional<bool> with_constant(int32_t v);
    std::optional<bool> from_holders();
    bool general();
    bool load_partial();
};

// A constant second operand (an immediate, a shift amount or r0) goes into the instruction.
std::optional<bool> BinaryOp::with_constant(int32_t v) {
    // From r0 the result is the constant itself (li, move of zero).
    const bool from_zero = rule.srcs[0] == O::Zero || (is_gpr(rule.srcs[0]) && field_reg(rule.srcs[0], f) == 0);
    // r0 + v, r0 | v and r0 ^ v are all v, so nothing is fetched. v already has the extension its
    // rule wants: addiu with 0xFFFF gives -1, ori with 0xFFFF gives 65535.
    if (from_zero && (rule.op == B::Add32 || rule.op == B::Add64 || rule.op == B::Or || rule.op == B::Xor)) {
        if (const std::optional<Reg64> hd = o.held_dest(rule.dest, f)) {
            // Writing the low half of a register zeroes its upper half, so the 32-bit xor clears
            // all 64 bits.
            v == 0 ? a.xor_(hd->cvt32(), hd->cvt32()) : a.mov(*hd, int64_t(v));
            return true;
        }
        if (is_gpr(rule.dest)) {
            a.mov(home(a, field_reg(rule.dest, f)), v);
            return true;
        }
        a.mov(rax, int64_t(v));
        return o.store_int(rule.dest, f, rax);
    }
    const bool is_signed = t0 == U::AsSigned64;
    // The value loaded from the game address base + v, into the destination's holder if it has
    // one (and true), else into rax.
    const std::optional<Reg64> hd = o.held_dest(rule.dest, f);
    const auto load = [&](const Reg64& base) {
        const Reg64 to = hd ? *hd : rax;
        // The lea adds the offset and subtracts 0x80000000 at once, modulo 2^32, and so ignores
        // the upper half of base. With base 0x80001000 and v 0x10 the displacement is 0x80000010
        // and eax becomes 0x1010, the offset from r15.
        a.lea(eax, a.ptr[base + int32_t(uint32_t(v) - 0x80000000u)]);
        switch (rule.op) {
        case B::Load64: load_doubleword(a, to); break;
        case B::LoadS32: a.movsxd(to, a.dword[r15 + rax]); break;
        case B::LoadU32: a.mov(to.cvt32(), a.dword[r15 + rax]); break;
        case B::LoadS16:
            // Memory keeps each 32-bit word in host order, which mirrors the halfwords inside it:
            // the one at game offset 0 is at host offset 2.
            a.xor_(eax, 2);
            a.movsx(to, a.word[r15 + rax]);
            break;
        case B::LoadU16:
            a.xor_(eax, 2);
            a.movzx(to.cvt32(), a.word[r15 + rax]);
            break;
        case B::LoadS8:
            // Bytes are mirrored across the word by flipping both low bits: game offset 0 is host
            // byte 3, and offset 1 is host byte 2.
            a.xor_(eax, 3);
            a.movsx(to, a.byte[r15 + rax]);
            break;
        default:
            a.xor_(eax, 3);
            a.movzx(to.cvt32(), a.byte[r15 + rax]);
            break;
        }
        return hd || o.store_int(rule.dest, f, rax);
    };
    // This test depends on the order of the enumerators: Load64 to LoadU8 must stay contiguous,
    // with the partial loads outside. general() uses a wider range that takes those in too.
    const bool simple_load = rule.op >= B::Load64 && rule.op <= B::LoadU8;
    // Straight from the holder of the first operand where that saves its fetch.
    if (const std::optional<Reg64> h0 = o.held_word(rule.srcs[0], f)) {
        // The upper half of either register may be stale, so whatever uses word0 must read 32 bits
        // of it or drop the upper half of the result, as a lea into a 32-bit register does.
        const Reg64 word0 = w0 ? rax : *h0;
        // A 32-bit result into a holder: its low word alone, the extension left for later.
        if (hd && rule.op == B::Add32) {
            a.lea(hd->cvt32(), a.ptr[word0 + v]);
            o.wrote_word(*hd);
            return true;
        }
        if (hd && (rule.op == B::ShiftLeft32 || rule.op == B::ShiftRightLogical32)) {
            // The shift works in place, so the source is copied first unless both share one
            // register.
            if (hd->getIdx() != word0.getIdx()) a.mov(hd->cvt32(), word0.cvt32());
            rule.op == B::ShiftLeft32 ? a.shl(hd->cvt32(), v & 31) : a.shr(hd->cvt32(), v & 31);
            o.wrote_word(*hd);
            return true;
        }
        if (rule.op == B::Add32) {
            a.lea(eax, a.ptr[word0 + v]);
            return o.store_sext32(rule.dest, f);
        }
        if (simple_load) return load(word0);
        // A mask of no more than 16 bits needs only the low word; anything else reads all of it.
        if (!(rule.op == B::And && v >= 0)) o.extend(*h0);
        if (rule.op == B::Add64) {
            // lea adds without changing the first operand's holder, which still stands for its own
            // register.
            a.lea(rax, a.ptr[*h0 + v]);
            return o.store_int(rule.dest, f, rax);
        }
        if (rule.op >= B::Eq && rule.op <= B::Ge) {
            // cmp sign-extends v to 64 bits for an unsigned compare too: sltiu with 0xFFFF
            // compares against 0xFFFFFFFFFFFFFFFF.
            a.cmp(*h0, v);
            return store_compare_result(is_signed);
        }
        // A 64-bit bitwise operation or shift from one holder into another (or the same).
        const bool in_holder = rule.op == B::And || rule.op == B::Or || rule.op == B::Xor ||
                               rule.op == B::ShiftLeft64 || rule.op == B::ShiftRightLogical64 ||
                               rule.op == B::ShiftRightArith64;
        if (hd && in_holder) {
            const Reg64 d = *hd;
            if (d.getIdx() != h0->getIdx()) a.mov(d, *h0);
            switch (rule.op) {
            case B::And: a.and_(d, v); break;
            case B::Or:
                if (v) a.or_(d, v);
                break;
            case B::Xor:
                if (v) a.xor_(d, v);
                break;
            // The count can exceed 31 here: Shamt32 arrives as sa + 32, so dsll32 by 4 shifts by
            // 36.
            case B::ShiftLeft64: a.shl(d, v & 63); break;
            case B::ShiftRightLogical64: a.shr(d, v & 63); break;
            default: a.sar(d, v & 63); break;
            }
            return true;
        }
    }
    // w0 is set just for operations that need the low word, so skipping the fetch loses nothing. A
    // failed fetch returns false, which is final, and not nullopt, which would let the next form
    // try.
    if (!w0 && !o.fetch(rule.srcs[0], f, rax)) return false;
    if (simple_load) return load(rax);
    bool done = true;
    switch (rule.op) {
    case B::Add32: a.add(eax, v); return o.store_sext32(rule.dest, f);
    case B::Sub32: a.sub(eax, v); return o.store_sext32(rule.dest, f);
    case B::Add64:
        if (v) a.add(rax, v);
        break;
    case B::Sub64:
        if (v) a.sub(rax, v);
        break;
    case B::And: a.and_(rax, v); break;
    case B::Or:
        if (v) a.or_(rax, v);
        break;
    case B::Nor:
        a.or_(rax, v);
        a.not_(rax);
        break;
    case B::Xor:
        if (v) a.xor_(rax, v);
        break;
    case B::ShiftLeft32: a.shl(eax, v & 31); return o.store_sext32(rule.dest, f);
    case B::ShiftLeft64: a.shl(rax, v & 63); break;
    case B::ShiftRightLogical32: a.shr(eax, v & 31); return o.store_sext32(rule.dest, f);
    case B::ShiftRightLogical64: a.shr(rax, v & 63); break;
    // The shift is 64 bits wide, so bits of the upper half move down into the 32-bit result. For
    // 0x180000000 shifted by 4 the low word is 0x18000000, where a 32-bit sar would give
    // 0xF8000000.
    case B::ShiftRightArith32: a.sar(rax, v & 31); return o.store_sext32(rule.dest, f);
    case B::ShiftRightArith64: a.sar(rax, v & 63); break;
    case B::Eq:
    case B::Ne:
    case B::Lt:
    case B::Le:
    case B::Gt:
    case B::Ge: a.cmp(rax, v); return store_compare_result(is_signed);
    // An operation without a constant form, such as a partial load, has emitted no more than the
    // fetch into rax. The nullopt below hands it on to a form that gets its own operands.
    default: done = false; break;
    }
    if (done) return o.store_int(rule.dest, f, rax);
    return std::nullopt;
}

// Register operands: the second straight from its holder where it has one.
std::optional<bool> BinaryOp::from_holders() {
    // Register operands: the second straight from its holder where it has one.
    const bool plain = f.reloc_kind == 0 && (rule.op <= B::Sub64 || (rule.op >= B::And && rule.op <= B::Xor) ||
                                             (rule.op >= B::Eq && rule.op <= B::Ge));
    // Shifts and loads are not plain: a variable count has to be in cl, and a load adds its
    // operands into an address. Neither is a relocated immediate, whose value is not in a
    // register. They all go on to general().
    if (const std::optional<Reg64> h1 = plain ? o.held_word(rule.srcs[1], f) : std::nullopt) {
        const Reg64 s1 = *h1;
        const std::optional<Reg64> h0 = o.held_word(rule.srcs[0], f);
        const std::optional<Reg64> hd = o.held_dest(rule.dest, f);
        const bool is_signed = t0 == U::AsSigned64;
        const bool word_op = rule.op == B::Add32 || rule.op == B::Sub32;
        if (h0 && word_op) {
            // eax stands in for a holder where it has the low word. Both flags may be set, as in
            // addu t0,t1,t1, and the lea then adds rax to itself.
            const Reg64 x = w0 ? rax : *h0, y = w1 ? rax : s1;
            // Into the destination's holder, its low word alone (the extension left for later).
            if (hd && rule.op == B::Add32) {
                // lea reads both operands before it writes, so the destination may share a holder
                // with either of them.
                a.lea(hd->cvt32(), a.ptr[x + y]);
                o.wrote_word(*hd);
                return true;
            }
            // Subtraction in place first copies x into the destination, which would destroy y if
            // they shared a holder. So subu t0,t1,t0 is left to the path through eax below, while
            // a destination that is x itself needs no copy.
            if (hd && (hd->getIdx() != y.getIdx() || hd->getIdx() == x.getIdx())) {
                if (hd->getIdx() != x.getIdx()) a.mov(hd->cvt32(), x.cvt32());
                a.sub(hd->cvt32(), y.cvt32());
                o.wrote_word(*hd);
                return true;
            }
            if (rule.op == B::Add32) {
                a.lea(eax, a.ptr[x + y]);
                return o.store_sext32(rule.dest, f);
            }
        }
        // A 64-bit operation reads the upper halves, so any extension left pending by an earlier
        // word result has to be made up first. Word operations can go without it.
        if (!word_op) {
            o.extend(s1);
            if (h0) o.extend(*h0);
        }
        if (h0 && rule.op == B::Add64) {
            a.lea(rax, a.ptr[*h0 + s1]);
            return o.store_int(rule.dest, f, rax);
        }
        if (h0 && rule.op >= B::Eq && rule.op <= B::Ge) {
            a.cmp(*h0, s1);
            return store_compare_result(is_signed);
        }
        // A 64-bit operation from holders into a holder: d = h0, then d op= s1 (or d op= h0 where d
        // is s1, for the operations whose operands may swap).
        const bool swaps = rule.op == B::And || rule.op == B::Or || rule.op == B::Xor || rule.op == B::Add64;
        // Sub64 does not commute, so it is kept out where d is s1's holder and h0 is another:
        // copying h0 into d would destroy the subtrahend.
        if (h0 && hd && (swaps || rule.op == B::Sub64) &&
            (hd->getIdx() != s1.getIdx() || hd->getIdx() == h0->getIdx() || swaps)) {
            const Reg64 d = *hd;
            // Where d already is s1, h0 becomes the right-hand side: xor t0,t1,t0 emits t0 ^= t1
            // with no copy. Where d is h0, the right-hand side stays s1.
            const Reg64 other = d.getIdx() == s1.getIdx() && d.getIdx() != h0->getIdx() ? *h0 : s1;
            if (d.getIdx() != h0->getIdx() && d.getIdx() != s1.getIdx()) a.mov(d, *h0);
            switch (rule.op) {
            case B::And: a.and_(d, other); break;
            case B::Or: a.or_(d, other); break;
            case B::Xor: a.xor_(d, other); break;
            case B::Add64: a.add(d, other); break;
            default: a.sub(d, other); break;
            }
            return true;
        }
        if (!w0 && !o.fetch(rule.srcs[0], f, rax)) return false;
        switch (rule.op) {
        case B::Add32: a.add(eax, s1.cvt32()); return o.store_sext32(rule.dest, f);
        case B::Sub32: a.sub(eax, s1.cvt32()); return o.store_sext32(rule.dest, f);
        case B::Add64: a.add(rax, s1); break;
        case B::Sub64: a.sub(rax, s1); break;
        case B::And: a.and_(rax, s1); break;
        case B::Or: a.or_(rax, s1); break;
        case B::Nor:
            a.or_(rax, s1);
            a.not_(rax);
            break;
        case B::Xor: a.xor_(rax, s1); break;
        // What remains of the plain operations is the compares Eq to Ge, so the default can be a
        // cmp.
        default: a.cmp(rax, s1); return store_compare_result(is_signed);
        }
        return o.store_int(rule.dest, f, rax);
    }
    return std::nullopt;
}

// The operands fetched into rax and rcx.
bool BinaryOp::general() {
    const bool is_load = rule.op >= B::Load64 && rule.op <= B::LoadRight32;
    // The second operand first when rax holds it, so that loading the first does not lose it.
    const bool second_in_rax =
        is_gpr(rule.srcs[1]) && field_reg(rule.srcs[1], f) != 0 && field_reg(rule.srcs[1], f) == s.fetch_gpr;
    // A relocated immediate is replaced by the section address below: no need to fetch it.
    const bool fetch_second = f.reloc_kind == 0 || rule.srcs[1] != O::Imm16Sext;
    if (w0) {
        if (fetch_second && !o.fetch(rule.srcs[1], f, rcx)) return false;
    } else if (w1) {
        // eax has the second operand and must give it up before the first is fetched over it. The
        // low word is enough, as w1 is set just for word operations and addresses.
        a.mov(ecx, eax);
        if (!o.fetch(rule.srcs[0], f, rax)) return false;
    } else if (second_in_rax ? !o.fetch(rule.srcs[1], f, rcx) || !o.fetch(rule.srcs[0], f, rax)
                             : !o.fetch(rule.srcs[0], f, rax) || (fetch_second && !o.fetch(rule.srcs[1], f, rcx))) {
        return false;
    }
    // A relocated instruction is accepted in one shape: kind 6 on a sign-extended immediate that
    // is added, either as a sum or as a load's offset. Anything else is refused before arithmetic
    // is emitted.
    if (f.reloc_kind != 0) {
        if (f.reloc_kind != 6 || rule.srcs[1] != O::Imm16Sext ||
            !(rule.op == B::Add32 || rule.op == B::Add64 || is_load))
            return false;
        if (!o.section_address(params, f, rcx)) return false;
        // The low 16 bits of the address act as the immediate would, sign included: for
        // 0x80129ABC, cx is 0x9ABC and rcx becomes -0x6544.
        a.movsx(rcx, cx);
    }
    const bool is_signed = t0 == U::AsSigned64;
    switch (rule.op) {
    case B::Add32: a.add(eax, ecx); return o.store_sext32(rule.dest, f);
    case B::Sub32: a.sub(eax, ecx); return o.store_sext32(rule.dest, f);
    case B::Add64: a.add(rax, rcx); break;
    case B::Sub64: a.sub(rax, rcx); break;
    case B::And: a.and_(rax, rcx); break;
    case B::Or: a.or_(rax, rcx); break;
    case B::Nor:
        a.or_(rax, rcx);
        a.not_(rax);
        break;
    case B::Xor: a.xor_(rax, rcx); break;
    // x86 takes the count from cl modulo 32 for a 32-bit shift and modulo 64 for a 64-bit one, the
    // same as the LowBits5 and LowBits6 transforms, so no mask is emitted.
    case B::ShiftLeft32: a.shl(eax, cl); return o.store_sext32(rule.dest, f);
    case B::ShiftLeft64: a.shl(rax, cl); break;
    case B::ShiftRightLogical32: a.shr(eax, cl); return o.store_sext32(rule.dest, f);
    case B::ShiftRightLogical64: a.shr(rax, cl); break;
    case B::ShiftRightArith32:
        // This shift is done on 64 bits, where x86 would keep six bits of the count. Without the
        // mask a count of 33 would shift by 33 and not by 1.
        a.and_(ecx, 31);
        a.sar(rax, cl);
        return o.store_sext32(rule.dest, f);
    case B::ShiftRightArith64: a.sar(rax, cl); break;
    case B::Eq:
    case B::Ne:
    case B::Lt:
    case B::Le:
    case B::Gt:
    case B::Ge: a.cmp(rax, rcx); return store_compare_result(is_signed);
    case B::Load64:
        // The address operands are in rax and rcx by now; this call leaves their sum in rax as an
        // offset from r15, as the memory operands below expect.
        rdram_offset(a, 0, true);
        load_doubleword(a, rax);
        break;
    case B::LoadS32:
        rdram_offset(a, 0, true);
        a.movsxd(rax, a.dword[r15 + rax]);
        break;
    case B::LoadU32:
        rdram_offset(a, 0, true);
        a.mov(eax, a.dword[r15 + rax]);
        break;
    case B::LoadS16:
        rdram_offset(a, 0, true);
        a.xor_(eax, 2);
        a.movsx(rax, a.word[r15 + rax]);
        break;
    case B::LoadU16:
        rdram_offset(a, 0, true);
        a.xor_(eax, 2);
        a.movzx(eax, a.word[r15 + rax]);
        break;
    case B::LoadS8:
        rdram_offset(a, 0, true);
        a.xor_(eax, 3);
        a.movsx(rax, a.byte[r15 + rax]);
        break;
    case B::LoadU8:
        rdram_offset(a, 0, true);
        a.xor_(eax, 3);
        a.movzx(eax, a.byte[r15 + rax]);
        break;
    case B::LoadLeft64:
    case B::LoadRight64:
    case B::LoadLeft32:
    case B::LoadRight32:
        if (!load_partial()) return false;
        break;
    case B::ConstFalse: a.xor_(eax, eax); break;
    default: return false;
    }
    return o.store_int(rule.dest, f, rax);
}

// LWL, LWR, LDL and LDR: the part of the loaded word or doubleword merged into the register.
bool BinaryOp::load_partial() {
    const bool left = rule.op == B::LoadLeft64 || rule.op == B::LoadLeft32;
    const int w = rule.op == B::LoadLeft64 || rule.op == B::LoadRight64 ? 8 : 4;
    rdram_offset(a, 0, true);
    a.mov(rcx, rax);
    // The address is split into the byte position inside the unit and the unit's aligned start:
    // with w = 4, offset 0x1005 gives ecx = 1 and eax = 0x1004.
    a.and_(ecx, w - 1);
    a.and_(eax, -w);
    if (w == 4) {
        a.movsxd(rdx, a.dword[r15 + rax]);
    } else {
        a.mov(rdx, a.qword[r15 + rax]);
        // The two words of a doubleword lie high word first, each in host order, so a
        // little-endian 64-bit read has them swapped; the rotation by 32 puts them right.
        a.rol(rdx, 32);
    }
    if (!left) {
        // The right-hand loads count from the other end of the unit: for LWR, position 3 needs no
        // shift and position 1 needs 3 - 1 = 2 bytes.
        a.neg(ecx);
        a.add(ecx, w - 1);
    }
    a.shl(ecx, 3);
    if (left) {
        // LWL at position 1 shifts 0x11223344 left by 8 to 0x22334400 under the mask 0xFFFFFF00. A
        // register low word of 0xAABBCCDD then becomes 0x223344DD.
        a.shl(rdx, cl);
        if (w == 4) {
            a.movsxd(rdx, edx);
            a.mov(esi, 0xFFFFFFFFu);
            a.shl(esi, cl);
            // The widened mask covers the upper half as well, so LWL replaces it with the sign of
            // the loaded word.
            a.movsxd(rsi, esi);
        } else {
            a.mov(rsi, -1);
            a.shl(rsi, cl);
        }
    } else {
        // LWR at position 1 shifts 0x11223344 right by 16 to 0x1122 under the mask 0xFFFF, so a
        // low word of 0xAABBCCDD becomes 0xAABB1122. The mask also removes sign bits that the
        // 64-bit shift brings down.
        a.shr(rdx, cl);
        if (w == 4) {
            a.mov(esi, 0xFFFFFFFFu);
            a.shr(esi, cl);
            // With no shift the mask is all ones and its extension makes LWR replace the upper
            // half too. With any other count bit 31 is clear, so the register's upper half is
            // kept.
            a.movsxd(rsi, esi);
        } else {
            a.mov(rsi, -1);
            a.shr(rsi, cl);
        }
    }
    // The destination is an input here: bytes outside the mask keep their old value. It goes to
    // rdi because rax, rcx, rdx and rsi are taken by the merge.
    if (!o.load_int(rule.dest, f, rdi)) return false;
    a.and_(rdx, rsi);
    a.not_(rsi);
    a.and_(rdi, rsi);
    a.or_(rdi, rdx);
    a.mov(rax, rdi);
    return true;
}

} // namespace

namespace live {

bool binary_integer(LiveEmitter& a, Ops& o, LiveGeneratorState& s, const LiveGeneratorParams& params,
                    const BinaryRule& rule, const OperandFields& f) {
    // Operands whose low word eax holds where the operation begins, for the operations that need
    // no more of them: the 32-bit ones that read eax alone, and a load's address.
    const auto word_in_eax = [&](O k) {
        // r0 and operands that are not general registers count as 0, which cannot match, so they
        // are not looked for in eax.
        const int n = is_gpr(k) ? field_reg(k, f) : 0;
        return n != 0 && (n == s.eax_before || n == s.fetch_gpr);
    };
    // ShiftRightArith32 is missing on purpose: it reads the upper half of its operand, which eax
    // does not have.
    const bool word_use = rule.op == B::Add32 || rule.op == B::Sub32 || rule.op == B::ShiftLeft32 ||
                          rule.op == B::ShiftRightLogical32 || (rule.op >= B::Load64 && rule.op <= B::LoadU8);
    BinaryOp op{a,
                o,
                s,
                params,
                rule,
                f,
                rule.src_transforms[0],
                word_use && word_in_eax(rule.srcs[0]),
                word_use && word_in_eax(rule.srcs[1])};
    std::optional<int32_t> constant;
    // With a relocation the immediate field is not the final value, so it must not be folded into
    // the instruction; general() puts the section address in its place.
    if (f.reloc_kind == 0) {
        const O k = rule.srcs[1];
        if (k == O::Imm16Sext)
            constant = int16_t(f.imm16);
        else if (k == O::Imm16Zext)
            constant = f.imm16;
        else if (k == O::Shamt)
            constant = f.sa;
        else if (k == O::Shamt32)
            constant = f.sa + 32;
        else if (k == O::Zero || (is_gpr(k) && field_reg(k, f) == 0))
            constant = 0;
    }
    // The forms run from the most specific to the most general. nullopt passes the rule on, while
    // true or false ends the search.
    if (constant)
        if (const std::optional<bool> done = op.with_constant(*constant)) return *done;
    if (const std::optional<bool> done = op.from_holders()) return *done;
    return op.general();
}

} // namespace live

bool LiveGenerator::gen_binary_op(const BinaryRule& rule, const OperandFields& f) {
    return guarded(
        [&] {
            const Settle settle{*compiler_, is_gpr(rule.dest) ? field_reg(rule.dest, f) : 0};
            state_->keep_low_words(rule.dest, f);
            if (!is_float(rule.dest) && !is_float(rule.srcs[0]) && !is_float(rule.srcs[1]))
                compiler_->xmm2_word = state_->xmm2_word_before;
            // r0 cannot be written, so the whole operation is dropped, a load's memory access
            // included.
            if (is_gpr(rule.dest) && field_reg(rule.dest, f) == 0) return true;
            // The one operation on a 32-bit float register taken here is LoadS32 into it.
            if (is_bits32(rule.srcs[0]) || is_bits32(rule.srcs[1]) || (is_bits32(rule.dest) && rule.op != B::LoadS32))
                return false;
            if (is_spare(rule.dest) || is_spare(rule.srcs[0]) || is_spare(rule.srcs[1])) return false;
            const U t0 = rule.src_transforms[0], t1 = rule.src_transforms[1];
            // No form emits code for a transform as such. Those let through come about by
            // themselves, from the width of the instruction, the masking of shift counts or the
            // choice of signed condition codes; any other must be refused.
            if (t0 != U::Copy && t0 != U::ZeroExt32 && t0 != U::AsSigned64 && t0 != U::AsUnsigned64) return false;
            if (t1 != U::Copy && t1 != U::AsSigned64 && t1 != U::AsUnsigned64 && t1 != U::LowBits5 && t1 != U::LowBits6)
                return false;
            LiveEmitter& a = *compiler_;
            // Ops gets the addresses of the state's register notes, so that what a fetch or store
            // leaves in rax is known to the instructions that follow.
            Ops o{a, &state_->fetch_gpr, &state_->rax_gpr};
            o.stored_word = &state_->eax_gpr;
            const bool float_op = (rule.op >= B::AddF32 && rule.op <= B::DivF64) ||
                                  (rule.op >= B::EqF32 && rule.op <= B::LeF64) || rule.op == B::ConstFalse;
            if (rule.op == B::ConstFalse && !rule.or_unordered) { // c.f never holds: it reads no operand
                a.xor_(eax, eax);
                return o.store_int(rule.dest, f, rax);
            }
            if (float_op) return binary_float(a, o, rule, f);
            return binary_integer(a, o, *state_, params_, rule, f);
        },
        true, true);
}

// Each case leaves LO in rsi and HI in rdi, and the common tail stores both. The 32-bit forms
// sign-extend each half to 64 bits.
bool LiveGenerator::multiply_divide(uint32_t instruction_id, int32_t rs, int32_t rt) {
    return guarded([&] {
        using I = mips::InstrId;
        if (rs < 0 || rs > 31 || rt < 0 || rt > 31) return false;
        LiveEmitter& a = *compiler_;
        Ops o{a};
        OperandFields f;
        f.rs = rs;
        f.rt = rt;
        o.load_int(O::Rs, f, rax);
        o.load_int(O::Rt, f, rcx);
        Label zero, done, normal;
        // T_NEAR gives the forward jumps a 32-bit displacement, so they do not depend on how much
        // code lies before the label.
        const auto near = Xbyak::CodeGenerator::T_NEAR;
        // The results: LO in rsi, HI in rdi.
        // By zero: HI = the dividend, LO = -1 (1 for a negative signed dividend).
        auto by_zero = [&](bool is_signed) {
            // This binds both labels, so it must come last in its case, right after the jump to
            // done that keeps the ordinary result from running into it.
            a.L(zero);
            a.mov(rdi, rax);
            a.mov(rsi, -1);
            if (is_signed) {
                a.mov(edx, 1);
                a.test(rax, rax);
                a.cmovs(rsi, rdx);
            }
            a.L(done);
        };
        switch (static_cast<I>(instruction_id)) {
        case I::mult:
            // The product of two sign-extended words fits in 64 bits, so one imul gives both
            // halves.
            a.movsxd(rax, eax);
            a.movsxd(rcx, ecx);
            a.imul(rax, rcx);
            a.movsxd(rsi, eax);
            a.sar(rax, 32);
            a.mov(rdi, rax);
            break;
        case I::multu:
            // A 32-bit move onto itself clears the upper half, which makes the operand unsigned.
            // 0xFFFFFFFF times 2 is 0x1FFFFFFFE: LO becomes 0xFFFFFFFFFFFFFFFE and HI becomes 1.
            a.mov(eax, eax);
            a.mov(ecx, ecx);
            a.imul(rax, rcx);
            a.movsxd(rsi, eax);
            a.sar(rax, 32);
            a.mov(rdi, rax);
            break;
        case I::dmult:
            a.imul(rcx);
            a.mov(rsi, rax);
            a.mov(rdi, rdx);
            break;
        case I::dmultu:
            a.mul(rcx);
            a.mov(rsi, rax);
            a.mov(rdi, rdx);
            break;
        case I::div:
            a.movsxd(rax, eax);
            a.movsxd(rcx, ecx);
            a.test(rcx, rcx);
            a.jz(zero, near);
            // Dividing the extended words in 64 bits avoids the fault a 32-bit idiv raises for
            // -2^31 / -1: the quotient 2^31 fits, and its low word, sign-extended, becomes LO.
            a.cqo();
            a.idiv(rcx);
            a.movsxd(rsi, eax);
            a.movsxd(rdi, edx);
            a.jmp(done, near);
            by_zero(true);
            break;
        case I::divu:
            a.mov(eax, eax);
            a.test(ecx, ecx);
            a.jz(zero, near);
            a.xor_(edx, edx);
            a.div(ecx);
            a.movsxd(rsi, eax);
            a.movsxd(rdi, edx);
            a.jmp(done, near);
            // by_zero is not used here, as rax was zero-extended for the division and HI needs the
            // dividend sign-extended from its low word.
            a.L(zero);
            a.movsxd(rdi, eax);
            a.mov(rsi, -1);
            a.L(done);
            break;
        case I::ddiv:
            a.test(rcx, rcx);
            a.jz(zero, near);
            // idiv faults on INT64_MIN / -1 because the quotient does not fit, so a divisor of -1
            // is answered with a negation and a remainder of zero.
            a.cmp(rcx, -1);
            a.jne(normal, near);
            a.neg(rax); // -x, and INT64_MIN stays itself, as the wrapped quotient
            a.mov(rsi, rax);
            a.xor_(edi, edi);
            a.jmp(done, near);
            a.L(normal);
            a.cqo();
            a.idiv(rcx);
            a.mov(rsi, rax);
            a.mov(rdi, rdx);
            a.jmp(done, near);
            by_zero(true);
            break;
        case I::ddivu:
            a.test(rcx, rcx);
            a.jz(zero, near);
            a.xor_(edx, edx);
            a.div(rcx);
            a.mov(rsi, rax);
            a.mov(rdi, rdx);
            a.jmp(done, near);
            by_zero(false);
            break;
        default: return true;
        }
        o.store_gpr(kHeldLo, rsi);
        o.store_gpr(kHeldHi, rdi);
        // The mflo that follows, as a rule, takes LO from rax rather than from the frame.
        a.mov(rax, rsi);
        state_->rax_gpr = kHeldLo;
        return true;
    });
}

bool LiveGenerator::gen_store(const StoreRule& rule, const OperandFields& f) {
    return guarded(
        [&] {
            state_->low_word = state_->low_word_before;
            compiler_->xmm2_word = state_->xmm2_word_before;
            LiveEmitter& a = *compiler_;
            Ops o{a, &state_->fetch_gpr};
            if (is_spare(rule.value)) return false;
            // A word, halfword or byte is stored straight from the holder of its register.
            const bool narrow = rule.op == StoreKind::SW || rule.op == StoreKind::SH || rule.op == StoreKind::SB;
            // Doublewords and partial stores are not read from a holder: they rotate or shift the
            // value, which must happen in rdx and not in the register's own holder.
            const std::optional<Reg64> held_value = narrow ? o.held_word(rule.value, f) : std::nullopt;
            const Reg64 value = held_value ? *held_value : rdx;
            // The value goes to rdx first, leaving rax for the address.
            if (!held_value && !o.fetch(rule.value, f, rdx)) return false;
            const std::optional<Reg64> held_base = f.reloc_kind == 0 ? o.held_word(O::Rs, f) : std::nullopt;
            // The address needs only the base's low word: from eax where it is there.
            const bool base_in_eax =
                f.reloc_kind == 0 && f.rs != 0 && (int(f.rs) == state_->eax_before || int(f.rs) == state_->fetch_gpr);
            if (held_base || base_in_eax) {
                // The same single step as for loads: offset added and 0x80000000 subtracted modulo
                // 2^32, so 0x80001000 with an offset of -4 gives 0xFFC.
                a.lea(eax, a.ptr[(base_in_eax ? rax : *held_base) +
                                 int32_t(uint32_t(int32_t(int16_t(f.imm16))) - 0x80000000u)]);
            } else if (!o.fetch(O::Rs, f, rax)) {
                return false;
            } else if (f.reloc_kind != 0) {
                if (f.reloc_kind != 6 || !o.section_address(params_, f, rcx)) return false;
                a.movsx(rcx, cx);
                rdram_offset(a, 0, true);
            } else {
                rdram_offset(a, int16_t(f.imm16), false);
            }
            switch (rule.op) {
            case StoreKind::SD:
            case StoreKind::SDC1:
                // Swapping the halves puts the high word at the lower address: 0x1122334455667788
                // is written as 0x11223344 at the offset and 0x55667788 four bytes on.
                a.rol(rdx, 32);
                a.mov(a.qword[r15 + rax], rdx);
                break;
            case StoreKind::SW:
            case StoreKind::SWC1: a.mov(a.dword[r15 + rax], value.cvt32()); break;
            case StoreKind::SH:
                a.xor_(eax, 2);
                a.mov(a.word[r15 + rax], value.cvt16());
                break;
            case StoreKind::SB:
                a.xor_(eax, 3);
                a.mov(a.byte[r15 + rax], value.cvt8());
                break;
            case StoreKind::SDL:
            case StoreKind::SDR:
            case StoreKind::SWL:
            case StoreKind::SWR: {
                const bool left = rule.op == StoreKind::SDL || rule.op == StoreKind::SWL;
                const int w = rule.op == StoreKind::SDL || rule.op == StoreKind::SDR ? 8 : 4;
                a.mov(rcx, rax);
                a.and_(ecx, w - 1);
                a.and_(eax, -w);
                if (w == 4) {
                    // A partial store reads the aligned unit, replaces the masked bytes and writes
                    // it all back, so the neighbouring bytes are rewritten with their old values.
                    a.mov(edi, a.dword[r15 + rax]);
                } else {
                    a.mov(rdi, a.qword[r15 + rax]);
                    a.rol(rdi, 32);
                }
                if (!left) {
                    a.neg(ecx);
                    a.add(ecx, w - 1);
                }
                a.shl(ecx, 3);
                if (w == 4) {
                    a.mov(esi, 0xFFFFFFFFu);
                    if (left) {
                        // SWL at position 1 turns 0xAABBCCDD into 0x00AABBCC under the mask
                        // 0x00FFFFFF, so a memory word of 0x11223344 becomes 0x11AABBCC.
                        a.shr(edx, cl);
                        a.shr(esi, cl);
                    } else {
                        // SWR at position 1 shifts by 16 to 0xCCDD0000 under the mask 0xFFFF0000,
                        // so 0x11223344 becomes 0xCCDD3344.
                        a.shl(edx, cl);
                        a.shl(esi, cl);
                    }
                    a.and_(edx, esi);
                    a.not_(esi);
                    a.and_(edi, esi);
                    a.or_(edi, edx);
                    a.mov(a.dword[r15 + rax], edi);
                } else {
                    a.mov(rsi, -1);
                    if (left) {
                        a.shr(rdx, cl);
                        a.shr(rsi, cl);
                    } else {
                        a.shl(rdx, cl);
                        a.shl(rsi, cl);
                    }
                    a.and_(rdx, rsi);
                    a.not_(rsi);
                    a.and_(rdi, rsi);
                    a.or_(rdi, rdx);
                    // The merge was done with the high word on top, so the words are swapped back
                    // to memory order before the write.
                    a.rol(rdi, 32);
                    a.mov(a.qword[r15 + rax], rdi);
                }
                break;
            }
            default: break;
            }
            return true;
        },
        true, true);
}

} // namespace N64Zarn
