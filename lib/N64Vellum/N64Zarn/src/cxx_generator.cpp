#include "n64zarn/cxx_generator.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "n64zarn/mips_decoder.hpp"
#include "operand_kinds.hpp"

extern const unsigned char n64zarn_conversions[];
extern const unsigned long long n64zarn_conversions_size;

namespace N64Zarn {
namespace {

using namespace operand;
using O = OperandKind;
using B = BinaryKind;
using U = UnaryKind;

// Helpers every translated unit carries; they follow the VR4300's rules where C++ would be
// undefined or differ (shift counts, division, conversions out of range, unaligned accesses).
constexpr const char* kPrelude = R"(// Translated mod code. Generated; do not edit.
// Float operations round in the rounding mode the code sets (ctc1), which the compiler must not
// take for the default one: none is worked out at build time. Ahead of every header, so that the
// inline helpers are built alike. No straight-line vectorising either: it packs a function's
// register restores into vector shuffles of the sign-extended words, which cost more than the
// plain loads and stores (cm_fib's return, cm_fold's loop).
#if defined(__clang__)
#pragma STDC FENV_ACCESS ON
#elif defined(__GNUC__)
#pragma GCC optimize("rounding-math", "no-tree-slp-vectorize")
#endif
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "zarn/abi.hpp"

namespace zcg {
// What a body hands back: the context and the stack pointer ($29). A call among the mod's own
// bodies passes $29 in a host register both ways, so that it does not go through the context at
// every call and return (through memory, each call's frame waited on the last one's).
struct Ret {
    RegisterContext* ctx;
    uint64_t sp;
};
inline uint64_t s32(uint64_t v) { return uint64_t(int64_t(int32_t(uint32_t(v)))); }
inline uint64_t u64(uint64_t v) { return v; }
inline uint32_t lo16_adjusted(uint32_t address) { return uint32_t(int32_t(int16_t(uint16_t(address)))); }
inline uint64_t hi16(uint32_t address) { return s32(address - lo16_adjusted(address)); }
inline uint64_t lo16(uint32_t address) { return uint64_t(int64_t(int16_t(uint16_t(address)))); }
inline float get_f32(RegisterContext* ctx, unsigned n) { return bits_f32(uint32_t(ctx->f[n])); }
inline void set_f32(RegisterContext* ctx, unsigned n, float v) {
    ctx->f[n] = (ctx->f[n] & 0xFFFFFFFF00000000ull) | f32_bits(v);
}
// The 32-bit view of an FPU register. An odd register is where odd_fpr_base puts it; at its usual
// place (FR = 0: the upper half of the even slot below) it is written as that slot, so the
// compiler sees which part of the context changes instead of assuming all of it.
inline bool odd_in_even_slot(const RegisterContext* ctx) {
    return ctx->odd_fpr_base == reinterpret_cast<const uint8_t*>(ctx->f) + 4;
}
inline uint32_t fpr_u32(RegisterContext* ctx, unsigned n) {
    if ((n & 1u) && odd_in_even_slot(ctx)) [[likely]] return uint32_t(ctx->f[n - 1] >> 32);
    return ::fpr_u32(ctx, n);
}
inline void set_fpr_u32(RegisterContext* ctx, unsigned n, uint32_t v) {
    if ((n & 1u) && odd_in_even_slot(ctx)) [[likely]] {
        ctx->f[n - 1] = (ctx->f[n - 1] & 0xFFFFFFFFull) | (uint64_t(v) << 32);
        return;
    }
    ::set_fpr_u32(ctx, n, v);
}
// A slot held in locals: its 64 bits as a double (so that a double carried through a loop stays in
// a vector register), and each word as the value last put there. A word write builds the slot
// from its two words, so that neither a word read after it nor the slot's next value waits on the
// slot's earlier bits (the compiler does not see through a merge into them).
inline double as_f64(uint64_t slot) { double d; std::memcpy(&d, &slot, 8); return d; }
inline uint64_t f64_bits(double d) { uint64_t u; std::memcpy(&u, &d, 8); return u; }
inline double join(uint32_t low, uint32_t high) { return as_f64((uint64_t(high) << 32) | low); }
inline uint32_t low_word(double d) { return uint32_t(f64_bits(d)); }
inline uint32_t high_word(double d) { return uint32_t(f64_bits(d) >> 32); }
// An odd register held as the upper half of the even slot below where FR = 0; anywhere else it is
// read through the pointer, with the held slots written to the context first.
inline uint32_t odd_u32(RegisterContext* ctx, uint32_t even_high, unsigned n) {
    if (odd_in_even_slot(ctx)) [[likely]] return even_high;
    return ::fpr_u32(ctx, n);
}

// An RDRAM word of a load or store, read and written as a uint32_t (every other access, of a half,
// a byte, a doubleword or an unaligned part, goes through the ABI's byte copies, which may alias
// anything). The type tells the compiler that such a word never overlaps a register slot of the
// context (uint64_t): rdram being restrict says so as well, but not for the context pointer a call
// returns, so that after a call a word load kept dead register stores alive (cm_fib's return) and
// a word store made the registers be read again.
typedef uint32_t __attribute__((aligned(1))) loose_u32;
inline uint32_t read_u32(const uint8_t* rdram, uint32_t a) {
    return *reinterpret_cast<const loose_u32*>(rdram + rdram_offset(a));
}
inline void write_u32(uint8_t* rdram, uint32_t a, uint32_t v) {
    *reinterpret_cast<loose_u32*>(rdram + rdram_offset(a)) = v;
}

// A doubleword as two word loads: each then takes the word a store just left (MIPS code stores a
// double's words one by one, and rdram_write_u64 does too), where one load across both would wait
// for the stores to reach the cache.
inline uint64_t read_u64(const uint8_t* rdram, uint32_t a) {
    return (uint64_t(read_u32(rdram, a)) << 32) | read_u32(rdram, a + 4);
}

inline uint64_t merge_left(uint8_t* rdram, uint32_t a, uint64_t reg, unsigned w) {
    const unsigned k = a & (w - 1), s = 8 * k;
    if (w == 4) {
        const uint64_t loaded = s32(rdram_read_u32(rdram, a & ~3u));
        const uint64_t value = s32(loaded << s), mask = s32(0xFFFFFFFFull << s);
        return (reg & ~mask) | (value & mask);
    }
    const uint64_t loaded = rdram_read_u64(rdram, a & ~7u);
    const uint64_t mask = ~0ull << s;
    return (reg & ~mask) | ((loaded << s) & mask);
}
inline uint64_t merge_right(uint8_t* rdram, uint32_t a, uint64_t reg, unsigned w) {
    const unsigned k = (w - 1) - (a & (w - 1)), s = 8 * k;
    if (w == 4) {
        const uint64_t loaded = s32(rdram_read_u32(rdram, a & ~3u));
        const uint64_t mask = s32(0xFFFFFFFFull >> s);
        return (reg & ~mask) | ((loaded >> s) & mask);
    }
    const uint64_t loaded = rdram_read_u64(rdram, a & ~7u);
    const uint64_t mask = ~0ull >> s;
    return (reg & ~mask) | ((loaded >> s) & mask);
}
inline void store_left(uint8_t* rdram, uint32_t a, uint64_t reg, unsigned w) {
    const unsigned s = 8 * (a & (w - 1));
    if (w == 4) {
        const uint32_t m = rdram_read_u32(rdram, a & ~3u), mask = 0xFFFFFFFFu >> s;
        rdram_write_u32(rdram, a & ~3u, ((uint32_t(reg) >> s) & mask) | (m & ~mask));
        return;
    }
    const uint64_t m = rdram_read_u64(rdram, a & ~7u), mask = ~0ull >> s;
    rdram_write_u64(rdram, a & ~7u, ((reg >> s) & mask) | (m & ~mask));
}
inline void store_right(uint8_t* rdram, uint32_t a, uint64_t reg, unsigned w) {
    const unsigned s = 8 * ((w - 1) - (a & (w - 1)));
    if (w == 4) {
        const uint32_t m = rdram_read_u32(rdram, a & ~3u), mask = 0xFFFFFFFFu << s;
        rdram_write_u32(rdram, a & ~3u, ((uint32_t(reg) << s) & mask) | (m & ~mask));
        return;
    }
    const uint64_t m = rdram_read_u64(rdram, a & ~7u), mask = ~0ull << s;
    rdram_write_u64(rdram, a & ~7u, ((reg << s) & mask) | (m & ~mask));
}

inline void mult(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo) {
    const int64_t p = int64_t(int32_t(uint32_t(a))) * int64_t(int32_t(uint32_t(b)));
    lo = s32(uint64_t(p));
    hi = s32(uint64_t(p) >> 32);
}
inline void multu(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo) {
    const uint64_t p = uint64_t(uint32_t(a)) * uint64_t(uint32_t(b));
    lo = s32(p);
    hi = s32(p >> 32);
}
inline void dmult(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo) {
    const __int128 p = __int128(int64_t(a)) * __int128(int64_t(b));
    lo = uint64_t(p);
    hi = uint64_t(static_cast<unsigned __int128>(p) >> 64);
}
inline void dmultu(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo) {
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    lo = uint64_t(p);
    hi = uint64_t(p >> 64);
}
inline void div(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo) {
    const MipsDiv32 r = mips_div(int32_t(uint32_t(a)), int32_t(uint32_t(b)));
    lo = s32(r.quot);
    hi = s32(r.rem);
}
inline void divu(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo) {
    const MipsDiv32 r = mips_divu(uint32_t(a), uint32_t(b));
    lo = s32(r.quot);
    hi = s32(r.rem);
}
inline void ddiv(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo) {
    const MipsDiv64 r = mips_ddiv(int64_t(a), int64_t(b));
    lo = r.quot;
    hi = r.rem;
}
inline void ddivu(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo) {
    const MipsDiv64 r = mips_ddivu(a, b);
    lo = r.quot;
    hi = r.rem;
}

// The FCSR's rounding-mode field, kept in the host floating-point environment, which the compiler
// does not see even with rounding-math: it moves and shares float operations across a change of
// mode. So a mode change is a wall for the values a function holds (fence): each is taken to change
// there, so that no operation moves across it (a loop's sum worked out once ahead of the loop, for
// every mode) nor serves two modes. The memory clobber does the same for the values in the context.
inline void fence_one(uint64_t& v) { asm volatile("" : "+r"(v)); }
inline void fence_one(uint32_t& v) { asm volatile("" : "+r"(v)); }
#if defined(__x86_64__) || defined(__i386__)
inline void fence_one(double& v) { asm volatile("" : "+x"(v)); }
#elif defined(__aarch64__)
inline void fence_one(double& v) { asm volatile("" : "+w"(v)); }
#else
inline void fence_one(double& v) { asm volatile("" : "+m"(v)); }
#endif
template <typename... T> inline void fence(T&... v) {
    asm volatile("" ::: "memory");
    (fence_one(v), ...);
}
inline uint64_t read_fcsr() {
    switch (std::fegetround()) {
        case FE_TOWARDZERO: return 1;
        case FE_UPWARD: return 2;
        case FE_DOWNWARD: return 3;
        default: return 0;
    }
}
inline void write_fcsr(uint64_t v) {
    static const int modes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    std::fesetround(modes[v & 3]);
}
} // namespace zcg
)";

// The conversions, shared with the live generator (conversions.inl).
std::string conversions_text() {
    return std::string(reinterpret_cast<const char*>(n64zarn_conversions), n64zarn_conversions_size);
}

std::string hex64(uint64_t v) { return fmt::format("0x{:X}ull", v); }

// A general register is a local of the function (rN), copied from the context where the function
// starts and written back to it (or read again) around what may see or change the context. So is
// an FPU slot, as its 64 bits (fN, a double) and its two words (wN low, hN high), which always
// agree: every write sets both.
std::string gpr(int32_t n) { return n == 0 ? std::string("uint64_t(0)") : fmt::format("r{}", n); }

// Lines standing for the write-back of the registers the function writes, and for reading every
// register it names again, filled in when the function ends.
constexpr const char* kWriteBack = "@write-back";
constexpr const char* kReadAgain = "@read-again";
// The same around a call of one of the mod's own bodies and ahead of a return: $29 goes as an
// argument and comes back with the result (zcg::Ret), so it is left out. Its name holds
// kReadAgain's, so that it counts as a call wherever one is looked for.
constexpr const char* kWriteBackOwn = "@write-back-own";
constexpr const char* kReadAgainOwn = "@read-again-own";
// The register a body takes and returns in a host register (the stack pointer).
constexpr int kPassedRegister = 29;
// A call of one of the mod's bodies or the lookup reads kOwnCallStart, the call, kOwnCallEnd.
constexpr const char* kOwnCallStart = "{ const zcg::Ret t = ";
constexpr const char* kOwnCallEnd = "; ctx = t.ctx; r29 = t.sp; }";
// The same for the FPU slots alone, where an odd register goes through odd_fpr_base (FR is not 0):
// the pointer reaches the context's slots, so those the function holds are written back before and
// read again after a write. Neither counts as a call.
constexpr const char* kFprWriteBack = "@fpr-write-back";
constexpr const char* kFprReadAgain = "@fpr-read-again";
// Ahead of a read of an odd register: the held slots go to the context unless FR = 0.
constexpr const char* kOddReadGuard = "@odd-read-guard";
// On each side of a rounding-mode change: every value the function holds (zcg::fence).
constexpr const char* kModeFence = "@mode-fence";

// A function that calls nothing and is this short goes into each of the mod's direct calls of it:
// there the caller's registers stay in host registers across it, and its loads of the arguments
// take the values just stored (cm_dense, 42 instructions with its jump table, cost cm_calls a
// third of its time as a call). Longer ones stay calls, so that a mod's code grows by little.
constexpr size_t kInlinedWords = 48;
// The most statements a short return path (mark_early_return) has.
constexpr size_t kEarlyReturnStatements = 8;
constexpr const char* kInlined = "__attribute__((always_inline)) inline ";

// Where text names the register (rN as a word of its own) at or after `from`; npos where it does not.
size_t find_register(std::string_view text, std::string_view reg, size_t from = 0) {
    const auto word = [&](size_t k) {
        return k < text.size() && (std::isalnum(static_cast<unsigned char>(text[k])) || text[k] == '_');
    };
    for (size_t i = text.find(reg, from); i != std::string_view::npos; i = text.find(reg, i + 1))
        if ((i == 0 || !word(i - 1)) && !word(i + reg.size())) return i;
    return std::string_view::npos;
}

bool reads_odd_word(O k, const OperandFields& f) { return is_bits32(k) && (field_reg(k, f) & 1) != 0; }

// The value of an operand as a C++ expression (uint64_t for integers, float or double for floats),
// with the FPU slots held in locals or in the context (`held`).
bool read(O k, const OperandFields& f, bool held, std::string& out) {
    const int32_t n = field_reg(k, f);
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

// The statements storing `value` into an operand; none for a write to r0 (which stays zero).
bool write(O k, const OperandFields& f, bool held, const std::string& value, std::vector<std::string>& out) {
    const int32_t n = field_reg(k, f);
    out.clear();
    const auto whole = [&](const std::string& d) {
        out.push_back(fmt::format("f{0} = {1}; w{0} = zcg::low_word(f{0}); h{0} = zcg::high_word(f{0});", n, d));
    };
    const auto low = [&](const std::string& word) {
        out.push_back(fmt::format("w{0} = {1}; f{0} = zcg::join(w{0}, h{0});", n, word));
    };
    if (is_gpr(k)) {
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
        out.push_back("if (zcg::odd_in_even_slot(ctx)) [[likely]] {");
        out.push_back(fmt::format("    h{0} = uint32_t({1}); f{0} = zcg::join(w{0}, h{0});", n - 1, value));
        out.push_back("} else {");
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

bool is_identifier(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0])) || s.starts_with("__") || s == "main") return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// A name the assembler takes as it is: letters, digits, '_', '.' and '$', not starting with a digit.
bool is_symbol_name(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$';
    });
}

// The library's variables the loader looks up, by export name, with their declarations in zcg
// ("{}" takes the length of an array). The traps end the process (the runtime's switch_error and
// do_break do not return), which the compiler is told: nothing a function holds outlives them, so
// a function with a jump table needs no saved registers and no frame on its other paths.
struct ContractVariable {
    const char* name;
    const char* declaration;
    const char* attributes = "";
};
constexpr ContractVariable kContract[] = {
    {"imported_funcs", "TranslatedFunc imported_funcs[{}]"},
    {"reference_symbol_funcs", "TranslatedFunc reference_symbol_funcs[{}]"},
    {"base_event_index", "uint32_t base_event_index"},
    {"zarn_trigger_event", "void (*trigger_event)(uint8_t*, RegisterContext*, uint32_t)"},
    {"get_function", "TranslatedFunc (*get_function)(uint32_t)"},
    {"cop0_status_write", "void (*cop0_status_write)(RegisterContext*, uint32_t)"},
    {"cop0_status_read", "uint32_t (*cop0_status_read)(const RegisterContext*)"},
    {"switch_error", "void (*switch_error)(const char*, uint32_t, uint32_t)", " __attribute__((noreturn))"},
    {"do_break", "void (*do_break)(uint32_t)", " __attribute__((noreturn))"},
    {"reference_section_addresses", "uint32_t* reference_section_addresses"},
    {"section_addresses", "uint32_t section_addresses[{}]"},
};

bool is_contract_name(const std::string& name) {
    return name == "zarn_api_version" || std::any_of(std::begin(kContract), std::end(kContract),
                                                     [&](const ContractVariable& v) { return name == v.name; });
}

} // namespace

CxxGenerator::CxxGenerator(const ModSymbolContext& context) : context_(context), export_names_(export_names(context)) {
    // The loader fills one entry of reference_symbol_funcs per jump relocation into the base game, in
    // section and relocation order; a call uses the first entry that names its target.
    for (const Section& section : context.sections)
        for (const RelocRecord& reloc : section.relocs) {
            if (reloc.type != 4 || !reloc.reference_symbol || reloc.target_section == kSectionEvent ||
                reloc.target_section == kSectionImport)
                continue;
            reference_slots_.emplace(std::pair{reloc.target_section, reloc.target_section_offset},
                                     reference_slot_count_);
            ++reference_slot_count_;
        }
}

std::vector<std::string> CxxGenerator::export_names(const ModSymbolContext& context) {
    const size_t n = context.functions.size();
    std::vector<std::string> names(n);
    std::unordered_map<std::string, size_t> uses;
    for (size_t i = 0; i < n; ++i) {
        names[i] = context.functions[i].name.empty() ? fmt::format("mod_func_{}", i) : context.functions[i].name;
        ++uses[names[i]];
    }
    // Two exports of one name would not assemble, and a lookup would find one of them for both.
    std::unordered_set<std::string> taken;
    for (const std::string& name : names)
        if (uses[name] == 1) taken.insert(name);
    for (size_t i = 0; i < n; ++i) {
        if (uses[names[i]] == 1) continue;
        std::string own = fmt::format("{}.{}", names[i], i);
        while (!taken.insert(own).second) own += '_';
        names[i] = std::move(own);
    }
    return names;
}

std::string CxxGenerator::source() const {
    std::string out;
    // The functions and about a hundred bytes for each function's declarations and export.
    out.reserve(functions_.size() + 16384 + 256 * context_.functions.size());
    out += kPrelude;
    out += conversions_text();
    // The library's half of the offline contract, under the names the loader looks up: it reads the
    // version, writes the runtime's entry points and tables into these variables once, before any
    // function runs, and fills the import, reference and section tables. Some names are also the
    // runtime's own functions in zarn/abi.hpp, so the variables live in zcg under assembler names.
    out += "\n#define ZCG_EXPORT __attribute__((visibility(\"default\")))\n";
    out += "extern \"C\" ZCG_EXPORT int32_t zarn_api_version;\n";
    out += "int32_t zarn_api_version = 1;\n";
    out += "namespace zcg {\n";
    for (const ContractVariable& v : kContract) {
        const std::string name = v.name;
        const size_t length = name == "imported_funcs"           ? context_.imports.size()
                              : name == "reference_symbol_funcs" ? reference_slot_count_
                                                                 : context_.sections.size();
        out += fmt::format("ZCG_EXPORT {} __asm__(\"{}\"){};\n",
                           fmt::format(fmt::runtime(v.declaration), std::max<size_t>(length, 1)), name, v.attributes);
    }
    out += "} // namespace zcg\n\n";
    // Bodies have internal linkage, so the mod's calls among its own functions are direct (an
    // exported function called by name would go through the PLT); each export forwards to its body.
    // A body returns the context it was given: its caller takes the pointer back from the return
    // register instead of holding it across the call in one the callee saves, which the compiler
    // saves where the function starts, on the paths that call nothing too. With it comes $29, which
    // the body takes as an argument: the export takes it from the context and puts it back.
    out += "namespace zcg {\n";
    for (size_t i = 0; i < defined_.size(); ++i)
        if (defined_[i])
            out += fmt::format("static {}Ret body_{}(uint8_t* __restrict rdram, RegisterContext* ctx, uint64_t r29);\n",
                               inlined_[i] ? kInlined : "", i);
    if (calls_by_vram_)
        out += "static Ret call_vram(uint8_t* rdram, RegisterContext* ctx, uint64_t sp, uint32_t vram);\n";
    out += "} // namespace zcg\n";
    for (size_t i = 0; i < context_.functions.size(); ++i)
        out += fmt::format(
            "extern \"C\" ZCG_EXPORT void mod_func_{}(uint8_t* rdram, RegisterContext* ctx) __asm__(\"{}\");\n", i,
            export_names_[i]);
    for (const auto& d : extra_decls_) out += d;
    out += functions_;
    std::string exports, bodies;
    for (size_t i = 0; i < context_.functions.size(); ++i)
        if (i < defined_.size() && defined_[i]) {
            out += fmt::format("extern \"C\" void mod_func_{0}(uint8_t* rdram, RegisterContext* ctx) {{ ctx->r[29] = "
                               "zcg::body_{0}(rdram, ctx, ctx->r[29]).sp; }}\n",
                               i);
            exports += fmt::format("mod_func_{}, ", i);
            bodies += fmt::format("body_{}, ", i);
        }
    if (!calls_by_vram_) return out;
    // A call through a register or the lookup: a function of this library goes straight to its
    // body, and is remembered (its vram keeps its function while the library is loaded, since the
    // mod owns that memory); any other target is looked up on every call, as overlays change them.
    // A slot holds the vram and 1 + the function's place, in one word so that a thread reading it
    // sees one pair or the other.
    out += "\nnamespace zcg {\n";
    out += fmt::format("static const TranslatedFunc own_exports[] = {{{}nullptr}};\n", exports);
    out += fmt::format(
        "static Ret (*const own_bodies[])(uint8_t* __restrict, RegisterContext*, uint64_t) = {{{}nullptr}};\n", bodies);
    out += R"(static uint64_t own_calls[64];
// Any other function takes $29 from the context and leaves it there. $29 comes where a body takes
// it, so that the call goes on with the arguments as they are.
__attribute__((noinline)) static Ret call_vram_miss(uint8_t* rdram, RegisterContext* ctx, uint64_t sp, uint32_t vram) {
    const TranslatedFunc f = get_function(vram);
    for (size_t i = 0; own_exports[i] != nullptr; ++i)
        if (own_exports[i] == f) {
            __atomic_store_n(&own_calls[(vram >> 2) & 63], (uint64_t(i + 1) << 32) | vram, __ATOMIC_RELAXED);
            return own_bodies[i](rdram, ctx, sp);
        }
    ctx->r[29] = sp;
    f(rdram, ctx);
    return {ctx, ctx->r[29]};
}
// A remembered body is reached with no frame on the way. Out of line: inlined into a caller's loop,
// the indirect call measured a third slower there.
__attribute__((noinline)) static Ret call_vram(uint8_t* rdram, RegisterContext* ctx, uint64_t sp, uint32_t vram) {
    const uint64_t seen = __atomic_load_n(&own_calls[(vram >> 2) & 63], __ATOMIC_RELAXED);
    if (uint32_t(seen) == vram && (seen >> 32) != 0) [[likely]] return own_bodies[(seen >> 32) - 1](rdram, ctx, sp);
    return call_vram_miss(rdram, ctx, sp, vram);
}
} // namespace zcg
)";
    return out;
}

void CxxGenerator::line(std::string text) {
    if (text.empty()) return;
    if (text[0] == '@' && (text == kReadAgain || text == kReadAgainOwn)) forget_high_halves();
    body_.push_back({std::string(4 * depth_, ' ') + text, false});
}

// A statement that may read or change the context: the held registers go there before it and
// are read again after it.
void CxxGenerator::call_line(std::string text) {
    line(kWriteBack);
    line(std::move(text));
    line(kReadAgain);
}

// A call that takes $29 and hands it back with the context (a body of the mod, or the lookup).
void CxxGenerator::own_call_line(const std::string& call) {
    line(kWriteBackOwn);
    line(kOwnCallStart + call + kOwnCallEnd);
    line(kReadAgainOwn);
}

void CxxGenerator::line(std::string text, std::string context_text) {
    if (text.empty()) return;
    const std::string indent(4 * depth_, ' ');
    context_forms_.emplace_back(body_.size(), context_text.empty() ? std::string() : indent + context_text);
    body_.push_back({indent + text, false});
}

void CxxGenerator::lines(std::vector<std::string>& held, const std::vector<std::string>& context, bool both) {
    if (!both || held == context) {
        for (auto& l : held) line(std::move(l));
        return;
    }
    // The context form is one statement or a few on the first line; the held form's others go.
    std::string joined;
    for (const auto& l : context) joined += (joined.empty() ? "" : " ") + l;
    for (size_t i = 0; i < held.size(); ++i) line(std::move(held[i]), i == 0 ? joined : std::string());
}

void CxxGenerator::forget_high_halves() { high_halves_.fill(0); }

uint32_t CxxGenerator::high_half_id(const std::string& address) {
    const auto at = std::find(high_addresses_.begin(), high_addresses_.end(), address);
    if (at != high_addresses_.end()) return uint32_t(at - high_addresses_.begin()) + 1;
    high_addresses_.push_back(address);
    return uint32_t(high_addresses_.size());
}

bool CxxGenerator::holds_high_half(int32_t reg, const std::string& address) const {
    return reg > 0 && reg < 32 && high_halves_[reg] != 0 && high_addresses_[high_halves_[reg] - 1] == address;
}

bool CxxGenerator::fail() {
    error_ = true;
    return false;
}

std::optional<std::string> CxxGenerator::section_address(const OperandFields& f) {
    if (f.reloc_is_reference)
        return fmt::format("(zcg::reference_section_addresses[{}] + 0x{:X}u)", f.reloc_section, f.reloc_offset);
    // The library's table holds the mod's own sections only.
    if (f.reloc_section >= context_.sections.size()) return std::nullopt;
    return fmt::format("(zcg::section_addresses[{}] + 0x{:X}u)", f.reloc_section, f.reloc_offset);
}

bool CxxGenerator::begin_function(const std::string&, size_t function_index) {
    if (in_function_ || function_index >= context_.functions.size()) return fail();
    // The export name goes to the assembler as it is, and must not take a name of the contract.
    const std::string& name = export_names_[function_index];
    if (!is_symbol_name(name) || is_contract_name(name)) return fail();
    current_ = fmt::format("body_{}", function_index);
    current_index_ = function_index;
    if (defined_.size() <= function_index) {
        defined_.resize(function_index + 1);
        inlined_.resize(function_index + 1);
    }
    defined_[function_index] = true;
    current_name_ = name;
    body_.clear();
    context_forms_.clear();
    gotos_.clear();
    depth_ = 1;
    in_function_ = true;
    locals_across_calls_ = std::exchange(planned_locals_, false);
    forget_high_halves();
    high_addresses_.clear();
    branch_high_halves_.clear();
    return true;
}

bool CxxGenerator::end_function() {
    if (!in_function_) return fail();
    in_function_ = false;
    std::vector<std::string> placed;
    for (const auto& l : body_)
        if (l.is_label) placed.push_back(l.text);
    std::sort(placed.begin(), placed.end());
    for (const auto& g : gotos_)
        if (!std::binary_search(placed.begin(), placed.end(), g)) return fail();
    std::sort(gotos_.begin(), gotos_.end());
    // RDRAM never overlaps the context, so a store to RDRAM leaves the registers the compiler holds
    // in host registers valid (the context itself stays unrestricted: the odd FPU registers are
    // reached through a pointer into it; and it still goes to memory at every call).
    // The registers the function names (rN and fN outside its comments) and those it writes
    // (rN = ..., fN = ...). A function that makes no call keeps them in locals, which the compiler
    // holds in host registers, and writes back those it writes where it returns (or stops); so does
    // one whose loops make no call, around its calls too. One whose loops call keeps them in the
    // context, as the compiler then keeps what it can in host registers between two calls and
    // writes back only what changed.
    const bool makes_calls = std::any_of(body_.begin(), body_.end(), [](const Line& l) {
        return !l.is_label && l.text.find(kReadAgain) != std::string::npos;
    });
    const bool calls = !locals_across_calls_ && makes_calls;
    inlined_[current_index_] = !makes_calls && context_.functions[current_index_].words.size() <= kInlinedWords;
    // [0]: general registers (rN), [1]: FPU slots (fN, wN, hN: written is fN = ...).
    std::array<std::array<bool, 32>, 2> named{}, written{};
    const auto registers = [&](std::string& text, bool rewrite) {
        const size_t start = text.find_first_not_of(' ');
        if (start == std::string::npos || text.compare(start, 2, "//") == 0) return;
        // The characters that start a register's name, and the quote (a function's name in a message
        // is no register), looked up in one step: this scan reads every character of the source.
        static const std::array<uint8_t, 256> kStarts = [] {
            std::array<uint8_t, 256> t{};
            for (unsigned char c : {'r', 'f', 'w', 'h'}) t[c] = 1;
            t['"'] = 2;
            return t;
        }();
        bool quoted = false;
        for (size_t at = start; at < text.size(); ++at) {
            const char c = text[at];
            const uint8_t kind = kStarts[static_cast<unsigned char>(c)];
            if (kind == 0) continue;
            if (kind == 2) quoted = !quoted;
            if (quoted || kind != 1) continue;
            const auto word = [&](size_t i) {
                return i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_');
            };
            if (at > 0 && word(at - 1)) continue;
            size_t end = at + 1;
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
            if (end == at + 1 || end - at > 3 || word(end) || (end < text.size() && text[end] == '(')) continue;
            const int n = std::stoi(text.substr(at + 1, end - at - 1));
            const bool is_fpr = c != 'r';
            if (n > 31 || (n == 0 && !is_fpr)) continue;
            named[is_fpr][n] = true;
            // Written: named at the start of a statement, and assigned.
            const bool starts = at == start || (at >= 2 && text[at - 2] == ';' && text[at - 1] == ' ');
            if (starts && c != 'w' && c != 'h' && text.compare(end, 3, " = ") == 0) written[is_fpr][n] = true;
            // Only the general registers are rewritten: the FPU slots have lines of their own there. $29
            // stays the local the body takes and returns.
            if (rewrite && !is_fpr && n != kPassedRegister) {
                const std::string held = fmt::format("ctx->r[{}]", n);
                text.replace(at, end - at, held);
                at += held.size() - 1;
            }
        }
    };
    // With the slots in the context, the lines that differ take their context form (an empty one
    // is no line).
    if (calls) {
        for (auto& [at, text] : context_forms_) body_[at].text = std::move(text);
        mark_early_return();
    }
    for (Line& l : body_)
        if (!l.is_label) registers(l.text, calls);
    std::string write_back[2], read_again[2], locals, voids = " (void)r29;", fenced = "hi, lo, r29";
    for (int n = 1; n < 32 && !calls; ++n) {
        if (n == kPassedRegister) continue;
        if (written[0][n]) write_back[0] += fmt::format("ctx->r[{0}] = r{0}; ", n);
        if (!named[0][n]) continue;
        read_again[0] += fmt::format("r{0} = ctx->r[{0}]; ", n);
        locals += fmt::format("    uint64_t r{0} = ctx->r[{0}];\n", n);
        voids += fmt::format(" (void)r{};", n);
        fenced += fmt::format(", r{}", n);
    }
    for (int n = 0; n < 32 && !calls; ++n) {
        if (written[1][n]) write_back[1] += fmt::format("ctx->f[{0}] = zcg::f64_bits(f{0}); ", n);
        if (!named[1][n]) continue;
        read_again[1] += fmt::format(
            "f{0} = fpr_f64(ctx, {0}); w{0} = uint32_t(ctx->f[{0}]); h{0} = uint32_t(ctx->f[{0}] >> 32); ", n);
        locals += fmt::format("    double f{0} = fpr_f64(ctx, {0});\n    uint32_t w{0} = uint32_t(ctx->f[{0}]), h{0} = "
                              "uint32_t(ctx->f[{0}] >> 32);\n",
                              n);
        voids += fmt::format(" (void)f{0}; (void)w{0}; (void)h{0};", n);
        fenced += fmt::format(", f{0}, w{0}, h{0}", n);
    }
    // $29 comes in as an argument, and the context's may be older (a caller that is a body of the mod
    // leaves it there as it was): everything else that may read or change the context gets it first
    // and it is read again after, whether or not the function names it.
    const std::string own_back = write_back[0] + write_back[1], own_again = read_again[0] + read_again[1];
    const std::string all_back = "ctx->r[29] = r29; " + own_back, all_again = "r29 = ctx->r[29]; " + own_again;
    // Straight into the finished functions: nothing fails from here on.
    std::string& out = functions_;
    out += fmt::format(
        "\nnamespace zcg {{\nstatic {}Ret {}(uint8_t* __restrict rdram, RegisterContext* ctx, uint64_t r29) {{\n",
        inlined_[current_index_] ? kInlined : "", current_);
    // HI, LO and the condition flag live for one function only.
    out += "    uint64_t hi = 0, lo = 0;\n    bool c1cs = false;\n";
    out += locals;
    out += "    (void)rdram; (void)ctx; (void)hi; (void)lo; (void)c1cs;" + voids + "\n";
    const auto is_line = [&](size_t at, const char* text) {
        const size_t start = body_[at].text.find_first_not_of(' ');
        return !body_[at].is_label && start != std::string::npos &&
               body_[at].text.compare(start, std::string::npos, text) == 0;
    };
    for (size_t at = 0; at < body_.size(); ++at) {
        const Line& l = body_[at];
        if (l.is_label) {
            if (std::binary_search(gotos_.begin(), gotos_.end(), l.text)) out += l.text + ":;\n";
            continue;
        }
        if (l.text.empty()) continue;
        const size_t start = l.text.find_first_not_of(' ');
        // A return hands $29 back with the context (the lines say "return ctx;" until here).
        if (is_line(at, "return ctx;")) {
            out += l.text.substr(0, start) + "return {ctx, r29};\n";
            continue;
        }
        // A call of a body or the lookup that the function returns from at once (a jump to a function)
        // is returned as it is, so that it stays a jump: between the two, the registers are read from
        // the context and the written ones stored back unchanged, which is nothing.
        if (std::string_view(l.text).substr(start).starts_with(kOwnCallStart) && l.text.ends_with(kOwnCallEnd)) {
            size_t next = at + 1;
            while (next < body_.size() && !body_[next].is_label &&
                   (body_[next].text.find_first_not_of(' ') == std::string::npos ||
                    body_[next].text.compare(body_[next].text.find_first_not_of(' '), 2, "//") == 0 ||
                    is_line(next, kReadAgainOwn) || is_line(next, kWriteBackOwn)))
                ++next;
            if (next < body_.size() && is_line(next, "return ctx;")) {
                const size_t call = start + std::string_view(kOwnCallStart).size();
                out += l.text.substr(0, start) + "return " +
                       l.text.substr(call, l.text.size() - call - std::string_view(kOwnCallEnd).size()) + ";\n";
                continue;
            }
        }
        if (start == std::string::npos || l.text[start] != '@') {
            out += l.text;
            out += '\n';
            continue;
        }
        const std::string indent = l.text.substr(0, start);
        const auto is = [&](const char* marker) { return l.text.compare(start, std::string::npos, marker) == 0; };
        std::string expanded;
        if (is(kWriteBack))
            expanded = all_back;
        else if (is(kReadAgain))
            expanded = all_again;
        else if (is(kWriteBackOwn))
            expanded = own_back;
        else if (is(kReadAgainOwn))
            expanded = own_again;
        else if (is(kFprWriteBack))
            expanded = write_back[1];
        else if (is(kFprReadAgain))
            expanded = read_again[1];
        else if (is(kModeFence))
            expanded = "zcg::fence(" + fenced + ");";
        else if (is(kOddReadGuard))
            expanded =
                write_back[1].empty() ? "" : "if (!zcg::odd_in_even_slot(ctx)) [[unlikely]] { " + write_back[1] + "}";
        else {
            out += l.text;
            out += '\n';
            continue;
        }
        if (!expanded.empty()) out += indent + expanded + "\n";
    }
    out += "    return {ctx, r29};\n}\n} // namespace zcg\n";
    return true;
}

// A function that keeps its registers in the context and opens with a test and a short return
// (fib's n < 2) gets a compiler barrier right after the test: the rest then reads what it needs
// from the context again instead of taking what the test loaded, so GCC can split the function
// there and put the test and the short return into each direct call (a call that returns at once
// is then no call). Where the compiler does not split, the barrier costs a load or two.
void CxxGenerator::mark_early_return() {
    const auto trimmed = [](const std::string& text) {
        const size_t start = text.find_first_not_of(' ');
        return start == std::string::npos ? std::string_view() : std::string_view(text).substr(start);
    };
    const auto plain = [&](const Line& l) {
        const std::string_view t = trimmed(l.text);
        return !l.is_label && l.text.find(kReadAgain) == std::string::npos && !t.starts_with("goto ") &&
               !t.starts_with("if (") && !t.starts_with("switch (") && !t.starts_with("case ") &&
               !t.starts_with("default:") && t != "return ctx;" && t != "}";
    };
    // The statements ahead of the test, then the test at the function's own depth: its branch ends
    // in a goto to a label whose lines make no call and soon return.
    size_t at = 0;
    while (at < body_.size() && plain(body_[at])) ++at;
    if (at == body_.size() || body_[at].text.rfind("    if (", 0) != 0) return;
    size_t close = at + 1;
    while (close < body_.size() && plain(body_[close])) ++close;
    if (close + 1 >= body_.size() || trimmed(body_[close].text).rfind("goto ", 0) != 0 ||
        body_[close + 1].text != "    }")
        return;
    const std::string_view jump = trimmed(body_[close].text);
    const std::string_view target = jump.substr(5, jump.size() - 6);
    ++close;
    const auto label =
        std::find_if(body_.begin(), body_.end(), [&](const Line& l) { return l.is_label && l.text == target; });
    if (label == body_.end()) return;
    size_t statements = 0;
    auto end = label + 1;
    for (; end != body_.end() && plain(*end); ++end)
        if (!trimmed(end->text).starts_with("//")) ++statements;
    if (end == body_.end() || trimmed(end->text) != "return ctx;" || statements > kEarlyReturnStatements) return;
    std::vector<Line> after{{"    asm(\"\" ::: \"memory\");", false}};
    // The register the test reads, set by the statement just ahead of it (fib's slti), is set on the
    // short path and again past the barrier instead: once the function is split GCC cannot drop a
    // store ahead of the test, though both paths set the register again before they read it.
    size_t set = at;
    while (set > 0 && trimmed(body_[set - 1].text).starts_with("//")) --set;
    const std::string_view statement = set > 0 ? trimmed(body_[set - 1].text) : std::string_view();
    const size_t eq = statement.find(" = ");
    if (eq != std::string_view::npos && statement.ends_with(';')) {
        const std::string reg(statement.substr(0, eq)), value(statement.substr(eq + 3, statement.size() - eq - 4));
        std::string test = body_[at].text;
        const bool is_gpr = reg.size() >= 2 && reg[0] == 'r' && std::all_of(reg.begin() + 1, reg.end(), [](char c) {
                                return std::isdigit(static_cast<unsigned char>(c));
                            });
        // A value of other registers alone, with no side effect (nothing that takes the context).
        if (is_gpr && value.find(';') == std::string::npos && value.find("ctx") == std::string::npos &&
            find_register(value, reg) == std::string::npos && find_register(test, reg) != std::string::npos) {
            for (size_t i = find_register(test, reg); i != std::string::npos; i = find_register(test, reg, i + 5))
                test.replace(i, reg.size(), "early");
            body_[at].text = std::move(test);
            body_[set - 1].text = "    {";
            body_.insert(body_.begin() + std::ptrdiff_t(set), Line{"    const uint64_t early = " + value + ";", false});
            ++at;
            body_.insert(body_.begin() + std::ptrdiff_t(at) + 1, Line{"        " + reg + " = early;", false});
            close += 2;
            body_.insert(body_.begin() + std::ptrdiff_t(close) + 1, Line{"    }", false});
            ++close;
            after.push_back({"    " + reg + " = " + value + ";", false});
        }
    }
    body_.insert(body_.begin() + std::ptrdiff_t(close) + 1, after.begin(), after.end());
}

bool CxxGenerator::gen_binary_op(const BinaryRule& rule, const OperandFields& f) {
    if (is_spare(rule.dest)) return fail();
    std::optional<std::string> low_address, whole_address;
    if (f.reloc_kind != 0) {
        const bool addr_kind =
            rule.op == B::Add32 || rule.op == B::Add64 || (rule.op >= B::Load64 && rule.op <= B::LoadRight32);
        if (f.reloc_kind != 6 || rule.srcs[1] != O::Imm16Sext || !addr_kind) return fail();
        const auto address = section_address(f);
        if (!address) return fail();
        low_address = fmt::format("zcg::lo16({})", *address);
        // The low half added to its own high half is the address (a 64-bit add keeps the two apart).
        if (rule.op != B::Add64 && holds_high_half(f.rs, *address)) whole_address = *address;
    }
    const bool is_signed = rule.src_transforms[0] == U::AsSigned64;
    // Without an FPU operand both forms are one.
    const bool both = is_float(rule.dest) || is_float(rule.srcs[0]) || is_float(rule.srcs[1]);
    std::vector<std::string>* forms = forms_;
    for (bool held : {true, false}) {
        if (!held && !both) break;
        std::string a, b;
        if (!read(rule.srcs[0], f, held, a) || !read(rule.srcs[1], f, held, b)) return fail();
        if (low_address) b = *low_address;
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
        case B::ShiftLeft32: v = fmt::format("zcg::s32(uint64_t(uint32_t({}) << ({} & 31)))", a, b); break;
        case B::ShiftLeft64: v = fmt::format("{} << ({} & 63)", a, b); break;
        case B::ShiftRightLogical32: v = fmt::format("zcg::s32(uint32_t({}) >> ({} & 31))", a, b); break;
        case B::ShiftRightLogical64: v = fmt::format("{} >> ({} & 63)", a, b); break;
        case B::ShiftRightArith32: v = fmt::format("zcg::s32(uint64_t(int64_t({}) >> ({} & 31)))", a, b); break;
        case B::ShiftRightArith64: v = fmt::format("uint64_t(int64_t({}) >> ({} & 63))", a, b); break;
        case B::Eq:
        case B::Ne:
        case B::Lt:
        case B::Le:
        case B::Gt:
        case B::Ge: {
            static const char* ops[] = {"==", "!=", "<", "<=", ">", ">="};
            const char* op = ops[static_cast<int>(rule.op) - static_cast<int>(B::Eq)];
            v = is_signed ? fmt::format("uint64_t(int64_t({}) {} int64_t({}))", a, op, b)
                          : fmt::format("uint64_t({} {} {})", a, op, b);
            break;
        }
        case B::EqF32:
        case B::EqF64: v = fmt::format("{} == {}", a, b); break;
        case B::LtF32:
        case B::LtF64: v = fmt::format("{} < {}", a, b); break;
        case B::LeF32:
        case B::LeF64: v = fmt::format("{} <= {}", a, b); break;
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
            if (!read(rule.dest, f, held, current)) return fail();
            const bool left = rule.op == B::LoadLeft64 || rule.op == B::LoadLeft32;
            const unsigned w = rule.op == B::LoadLeft64 || rule.op == B::LoadRight64 ? 8 : 4;
            v = fmt::format("zcg::merge_{}(rdram, {}, {}, {})", left ? "left" : "right", addr, current, w);
            break;
        }
        case B::ConstFalse: v = "0"; break;
        default: return fail();
        }
        if (!write(rule.dest, f, held, v, forms[!held])) return fail();
    }
    if (is_gpr(rule.dest)) high_halves_[field_reg(rule.dest, f)] = 0;
    if (reads_odd_word(rule.srcs[0], f) || reads_odd_word(rule.srcs[1], f)) line(kOddReadGuard, "");
    lines(forms[0], forms[1], both);
    return true;
}

bool CxxGenerator::gen_unary_op(const UnaryRule& rule, const OperandFields& f) {
    if (is_spare(rule.dest)) return fail();
    std::vector<std::string>* forms = forms_;
    std::string high_half;
    const bool both = is_float(rule.dest) || is_float(rule.src);
    for (bool held : {true, false}) {
        if (!held && !both) break;
        std::string a;
        if (!read(rule.src, f, held, a)) return fail();
        std::string v;
        if (f.reloc_kind != 0) {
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
                v = hex64(uint64_t(int64_t(int32_t(uint32_t(f.imm16) << 16))));
                break;
            case U::NegF32:
            case U::NegF64: v = fmt::format("-{}", a); break;
            case U::AbsF32:
            case U::AbsF64: v = fmt::format("std::fabs({})", a); break;
            case U::SqrtF32:
            case U::SqrtF64: v = fmt::format("std::sqrt({})", a); break;
            case U::F32FromI32: v = fmt::format("float(int32_t(uint32_t({})))", a); break;
            case U::F64FromI32: v = fmt::format("double(int32_t(uint32_t({})))", a); break;
            case U::F32FromI64: v = fmt::format("float(int64_t({}))", a); break;
            case U::F64FromI64: v = fmt::format("double(int64_t({}))", a); break;
            case U::F64FromF32: v = fmt::format("double({})", a); break;
            case U::F32FromF64: v = fmt::format("float({})", a); break;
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
        if (!write(rule.dest, f, held, v, forms[!held])) return fail();
    }
    if (is_gpr(rule.dest)) high_halves_[field_reg(rule.dest, f)] = high_half.empty() ? 0 : high_half_id(high_half);
    if (reads_odd_word(rule.src, f)) line(kOddReadGuard, "");
    lines(forms[0], forms[1], both);
    return true;
}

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
        if (!read(rule.value, f, held, value)) return fail();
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
        forms[!held].clear();
        forms[!held].push_back(std::move(stmt));
    }
    if (reads_odd_word(rule.value, f)) line(kOddReadGuard, "");
    lines(forms[0], forms[1], both);
    return true;
}

bool CxxGenerator::call_by_lookup(uint32_t target_vram) {
    calls_by_vram_ = true;
    own_call_line(fmt::format("zcg::call_vram(rdram, ctx, r29, 0x{:08X}u)", target_vram));
    return true;
}

bool CxxGenerator::call_by_register(int32_t reg) {
    calls_by_vram_ = true;
    own_call_line(fmt::format("zcg::call_vram(rdram, ctx, r29, uint32_t({}))", gpr(reg)));
    return true;
}

bool CxxGenerator::call_reference_symbol(const ModSymbolContext&, uint16_t section_index, size_t symbol_index,
                                         uint32_t target_section_offset) {
    if (section_index == kSectionImport) {
        if (symbol_index >= context_.imports.size()) return fail();
        call_line(fmt::format("zcg::imported_funcs[{}](rdram, ctx);", symbol_index));
        return true;
    }
    // A call the loader would not bind has no entry to go through.
    auto slot = reference_slots_.find({section_index, target_section_offset});
    if (slot == reference_slots_.end()) return fail();
    call_line(fmt::format("zcg::reference_symbol_funcs[{}](rdram, ctx);", slot->second));
    return true;
}

bool CxxGenerator::call_local_function(const ModSymbolContext& context, size_t function_index) {
    if (function_index >= context.functions.size()) return fail();
    own_call_line(fmt::format("zcg::body_{}(rdram, ctx, r29)", function_index));
    return true;
}

bool CxxGenerator::call_named_function(const std::string& name) {
    if (!is_identifier(name)) return fail();
    const std::string decl = fmt::format("extern \"C\" void {}(uint8_t* rdram, RegisterContext* ctx);\n", name);
    if (std::find(extra_decls_.begin(), extra_decls_.end(), decl) == extra_decls_.end()) extra_decls_.push_back(decl);
    call_line(fmt::format("{}(rdram, ctx);", name));
    return true;
}

bool CxxGenerator::goto_label(const std::string& label) {
    if (!is_identifier(label)) return fail();
    gotos_.push_back(label);
    line(fmt::format("goto {};", label));
    return true;
}

bool CxxGenerator::place_label(const std::string& label) {
    if (!is_identifier(label)) return fail();
    forget_high_halves();
    body_.push_back({label, true});
    return true;
}

bool CxxGenerator::declare_jump_table_addend(const SwitchTable&, int32_t) { return true; }

bool CxxGenerator::open_branch(const BranchRule& rule, const OperandFields& f) {
    std::string a, b;
    if (!read(rule.srcs[0], f, true, a) || !read(rule.srcs[1], f, true, b)) return fail();
    static const char* ops[] = {"==", "!=", "<", "<=", ">", ">="};
    if (rule.comparison < B::Eq || rule.comparison > B::Ge) return fail();
    const char* op = ops[static_cast<int>(rule.comparison) - static_cast<int>(B::Eq)];
    if (rule.src_transforms[0] == U::AsSigned64)
        line(fmt::format("if (int64_t({}) {} int64_t({})) {{", a, op, b));
    else
        line(fmt::format("if ({} {} {}) {{", a, op, b));
    ++depth_;
    branch_high_halves_.push_back(high_halves_);
    return true;
}

bool CxxGenerator::close_branch() {
    if (depth_ <= 1 || branch_high_halves_.empty()) return fail();
    // What follows is reached when the branch is not taken, with the halves as they were before it,
    // unless the branch's body can end without leaving (a goto or a return).
    const size_t start = body_.back().text.find_first_not_of(' ');
    const bool leaves = !body_.back().is_label && start != std::string::npos &&
                        (body_.back().text.compare(start, 5, "goto ") == 0 ||
                         body_.back().text.compare(start, std::string::npos, "return ctx;") == 0);
    high_halves_ = branch_high_halves_.back();
    branch_high_halves_.pop_back();
    if (!leaves) forget_high_halves();
    --depth_;
    line("}");
    return true;
}

bool CxxGenerator::open_switch(const ModSymbolContext& context, const SwitchTable& table, int32_t reg) {
    std::string base = fmt::format("0x{:08X}u", table.table_vram);
    if (table.section_index < context.sections.size() && context.sections[table.section_index].moves_at_load) {
        base = fmt::format("(zcg::section_addresses[{}] + 0x{:X}u)", table.section_index,
                           table.table_vram - context.sections[table.section_index].vram);
    }
    forget_high_halves();
    line(fmt::format("switch (uint32_t({}) - {}) {{", gpr(reg), base));
    ++depth_;
    return true;
}

bool CxxGenerator::switch_case(int32_t case_index, const std::string& label) {
    if (!is_identifier(label) || case_index < 0) return fail();
    gotos_.push_back(label);
    line(fmt::format("case {}u: goto {};", 4u * static_cast<uint32_t>(case_index), label));
    return true;
}

bool CxxGenerator::switch_default_error(uint32_t jr_vram, uint32_t table_vram) {
    line("default:");
    line(kWriteBack);
    line(fmt::format("zcg::switch_error(\"{}\", 0x{:08X}u, 0x{:08X}u);", current_name_, jr_vram, table_vram));
    return true;
}

bool CxxGenerator::close_switch() {
    if (depth_ <= 1) return fail();
    --depth_;
    line("}");
    return true;
}

bool CxxGenerator::return_from_function(const ModSymbolContext&, size_t) {
    line(kWriteBackOwn);
    line("return ctx;");
    forget_high_halves();
    return true;
}

void CxxGenerator::preview_registers(const RegisterPreview& preview) { planned_locals_ = !preview.calls_in_loops; }

bool CxxGenerator::check_float_mode(int32_t) { return true; }
bool CxxGenerator::check_nan(int32_t, bool) { return true; }

bool CxxGenerator::read_cop0_status(int32_t reg) {
    if (reg == 0) return true;
    line(kWriteBack);
    line(fmt::format("r{} = uint64_t(zcg::cop0_status_read(ctx));", reg));
    if (reg > 0 && reg < 32) high_halves_[reg] = 0;
    return true;
}

bool CxxGenerator::write_cop0_status(int32_t reg) {
    call_line(fmt::format("zcg::cop0_status_write(ctx, uint32_t({}));", gpr(reg)));
    return true;
}

bool CxxGenerator::read_fpu_control(int32_t reg) {
    if (reg != 0) line(fmt::format("r{} = zcg::read_fcsr();", reg));
    if (reg > 0 && reg < 32) high_halves_[reg] = 0;
    return true;
}

bool CxxGenerator::write_fpu_control(int32_t reg) {
    line(kModeFence);
    line(fmt::format("zcg::write_fcsr({});", gpr(reg)));
    line(kModeFence);
    return true;
}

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

// The offline contract hands a library no syscall handler and no endless wait: a mod that needs
// either cannot be built ahead of time (the live handle refuses a syscall in the same way).
bool CxxGenerator::syscall(uint32_t) { return fail(); }

bool CxxGenerator::break_trap(uint32_t instruction_vram) {
    line(kWriteBack);
    line(fmt::format("zcg::do_break(0x{:08X}u);", instruction_vram));
    return true;
}

bool CxxGenerator::pause_self_loop() { return fail(); }

bool CxxGenerator::trigger_event(size_t event_index) {
    call_line(fmt::format("zcg::trigger_event(rdram, ctx, zcg::base_event_index + {}u);", event_index));
    return true;
}

bool CxxGenerator::comment(const std::string& text) {
    std::string clean = text;
    for (char& c : clean)
        if (c == '\\' || c == '\n' || c == '\r') c = ' ';
    line("// " + clean);
    return true;
}

} // namespace N64Zarn
