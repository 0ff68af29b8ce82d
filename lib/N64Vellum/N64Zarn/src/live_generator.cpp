// x86-64 emission through xbyak. Inside a generated function: rbp = the register context, r15 =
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
// condition flag are not kept across a call on the console either.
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

#include <fmt/format.h>

#include "n64zarn/mips_decoder.hpp"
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

namespace {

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

int gpr_off(int n) { return 8 * n; }
// HI and LO as held registers, and their places in the body's frame (its first word is spare).
constexpr int kHeldHi = 32;
constexpr int kHeldLo = 33;
constexpr int kFrameHi = 8;
constexpr int kFrameLo = 16;
constexpr int kFrameSize = 24;  // with the return address, a multiple of 16

constexpr uint32_t kOwnCallSlots = 64;  // slot = (vram >> 2) % 64
int fpr_off(int n) { return kFprBase + 8 * n; }

// rax = the offset into RDRAM of the game address rax + disp (+ rcx): 32 bits, so whatever a
// 64-bit register holds, the access stays inside the reservation (r15 + 4 GiB and its guard).
void rdram_offset(Xbyak::CodeGenerator& a, int32_t disp, bool plus_rcx) {
  const int32_t to_offset = int32_t(uint32_t(disp) - 0x80000000u);
  if (plus_rcx) a.lea(eax, a.ptr[rax + rcx + to_offset]);
  else a.lea(eax, a.ptr[rax + to_offset]);
}

// dst = the doubleword at RDRAM offset rax (rcx is used). As two word loads: a doubleword load
// of what two word stores just wrote (a double put together on the stack, say) would wait for
// both to reach the cache instead of taking their values, and that waits for everything before
// them to finish.
void load_doubleword(Xbyak::CodeGenerator& a, Reg64 const& dst) {
  a.mov(ecx, a.dword[r15 + rax + 4]);
  a.mov(dst.cvt32(), a.dword[r15 + rax]);
  a.shl(dst, 32);
  a.or_(dst, rcx);
}

// The mod's own registers take the first holders: those a helper keeps.
const Reg64& holder(size_t i) {
  static const Reg64 regs[] = {rbx, r12, r13, r14, r8, r9, r10};
  return regs[i];
}
constexpr size_t kModHeldMax = 5;
// The size of every host entry (the largest holds seven registers), a multiple of 16.
constexpr size_t kHostEntrySize = 160;

// Where a held register lives when it is not held: the context, or the frame for HI and LO.
Xbyak::Address home(LiveEmitter& a, int n) {
  if (n == kHeldHi) return a.qword[rsp + kFrameHi];
  if (n == kHeldLo) return a.qword[rsp + kFrameLo];
  return a.qword[rbp + gpr_off(n)];
}

// Every register of a holding to its home, or back from it.
void spill(LiveEmitter& a, Holding const& h) {
  for (size_t i = 0; i < h.size(); ++i)
    if (h[i] != 0) a.mov(home(a, h[i]), holder(i));
}
void reload(LiveEmitter& a, Holding const& h) {
  for (size_t i = 0; i < h.size(); ++i)
    if (h[i] != 0) a.mov(holder(i), home(a, h[i]));
}
// From one holding to another: each holder that changes writes its register back and loads the
// new one. A register both hold sits in the same holder in both (see plan_holding). HI and LO are
// left out with_hi_lo false (a frame that is not theirs).
void change_holding(LiveEmitter& a, Holding const& from, Holding const& to, bool with_hi_lo = true) {
  const auto moves = [&](int n) { return n != 0 && (with_hi_lo || n < kHeldHi); };
  for (size_t i = 0; i < from.size(); ++i)
    if (from[i] != to[i] && moves(from[i])) a.mov(home(a, from[i]), holder(i));
  for (size_t i = 0; i < to.size(); ++i)
    if (from[i] != to[i] && moves(to[i])) a.mov(holder(i), home(a, to[i]));
}
// Around a call that keeps the mod's convention: the function's holding to the mod's, and back.
void to_base(LiveEmitter& a) { change_holding(a, a.held, a.base); }
void from_base(LiveEmitter& a) { change_holding(a, a.base, a.held); }
// HI and LO belong to one function: a call to a body keeps them in the caller's frame.
void spill_hi_lo(LiveEmitter& a) {
  for (size_t i = 0; i < a.held.size(); ++i)
    if (a.held[i] >= kHeldHi) a.mov(home(a, a.held[i]), holder(i));
}
void reload_hi_lo(LiveEmitter& a) {
  for (size_t i = 0; i < a.held.size(); ++i)
    if (a.held[i] >= kHeldHi) a.mov(holder(i), home(a, a.held[i]));
}
// The FPU slots the function holds in xmm registers, to the context and back: around every call
// (a callee and any helper may read or change them, and clobbers the xmm registers) and at every
// return; loaded where the body starts.
void spill_fpr(LiveEmitter& a) {
  for (int n = 0; n < 32; ++n)
    if (a.fpr_held[n]) a.movsd(a.qword[rbp + fpr_off(n)], Xmm(a.fpr_held[n]));
}
void reload_fpr(LiveEmitter& a) {
  for (int n = 0; n < 32; ++n)
    if (a.fpr_held[n]) a.movsd(Xmm(a.fpr_held[n]), a.qword[rbp + fpr_off(n)]);
}

}  // namespace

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

struct SwitchError {
  std::string name;
  uint32_t jump_vram, table_vram;
  Label* stub;
  Holding held;  // what the function held in host registers
  std::array<int, 32> fpr_held;
};

struct LiveGeneratorState {
  std::string current_name;
  std::deque<Label> label_store;  // labels stay alive until the code is ready
  std::map<std::string, Label*> labels;
  std::map<std::string, bool> placed;
  std::vector<Label*> function_labels;  // bodies: their entries for a call that keeps the mod's holding
  std::vector<Label*> entry_labels;     // host entries
  // Entries for a call from code that holds what the function holds (itself, as a rule): no
  // change of holding on the way in or out. The body's own label where the two holdings agree.
  std::vector<Label*> direct_labels;
  std::vector<std::optional<Holding>> holdings;  // by function index, once begun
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
  bool branch_fused = false;  // the block's goto went out as that jump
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
  void keep_low_words(O dest, OperandFields const& f) {
    low_word = low_word_before;
    const int n = field_reg(dest, f);
    if (is_gpr(dest)) {
      for (int& g : low_word)
        if (g == n && n != 0) g = -1;
    } else if (is_float(dest)) {
      // A word into an odd register changes no even slot's low word (the upper half with FR = 0,
      // its own slot with FR = 1); anything else odd is taken to touch the slot below too.
      if (n % 2 == 0) low_word[size_t(n)] = -1;
      else if (!is_bits32(dest)) low_word[size_t(n - 1)] = -1;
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
  Label* named(std::string const& name) {
    auto [it, inserted] = labels.emplace(name, nullptr);
    if (inserted) it->second = new_label();
    return it->second;
  }
};

LiveGeneratorResult::LiveGeneratorResult() = default;
LiveGeneratorResult::~LiveGeneratorResult() = default;
LiveGeneratorResult::LiveGeneratorResult(LiveGeneratorResult&&) noexcept = default;
LiveGeneratorResult& LiveGeneratorResult::operator=(LiveGeneratorResult&&) noexcept = default;

void LiveGeneratorResult::set_reference_call_target(size_t i, const void* target) {
  if (i < reference_calls.size()) *reference_calls[i].second = reinterpret_cast<uint64_t>(target);
}

void LiveGeneratorResult::set_import_target(size_t import_index, const void* target) {
  auto [first, last] = import_calls.equal_range(import_index);
  for (auto it = first; it != last; ++it) *it->second = reinterpret_cast<uint64_t>(target);
}

LiveGenerator::LiveGenerator(size_t num_functions, LiveGeneratorParams const& params)
    : compiler_(std::make_unique<LiveEmitter>()), params_(params), state_(std::make_unique<LiveGeneratorState>()) {
  state_->function_labels.resize(num_functions);
  for (auto& l : state_->function_labels) l = state_->new_label();
  state_->entry_labels.resize(num_functions);
  for (auto& l : state_->entry_labels) l = state_->new_label();
  state_->direct_labels.resize(num_functions);
  for (auto& l : state_->direct_labels) l = state_->new_label();
  state_->holdings.resize(num_functions);
  // Slot i starts with a vram that belongs in another slot, so it never matches.
  state_->result.own_call_cache = std::make_unique<uint64_t[]>(kOwnCallSlots);
  for (uint32_t i = 0; i < kOwnCallSlots; ++i) state_->result.own_call_cache[i] = ((i + 1) % kOwnCallSlots) << 2;
  state_->code_begin = state_->new_label();
  state_->code_end = state_->new_label();
  compiler_->L(*state_->code_begin);
  state_->begun.assign(num_functions, false);
}

LiveGenerator::~LiveGenerator() = default;

// Runs one slot's emission; anything the emitter refuses (an xbyak error) counts as unsupported.
namespace {
// A jump to `to` when the comparison holds (or when it does not).
void jump_if(LiveEmitter& a, B comparison, bool is_signed, bool holds, Label& to) {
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
void flush_branch(LiveEmitter& a, LiveGeneratorState& s) {
  if (s.branch_jump.waiting) jump_if(a, s.branch_jump.comparison, s.branch_jump.is_signed, false, *s.open_branch);
  else if (s.branch_fused) a.jmp(*s.open_branch, Xbyak::CodeGenerator::T_NEAR);
  s.branch_jump.waiting = false;
  s.branch_fused = false;
}
void extend_all(LiveEmitter& a) {
  for (size_t i = 0; i < a.held.size(); ++i)
    if (a.unextended >> i & 1) a.movsxd(holder(i), holder(i).cvt32());
  a.unextended = 0;
}
}  // namespace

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

namespace {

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
  void load_gpr(int n, Reg64 const& dst) {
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
  void load_word(int n, Reg32 const& dst) {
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
  void store_gpr(int n, Reg64 const& src) {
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
  std::optional<Reg64> held_word(O k, OperandFields const& f) const {
    const int n = is_gpr(k) ? field_reg(k, f) : 0;
    for (size_t i = 0; n != 0 && i < a.held.size(); ++i)
      if (a.held[i] == n) return holder(i);
    return std::nullopt;
  }
  std::optional<Reg64> held_dest(O k, OperandFields const& f) const { return held_word(k, f); }
  std::optional<Reg64> held_gpr(O k, OperandFields const& f) {
    const std::optional<Reg64> h = held_word(k, f);
    if (h) extend(*h);
    return h;
  }
  // A holder's 32-bit result sign-extended into all of it, if it is not yet.
  void extend(Reg64 const& h) {
    for (size_t i = 0; i < a.held.size(); ++i)
      if (holder(i).getIdx() == h.getIdx() && (a.unextended >> i & 1)) {
        a.movsxd(h, h.cvt32());
        a.unextended &= ~(1u << i);
      }
  }
  void extend_all() { N64Zarn::extend_all(a); }
  // A 32-bit result written into the low word of holder h alone.
  void wrote_word(Reg64 const& h) {
    for (size_t i = 0; i < a.held.size(); ++i)
      if (holder(i).getIdx() == h.getIdx()) {
        a.unextended |= 1u << i;
        a.unextended_now |= 1u << i;
      }
  }
  // eax, sign-extended, into a general register operand: straight into its holder if it has one.
  bool store_sext32(O k, OperandFields const& f) {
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
  void word32(int n, Reg64 const& r, bool write) {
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
      if (write) a.split_fpr |= 1u << (n - 1);  // taken to be the even slot's upper half
      return;
    }
    Label& other = a.odd_labels.emplace_back();
    Label& done = a.odd_labels.emplace_back();
    a.lea(r11, a.ptr[rbp + kFprBase + 4]);  // odd_fpr_base with FR = 0
    a.cmp(r11, a.qword[rbp + kOddFprBase]);
    a.jne(other, Xbyak::CodeGenerator::T_NEAR);
    even(n - 1, true);
    a.L(done);
    a.odd_slow.push_back({&other, &done, a.fpr_held, n, r.getIdx(), write});
  }
  // The out-of-line halves of word32, at the end of the function.
  void odd_slow_paths() {
    const std::array<int, 32> kept = a.fpr_held;
    for (auto const& c : a.odd_slow) {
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
  bool load_int(O k, OperandFields const& f, Reg64 const& dst) {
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
  bool fetch(O k, OperandFields const& f, Reg64 const& dst) {
    const int n = field_reg(k, f);
    if (fetched && ((is_gpr(k) && n != 0 && n == *fetched) || (k == O::Lo && *fetched == kHeldLo))) {
      if (dst.getIdx() != rax.getIdx()) a.mov(dst, rax);
      return true;
    }
    if (!load_int(k, f, dst)) return false;
    if (fetched && dst.getIdx() == rax.getIdx()) *fetched = is_gpr(k) && n != 0 ? n : -1;
    return true;
  }
  bool store_int(O k, OperandFields const& f, Reg64 const& src) {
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
  void doubleword(int n, Reg64 const& dst) {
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
  bool load_float(O k, OperandFields const& f, Xmm const& x) {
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
  bool store_float(O k, OperandFields const& f, Xmm const& x) {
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
  bool section_address(LiveGeneratorParams const& p, OperandFields const& f, Reg64 const& dst) {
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

}  // namespace

namespace {
// The registers named at least `least` times, most first; at most `count`, none of `skip`.
std::vector<int> most_named(RegisterUses const& uses, uint32_t least, size_t count, Holding const& skip) {
  std::vector<int> regs;
  for (int n = 1; n < int(uses.size()); ++n)
    if (uses[n] >= least && std::find(skip.begin(), skip.end(), n) == skip.end()) regs.push_back(n);
  std::stable_sort(regs.begin(), regs.end(), [&](int x, int y) { return uses[x] > uses[y]; });
  if (regs.size() > count) regs.resize(count);
  return regs;
}

// What a function holds. One that calls out keeps the mod's holding and adds the registers its
// loops name most in the holders that leaves free. A closed one (it calls nothing but itself,
// directly, so its own holding never changes on a call) may take any holder for the registers
// it names most, and pays for it only on the way in and out. A register of the mod's holding
// stays in its holder either way.
Holding plan_holding(RegisterPreview const& p, Holding const& mod) {
  Holding h{};
  std::vector<int> wanted;
  if (p.closed) {
    wanted = most_named(p.uses, 3, h.size(), {});
    for (size_t i = 0; i < h.size(); ++i)
      if (mod[i] != 0 && std::find(wanted.begin(), wanted.end(), mod[i]) != wanted.end()) h[i] = mod[i];
  } else {
    h = mod;
    wanted = most_named(p.uses, 3, h.size(), mod);
  }
  std::erase_if(wanted, [&](int n) { return std::find(h.begin(), h.end(), n) != h.end(); });
  // Free holders first, then those of the mod's registers the function leaves (closed only).
  auto next = wanted.begin();
  for (size_t i = 0; i < h.size() && next != wanted.end(); ++i)
    if (h[i] == 0 && mod[i] == 0) h[i] = *next++;
  for (size_t i = 0; i < h.size() && next != wanted.end(); ++i)
    if (h[i] == 0) h[i] = *next++;
  // A holder no register wants keeps the mod's.
  for (size_t i = 0; i < h.size(); ++i)
    if (h[i] == 0) h[i] = mod[i];
  return h;
}
}  // namespace

// The mod's own held registers: those its code names most. One named by fewer than eight of its
// instructions (a loop's counting four times) would cost more in the loads and write-backs at its
// host entries and calls out than it saves.
void LiveGenerator::preview_context(ModSymbolContext const& context) {
  LiveGeneratorState& s = *state_;
  if (s.context_planned) return;
  s.context_planned = true;
  // Fixed before the first function: every function must hold them alike.
  if (std::find(s.begun.begin(), s.begun.end(), true) != s.begun.end()) return;
  // HI and LO are not counted there: they belong to one function.
  const std::vector<int> chosen = most_named(context_register_uses(context), 8, kModHeldMax, {});
  s.mod_held = {};
  std::copy(chosen.begin(), chosen.end(), s.mod_held.begin());
}

// The FPU slots named most (as the general registers, by the preview) are held in xmm3 up.
void LiveGenerator::preview_registers(RegisterPreview const& preview) {
  state_->planned = plan_holding(preview, state_->mod_held);
  state_->planned_hi_lo = preview.hi_lo;
  RegisterUses slots{};
  for (size_t n = 0; n < 32; ++n) slots[n + 1] = preview.fpr_uses[n];  // most_named counts from 1
  const std::vector<int> chosen = most_named(slots, 3, 13, {});
  state_->planned_fpr = {};
  for (size_t k = 0; k < chosen.size(); ++k) state_->planned_fpr[size_t(chosen[k] - 1)] = int(3 + k);
}

bool LiveGenerator::begin_function(std::string const& name, size_t function_index) {
  return guarded([&] {
    LiveGeneratorState& s = *state_;
    if (s.in_function || function_index >= s.function_labels.size() || s.begun[function_index]) return false;
    s.current_name = name;
    s.in_function = true;
    s.begun[function_index] = true;
    s.current_index = function_index;
    LiveEmitter& a = *compiler_;
    const Holding plan = s.planned.value_or(s.mod_held);
    const bool hi_lo = s.planned_hi_lo;
    s.planned.reset();
    s.planned_hi_lo = true;
    s.holdings[function_index] = plan;
    const std::array<int, 32> fpr_plan = std::exchange(s.planned_fpr, {});
    a.base = s.mod_held;
    a.held = s.mod_held;
    a.fpr_held = {};
    a.split_fpr = 0;
    a.align(16);
    a.L(*s.entry_labels[function_index]);
    const size_t entry_at = a.getSize();
    a.push(rbx);
    a.push(rbp);
    a.push(r12);
    a.push(r13);
    a.push(r14);
    a.push(r15);
    a.sub(rsp, 8);
    a.mov(r15, rdi);
    a.mov(rbp, rsi);
    a.mov(a.qword[rbp + kCondSlot], 0);
    // Without an entry hook the host entry loads what the function holds and enters it directly;
    // padded, so that the body is the same distance from every host entry.
    const bool hooked = params_.entry_hooks.contains(function_index);
    // A function that holds other registers than the mod's changes the holding around a call
    // of its direct entry, so that its returns need not (its direct calls keep its holding).
    const bool changes = plan != s.mod_held;
    const bool direct_entry = changes && !hooked;
    Holding entered = direct_entry ? plan : s.mod_held;
    for (int& r : entered) r = r >= kHeldHi ? 0 : r;  // HI and LO start in the body
    reload(a, entered);
    a.call(direct_entry ? *s.direct_labels[function_index] : *s.function_labels[function_index]);
    spill(a, entered);
    a.add(rsp, 8);
    a.pop(r15);
    a.pop(r14);
    a.pop(r13);
    a.pop(r12);
    a.pop(rbp);
    a.pop(rbx);
    a.ret();
    if (a.getSize() - entry_at > kHostEntrySize) return false;
    while (a.getSize() - entry_at < kHostEntrySize) a.nop();
    a.L(*s.function_labels[function_index]);
    s.entry_to_body = kHostEntrySize;
    const auto entry_hook = [&]() {
      auto it = params_.entry_hooks.find(function_index);
      if (it == params_.entry_hooks.end()) return true;
      if (!params_.run_hook) return false;
      Ops o{a};
      o.args_rdram_ctx();
      a.mov(rdx, uint64_t(it->second));
      o.call_abs(reinterpret_cast<const void*>(params_.run_hook));
      return true;
    };
    if (changes) {
      a.sub(rsp, 8);
      if (!entry_hook()) return false;
      change_holding(a, s.mod_held, plan, false);
      a.call(*s.direct_labels[function_index]);
      change_holding(a, plan, s.mod_held, false);
      a.add(rsp, 8);
      a.ret();
      a.align(16);
      a.L(*s.direct_labels[function_index]);
    } else {
      s.direct_labels[function_index] = s.function_labels[function_index];
    }
    a.sub(rsp, kFrameSize);
    if (hi_lo) {  // HI and LO start at zero in every function
      for (int r : {kHeldHi, kHeldLo}) {
        auto at = std::find(plan.begin(), plan.end(), r);
        if (at != plan.end()) a.xor_(holder(size_t(at - plan.begin())).cvt32(), holder(size_t(at - plan.begin())).cvt32());
        else a.mov(home(a, r), 0);
      }
    }
    if (!changes && !entry_hook()) return false;
    a.held = plan;
    a.fpr_held = fpr_plan;
    reload_fpr(a);
    return true;
  });
}

bool LiveGenerator::end_function() {
  return guarded([&] {
    LiveGeneratorState& s = *state_;
    if (!s.in_function) return false;
    s.in_function = false;
    compiler_->held = {};
    compiler_->fpr_held = {};
    bool ok = s.open_branch == nullptr;
    for (auto const& [name, label] : s.labels)
      if (!s.placed.contains(name)) ok = false;  // a goto or case whose label never came
    Ops{*compiler_}.odd_slow_paths();
    s.labels.clear();
    s.placed.clear();
    s.open_branch = nullptr;
    s.branch_jump.waiting = false;
    s.branch_fused = false;
    return ok;
  });
}

bool LiveGenerator::gen_binary_op(BinaryRule const& rule, OperandFields const& f) {
  return guarded([&] {
    const Settle settle{*compiler_, is_gpr(rule.dest) ? field_reg(rule.dest, f) : 0};
    state_->keep_low_words(rule.dest, f);
    if (!is_float(rule.dest) && !is_float(rule.srcs[0]) && !is_float(rule.srcs[1]))
      compiler_->xmm2_word = state_->xmm2_word_before;
    if (is_gpr(rule.dest) && field_reg(rule.dest, f) == 0) return true;
    if (is_bits32(rule.srcs[0]) || is_bits32(rule.srcs[1]) || (is_bits32(rule.dest) && rule.op != B::LoadS32))
      return false;
    if (is_spare(rule.dest) || is_spare(rule.srcs[0]) || is_spare(rule.srcs[1])) return false;
    const U t0 = rule.src_transforms[0], t1 = rule.src_transforms[1];
    if (t0 != U::Copy && t0 != U::ZeroExt32 && t0 != U::AsSigned64 && t0 != U::AsUnsigned64) return false;
    if (t1 != U::Copy && t1 != U::AsSigned64 && t1 != U::AsUnsigned64 && t1 != U::LowBits5 && t1 != U::LowBits6)
      return false;
    LiveEmitter& a = *compiler_;
    Ops o{a, &state_->fetch_gpr, &state_->rax_gpr};
    o.stored_word = &state_->eax_gpr;
    const bool is_load = rule.op >= B::Load64 && rule.op <= B::LoadRight32;
    // Operands whose low word eax holds where the operation begins, for the operations that need
    // no more of them: the 32-bit ones that read eax alone, and a load's address.
    const auto word_in_eax = [&](O k) {
      const int n = is_gpr(k) ? field_reg(k, f) : 0;
      return n != 0 && (n == state_->eax_before || n == state_->fetch_gpr);
    };
    const bool word_use = rule.op == B::Add32 || rule.op == B::Sub32 || rule.op == B::ShiftLeft32 ||
                          rule.op == B::ShiftRightLogical32 || (rule.op >= B::Load64 && rule.op <= B::LoadU8);
    const bool w0 = word_use && word_in_eax(rule.srcs[0]);
    const bool w1 = word_use && word_in_eax(rule.srcs[1]);
    const bool float_op = (rule.op >= B::AddF32 && rule.op <= B::DivF64) || (rule.op >= B::EqF32 && rule.op <= B::LeF64);
    if (rule.op == B::ConstFalse) {  // the compares that never hold here read no operand
      a.xor_(eax, eax);
      return o.store_int(rule.dest, f, rax);
    }
    if (float_op) {
      // Operands straight from the xmm registers that hold them.
      const auto operand = [&](O k, Xmm const& scratch, Xmm& out) {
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
      const bool in_place = arithmetic && dest_reg != 0 && dest_reg == x0.getIdx() &&
                            is_double(rule.dest) == d;
      const Xmm acc = in_place ? x0 : xmm0;
      if (arithmetic && !in_place && x0.getIdx() != 0) a.movaps(xmm0, x0);
      switch (rule.op) {
        case B::AddF32: case B::AddF64: d ? a.addsd(acc, x1) : a.addss(acc, x1); break;
        case B::SubF32: case B::SubF64: d ? a.subsd(acc, x1) : a.subss(acc, x1); break;
        case B::MulF32: case B::MulF64: d ? a.mulsd(acc, x1) : a.mulss(acc, x1); break;
        case B::DivF32: case B::DivF64: d ? a.divsd(acc, x1) : a.divss(acc, x1); break;
        case B::EqF32: case B::EqF64:
          d ? a.ucomisd(x0, x1) : a.ucomiss(x0, x1);
          a.setnp(al);
          a.sete(cl);
          a.and_(al, cl);
          a.movzx(eax, al);
          return o.store_int(rule.dest, f, rax);
        case B::LtF32: case B::LtF64: case B::LeF32: case B::LeF64:
          d ? a.ucomisd(x1, x0) : a.ucomiss(x1, x0);
          if (rule.op == B::LtF32 || rule.op == B::LtF64) a.seta(al);
          else a.setae(al);
          a.movzx(eax, al);
          return o.store_int(rule.dest, f, rax);
        default: return false;
      }
      return in_place || o.store_float(rule.dest, f, xmm0);
    }
    // After a compare: the condition of rule.op as 0 or 1 in rax.
    const auto set_compare_result = [&](bool is_signed) {
      switch (rule.op) {
        case B::Eq: a.sete(al); break;
        case B::Ne: a.setne(al); break;
        case B::Lt: is_signed ? a.setl(al) : a.setb(al); break;
        case B::Le: is_signed ? a.setle(al) : a.setbe(al); break;
        case B::Gt: is_signed ? a.setg(al) : a.seta(al); break;
        default: is_signed ? a.setge(al) : a.setae(al); break;
      }
    };
    // The condition as 0 or 1 into the destination: straight into its holder if it has one.
    const auto store_compare_result = [&](bool is_signed) {
      set_compare_result(is_signed);
      if (const std::optional<Reg64> hd = o.held_dest(rule.dest, f)) {
        a.movzx(hd->cvt32(), al);
        return true;
      }
      a.movzx(eax, al);
      return o.store_int(rule.dest, f, rax);
    };
    // A constant second operand (an immediate, a shift amount or r0) goes into the instruction.
    std::optional<int32_t> constant;
    if (f.reloc_kind == 0) {
      const O k = rule.srcs[1];
      if (k == O::Imm16Sext) constant = int16_t(f.imm16);
      else if (k == O::Imm16Zext) constant = f.imm16;
      else if (k == O::Shamt) constant = f.sa;
      else if (k == O::Shamt32) constant = f.sa + 32;
      else if (k == O::Zero || (is_gpr(k) && field_reg(k, f) == 0)) constant = 0;
    }
    if (constant) {
      const int32_t v = *constant;
      // From r0 the result is the constant itself (li, move of zero).
      const bool from_zero = rule.srcs[0] == O::Zero || (is_gpr(rule.srcs[0]) && field_reg(rule.srcs[0], f) == 0);
      if (from_zero && (rule.op == B::Add32 || rule.op == B::Add64 || rule.op == B::Or || rule.op == B::Xor)) {
        if (const std::optional<Reg64> hd = o.held_dest(rule.dest, f)) {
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
      const auto load = [&](Reg64 const& base) {
        const Reg64 to = hd ? *hd : rax;
        a.lea(eax, a.ptr[base + int32_t(uint32_t(v) - 0x80000000u)]);
        switch (rule.op) {
          case B::Load64: load_doubleword(a, to); break;
          case B::LoadS32: a.movsxd(to, a.dword[r15 + rax]); break;
          case B::LoadU32: a.mov(to.cvt32(), a.dword[r15 + rax]); break;
          case B::LoadS16: a.xor_(eax, 2); a.movsx(to, a.word[r15 + rax]); break;
          case B::LoadU16: a.xor_(eax, 2); a.movzx(to.cvt32(), a.word[r15 + rax]); break;
          case B::LoadS8: a.xor_(eax, 3); a.movsx(to, a.byte[r15 + rax]); break;
          default: a.xor_(eax, 3); a.movzx(to.cvt32(), a.byte[r15 + rax]); break;
        }
        return hd || o.store_int(rule.dest, f, rax);
      };
      const bool simple_load = rule.op >= B::Load64 && rule.op <= B::LoadU8;
      // Straight from the holder of the first operand where that saves its fetch.
      if (const std::optional<Reg64> h0 = o.held_word(rule.srcs[0], f)) {
        const Reg64 word0 = w0 ? rax : *h0;
        // A 32-bit result into a holder: its low word alone, the extension left for later.
        if (hd && rule.op == B::Add32) {
          a.lea(hd->cvt32(), a.ptr[word0 + v]);
          o.wrote_word(*hd);
          return true;
        }
        if (hd && (rule.op == B::ShiftLeft32 || rule.op == B::ShiftRightLogical32)) {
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
          a.lea(rax, a.ptr[*h0 + v]);
          return o.store_int(rule.dest, f, rax);
        }
        if (rule.op >= B::Eq && rule.op <= B::Ge) {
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
            case B::Or: if (v) a.or_(d, v); break;
            case B::Xor: if (v) a.xor_(d, v); break;
            case B::ShiftLeft64: a.shl(d, v & 63); break;
            case B::ShiftRightLogical64: a.shr(d, v & 63); break;
            default: a.sar(d, v & 63); break;
          }
          return true;
        }
      }
      if (!w0 && !o.fetch(rule.srcs[0], f, rax)) return false;
      if (simple_load) return load(rax);
      bool done = true;
      switch (rule.op) {
        case B::Add32: a.add(eax, v); return o.store_sext32(rule.dest, f);
        case B::Sub32: a.sub(eax, v); return o.store_sext32(rule.dest, f);
        case B::Add64: if (v) a.add(rax, v); break;
        case B::Sub64: if (v) a.sub(rax, v); break;
        case B::And: a.and_(rax, v); break;
        case B::Or: if (v) a.or_(rax, v); break;
        case B::Nor: a.or_(rax, v); a.not_(rax); break;
        case B::Xor: if (v) a.xor_(rax, v); break;
        case B::ShiftLeft32: a.shl(eax, v & 31); return o.store_sext32(rule.dest, f);
        case B::ShiftLeft64: a.shl(rax, v & 63); break;
        case B::ShiftRightLogical32: a.shr(eax, v & 31); return o.store_sext32(rule.dest, f);
        case B::ShiftRightLogical64: a.shr(rax, v & 63); break;
        case B::ShiftRightArith32: a.sar(rax, v & 31); return o.store_sext32(rule.dest, f);
        case B::ShiftRightArith64: a.sar(rax, v & 63); break;
        case B::Eq: case B::Ne: case B::Lt: case B::Le: case B::Gt: case B::Ge:
          a.cmp(rax, v);
          return store_compare_result(is_signed);
        default: done = false; break;
      }
      if (done) return o.store_int(rule.dest, f, rax);
    }
    // Register operands: the second straight from its holder where it has one.
    const bool plain = f.reloc_kind == 0 && (rule.op <= B::Sub64 || (rule.op >= B::And && rule.op <= B::Xor) ||
                                             (rule.op >= B::Eq && rule.op <= B::Ge));
    if (const std::optional<Reg64> h1 = plain ? o.held_word(rule.srcs[1], f) : std::nullopt) {
      const Reg64 s1 = *h1;
      const std::optional<Reg64> h0 = o.held_word(rule.srcs[0], f);
      const std::optional<Reg64> hd = o.held_dest(rule.dest, f);
      const bool is_signed = t0 == U::AsSigned64;
      const bool word_op = rule.op == B::Add32 || rule.op == B::Sub32;
      if (h0 && word_op) {
        const Reg64 x = w0 ? rax : *h0, y = w1 ? rax : s1;
        // Into the destination's holder, its low word alone (the extension left for later).
        if (hd && rule.op == B::Add32) {
          a.lea(hd->cvt32(), a.ptr[x + y]);
          o.wrote_word(*hd);
          return true;
        }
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
      if (h0 && hd && (swaps || rule.op == B::Sub64) &&
          (hd->getIdx() != s1.getIdx() || hd->getIdx() == h0->getIdx() || swaps)) {
        const Reg64 d = *hd;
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
        case B::Nor: a.or_(rax, s1); a.not_(rax); break;
        case B::Xor: a.xor_(rax, s1); break;
        default:
          a.cmp(rax, s1);
          return store_compare_result(is_signed);
      }
      return o.store_int(rule.dest, f, rax);
    }
    // The second operand first when rax holds it, so that loading the first does not lose it.
    const bool second_in_rax = is_gpr(rule.srcs[1]) && field_reg(rule.srcs[1], f) != 0 &&
                               field_reg(rule.srcs[1], f) == state_->fetch_gpr;
    // A relocated immediate is replaced by the section address below: no need to fetch it.
    const bool fetch_second = f.reloc_kind == 0 || rule.srcs[1] != O::Imm16Sext;
    if (w0) {
      if (fetch_second && !o.fetch(rule.srcs[1], f, rcx)) return false;
    } else if (w1) {
      a.mov(ecx, eax);
      if (!o.fetch(rule.srcs[0], f, rax)) return false;
    } else if (second_in_rax ? !o.fetch(rule.srcs[1], f, rcx) || !o.fetch(rule.srcs[0], f, rax)
                             : !o.fetch(rule.srcs[0], f, rax) || (fetch_second && !o.fetch(rule.srcs[1], f, rcx))) {
      return false;
    }
    if (f.reloc_kind != 0) {
      if (f.reloc_kind != 6 || rule.srcs[1] != O::Imm16Sext ||
          !(rule.op == B::Add32 || rule.op == B::Add64 || is_load))
        return false;
      if (!o.section_address(params_, f, rcx)) return false;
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
      case B::Nor: a.or_(rax, rcx); a.not_(rax); break;
      case B::Xor: a.xor_(rax, rcx); break;
      case B::ShiftLeft32: a.shl(eax, cl); return o.store_sext32(rule.dest, f);
      case B::ShiftLeft64: a.shl(rax, cl); break;
      case B::ShiftRightLogical32: a.shr(eax, cl); return o.store_sext32(rule.dest, f);
      case B::ShiftRightLogical64: a.shr(rax, cl); break;
      case B::ShiftRightArith32: a.and_(ecx, 31); a.sar(rax, cl); return o.store_sext32(rule.dest, f);
      case B::ShiftRightArith64: a.sar(rax, cl); break;
      case B::Eq: case B::Ne: case B::Lt: case B::Le: case B::Gt: case B::Ge:
        a.cmp(rax, rcx);
        return store_compare_result(is_signed);
      case B::Load64: rdram_offset(a, 0, true); load_doubleword(a, rax); break;
      case B::LoadS32: rdram_offset(a, 0, true); a.movsxd(rax, a.dword[r15 + rax]); break;
      case B::LoadU32: rdram_offset(a, 0, true); a.mov(eax, a.dword[r15 + rax]); break;
      case B::LoadS16: rdram_offset(a, 0, true); a.xor_(eax, 2); a.movsx(rax, a.word[r15 + rax]); break;
      case B::LoadU16: rdram_offset(a, 0, true); a.xor_(eax, 2); a.movzx(eax, a.word[r15 + rax]); break;
      case B::LoadS8: rdram_offset(a, 0, true); a.xor_(eax, 3); a.movsx(rax, a.byte[r15 + rax]); break;
      case B::LoadU8: rdram_offset(a, 0, true); a.xor_(eax, 3); a.movzx(eax, a.byte[r15 + rax]); break;
      case B::LoadLeft64: case B::LoadRight64: case B::LoadLeft32: case B::LoadRight32: {
        const bool left = rule.op == B::LoadLeft64 || rule.op == B::LoadLeft32;
        const int w = rule.op == B::LoadLeft64 || rule.op == B::LoadRight64 ? 8 : 4;
        rdram_offset(a, 0, true);
        a.mov(rcx, rax);
        a.and_(ecx, w - 1);
        a.and_(eax, -w);
        if (w == 4) {
          a.movsxd(rdx, a.dword[r15 + rax]);
        } else {
          a.mov(rdx, a.qword[r15 + rax]);
          a.rol(rdx, 32);
        }
        if (!left) {
          a.neg(ecx);
          a.add(ecx, w - 1);
        }
        a.shl(ecx, 3);
        if (left) {
          a.shl(rdx, cl);
          if (w == 4) {
            a.movsxd(rdx, edx);
            a.mov(esi, 0xFFFFFFFFu);
            a.shl(esi, cl);
            a.movsxd(rsi, esi);
          } else {
            a.mov(rsi, -1);
            a.shl(rsi, cl);
          }
        } else {
          a.shr(rdx, cl);
          if (w == 4) {
            a.mov(esi, 0xFFFFFFFFu);
            a.shr(esi, cl);
            a.movsxd(rsi, esi);
          } else {
            a.mov(rsi, -1);
            a.shr(rsi, cl);
          }
        }
        if (!o.load_int(rule.dest, f, rdi)) return false;
        a.and_(rdx, rsi);
        a.not_(rsi);
        a.and_(rdi, rsi);
        a.or_(rdi, rdx);
        a.mov(rax, rdi);
        break;
      }
      case B::ConstFalse: a.xor_(eax, eax); break;
      default: return false;
    }
    return o.store_int(rule.dest, f, rax);
  }, true, true);
}

bool LiveGenerator::gen_unary_op(UnaryRule const& rule, OperandFields const& f) {
  return guarded([&] {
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
      case U::SignExt32: case U::WordToGpr:
        if (!o.fetch(rule.src, f, rax)) return false;
        return o.store_sext32(rule.dest, f);
      case U::ShiftUp16:
        if (rule.src != O::Imm16Zext && rule.src != O::Imm16Sext) return false;
        a.mov(rax, int64_t(int32_t(uint32_t(f.imm16) << 16)));
        return o.store_int(rule.dest, f, rax);
      case U::NegF32: case U::AbsF32:
        if (!o.load_float(rule.src, f, xmm0)) return false;
        a.mov(eax, rule.op == U::NegF32 ? 0x80000000u : 0x7FFFFFFFu);
        a.movd(xmm1, eax);
        rule.op == U::NegF32 ? a.xorps(xmm0, xmm1) : a.andps(xmm0, xmm1);
        return o.store_float(rule.dest, f, xmm0);
      case U::NegF64: case U::AbsF64:
        if (!o.load_float(rule.src, f, xmm0)) return false;
        a.mov(rax, rule.op == U::NegF64 ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull);
        a.movq(xmm1, rax);
        rule.op == U::NegF64 ? a.xorpd(xmm0, xmm1) : a.andpd(xmm0, xmm1);
        return o.store_float(rule.dest, f, xmm0);
      case U::SqrtF32: case U::SqrtF64:
        if (!o.load_float(rule.src, f, xmm0)) return false;
        rule.op == U::SqrtF32 ? a.sqrtss(xmm0, xmm0) : a.sqrtsd(xmm0, xmm0);
        return o.store_float(rule.dest, f, xmm0);
      case U::F32FromI32: case U::F64FromI32: {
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
        if (from_gpr >= 0) o.load_gpr(from_gpr, rax);
        else if (!o.load_int(rule.src, f, rax)) return false;
        a.xorps(xmm0, xmm0);
        rule.op == U::F32FromI32 ? a.cvtsi2ss(xmm0, eax) : a.cvtsi2sd(xmm0, eax);
        return o.store_float(rule.dest, f, xmm0);
      }
      case U::F32FromI64: case U::F64FromI64:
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
      case U::I32FromF32: case U::I32FromF64: return helper(reinterpret_cast<const void*>(&zcg::cvt_w), false);
      case U::I64FromF32: case U::I64FromF64: return helper(reinterpret_cast<const void*>(&zcg::cvt_l), true);
      // Truncation is the host's: its result for a NaN or a value out of range is the most
      // negative one, as the console's (zcg::trunc_w, trunc_l).
      case U::TruncI32FromF32: case U::TruncI32FromF64: case U::TruncI64FromF32: case U::TruncI64FromF64: {
        const bool wide = rule.op == U::TruncI64FromF32 || rule.op == U::TruncI64FromF64;
        if (!o.load_float(rule.src, f, xmm0)) return false;
        if (is_single(rule.src)) a.cvtss2sd(xmm0, xmm0);
        if (wide) a.cvttsd2si(rax, xmm0);
        else a.cvttsd2si(eax, xmm0);
        return o.store_int(rule.dest, f, rax);
      }
      case U::RoundI32FromF32: case U::RoundI32FromF64: return helper(reinterpret_cast<const void*>(&zcg::round_w), false);
      case U::RoundI64FromF32: case U::RoundI64FromF64: return helper(reinterpret_cast<const void*>(&zcg::round_l), true);
      case U::CeilI32FromF32: case U::CeilI32FromF64: return helper(reinterpret_cast<const void*>(&zcg::ceil_w), false);
      case U::CeilI64FromF32: case U::CeilI64FromF64: return helper(reinterpret_cast<const void*>(&zcg::ceil_l), true);
      case U::FloorI32FromF32: case U::FloorI32FromF64: return helper(reinterpret_cast<const void*>(&zcg::floor_w), false);
      case U::FloorI64FromF32: case U::FloorI64FromF64: return helper(reinterpret_cast<const void*>(&zcg::floor_l), true);
      default: return false;
    }
  }, true, true);
}

bool LiveGenerator::gen_store(StoreRule const& rule, OperandFields const& f) {
  return guarded([&] {
    state_->low_word = state_->low_word_before;
    compiler_->xmm2_word = state_->xmm2_word_before;
    LiveEmitter& a = *compiler_;
    Ops o{a, &state_->fetch_gpr};
    if (is_spare(rule.value)) return false;
    // A word, halfword or byte is stored straight from the holder of its register.
    const bool narrow = rule.op == StoreKind::SW || rule.op == StoreKind::SH || rule.op == StoreKind::SB;
    const std::optional<Reg64> held_value = narrow ? o.held_word(rule.value, f) : std::nullopt;
    const Reg64 value = held_value ? *held_value : rdx;
    if (!held_value && !o.fetch(rule.value, f, rdx)) return false;
    const std::optional<Reg64> held_base = f.reloc_kind == 0 ? o.held_word(O::Rs, f) : std::nullopt;
    // The address needs only the base's low word: from eax where it is there.
    const bool base_in_eax =
        f.reloc_kind == 0 && f.rs != 0 && (int(f.rs) == state_->eax_before || int(f.rs) == state_->fetch_gpr);
    if (held_base || base_in_eax) {
      a.lea(eax, a.ptr[(base_in_eax ? rax : *held_base) + int32_t(uint32_t(int32_t(int16_t(f.imm16))) - 0x80000000u)]);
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
      case StoreKind::SD: case StoreKind::SDC1: a.rol(rdx, 32); a.mov(a.qword[r15 + rax], rdx); break;
      case StoreKind::SW: case StoreKind::SWC1: a.mov(a.dword[r15 + rax], value.cvt32()); break;
      case StoreKind::SH: a.xor_(eax, 2); a.mov(a.word[r15 + rax], value.cvt16()); break;
      case StoreKind::SB: a.xor_(eax, 3); a.mov(a.byte[r15 + rax], value.cvt8()); break;
      case StoreKind::SDL: case StoreKind::SDR: case StoreKind::SWL: case StoreKind::SWR: {
        const bool left = rule.op == StoreKind::SDL || rule.op == StoreKind::SWL;
        const int w = rule.op == StoreKind::SDL || rule.op == StoreKind::SDR ? 8 : 4;
        a.mov(rcx, rax);
        a.and_(ecx, w - 1);
        a.and_(eax, -w);
        if (w == 4) {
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
            a.shr(edx, cl);
            a.shr(esi, cl);
          } else {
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
          a.rol(rdi, 32);
          a.mov(a.qword[r15 + rax], rdi);
        }
        break;
      }
      default: break;
    }
    return true;
  }, true, true);
}

namespace {

// Calls the function at the vram in edi. A function of this code is entered at its body, and
// remembered: its vram keeps its function while the code exists, since the mod owns that memory.
// Other targets (the game's, other mods') are looked up on every call, as overlays may change them.
// The mod's own held registers stay held into a function of this code.
void call_vram(LiveEmitter& a, LiveGeneratorState& s, const void* get_function) {
  Label miss, host, done;
  const auto near = Xbyak::CodeGenerator::T_NEAR;
  spill_fpr(a);
  to_base(a);
  const uint64_t cache = reinterpret_cast<uint64_t>(s.result.own_call_cache.get());
  a.mov(eax, edi);
  a.and_(eax, (kOwnCallSlots - 1) << 2);
  a.mov(rcx, cache);
  a.mov(rax, a.qword[rcx + rax * 2]);
  a.cmp(eax, edi);
  a.jne(miss, Xbyak::CodeGenerator::T_NEAR);
  a.shr(rax, 32);
  a.lea(rcx, a.ptr[rip + *s.code_begin]);
  a.add(rax, rcx);
  a.call(rax);
  a.jmp(done, Xbyak::CodeGenerator::T_NEAR);
  a.L(miss);
  spill(a, a.base);
  a.mov(a.qword[rsp], rdi);  // the body frame's spare word
  a.mov(rax, reinterpret_cast<uint64_t>(get_function));
  a.call(rax);
  a.lea(rcx, a.ptr[rip + *s.code_begin]);
  a.cmp(rax, rcx);
  a.jb(host, near);
  a.lea(rdx, a.ptr[rip + *s.code_end]);
  a.cmp(rax, rdx);
  a.jae(host, near);
  a.add(rax, uint32_t(s.entry_to_body));
  // One 64-bit store, so a thread reading the slot sees the old pair or the new one.
  a.mov(rdx, rax);
  a.sub(rdx, rcx);
  a.shl(rdx, 32);
  a.mov(edi, a.dword[rsp]);
  a.or_(rdx, rdi);
  a.and_(edi, (kOwnCallSlots - 1) << 2);
  a.mov(rcx, cache);
  a.mov(a.qword[rcx + rdi * 2], rdx);
  reload(a, a.base);
  a.call(rax);
  a.jmp(done, near);
  a.L(host);
  a.mov(rdi, r15);
  a.mov(rsi, rbp);
  a.call(rax);
  reload(a, a.base);
  a.L(done);
  from_base(a);
  reload_fpr(a);
}

}  // namespace

bool LiveGenerator::call_by_lookup(uint32_t target_vram) {
  return guarded([&] {
    if (!params_.get_function || state_->entry_to_body == 0) return false;
    LiveEmitter& a = *compiler_;
    a.mov(edi, target_vram);
    call_vram(a, *state_, reinterpret_cast<const void*>(params_.get_function));
    return true;
  });
}

bool LiveGenerator::call_by_register(int32_t reg) {
  return guarded([&] {
    if (!params_.get_function || reg < 0 || reg > 31) return false;
    LiveEmitter& a = *compiler_;
    if (state_->entry_to_body == 0) return false;
    Ops{a}.load_gpr(reg, rdi);
    a.mov(edi, edi);
    call_vram(a, *state_, reinterpret_cast<const void*>(params_.get_function));
    return true;
  });
}

bool LiveGenerator::call_reference_symbol(ModSymbolContext const&, uint16_t section_index, size_t symbol_index,
                                          uint32_t target_section_offset) {
  return guarded([&] {
    LiveGeneratorResult& r = state_->result;
    uint64_t* slot = &r.call_slots.emplace_back(section_index == kSectionImport ? ~uint64_t(0) : ~uint64_t(1));
    if (section_index == kSectionImport) r.import_calls.emplace(symbol_index, slot);
    else r.reference_calls.emplace_back(uint64_t(section_index) | (uint64_t(target_section_offset) << 32), slot);
    LiveEmitter& a = *compiler_;
    Ops o{a};
    o.args_rdram_ctx();
    spill(a, a.held);
    spill_fpr(a);
    a.mov(rax, reinterpret_cast<uint64_t>(slot));
    a.call(a.qword[rax]);
    reload(a, a.held);
    reload_fpr(a);
    return true;
  });
}

bool LiveGenerator::call_local_function(ModSymbolContext const&, size_t function_index) {
  return guarded([&] {
    if (function_index >= state_->function_labels.size()) return false;
    LiveGeneratorState& s = *state_;
    LiveEmitter& a = *compiler_;
    // Straight to the direct entry of a function that holds what this one holds (itself, as a
    // rule), unless an entry hook runs on the way in.
    const bool direct = s.holdings[function_index] && *s.holdings[function_index] == a.held &&
                        !params_.entry_hooks.contains(function_index);
    spill_fpr(a);
    if (direct) {
      spill_hi_lo(a);
      a.call(*s.direct_labels[function_index]);
      reload_hi_lo(a);
    } else {
      to_base(a);
      a.call(*s.function_labels[function_index]);
      from_base(a);
    }
    reload_fpr(a);
    s.pending_local_calls.push_back(function_index);
    return true;
  });
}

bool LiveGenerator::call_named_function(std::string const&) {
  error_ = true;
  return false;
}

bool LiveGenerator::goto_label(std::string const& label) {
  return guarded(
      [&] {
        LiveGeneratorState& s = *state_;
        if (s.branch_jump.waiting) {
          jump_if(*compiler_, s.branch_jump.comparison, s.branch_jump.is_signed, true, *s.named(label));
          s.branch_jump.waiting = false;
          s.branch_fused = true;
          return true;
        }
        flush_branch(*compiler_, s);
        compiler_->jmp(*s.named(label), Xbyak::CodeGenerator::T_NEAR);
        return true;
      },
      false);
}

bool LiveGenerator::place_label(std::string const& label) {
  return guarded([&] {
    if (!state_->placed.emplace(label, true).second) return false;
    compiler_->L(*state_->named(label));
    return true;
  });
}

bool LiveGenerator::declare_jump_table_addend(SwitchTable const&, int32_t) { return !error_; }

bool LiveGenerator::open_branch(BranchRule const& rule, OperandFields const& f) {
  return guarded([&] {
    LiveGeneratorState& s = *state_;
    if (s.open_branch || f.reloc_kind != 0 || is_bits32(rule.srcs[0]) || is_bits32(rule.srcs[1])) return false;
    if ((rule.src_transforms[0] != U::Copy && rule.src_transforms[0] != U::AsSigned64) ||
        rule.src_transforms[1] != U::Copy)
      return false;
    LiveEmitter& a = *compiler_;
    Ops o{a, &s.fetch_gpr};
    if (rule.comparison < B::Eq || rule.comparison > B::Ge) return false;
    // Operands straight from their holders where they have them; with the other held (or zero),
    // one in the context is compared where it is.
    const bool against_zero = rule.srcs[1] == O::Zero || (is_gpr(rule.srcs[1]) && field_reg(rule.srcs[1], f) == 0);
    const std::optional<Reg64> h0 = o.held_gpr(rule.srcs[0], f);
    const std::optional<Reg64> h1 = against_zero ? std::nullopt : o.held_gpr(rule.srcs[1], f);
    const auto in_context = [&](O k) {
      const int n = is_gpr(k) ? field_reg(k, f) : 0;
      return n != 0 && !o.held_gpr(k, f) && n != s.fetch_gpr ? n : 0;
    };
    const int m0 = in_context(rule.srcs[0]);
    const int m1 = against_zero ? 0 : in_context(rule.srcs[1]);
    if (rule.srcs[0] == O::FpuCond && against_zero) {
      a.cmp(a.qword[rbp + kCondSlot], 0);
    } else if (m0 && against_zero) {
      a.cmp(home(a, m0), 0);
    } else if (m0 && h1) {
      a.cmp(home(a, m0), *h1);
    } else if (h0 && m1) {
      a.cmp(*h0, home(a, m1));
    } else {
      const Reg64 x = h0 ? *h0 : rax;
      if (!h0 && !o.fetch(rule.srcs[0], f, rax)) return false;
      // Against zero a test sets the same flags as the compare.
      if (against_zero) {
        a.test(x, x);
      } else {
        const Reg64 y = h1 ? *h1 : rcx;
        if (!h1 && !o.fetch(rule.srcs[1], f, rcx)) return false;
        a.cmp(x, y);
      }
    }
    s.open_branch = s.new_label();
    s.branch_jump.waiting = true;
    s.branch_jump.comparison = rule.comparison;
    s.branch_jump.is_signed = rule.src_transforms[0] == U::AsSigned64;
    s.rax_gpr = s.fetch_gpr;  // the compare and the jump leave rax as fetched
    return true;
  });
}

bool LiveGenerator::close_branch() {
  return guarded(
      [&] {
        LiveGeneratorState& s = *state_;
        if (!s.open_branch) return false;
        if (s.branch_jump.waiting) jump_if(*compiler_, s.branch_jump.comparison, s.branch_jump.is_signed, false, *s.open_branch);
        s.branch_jump.waiting = false;
        s.branch_fused = false;
        compiler_->L(*s.open_branch);
        s.open_branch = nullptr;
        return true;
      },
      false);
}

bool LiveGenerator::open_switch(ModSymbolContext const& context, SwitchTable const& table, int32_t reg) {
  return guarded([&] {
    LiveGeneratorState& s = *state_;
    if (table.targets.empty() || reg < 0 || reg > 31) return false;
    LiveEmitter& a = *compiler_;
    Ops o{a};
    o.load_gpr(reg, rax);
    if (table.section_index < context.sections.size() && context.sections[table.section_index].moves_at_load) {
      if (!params_.local_section_addresses) return false;
      size_t index = table.section_index;
      if (!params_.section_renumbering.empty()) {
        if (index >= params_.section_renumbering.size()) return false;
        index = params_.section_renumbering[index];
      }
      a.mov(rcx, reinterpret_cast<uint64_t>(params_.local_section_addresses + index));
      a.movsxd(rcx, a.dword[rcx]);
      const uint32_t delta = table.table_vram - context.sections[table.section_index].vram;
      if (delta) {
        a.mov(edx, delta);
        a.add(rcx, rdx);
      }
    } else {
      a.mov(rcx, int64_t(int32_t(table.table_vram)));
    }
    a.sub(rax, rcx);
    Label* stub = s.new_label();
    s.switch_errors.push_back({s.current_name, table.jump_vram, table.table_vram, stub, a.held, a.fpr_held});
    a.cmp(rax, uint32_t(4 * table.targets.size()));
    a.jae(*stub, Xbyak::CodeGenerator::T_NEAR);
    // A misaligned entry address would jump into the middle of a table entry.
    a.test(al, 3);
    a.jnz(*stub, Xbyak::CodeGenerator::T_NEAR);
    Label* table_label = s.new_label();
    a.lea(rcx, a.ptr[rip + *table_label]);
    a.jmp(a.qword[rcx + rax * 2]);
    a.align(8);
    a.L(*table_label);
    for (uint32_t target : table.targets) a.putL(*s.named(fmt::format("L_{:08X}", target)));
    (void)o;
    return true;
  });
}

bool LiveGenerator::switch_case(int32_t, std::string const&) { return !error_; }
bool LiveGenerator::switch_default_error(uint32_t, uint32_t) { return !error_; }
bool LiveGenerator::close_switch() { return !error_; }

bool LiveGenerator::return_from_function(ModSymbolContext const&, size_t function_index) {
  return guarded([&] {
    LiveEmitter& a = *compiler_;
    Ops o{a};
    if (auto it = params_.return_hooks.find(function_index); it != params_.return_hooks.end()) {
      if (!params_.run_hook) return false;
      o.args_rdram_ctx();
      a.mov(rdx, uint64_t(it->second));
      o.call_abs(reinterpret_cast<const void*>(params_.run_hook));
    }
    spill_fpr(a);
    o.epilogue();
    return true;
  });
}

bool LiveGenerator::check_float_mode(int32_t) { return !error_; }
bool LiveGenerator::check_nan(int32_t, bool) { return !error_; }

bool LiveGenerator::read_cop0_status(int32_t reg) {
  return guarded([&] {
    if (!params_.cop0_status_read || reg < 0 || reg > 31) return false;
    if (reg == 0) return true;
    LiveEmitter& a = *compiler_;
    Ops o{a};
    a.mov(rdi, rbp);
    o.call_abs(reinterpret_cast<const void*>(params_.cop0_status_read));
    a.mov(eax, eax);
    o.store_gpr(reg, rax);
    return true;
  });
}

bool LiveGenerator::write_cop0_status(int32_t reg) {
  return guarded([&] {
    if (!params_.cop0_status_write || reg < 0 || reg > 31) return false;
    LiveEmitter& a = *compiler_;
    Ops o{a};
    a.mov(rdi, rbp);
    o.load_gpr(reg, rsi);
    a.mov(esi, esi);
    o.call_abs(reinterpret_cast<const void*>(params_.cop0_status_write));
    return true;
  });
}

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
    const auto near = Xbyak::CodeGenerator::T_NEAR;
    // The results: LO in rsi, HI in rdi.
    // By zero: HI = the dividend, LO = -1 (1 for a negative signed dividend).
    auto by_zero = [&](bool is_signed) {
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
        a.movsxd(rax, eax);
        a.movsxd(rcx, ecx);
        a.imul(rax, rcx);
        a.movsxd(rsi, eax);
        a.sar(rax, 32);
        a.mov(rdi, rax);
        break;
      case I::multu:
        a.mov(eax, eax);
        a.mov(ecx, ecx);
        a.imul(rax, rcx);
        a.movsxd(rsi, eax);
        a.sar(rax, 32);
        a.mov(rdi, rax);
        break;
      case I::dmult: a.imul(rcx); a.mov(rsi, rax); a.mov(rdi, rdx); break;
      case I::dmultu: a.mul(rcx); a.mov(rsi, rax); a.mov(rdi, rdx); break;
      case I::div:
        a.movsxd(rax, eax);
        a.movsxd(rcx, ecx);
        a.test(rcx, rcx);
        a.jz(zero, near);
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
        a.L(zero);
        a.movsxd(rdi, eax);
        a.mov(rsi, -1);
        a.L(done);
        break;
      case I::ddiv:
        a.test(rcx, rcx);
        a.jz(zero, near);
        a.cmp(rcx, -1);
        a.jne(normal, near);
        a.neg(rax);  // -x, and INT64_MIN stays itself, as the wrapped quotient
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

bool LiveGenerator::syscall(uint32_t instruction_vram) {
  return guarded([&] {
    // Without a handler there is nothing to call: the mod is refused rather than left to jump to null.
    if (!params_.syscall_handler) return false;
    LiveEmitter& a = *compiler_;
    Ops o{a};
    o.args_rdram_ctx();
    a.mov(edx, instruction_vram);
    o.call_abs(reinterpret_cast<const void*>(params_.syscall_handler));
    return true;
  });
}

bool LiveGenerator::break_trap(uint32_t instruction_vram) {
  return guarded([&] {
    if (!params_.do_break) return false;
    LiveEmitter& a = *compiler_;
    Ops o{a};
    a.mov(edi, instruction_vram);
    o.call_abs(reinterpret_cast<const void*>(params_.do_break));
    return true;
  });
}

bool LiveGenerator::pause_self_loop() {
  return guarded([&] {
    if (!params_.idle_loop) return false;
    LiveEmitter& a = *compiler_;
    Ops o{a};
    a.mov(rdi, r15);
    o.call_abs(reinterpret_cast<const void*>(params_.idle_loop));
    return true;
  });
}

bool LiveGenerator::trigger_event(size_t event_index) {
  return guarded([&] {
    if (!params_.trigger_event) return false;
    LiveEmitter& a = *compiler_;
    Ops o{a};
    o.args_rdram_ctx();
    a.mov(edx, uint32_t(params_.base_event_index + event_index));
    o.call_abs(reinterpret_cast<const void*>(params_.trigger_event));
    return true;
  });
}

bool LiveGenerator::comment(std::string const&) { return !error_; }

void LiveGenerator::finish(LiveGeneratorResult& out) {
  out = LiveGeneratorResult();
  if (error_ || !compiler_ || state_->in_function) return;
  LiveGeneratorState& s = *state_;
  for (size_t index : s.pending_local_calls)
    if (!s.begun[index]) return;
  try {
    LiveEmitter& a = *compiler_;
    Ops o{a};
    if (!s.switch_errors.empty()) {
      if (!params_.switch_error) return;
      Label common_return;
      for (auto const& e : s.switch_errors) {
        const std::string& name = s.result.names.emplace_back(e.name);
        a.L(*e.stub);
        a.held = e.held;
        a.fpr_held = e.fpr_held;
        a.mov(rdi, reinterpret_cast<uint64_t>(name.c_str()));
        a.mov(esi, e.jump_vram);
        a.mov(edx, e.table_vram);
        o.call_abs(reinterpret_cast<const void*>(params_.switch_error));
        a.held = {};
        a.fpr_held = {};
        a.jmp(common_return, Xbyak::CodeGenerator::T_NEAR);
      }
      a.L(common_return);
      o.epilogue();
    }
    a.L(*s.code_end);
    a.readyRE();
    LiveGeneratorResult r = std::move(s.result);
    r.functions.resize(s.function_labels.size());
    for (size_t i = 0; i < s.function_labels.size(); ++i)
      if (s.begun[i]) r.functions[i] = reinterpret_cast<HostFunction>(const_cast<uint8_t*>(s.entry_labels[i]->getAddress()));
    s.labels.clear();
    s.label_store.clear();
    r.code_start = a.getCode();
    r.code_size = a.getSize();
    r.code = std::move(compiler_);
    r.good = true;
    out = std::move(r);
  } catch (...) {
    out = LiveGeneratorResult();
  }
  error_ = false;
}

BoundCallStub::BoundCallStub(void (*target)(uint8_t*, RegisterContext*, size_t), size_t value)
    : code(std::make_unique<LiveEmitter>()) {
  LiveEmitter& a = *code;
  a.mov(rdx, uint64_t(value));
  a.mov(rax, reinterpret_cast<uint64_t>(target));
  a.jmp(rax);
  a.readyRE();
  entry = reinterpret_cast<HostFunction>(const_cast<uint8_t*>(a.getCode()));
}

BoundCallStub::~BoundCallStub() {
  code.reset();
  entry = nullptr;
}

}  // namespace N64Zarn
