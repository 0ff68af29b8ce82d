// The function translator: one MIPS function of a mod becomes a sequence of generator calls,
// with delay slots, likely branches, calls, tail calls, jump tables and relocations resolved here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <vector>

#include "n64zarn/context.hpp"
#include "n64zarn/generator.hpp"

namespace N64Zarn {

// Lists of static-function addresses, indexed by the calling function's section index. A call into
// a section where no function starts appends its target to the list of that section (a section
// beyond the lists gets no entry).
using StaticFunctionLists = std::span<std::vector<uint32_t>>;

// Passes function `function_index` of the context to the generator. True when the whole function
// was passed and end_function was called; false after a printed message.
bool translate_function(Generator& generator, const ModSymbolContext& context, size_t function_index,
                        std::ostream& text, StaticFunctionLists static_functions, bool tag_reference_relocs);
// The same with the lists taken by value.
bool translate_function(Generator& generator, const ModSymbolContext& context, size_t function_index,
                        std::ostream& text, std::vector<std::vector<uint32_t>> static_functions,
                        bool tag_reference_relocs);

// How many instructions of all the context's functions name each general register, as a plan of
// registers kept across calls wants them: fields that hold no general register (j, jal, the
// floating-point operands, the ra of a return) are left out, and an instruction inside a loop
// counts four times. HI and LO are not counted.
RegisterUses context_register_uses(const ModSymbolContext& context);

enum class CallTarget : int { None = 0, Function = 1, Static = 2, Lookup = 3 };

// Which function a call to `vram`, resolved in section `section_index`, reaches.
CallTarget resolve_call_target(const ModSymbolContext& context, uint16_t section_index, uint32_t vram,
                               size_t& function_index);

} // namespace N64Zarn
