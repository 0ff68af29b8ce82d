// The live generator's control flow: calls (through the lookup, a register, a reference symbol,
// the mod's own functions), labels and gotos, conditional blocks, jump tables, returns, COP0
// status, traps (syscall, break, the idle loop) and events.
#include "live_emitter.hpp"

#include <fmt/format.h>

#include <utility>

namespace N64Zarn {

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
    // Each cache slot is 64 bits: the vram in the low half, the body's offset from code_begin in
    // the high half. The masked vram is the slot number times 4, and doubling it gives the byte
    // offset: a vram ending in 0x14 lands in slot 5, at byte 40. The mask works only if
    // kOwnCallSlots is a power of two.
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
    // get_function is host code and may overwrite the held registers, so they go to the context
    // first. A host target then also finds its arguments there.
    spill(a, a.base);
    a.mov(a.qword[rsp], rdi); // the body frame's spare word
    a.mov(rax, reinterpret_cast<uint64_t>(get_function));
    a.call(rax);
    // rcx must keep code_begin until the offset is worked out below. A returned address within
    // [code_begin, code_end) is a function of this code; any other is called as a host function.
    a.lea(rcx, a.ptr[rip + *s.code_begin]);
    a.cmp(rax, rcx);
    a.jb(host, near);
    a.lea(rdx, a.ptr[rip + *s.code_end]);
    a.cmp(rax, rdx);
    a.jae(host, near);
    a.add(rax, uint32_t(s.entry_to_body));
    // One 64-bit store, so a thread reading the slot sees the old pair or the new one.
    a.mov(rdx, rax);
    // Packs the slot as offset << 32 | vram. Loading edi clears the upper half of rdi, so the or
    // leaves the offset alone.
    a.sub(rdx, rcx);
    a.shl(rdx, 32);
    a.mov(edi, a.dword[rsp]);
    a.or_(rdx, rdi);
    a.and_(edi, (kOwnCallSlots - 1) << 2);
    a.mov(rcx, cache);
    a.mov(a.qword[rcx + rdi * 2], rdx);
    // The body expects the base set in registers, which the lookup may have overwritten. The
    // reload must leave rax alone, since it holds the body's address.
    reload(a, a.base);
    a.call(rax);
    a.jmp(done, near);
    a.L(host);
    // A host function takes rdram and the context as its two arguments and works on the registers
    // in the context, so the base set is read back after it returns.
    a.mov(rdi, r15);
    a.mov(rsi, rbp);
    a.call(rax);
    reload(a, a.base);
    a.L(done);
    from_base(a);
    reload_fpr(a);
}

} // namespace

bool LiveGenerator::call_by_lookup(uint32_t target_vram) {
    return guarded([&] {
        // call_vram adds entry_to_body to a looked-up address to skip the entry code, so no call
        // can be emitted while that distance is still 0.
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
        // If keep_jump_register saved this register, its saved value is the target, because the
        // delay slot may have changed the register since. The exchange clears the mark in either
        // case, so it serves one call at most.
        if (std::exchange(state_->kept_jump_register, -1) == reg) {
            a.mov(edi, a.dword[rsp]);
        } else {
            Ops{a}.load_gpr(reg, rdi);
            // Drops the sign extension: 0xFFFFFFFF80001234 becomes 0x80001234, the 32-bit form
            // that the cache compares.
            a.mov(edi, edi);
        }
        call_vram(a, *state_, reinterpret_cast<const void*>(params_.get_function));
        return true;
    });
}

// Kept in the body frame's spare word, which nothing uses until the call that follows the slot.
bool LiveGenerator::keep_jump_register(int32_t reg) {
    return guarded([&] {
        if (reg < 0 || reg > 31) return false;
        LiveEmitter& a = *compiler_;
        Ops{a}.load_word(reg, eax);
        a.mov(a.dword[rsp], eax);
        state_->kept_jump_register = reg;
        return true;
    });
}

bool LiveGenerator::call_reference_symbol(const ModSymbolContext&, uint16_t section_index, size_t symbol_index,
                                          uint32_t target_section_offset) {
    return guarded([&] {
        LiveGeneratorResult& r = state_->result;
        // Each call site gets its own slot, whose address is built into the code and recorded in
        // the result. The elements of call_slots must therefore never move. The starting values,
        // all ones for an import and all ones but the lowest bit for the rest, are no function
        // addresses and must be replaced before the code runs.
        uint64_t* slot = &r.call_slots.emplace_back(section_index == kSectionImport ? ~uint64_t(0) : ~uint64_t(1));
        if (section_index == kSectionImport)
            r.import_calls.emplace(symbol_index, slot);
        else
            r.reference_calls.emplace_back(uint64_t(section_index) | (uint64_t(target_section_offset) << 32), slot);
        LiveEmitter& a = *compiler_;
        Ops o{a};
        o.args_rdram_ctx();
        spill(a, a.held);
        spill_fpr(a);
        // The target is read from the slot at run time, so it can be filled in after the code is
        // generated. The call goes to the host interface, so held registers travel through the
        // context both ways.
        a.mov(rax, reinterpret_cast<uint64_t>(slot));
        a.call(a.qword[rax]);
        reload(a, a.held);
        reload_fpr(a);
        return true;
    });
}

bool LiveGenerator::call_local_function(const ModSymbolContext&, size_t function_index) {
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

bool LiveGenerator::call_named_function(const std::string&) {
    // A name alone gives no target here, so this fails the whole generation: error_ stays set and
    // later steps report it.
    error_ = true;
    return false;
}

bool LiveGenerator::goto_label(const std::string& label) {
    return guarded(
        [&] {
            LiveGeneratorState& s = *state_;
            // An open_branch whose compare is still waiting is joined with this goto into one
            // conditional jump. For a Ne rule that gives cmp and jne to the label, rather than a
            // je over a jmp. close_branch then finds nothing waiting and just binds its end label.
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

bool LiveGenerator::place_label(const std::string& label) {
    return guarded([&] {
        // A label may be placed once; a second placing fails before the label is bound again.
        // Gotos and jump tables refer to the same named label, and may do so before it is placed.
        if (!state_->placed.emplace(label, true).second) return false;
        compiler_->L(*state_->named(label));
        return true;
    });
}

// Nothing to emit: open_switch subtracts the table's address from the register at run time.
bool LiveGenerator::declare_jump_table_addend(const SwitchTable&, int32_t) { return !error_; }

bool LiveGenerator::open_branch(const BranchRule& rule, const OperandFields& f) {
    return guarded([&] {
        LiveGeneratorState& s = *state_;
        // One conditional block may be open at a time, as there is a single end label and a single
        // waiting compare. The signedness of the jump comes from the first operand's transform
        // alone, so the second must be a plain copy.
        if (s.open_branch || f.reloc_kind != 0 || is_bits32(rule.srcs[0]) || is_bits32(rule.srcs[1])) return false;
        if ((rule.src_transforms[0] != U::Copy && rule.src_transforms[0] != U::AsSigned64) ||
            rule.src_transforms[1] != U::Copy)
            return false;
        LiveEmitter& a = *compiler_;
        Ops o{a, &s.fetch_gpr};
        // Relies on the order of BinaryKind: the comparisons handled here must lie between Eq and
        // Ge.
        if (rule.comparison < B::Eq || rule.comparison > B::Ge) return false;
        // Operands straight from their holders where they have them; with the other held (or zero),
        // one in the context is compared where it is.
        const bool against_zero = rule.srcs[1] == O::Zero || (is_gpr(rule.srcs[1]) && field_reg(rule.srcs[1], f) == 0);
        const std::optional<Reg64> h0 = o.held_gpr(rule.srcs[0], f);
        const std::optional<Reg64> h1 = against_zero ? std::nullopt : o.held_gpr(rule.srcs[1], f);
        // Gives the register's number if its value has to be read from the context, or 0 if it is
        // not a GPR, is $0, has a holder, or is the one fetch_gpr names.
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
            // The operands keep their order in each form, so the jump condition never needs
            // swapping. An x86 cmp takes at most one memory operand, so two values in the context
            // go through rax and rcx below.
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
        // The jump itself is put off, so that a goto coming next can use the flags directly. Until
        // it is emitted, nothing that changes the flags may come between.
        s.open_branch = s.new_label();
        s.branch_jump.waiting = true;
        s.branch_jump.comparison = rule.comparison;
        s.branch_jump.is_signed = rule.src_transforms[0] == U::AsSigned64;
        s.rax_gpr = s.fetch_gpr; // the compare and the jump leave rax as fetched
        return true;
    });
}

bool LiveGenerator::close_branch() {
    return guarded(
        [&] {
            LiveGeneratorState& s = *state_;
            if (!s.open_branch) return false;
            // Still waiting means no goto took the compare. The jump is emitted with the condition
            // inverted, since it leaves the block when the comparison fails.
            if (s.branch_jump.waiting)
                jump_if(*compiler_, s.branch_jump.comparison, s.branch_jump.is_signed, false, *s.open_branch);
            s.branch_jump.waiting = false;
            s.branch_fused = false;
            compiler_->L(*s.open_branch);
            s.open_branch = nullptr;
            return true;
        },
        false);
}

bool LiveGenerator::open_switch(const ModSymbolContext& context, const SwitchTable& table, int32_t reg) {
    return guarded([&] {
        LiveGeneratorState& s = *state_;
        if (table.targets.empty() || reg < 0 || reg > 31) return false;
        LiveEmitter& a = *compiler_;
        Ops o{a};
        o.load_gpr(reg, rax);
        // The register holds the address of a table entry, not an index. For a section that moves
        // at load, the table's address is read at run time from local_section_addresses, under the
        // section's new number if there is a renumbering, plus the table's offset within the
        // section.
        if (table.section_index < context.sections.size() && context.sections[table.section_index].moves_at_load) {
            if (!params_.local_section_addresses) return false;
            size_t index = table.section_index;
            if (!params_.section_renumbering.empty()) {
                if (index >= params_.section_renumbering.size()) return false;
                index = params_.section_renumbering[index];
            }
            a.mov(rcx, reinterpret_cast<uint64_t>(params_.local_section_addresses + index));
            // Addresses are sign-extended to 64 bits here and in the fixed case, to match how a
            // guest register holds a 32-bit address.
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
        // The stub is recorded with the registers held at this point, because the jump to it
        // leaves them as they are.
        s.switch_errors.push_back({s.current_name, table.jump_vram, table.table_vram, stub, a.held, a.fpr_held});
        // The compare is unsigned, so an address below the table wraps to a huge offset and also
        // goes to the stub. With three targets the limit is 12 bytes.
        a.cmp(rax, uint32_t(4 * table.targets.size()));
        a.jae(*stub, Xbyak::CodeGenerator::T_NEAR);
        // A misaligned entry address would jump into the middle of a table entry.
        a.test(al, 3);
        a.jnz(*stub, Xbyak::CodeGenerator::T_NEAR);
        Label* table_label = s.new_label();
        a.lea(rcx, a.ptr[rip + *table_label]);
        // Guest entries take 4 bytes and host entries 8, hence the doubling: offset 8, the third
        // entry, reads the host table at byte 16.
        a.jmp(a.qword[rcx + rax * 2]);
        a.align(8);
        a.L(*table_label);
        // The names must match those given to place_label: target 0x80001234 is L_80001234, in
        // eight upper-case hex digits.
        for (uint32_t target : table.targets) a.putL(*s.named(fmt::format("L_{:08X}", target)));
        (void)o;
        return true;
    });
}

// open_switch has already written every target and the range check, so the cases, the default and
// the close emit nothing.
bool LiveGenerator::switch_case(int32_t, const std::string&) { return !error_; }
bool LiveGenerator::switch_default_error(uint32_t, uint32_t) { return !error_; }
bool LiveGenerator::close_switch() { return !error_; }

bool LiveGenerator::return_from_function(const ModSymbolContext&, size_t function_index) {
    return guarded([&] {
        LiveEmitter& a = *compiler_;
        Ops o{a};
        // A return hook runs before the epilogue, while the body's frame still stands, and gets
        // its own value as third argument. A hook with no run_hook to call is refused.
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

bool LiveGenerator::read_cop0_status(int32_t reg) {
    return guarded([&] {
        if (!params_.cop0_status_read || reg < 0 || reg > 31) return false;
        // Register $0 cannot be written, so the read is dropped without a call.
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
        // The handler gets the low 32 bits of the guest register.
        a.mov(esi, esi);
        o.call_abs(reinterpret_cast<const void*>(params_.cop0_status_write));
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
        // The idle handler gets just rdram, not the context.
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
        // The event's number within the mod is shifted by the mod's base: with base 10, event 2 is
        // raised as 12. The sum is fixed in the code, so the base must be known before generation.
        a.mov(edx, uint32_t(params_.base_event_index + event_index));
        o.call_abs(reinterpret_cast<const void*>(params_.trigger_event));
        return true;
    });
}

bool LiveGenerator::comment(const std::string&) { return !error_; }

} // namespace N64Zarn
