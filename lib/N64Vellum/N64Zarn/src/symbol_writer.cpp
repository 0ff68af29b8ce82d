/*
 * Turns a SymbolFileDescription into the byte layout that parse_mod_symbols reads. All names are
 * gathered into one string pool first, because the header needs the pool's final size and the
 * tables refer to names by start and length. The tables then follow in the order in which the
 * parser takes them, so a change to either side must be made to both.
 */
#include "n64zarn/symbol_writer.hpp"

#include <cstring>

namespace N64Zarn {
namespace {

class Writer {
public:
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    }
    void u8(uint8_t v) { out.push_back(v); }
    std::vector<uint8_t> out;
};

} // namespace

std::vector<uint8_t> write_mod_symbols(const SymbolFileDescription& d) {
    // The string pool first, so every name knows its slice.
    std::string pool;
    // Equal names are not shared; each call appends its own copy and returns where it lies.
    auto slice = [&pool](const std::string& name) {
        auto start = uint32_t(pool.size());
        pool += name;
        return std::pair<uint32_t, uint32_t>{start, uint32_t(name.size())};
    };
    std::vector<std::pair<uint32_t, uint32_t>> dep_names, import_names, dep_event_names, export_names, event_names;
    for (const auto& n : d.dependencies) dep_names.push_back(slice(n));
    for (const auto& n : d.imports) import_names.push_back(slice(n.name));
    for (const auto& n : d.dependency_events) dep_event_names.push_back(slice(n.name));
    for (const auto& n : d.exports) export_names.push_back(slice(n.name));
    for (const auto& n : d.events) event_names.push_back(slice(n));
    // Rounds up to the multiple of 4 that the parser demands: 13 becomes 16 and 16 stays. The
    // padding belongs to no slice.
    pool.resize((pool.size() + 3) & ~size_t(3), '\0');

    Writer w;
    w.out.insert(w.out.end(), {'N', '6', '4', 'Z', 'S', 'Y', 'M', 'S'});
    // The leading 1 is the version; the rest are the header counts in order, with the padded pool
    // size last.
    for (size_t count :
         {size_t(1), d.sections.size(), d.dependencies.size(), d.imports.size(), d.dependency_events.size(),
          d.replacements.size(), d.exports.size(), d.callbacks.size(), d.events.size(), d.hooks.size(), pool.size()})
        w.u32(uint32_t(count));
    w.out.insert(w.out.end(), pool.begin(), pool.end());

    for (const auto& s : d.sections) {
        for (uint32_t v : {s.flags, s.file_offset, s.vram, s.size, s.bss_size, uint32_t(s.functions.size()),
                           uint32_t(s.relocs.size())})
            w.u32(v);
        for (const auto& f : s.functions) {
            w.u32(f.offset);
            w.u32(f.size);
        }
        for (const auto& r : s.relocs) {
            w.u32(r.offset);
            w.u8(r.type);
            // Fills the type byte up to a full word; the parser reads only the first byte of the
            // four.
            for (int i = 0; i < 3; ++i) w.u8(0);
            w.u32(r.target_offset);
            w.u32(r.target_section);
        }
    }
    for (const auto& [start, size] : dep_names) {
        // The parser skips this word and takes the name from the two after it.
        w.u32(0);
        w.u32(start);
        w.u32(size);
    }
    auto named = [&w](const std::vector<std::pair<uint32_t, uint32_t>>& names,
                      const std::vector<SymbolFileDescription::Named>& entries) {
        for (size_t i = 0; i < entries.size(); ++i) {
            w.u32(names[i].first);
            w.u32(names[i].second);
            w.u32(entries[i].index);
        }
    };
    named(import_names, d.imports);
    named(dep_event_names, d.dependency_events);
    for (const auto& r : d.replacements)
        for (uint32_t v : {r.func_index, r.section_vrom, r.vram, r.flags}) w.u32(v);
    // Exports put the function index before the name slice, whereas imports and dependency events
    // put their index after it.
    for (size_t i = 0; i < d.exports.size(); ++i) {
        w.u32(d.exports[i].index);
        w.u32(export_names[i].first);
        w.u32(export_names[i].second);
    }
    for (const auto& c : d.callbacks) {
        w.u32(uint32_t(c.dependency_event_index));
        w.u32(uint32_t(c.function_index));
    }
    for (const auto& [start, size] : event_names) {
        w.u32(start);
        w.u32(size);
    }
    for (const auto& h : d.hooks)
        for (uint32_t v : {h.func_index, h.section_vrom, h.vram, h.flags}) w.u32(v);
    return w.out;
}

} // namespace N64Zarn
