#include "n64zarn/scan.hpp"

#include <algorithm>
#include <cstdio>
#include <fmt/format.h>

namespace N64Zarn {
namespace {

using I = mips::InstrId;
constexpr int kSp = 29, kGp = 28, kRa = 31;

// The stack slot for a word offset from sp; slots are created invalid when first touched.
TrackedReg& stack_slot(std::vector<TrackedReg>& stack, int16_t offset) {
    size_t index = static_cast<size_t>(offset) / 4;
    if (index >= stack.size()) stack.resize(index + 1);
    return stack[index];
}

bool stack_offset_ok(int16_t offset, const char* op, const char* direction) {
    if (offset & 3) {
        fmt::print(stderr, "Invalid alignment on offset for {} {} stack: {}\n", op, direction, offset);
        return false;
    }
    if (offset < 0) {
        fmt::print(stderr, "Negative offset for {} {} stack: {}\n", op, direction, offset);
        return false;
    }
    return true;
}

void track_move(TrackedReg registers[32], int rd, int rs, int rt) {
    if (rs != 0 && rt != 0)
        registers[rd] = {};
    else if (rs == 0)
        registers[rd] = registers[rt];
    else
        registers[rd] = registers[rs];
}

// Reads a big-endian word of the code image; false when any of its bytes lies outside.
bool image_word(const std::vector<uint8_t>& image, uint64_t offset, uint32_t& value) {
    if (offset > image.size() || image.size() - offset < 4) return false;
    const uint8_t* p = image.data() + offset;
    value = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    return true;
}

// The section that holds a table: the local section a high- or low-half relocation on the
// instructions that built its address points into, else the section whose range contains it,
// else the function's own section. A mod's linker puts switch tables in read-only data, which the
// loader places apart from the code.
uint16_t table_section(const ModSymbolContext& context, const FunctionRecord& function, const SwitchTable& table) {
    if (function.section_index < context.sections.size()) {
        const auto& relocs = context.sections[function.section_index].relocs;
        for (uint32_t at : {table.lo_vram, table.hi_vram}) {
            if (at == 0) continue;
            auto it = std::find_if(relocs.begin(), relocs.end(), [at](const RelocRecord& r) {
                return r.address == at && (r.type == 5 || r.type == 6) && !r.reference_symbol;
            });
            if (it != relocs.end() && it->target_section < context.sections.size()) return it->target_section;
        }
    }
    for (size_t i = 0; i < context.sections.size(); ++i) {
        const Section& s = context.sections[i];
        if (table.table_vram >= s.vram && uint64_t(table.table_vram) < uint64_t(s.vram) + s.size) return uint16_t(i);
    }
    return function.section_index;
}

// Whether a table starts inside the bytes its section has in the image. A section of no size and
// no zero-filled part (a context made by hand) tells nothing, nor does a table reached through the
// global offset table; the image then holds the table or not.
bool in_section_bytes(const ModSymbolContext& context, const SwitchTable& table) {
    if (table.got_entry_offset || table.section_index >= context.sections.size()) return true;
    const Section& s = context.sections[table.section_index];
    if (s.size == 0 && s.bss_size == 0) return true;
    return table.table_vram >= s.vram && uint64_t(table.table_vram) < uint64_t(s.vram) + s.size;
}

} // namespace

bool track_instruction(const mips::Instruction& ins, FunctionFacts& out, TrackedReg registers[32],
                       std::vector<TrackedReg>& stack, bool got_known) {
    const int rs = ins.rs(), rt = ins.rt(), rd = ins.rd();
    const uint16_t imm = ins.imm16();
    const int16_t simm = static_cast<int16_t>(imm);
    switch (ins.id()) {
    case I::addiu: {
        TrackedReg r = registers[rs];
        if (r.has_lo) {
            r = {};
        } else {
            r.lo_offset = simm;
            r.has_lo = true;
            r.lo_vram = ins.vram();
        }
        registers[rt] = r;
        break;
    }
    case I::lui:
        registers[rt] = {};
        registers[rt].hi_value = uint32_t(imm) << 16;
        registers[rt].has_hi = true;
        registers[rt].hi_vram = ins.vram();
        break;
    case I::addu: {
        const TrackedReg& a = registers[rs];
        const TrackedReg& b = registers[rt];
        int base = -1, addend = -1;
        if (a.has_got_entry != b.has_got_entry) {
            base = a.has_got_entry ? rs : rt;
            addend = a.has_got_entry ? rt : rs;
        } else if ((rs == kGp || rt == kGp) && a.has_got_load != b.has_got_load) {
            registers[rd] = a.has_got_load ? a : b;
            break;
        } else if (a.has_hi != b.has_hi) {
            base = a.has_hi ? rs : rt;
            addend = a.has_hi ? rt : rs;
        } else {
            track_move(registers, rd, rs, rt);
            break;
        }
        TrackedReg r = registers[base];
        r.add_vram = ins.vram();
        r.add_other_reg = static_cast<uint8_t>(addend);
        r.has_add = true;
        registers[rd] = r;
        break;
    }
    case I::or_:
    case I::daddu: track_move(registers, rd, rs, rt); break;
    case I::lw: {
        if (rs == kSp) {
            if (!stack_offset_ok(simm, "lw", "from")) return false;
            registers[rt] = stack_slot(stack, simm);
            break;
        }
        const TrackedReg& base = registers[rs];
        TrackedReg r{};
        if (base.has_hi && base.has_add) {
            if (!(imm != 0 && base.has_lo)) {
                r.load_address = base.hi_value + static_cast<uint32_t>(imm != 0 ? int32_t(simm) : base.lo_offset);
                r.load_vram = ins.vram();
                r.load_other_reg = base.add_other_reg;
                r.load_add_vram = base.add_vram;
                r.has_load = true;
                r.load_hi_vram = base.hi_vram;
                r.load_lo_vram = imm != 0 ? ins.vram() : base.lo_vram;
            }
        } else if (base.has_got_entry && base.has_add) {
            r.load_vram = ins.vram();
            r.load_address = imm;
            r.load_other_reg = base.add_other_reg;
            r.load_add_vram = base.add_vram;
            r.got_entry_offset = base.got_entry_offset;
            r.has_got_load = true;
        } else if (got_known && rs == kGp) {
            r.got_entry_offset = imm;
            r.has_got_entry = true;
        }
        registers[rt] = r;
        break;
    }
    case I::sw:
        if (rs == kSp) {
            if (!stack_offset_ok(simm, "sw", "to")) return false;
            stack_slot(stack, simm) = registers[rt];
        }
        break;
    case I::jr: {
        if (rs == kRa) break;
        const TrackedReg& r = registers[rs];
        if (r.has_load || r.has_got_load) {
            SwitchTable table;
            table.table_vram = r.load_address;
            table.index_reg = r.load_other_reg;
            table.load_vram = r.load_vram;
            table.add_vram = r.load_add_vram;
            table.jump_vram = ins.vram();
            table.hi_vram = r.load_hi_vram;
            table.lo_vram = r.load_lo_vram;
            if (!r.has_load) table.got_entry_offset = r.got_entry_offset;
            out.switch_tables.push_back(std::move(table));
        }
        break;
    }
    default:
        if (ins.writes_rd()) registers[rd] = {};
        if (ins.writes_rt()) registers[rt] = {};
        break;
    }
    return true;
}

bool scan_function(const ModSymbolContext& context, const FunctionRecord& function,
                   const std::vector<mips::Instruction>& instructions, FunctionFacts& out) {
    std::optional<uint32_t> got_vram;
    if (function.section_index < context.sections.size()) got_vram = context.sections[function.section_index].got_vram;
    const bool got_known = got_vram.has_value();
    const uint32_t section_vram =
        function.section_index < context.sections.size() ? context.sections[function.section_index].vram : 0;
    const bool has_section = function.section_index < context.sections.size();

    TrackedReg registers[32] = {};
    std::vector<TrackedReg> stack;
    for (const auto& ins : instructions)
        if (!track_instruction(ins, out, registers, stack, got_known)) return false;

    const auto& image = context.binary;
    if (got_known) {
        for (auto& table : out.switch_tables) {
            if (!table.got_entry_offset) continue;
            uint32_t base = 0;
            uint64_t offset = uint64_t(uint32_t(function.rom + *got_vram - function.vram)) + *table.got_entry_offset;
            // The entry must lie inside the code image; otherwise the table cannot be placed.
            if (!image_word(image, offset, base)) {
                fmt::print(stdout, "Global offset table entry for the jump table at 0x{:08X} lies outside the code\n",
                           table.jump_vram);
                std::fflush(stdout);
                return false;
            }
            table.table_vram += base + section_vram;
        }
    }

    std::stable_sort(out.switch_tables.begin(), out.switch_tables.end(),
                     [](const SwitchTable& a, const SwitchTable& b) { return a.table_vram < b.table_vram; });

    const uint64_t function_end = uint64_t(function.vram) + 4 * uint64_t(function.words.size());
    std::vector<size_t> not_switches;
    for (size_t i = 0; i < out.switch_tables.size(); ++i) {
        SwitchTable& table = out.switch_tables[i];
        const uint64_t end = i + 1 < out.switch_tables.size() ? out.switch_tables[i + 1].table_vram : 0xFFFFFFFFull;
        // Tables reached through the global offset table belong to the function's section.
        table.section_index =
            table.got_entry_offset || !has_section ? function.section_index : table_section(context, function, table);
        uint64_t table_end = end;
        if (table.section_index != function.section_index) {
            const Section& s = context.sections[table.section_index];
            table.table_rom = table.table_vram - s.vram + s.rom_addr;
        } else {
            table.table_rom = table.table_vram - function.vram + function.rom;
        }
        // A table inside a section ends with it: the next section may lie anywhere once loaded.
        if (table.section_index < context.sections.size()) {
            const Section& s = context.sections[table.section_index];
            const uint64_t section_end = uint64_t(s.vram) + s.size;
            if (table.table_vram >= s.vram && table.table_vram < section_end)
                table_end = std::min(table_end, section_end);
        }
        auto entry_at = [&](uint64_t addr, uint32_t& entry) {
            if (!image_word(image, uint64_t(uint32_t(table.table_rom + uint32_t(addr - table.table_vram))), entry))
                return false;
            if (got_known && table.got_entry_offset) entry += *got_vram;
            return true;
        };
        // A table whose first word points outside the function holds function pointers (a tail call
        // through a table of them), not switch cases; so does one outside every section's bytes (a
        // section's zero-filled part, the heap), which is filled as the code runs. The jr stays an
        // indirect tail call.
        uint32_t first = 0;
        const bool pointers = !in_section_bytes(context, table) ||
                              (entry_at(table.table_vram, first) && (first < function.vram || first >= function_end));
        if (pointers) {
            not_switches.push_back(i);
            continue;
        }
        for (uint64_t addr = table.table_vram; addr < table_end; addr += 4) {
            uint32_t entry = 0;
            if (!entry_at(addr, entry) || entry < function.vram || entry >= function_end) break;
            table.targets.push_back(entry);
        }
        if (table.targets.empty()) {
            fmt::print(stdout, "Failed to determine size of jump table at 0x{:08X} for instruction at 0x{:08X}\n",
                       table.table_vram, table.jump_vram);
            std::fflush(stdout);
            return false;
        }
    }
    for (size_t k = not_switches.size(); k-- > 0;)
        out.switch_tables.erase(out.switch_tables.begin() + static_cast<std::ptrdiff_t>(not_switches[k]));
    return true;
}

} // namespace N64Zarn
