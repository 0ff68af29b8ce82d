// The C++ generator's control flow: calls (through the lookup, a register, a reference symbol,
// the mod's own functions, a named function), labels and gotos, conditional blocks, jump tables,
// returns, COP0 status, traps (syscall, break, the idle loop) and events.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "cxx_common.hpp"

namespace N64Zarn {
namespace {

using namespace cxx;

// Names checked here are pasted into the generated source as labels or function names, so a
// rejected one makes the caller fail before it emits anything. The casts to unsigned char are
// needed because the cctype functions are undefined for negative char values.
bool is_identifier(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0])) || s.starts_with("__") || s == "main") return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

} // namespace

bool CxxGenerator::call_by_lookup(uint32_t target_vram) {
    calls_by_vram_ = true;
    // The call text carries no semicolon because kOwnCallEnd supplies it, whereas text given to
    // call_line brings its own.
    own_call_line(fmt::format("zcg::call_vram(rdram, ctx, r29, 0x{:08X}u)", target_vram));
    return true;
}

bool CxxGenerator::call_by_register(int32_t reg) {
    calls_by_vram_ = true;
    // The exchange resets kept_jump_register_ to -1 whether or not it matches, so a kept target
    // serves at most the next register call. When another register is called, its current value is
    // read instead.
    const std::string target = std::exchange(kept_jump_register_, -1) == reg ? std::string("jump_target")
                                                                             : fmt::format("uint32_t({})", gpr(reg));
    own_call_line(fmt::format("zcg::call_vram(rdram, ctx, r29, {})", target));
    return true;
}

bool CxxGenerator::keep_jump_register(int32_t reg) {
    if (reg < 0 || reg > 31) return fail();
    kept_jump_register_ = reg;
    has_jump_target_ = true;
    // The copy is taken at this point, so a later write to the register, such as one in the jump's
    // delay slot, does not change where the call goes.
    line(fmt::format("jump_target = uint32_t({});", gpr(reg)));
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
    // The slot is found by section and section offset; symbol_index matters only for imports,
    // where it indexes imported_funcs directly.
    if (slot == reference_slots_.end()) return fail();
    call_line(fmt::format("zcg::reference_symbol_funcs[{}](rdram, ctx);", slot->second));
    return true;
}

bool CxxGenerator::call_local_function(const ModSymbolContext& context, size_t function_index) {
    if (function_index >= context.functions.size()) return fail();
    // $29 travels as an argument and comes back in the result: index 5 gives "{ const zcg::Ret t =
    // zcg::body_5(rdram, ctx, r29); ctx = t.ctx; r29 = t.sp; }".
    own_call_line(fmt::format("zcg::body_{}(rdram, ctx, r29)", function_index));
    return true;
}

bool CxxGenerator::call_named_function(const std::string& name) {
    if (!is_identifier(name)) return fail();
    const std::string decl = fmt::format("extern \"C\" void {}(uint8_t* rdram, RegisterContext* ctx);\n", name);
    // Several calls of the same function share one declaration.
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
    // A label can be reached by a goto from elsewhere, so what was known about the registers' high
    // halves on the path falling into it may not hold.
    forget_high_halves();
    body_.push_back({label, true});
    return true;
}

// Nothing is emitted, because open_switch recovers the table offset from the register by
// subtracting the table's address.
bool CxxGenerator::declare_jump_table_addend(const SwitchTable&, int32_t) { return true; }

bool CxxGenerator::open_branch(const BranchRule& rule, const OperandFields& f) {
    std::string a, b;
    if (!read_operand(rule.srcs[0], f, true, a) || !read_operand(rule.srcs[1], f, true, b)) return fail();
    static const char* ops[] = {"==", "!=", "<", "<=", ">", ">="};
    // The ops array follows the order of BinaryKind from Eq to Ge, so this range check must come
    // before the index is formed.
    if (rule.comparison < B::Eq || rule.comparison > B::Ge) return fail();
    const char* op = ops[static_cast<int>(rule.comparison) - static_cast<int>(B::Eq)];
    // Integer operands are uint64_t expressions, so without the casts the comparison would be
    // unsigned: 0xFFFFFFFFFFFFFFFF < 0 is false, but as int64_t it is -1 < 0, which is true. The
    // first operand's transform decides for both sides.
    if (rule.src_transforms[0] == U::AsSigned64)
        line(fmt::format("if (int64_t({}) {} int64_t({})) {{", a, op, b));
    else
        line(fmt::format("if ({} {} {}) {{", a, op, b));
    ++depth_;
    // Saved for close_branch; a stack, so that nested blocks each get their own state back.
    branch_high_halves_.push_back(high_halves_);
    return true;
}

bool CxxGenerator::close_branch() {
    if (depth_ <= 1 || branch_high_halves_.empty()) return fail();
    // What follows is reached when the branch is not taken, with the halves as they were before it,
    // unless the branch's body can end without leaving (a goto or a return).
    const size_t start = body_.back().text.find_first_not_of(' ');
    // Looks at the block's last line, so it must run before the closing brace is appended. The
    // return text has to match what return_from_function emits exactly, while a goto is recognised
    // by its first five characters.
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

// The register holds the address of a table entry, so subtracting the table's base leaves a byte
// offset that switch_case matches as four times the index. With the table at 0x80101000, a
// register of 0x80101008 gives 8, which is case 2. An address below the base wraps to a large
// unsigned value.
bool CxxGenerator::open_switch(const ModSymbolContext& context, const SwitchTable& table, int32_t reg) {
    std::string base = fmt::format("0x{:08X}u", table.table_vram);
    // A section that moves has its address read when the generated code runs: a table at
    // 0x80101040 in a section linked at 0x80100000 becomes section_addresses[n] + 0x1040.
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
    // The held registers go back first, so the context is current when the handler runs.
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
    // This form leaves out $29, which the body hands back with its result.
    line(kWriteBackOwn);
    line("return ctx;");
    forget_high_halves();
    return true;
}

bool CxxGenerator::read_cop0_status(int32_t reg) {
    // Register 0 stays zero, so a read into it emits nothing.
    if (reg == 0) return true;
    line(kWriteBack);
    line(fmt::format("r{} = uint64_t(zcg::cop0_status_read(ctx));", reg));
    // The entry for the register's old value no longer applies after this write.
    if (reg > 0 && reg < 32) high_halves_[reg] = 0;
    return true;
}

bool CxxGenerator::write_cop0_status(int32_t reg) {
    call_line(fmt::format("zcg::cop0_status_write(ctx, uint32_t({}));", gpr(reg)));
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
    // The index is relative to this mod's events; the base is added when the generated code runs,
    // so the source does not depend on its value.
    call_line(fmt::format("zcg::trigger_event(rdram, ctx, zcg::base_event_index + {}u);", event_index));
    return true;
}

} // namespace N64Zarn
