// A generator that writes the translated functions of one mod as C++ source on the translated-code
// ABI (zarn/abi.hpp): RegisterContext and the RDRAM accessors. The source is a whole offline mod
// library: it defines "zarn_api_version" and the variables through which the loader binds it to
// the runtime (its entry points, the import, reference and section tables).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "n64zarn/generator.hpp"

namespace N64Zarn {

class CxxGenerator final : public Generator {
public:
    explicit CxxGenerator(const ModSymbolContext& context);
    ~CxxGenerator() = default;

    // The names the library exports the functions under, by index, as the loader looks them up:
    // a function's own name when no other function has it, else "mod_func_<index>" for one without
    // a name; a name several functions share (static functions of one name in two files of a mod)
    // is made that of each one alone by ".<index>" after it. In the source every function is
    // "mod_func_<index>", extern "C" with the translated-function signature, bound to that name; it
    // forwards to the function's body, zcg::body_<index>, which the mod's own calls reach directly.
    static std::vector<std::string> export_names(const ModSymbolContext& context);

    // The whole translation unit so far: includes, helpers, declarations and every finished function.
    std::string source() const;
    // Set when an operation met something it cannot write (a spare kind, a label never placed).
    bool failed() const { return error_; }

    bool gen_binary_op(const BinaryRule& rule, const OperandFields& fields) override;
    bool gen_unary_op(const UnaryRule& rule, const OperandFields& fields) override;
    bool gen_store(const StoreRule& rule, const OperandFields& fields) override;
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
    void preview_registers(const RegisterPreview& preview) override;

private:
    struct Line {
        std::string text;
        bool is_label = false;
    };
    void line(std::string text);
    void line(std::string text, std::string context_text);
    void call_line(std::string text);
    void own_call_line(const std::string& call);
    // Lines of the held form, and the context form's statements in place of the first (when `both`:
    // an FPU operand makes the two differ).
    void lines(std::vector<std::string>& held, const std::vector<std::string>& context, bool both);
    bool fail();
    void mark_early_return();
    std::optional<std::string> section_address(const OperandFields& f);
    void forget_high_halves();
    uint32_t high_half_id(const std::string& address);
    bool holds_high_half(int32_t reg, const std::string& address) const;

    const ModSymbolContext& context_;
    std::vector<std::string> export_names_;
    std::string current_;      // the C++ name of the function being written
    std::string current_name_; // its export name
    std::vector<Line> body_;
    // By place in body_: the line as it reads with the FPU slots in the context, where it differs
    // (empty: no line there).
    std::vector<std::pair<size_t, std::string>> context_forms_;
    std::vector<std::string> forms_[2]; // an operation's lines, held and in the context (reused)
    std::vector<std::string> gotos_;
    std::string functions_;
    std::vector<std::string> extra_decls_;
    std::vector<bool> defined_; // by function index: its body has been begun
    std::vector<bool> inlined_; // by function index: its body goes into the mod's direct calls of it
    size_t current_index_ = 0;
    int depth_ = 1;
    // By register: the address whose high half (lui of a high-half relocation) it holds here, so that
    // the low half added to it is the address itself; none where that is not known. The halves
    // before each open branch, for the code after it.
    std::array<uint32_t, 32> high_halves_{}; // 1 + the address's place in high_addresses_, or 0
    std::vector<std::string> high_addresses_;
    std::vector<std::array<uint32_t, 32>> branch_high_halves_;
    bool in_function_ = false;
    bool error_ = false;
    bool calls_by_vram_ = false;
    // The register keep_jump_register kept in the function's jump_target (-1: none), and whether
    // the function being written has that local.
    int32_t kept_jump_register_ = -1;
    bool has_jump_target_ = false;
    // The next function keeps its registers in locals even if it calls (no loop of its calls),
    // and the one being written does.
    bool planned_locals_ = false;
    bool locals_across_calls_ = false; // a call goes through the lookup: the source defines zcg::call_vram
    // (target section, offset) -> the first reference_symbol_funcs entry the loader fills for it.
    std::map<std::pair<uint16_t, uint32_t>, size_t> reference_slots_;
    size_t reference_slot_count_ = 0;
};

} // namespace N64Zarn
