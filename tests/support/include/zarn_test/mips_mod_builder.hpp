// Test mods from real MIPS code: C built by mips-linux-gnu-gcc into an object file, whose
// sections, functions and relocations become "mod_binary.bin" and, through the symbol file
// writer, "mod_syms.bin". Calls to undefined names become events or imports as the mod's description
// (MipsModSpec) says; local jumps, address halves and data words are linked to the chosen vram here.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "n64zarn/symbol_writer.hpp"

namespace zarn_test {

struct MipsModSpec {
    struct Link {
        std::string function;
        uint32_t section_rom;
        uint32_t vram;
        uint32_t flags;
    };
    struct Callback {
        std::string function;
        std::string dependency;
        std::string event;
    };
    std::string source;
    std::vector<std::string> dependencies;
    std::vector<std::string> exports;
    std::vector<std::string> events;            // undefined names that are this mod's own events
    std::map<std::string, std::string> imports; // undefined name -> dependency
    std::vector<Callback> callbacks;
    std::vector<Link> hooks;
    std::vector<Link> replacements;
    // Every function exported under its symbol's name, local ones too (as a mod tool that names
    // all of a mod's functions does): two static functions of one name give two exports of it.
    bool export_every_function = false;
};

struct BuiltMod {
    std::vector<uint8_t> syms;
    std::vector<uint8_t> binary;
    std::map<std::string, size_t> function_index;
    std::map<std::string, uint32_t> function_vram; // link address
    std::map<std::string, uint32_t> function_size;
    std::vector<std::pair<std::string, uint32_t>> functions; // name and link address, by index
    uint16_t text_section = 0;                               // the mod section that holds the code
};

inline const char* kMipsFlags =
    "-O2 -march=vr4300 -mabi=32 -mfp32 -mno-abicalls -fno-pic -G0 -mdivide-breaks -fno-math-errno "
    "-fno-tree-loop-distribute-patterns -fno-common -ffreestanding";

inline std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Compiles C to a MIPS object in a fresh folder; throws with the compiler's words on failure.
inline std::string compile_mips_object(const std::string& source) {
    char folder[] = "/tmp/zarn_mips_XXXXXX";
    if (!mkdtemp(folder)) throw std::runtime_error("mkdtemp");
    const std::string dir = folder;
    std::ofstream(dir + "/mod.c") << source;
    const std::string command = "mips-linux-gnu-gcc " + std::string(kMipsFlags) + " -c " + dir + "/mod.c -o " + dir +
                                "/mod.o 2>" + dir + "/log";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("mips-linux-gnu-gcc: " + read_whole(dir + "/log"));
    std::string object = read_whole(dir + "/mod.o");
    std::system(("rm -rf " + dir).c_str());
    return object;
}

namespace detail {

inline uint32_t be32(const std::string& f, size_t at) {
    if (at + 4 > f.size()) throw std::runtime_error("ELF read past the end");
    return uint32_t(uint8_t(f[at])) << 24 | uint32_t(uint8_t(f[at + 1])) << 16 | uint32_t(uint8_t(f[at + 2])) << 8 |
           uint8_t(f[at + 3]);
}
inline uint16_t be16(const std::string& f, size_t at) { return uint16_t(be32(f, at) >> 16); }
inline void put_be32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}
inline uint32_t get_be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

} // namespace detail

// How the builder lays a mod out: which sections come first and whether they are one section.
struct MipsModLayout {
    bool rodata_first = false; // read-only data, then code, then data
    bool one_section = false;  // every part in one mod section, in the order above
};

// Turns a gcc object into a mod linked at `vram`: .text, the .rodata sections and .data, each
// 16-byte aligned after the previous.
// `object` is the compiled spec.source (compile_mips_object), for building one object several ways.
inline BuiltMod build_mips_mod_from_object(const MipsModSpec& spec, const std::string& object, uint32_t vram,
                                           const MipsModLayout& layout) {
    using namespace detail;
    const std::string& f = object;
    const uint32_t shoff = be32(f, 0x20);
    const uint16_t shnum = be16(f, 0x30), shstrndx = be16(f, 0x32);
    struct Sh {
        uint32_t name, type, offset, size, link, info;
    };
    std::vector<Sh> sh(shnum);
    for (uint16_t i = 0; i < shnum; ++i) {
        const size_t h = shoff + size_t(i) * 40;
        sh[i] = {be32(f, h), be32(f, h + 4), be32(f, h + 16), be32(f, h + 20), be32(f, h + 24), be32(f, h + 28)};
    }
    auto cstr = [&](uint32_t table, uint32_t at) { return std::string(f.c_str() + sh[table].offset + at); };
    auto sh_name = [&](uint16_t i) { return cstr(shstrndx, sh[i].name); };

    // ELF sections by part: code, read-only data (.rodata and .rodata.*), data.
    std::vector<uint16_t> text, rodata, data;
    for (uint16_t i = 0; i < shnum; ++i) {
        const std::string name = sh_name(i);
        if (sh[i].size == 0 || sh[i].type != 1) continue; // SHT_PROGBITS only
        if (name == ".text")
            text.push_back(i);
        else if (name == ".rodata" || name.starts_with(".rodata."))
            rodata.push_back(i);
        else if (name == ".data")
            data.push_back(i);
        else if (name.starts_with(".text.") || name.starts_with(".data.") || name == ".sdata")
            throw std::runtime_error("test mods keep no section " + name);
    }
    // Zero-filled data (SHT_NOBITS): the zero-filled part of the last mod section.
    std::vector<uint16_t> bss;
    for (uint16_t i = 0; i < shnum; ++i)
        if ((sh_name(i) == ".bss" || sh_name(i) == ".sbss") && sh[i].size > 0 && sh[i].type == 8) bss.push_back(i);
    std::vector<std::vector<uint16_t>> parts =
        layout.rodata_first ? std::vector{rodata, text, data} : std::vector{text, rodata, data};
    if (layout.one_section) {
        std::vector<uint16_t> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        parts = {all};
    } else {
        // One mod section per ELF section.
        std::vector<std::vector<uint16_t>> single;
        for (const auto& p : parts)
            for (uint16_t e : p) single.push_back({e});
        parts = single;
    }

    // ELF section e lies in mod section mod_of[e] at offset_in[e].
    std::map<uint16_t, uint16_t> mod_of;
    std::map<uint16_t, uint32_t> offset_in;
    N64Zarn::SymbolFileDescription d;
    BuiltMod out;
    std::vector<uint32_t> sec_vram;
    uint32_t at_vram = vram;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        N64Zarn::SymbolFileSection s;
        s.file_offset = uint32_t(out.binary.size());
        s.vram = at_vram;
        const uint16_t index = uint16_t(d.sections.size());
        for (uint16_t e : part) {
            while ((out.binary.size() - s.file_offset) % 16) out.binary.push_back(0);
            mod_of[e] = index;
            offset_in[e] = uint32_t(out.binary.size() - s.file_offset);
            out.binary.insert(out.binary.end(), f.begin() + sh[e].offset, f.begin() + sh[e].offset + sh[e].size);
        }
        s.size = uint32_t(out.binary.size() - s.file_offset);
        while (out.binary.size() % 16) out.binary.push_back(0);
        sec_vram.push_back(at_vram);
        at_vram = s.vram + uint32_t(out.binary.size() - s.file_offset);
        d.sections.push_back(s);
    }
    if (!bss.empty()) {
        if (d.sections.empty()) throw std::runtime_error("zero-filled data needs a section to follow");
        N64Zarn::SymbolFileSection& last = d.sections.back();
        uint32_t end = last.size;
        for (uint16_t e : bss) {
            end = (end + 15) & ~15u;
            mod_of[e] = uint16_t(d.sections.size() - 1);
            offset_in[e] = end;
            end += sh[e].size;
        }
        last.bss_size = end - last.size;
    }
    if (text.size() != 1) throw std::runtime_error("test mods have one .text section");
    const uint16_t text_section = mod_of[text[0]];
    out.text_section = text_section;

    struct Sym {
        std::string name;
        uint32_t value, size;
        uint8_t type;
        uint16_t shndx;
    };
    std::vector<Sym> syms;
    for (uint16_t i = 0; i < shnum; ++i) {
        if (sh[i].type != 2) continue; // SHT_SYMTAB
        for (uint32_t k = 0; k < sh[i].size / 16; ++k) {
            const size_t e = sh[i].offset + size_t(k) * 16;
            syms.push_back({cstr(uint16_t(sh[i].link), be32(f, e)), be32(f, e + 4), be32(f, e + 8),
                            uint8_t(uint8_t(f[e + 12]) & 0xF), be16(f, e + 14)});
        }
    }
    // Functions in address order give the global function indices.
    std::map<uint32_t, const Sym*> funcs;
    for (const Sym& s : syms)
        if (s.type == 2 && s.shndx == text[0]) funcs[s.value] = &s;
    for (const auto& [offset, s] : funcs) {
        out.function_index[s->name] = d.sections[text_section].functions.size();
        out.function_vram[s->name] = sec_vram[text_section] + offset_in[text[0]] + offset;
        out.function_size[s->name] = s->size;
        d.sections[text_section].functions.push_back({offset_in[text[0]] + offset, s->size});
        out.functions.emplace_back(s->name, out.function_vram[s->name]);
    }
    auto function = [&](const std::string& name) {
        auto it = out.function_index.find(name);
        if (it == out.function_index.end()) throw std::runtime_error("no function " + name);
        return uint32_t(it->second);
    };

    for (const std::string& dep : spec.dependencies) d.dependencies.push_back(dep);
    auto dependency = [&](const std::string& name) {
        for (size_t i = 0; i < d.dependencies.size(); ++i)
            if (d.dependencies[i] == name) return uint32_t(i);
        d.dependencies.push_back(name);
        return uint32_t(d.dependencies.size() - 1);
    };
    std::map<std::string, uint32_t> import_index;
    for (const std::string& e : spec.events) d.events.push_back(e);

    for (uint16_t r = 0; r < shnum; ++r) {
        if (sh[r].type != 9 || !mod_of.contains(uint16_t(sh[r].info))) continue; // SHT_REL
        const uint16_t elf_in = uint16_t(sh[r].info);
        const uint16_t in = mod_of[elf_in];
        const uint32_t base = d.sections[in].file_offset + offset_in[elf_in];
        struct Rel {
            uint32_t offset, sym;
            uint8_t type;
            uint32_t word; // as the compiler left it
        };
        std::vector<Rel> rels;
        for (uint32_t k = 0; k < sh[r].size / 8; ++k) {
            const uint32_t offset = be32(f, sh[r].offset + size_t(k) * 8);
            const uint32_t info = be32(f, sh[r].offset + size_t(k) * 8 + 4);
            rels.push_back({offset, info >> 8, uint8_t(info & 0xFF), be32(f, sh[elf_in].offset + offset)});
        }
        // The addend of a high half is completed by the low half of the same target that follows it;
        // a compiler may move a lui ahead of other address pairs, so pairs match by symbol.
        auto high_addend = [&](size_t k) {
            for (size_t j = k + 1; j < rels.size(); ++j)
                if (rels[j].type == 6 && rels[j].sym == rels[k].sym)
                    return int64_t(rels[k].word & 0xFFFF) * 65536 + int16_t(rels[j].word & 0xFFFF);
            for (size_t j = k; j-- > 0;)
                if (rels[j].type == 6 && rels[j].sym == rels[k].sym)
                    return int64_t(rels[k].word & 0xFFFF) * 65536 + int16_t(rels[j].word & 0xFFFF);
            throw std::runtime_error("a high half without its low half");
        };
        auto low_addend = [&](size_t k) {
            for (size_t j = k; j-- > 0;)
                if (rels[j].type == 5 && rels[j].sym == rels[k].sym)
                    return int64_t(rels[j].word & 0xFFFF) * 65536 + int16_t(rels[k].word & 0xFFFF);
            return int64_t(int16_t(rels[k].word & 0xFFFF));
        };
        for (size_t k = 0; k < rels.size(); ++k) {
            const Rel& rl = rels[k];
            const Sym& sym = syms.at(rl.sym);
            const uint8_t type = rl.type;
            const uint32_t word = rl.word;
            const uint32_t at = base + rl.offset;
            N64Zarn::SymbolFileSection::Reloc rel{offset_in[elf_in] + rl.offset, type, 0, 0};
            if (sym.shndx == 0) { // undefined: an event or an import
                if (type != 4) throw std::runtime_error("only calls reach undefined names: " + sym.name);
                uint32_t ev = 0;
                while (ev < d.events.size() && d.events[ev] != sym.name) ++ev;
                if (ev < d.events.size()) {
                    rel.target_section = N64Zarn::kFileTargetEvent;
                    rel.target_offset = ev;
                } else {
                    auto dep = spec.imports.find(sym.name);
                    if (dep == spec.imports.end()) throw std::runtime_error("unknown name " + sym.name);
                    if (!import_index.contains(sym.name)) {
                        import_index[sym.name] = uint32_t(d.imports.size());
                        d.imports.push_back({sym.name, dependency(dep->second)});
                    }
                    rel.target_section = N64Zarn::kFileTargetImport;
                    rel.target_offset = import_index[sym.name];
                }
            } else {
                if (!mod_of.contains(sym.shndx)) throw std::runtime_error("reloc into an unused section");
                const uint16_t target = mod_of[sym.shndx];
                const uint32_t sym_offset = offset_in[sym.shndx] + sym.value;
                rel.target_section = N64Zarn::file_target_local(target);
                if (type == 4) {
                    const uint32_t to = sym_offset + ((word & 0x03FFFFFF) << 2);
                    rel.target_offset = to;
                    put_be32(out.binary, at, (word & 0xFC000000) | (((sec_vram[target] + to) >> 2) & 0x03FFFFFF));
                } else if (type == 2) {
                    const uint32_t to = sym_offset + word;
                    rel.target_offset = to;
                    put_be32(out.binary, at, sec_vram[target] + to);
                } else if (type == 5 || type == 6) {
                    const uint32_t to = uint32_t(sym_offset + (type == 5 ? high_addend(k) : low_addend(k)));
                    rel.target_offset = to;
                    const uint32_t address = sec_vram[target] + to;
                    const uint32_t half = type == 5 ? ((address + 0x8000) >> 16) & 0xFFFF : address & 0xFFFF;
                    put_be32(out.binary, at, (word & 0xFFFF0000) | half);
                } else if (type == 10 && target == in) {
                    // A branch to a name in its own section keeps its distance wherever the section goes:
                    // the target plus the addend the field holds, less the branch's own place.
                    const int64_t to = int64_t(sym_offset) + int64_t(int16_t(word & 0xFFFF)) * 4;
                    const int64_t from = int64_t(offset_in[elf_in] + rl.offset);
                    put_be32(out.binary, at, (word & 0xFFFF0000) | (uint32_t((to - from) >> 2) & 0xFFFF));
                    continue;
                } else {
                    throw std::runtime_error("test mods use no relocation of type " + std::to_string(type));
                }
            }
            d.sections[in].relocs.push_back(rel);
        }
    }
    // The translator walks a section's relocations in address order; the assembler moves high
    // halves next to their low halves, and merged sections append theirs.
    for (auto& section : d.sections)
        std::stable_sort(section.relocs.begin(), section.relocs.end(),
                         [](const auto& x, const auto& y) { return x.offset < y.offset; });
    for (const std::string& e : spec.exports) d.exports.push_back({e, function(e)});
    if (spec.export_every_function)
        for (size_t i = 0; i < out.functions.size(); ++i) d.exports.push_back({out.functions[i].first, uint32_t(i)});
    for (const auto& c : spec.callbacks) {
        const uint32_t dep = dependency(c.dependency);
        size_t index = 0;
        while (index < d.dependency_events.size() &&
               !(d.dependency_events[index].name == c.event && d.dependency_events[index].index == dep))
            ++index;
        if (index == d.dependency_events.size()) d.dependency_events.push_back({c.event, dep});
        d.callbacks.push_back({function(c.function), index});
    }
    for (const auto& h : spec.hooks) d.hooks.push_back({function(h.function), h.section_rom, h.vram, h.flags});
    for (const auto& h : spec.replacements)
        d.replacements.push_back({function(h.function), h.section_rom, h.vram, h.flags});
    out.syms = N64Zarn::write_mod_symbols(d);
    return out;
}

inline BuiltMod build_mips_mod(const MipsModSpec& spec, uint32_t vram = 0x80E00000u, const MipsModLayout& layout = {}) {
    return build_mips_mod_from_object(spec, compile_mips_object(spec.source), vram, layout);
}

} // namespace zarn_test
