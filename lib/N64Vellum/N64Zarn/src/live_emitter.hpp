// The live generator's emitter and what every part of it shares: x86-64 emission through xbyak. Inside a generated function: rbp = the register context, r15 =
// RDRAM (game address 0x80000000, reached by 32-bit offsets only); HI and LO live in the body's
// frame and the FPU condition flag in a spare word of the context. Scratch: rax, rcx, rdx, rsi,
// rdi, r11, xmm0-xmm2. Every MIPS register lives in the context between instructions, except
// those held in the seven holders rbx, r12, r13, r14, r8, r9 and r10, and the FPU slots held in
// xmm3 up.
// - The mod's holding: the few registers its functions name most (the argument, result and stack
//   registers, as a rule), held in the first holders between any two of its functions, so that a
//   call from one to another passes them as they are.
// - A function's holding: the mod's, with the registers its loops name most in the holders that
//   leaves free; or, for a closed function (one that calls nothing but itself), whatever it names
//   most, in any holder. A function whose holding is another than the mod's changes it on the way
//   in and out of its body (see begin_function), and its calls of itself keep it.
// - The FPU slots a function names most, loaded where its body starts, written back around every
//   call and at every return.
// Everything held goes to the context around a call out of the mod's code (a helper, the game,
// another mod or a hook may read or change the context). Within straight-line code rax may also
// still hold the register the previous instruction wrote (see Ops::fetch).
//
// Each function has a host entry (the one handed out), which saves the host's registers, sets up
// the ones above and enters the body; the body, entered by calls from the mod's code with the
// mod's holding; and, where its holding is another, a direct entry with its own. HI, LO and the
#pragma once

#define XBYAK_USE_MMAP_ALLOCATOR
#include "n64zarn/live_generator.hpp"

#include <xbyak/xbyak.h>

#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "n64zarn/translator.hpp"
#include "operand_kinds.hpp"

namespace N64Zarn {
// The float-to-integer conversions that generated code calls (the C++ generator writes the same).
#include "conversions.inl"

// The MIPS register each of the seven holders keeps (0: none; 32, 33: HI, LO).
using Holding = std::array<int, 7>;

// Code memory from mmap in whole pages: read-write while generating, read-execute afterwards.
class LiveEmitter : public Xbyak::CodeGenerator {
public:
    LiveEmitter() : Xbyak::CodeGenerator(4096, Xbyak::AutoGrow) {}
    // What the holders keep in the code being emitted, and what they keep between the mod's
    // functions (the mod's own registers).
    Holding held{};
    Holding base{};
    // The xmm register each FPU slot is held in by the function being emitted (0: none).
    std::array<int, 32> fpr_held{};
    // The FPU slots the code emitted last wrote a word of (bit n: slot n). A doubleword load of
    // such a slot would wait for the word stores to land instead of taking their values, so it
    // reads the two words instead (only a matter of speed: either way reads the same bytes).
    uint32_t split_fpr = 0;
    // The held even FPU slot whose low word the code emitted last also left in xmm2 (-1: none): a
    // conversion of that word reads it there, not from the slot, whose merged value waits on the
    // slot's earlier one.
    int xmm2_word = -1;
    // Holders (bit i: holder i) whose low word is a 32-bit result not yet sign-extended into the
    // rest: straight-line code only (everything else extends them first, see Ops::extend_all), and
    // read as more than a word only after its extension (Ops::held_gpr). `unextended_now`: the ones
    // the operation being emitted left so on purpose.
    uint32_t unextended = 0;
    uint32_t unextended_now = 0;
    // The accesses of an odd FPU register with FR = 1 (through odd_fpr_base, the held slots in the
    // context around it), out of the function's line: entered from `entry`, back to `back`.
    struct OddThroughPointer {
        Xbyak::Label* entry;
        Xbyak::Label* back;
        std::array<int, 32> fpr_held;
        int n;
        int reg;
        bool write;
    };
    std::vector<OddThroughPointer> odd_slow;
    std::deque<Xbyak::Label> odd_labels;
};

namespace live {

using namespace operand;
using namespace Xbyak::util;
using O = OperandKind;
using B = BinaryKind;
using U = UnaryKind;
using Xbyak::Label;
using Xbyak::Reg32;
using Xbyak::Reg64;
using Xbyak::Xmm;

constexpr int kFprBase = 0x100;
// The FPU condition flag, in a spare word of the context.
constexpr int kCondSlot = 0x208;
constexpr int kOddFprBase = 0x210;

inline int gpr_off(int n) { return 8 * n; }
// HI and LO as held registers, and their places in the body's frame (its first word is spare).
constexpr int kHeldHi = 32;
constexpr int kHeldLo = 33;
constexpr int kFrameHi = 8;
constexpr int kFrameLo = 16;
constexpr int kFrameSize = 24; // with the return address, a multiple of 16

constexpr uint32_t kOwnCallSlots = 64; // slot = (vram >> 2) % 64
inline int fpr_off(int n) { return kFprBase + 8 * n; }

// rax = the offset into RDRAM of the game address rax + disp (+ rcx): 32 bits, so whatever a
// 64-bit register holds, the access stays inside the reservation (r15 + 4 GiB and its guard).
inline void rdram_offset(Xbyak::CodeGenerator& a, int32_t disp, bool plus_rcx) {
    const int32_t to_offset = int32_t(uint32_t(disp) - 0x80000000u);
    if (plus_rcx)
        a.lea(eax, a.ptr[rax + rcx + to_offset]);
    else
        a.lea(eax, a.ptr[rax + to_offset]);
}

// dst = the doubleword at RDRAM offset rax (rcx is used). As two word loads: a doubleword load
// of what two word stores just wrote (a double put together on the stack, say) would wait for
// both to reach the cache instead of taking their values, and that waits for everything before
// them to finish.
inline void load_doubleword(Xbyak::CodeGenerator& a, const Reg64& dst) {
    a.mov(ecx, a.dword[r15 + rax + 4]);
    a.mov(dst.cvt32(), a.dword[r15 + rax]);
    a.shl(dst, 32);
    a.or_(dst, rcx);
}

// The mod's own registers take the first holders: those a helper keeps.
inline const Reg64& holder(size_t i) {
    static const Reg64 regs[] = {rbx, r12, r13, r14, r8, r9, r10};
    return regs[i];
}
constexpr size_t kModHeldMax = 5;
// The size of every host entry (the largest holds seven registers), a multiple of 16.
constexpr size_t kHostEntrySize = 160;

// Where a held register lives when it is not held: the context, or the frame for HI and LO.
inline Xbyak::Address home(LiveEmitter& a, int n) {
    if (n == kHeldHi) return a.qword[rsp + kFrameHi];
    if (n == kHeldLo) return a.qword[rsp + kFrameLo];
    return a.qword[rbp + gpr_off(n)];
}

// Every register of a holding to its home, or back from it.
inline void spill(LiveEmitter& a, const Holding& h) {
    for (size_t i = 0; i < h.size(); ++i)
        if (h[i] != 0) a.mov(home(a, h[i]), holder(i));
}
inline void reload(LiveEmitter& a, const Holding& h) {
    for (size_t i = 0; i < h.size(); ++i)
        if (h[i] != 0) a.mov(holder(i), home(a, h[i]));
}
// From one holding to another: each holder that changes writes its register back and loads the
// new one. A register both hold sits in the same holder in both (see plan_holding). HI and LO are
// left out with_hi_lo false (a frame that is not theirs).
inline void change_holding(LiveEmitter& a, const Holding& from, const Holding& to, bool with_hi_lo = true) {
    const auto moves = [&](int n) { return n != 0 && (with_hi_lo || n < kHeldHi); };
    for (size_t i = 0; i < from.size(); ++i)
        if (from[i] != to[i] && moves(from[i])) a.mov(home(a, from[i]), holder(i));
    for (size_t i = 0; i < to.size(); ++i)
        if (from[i] != to[i] && moves(to[i])) a.mov(holder(i), home(a, to[i]));
}
// Around a call that keeps the mod's convention: the function's holding to the mod's, and back.
inline void to_base(LiveEmitter& a) { change_holding(a, a.held, a.base); }
inline void from_base(LiveEmitter& a) { change_holding(a, a.base, a.held); }
// HI and LO belong to one function: a call to a body keeps them in the caller's frame.
inline void spill_hi_lo(LiveEmitter& a) {
    for (size_t i = 0; i < a.held.size(); ++i)
        if (a.held[i] >= kHeldHi) a.mov(home(a, a.held[i]), holder(i));
}
inline void reload_hi_lo(LiveEmitter& a) {
    for (size_t i = 0; i < a.held.size(); ++i)
        if (a.held[i] >= kHeldHi) a.mov(holder(i), home(a, a.held[i]));
}
// The FPU slots the function holds in xmm registers, to the context and back: around every call
// (a callee and any helper may read or change them, and clobbers the xmm registers) and at every
// return; loaded where the body starts.
inline void spill_fpr(LiveEmitter& a) {
    for (int n = 0; n < 32; ++n)
        if (a.fpr_held[n]) a.movsd(a.qword[rbp + fpr_off(n)], Xmm(a.fpr_held[n]));
}
inline void reload_fpr(LiveEmitter& a) {
    for (int n = 0; n < 32; ++n)
        if (a.fpr_held[n]) a.movsd(Xmm(a.fpr_held[n]), a.qword[rbp + fpr_off(n)]);
}

} // namespace live
using namespace live;

struct SwitchError {
    std::string name;
    uint32_t jump_vram, table_vram;
    Label* stub;
    Holding held; // what the function held in host registers
    std::array<int, 32> fpr_held;
};

struct LiveGeneratorState {
    std::string current_name;
    std::deque<Label> label_store; // labels stay alive until the code is ready
    std::map<std::string, Label*> labels;
    std::map<std::string, bool> placed;
    std::vector<Label*> function_labels; // bodies: their entries for a call that keeps the mod's holding
    std::vector<Label*> entry_labels;    // host entries
    // Entries for a call from code that holds what the function holds (itself, as a rule): no
    // change of holding on the way in or out. The body's own label where the two holdings agree.
    std::vector<Label*> direct_labels;
    std::vector<std::optional<Holding>> holdings; // by function index, once begun
    // The code's bounds, and the distance from every host entry to its body (the same for all):
    // a call through a pointer into this code goes to the body too.
    Label* code_begin = nullptr;
    Label* code_end = nullptr;
    size_t entry_to_body = 0;
    std::vector<bool> begun;
    std::vector<size_t> pending_local_calls;
    std::vector<SwitchError> switch_errors;
    Label* open_branch = nullptr;
    // The jump of the open conditional block waits for what comes next: a goto straight away (the
    // delay slot had no code) becomes one jump taken when the condition holds.
    struct {
        bool waiting = false;
        B comparison = B::Eq;
        bool is_signed = false;
    } branch_jump;
    bool branch_fused = false; // the block's goto went out as that jump
    // The register whose value keep_jump_register kept in the body frame's spare word (-1: none).
    int kept_jump_register = -1;
    bool in_function = false;
    // The MIPS register rax holds at this point of the code (-1: none), and what it held where the
    // operation being emitted began. Every operation starts from none unless it says otherwise, so
    // a label, a call or any code that is not an operand fetch forgets it.
    int rax_gpr = -1;
    int fetch_gpr = -1;
    // The same for the low word alone: the general register whose low word eax holds after a 32-bit
    // result went, sign-extended, into its holder, and where the operation being emitted began. An
    // operation that needs only the word (a 32-bit one, an address) takes it from eax, so that a
    // chain of them does not wait on each sign extension.
    int eax_gpr = -1;
    int eax_before = -1;
    // The same for the words moved from general registers into the low halves of held even FPU
    // slots: for each slot, the general register its low word still equals (-1: none known), after
    // the operation emitted last and where the one being emitted began. A conversion of that word,
    // or a move into the slot's upper half, takes the general register instead of the slot: the
    // slot's merged value waits on its earlier one, which can be the last call's result. Straight-
    // line code only; kept by the operations that write nothing but their destination (see
    // keep_low_words), forgotten by every other.
    using LowWords = std::array<int, 32>;
    static constexpr LowWords kNoLowWords = [] {
        LowWords w{};
        w.fill(-1);
        return w;
    }();
    LowWords low_word = kNoLowWords;
    LowWords low_word_before = kNoLowWords;
    // LiveEmitter::xmm2_word where the operation being emitted began; an operation that touches no
    // FPU register (nor calls out) leaves xmm2 as it was.
    int xmm2_word_before = -1;
    // After an operation that wrote only `dest`: what it leaves of the words known before it.
    void keep_low_words(O dest, const OperandFields& f) {
        low_word = low_word_before;
        const int n = field_reg(dest, f);
        if (is_gpr(dest)) {
            for (int& g : low_word)
                if (g == n && n != 0) g = -1;
        } else if (is_float(dest)) {
            // A word into an odd register changes no even slot's low word (the upper half with FR = 0,
            // its own slot with FR = 1); anything else odd is taken to touch the slot below too.
            if (n % 2 == 0)
                low_word[size_t(n)] = -1;
            else if (!is_bits32(dest))
                low_word[size_t(n - 1)] = -1;
        }
    }
    // The mod's own held registers, from the context's preview (holders 0 up), and what the next
    // function will hold, from its preview.
    bool context_planned = false;
    Holding mod_held{};
    std::optional<Holding> planned;
    std::array<int, 32> planned_fpr{};
    bool planned_hi_lo = true;
    size_t current_index = 0;
    LiveGeneratorResult result;

    Label* new_label() { return &label_store.emplace_back(); }
    Label* named(const std::string& name) {
        auto [it, inserted] = labels.emplace(name, nullptr);
        if (inserted) it->second = new_label();
        return it->second;
    }
};

namespace live {
// A jump to `to` when the comparison holds (or when it does not).
inline void jump_if(LiveEmitter& a, B comparison, bool is_signed, bool holds, Label& to) {
    const auto near = Xbyak::CodeGenerator::T_NEAR;
    const bool s = is_signed;
    switch (comparison) {
    case B::Eq: holds ? a.je(to, near) : a.jne(to, near); break;
    case B::Ne: holds ? a.jne(to, near) : a.je(to, near); break;
    case B::Lt: holds ? (s ? a.jl(to, near) : a.jb(to, near)) : (s ? a.jge(to, near) : a.jae(to, near)); break;
    case B::Le: holds ? (s ? a.jle(to, near) : a.jbe(to, near)) : (s ? a.jg(to, near) : a.ja(to, near)); break;
    case B::Gt: holds ? (s ? a.jg(to, near) : a.ja(to, near)) : (s ? a.jle(to, near) : a.jbe(to, near)); break;
    default: holds ? (s ? a.jge(to, near) : a.jae(to, near)) : (s ? a.jl(to, near) : a.jb(to, near)); break;
    }
}

// Before anything else is emitted in an open block: its waiting jump past the block, or, after a
// goto that went out as the block's jump, a jump past what follows it (which never runs).
inline void flush_branch(LiveEmitter& a, LiveGeneratorState& s) {
    if (s.branch_jump.waiting)
        jump_if(a, s.branch_jump.comparison, s.branch_jump.is_signed, false, *s.open_branch);
    else if (s.branch_fused)
        a.jmp(*s.open_branch, Xbyak::CodeGenerator::T_NEAR);
    s.branch_jump.waiting = false;
    s.branch_fused = false;
}
inline void extend_all(LiveEmitter& a) {
    for (size_t i = 0; i < a.held.size(); ++i)
        if (a.unextended >> i & 1) a.movsxd(holder(i), holder(i).cvt32());
    a.unextended = 0;
}
} // namespace live

// Runs one slot's emission; anything the emitter refuses (an xbyak error) counts as unsupported.
template <typename F>
bool LiveGenerator::guarded(F&& body, bool flush, bool plain) {
    if (!compiler_) return false;
    state_->fetch_gpr = std::exchange(state_->rax_gpr, -1);
    state_->eax_before = std::exchange(state_->eax_gpr, -1);
    state_->low_word_before = std::exchange(state_->low_word, LiveGeneratorState::kNoLowWords);
    state_->xmm2_word_before = std::exchange(compiler_->xmm2_word, -1);
    compiler_->unextended_now = 0;
    try {
        // Only an operation on registers leaves a holder's sign extension for later (`plain`): every
        // label, jump, call or return finds them all extended.
        if (!plain) extend_all(*compiler_);
        if (flush) flush_branch(*compiler_, *state_);
        if (!body()) error_ = true;
    } catch (...) {
        error_ = true;
    }
    return !error_;
}

namespace live {

// Where an operation writes a held register: unless it left the register's sign extension for
// later, the holder has all of it once the operation is done.
struct Settle {
    LiveEmitter& a;
    int n;
    ~Settle() {
        for (size_t i = 0; n != 0 && i < a.held.size(); ++i)
            if (a.held[i] == n && !(a.unextended_now >> i & 1)) a.unextended &= ~(1u << i);
    }
};

// Operand access on the emitter.
struct Ops {
    LiveEmitter& a;
    // For the operations that fetch their operands first: the register rax holds on entry (updated
    // as the fetches load rax), and where a final store from rax notes the register rax then holds.
    int* fetched = nullptr;
    int* stored = nullptr;
    // Where a 32-bit result from eax notes the register whose low word eax then holds.
    int* stored_word = nullptr;
    // The general register the low word of each held even FPU slot equals, where known (-1: none).
    const LiveGeneratorState::LowWords* low_word = nullptr;

    // A call out of the mod's code: the context holds every register across it.
    void call_abs(const void* fn) {
        extend_all();
        spill(a, a.held);
        spill_fpr(a);
        a.mov(rax, reinterpret_cast<uint64_t>(fn));
        a.call(rax);
        reload(a, a.held);
        reload_fpr(a);
    }
    // A general register (or kHeldHi, kHeldLo), wherever it lives (r0 reads as zero and takes no
    // writes).
    void load_gpr(int n, const Reg64& dst) {
        if (n == 0) {
            a.xor_(dst.cvt32(), dst.cvt32());
            return;
        }
        for (size_t i = 0; i < a.held.size(); ++i)
            if (a.held[i] == n) {
                extend(holder(i));
                if (dst.getIdx() != holder(i).getIdx()) a.mov(dst, holder(i));
                return;
            }
        a.mov(dst, home(a, n));
    }
    // The low word of a general register, zero-extended.
    void load_word(int n, const Reg32& dst) {
        if (n == 0) {
            a.xor_(dst, dst);
            return;
        }
        for (size_t i = 0; i < a.held.size(); ++i)
            if (a.held[i] == n) {
                a.mov(dst, holder(i).cvt32());
                return;
            }
        a.mov(dst, a.dword[rbp + gpr_off(n)]);
    }
    void store_gpr(int n, const Reg64& src) {
        if (n == 0) return;
        for (size_t i = 0; i < a.held.size(); ++i)
            if (a.held[i] == n) {
                a.mov(holder(i), src);
                return;
            }
        a.mov(home(a, n), src);
    }
    void args_rdram_ctx() {
        a.mov(rdi, r15);
        a.mov(rsi, rbp);
    }
    // The holder of a general register operand (not r0) kept in one, if it is: an operation may
    // read it there instead of fetching it. held_word for an operation that reads its low word
    // alone, held_gpr for one that reads all of it (its sign extension is done first), held_dest
    // for the destination.
    std::optional<Reg64> held_word(O k, const OperandFields& f) const {
        const int n = is_gpr(k) ? field_reg(k, f) : 0;
        for (size_t i = 0; n != 0 && i < a.held.size(); ++i)
            if (a.held[i] == n) return holder(i);
        return std::nullopt;
    }
    std::optional<Reg64> held_dest(O k, const OperandFields& f) const { return held_word(k, f); }
    std::optional<Reg64> held_gpr(O k, const OperandFields& f) {
        const std::optional<Reg64> h = held_word(k, f);
        if (h) extend(*h);
        return h;
    }
    // A holder's 32-bit result sign-extended into all of it, if it is not yet.
    void extend(const Reg64& h) {
        for (size_t i = 0; i < a.held.size(); ++i)
            if (holder(i).getIdx() == h.getIdx() && (a.unextended >> i & 1)) {
                a.movsxd(h, h.cvt32());
                a.unextended &= ~(1u << i);
            }
    }
    void extend_all() { live::extend_all(a); }
    // A 32-bit result written into the low word of holder h alone.
    void wrote_word(const Reg64& h) {
        for (size_t i = 0; i < a.held.size(); ++i)
            if (holder(i).getIdx() == h.getIdx()) {
                a.unextended |= 1u << i;
                a.unextended_now |= 1u << i;
            }
    }
    // eax, sign-extended, into a general register operand: straight into its holder if it has one.
    bool store_sext32(O k, const OperandFields& f) {
        if (stored_word && is_gpr(k) && field_reg(k, f) != 0) *stored_word = field_reg(k, f);
        if (auto h = held_dest(k, f)) {
            a.movsxd(*h, eax);
            return true;
        }
        a.movsxd(rax, eax);
        return store_int(k, f, rax);
    }
    // The 32-bit view of an FPU register: its slot for even n, through odd_fpr_base for odd n. Where
    // slot n - 1 or n is held, the odd register is looked for where the usual mode puts it (the
    // upper half of slot n - 1) with a check of odd_fpr_base, and reached through the pointer with
    // every held slot in the context otherwise.
    void word32(int n, const Reg64& r, bool write) {
        const Reg32 r32 = r.cvt32();
        const auto even = [&](int slot, bool upper) {
            const int x = a.fpr_held[slot];
            if (!x) {
                const Xbyak::Address at = a.dword[rbp + fpr_off(slot) + (upper ? 4 : 0)];
                write ? a.mov(at, r32) : a.mov(r32, at);
                if (write) a.split_fpr |= 1u << slot;
            } else if (write && upper && low_word && (*low_word)[size_t(slot)] >= 0) {
                // Both halves from general registers: one write of the whole slot, which waits on none
                // of its earlier value.
                load_word(low_word->at(size_t(slot)), r11d);
                a.movd(Xmm(x), r11d);
                a.movd(xmm2, r32);
                a.punpckldq(Xmm(x), xmm2);
            } else if (write) {
                a.movd(xmm2, r32);
                upper ? a.unpcklps(Xmm(x), xmm2) : a.movss(Xmm(x), xmm2);
                if (!upper) a.xmm2_word = slot;
            } else {
                if (upper) {
                    a.movq(r, Xmm(x));
                    a.shr(r, 32);
                } else {
                    a.movd(r32, Xmm(x));
                }
            }
        };
        if (n % 2 == 0) return even(n, false);
        const auto through_pointer = [&]() {
            a.mov(r11, a.qword[rbp + kOddFprBase]);
            const Xbyak::Address at = a.dword[r11 + 8 * n - 8];
            write ? a.mov(at, r32) : a.mov(r32, at);
        };
        if (!a.fpr_held[n - 1] && !a.fpr_held[n]) {
            through_pointer();
            if (write) a.split_fpr |= 1u << (n - 1); // taken to be the even slot's upper half
            return;
        }
        Label& other = a.odd_labels.emplace_back();
        Label& done = a.odd_labels.emplace_back();
        a.lea(r11, a.ptr[rbp + kFprBase + 4]); // odd_fpr_base with FR = 0
        a.cmp(r11, a.qword[rbp + kOddFprBase]);
        a.jne(other, Xbyak::CodeGenerator::T_NEAR);
        even(n - 1, true);
        a.L(done);
        a.odd_slow.push_back({&other, &done, a.fpr_held, n, r.getIdx(), write});
    }
    // The out-of-line halves of word32, at the end of the function.
    void odd_slow_paths() {
        const std::array<int, 32> kept = a.fpr_held;
        for (const auto& c : a.odd_slow) {
            a.L(*c.entry);
            a.fpr_held = c.fpr_held;
            spill_fpr(a);
            a.mov(r11, a.qword[rbp + kOddFprBase]);
            const Xbyak::Address at = a.dword[r11 + 8 * c.n - 8];
            c.write ? a.mov(at, Reg32(c.reg)) : a.mov(Reg32(c.reg), at);
            reload_fpr(a);
            a.jmp(*c.back, Xbyak::CodeGenerator::T_NEAR);
        }
        a.odd_slow.clear();
        a.fpr_held = kept;
    }
    bool load_int(O k, const OperandFields& f, const Reg64& dst) {
        const int n = field_reg(k, f);
        if (is_gpr(k)) {
            load_gpr(n, dst);
        } else if (is_bits32(k)) {
            word32(n, dst, false);
        } else if (is_bits64(k)) {
            doubleword(n, dst);
        } else if (k == O::Imm16Zext) {
            a.mov(dst, uint64_t(f.imm16));
        } else if (k == O::Imm16Sext) {
            a.mov(dst, int64_t(int16_t(f.imm16)));
        } else if (k == O::Shamt) {
            a.mov(dst, uint64_t(f.sa));
        } else if (k == O::Shamt32) {
            a.mov(dst, uint64_t(f.sa) + 32);
        } else if (k == O::FpuCond) {
            a.mov(dst, a.qword[rbp + kCondSlot]);
        } else if (k == O::Hi) {
            load_gpr(kHeldHi, dst);
        } else if (k == O::Lo) {
            load_gpr(kHeldLo, dst);
        } else if (k == O::Zero) {
            a.xor_(dst.cvt32(), dst.cvt32());
        } else {
            return false;
        }
        return true;
    }
    // An operand fetch: only before the operation has changed rax.
    bool fetch(O k, const OperandFields& f, const Reg64& dst) {
        const int n = field_reg(k, f);
        if (fetched && ((is_gpr(k) && n != 0 && n == *fetched) || (k == O::Lo && *fetched == kHeldLo))) {
            if (dst.getIdx() != rax.getIdx()) a.mov(dst, rax);
            return true;
        }
        if (!load_int(k, f, dst)) return false;
        if (fetched && dst.getIdx() == rax.getIdx()) *fetched = is_gpr(k) && n != 0 ? n : -1;
        return true;
    }
    bool store_int(O k, const OperandFields& f, const Reg64& src) {
        const int n = field_reg(k, f);
        if (is_gpr(k)) {
            store_gpr(n, src);
            if (stored && n != 0 && src.getIdx() == rax.getIdx()) *stored = n;
        } else if (is_bits32(k)) {
            word32(n, src, true);
        } else if (is_bits64(k)) {
            if (a.fpr_held[n]) {
                a.movq(Xmm(a.fpr_held[n]), src);
            } else {
                a.mov(a.qword[rbp + fpr_off(n)], src);
                a.split_fpr &= ~(1u << n);
            }
        } else if (k == O::FpuCond) {
            a.mov(a.qword[rbp + kCondSlot], src);
        } else if (k == O::Hi) {
            store_gpr(kHeldHi, src);
        } else if (k == O::Lo) {
            store_gpr(kHeldLo, src);
        } else {
            return false;
        }
        return true;
    }
    // Slot n as a doubleword into dst (r11 may be used).
    void doubleword(int n, const Reg64& dst) {
        if (a.fpr_held[n]) {
            a.movq(dst, Xmm(a.fpr_held[n]));
            return;
        }
        if (!(a.split_fpr >> n & 1)) {
            a.mov(dst, a.qword[rbp + fpr_off(n)]);
            return;
        }
        a.mov(dst.cvt32(), a.dword[rbp + fpr_off(n)]);
        a.mov(r11d, a.dword[rbp + fpr_off(n) + 4]);
        a.shl(r11, 32);
        a.or_(dst, r11);
    }
    bool load_float(O k, const OperandFields& f, const Xmm& x) {
        const int n = field_reg(k, f);
        if ((is_single(k) || is_double(k)) && a.fpr_held[n]) {
            a.movaps(x, Xmm(a.fpr_held[n]));
        } else if (is_single(k)) {
            a.movss(x, a.dword[rbp + fpr_off(n)]);
        } else if (is_double(k)) {
            if (a.split_fpr >> n & 1) {
                doubleword(n, rdx);
                a.movq(x, rdx);
            } else {
                a.movsd(x, a.qword[rbp + fpr_off(n)]);
            }
        } else {
            return false;
        }
        return true;
    }
    bool store_float(O k, const OperandFields& f, const Xmm& x) {
        const int n = field_reg(k, f);
        if ((is_single(k) || is_double(k)) && a.fpr_held[n]) {
            // Into the low word of the slot, the rest kept; a double is the whole slot (the xmm
            // register's upper half is no part of it), written without waiting on its earlier value.
            is_single(k) ? a.movss(Xmm(a.fpr_held[n]), x) : a.movapd(Xmm(a.fpr_held[n]), x);
        } else if (is_single(k)) {
            a.movss(a.dword[rbp + fpr_off(n)], x);
            a.split_fpr |= 1u << n;
        } else if (is_double(k)) {
            a.movsd(a.qword[rbp + fpr_off(n)], x);
            a.split_fpr &= ~(1u << n);
        } else {
            return false;
        }
        return true;
    }
    // dst = the sign-extended run-time section address + offset.
    bool section_address(const LiveGeneratorParams& p, const OperandFields& f, const Reg64& dst) {
        uint32_t* table = f.reloc_is_reference ? p.reference_section_addresses : p.local_section_addresses;
        if (!table) return false;
        a.mov(dst, reinterpret_cast<uint64_t>(table + f.reloc_section));
        a.movsxd(dst, a.dword[dst]);
        if (f.reloc_offset < 0x80000000u) {
            if (f.reloc_offset) a.add(dst, int32_t(f.reloc_offset));
        } else {
            a.mov(r11d, f.reloc_offset);
            a.add(dst, r11);
        }
        return true;
    }
    // The return from a body; its frame keeps the stack 16-byte aligned for helper calls.
    void epilogue() {
        a.add(rsp, kFrameSize);
        a.ret();
    }
};

// The parts of gen_binary_op in the files of their families.
bool binary_float(LiveEmitter& a, Ops& o, const BinaryRule& rule, const OperandFields& f);
bool binary_integer(LiveEmitter& a, Ops& o, LiveGeneratorState& s, const LiveGeneratorParams& params,
                    const BinaryRule& rule, const OperandFields& f);

} // namespace live
} // namespace N64Zarn
