// The cartridge bus: ROM reads from the image held in memory, SRAM transfers to the save image,
// overlay switching on ROM reads, and the completion message of every PI DMA.
#include "zarn/cart.hpp"

#include "n64os/error.hpp"
#include "n64os/mesg.hpp"
#include "zarn/rdram.hpp"
#include "zarn/registry.hpp"
#include "zarn/save.hpp"

#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace zarn {

namespace {
// Guards both the image and the read count, and is held for the whole of a ROM read so that the
// image cannot be replaced halfway through the copy.
std::mutex g_rom_mutex;
// Empty until take_rom_image is called; until then rom_read refuses any read of one byte or more.
std::vector<uint8_t> g_rom;
int g_read_count = 0; // under g_rom_mutex

// The first 30 reads are logged whatever their outcome; after that this line is printed only for
// reads that are out of range.
constexpr int kLoggedReads = 30;
constexpr const char* kOutOfRange = "  <<< OUT OF RANGE";

// Addresses the overlay loader is known to use; DMAs there that switch nothing are worth a line.
bool overlay_suspect_dma(uint32_t dram_vram, uint32_t physical) {
    // These are bus addresses, with the cartridge base still included, and both ends of the range
    // belong to it.
    return dram_vram == 0x800E1B90 || dram_vram == 0x8011C900 || (physical >= 0x100D2720 && physical <= 0x1013D1CF);
}

void send_completion(uint32_t reply_queue) {
    // Without a reply queue there is nobody to tell.
    if (reply_queue != 0) n64os::enqueue_external_message(reply_queue, 0, false, true);
}

// Does not return, so do_dma can go straight on to the save image after its check without an else
// branch.
[[noreturn]] void sram_with_wrong_save_type() {
    n64os::show_error_message("Attempted to use SRAM saving with other save type");
    ZARN_FATAL_EXIT("do_dma", 1);
}
} // namespace

// Takes over the caller's buffer without copying it. Spans obtained earlier from rom_image point
// into the former buffer, so the image must be in place before readers take one.
void take_rom_image(std::vector<uint8_t>&& rom) {
    std::lock_guard lock(g_rom_mutex);
    g_rom = std::move(rom);
}

// The lock covers the making of the span, not its use; the span holds good as long as the image is
// not replaced.
std::span<const uint8_t> rom_image() {
    std::lock_guard lock(g_rom_mutex);
    return g_rom;
}

// Copies ROM bytes into RDRAM and returns whether it did. Both the source and the destination
// range are checked before the first byte moves, so a refused read leaves RDRAM as it was.
bool rom_read(uint8_t* rdram, uint32_t dest_vram, uint32_t physical, uint32_t size) {
    std::lock_guard lock(g_rom_mutex);
    const int n = g_read_count++;
    // For an address below the ROM base this wraps to a large number; out_of_range tests for that
    // case separately, so the wrapped offset is printed but never used to read.
    const size_t offset = uint32_t(physical - kRomPhysicalBase);
    // The sum is made in 64 bits. In 32 bits, offset 0x800000 plus size 0xFFFFFFF0 would wrap to
    // 0x7FFFF0 and could pass as inside the image.
    const bool out_of_range = physical < kRomPhysicalBase || uint64_t(offset) + size > g_rom.size();
    if (n < kLoggedReads || out_of_range) {
        std::fprintf(stderr,
                     "[hsk][rom_read#%d] rdram=%p dest=%p ram=0x%llX phys=0x%08X off=0x%zX nbytes=0x%zX rom.size=0x%zX "
                     "rom_base=0x%X%s\n",
                     n, static_cast<void*>(rdram), static_cast<void*>(rdram + rdram_offset(dest_vram)),
                     static_cast<unsigned long long>(dest_vram), physical, offset, size_t(size), g_rom.size(),
                     kRomPhysicalBase, out_of_range ? kOutOfRange : "");
    }
    if (out_of_range) {
        std::fprintf(stderr, "[hsk][rom_read] refusing out-of-range read\n");
        std::fflush(stderr);
        return false;
    }
    if (!rdram_range_valid(dest_vram, size)) {
        std::fprintf(stderr, "[hsk][rom_read] refusing read into 0x%08X+0x%X outside RDRAM\n", dest_vram, size);
        return false;
    }
    if ((physical >= 0x100D2720 && physical <= 0x10144A9F) || dest_vram == 0x800E1B90)
        std::fprintf(stderr, "[ruxo][ovl?] rom_read rom=0x%zX -> ram=0x%08X len=0x%zX\n", offset, dest_vram,
                     size_t(size));
    const uint8_t* src = g_rom.data() + offset;
    const uint32_t dst = rdram_offset(dest_vram);
    // RDRAM holds each 32-bit word in host byte order, so a byte's place within its word is
    // mirrored by the XOR. ROM bytes 80 37 12 40 for address 0 land at indexes 3, 2, 1 and 0, and
    // the word then reads as 0x80371240. The XOR applies to the full address, so an unaligned
    // destination works too.
    for (uint32_t i = 0; i < size; ++i) rdram[(dst + i) ^ 3u] = src[i];
    return true;
}

// Carries out one PI transfer at once, on the caller's thread: direction 0 goes from cartridge to
// RDRAM, anything else the other way. The address picks the device: ROM from its base upwards,
// SRAM from its own base up to the ROM, and nothing below that. The data is in place before the
// completion message is sent.
void do_dma(uint8_t* rdram, uint32_t reply_queue, uint32_t dram_vram, uint32_t physical, uint32_t size,
            uint32_t direction) {
    if (direction == 0) {
        if (physical >= kRomPhysicalBase) {
            rom_read(rdram, dram_vram, physical, size);
            const uint32_t rom_offset = physical - kRomPhysicalBase;
            // An overlay is recognised by the start of the transfer and its destination alone; the
            // size is not compared. Without the switch, lookups by address would still find the
            // functions of the code that was there before.
            if (switch_overlay_on_dma(rom_offset, dram_vram))
                std::fprintf(stderr, "[hsk][ovl] map overlay rom=0x%06X -> 0x%08X\n", rom_offset, dram_vram);
            else if (overlay_suspect_dma(dram_vram, physical))
                std::fprintf(stderr, "[ruxo][ovl?] unmatched DMA rom=0x%06X -> 0x%08X\n", rom_offset, dram_vram);
        } else if (physical < kSramPhysicalBase) {
            std::fprintf(stderr, "[WARN] PI DMA read from unknown region, phys address 0x%08X\n", physical);
        } else {
            // Checked before the save image is touched; with another save type the process ends
            // here.
            if (!save_sram_enabled()) sram_with_wrong_save_type();
            save_image_dma_read(rdram, dram_vram, physical - kSramPhysicalBase, size);
        }
    } else {
        if (physical >= kRomPhysicalBase) throw std::runtime_error("ROM DMA write unimplemented");
        if (physical < kSramPhysicalBase) {
            std::fprintf(stderr, "[WARN] PI DMA write to unknown region, phys address 0x%08X\n", physical);
        } else {
            if (!save_sram_enabled()) sram_with_wrong_save_type();
            save_image_dma_write(rdram, dram_vram, physical - kSramPhysicalBase, size);
        }
    }
    // Also after a refused transfer: the game would otherwise wait for ever.
    send_completion(reply_queue);
}

// Writes the cartridge handle into RDRAM at a fixed address and returns that address, so repeated
// calls give the same handle.
void os_cart_rom_init(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u8(rdram, kCartHandleVram + os_pi_handle::type, 0);
    rdram_write_u8(rdram, kCartHandleVram + os_pi_handle::domain, 0);
    // The uncached segment address of the cartridge; os_epi_start_dma masks it down to physical
    // 0x10000000.
    rdram_write_u32(rdram, kCartHandleVram + os_pi_handle::base, 0xB0000000u);
    set_result_u32(ctx, kCartHandleVram);
}

void os_epi_start_dma(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t handle = arg_u32(rdram, ctx, 0);
    const uint32_t request = arg_u32(rdram, ctx, 1);
    const uint32_t direction = arg_u32(rdram, ctx, 2);
    // Device address and handle base are joined with OR, then the segment bits are cut off:
    // 0x000D2720 with base 0xB0000000 gives 0xB00D2720, and the mask leaves 0x100D2720. A device
    // address that already contains the base gives the same result.
    const uint32_t physical =
        (rdram_read_u32(rdram, request + os_io_mesg::dev_addr) | rdram_read_u32(rdram, handle + os_pi_handle::base)) &
        0x1FFFFFFFu;
    do_dma(rdram, rdram_read_u32(rdram, request + os_io_mesg::reply_queue),
           rdram_read_u32(rdram, request + os_io_mesg::dram_addr), physical,
           rdram_read_u32(rdram, request + os_io_mesg::size), direction);
    // By now the transfer is over, as do_dma does not run in the background.
    set_result_u32(ctx, 0);
}

} // namespace zarn
