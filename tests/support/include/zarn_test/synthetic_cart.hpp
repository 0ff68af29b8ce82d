// A cartridge image of our own making with the layout the game's boot expects: header, the boot
// segment at ROM 0x1000 with the main segment's data words the boot and overlay code read (the
// two overlay descriptors, the start switch, the video modes), the two overlays' images at the ROM
// offsets of their sections, and the asset archive (file data from 0x4AD00, offset table at
// 0xC7B578) with plain and LZSS-packed files.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "zarn_test/rom_builder.hpp"

namespace zarn_test {

struct CartFile {
    std::vector<uint8_t> rom_bytes; // as stored: packed files carry their size header
    bool compressed = false;
    std::vector<uint8_t> contents; // what loading it gives

    static CartFile plain(std::vector<uint8_t> data);
    static CartFile packed(std::vector<uint8_t> data);
    // Stored bytes of our choosing under the compressed flag (damaged streams).
    static CartFile raw_packed(std::vector<uint8_t> stored);
};

// The two overlays, as the main segment's descriptors name them.
enum class Overlay { Frontend, Match };

// Where an overlay lies: its image (text, then data) is copied from ROM to kOverlayVram on, and its
// bss follows the data. Game addresses; each end is exclusive.
struct OverlayLayout {
    uint32_t rom;      // ROM offset of the image
    uint32_t text_end; // text from kOverlayVram
    uint32_t data_end; // data from text_end; the image ends here
    uint32_t bss_end;  // bss from data_end
    uint32_t rom_end() const;
};

class SyntheticCart {
public:
    static constexpr uint32_t kRomSize = 0x1000000;
    static constexpr uint32_t kOverlayVram = 0x80088000;
    static constexpr uint32_t kFrontendRom = 0xF1AF80, kMatchRom = 0xF6D170;
    // The overlays' code as their sections give it; their data follows in the image.
    static constexpr uint32_t kFrontendBytes = 0x3A2C0, kMatchBytes = 0x60360;
    // First words of the two overlays' images, to tell which one is loaded.
    static constexpr uint32_t kFrontendMark = 0x46524E54, kMatchMark = 0x4D544348;
    // The graphics set-up table (160 bytes before the archive's data): segment 1 of every display
    // list, the viewport of the 480 x 240 framebuffers at +0x00 (scale and translation in quarter
    // pixels, depth 0x1FF), with a display list of its own at +0x10: that viewport (without one
    // the 3-D draws nothing), the scissor of the framebuffers (as a game sets its own: the RDP
    // keeps whatever scissor it had before), a pipe sync and the end.
    static constexpr uint32_t kSetupTableRom = 0x4AC60;
    static constexpr uint32_t kSetupTable[14] = {960u << 16 | 480u, 0x1FFu << 16,
                                                 960u << 16 | 480u, 0x1FFu << 16,
                                                 0x03800010u,       0x01000000u,
                                                 0xED000000u,       (480u * 4) << 12 | (240u * 4),
                                                 0xE7000000u,       0,
                                                 0xB8000000u,       0};
    // The audio heap (0x80100000, 0x43000 bytes, set up at boot and kept) and the three 480 x 240
    // 16-bit framebuffers in the room between it and the set-up table: a framebuffer over the
    // heap would have the renderer's write-back of every frame overwrite the audio library's
    // records.
    static constexpr uint32_t kAudioHeap = 0x80100000;
    static constexpr uint32_t kFramebuffers[3] = {0x80143000, 0x8017B400, 0x801B3800};
    static constexpr uint32_t kDataBase = 0x4AD00, kTableRom = 0xC7B578, kFileCount = 9357;
    // The overlays' default layouts: the front end's data ends where its first bss word
    // (0x800DA1F0) lies and its records reach 0x800F6ED4; the match's data ends below its first
    // bss word (0x800EC2C0) and its records (the shared move table at 0x800FAD08 among them) may
    // use all the room up to the audio heap. The front end's image ends where the match's
    // starts in ROM.
    static constexpr OverlayLayout kFrontendLayout = {kFrontendRom, kOverlayVram + kFrontendBytes, 0x800DA1F0,
                                                      0x800F6EE0};
    static constexpr OverlayLayout kMatchLayout = {kMatchRom, kOverlayVram + kMatchBytes, 0x800EC2C0, kAudioHeap};

    // The default files: a plain text, packed game-like data, a packed run of zeros, a short
    // plain file and a packed file of size 0; every later file is empty but the match's finish
    // names (archive file 4894, at files()[4893]; zarn_test/match_data.hpp). The main segment's
    // data carries the audio library's constants and the audio microcode's data image, so the whole
    // game boots on it; the match overlay holds our own data at the addresses its code reads
    // (zarn_test/match_data.hpp).
    SyntheticCart();

    SyntheticCart& files(std::vector<CartFile> files);
    const std::vector<CartFile>& files() const { return files_; }
    // Archive file `index` (0-based, below kFileCount; std::out_of_range otherwise), the files
    // before it kept or, where there were none, empty.
    SyntheticCart& file(uint32_t index, CartFile f);

    // The overlay's layout, and its bss end as a cartridge setting: from its data end to the
    // framebuffers at most (std::out_of_range otherwise).
    const OverlayLayout& layout(Overlay o) const { return layouts_[index(o)]; }
    SyntheticCart& overlay_bss_end(Overlay o, uint32_t end);
    // The nine words of the overlay's descriptor, as the main segment's data holds them.
    std::array<uint32_t, 9> descriptor(Overlay o) const;
    // Words and bytes of an overlay's image (its text or data) at their game addresses;
    // std::out_of_range for anything outside the image (the bss has no ROM bytes).
    SyntheticCart& overlay_word(Overlay o, uint32_t vram, uint32_t value);
    SyntheticCart& overlay_words(Overlay o, uint32_t vram, std::span<const uint32_t> values);
    SyntheticCart& overlay_bytes(Overlay o, uint32_t vram, std::span<const uint8_t> bytes);
    // A word of the main segment's data at its game address.
    SyntheticCart& main_word(uint32_t vram, uint32_t value);
    // Bytes at a ROM offset outside the laid-out parts (sound banks, sequences).
    SyntheticCart& rom_bytes(uint32_t rom_offset, std::vector<uint8_t> bytes);
    // Replaces table entry i (0-based) after the layout, to damage it.
    SyntheticCart& table_entry(uint32_t index, uint32_t value);

    // ROM offset of a game address inside the boot segment.
    static uint32_t boot_rom_offset(uint32_t vram) { return vram - 0x80000400u + 0x1000u; }
    // Table entry i as laid out (before any replacement).
    uint32_t laid_out_entry(uint32_t index) const;

    RomBuilder builder() const;
    std::vector<uint8_t> native() const { return builder().native(); }
    uint64_t digest() const { return builder().digest(); }

private:
    static size_t index(Overlay o) { return o == Overlay::Frontend ? 0 : 1; }

    std::vector<CartFile> files_;
    std::array<OverlayLayout, 2> layouts_ = {kFrontendLayout, kMatchLayout};
    std::array<std::map<uint32_t, uint8_t>, 2> overlay_bytes_; // by game address
    std::map<uint32_t, uint32_t> main_words_;
    std::map<uint32_t, std::vector<uint8_t>> rom_bytes_;
    std::map<uint32_t, uint32_t> entry_overrides_;
};

} // namespace zarn_test
