// Builds a small mod from fuzz input: the first eight bytes pick function splits and a
// relocation, the rest is big-endian code that is also the code image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "n64zarn/context.hpp"
#include "n64zarn/mips_decoder.hpp"

// Turns raw bytes into one section holding two functions that together cover all the code, plus
// one relocation when there is any code. Input under eight bytes returns false and leaves the
// context untouched.
inline bool fuzz_mod(const uint8_t* data, size_t size, N64Zarn::ModSymbolContext& ctx) {
    if (size < 8) return false;
    const uint8_t split = data[0], reloc_at = data[1], reloc_type = data[2], reloc_target = data[3];
    const uint8_t flags = data[4];
    data += 8;
    size = (size - 8) & ~size_t(3);
    if (size > 4096) size = 4096;
    static const bool configured = [] {
        N64Zarn::mips::configure_decoder(N64Zarn::mips::mod_decoder_config());
        return true;
    }();
    (void)configured;

    N64Zarn::Section section;
    section.vram = 0x80000000;
    section.size = static_cast<uint32_t>(size) + (flags & 1 ? 0x100 : 0);
    section.moves_at_load = flags & 2;
    if (size) {
        N64Zarn::RelocRecord r;
        // The remainder keeps the address word-aligned and inside the code: with 16 bytes of code,
        // a byte value of 5 gives 20 % 16 = 4. An empty section must not get here, as it would
        // divide by zero.
        r.address = section.vram + (uint32_t(reloc_at) * 4) % uint32_t(size);
        r.type = reloc_type & 7;
        r.target_section = reloc_target & 0x80 ? uint16_t(0xFFFC + (reloc_target & 3)) : uint16_t(reloc_target & 1);
        r.reference_symbol = reloc_target & 0x40;
        r.symbol_index = reloc_target & 7;
        section.relocs.push_back(r);
    }
    ctx.sections.push_back(section);
    ctx.binary.assign(data, data + size);
    ctx.always_call_by_lookup = flags & 4;
    ctx.trace_mode = flags & 8;
    // The split can fall at either end, leaving one function empty: 4 words and a split of 7 give
    // 7 % 5 = 2, two words each.
    const size_t words = size / 4, first = words ? (split % (words + 1)) : 0;
    for (auto [begin, end] : {std::pair<size_t, size_t>{0, first}, {first, words}}) {
        N64Zarn::FunctionRecord f;
        f.vram = section.vram + 4 * static_cast<uint32_t>(begin);
        f.rom = 4 * static_cast<uint32_t>(begin);
        f.name = "f";
        f.words.resize(end - begin);
        if (end > begin) std::memcpy(f.words.data(), data + 4 * begin, 4 * (end - begin));
        // Taken before the push, so the size is this function's index.
        ctx.functions_by_vram[f.vram].push_back(ctx.functions.size());
        ctx.functions.push_back(std::move(f));
    }
    return true;
}
