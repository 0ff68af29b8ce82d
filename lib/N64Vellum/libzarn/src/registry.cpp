// The function registry: game address -> translated function, the sections loaded at each slot,
// overlay switching on cartridge DMA, and the name tables mods reach the runtime through.
//
// No lock: the game start thread registers before any game thread exists, and afterwards only
// one game thread runs at a time.
#include "zarn/registry.hpp"

#include <atomic>

#include "function_map.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>
#include <vector>

namespace zarn {

namespace {

// Its flat array is the one the inline lookup reads.
constinit detail::FunctionTable g_functions{detail::g_direct_functions};

void set_function(uint32_t vram, TranslatedFunc func) { g_functions.set(vram, func); }

// A section whose functions are registered now. position counts in the table as sorted by ROM
// address; it is not the entry's own index field.
struct LoadedSection {
    uint32_t load_addr;
    uint64_t position;
};

struct RegistryState {
    // A view of the caller's table, not a copy: the table must outlive the registry, and
    // reset_function_registry sorts it in place.
    std::span<SectionTableEntry> sections;
    size_t total_section_count = 0;
    // The current address of each section, by the entry's index field, not by its position in the
    // sorted table.
    std::vector<int32_t> section_addresses;
    // From a section's ROM start to its position in the sorted table; rebuilt whenever the table
    // is sorted.
    std::unordered_map<uint32_t, uint16_t> sections_by_rom;
    std::vector<LoadedSection> loaded;
    std::unordered_map<std::string, ModExportFunc> exports;
    std::unordered_map<std::string, IndexedModExportFunc> indexed_exports;
    std::unordered_map<std::string, int32_t> base_events;
    std::vector<SectionTableEntry> reference_sections;
    std::unordered_map<uint32_t, uint16_t> reference_sections_by_rom;
    std::unordered_map<uint32_t, TranslatedFunc> extra_address_functions;
    std::vector<uint8_t> patch_data;
};

// Never destroyed: detached threads may still look things up while the process exits.
RegistryState& state() {
    // Made on first use, so it is ready even for a caller that runs during static initialisation.
    static RegistryState* s = new RegistryState;
    return *s;
}

// The sum is 64 bits wide so that a range ending at the top of the address space keeps its end:
// 0xFFFFF000 + 0x1000 gives 0x100000000, not 0.
uint64_t end_of(uint32_t start, uint32_t size) { return uint64_t(start) + size; }

// The ends are exclusive, so sections that merely touch, such as 0x1000 to 0x2000 and 0x2000 to
// 0x3000, do not overlap.
bool ranges_overlap(uint64_t a_start, uint64_t a_end, uint64_t b_start, uint64_t b_end) {
    return a_start < b_end && b_start < a_end;
}

void set_section_address(RegistryState& s, uint64_t index, uint32_t vram) {
    // A section index beyond the table would write past it; such a section has no slot.
    if (index < s.section_addresses.size()) s.section_addresses[index] = int32_t(vram);
}

// Makes a section callable at vram: function table, list of loaded sections and section address
// change together. It removes nothing, so the caller must first unload whatever occupied the
// range.
void register_section_at(RegistryState& s, size_t position, uint32_t vram) {
    const SectionTableEntry& sec = s.sections[position];
    for (uint64_t i = 0; i < sec.num_funcs; ++i) set_function(vram + sec.funcs[i].offset, sec.funcs[i].func);
    s.loaded.push_back({vram, position});
    set_section_address(s, sec.index, vram);
}

// Takes back the functions and resets the section's address to the linked one. The entry in the
// loaded list is left for the caller to remove, since switch_overlay_on_dma calls this while
// erasing from that list.
void unload_section(RegistryState& s, const LoadedSection& ls) {
    const SectionTableEntry& sec = s.sections[ls.position];
    for (uint64_t i = 0; i < sec.num_funcs; ++i) g_functions.erase(ls.load_addr + sec.funcs[i].offset);
    set_section_address(s, sec.index, sec.ram_addr);
}

// Matches only the exact start of a function, not an address inside one. out may be null when just
// the existence matters, and is left alone when nothing is found.
bool find_entry_in(const SectionTableEntry& sec, uint32_t offset, FuncEntry* out) {
    if (offset >= sec.size) return false;
    for (uint64_t i = 0; i < sec.num_funcs; ++i) {
        if (sec.funcs[i].offset == offset) {
            if (out) *out = sec.funcs[i];
            return true;
        }
    }
    return false;
}

} // namespace

// Only stores the table. Lookups by ROM address and the range registration need
// reset_function_registry to run after this.
void register_overlays(std::span<SectionTableEntry> sections, size_t total_section_count) {
    RegistryState& s = state();
    s.sections = sections;
    s.total_section_count = total_section_count;
}

// Brings the registry to its starting state: no sections loaded, the table sorted and indexed, and
// only the reference sections' functions registered.
void reset_function_registry() {
    RegistryState& s = state();
    g_functions.clear();
    // The loaded entries hold positions in the table, which the sort below may change, so they
    // cannot be kept.
    s.loaded.clear();
    // Must come before the loop below, as set_section_address ignores an index beyond the array's
    // size.
    s.section_addresses.assign(s.total_section_count, 0);
    s.sections_by_rom.clear();
    std::stable_sort(s.sections.begin(), s.sections.end(),
                     [](const SectionTableEntry& a, const SectionTableEntry& b) { return a.rom_addr < b.rom_addr; });
    for (size_t i = 0; i < s.sections.size(); ++i) {
        set_section_address(s, s.sections[i].index, s.sections[i].ram_addr);
        // If two sections start at the same ROM address, the one later in the sorted table wins.
        s.sections_by_rom[s.sections[i].rom_addr] = uint16_t(i);
    }
    for (const SectionTableEntry& ref : s.reference_sections)
        for (uint64_t i = 0; i < ref.num_funcs; ++i)
            set_function(ref.ram_addr + ref.funcs[i].offset, ref.funcs[i].func);
}

// Registers the sections in a ROM range that was copied as one piece and whose linked address is
// where that copy put them. With ROM 0x1000 copied to 0x80000400, a section at ROM 0x3000 must be
// linked at 0x80002400 to count.
void register_sections_in_range(uint32_t rom_start, uint32_t load_addr, uint32_t length) {
    RegistryState& s = state();
    const uint64_t rom_end = end_of(rom_start, length);
    // The binary search relies on the order by ROM address that reset_function_registry sets up.
    auto first = std::lower_bound(s.sections.begin(), s.sections.end(), rom_start,
                                  [](const SectionTableEntry& e, uint32_t rom) { return e.rom_addr < rom; });
    for (auto it = first; it != s.sections.end(); ++it) {
        if (end_of(it->rom_addr, it->size) > rom_end) break;
        if (it->rom_addr - rom_start + load_addr == it->ram_addr)
            register_section_at(s, size_t(it - s.sections.begin()), it->ram_addr);
    }
}

// Deals with the sections that register_sections_in_range passes over because their linked address
// differs from where the copy put them. Each is registered at its linked address, unless another
// of them claims part of the same RAM.
void register_boot_resident_overlays(uint32_t rom_start, uint32_t load_addr, uint32_t length) {
    RegistryState& s = state();
    const uint64_t rom_end = end_of(rom_start, length);
    std::vector<size_t> candidates;
    for (size_t i = 0; i < s.sections.size(); ++i) {
        const SectionTableEntry& e = s.sections[i];
        if (e.rom_addr >= rom_start && end_of(e.rom_addr, e.size) <= rom_end &&
            e.rom_addr - rom_start + load_addr != e.ram_addr)
            candidates.push_back(i);
    }
    // Of two overlays that share RAM neither is registered, as nothing here tells which is
    // present. They become callable when a DMA loads one and switch_overlay_on_dma sees it.
    for (size_t c : candidates) {
        const SectionTableEntry& e = s.sections[c];
        bool clash = false;
        for (size_t o : candidates) {
            const SectionTableEntry& other = s.sections[o];
            if (o != c && ranges_overlap(e.ram_addr, end_of(e.ram_addr, e.size), other.ram_addr,
                                         end_of(other.ram_addr, other.size))) {
                clash = true;
                break;
            }
        }
        if (clash) continue;
        std::fprintf(stderr, "[hsk][ovl] boot-resident overlay rom=0x%06X registered at 0x%08X\n", e.rom_addr,
                     e.ram_addr);
        register_section_at(s, c, e.ram_addr);
    }
}

namespace {
// Atomic so that it can be read while a game thread counts; relaxed order is enough, because no
// other data is published through it.
std::atomic<uint32_t> g_overlay_switches{0};
} // namespace

// Replaces whatever is registered in the overlay's RAM range with the overlay itself. Returns
// false and changes nothing unless the transfer starts exactly at a section's ROM address and goes
// to its linked address.
bool switch_overlay_on_dma(uint32_t rom_offset, uint32_t dest_vram) {
    RegistryState& s = state();
    auto found = s.sections_by_rom.find(rom_offset);
    if (found == s.sections_by_rom.end() || found->second >= s.sections.size()) return false;
    const size_t position = found->second;
    const SectionTableEntry& sec = s.sections[position];
    if (dest_vram != sec.ram_addr) return false;
    const uint64_t new_end = end_of(dest_vram, sec.size);
    // Unloading has to come before the registration below: done afterwards, it would erase new
    // functions at addresses both overlays use. An overlay loaded again over itself is dropped and
    // added once more, so it stays in the list just once.
    std::erase_if(s.loaded, [&](const LoadedSection& ls) {
        const uint64_t start = ls.load_addr;
        if (!ranges_overlap(start, start + s.sections[ls.position].size, dest_vram, new_end)) return false;
        unload_section(s, ls);
        return true;
    });
    register_section_at(s, position, dest_vram);
    g_overlay_switches.fetch_add(1, std::memory_order_relaxed);
    return true;
}

uint32_t overlay_switch_count() { return g_overlay_switches.load(std::memory_order_relaxed); }

void copy_boot_patch_bytes(uint8_t* rdram, uint32_t vram) {
    const std::vector<uint8_t>& bytes = state().patch_data;
    for (size_t i = 0; i < bytes.size(); ++i) rdram_write_u8(rdram, vram + uint32_t(i), bytes[i]);
}

std::span<const uint8_t> get_boot_patch_bytes() { return state().patch_data; }

// Take the span anew after a reset, which refills the array and may move it.
std::span<const int32_t> section_addresses() { return state().section_addresses; }

// The first registration of a name stays; emplace ignores a later one. The same holds for the
// exports with an index, which are kept in a separate table.
void register_mod_export(const std::string& name, ModExportFunc func) { state().exports.emplace(name, func); }

void register_mod_export_with_index(const std::string& name, IndexedModExportFunc func) {
    state().indexed_exports.emplace(name, func);
}

// Returns null for an unknown name, so the caller must test the result before calling it.
ModExportFunc find_mod_export(const std::string& name) {
    const auto& m = state().exports;
    auto it = m.find(name);
    return it == m.end() ? nullptr : it->second;
}

IndexedModExportFunc find_mod_export_with_index(const std::string& name) {
    const auto& m = state().indexed_exports;
    auto it = m.find(name);
    return it == m.end() ? nullptr : it->second;
}

// -1 marks an unknown name, as 0 can be a real index.
int32_t find_base_event_index(const std::string& name) {
    const auto& m = state().base_events;
    auto it = m.find(name);
    return it == m.end() ? -1 : it->second;
}

size_t get_base_event_count() { return state().base_events.size(); }

const std::unordered_map<uint32_t, uint16_t>& get_sections_by_rom() { return state().sections_by_rom; }

// Gives the linked address, not the place where the section is loaded now, and 0 for a position
// beyond the table.
uint32_t get_section_vram(uint16_t position) {
    const RegistryState& s = state();
    return position < s.sections.size() ? s.sections[position].ram_addr : 0;
}

// The pointer leads into the section table itself, so nothing is copied and the caller must not
// free it.
std::pair<const RelocEntry*, size_t> get_section_relocs(uint16_t position) {
    const RegistryState& s = state();
    if (position >= s.sections.size()) return {nullptr, 0};
    return {s.sections[position].relocs, size_t(s.sections[position].num_relocs)};
}

void register_function_at(uint32_t vram, TranslatedFunc func) {
    // A null function would turn a later lookup into a call through null; leave the address unknown instead.
    if (func == nullptr)
        g_functions.erase(vram);
    else
        set_function(vram, func);
}

// Turns a position in the sorted table into the entry's own index, the one section_addresses is
// ordered by. The 0 for a position beyond the table looks like a real index, so check the position
// first where that matters.
uint16_t get_section_table_index(uint16_t position) {
    const RegistryState& s = state();
    return position < s.sections.size() ? uint16_t(s.sections[position].index) : 0;
}

// Returns null for an unknown address, whereas get_function_slow ends the process.
TranslatedFunc find_function(uint32_t vram) { return g_functions.find(vram); }

bool get_section_function_entry(uint16_t position, uint32_t offset, FuncEntry* out) {
    const RegistryState& s = state();
    if (position >= s.sections.size()) return false;
    return find_entry_in(s.sections[position], offset, out);
}

TranslatedFunc get_section_function(uint16_t position, uint32_t offset) {
    // For this special section the offset is a whole address between 0x8F000000 and 0x8FFFFFFF,
    // looked up in a map of its own. Other offsets take the ordinary path.
    if (position == kExtraAddressSection && offset >= 0x8F000000u && offset <= 0x8FFFFFFFu) {
        const auto& m = state().extra_address_functions;
        auto it = m.find(offset);
        return it == m.end() ? nullptr : it->second;
    }
    FuncEntry entry;
    return get_section_function_entry(position, offset, &entry) ? entry.func : nullptr;
}

// Finds a function by its section's ROM start and its linked address, whether or not the section
// is loaded.
TranslatedFunc get_function_by_rom(uint32_t rom_addr, uint32_t vram) {
    const RegistryState& s = state();
    auto it = s.sections_by_rom.find(rom_addr);
    if (it == s.sections_by_rom.end() || it->second >= s.sections.size()) return nullptr;
    const SectionTableEntry& sec = s.sections[it->second];
    FuncEntry entry;
    // A vram below the section wraps to a huge offset, which the size check in find_entry_in
    // rejects. For a section linked at 0x800E1B90, vram 0x800E1C00 gives offset 0x70.
    return find_entry_in(sec, vram - sec.ram_addr, &entry) ? entry.func : nullptr;
}

// Maps each translated function back to its reference section and its index there, not its offset.
// Only functions that also occur in the section table are listed; without reference sections the
// map is empty.
std::unordered_map<TranslatedFunc, FunctionLocation> build_function_location_map() {
    const RegistryState& s = state();
    std::unordered_map<TranslatedFunc, FunctionLocation> result;
    if (s.reference_sections.empty()) return result;
    std::unordered_set<TranslatedFunc> code;
    for (const SectionTableEntry& sec : s.sections)
        for (uint64_t i = 0; i < sec.num_funcs; ++i) code.insert(sec.funcs[i].func);
    // A function that appears more than once among the reference sections ends up with its last
    // place.
    for (size_t r = 0; r < s.reference_sections.size(); ++r) {
        const SectionTableEntry& ref = s.reference_sections[r];
        for (uint64_t i = 0; i < ref.num_funcs; ++i)
            if (code.contains(ref.funcs[i].func)) result[ref.funcs[i].func] = {uint16_t(r), i};
    }
    return result;
}

// Unlike get_section_vram, this marks an unknown index with 0xFFFFFFFF rather than 0.
uint32_t get_reference_section_vram(uint16_t index) {
    const auto& refs = state().reference_sections;
    return index < refs.size() ? refs[index].ram_addr : 0xFFFFFFFFu;
}

uint32_t get_reference_section_rom(uint16_t index) {
    const auto& refs = state().reference_sections;
    return index < refs.size() ? refs[index].rom_addr : 0xFFFFFFFFu;
}

// The result points into the reference table, so it is good only while that table stays unchanged.
const FuncEntry* get_reference_section_function_entry(uint16_t index, uint64_t function_index) {
    const auto& refs = state().reference_sections;
    if (index >= refs.size() || function_index >= refs[index].num_funcs) return nullptr;
    return &refs[index].funcs[function_index];
}

bool find_reference_function_entry(uint16_t index, uint32_t offset, FuncEntry* out) {
    const auto& refs = state().reference_sections;
    if (index >= refs.size()) return false;
    return find_entry_in(refs[index], offset, out);
}

const std::unordered_map<uint32_t, uint16_t>& get_reference_sections_by_rom() {
    return state().reference_sections_by_rom;
}

} // namespace zarn

// Defined only in a fuzz target.
extern "C" __attribute__((weak)) int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace zarn {
void end_for_missing_routine() {
    // Neither abort nor _Exit is sure to write out buffered output, so the message that explains
    // the end is flushed first.
    std::fflush(nullptr);
    // Under libFuzzer a plain exit is no finding: the input would be lost. An abort is one, and
    // the input that led here is kept.
    if (&LLVMFuzzerTestOneInput != nullptr) std::abort();
    // Skips destructors and exit handlers, which could otherwise run while other threads are still
    // using the same objects.
    std::_Exit(1);
}
} // namespace zarn

namespace zarn::detail {
// In zero-filled memory, on a huge page boundary: only the pages that hold functions are ever
// touched, and those take a handful of TLB entries.
alignas(2 << 20) constinit TranslatedFunc g_direct_functions[kDirectFunctionSlots] = {};

// Never returns null: an unknown address is reported and ends the process, so callers can call the
// result without a test.
TranslatedFunc get_function_slow(uint32_t vram) {
    TranslatedFunc func = zarn::g_functions.find(vram);
    if (func == nullptr) [[unlikely]] {
        std::fprintf(stderr, "Failed to find function at 0x%08X\n", vram);
        zarn::end_for_missing_routine();
    }
    return func;
}

// The checked path of every call (zarn/abi.hpp): the frame check, then the call with no frame open.
void invoke_checked(uint8_t* rdram, RegisterContext* ctx, std::initializer_list<uint32_t> args, const Routine* routine,
                    bool look_up, uint32_t vram, TranslatedFunc func) {
    // Up to four arguments travel in registers. More need stack space that the caller has opened
    // on this same context, with sp unmoved since: 0x10 bytes for the first four plus 4 for each
    // further one, so six arguments need 0x18.
    if (args.size() > 4) {
        const OpenFrame& f = t_open_frame;
        if (!(f.ctx == ctx && f.sp == gpr_u32(ctx, reg::sp) && f.bytes >= 0x10u + 4u * uint32_t(args.size() - 4)))
            frame_check_failed(ctx, args.size(), routine);
    }
    // Comes after the frame check, since arguments past the fourth are written into that stack
    // space.
    load_arguments(rdram, ctx, args);
    if (look_up) func = get_function(vram);
    // The open frame belongs to the caller. It is hidden during the call, so that the callee
    // cannot pass stack arguments in a frame it did not open, and put back afterwards for the
    // caller's next call.
    const OpenFrame outer = t_open_frame;
    t_open_frame = {};
    func(rdram, ctx);
    t_open_frame = outer;
}

} // namespace zarn::detail
