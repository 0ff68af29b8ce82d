// The input as a motion: two bytes of still frame and flags, its eight events, then its file
// (header word and keyframes) in the archive. The motion is streamed into slot 0 and played
// frame by frame, then positioned at the still frame. Every cartridge read must land inside
// the slot's buffer, the guard bytes after the buffer must stay, and the read pointer must stay
// inside the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../game_fuzz.hpp"
#include "../main_segment.hpp"
#include "main/game/core.hpp"
#include "translated/asset_archive.hpp"
#include "zarn/cart.hpp"
#include "zarn/rdram.hpp"
#include "zarn/registry.hpp"

namespace {

using namespace game;
namespace ms = game::motion_slot;
namespace ar = translated::archive;

constexpr uint32_t kWords = 0x80400000, kHeaders = 0x80410000, kBuffer = 0x80430000;
constexpr uint32_t kAssetTable = 0x80440000, kAssetSizes = 0x80450000, kPlace = 0x80460000;
using game_fuzz::kGuard;
using game_fuzz::kGuardBytes;
using game_fuzz::run;
constexpr uint32_t kMaxFile = 0x7000, kMaxFrames = 12;

void fail() { std::abort(); }

void dma(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t req = gpr_u32(ctx, reg::a1);
    const uint32_t dev = rdram_read_u32(rdram, req + io_mesg::dev_addr),
                   ram = rdram_read_u32(rdram, req + io_mesg::dram_addr);
    const uint32_t size = rdram_read_u32(rdram, req + io_mesg::size);
    if (ram < kBuffer || uint64_t(ram) + size > kBuffer + kMotionBufferBytes) fail();
    zarn::rom_read(rdram, ram, zarn::kRomPhysicalBase + dev, size);
    set_result_u32(ctx, 0);
}
// Nothing is ever waiting: a blocking receive has its message, a polling one finds none.
void recv(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, gpr_u32(ctx, reg::a2) != 0 ? 0 : uint32_t(-1)); }
void nothing(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }

void put_f64(uint8_t* rdram, uint32_t at, double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    rdram_write_u64(rdram, at, b);
}

void set_up_once() {
    game_fuzz::register_main_segment();
    zarn::register_function_at(os::osEPiStartDma, dma);
    zarn::register_function_at(os::osRecvMesg, recv);
    zarn::register_function_at(os::osInvalDCache, nothing);
    for (const uint32_t a :
         {game::sfx_play_for_wrestler, game::wrestler_voice_id, game::rope_contact_set, game::rope_move})
        zarn::register_function_at(a, nothing);
    zarn::take_rom_image(std::vector<uint8_t>(ar::kDataBase + kMaxFile));
}

// The game's constants, the slot's bone nodes and the tables' words, on fresh memory.
void set_up(uint8_t* rdram) {
    const std::pair<uint32_t, double> constants[] = {{0x800402C0, 180.0},
                                                     {0x800402C8, 360.0},
                                                     {0x800402D0, -180.0},
                                                     {0x800402D8, 360.0},
                                                     {game::data::motion_angle_step, 360.0 / 1024},
                                                     {0x800402E8, 360.0 / 4096},
                                                     {0x800402F8, 100.0},
                                                     {0x80040308, 0.5},
                                                     {0x80040318, 0.34}};
    for (const auto& [at, v] : constants) put_f64(rdram, at, v);
    rdram_write_f32(rdram, game::data::deg_to_rad, 3.14159265f / 180);
    rdram_write_f32(rdram, 0x8002DFF4, 0.5f);
    for (uint32_t f = 0; f < 5; ++f) rdram_write_f32(rdram, 0x8002DFE0 + 4 * f, 0.5f);
    for (uint32_t k = 1; k <= kPartRecords; ++k) {
        rdram_write_u8(rdram, 0x8002DF70 + 2 * k, uint8_t(k));
        rdram_write_u8(rdram, 0x8002DF99 + k - 1, uint8_t(k));
        rdram_write_u8(rdram, 0x8002DFAC + k, k == 2 || k == 3 ? uint8_t(k - 1) : 0);
    }
    for (uint32_t k = 0; k < kBoneParts; ++k) {
        const uint32_t n = slot_node(0, k);
        rdram_write_u32(rdram, n + scene_node::parent, k == 0 ? 0 : slot_node(0, 0));
        rdram_write_u32(rdram, n + scene_node::child, k == 0 ? slot_node(0, 1) : 0);
        rdram_write_u32(rdram, n + scene_node::sibling, k == 0 || k + 1 == kBoneParts ? 0 : slot_node(0, k + 1));
    }
    for (uint32_t i = 0; i < 4; ++i) rdram_write_f32(rdram, motion_slot_at(0) + ms::scale + 20 * i, 1.0f);
    rdram_write_u32(rdram, game::data::motion_header_words_ptr, kWords);
    rdram_write_u32(rdram, game::data::motion_headers_ptr, kHeaders);
    rdram_write_u32(rdram, game::data::motion_buffers, kBuffer);
    rdram_write_u32(rdram, game::data::asset_offsets_ptr, kAssetTable);
    rdram_write_u32(rdram, game::data::asset_sizes_ptr, kAssetSizes);
    rdram_write_u16(rdram, game::data::motion_sounds_on, 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (set_up_once(), true);
    uint8_t* rdram = game_fuzz::fresh_rdram();
    if (!ready || rdram == nullptr || size < 18 || size > 18 + kMaxFile) return 0;
    RegisterContext ctx = game_fuzz::fresh_context();
    set_up(rdram);
    const int32_t still = int8_t(data[0]);
    const uint32_t flags = data[1];
    const uint32_t file = uint32_t(size - 18);

    // The file is motion 0 of the archive; its header word as the table caches it. The ROM image
    // taken once is rewritten in place (a fresh 300 KB image per input would be most of the work),
    // the bytes past this file cleared of the last one's.
    uint8_t* const rom = const_cast<uint8_t*>(zarn::rom_image().data()) + ar::kDataBase;
    std::memcpy(rom, data + 18, file);
    std::memset(rom + file, 0, kMaxFile - file);
    rdram_write_u32(rdram, kAssetTable + 4 * (kMotionFirst - 1), 0);
    rdram_write_u32(rdram, kAssetTable + 4 * kMotionFirst, file);
    rdram_write_u32(rdram, kAssetSizes + 4 * (kMotionFirst - 1), file);
    uint32_t word = 0;
    for (uint32_t i = 0; i < 4 && i < file; ++i) word |= uint32_t(data[18 + i]) << (24 - 8 * i);
    rdram_write_u32(rdram, kWords, file >= 4 ? word : 0);
    for (uint32_t i = 0; i < 16; ++i) rdram_write_u8(rdram, kHeaders + 16 + i, data[2 + i]);

    const uint32_t slot = motion_slot_at(0);
    rdram_write_u8(rdram, slot + ms::fresh, 1);
    rdram_write_u8(rdram, slot + ms::reuse, 0);
    for (const uint32_t f : {ms::data, ms::playing, ms::last_frame}) rdram_write_u16(rdram, slot + f, 0xFFFF);
    for (uint32_t i = 0; i < kGuardBytes; ++i) rdram_write_u8(rdram, kBuffer + kMotionBufferBytes + i, kGuard);
    for (uint32_t i = 0; i < 16; ++i) rdram_write_u32(rdram, kPlace + 4 * i, 0);

    auto check = [&] {
        const uint32_t read = rdram_read_u32(rdram, slot + ms::read);
        if (read < kBuffer || read > kBuffer + kMotionBufferBytes) fail();
        for (uint32_t i = 0; i < kGuardBytes; ++i)
            if (rdram_read_u8(rdram, kBuffer + kMotionBufferBytes + i) != kGuard) fail();
    };
    const uint32_t frames = word & 0xFFFFu;
    const uint32_t played = frames < kMaxFrames ? frames + 1 : kMaxFrames;
    for (uint32_t f = 0; f < played; ++f) {
        // motion_update's look and flags travel in the stack words.
        run(rdram, &ctx, motion_update, {0, kMotionFirst, f, kPlace, 0, flags});
        check();
    }
    run(rdram, &ctx, motion_slot_set_frame, {0, kMotionFirst, uint32_t(still)});
    check();
    run(rdram, &ctx, motion_apply_keyframe, {0});
    check();
    return 0;
}
