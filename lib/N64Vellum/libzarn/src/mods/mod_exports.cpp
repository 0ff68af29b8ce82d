/*
 * Implements the functions that mods call from game code to reach the host: heap memory, config
 * options, versions, save files and paths. Arguments come from the registers of the calling
 * context, and results go back in v0, in floating-point register 0 or through pointers the mod
 * passed. Strings cross the border as copies, read out of game memory or written into a block of
 * the mod heap. That heap is shared by the mods, and init_mod_heap has to run before an allocation
 * can succeed.
 */
#include "zarn/mods/mod_exports.hpp"

#include <cstdio>
#include <filesystem>

#include "zarn/mod_runtime.hpp"
#include "zarn/mods/mod_context.hpp"
#include "zarn/mods/mods.hpp"
#include "zarn/rdram.hpp"
#include "zarn/rdram_heap.hpp"
#include "zarn/registry.hpp"
#include "zarn/save.hpp"

namespace zarn::mods {
namespace {

// An offset from the start of rdram, not a game address: the heap runs from its start offset up to
// 512 MiB.
constexpr uint32_t kHeapEnd = 0x20000000u;

// While this is null, allocations yield null and frees do nothing.
void* g_heap = nullptr;
uint32_t g_heap_offset = 0;

uint32_t arg(const RegisterContext* ctx, unsigned r) { return gpr_u32(ctx, r); }

// A null result for a size of zero is not reported, since no memory was needed.
void* mod_alloc(uint8_t* rdram, uint32_t size) {
    void* block = g_heap != nullptr ? rdram_heap_alloc(g_heap, size) : nullptr;
    if (block == nullptr && size != 0) std::printf("zarn_alloc: no room in the mod heap for 0x%X bytes\n", size);
    (void)rdram;
    return block;
}

// Null maps to 0 so that game code sees its own null pointer rather than kRdramBase.
uint32_t game_address(const uint8_t* rdram, const void* block) {
    return block == nullptr ? 0 : uint32_t(static_cast<const uint8_t*>(block) - rdram) + kRdramBase;
}

// Undoes game_address, so a nonzero vram must be an address that an allocation here handed out.
void mod_free(uint8_t* rdram, uint32_t vram) {
    if (vram == 0 || g_heap == nullptr) return;
    rdram_heap_free(g_heap, rdram + (vram - kRdramBase));
}

void zarn_alloc(uint8_t* rdram, RegisterContext* ctx) {
    set_gpr_u32(ctx, reg::v0, game_address(rdram, mod_alloc(rdram, arg(ctx, reg::a0))));
}
void zarn_free(uint8_t* rdram, RegisterContext* ctx) { mod_free(rdram, arg(ctx, reg::a0)); }

// The result is a new block in the mod heap that the mod has to free, or 0 if it could not be
// made.
uint32_t path_string(uint8_t* rdram, const std::filesystem::path& path) {
    // A working folder that is gone leaves the path as it is rather than throwing into the game.
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return new_mod_string(rdram, (error ? path : full).string());
}

zarn::config::ConfigValue option_value(uint64_t mod_index, uint8_t* rdram, const RegisterContext* ctx) {
    return get_mod_config_value(mod_index, read_mod_string(rdram, arg(ctx, reg::a0)));
}

// The value holds one type at a time, so at most one branch applies; an option of another type,
// such as a string, gives 0.
void zarn_get_config_u32(uint8_t* rdram, RegisterContext* ctx, uint64_t mod_index) {
    const auto value = option_value(mod_index, rdram, ctx);
    uint32_t result = 0;
    if (auto* u = std::get_if<uint32_t>(&value)) result = *u;
    // The cast goes through int32_t to keep negative numbers: 2.9 becomes 2, -1.0 becomes
    // 0xFFFFFFFF, and 3000000000.0 stops at 0x7FFFFFFF.
    if (auto* d = std::get_if<double>(&value)) {
        // Out of range a cast is undefined; saturate instead.
        result = *d >= 2147483647.0 ? 0x7FFFFFFFu : *d <= -2147483648.0 ? 0x80000000u : uint32_t(int32_t(*d));
        if (*d != *d) result = 0;
    }
    if (auto* b = std::get_if<bool>(&value)) result = *b ? 1 : 0;
    set_gpr_u32(ctx, reg::v0, result);
}

void zarn_get_config_double(uint8_t* rdram, RegisterContext* ctx, uint64_t mod_index) {
    const auto value = option_value(mod_index, rdram, ctx);
    double result = 0.0;
    if (auto* u = std::get_if<uint32_t>(&value)) result = double(*u);
    if (auto* d = std::get_if<double>(&value)) result = *d;
    if (auto* b = std::get_if<bool>(&value)) result = *b ? 1.0 : 0.0;
    set_fpr_f64(ctx, 0, result);
}

// An option that is not a string gives 0, which a mod can tell from an empty string, as that still
// gets a block with its terminator.
void zarn_get_config_string(uint8_t* rdram, RegisterContext* ctx, uint64_t mod_index) {
    const auto value = option_value(mod_index, rdram, ctx);
    const auto* text = std::get_if<std::string>(&value);
    set_gpr_u32(ctx, reg::v0, text != nullptr ? new_mod_string(rdram, *text) : 0);
}

// Same release path as zarn_free, because config strings live in the same heap.
void zarn_free_config_string(uint8_t* rdram, RegisterContext* ctx) { mod_free(rdram, arg(ctx, reg::a0)); }

void zarn_get_mod_version(uint8_t* rdram, RegisterContext* ctx, uint64_t mod_index) {
    const Version v = get_mod_version(mod_index);
    rdram_write_u32(rdram, arg(ctx, reg::a0), v.major);
    rdram_write_u32(rdram, arg(ctx, reg::a1), v.minor);
    rdram_write_u32(rdram, arg(ctx, reg::a2), v.patch);
}

// The mod gets no result in a register; a refusal shows up just in the printed line.
void zarn_change_save_file(uint8_t* rdram, RegisterContext* ctx, uint64_t mod_index) {
    const std::string name = read_mod_string(rdram, arg(ctx, reg::a0));
    const std::string mod_id = get_mod_id(mod_index);
    // A name with a separator, a colon or ".." is refused there and the file stays the same.
    if (!swap_save_file(mod_id, name))
        std::printf("zarn_change_save_file: refused the save name \"%s\"\n", name.c_str());
}

void zarn_get_save_file_path(uint8_t* rdram, RegisterContext* ctx) {
    set_gpr_u32(ctx, reg::v0, path_string(rdram, save_file_path()));
}
void zarn_get_mod_folder_path(uint8_t* rdram, RegisterContext* ctx) {
    set_gpr_u32(ctx, reg::v0, path_string(rdram, get_mods_folder_path()));
}
void zarn_get_mod_file_path(uint8_t* rdram, RegisterContext* ctx, uint64_t mod_index) {
    set_gpr_u32(ctx, reg::v0, path_string(rdram, get_mod_file_path(mod_index)));
}
void zarn_is_dependency_met(uint8_t* rdram, RegisterContext* ctx, uint64_t mod_index) {
    set_gpr_u32(ctx, reg::v0, uint32_t(get_dependency_status(mod_index, read_mod_string(rdram, arg(ctx, reg::a0)))));
}

} // namespace

std::string read_mod_string(const uint8_t* rdram, uint32_t vram) {
    std::string out;
    for (uint32_t i = 0; i < kMaxModStringLength; ++i) {
        // Bytes are stored reversed within each 4-byte word, so the XOR with 3 maps game bytes 0,
        // 1, 2, 3 to host bytes 3, 2, 1, 0.
        const uint8_t c = rdram[((vram + i) ^ 3) - kRdramBase];
        if (c == 0) break;
        out.push_back(char(c));
    }
    return out;
}

uint32_t new_mod_string(uint8_t* rdram, const std::string& text) {
    // The limit leaves room for the terminator, so read_mod_string can read back whatever is
    // written here in full.
    if (text.size() >= kMaxModStringLength) return 0;
    const auto length = uint32_t(text.size());
    // Rounds up to a multiple of 16 with the terminator included: length 15 takes 16 bytes, length
    // 16 takes 32. The slack also matters for the swapped writes, where the terminator of a
    // 4-character string lands on byte 7.
    void* block = mod_alloc(rdram, (length & ~15u) + 16);
    if (block == nullptr) return 0;
    const uint32_t vram = game_address(rdram, block);
    for (uint32_t i = 0; i <= length; ++i) rdram[((vram + i) ^ 3) - kRdramBase] = i < length ? uint8_t(text[i]) : 0;
    return vram;
}

uint32_t mod_heap_offset() { return g_heap_offset; }

void register_heap_exports() {
    register_mod_export("zarn_alloc", zarn_alloc);
    register_mod_export("zarn_free", zarn_free);
}

// Functions registered with an index receive the calling mod's index, which they need to find its
// options, version, id or path; the others give the same answer whichever mod calls.
void register_config_exports() {
    register_mod_export_with_index("zarn_get_config_u32", zarn_get_config_u32);
    register_mod_export_with_index("zarn_get_config_double", zarn_get_config_double);
    register_mod_export_with_index("zarn_get_config_string", zarn_get_config_string);
    register_mod_export_with_index("zarn_get_mod_version", zarn_get_mod_version);
    register_mod_export_with_index("zarn_change_save_file", zarn_change_save_file);
    register_mod_export_with_index("zarn_get_mod_file_path", zarn_get_mod_file_path);
    register_mod_export_with_index("zarn_is_dependency_met", zarn_is_dependency_met);
    register_mod_export("zarn_free_config_string", zarn_free_config_string);
    register_mod_export("zarn_get_save_file_path", zarn_get_save_file_path);
    register_mod_export("zarn_get_mod_folder_path", zarn_get_mod_folder_path);
}

void init_mod_heap(uint8_t* rdram, uint32_t vram) {
    // Rounds the start up to 16 bytes before making it an offset, so an address ending in 0x01
    // moves to 0x10 and one already aligned stays put.
    const uint32_t offset = ((vram + 15u) & ~15u) - kRdramBase;
    std::printf("Initializing zarn heap at offset 0x%08X with size 0x%08X\n", offset, kHeapEnd - offset);
    g_heap_offset = offset;
    // The check comes before the subtraction is used as a size, since an offset past the end would
    // wrap to a huge one; the heap then stays null.
    g_heap = offset < kHeapEnd ? rdram_heap_init(rdram + offset, kHeapEnd - offset) : nullptr;
}

} // namespace zarn::mods
