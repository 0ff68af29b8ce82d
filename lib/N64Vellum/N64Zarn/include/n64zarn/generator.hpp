// The contract between the function translator and a code generator: operand fields, rule
// records, jump tables and the generator's operations in their fixed order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "n64zarn/context.hpp"

namespace N64Zarn {

struct OperandFields {
    int32_t rd = 0;
    int32_t rs = 0;
    int32_t rt = 0;
    int32_t sa = 0;
    int32_t fd = 0;
    int32_t fs = 0;
    int32_t ft = 0;
    int32_t fpu_control = 0;
    uint16_t imm16 = 0;
    bool reloc_is_reference = false;
    uint8_t reloc_kind = 0;
    uint32_t reloc_section = 0;
    uint32_t reloc_offset = 0;
};

enum class OperandKind : uint32_t {
    Rd,
    Rs,
    Rt,
    Fd,
    Fs,
    Ft,
    FdF64,
    FsF64,
    FtF64,
    FdBits32,
    FsBits32,
    FtBits32,
    FdSpare,
    FsSpare,
    FtSpare,
    FdBits64,
    FsBits64,
    FtBits64,
    Imm16Zext,
    Imm16Sext,
    Shamt,
    Shamt32,
    FpuCond,
    Hi,
    Lo,
    Zero,
};

enum class UnaryKind : uint32_t {
    Copy,
    SignExt32,
    ZeroExt32,
    AsSigned64,
    AsUnsigned64,
    ShiftUp16,
    LowBits5,
    LowBits6,
    WordToGpr,
    NegF32,
    NegF64,
    AbsF32,
    AbsF64,
    SqrtF32,
    SqrtF64,
    F32FromI32,
    I32FromF32,
    F64FromI32,
    I32FromF64,
    F64FromF32,
    F32FromF64,
    F64FromI64,
    I64FromF64,
    F32FromI64,
    I64FromF32,
    TruncI32FromF32,
    TruncI32FromF64,
    TruncI64FromF32,
    TruncI64FromF64,
    RoundI32FromF32,
    RoundI32FromF64,
    RoundI64FromF32,
    RoundI64FromF64,
    CeilI32FromF32,
    CeilI32FromF64,
    CeilI64FromF32,
    CeilI64FromF64,
    FloorI32FromF32,
    FloorI32FromF64,
    FloorI64FromF32,
    FloorI64FromF64,
};

enum class BinaryKind : uint32_t {
    Add32,
    Sub32,
    Add64,
    Sub64,
    AddF32,
    AddF64,
    SubF32,
    SubF64,
    MulF32,
    MulF64,
    DivF32,
    DivF64,
    And,
    Or,
    Nor,
    Xor,
    ShiftLeft32,
    ShiftLeft64,
    ShiftRightLogical32,
    ShiftRightLogical64,
    ShiftRightArith32,
    ShiftRightArith64,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    EqF32,
    LtF32,
    LeF32,
    EqF64,
    LtF64,
    LeF64,
    Load64,
    LoadS32,
    LoadU32,
    LoadS16,
    LoadU16,
    LoadS8,
    LoadU8,
    LoadLeft64,
    LoadRight64,
    LoadLeft32,
    LoadRight32,
    SpareBinary,
    ConstFalse,
    Count
};

enum class StoreKind : uint32_t { SD, SDL, SDR, SW, SWL, SWR, SH, SB, SDC1, SWC1 };

struct BinaryRule {
    BinaryKind op{};
    OperandKind dest{};
    std::array<UnaryKind, 2> src_transforms{};
    std::array<OperandKind, 2> srcs{};
    bool needs_fr_check = false;
    bool needs_nan_check = false;
    // A float compare that also holds when its inputs are unordered (a NaN among them): the
    // condition's unordered bit. With ConstFalse it holds then only (c.un).
    bool or_unordered = false;
};

struct UnaryRule {
    UnaryKind op{};
    OperandKind dest{};
    OperandKind src{};
    bool needs_fr_check = false;
    bool needs_nan_check = false;
};

struct BranchRule {
    BinaryKind comparison{};
    std::array<UnaryKind, 2> src_transforms{};
    std::array<OperandKind, 2> srcs{};
    bool links = false;
    bool likely = false;
};

struct StoreRule {
    StoreKind op{};
    OperandKind value{};
};

struct SwitchTable {
    uint32_t table_vram = 0;
    uint32_t index_reg = 0;
    uint32_t table_rom = 0;
    uint32_t load_vram = 0;
    uint32_t add_vram = 0;
    uint32_t jump_vram = 0;
    uint16_t section_index = 0;
    std::optional<uint32_t> got_entry_offset;
    std::vector<uint32_t> targets;
    // The lui and the low-half instruction that built the table address (0 when unknown).
    uint32_t hi_vram = 0;
    uint32_t lo_vram = 0;
};

// Text of each binary kind: (function-style name, infix operator); empty where a kind has none.
using BinaryTextForm = std::pair<std::string, std::string>;
const std::array<BinaryTextForm, static_cast<size_t>(BinaryKind::Count)>& build_binary_text_forms();

// Register use counts of a preview, by register number; HI and LO follow the general registers.
constexpr size_t kHiUse = 32;
constexpr size_t kLoUse = 33;
using RegisterUses = std::array<uint32_t, 34>;

// What a function does with its registers, for a generator that plans which of them to keep in
// host registers.
struct RegisterPreview {
    // How many instructions name each register (a register field counted wherever the format has
    // one): in a closed function all of them, those inside a loop four times; otherwise only those
    // inside its loops that make no call (other than to the function itself).
    RegisterUses uses{};
    // The same for the FPU registers, by the slot each reaches: a 32-bit view of an odd register
    // counts for the slot below it (where the usual mode keeps it).
    std::array<uint32_t, 32> fpr_uses{};
    // It calls nothing but itself: no other call, tail call, indirect call or syscall.
    bool closed = false;
    // It names HI or LO somewhere.
    bool hi_lo = true;
    // One of its loops makes a call (to itself too).
    bool calls_in_loops = true;
};

// A code generator. The translator ignores every result; a generator may answer false for input it
// refuses (the spare kinds). Owners destroy a generator through its concrete type.
class Generator {
public:
    virtual bool gen_binary_op(const BinaryRule& rule, const OperandFields& fields) = 0;
    virtual bool gen_unary_op(const UnaryRule& rule, const OperandFields& fields) = 0;
    virtual bool gen_store(const StoreRule& rule, const OperandFields& fields) = 0;
    // Before every function, with the whole context: for a generator that plans, once, which
    // registers to keep in host registers across the calls between the context's functions.
    virtual void preview_context(const ModSymbolContext& context) { (void)context; }
    // Before begin_function, for a generator that plans which registers to keep in host registers.
    virtual void preview_registers(const RegisterPreview& preview) { (void)preview; }
    virtual bool begin_function(const std::string& name, size_t function_index) = 0;
    virtual bool end_function() = 0;
    virtual bool call_by_lookup(uint32_t target_vram) = 0;
    virtual bool call_by_register(int32_t reg) = 0;
    virtual bool call_reference_symbol(const ModSymbolContext& context, uint16_t section_index, size_t symbol_index,
                                       uint32_t target_section_offset) = 0;
    virtual bool call_local_function(const ModSymbolContext& context, size_t function_index) = 0;
    virtual bool call_named_function(const std::string& name) = 0;
    virtual bool goto_label(const std::string& label) = 0;
    virtual bool place_label(const std::string& label) = 0;
    virtual bool declare_jump_table_addend(const SwitchTable& table, int32_t reg) = 0;
    virtual bool open_branch(const BranchRule& rule, const OperandFields& fields) = 0;
    virtual bool close_branch() = 0;
    virtual bool open_switch(const ModSymbolContext& context, const SwitchTable& table, int32_t reg) = 0;
    virtual bool switch_case(int32_t case_index, const std::string& label) = 0;
    virtual bool switch_default_error(uint32_t jr_vram, uint32_t table_vram) = 0;
    virtual bool close_switch() = 0;
    virtual bool return_from_function(const ModSymbolContext& context, size_t function_index) = 0;
    virtual bool check_float_mode(int32_t fpr) = 0;
    virtual bool check_nan(int32_t fpr, bool is_double) = 0;
    virtual bool read_cop0_status(int32_t reg) = 0;
    virtual bool write_cop0_status(int32_t reg) = 0;
    virtual bool read_fpu_control(int32_t reg) = 0;
    virtual bool write_fpu_control(int32_t reg) = 0;
    virtual bool multiply_divide(uint32_t instruction_id, int32_t rs, int32_t rt) = 0;
    virtual bool syscall(uint32_t instruction_vram) = 0;
    virtual bool break_trap(uint32_t instruction_vram) = 0;
    virtual bool pause_self_loop() = 0;
    virtual bool trigger_event(size_t event_index) = 0;
    virtual bool comment(const std::string& text) = 0;
    // Before the delay slot of a jr or jalr whose slot writes the register it jumps through: the
    // register's value now, which the call_by_register after the slot calls (the jump reads the
    // register before its slot runs).
    virtual bool keep_jump_register(int32_t reg) = 0;

protected:
    Generator() = default;
    ~Generator() = default;
};

} // namespace N64Zarn
