// The C++ generator's frame: the state of a generation, each function's lines with the registers
// it keeps in locals or in the context and their write-backs, and the finished translation unit
// (the loader's contract, declarations, exports). What the parts share is in cxx_common.hpp; the
// operations and the control flow have files of their own (cxx_operations.cpp, cxx_control.cpp).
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

#include "cxx_common.hpp"

namespace N64Zarn {
namespace {

using namespace cxx;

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
    out += unit_prelude();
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
    out += call_lookup_text();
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
    kept_jump_register_ = -1;
    has_jump_target_ = false;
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
    if (has_jump_target_) out += "    uint32_t jump_target = 0;\n";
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

void CxxGenerator::preview_registers(const RegisterPreview& preview) { planned_locals_ = !preview.calls_in_loops; }

bool CxxGenerator::comment(const std::string& text) {
    std::string clean = text;
    for (char& c : clean)
        if (c == '\\' || c == '\n' || c == '\r') c = ' ';
    line("// " + clean);
    return true;
}

} // namespace N64Zarn
