// The blocking ROM copy in peripheral DMA requests of at most 0x2000 bytes, the two overlays'
// load and run at 0x80088000, and the SRAM's peripheral handle.
#include "../sdk/sdk.hpp"
#include "core.hpp"

using namespace game;

namespace {
constexpr uint32_t kMaxChunk = 0x2000;
constexpr uint32_t kSramBase = 0xA8000000;

// The nine descriptor words as the caller passed them (a0..a3, then sp+0x10..sp+0x20).
struct Desc {
    uint32_t w[overlay_desc::kWords];
    uint32_t word(uint32_t offset) const { return w[offset / 4]; }
};
Desc read_desc(const uint8_t* rdram, const RegisterContext* ctx) {
    Desc d{};
    for (unsigned i = 0; i < overlay_desc::kWords; ++i) d.w[i] = arg_u32(rdram, ctx, i);
    return d;
}
} // namespace

// (ROM offset, RAM address, signed size)
void game::rom_copy::body(uint8_t* rdram, RegisterContext* ctx) {
    uint32_t rom = gpr_u32(ctx, reg::a0);
    uint32_t ram = gpr_u32(ctx, reg::a1);
    int32_t size = gpr_s32(ctx, reg::a2);
    StackFrame frame(ctx, 0x20);
    call(rdram, ctx, os::osInvalDCache, {ram, uint32_t(size)});
    if (size <= 0) return;
    do {
        const uint32_t chunk = uint32_t(size) < kMaxChunk + 1 ? uint32_t(size) : kMaxChunk;
        rdram_write_u32(rdram, data::rom_io_mesg + io_mesg::reply_queue, data::dma_reply_queue);
        rdram_write_u8(rdram, data::rom_io_mesg + io_mesg::priority, 0);
        rdram_write_u32(rdram, data::rom_io_mesg + io_mesg::dev_addr, rom);
        rdram_write_u32(rdram, data::rom_io_mesg + io_mesg::dram_addr, ram);
        rdram_write_u32(rdram, data::rom_io_mesg + io_mesg::size, chunk);
        do {
            call(rdram, ctx, os::osEPiStartDma, {rdram_read_u32(rdram, data::cart_handle_ptr), data::rom_io_mesg, 0});
        } while (result(ctx) != 0);
        call(rdram, ctx, os::osRecvMesg, {data::dma_reply_queue, 0, uint32_t(os::kBlock)});
        size -= int32_t(chunk);
        rom += chunk;
        ram += chunk;
    } while (size > 0);
}

// (overlay_desc by value)
void game::overlay_load::body(uint8_t* rdram, RegisterContext* ctx) {
    const Desc d = read_desc(rdram, ctx);
    using namespace overlay_desc;
    StackFrame frame(ctx, 0x20);
    call(rdram, ctx, os::osInvalICache, {d.word(text_start), d.word(text_end) - d.word(text_start)});
    call(rdram, ctx, os::osInvalDCache, {d.word(data_start), d.word(data_end) - d.word(data_start)});
    call(rdram, ctx, rom_copy, {d.word(rom_start), d.word(ram), d.word(rom_end) - d.word(rom_start)});
    call(rdram, ctx, sdk::os_bzero, {d.word(bss_start), d.word(bss_end) - d.word(bss_start)});
}

// (overlay_desc by value): the loaded overlay's entry, a0..a3 still the first words.
void game::overlay_run::body(uint8_t* rdram, RegisterContext* ctx) {
    // The argument words go to their home slots, as the console code keeps them.
    const uint32_t sp = gpr_u32(ctx, reg::sp);
    for (unsigned i = 0; i < 4; ++i) rdram_write_u32(rdram, sp + 4 * i, gpr_u32(ctx, reg::a0 + i));
    StackFrame frame(ctx, 0x18);
    call(rdram, ctx, kOverlayVram); // the entry of whichever overlay is loaded
}

// -> the SRAM handle, built and linked once
void game::sram_handle_init::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t h = data::sram_handle;
    if (rdram_read_u32(rdram, h + pi_handle::base) == kSramBase) {
        set_result_u32(ctx, h);
        return;
    }
    StackFrame frame(ctx, 0x20);
    rdram_write_u8(rdram, h + pi_handle::type, 3);
    rdram_write_u32(rdram, h + pi_handle::base, kSramBase);
    rdram_write_u8(rdram, h + pi_handle::latency, 5);
    rdram_write_u8(rdram, h + pi_handle::pulse, 12);
    rdram_write_u8(rdram, h + pi_handle::page_size, 13);
    rdram_write_u8(rdram, h + pi_handle::release, 2);
    rdram_write_u8(rdram, h + pi_handle::domain, 1);
    call(rdram, ctx, sdk::os_bzero, {h + pi_handle::transfer_info, pi_handle::kTransferInfoBytes});
    call(rdram, ctx, os::osDisableInt);
    const uint32_t saved = result(ctx);
    rdram_write_u32(rdram, h + pi_handle::next, rdram_read_u32(rdram, sdk::data::pi_handle_list));
    rdram_write_u32(rdram, sdk::data::pi_handle_list, h);
    call(rdram, ctx, os::osRestoreInt, {saved});
    set_result_u32(ctx, h);
}
