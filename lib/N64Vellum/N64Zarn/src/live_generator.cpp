// The live generator's frame: the state of a generation, each function's host entry, body and
// direct entry with the registers it holds (planned from the translator's previews), and the
// finished code. The emitter's conventions are in live_emitter.hpp; each family of instructions
// has a file of its own (live_integer.cpp, live_float.cpp, live_control.cpp).
#include "live_emitter.hpp"

namespace N64Zarn {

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

LiveGenerator::LiveGenerator(size_t num_functions, const LiveGeneratorParams& params)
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

namespace {
// The registers named at least `least` times, most first; at most `count`, none of `skip`.
std::vector<int> most_named(const RegisterUses& uses, uint32_t least, size_t count, const Holding& skip) {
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
Holding plan_holding(const RegisterPreview& p, const Holding& mod) {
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
} // namespace

// The mod's own held registers: those its code names most. One named by fewer than eight of its
// instructions (a loop's counting four times) would cost more in the loads and write-backs at its
// host entries and calls out than it saves.
void LiveGenerator::preview_context(const ModSymbolContext& context) {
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
void LiveGenerator::preview_registers(const RegisterPreview& preview) {
    state_->planned = plan_holding(preview, state_->mod_held);
    state_->planned_hi_lo = preview.hi_lo;
    RegisterUses slots{};
    for (size_t n = 0; n < 32; ++n) slots[n + 1] = preview.fpr_uses[n]; // most_named counts from 1
    const std::vector<int> chosen = most_named(slots, 3, 13, {});
    state_->planned_fpr = {};
    for (size_t k = 0; k < chosen.size(); ++k) state_->planned_fpr[size_t(chosen[k] - 1)] = int(3 + k);
}

bool LiveGenerator::begin_function(const std::string& name, size_t function_index) {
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
        for (int& r : entered) r = r >= kHeldHi ? 0 : r; // HI and LO start in the body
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
        if (hi_lo) { // HI and LO start at zero in every function
            for (int r : {kHeldHi, kHeldLo}) {
                auto at = std::find(plan.begin(), plan.end(), r);
                if (at != plan.end())
                    a.xor_(holder(size_t(at - plan.begin())).cvt32(), holder(size_t(at - plan.begin())).cvt32());
                else
                    a.mov(home(a, r), 0);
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
        for (const auto& [name, label] : s.labels)
            if (!s.placed.contains(name)) ok = false; // a goto or case whose label never came
        Ops{*compiler_}.odd_slow_paths();
        s.labels.clear();
        s.placed.clear();
        s.open_branch = nullptr;
        s.branch_jump.waiting = false;
        s.branch_fused = false;
        s.kept_jump_register = -1;
        return ok;
    });
}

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
            for (const auto& e : s.switch_errors) {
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
            if (s.begun[i])
                r.functions[i] = reinterpret_cast<HostFunction>(const_cast<uint8_t*>(s.entry_labels[i]->getAddress()));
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

} // namespace N64Zarn
