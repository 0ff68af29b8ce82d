// The live generator: turns the translator's calls into x86-64 machine code at load time. Generated
// functions have the translated-function signature (rdram, RegisterContext*); the code is written
// into read-write memory and made read-execute before it first runs, never both at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "n64zarn/generator.hpp"

struct RegisterContext;

namespace N64Zarn {

using HostFunction = void (*)(uint8_t* rdram, RegisterContext* ctx);

struct LiveGeneratorParams {
    uint32_t base_event_index = 0;
    void (*cop0_status_write)(RegisterContext* ctx, uint32_t value) = nullptr;
    uint32_t (*cop0_status_read)(const RegisterContext* ctx) = nullptr;
    void (*switch_error)(const char* name, uint32_t vram, uint32_t table_vram) = nullptr;
    void (*do_break)(uint32_t vram) = nullptr;
    HostFunction (*get_function)(uint32_t vram) = nullptr;
    void (*syscall_handler)(uint8_t* rdram, RegisterContext* ctx, uint32_t vram) = nullptr;
    void (*idle_loop)(uint8_t* rdram) = nullptr;
    void (*trigger_event)(uint8_t* rdram, RegisterContext* ctx, uint32_t event) = nullptr;
    uint32_t* reference_section_addresses = nullptr;
    uint32_t* local_section_addresses = nullptr;
    void (*run_hook)(uint8_t* rdram, RegisterContext* ctx, size_t slot) = nullptr;
    std::unordered_map<size_t, size_t> entry_hooks;
    std::unordered_map<size_t, size_t> return_hooks;
    std::vector<uint16_t> section_renumbering;
};

struct LiveGeneratorState;
class LiveEmitter;

// What finish hands out; owns the code and every table the code refers to.
struct LiveGeneratorResult {
    bool good = false;
    std::deque<std::string> names;
    std::vector<std::unique_ptr<uint64_t[]>> jump_tables;
    std::unique_ptr<LiveEmitter> code;
    const uint8_t* code_start = nullptr;
    size_t code_size = 0;
    std::vector<HostFunction> functions;
    // Calls to base-game symbols and imports go through these slots (not through the code), so
    // linking them never makes the code writable.
    std::vector<std::pair<uint64_t, uint64_t*>> reference_calls;
    std::unordered_multimap<size_t, uint64_t*> import_calls;
    std::deque<uint64_t> call_slots;
    // Indirect calls into this code remember where they went: one word per slot, the callee's
    // body as an offset from the code's start in the high half and the vram in the low half.
    std::unique_ptr<uint64_t[]> own_call_cache;
    // The slot scheme needs no executable offset; kept for the handle's interface.
    intptr_t executable_offset = 0;

    LiveGeneratorResult();
    ~LiveGeneratorResult();
    LiveGeneratorResult(LiveGeneratorResult&&) noexcept;
    LiveGeneratorResult& operator=(LiveGeneratorResult&&) noexcept;

    size_t num_reference_calls() const { return reference_calls.size(); }
    uint64_t get_reference_call_key(size_t i) const {
        return i < reference_calls.size() ? reference_calls[i].first : 0;
    }
    void set_reference_call_target(size_t i, const void* target);
    void set_import_target(size_t import_index, const void* target);
};

class LiveGenerator final : public Generator {
public:
    LiveGenerator(size_t num_functions, const LiveGeneratorParams& params);
    ~LiveGenerator();
    LiveGenerator(const LiveGenerator&) = delete;
    LiveGenerator& operator=(const LiveGenerator&) = delete;

    void finish(LiveGeneratorResult& out);
    bool failed() const { return error_; }

    bool gen_binary_op(const BinaryRule& rule, const OperandFields& fields) override;
    bool gen_unary_op(const UnaryRule& rule, const OperandFields& fields) override;
    bool gen_store(const StoreRule& rule, const OperandFields& fields) override;
    void preview_context(const ModSymbolContext& context) override;
    void preview_registers(const RegisterPreview& preview) override;
    bool begin_function(const std::string& name, size_t function_index) override;
    bool end_function() override;
    bool call_by_lookup(uint32_t target_vram) override;
    bool call_by_register(int32_t reg) override;
    bool keep_jump_register(int32_t reg) override;
    bool call_reference_symbol(const ModSymbolContext& context, uint16_t section_index, size_t symbol_index,
                               uint32_t target_section_offset) override;
    bool call_local_function(const ModSymbolContext& context, size_t function_index) override;
    bool call_named_function(const std::string& name) override;
    bool goto_label(const std::string& label) override;
    bool place_label(const std::string& label) override;
    bool declare_jump_table_addend(const SwitchTable& table, int32_t reg) override;
    bool open_branch(const BranchRule& rule, const OperandFields& fields) override;
    bool close_branch() override;
    bool open_switch(const ModSymbolContext& context, const SwitchTable& table, int32_t reg) override;
    bool switch_case(int32_t case_index, const std::string& label) override;
    bool switch_default_error(uint32_t jr_vram, uint32_t table_vram) override;
    bool close_switch() override;
    bool return_from_function(const ModSymbolContext& context, size_t function_index) override;
    bool check_float_mode(int32_t fpr) override;
    bool check_nan(int32_t fpr, bool is_double) override;
    bool read_cop0_status(int32_t reg) override;
    bool write_cop0_status(int32_t reg) override;
    bool read_fpu_control(int32_t reg) override;
    bool write_fpu_control(int32_t reg) override;
    bool multiply_divide(uint32_t instruction_id, int32_t rs, int32_t rt) override;
    bool syscall(uint32_t instruction_vram) override;
    bool break_trap(uint32_t instruction_vram) override;
    bool pause_self_loop() override;
    bool trigger_event(size_t event_index) override;
    bool comment(const std::string& text) override;

private:
    // Runs one slot's emission; flush: first the jump an open conditional block still owes.
    template <typename F>
    bool guarded(F&& body, bool flush = true, bool plain = false);

    std::unique_ptr<LiveEmitter> compiler_;
    LiveGeneratorParams params_;
    std::unique_ptr<LiveGeneratorState> state_;
    bool error_ = false;
};

// A generated trampoline: called as (rdram, ctx), it calls target(rdram, ctx, value).
struct BoundCallStub {
    BoundCallStub(void (*target)(uint8_t* rdram, RegisterContext* ctx, size_t value), size_t value);
    ~BoundCallStub();
    BoundCallStub(const BoundCallStub&) = delete;
    BoundCallStub& operator=(const BoundCallStub&) = delete;
    std::unique_ptr<LiveEmitter> code;
    HostFunction entry = nullptr;
};

// Helpers generated code calls for conversions and the FCSR rounding mode.
uint32_t get_mips_rounding_mode();
void set_mips_rounding_mode(uint32_t mode);

} // namespace N64Zarn
