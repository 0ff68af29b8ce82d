#include "n64zarn/cxx_generator.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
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
#include <cfenv>
#include <cmath>
#include <cstdint>

#include "zarn/abi.hpp"

namespace zcg {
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

// The FCSR's rounding-mode field, kept in the host floating-point environment.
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
// starts and written back to it (or read again) around what may see or change the context.
std::string gpr(int32_t n) { return n == 0 ? std::string("uint64_t(0)") : fmt::format("r{}", n); }

// Lines standing for the write-back of the registers the function writes, and for reading every
// register it names again, filled in when the function ends.
constexpr const char* kWriteBack = "@write-back";
constexpr const char* kReadAgain = "@read-again";


// The value of an operand as a C++ expression (uint64_t for integers, float or double for floats).
bool read(O k, OperandFields const& f, std::string& out) {
  const int32_t n = field_reg(k, f);
  if (is_gpr(k)) out = gpr(n);
  else if (is_single(k)) out = fmt::format("zcg::get_f32(ctx, {})", n);
  else if (is_double(k)) out = fmt::format("fpr_f64(ctx, {})", n);
  else if (is_bits32(k)) out = fmt::format("uint64_t(zcg::fpr_u32(ctx, {}))", n);
  else if (is_bits64(k)) out = fmt::format("ctx->f[{}]", n);
  else if (k == O::Imm16Zext) out = hex64(f.imm16);
  else if (k == O::Imm16Sext) out = hex64(uint64_t(int64_t(int16_t(f.imm16))));
  else if (k == O::Shamt) out = hex64(uint64_t(f.sa));
  else if (k == O::Shamt32) out = hex64(uint64_t(f.sa) + 32);
  else if (k == O::FpuCond) out = "uint64_t(c1cs)";
  else if (k == O::Hi) out = "hi";
  else if (k == O::Lo) out = "lo";
  else if (k == O::Zero) out = "uint64_t(0)";
  else return false;
  return true;
}

// A statement storing `value` into an operand; empty for a write to r0 (which stays zero).
bool write(O k, OperandFields const& f, std::string const& value, std::string& out) {
  const int32_t n = field_reg(k, f);
  if (is_gpr(k)) out = n == 0 ? std::string() : fmt::format("r{} = {};", n, value);
  else if (is_single(k)) out = fmt::format("zcg::set_f32(ctx, {}, {});", n, value);
  else if (is_double(k)) out = fmt::format("set_fpr_f64(ctx, {}, {});", n, value);
  else if (is_bits32(k)) out = fmt::format("zcg::set_fpr_u32(ctx, {}, uint32_t({}));", n, value);
  else if (is_bits64(k)) out = fmt::format("ctx->f[{}] = {};", n, value);
  else if (k == O::FpuCond) out = fmt::format("c1cs = ({}) != 0;", value);
  else if (k == O::Hi) out = fmt::format("hi = {};", value);
  else if (k == O::Lo) out = fmt::format("lo = {};", value);
  else return false;
  return true;
}

bool is_identifier(std::string const& s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0])) || s.starts_with("__") || s == "main") return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// A name the assembler takes as it is: letters, digits, '_', '.' and '$', not starting with a digit.
bool is_symbol_name(std::string const& s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$';
  });
}

// The library's variables the loader looks up, by export name, with their declarations in zcg
// ("{}" takes the length of an array).
struct ContractVariable {
  const char* name;
  const char* declaration;
};
constexpr ContractVariable kContract[] = {
    {"imported_funcs", "TranslatedFunc imported_funcs[{}]"},
    {"reference_symbol_funcs", "TranslatedFunc reference_symbol_funcs[{}]"},
    {"base_event_index", "uint32_t base_event_index"},
    {"zarn_trigger_event", "void (*trigger_event)(uint8_t*, RegisterContext*, uint32_t)"},
    {"get_function", "TranslatedFunc (*get_function)(uint32_t)"},
    {"cop0_status_write", "void (*cop0_status_write)(RegisterContext*, uint32_t)"},
    {"cop0_status_read", "uint32_t (*cop0_status_read)(const RegisterContext*)"},
    {"switch_error", "void (*switch_error)(const char*, uint32_t, uint32_t)"},
    {"do_break", "void (*do_break)(uint32_t)"},
    {"reference_section_addresses", "uint32_t* reference_section_addresses"},
    {"section_addresses", "uint32_t section_addresses[{}]"},
};

bool is_contract_name(std::string const& name) {
  return name == "zarn_api_version" ||
         std::any_of(std::begin(kContract), std::end(kContract), [&](ContractVariable const& v) { return name == v.name; });
}

}  // namespace

CxxGenerator::CxxGenerator(ModSymbolContext const& context) : context_(context) {
  // The loader fills one entry of reference_symbol_funcs per jump relocation into the base game, in
  // section and relocation order; a call uses the first entry that names its target.
  for (Section const& section : context.sections)
    for (RelocRecord const& reloc : section.relocs) {
      if (reloc.type != 4 || !reloc.reference_symbol || reloc.target_section == kSectionEvent ||
          reloc.target_section == kSectionImport)
        continue;
      reference_slots_.emplace(std::pair{reloc.target_section, reloc.target_section_offset}, reference_slot_count_);
      ++reference_slot_count_;
    }
}

std::string CxxGenerator::export_name(ModSymbolContext const& context, size_t index) {
  if (index < context.functions.size() && !context.functions[index].name.empty()) return context.functions[index].name;
  return fmt::format("mod_func_{}", index);
}

std::string CxxGenerator::source() const {
  std::string out = kPrelude + conversions_text();
  // The library's half of the offline contract, under the names the loader looks up: it reads the
  // version, writes the runtime's entry points and tables into these variables once, before any
  // function runs, and fills the import, reference and section tables. Some names are also the
  // runtime's own functions in zarn/abi.hpp, so the variables live in zcg under assembler names.
  out += "\n#define ZCG_EXPORT __attribute__((visibility(\"default\")))\n";
  out += "extern \"C\" ZCG_EXPORT int32_t zarn_api_version;\n";
  out += "int32_t zarn_api_version = 1;\n";
  out += "namespace zcg {\n";
  for (ContractVariable const& v : kContract) {
    const std::string name = v.name;
    const size_t length = name == "imported_funcs"           ? context_.imports.size()
                          : name == "reference_symbol_funcs" ? reference_slot_count_
                                                             : context_.sections.size();
    out += fmt::format("ZCG_EXPORT {} __asm__(\"{}\");\n", fmt::format(fmt::runtime(v.declaration), std::max<size_t>(length, 1)),
                       name);
  }
  out += "} // namespace zcg\n\n";
  // Bodies have internal linkage, so the mod's calls among its own functions are direct (an
  // exported function called by name would go through the PLT); each export forwards to its body.
  out += "namespace zcg {\n";
  for (size_t i = 0; i < defined_.size(); ++i)
    if (defined_[i]) out += fmt::format("static void body_{}(uint8_t* __restrict rdram, RegisterContext* ctx);\n", i);
  if (calls_by_vram_) out += "static void call_vram(uint8_t* rdram, RegisterContext* ctx, uint32_t vram);\n";
  out += "} // namespace zcg\n";
  for (size_t i = 0; i < context_.functions.size(); ++i)
    out += fmt::format("extern \"C\" ZCG_EXPORT void mod_func_{}(uint8_t* rdram, RegisterContext* ctx) __asm__(\"{}\");\n",
                       i, export_name(context_, i));
  for (auto const& d : extra_decls_) out += d;
  out += functions_;
  std::string exports, bodies;
  for (size_t i = 0; i < context_.functions.size(); ++i)
    if (i < defined_.size() && defined_[i]) {
      out += fmt::format("extern \"C\" void mod_func_{0}(uint8_t* rdram, RegisterContext* ctx) {{ zcg::body_{0}(rdram, ctx); }}\n", i);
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
  out += fmt::format("static void (*const own_bodies[])(uint8_t* __restrict, RegisterContext*) = {{{}nullptr}};\n", bodies);
  out += R"(static uint64_t own_calls[64];
static void call_vram(uint8_t* rdram, RegisterContext* ctx, uint32_t vram) {
    uint64_t* slot = &own_calls[(vram >> 2) & 63];
    const uint64_t seen = __atomic_load_n(slot, __ATOMIC_RELAXED);
    if (uint32_t(seen) == vram && (seen >> 32) != 0) return own_bodies[(seen >> 32) - 1](rdram, ctx);
    const TranslatedFunc f = get_function(vram);
    for (size_t i = 0; own_exports[i] != nullptr; ++i)
        if (own_exports[i] == f) {
            __atomic_store_n(slot, (uint64_t(i + 1) << 32) | vram, __ATOMIC_RELAXED);
            return own_bodies[i](rdram, ctx);
        }
    f(rdram, ctx);
}
} // namespace zcg
)";
  return out;
}

void CxxGenerator::line(std::string text) {
  if (text.empty()) return;
  body_.push_back({std::string(4 * depth_, ' ') + text, false});
}

bool CxxGenerator::fail() {
  error_ = true;
  return false;
}

std::optional<std::string> CxxGenerator::section_address(OperandFields const& f) {
  if (f.reloc_is_reference)
    return fmt::format("(zcg::reference_section_addresses[{}] + 0x{:X}u)", f.reloc_section, f.reloc_offset);
  // The library's table holds the mod's own sections only.
  if (f.reloc_section >= context_.sections.size()) return std::nullopt;
  return fmt::format("(zcg::section_addresses[{}] + 0x{:X}u)", f.reloc_section, f.reloc_offset);
}

bool CxxGenerator::begin_function(std::string const&, size_t function_index) {
  if (in_function_ || function_index >= context_.functions.size()) return fail();
  // The export name goes to the assembler as it is, and must not take a name of the contract.
  const std::string name = export_name(context_, function_index);
  if (!is_symbol_name(name) || is_contract_name(name)) return fail();
  current_ = fmt::format("body_{}", function_index);
  if (defined_.size() <= function_index) defined_.resize(function_index + 1);
  defined_[function_index] = true;
  current_name_ = name;
  body_.clear();
  gotos_.clear();
  depth_ = 1;
  in_function_ = true;
  locals_across_calls_ = std::exchange(planned_locals_, false);
  return true;
}

bool CxxGenerator::end_function() {
  if (!in_function_) return fail();
  in_function_ = false;
  std::vector<std::string> placed;
  for (auto const& l : body_)
    if (l.is_label) placed.push_back(l.text);
  std::sort(placed.begin(), placed.end());
  for (auto const& g : gotos_)
    if (!std::binary_search(placed.begin(), placed.end(), g)) return fail();
  std::sort(gotos_.begin(), gotos_.end());
  // RDRAM never overlaps the context, so a store to RDRAM leaves the registers the compiler holds
  // in host registers valid (the context itself stays unrestricted: the odd FPU registers are
  // reached through a pointer into it; and it still goes to memory at every call).
  // The registers the function names (rN outside its comments) and those it writes (rN = ...).
  // A function that makes no call keeps them in locals, which the compiler holds in host
  // registers, and writes back those it writes where it returns (or stops); so does one whose
  // loops make no call, around its calls too. One whose loops call keeps them in the context, as
  // the compiler then keeps what it can in host registers between two calls and writes back
  // only what changed.
  const bool calls = !locals_across_calls_ && std::any_of(body_.begin(), body_.end(), [](Line const& l) {
    return !l.is_label && l.text.find(kReadAgain) != std::string::npos;
  });
  std::array<bool, 32> named{}, written{};
  const auto registers = [&](std::string& text, bool rewrite) {
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos || text.compare(start, 2, "//") == 0) return;
    bool quoted = false;  // a function's name in a message is no register
    for (size_t at = start; at < text.size(); ++at) {
      if (text[at] == '"') quoted = !quoted;
      if (quoted || text[at] != 'r') continue;
      const auto word = [&](size_t i) {
        return i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_');
      };
      if (at > 0 && word(at - 1)) continue;
      size_t end = at + 1;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
      if (end == at + 1 || end - at > 3 || word(end)) continue;
      const int n = std::stoi(text.substr(at + 1, end - at - 1));
      if (n <= 0 || n > 31) continue;
      named[n] = true;
      if (at == start && text.compare(end, 3, " = ") == 0) written[n] = true;
      if (rewrite) text.replace(at, end - at, fmt::format("ctx->r[{}]", n));
    }
  };
  std::vector<Line> lines = body_;
  for (Line& l : lines)
    if (!l.is_label) registers(l.text, calls);
  std::string write_back, read_again, locals, voids;
  for (int n = 1; n < 32 && !calls; ++n) {
    if (written[n]) write_back += fmt::format("ctx->r[{0}] = r{0}; ", n);
    if (!named[n]) continue;
    read_again += fmt::format("r{0} = ctx->r[{0}]; ", n);
    locals += fmt::format("    uint64_t r{0} = ctx->r[{0}];\n", n);
    voids += fmt::format(" (void)r{};", n);
  }
  std::string out =
      fmt::format("\nnamespace zcg {{\nstatic void {}(uint8_t* __restrict rdram, RegisterContext* ctx) {{\n", current_);
  // HI, LO and the condition flag live for one function only.
  out += "    uint64_t hi = 0, lo = 0;\n    bool c1cs = false;\n";
  out += locals;
  out += "    (void)rdram; (void)ctx; (void)hi; (void)lo; (void)c1cs;" + voids + "\n";
  for (auto const& l : lines) {
    if (l.is_label) {
      if (std::binary_search(gotos_.begin(), gotos_.end(), l.text)) out += l.text + ":;\n";
      continue;
    }
    const size_t start = l.text.find_first_not_of(' ');
    const std::string indent = l.text.substr(0, start == std::string::npos ? 0 : start);
    if (start != std::string::npos && l.text.compare(start, std::string::npos, kWriteBack) == 0) {
      if (!write_back.empty()) out += indent + write_back + "\n";
    } else if (start != std::string::npos && l.text.compare(start, std::string::npos, kReadAgain) == 0) {
      if (!read_again.empty()) out += indent + read_again + "\n";
    } else {
      out += l.text + "\n";
    }
  }
  out += "}\n} // namespace zcg\n";
  functions_ += out;
  return true;
}

bool CxxGenerator::gen_binary_op(BinaryRule const& rule, OperandFields const& f) {
  std::string a, b;
  if (!read(rule.srcs[0], f, a) || !read(rule.srcs[1], f, b)) return fail();
  if (is_spare(rule.dest)) return fail();
  if (f.reloc_kind != 0) {
    const bool addr_kind = rule.op == B::Add32 || rule.op == B::Add64 ||
                           (rule.op >= B::Load64 && rule.op <= B::LoadRight32);
    if (f.reloc_kind != 6 || rule.srcs[1] != O::Imm16Sext || !addr_kind) return fail();
    const auto address = section_address(f);
    if (!address) return fail();
    b = fmt::format("zcg::lo16({})", *address);
  }
  const bool is_signed = rule.src_transforms[0] == U::AsSigned64;
  const std::string addr = fmt::format("uint32_t({} + {})", a, b);
  std::string current;
  std::string v;
  switch (rule.op) {
    case B::Add32: v = fmt::format("zcg::s32({} + {})", a, b); break;
    case B::Sub32: v = fmt::format("zcg::s32({} - {})", a, b); break;
    case B::Add64: v = fmt::format("{} + {}", a, b); break;
    case B::Sub64: v = fmt::format("{} - {}", a, b); break;
    case B::AddF32: case B::AddF64: v = fmt::format("{} + {}", a, b); break;
    case B::SubF32: case B::SubF64: v = fmt::format("{} - {}", a, b); break;
    case B::MulF32: case B::MulF64: v = fmt::format("{} * {}", a, b); break;
    case B::DivF32: case B::DivF64: v = fmt::format("{} / {}", a, b); break;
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
    case B::Eq: case B::Ne: case B::Lt: case B::Le: case B::Gt: case B::Ge: {
      static const char* ops[] = {"==", "!=", "<", "<=", ">", ">="};
      const char* op = ops[static_cast<int>(rule.op) - static_cast<int>(B::Eq)];
      v = is_signed ? fmt::format("uint64_t(int64_t({}) {} int64_t({}))", a, op, b)
                    : fmt::format("uint64_t({} {} {})", a, op, b);
      break;
    }
    case B::EqF32: case B::EqF64: v = fmt::format("{} == {}", a, b); break;
    case B::LtF32: case B::LtF64: v = fmt::format("{} < {}", a, b); break;
    case B::LeF32: case B::LeF64: v = fmt::format("{} <= {}", a, b); break;
    case B::Load64: v = fmt::format("rdram_read_u64(rdram, {})", addr); break;
    case B::LoadS32: v = fmt::format("zcg::s32(rdram_read_u32(rdram, {}))", addr); break;
    case B::LoadU32: v = fmt::format("uint64_t(rdram_read_u32(rdram, {}))", addr); break;
    case B::LoadS16: v = fmt::format("uint64_t(int64_t(rdram_read_s16(rdram, {})))", addr); break;
    case B::LoadU16: v = fmt::format("uint64_t(rdram_read_u16(rdram, {}))", addr); break;
    case B::LoadS8: v = fmt::format("uint64_t(int64_t(rdram_read_s8(rdram, {})))", addr); break;
    case B::LoadU8: v = fmt::format("uint64_t(rdram_read_u8(rdram, {}))", addr); break;
    case B::LoadLeft64: case B::LoadRight64: case B::LoadLeft32: case B::LoadRight32: {
      if (!read(rule.dest, f, current)) return fail();
      const bool left = rule.op == B::LoadLeft64 || rule.op == B::LoadLeft32;
      const unsigned w = rule.op == B::LoadLeft64 || rule.op == B::LoadRight64 ? 8 : 4;
      v = fmt::format("zcg::merge_{}(rdram, {}, {}, {})", left ? "left" : "right", addr, current, w);
      break;
    }
    case B::ConstFalse: v = "0"; break;
    default: return fail();
  }
  std::string stmt;
  if (!write(rule.dest, f, v, stmt)) return fail();
  line(stmt);
  return true;
}

bool CxxGenerator::gen_unary_op(UnaryRule const& rule, OperandFields const& f) {
  std::string a;
  if (!read(rule.src, f, a) || is_spare(rule.dest)) return fail();
  std::string v;
  if (f.reloc_kind != 0) {
    if (rule.op != U::ShiftUp16 || rule.src != O::Imm16Zext || f.reloc_kind != 5) return fail();
    const auto address = section_address(f);
    if (!address) return fail();
    v = fmt::format("zcg::hi16({})", *address);
  } else {
    switch (rule.op) {
      case U::Copy: v = a; break;
      case U::SignExt32: case U::WordToGpr: v = fmt::format("zcg::s32({})", a); break;
      case U::ShiftUp16:
        if (rule.src != O::Imm16Zext && rule.src != O::Imm16Sext) return fail();
        v = hex64(uint64_t(int64_t(int32_t(uint32_t(f.imm16) << 16))));
        break;
      case U::NegF32: case U::NegF64: v = fmt::format("-{}", a); break;
      case U::AbsF32: case U::AbsF64: v = fmt::format("std::fabs({})", a); break;
      case U::SqrtF32: case U::SqrtF64: v = fmt::format("std::sqrt({})", a); break;
      case U::F32FromI32: v = fmt::format("float(int32_t(uint32_t({})))", a); break;
      case U::F64FromI32: v = fmt::format("double(int32_t(uint32_t({})))", a); break;
      case U::F32FromI64: v = fmt::format("float(int64_t({}))", a); break;
      case U::F64FromI64: v = fmt::format("double(int64_t({}))", a); break;
      case U::F64FromF32: v = fmt::format("double({})", a); break;
      case U::F32FromF64: v = fmt::format("float({})", a); break;
      case U::I32FromF32: case U::I32FromF64: v = fmt::format("zcg::cvt_w(double({}))", a); break;
      case U::I64FromF32: case U::I64FromF64: v = fmt::format("zcg::cvt_l(double({}))", a); break;
      case U::TruncI32FromF32: case U::TruncI32FromF64: v = fmt::format("zcg::trunc_w(double({}))", a); break;
      case U::RoundI32FromF32: case U::RoundI32FromF64: v = fmt::format("zcg::round_w(double({}))", a); break;
      case U::CeilI32FromF32: case U::CeilI32FromF64: v = fmt::format("zcg::ceil_w(double({}))", a); break;
      case U::FloorI32FromF32: case U::FloorI32FromF64: v = fmt::format("zcg::floor_w(double({}))", a); break;
      default: return fail();
    }
  }
  std::string stmt;
  if (!write(rule.dest, f, v, stmt)) return fail();
  line(stmt);
  return true;
}

bool CxxGenerator::gen_store(StoreRule const& rule, OperandFields const& f) {
  std::string value;
  if (!read(rule.value, f, value)) return fail();
  std::string offset = hex64(uint64_t(int64_t(int16_t(f.imm16))));
  if (f.reloc_kind != 0) {
    const auto address = section_address(f);
    if (f.reloc_kind != 6 || !address) return fail();
    offset = fmt::format("zcg::lo16({})", *address);
  }
  const std::string addr = fmt::format("uint32_t({} + {})", gpr(f.rs), offset);
  switch (rule.op) {
    case StoreKind::SD: case StoreKind::SDC1: line(fmt::format("rdram_write_u64(rdram, {}, {});", addr, value)); break;
    case StoreKind::SW: case StoreKind::SWC1:
      line(fmt::format("rdram_write_u32(rdram, {}, uint32_t({}));", addr, value));
      break;
    case StoreKind::SH: line(fmt::format("rdram_write_u16(rdram, {}, uint16_t({}));", addr, value)); break;
    case StoreKind::SB: line(fmt::format("rdram_write_u8(rdram, {}, uint8_t({}));", addr, value)); break;
    case StoreKind::SDL: line(fmt::format("zcg::store_left(rdram, {}, {}, 8);", addr, value)); break;
    case StoreKind::SDR: line(fmt::format("zcg::store_right(rdram, {}, {}, 8);", addr, value)); break;
    case StoreKind::SWL: line(fmt::format("zcg::store_left(rdram, {}, {}, 4);", addr, value)); break;
    case StoreKind::SWR: line(fmt::format("zcg::store_right(rdram, {}, {}, 4);", addr, value)); break;
    default: return fail();
  }
  return true;
}

bool CxxGenerator::call_by_lookup(uint32_t target_vram) {
  calls_by_vram_ = true;
  line(kWriteBack);
  line(fmt::format("zcg::call_vram(rdram, ctx, 0x{:08X}u);", target_vram));
  line(kReadAgain);
  return true;
}

bool CxxGenerator::call_by_register(int32_t reg) {
  calls_by_vram_ = true;
  line(kWriteBack);
  line(fmt::format("zcg::call_vram(rdram, ctx, uint32_t({}));", gpr(reg)));
  line(kReadAgain);
  return true;
}

bool CxxGenerator::call_reference_symbol(ModSymbolContext const&, uint16_t section_index, size_t symbol_index,
                                         uint32_t target_section_offset) {
  if (section_index == kSectionImport) {
    if (symbol_index >= context_.imports.size()) return fail();
    line(kWriteBack);
    line(fmt::format("zcg::imported_funcs[{}](rdram, ctx);", symbol_index));
    line(kReadAgain);
    return true;
  }
  // A call the loader would not bind has no entry to go through.
  auto slot = reference_slots_.find({section_index, target_section_offset});
  if (slot == reference_slots_.end()) return fail();
  line(kWriteBack);
  line(fmt::format("zcg::reference_symbol_funcs[{}](rdram, ctx);", slot->second));
  line(kReadAgain);
  return true;
}

bool CxxGenerator::call_local_function(ModSymbolContext const& context, size_t function_index) {
  if (function_index >= context.functions.size()) return fail();
  line(kWriteBack);
  line(fmt::format("zcg::body_{}(rdram, ctx);", function_index));
  line(kReadAgain);
  return true;
}

bool CxxGenerator::call_named_function(std::string const& name) {
  if (!is_identifier(name)) return fail();
  const std::string decl = fmt::format("extern \"C\" void {}(uint8_t* rdram, RegisterContext* ctx);\n", name);
  if (std::find(extra_decls_.begin(), extra_decls_.end(), decl) == extra_decls_.end()) extra_decls_.push_back(decl);
  line(kWriteBack);
  line(fmt::format("{}(rdram, ctx);", name));
  line(kReadAgain);
  return true;
}

bool CxxGenerator::goto_label(std::string const& label) {
  if (!is_identifier(label)) return fail();
  gotos_.push_back(label);
  line(fmt::format("goto {};", label));
  return true;
}

bool CxxGenerator::place_label(std::string const& label) {
  if (!is_identifier(label)) return fail();
  body_.push_back({label, true});
  return true;
}

bool CxxGenerator::declare_jump_table_addend(SwitchTable const&, int32_t) { return true; }

bool CxxGenerator::open_branch(BranchRule const& rule, OperandFields const& f) {
  std::string a, b;
  if (!read(rule.srcs[0], f, a) || !read(rule.srcs[1], f, b)) return fail();
  static const char* ops[] = {"==", "!=", "<", "<=", ">", ">="};
  if (rule.comparison < B::Eq || rule.comparison > B::Ge) return fail();
  const char* op = ops[static_cast<int>(rule.comparison) - static_cast<int>(B::Eq)];
  if (rule.src_transforms[0] == U::AsSigned64) line(fmt::format("if (int64_t({}) {} int64_t({})) {{", a, op, b));
  else line(fmt::format("if ({} {} {}) {{", a, op, b));
  ++depth_;
  return true;
}

bool CxxGenerator::close_branch() {
  if (depth_ <= 1) return fail();
  --depth_;
  line("}");
  return true;
}

bool CxxGenerator::open_switch(ModSymbolContext const& context, SwitchTable const& table, int32_t reg) {
  std::string base = fmt::format("0x{:08X}u", table.table_vram);
  if (table.section_index < context.sections.size() && context.sections[table.section_index].moves_at_load) {
    base = fmt::format("(zcg::section_addresses[{}] + 0x{:X}u)", table.section_index,
                       table.table_vram - context.sections[table.section_index].vram);
  }
  line(fmt::format("switch (uint32_t({}) - {}) {{", gpr(reg), base));
  ++depth_;
  return true;
}

bool CxxGenerator::switch_case(int32_t case_index, std::string const& label) {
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

bool CxxGenerator::return_from_function(ModSymbolContext const&, size_t) {
  line(kWriteBack);
  line("return;");
  return true;
}

void CxxGenerator::preview_registers(RegisterPreview const& preview) { planned_locals_ = !preview.calls_in_loops; }

bool CxxGenerator::check_float_mode(int32_t) { return true; }
bool CxxGenerator::check_nan(int32_t, bool) { return true; }

bool CxxGenerator::read_cop0_status(int32_t reg) {
  if (reg == 0) return true;
  line(kWriteBack);
  line(fmt::format("r{} = uint64_t(zcg::cop0_status_read(ctx));", reg));
  return true;
}

bool CxxGenerator::write_cop0_status(int32_t reg) {
  line(kWriteBack);
  line(fmt::format("zcg::cop0_status_write(ctx, uint32_t({}));", gpr(reg)));
  line(kReadAgain);
  return true;
}

bool CxxGenerator::read_fpu_control(int32_t reg) {
  if (reg != 0) line(fmt::format("r{} = zcg::read_fcsr();", reg));
  return true;
}

bool CxxGenerator::write_fpu_control(int32_t reg) {
  line(fmt::format("zcg::write_fcsr({});", gpr(reg)));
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
  line(kWriteBack);
  line(fmt::format("zcg::trigger_event(rdram, ctx, zcg::base_event_index + {}u);", event_index));
  line(kReadAgain);
  return true;
}

bool CxxGenerator::comment(std::string const& text) {
  std::string clean = text;
  for (char& c : clean)
    if (c == '\\' || c == '\n' || c == '\r') c = ' ';
  line("// " + clean);
  return true;
}

}  // namespace N64Zarn
