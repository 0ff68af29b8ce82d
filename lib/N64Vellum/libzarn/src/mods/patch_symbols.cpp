/*
 * Turns the flat tables of a HookRegenContext into a ModSymbolContext, the form in which the
 * symbols of mods are handled. Each input section gives only the index of its first function and
 * first relocation, so the length of its run comes from where the next section starts. Functions
 * keep their index from the input table, and their words are copied out of the patch binary.
 */
#include "zarn/mods/patch_symbols.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "n64zarn/context.hpp"

namespace zarn::mods {
namespace {

// Where section `i`'s run ends: the next section's start, or the list's end (never past it).
template <typename T>
size_t run_end(const std::vector<HookRegenSection>& sections, size_t i, T next_start, size_t total) {
    // With first indices 0 and 5 and a total of 8, section 0 ends at 5 and section 1 at 8. The min
    // keeps a start beyond the table from leading to a read past its end.
    return i + 1 < sections.size() ? std::min<size_t>(next_start(sections[i + 1]), total) : total;
}

} // namespace

N64Zarn::ModSymbolContext build_patch_symbol_context(const HookRegenContext& patch, const uint8_t* bytes, size_t size) {
    N64Zarn::ModSymbolContext ctx;
    ctx.binary.assign(bytes, bytes + size);
    ctx.sections.resize(patch.sections.size());
    ctx.functions.resize(patch.functions.size());
    for (size_t i = 0; i < patch.sections.size(); ++i) {
        const HookRegenSection& in = patch.sections[i];
        const size_t func_end = run_end(
            patch.sections, i, [](const HookRegenSection& s) { return s.first_function; }, patch.functions.size());
        const size_t reloc_end = run_end(
            patch.sections, i, [](const HookRegenSection& s) { return s.first_reloc; }, patch.relocations.size());
        // A next section that starts before this one gives an empty run instead of a wrapped, huge
        // count.
        const size_t n = func_end > in.first_function ? func_end - in.first_function : 0;
        const size_t r = reloc_end > in.first_reloc ? reloc_end - in.first_reloc : 0;

        N64Zarn::Section& out = ctx.sections[i];
        out.rom_addr = in.rom_addr;
        out.vram = in.vram;
        out.function_addrs.resize(n);
        out.relocs.resize(r);
        out.name = "patch_section_" + std::to_string(i);
        out.bss_section_index = 0;
        out.executable = true;
        out.moves_at_load = in.relocatable;
        out.has_mips32_relocs = false;

        for (size_t t = 0; t < n; ++t) {
            const size_t v = in.first_function + t;
            // Despite its name, the list holds indices into ctx.functions, not addresses.
            out.function_addrs[t] = v;
            const HookRegenFunction& f = patch.functions[v];
            N64Zarn::FunctionRecord& func = ctx.functions[v];
            func.vram = in.vram + f.section_offset;
            func.rom = in.rom_addr + f.section_offset;
            // The size is rounded down to whole words, so 10 bytes give 2 words. They start as
            // zero, and words beyond the end of the binary stay zero.
            func.words.assign(f.size / 4, 0);
            for (size_t w = 0; w < func.words.size(); ++w) {
                // Computed in 64 bits so that an offset near the top of the range cannot wrap and
                // pass the size test. The bytes are copied unswapped, in file order.
                const uint64_t at = uint64_t(func.rom) + w * 4;
                if (at + 4 > size) break;
                std::memcpy(&func.words[w], bytes + at, 4);
            }
            func.name = "patch_function_" + std::to_string(v);
            func.section_index = static_cast<uint16_t>(i);
            ctx.functions_by_vram[func.vram].push_back(v);
        }
        for (size_t k = 0; k < r; ++k) {
            const HookRegenReloc& rel = patch.relocations[in.first_reloc + k];
            N64Zarn::RelocRecord& rec = out.relocs[k];
            rec.address = in.vram + rel.section_offset;
            rec.target_section_offset = rel.target_section_offset;
            rec.target_section = static_cast<uint16_t>(rel.target_section);
            // Only a relocation against the event section uses the target offset as a symbol
            // index; for the others it stays 0.
            rec.symbol_index = rec.target_section == N64Zarn::kSectionEvent ? rel.target_section_offset : 0;
            rec.type = static_cast<uint8_t>(rel.type);
            rec.reference_symbol = true;
        }
    }
    return ctx;
}

} // namespace zarn::mods
