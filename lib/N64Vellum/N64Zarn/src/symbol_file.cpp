/*
 * Reads a mod's binary symbol file into a ModSymbolContext and then copies each function's code
 * words out of the mod binary. parse_mod_symbols checks the magic and version, parse_symbol_tables
 * walks the tables in their fixed file order, and its results go into the context partly through
 * the add_ methods at the top. The order matters: sections come first because exports and
 * callbacks refer to functions by index, and dependencies come before the imports and events that
 * name them. Function sizes are kept aside until the tables have been accepted, and a failed parse
 * leaves the caller an empty context.
 */
#include "n64zarn/symbol_file.hpp"

#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <string>

namespace N64Zarn {

// A repeated name returns false and keeps the index of its first entry. The index is taken before
// the push, so it equals the position in dependencies.
bool ModSymbolContext::add_dependency(const std::string& name) {
    if (dependencies_by_name.count(name)) return false;
    dependencies_by_name.emplace(name, dependencies.size());
    dependencies.push_back(name);
    // Both per-dependency lists grow in step with dependencies, so that add_import and
    // add_dependency_event can index them directly.
    dependency_events_by_name.resize(dependencies.size());
    imports_by_name.resize(dependencies.size());
    return true;
}

// The caller must have checked dependency_index, as it is used unchecked. A name imported twice
// from one dependency gives two records, and the lookup then points to the later one.
void ModSymbolContext::add_import(std::string name, size_t dependency_index) {
    // The lookup needs the name before it is moved into the record below, and imports.size() is
    // the index that record is about to get.
    imports_by_name[dependency_index][name] = imports.size();
    ImportRecord record;
    record.name = std::move(name);
    record.dependency_index = dependency_index;
    imports.push_back(std::move(record));
}

// False has two meanings: an unknown dependency, where index_out is left alone, or an event
// already recorded for that dependency, where index_out gets the existing index.
bool ModSymbolContext::add_dependency_event(const std::string& name, size_t dependency_index, size_t& index_out) {
    if (dependency_index >= dependencies.size()) return false;
    auto& by_name = dependency_events_by_name[dependency_index];
    if (auto it = by_name.find(name); it != by_name.end()) {
        index_out = it->second;
        return false;
    }
    index_out = dependency_events.size();
    dependency_events.push_back({dependency_index, name});
    by_name.emplace(name, index_out);
    return true;
}

// The arguments come event first, but the record is filled function first. Both indices are stored
// unchecked, so the parser tests their ranges before calling this.
bool ModSymbolContext::add_callback(size_t dependency_event_index, size_t function_index) {
    callbacks.push_back({function_index, dependency_event_index});
    return true;
}

// An event is found by name as a pair of kSectionEvent and its position in events. A repeated name
// moves the lookup to the newer record, while the older record stays in the list.
void ModSymbolContext::add_event(std::string name) {
    symbols_by_name[name] = {kSectionEvent, events.size()};
    EventRecord record;
    record.name = std::move(name);
    events.push_back(std::move(record));
}

namespace {

// Eight characters without a terminating zero, so sizeof kMagic is exactly the length to compare.
constexpr char kMagic[8] = {'N', '6', '4', 'Z', 'S', 'Y', 'M', 'S'};
// 8 bytes of magic, 4 of version and ten counts of 4 bytes each: 8 + 4 + 40 = 52.
constexpr size_t kHeaderSize = 52;

// Built byte by byte, so neither the alignment of p nor the host's byte order matters: the bytes
// 01 02 00 00 give 0x0201, which is 513.
uint32_t u32le(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

template <typename... Args>
void say(fmt::format_string<Args...> format, Args&&... args) {
    fmt::print(stdout, format, std::forward<Args>(args)...);
    std::fflush(stdout);
}

// Reads the file front to back; every table is checked to fit before any entry is read.
class TableReader {
public:
    TableReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // The start of a table of count entries of entry_size bytes, or nullptr when it runs past the end.
    const uint8_t* take(uint64_t count, uint64_t entry_size) {
        uint64_t bytes = count * entry_size; // both below 2^32: no overflow in 64 bits
        // pos_ never passes size_, so the subtraction cannot wrap. A table that does not fit
        // leaves pos_ where it was, and an empty table at the very end still fits.
        if (bytes > size_ - pos_) return nullptr;
        const uint8_t* p = data_ + pos_;
        pos_ += static_cast<size_t>(bytes);
        return p;
    }
    bool at_end() const { return pos_ == size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// The fields stand in the order of the header words from offset 12 to 48, because the struct is
// filled by position.
struct Counts {
    uint32_t sections, dependencies, imports, dependency_events, replacements, exports, callbacks, events, hooks,
        string_size;
};

// Fills ctx as it reads, so a false result leaves it half filled and the caller has to reset it.
// function_sizes gets one entry for each function, in the same order as ctx.functions.
bool parse_symbol_tables(const uint8_t* data, size_t size, const BaseSectionLookup& base_sections,
                         ModSymbolContext& ctx, std::vector<uint32_t>& function_sizes) {
    if (size < kHeaderSize) return false;
    Counts n{u32le(data + 12), u32le(data + 16), u32le(data + 20), u32le(data + 24), u32le(data + 28),
             u32le(data + 32), u32le(data + 36), u32le(data + 40), u32le(data + 44), u32le(data + 48)};
    // The header is 52 bytes and table entries have sizes divisible by 4, so this keeps the later
    // tables on 4-byte offsets.
    if (n.string_size % 4 != 0) {
        say("String data size of {} is not a multiple of 4\n", n.string_size);
        return false;
    }
    TableReader reader(data, size);
    // Steps over the header; the size test above already ensures that it fits.
    reader.take(1, kHeaderSize);
    const uint8_t* strings = reader.take(n.string_size, 1);
    if (!strings) return false;

    // A name slice must lie inside the string data; start + size is summed without wrap-around.
    auto name_at = [&](const char* what, size_t i, uint32_t start, uint32_t len, std::string& name) {
        // With a start of 0xFFFFFFF0 and a length of 0x20, a 32-bit sum would come out as 0x10 and
        // could pass; in 64 bits it is 0x100000010 and is refused.
        if (uint64_t(start) + len > n.string_size) {
            say("{} {} has a name start of {} and size of {}, which extend beyond the string data's total size of {}\n",
                what, i, start, len, n.string_size);
            return false;
        }
        name.assign(reinterpret_cast<const char*>(strings) + start, len);
        return true;
    };

    // Sections. Tables are sized only once they are known to fit, so a huge count cannot allocate.
    for (uint32_t s = 0; s < n.sections; ++s) {
        // Each 28-byte section header is followed directly by that section's functions and relocs,
        // so the next header can be found only after these counts are known.
        const uint8_t* h = reader.take(1, 28);
        if (!h) return false;
        Section section;
        uint32_t flags = u32le(h);
        section.rom_addr = u32le(h + 4);
        section.vram = u32le(h + 8);
        section.size = u32le(h + 12);
        section.bss_size = u32le(h + 16);
        uint32_t func_count = u32le(h + 20), reloc_count = u32le(h + 24);
        section.name = "mod_section_" + std::to_string(s);
        // Set for fixed sections too. The translator keeps the reloc of a local target only if its
        // section has this flag.
        section.moves_at_load = true;
        section.fixed_address = flags & 1;
        section.globally_loaded = flags & 2;
        // Together with the next check this accepts just 0 or 3 in the low two flag bits: both set
        // or both clear.
        if (section.fixed_address && !section.globally_loaded) {
            say("Fixed address sections that aren't globally loaded aren't currently supported\n");
            return false;
        }
        if (section.globally_loaded && !section.fixed_address) {
            say("A globally loaded section must have a fixed address\n");
            return false;
        }
        const uint8_t* funcs = reader.take(func_count, 8);
        if (!funcs) {
            say("Failed to read funcs (count: {})\n", static_cast<int32_t>(func_count));
            return false;
        }
        const uint8_t* relocs = reader.take(reloc_count, 16);
        if (!relocs) {
            say("Failed to read relocs (count: {})\n", static_cast<int32_t>(reloc_count));
            return false;
        }
        for (uint32_t k = 0; k < func_count; ++k) {
            uint32_t offset = u32le(funcs + 8 * k), fsize = u32le(funcs + 8 * k + 4);
            uint32_t rom = section.rom_addr + offset; // an out-of-range sum is caught against the binary later
            if (rom % 4 != 0) {
                say("Function {} in section {} file offset is not a multiple of 4\n", k, s);
                return false;
            }
            // Whole words are needed because parse_mod_symbols later stores the code as size / 4
            // words.
            if (fsize % 4 != 0) {
                say("Function {} in section {} size is not a multiple of 4\n", k, s);
                return false;
            }
            FunctionRecord f;
            f.vram = section.vram + offset;
            f.rom = rom;
            f.section_index = static_cast<uint16_t>(s);
            // Several functions may share one address, for instance in different sections, so each
            // address holds a list of indices. The index is taken before the push and so names the
            // record added next.
            ctx.functions_by_vram[f.vram].push_back(ctx.functions.size());
            ctx.functions.push_back(std::move(f));
            // The words are not allocated here: the size is still unproven until it has been
            // compared with the binary.
            function_sizes.push_back(fsize);
        }
        section.relocs.resize(reloc_count);
        for (uint32_t j = 0; j < reloc_count; ++j) {
            const uint8_t* r = relocs + 16 * j;
            RelocRecord& rec = section.relocs[j];
            // Offsets in the file count from the start of the section; the records hold full
            // addresses, which the translator compares with instruction addresses.
            rec.address = section.vram + u32le(r);
            rec.type = r[4];
            uint32_t value = u32le(r + 8), target = u32le(r + 12);
            // The two special values must be tested first because they have the top bit set as
            // well. For them value is a symbol index; in the other cases it is an offset into the
            // target section.
            if (target == 0xFFFFFFFD || target == 0xFFFFFFFE) {
                rec.target_section = target == 0xFFFFFFFD ? kSectionEvent : kSectionImport;
                rec.symbol_index = value;
                rec.reference_symbol = true;
            } else if (!(target & 0x80000000u)) {
                // With the top bit clear, target is the ROM address of a section of the base
                // program and must match a key of the lookup exactly, not merely fall inside a
                // section.
                auto it = base_sections.find(target);
                if (it == base_sections.end()) {
                    say("Reloc {} in section {} has a target section vrom ({:08X}) that doesn't match any original "
                        "section\n",
                        j, s, target);
                    return false;
                }
                rec.target_section = it->second;
                rec.target_section_offset = value;
                rec.reference_symbol = true;
            } else {
                // The low 16 bits are the section number, so 0x80000002 means local section 2. It
                // is compared with the header's count, which lets a reloc refer to a section that
                // has not been read yet.
                uint16_t local = static_cast<uint16_t>(target);
                if (local >= n.sections) {
                    say("Reloc {} in section {} references local section {}, but only {} exist\n", j, s, local,
                        n.sections);
                    return false;
                }
                rec.target_section = local;
                rec.target_section_offset = value;
            }
        }
        // One push for each pass keeps the position equal to s, the number already stored in this
        // section's functions.
        ctx.sections.push_back(std::move(section));
    }

    const uint8_t* t = reader.take(n.dependencies, 12);
    if (!t) {
        say("Failed to read dependencies (count: {})\n", n.dependencies);
        return false;
    }
    for (uint32_t i = 0; i < n.dependencies; ++i) {
        std::string name;
        // The name slice starts at the entry's second word; the first word is not used.
        if (!name_at("Dependency", i, u32le(t + 12 * i + 4), u32le(t + 12 * i + 8), name)) return false;
        // A repeated name adds nothing, which is why the imports below are also checked against
        // the recorded count.
        ctx.add_dependency(name);
    }

    if (!(t = reader.take(n.imports, 12))) {
        say("Failed to read imports (count: {})\n", n.imports);
        return false;
    }
    for (uint32_t i = 0; i < n.imports; ++i) {
        std::string name;
        if (!name_at("Import", i, u32le(t + 12 * i), u32le(t + 12 * i + 4), name)) return false;
        uint32_t dep = u32le(t + 12 * i + 8);
        if (dep >= n.dependencies) {
            say("Import {} belongs to dependency {}, but only {} dependencies were specified\n", i, dep,
                n.dependencies);
            return false;
        }
        // A repeated dependency name leaves fewer recorded dependencies than the header counts.
        if (dep >= ctx.dependencies.size()) {
            say("Import {} belongs to dependency {}, but only {} distinct dependencies exist\n", i, dep,
                ctx.dependencies.size());
            return false;
        }
        ctx.add_import(std::move(name), dep);
    }

    if (!(t = reader.take(n.dependency_events, 12))) {
        say("Failed to read dependency events (count: {})\n", n.dependency_events);
        return false;
    }
    for (uint32_t i = 0; i < n.dependency_events; ++i) {
        std::string name;
        if (!name_at("Dependency event", i, u32le(t + 12 * i), u32le(t + 12 * i + 4), name)) return false;
        size_t index = 0;
        ctx.add_dependency_event(name, u32le(t + 12 * i + 8), index);
    }

    if (!(t = reader.take(n.replacements, 16))) {
        say("Failed to read replacements (count: {})\n", n.replacements);
        return false;
    }
    ctx.replacements.resize(n.replacements);
    for (uint32_t i = 0; i < n.replacements; ++i) {
        const uint8_t* e = t + 16 * i;
        ctx.replacements[i] = {u32le(e), u32le(e + 4), u32le(e + 8), u32le(e + 12)};
    }

    if (!(t = reader.take(n.exports, 12))) {
        say("Failed to read exports (count: {})\n", n.exports);
        return false;
    }
    // One slot for each export in file order; a slot keeps its zero only if the parse fails, and
    // then the whole context is dropped.
    ctx.exported_funcs.assign(n.exports, 0);
    for (uint32_t i = 0; i < n.exports; ++i) {
        uint32_t func = u32le(t + 12 * i);
        if (func >= ctx.functions.size()) {
            say("Export {} has a function index of {}, but the symbol file only has {} functions\n", i, func,
                ctx.functions.size());
            return false;
        }
        std::string name;
        if (!name_at("Export", i, u32le(t + 12 * i + 4), u32le(t + 12 * i + 8), name)) return false;
        FunctionRecord& f = ctx.functions[func];
        // Functions are read without a name and get one only here, so a name already present means
        // that an earlier export took the same function.
        if (!f.name.empty()) {
            say("Function {} is exported twice ({} and {})\n", func, f.name, name);
            return false;
        }
        ctx.exported_funcs[i] = func;
        f.name = std::move(name);
    }

    if (!(t = reader.take(n.callbacks, 8))) {
        say("Failed to read callbacks (count: {})\n", n.callbacks);
        return false;
    }
    for (uint32_t i = 0; i < n.callbacks; ++i) {
        uint32_t event = u32le(t + 8 * i), func = u32le(t + 8 * i + 4);
        if (event >= n.dependency_events) {
            say("Callback {} is connected to dependency event {}, but only {} dependency events were specified\n", i,
                event, n.dependency_events);
            return false;
        }
        // Skipped or merged dependency events leave fewer records than the header counts.
        if (event >= ctx.dependency_events.size()) {
            say("Callback {} is connected to dependency event {}, but only {} distinct dependency events exist\n", i,
                event, ctx.dependency_events.size());
            return false;
        }
        if (func >= ctx.functions.size()) {
            say("Callback {} uses function {}, but only {} functions were specified\n", i, func, ctx.functions.size());
            return false;
        }
        ctx.add_callback(event, func);
    }

    if (!(t = reader.take(n.events, 8))) {
        say("Failed to read events (count: {})\n", n.events);
        return false;
    }
    for (uint32_t i = 0; i < n.events; ++i) {
        std::string name;
        if (!name_at("Event", i, u32le(t + 8 * i), u32le(t + 8 * i + 4), name)) return false;
        ctx.add_event(std::move(name));
    }

    if (!(t = reader.take(n.hooks, 16))) {
        say("Failed to read hooks (count: {})\n", n.hooks);
        return false;
    }
    for (uint32_t i = 0; i < n.hooks; ++i) {
        const uint8_t* e = t + 16 * i;
        ctx.hooks.push_back({u32le(e), u32le(e + 4), u32le(e + 8), u32le(e + 12)});
    }
    // Bytes left over after the last table make the file malformed, as they mean that the counts
    // and the contents disagree.
    return reader.at_end();
}

} // namespace

// Returns ok only when the tables and all function ranges are accepted; with any other result out
// is empty. binary may be null as long as every function has size zero.
SymbolFileResult parse_mod_symbols(const uint8_t* syms, size_t syms_size, const uint8_t* binary, size_t binary_size,
                                   const BaseSectionLookup& base_sections, ModSymbolContext& out) {
    out = ModSymbolContext{};
    // Twelve bytes cover the magic and the version word read next. A shorter or null input is
    // reported as bad magic, before anything is read from it.
    if (!syms || syms_size < 12 || std::memcmp(syms, kMagic, sizeof kMagic) != 0) return SymbolFileResult::bad_magic;
    if (u32le(syms + 8) != 1) return SymbolFileResult::bad_version;
    std::vector<uint32_t> sizes;
    if (!parse_symbol_tables(syms, syms_size, base_sections, out, sizes)) {
        out = ModSymbolContext{};
        return SymbolFileResult::malformed;
    }
    for (size_t i = 0; i < out.functions.size(); ++i) {
        FunctionRecord& f = out.functions[i];
        // The sum is made in 64 bits: a rom of 0xFFFFFFFC with size 8 gives 0x100000004, where 32
        // bits would wrap to 4 and seem to fit.
        if (uint64_t(f.rom) + sizes[i] > binary_size || (sizes[i] && !binary)) {
            out = ModSymbolContext{};
            return SymbolFileResult::code_out_of_bounds;
        }
        // The bytes are copied unchanged, so the words stay in the file's byte order and whoever
        // decodes them has to swap them.
        f.words.resize(sizes[i] / 4);
        // memcpy must not get a null pointer even for zero bytes, and an empty function may come
        // with no binary at all.
        if (sizes[i]) std::memcpy(f.words.data(), binary + f.rom, sizes[i]);
    }
    return SymbolFileResult::ok;
}

} // namespace N64Zarn
