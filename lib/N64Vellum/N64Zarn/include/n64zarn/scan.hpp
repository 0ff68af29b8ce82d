// Function scan: finds the jump tables of a function's switch statements and reads their targets.
#pragma once

#include <cstdint>
#include <vector>

#include "n64zarn/context.hpp"
#include "n64zarn/generator.hpp"
#include "n64zarn/mips_decoder.hpp"

namespace N64Zarn {

// What the scan knows about one register or stack slot; all zero = nothing known.
struct TrackedReg {
    uint32_t hi_value = 0;
    int32_t lo_offset = 0;
    uint32_t add_vram = 0;
    uint8_t add_other_reg = 0;
    uint32_t got_entry_offset = 0;
    bool has_hi = false;
    bool has_lo = false;
    bool has_add = false;
    bool has_got_entry = false;
    uint32_t load_vram = 0;
    uint32_t load_add_vram = 0;
    uint32_t load_address = 0;
    uint8_t load_other_reg = 0;
    bool has_load = false;
    bool has_got_load = false;
    // Where the table address was built: the lui, and the instruction that added the low half.
    // Their relocations name the section that holds the table.
    uint32_t hi_vram = 0;
    uint32_t lo_vram = 0;
    uint32_t load_hi_vram = 0;
    uint32_t load_lo_vram = 0;
};

struct FunctionFacts {
    std::vector<SwitchTable> switch_tables;
};

// One step of the scan; false (with a message on standard error) for a stack access it cannot follow.
bool track_instruction(const mips::Instruction& instruction, FunctionFacts& out, TrackedReg registers[32],
                       std::vector<TrackedReg>& stack, bool got_known);

// Walks the function's instructions in address order and fills its jump tables with their targets
// from context.binary. False means the function cannot be translated; a message has been printed.
bool scan_function(const ModSymbolContext& context, const FunctionRecord& function,
                   const std::vector<mips::Instruction>& instructions, FunctionFacts& out);

} // namespace N64Zarn
