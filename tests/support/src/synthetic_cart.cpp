#include "zarn_test/synthetic_cart.hpp"

#include <cstring>

#include "zarn_test/lzss_encoder.hpp"

namespace zarn_test {

namespace {
constexpr uint32_t kDescFirst = 0x8003EEC0, kDescSecond = 0x8003EEE4;
constexpr uint32_t kStartSwitch = 0x8002DE30, kHeapRover = 0x8002DE34, kFirstSwap = 0x8002DE4C;
constexpr uint32_t kSeed = 0x8003EF60, kViModes = 0x8003EF90, kViModeSize = 80;
// Graphics: the first-call and one-shot clear flags (halfwords, high halves of their words), the
// framebuffer ring, the two video modes the set-up copies, and the set-up table in ROM.
constexpr uint32_t kGfxFirstCall = 0x8002DE64, kClearOnce = 0x8002DE6C, kRing = 0x8002DE50;
constexpr uint32_t kGfxModeNtsc = 0x8003FCB0, kGfxModeOther = 0x8003FD00;

// An NTSC, 320-wide, 16-bit mode record, as the VI layer reads it; our values.
constexpr uint32_t kNtscMode[20] = {
    0x02000000u, 0x311Eu, 320u, 0x03E52239u, 0x20Du, 0xC15u, 0x0C150C15u, 0x006C02ECu, 0x200u, 0u,
    0x280u, 0x400u, 0x002501FFu, 0x000E0204u, 2u, 0x280u, 0x400u, 0x002501FFu, 0x000E0204u, 2u,
};

std::vector<uint8_t> game_like(size_t n) {
    // Runs, a small alphabet and repeated 16-byte records, as textures and models have.
    std::vector<uint8_t> d(n);
    uint32_t x = 0x1234567u;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        const size_t block = (i / 256) % 3;
        if (block == 0) d[i] = uint8_t(i / 32);
        else if (block == 1) d[i] = uint8_t("\x10\x20\x30\x40"[(x >> 16) & 3]);
        else d[i] = uint8_t(i % 16 < 4 ? 0x80 : (x >> 24));
    }
    return d;
}

void desc(RomBuilder& rom, uint32_t at, uint32_t rom_start, uint32_t bytes) {
    const uint32_t ram = SyntheticCart::kOverlayVram;
    const uint32_t words[9] = {rom_start, rom_start + bytes, ram, ram, ram + bytes / 2, ram + bytes / 2,
                               ram + bytes, ram + bytes, ram + bytes + SyntheticCart::kOverlayBssBytes};
    rom.words(SyntheticCart::boot_rom_offset(at), words);
}
} // namespace

CartFile CartFile::plain(std::vector<uint8_t> data) {
    // Files start at even offsets (bit 0 of an entry is the packed flag): a plain file of odd
    // size carries the pad byte as its last.
    if (data.size() % 2) data.push_back(0);
    return {data, false, data};
}
CartFile CartFile::packed(std::vector<uint8_t> data) { return {lzss_pack(data), true, data}; }
CartFile CartFile::raw_packed(std::vector<uint8_t> stored) { return {std::move(stored), true, {}}; }

SyntheticCart::SyntheticCart() {
    const char text[] = "KORVALIS 64 SYNTHETIC ARCHIVE: FILE ONE, STORED PLAIN.";
    files_.push_back(CartFile::plain(std::vector<uint8_t>(text, text + sizeof text - 1)));
    files_.push_back(CartFile::packed(game_like(6000)));
    files_.push_back(CartFile::packed(std::vector<uint8_t>(1000, 0)));
    files_.push_back(CartFile::plain({1, 2, 3, 4, 5, 6, 7}));
    files_.push_back(CartFile::packed({}));
}

SyntheticCart& SyntheticCart::files(std::vector<CartFile> files) {
    files_ = std::move(files);
    return *this;
}

SyntheticCart& SyntheticCart::rom_bytes(uint32_t rom_offset, std::vector<uint8_t> bytes) {
    rom_bytes_[rom_offset] = std::move(bytes);
    return *this;
}

SyntheticCart& SyntheticCart::main_word(uint32_t vram, uint32_t value) {
    main_words_[vram] = value;
    return *this;
}

SyntheticCart& SyntheticCart::table_entry(uint32_t index, uint32_t value) {
    entry_overrides_[index] = value;
    return *this;
}

uint32_t SyntheticCart::laid_out_entry(uint32_t index) const {
    uint32_t at = 0;
    for (uint32_t i = 0; i < files_.size(); ++i) {
        if (i == index) return at | (files_[i].compressed ? 1u : 0u);
        at += (uint32_t(files_[i].rom_bytes.size()) + 1u) & ~1u;
    }
    return at;
}

RomBuilder SyntheticCart::builder() const {
    RomBuilder rom("KORVALIS 64 SYNTH");
    rom.size(kRomSize);
    // The boot segment's first words: the entry is translated, the bytes only mark the image.
    rom.word(0x1000, 0x3C1D8005);

    desc(rom, kDescFirst, kFrontendRom, kFrontendBytes);
    desc(rom, kDescSecond, kMatchRom, kMatchBytes);
    std::map<uint32_t, uint32_t> words = {
        {kStartSwitch, 0}, {kHeapRover, 0}, {kFirstSwap, 1}, {kSeed, 0x0BADC0DE},
        {kGfxFirstCall, 0x00010000}, {kClearOnce, 0x00010000},
        {kRing, kFramebuffers[0]}, {kRing + 4, kFramebuffers[1]}, {kRing + 8, kFramebuffers[2]},
    };
    for (const auto& [vram, value] : main_words_) words[vram] = value;
    for (const auto& [vram, value] : words) rom.word(boot_rom_offset(vram), value);
    for (uint32_t mode : {2u, 30u}) rom.words(boot_rom_offset(kViModes + mode * kViModeSize), kNtscMode);
    for (uint32_t mode : {kGfxModeNtsc, kGfxModeOther}) rom.words(boot_rom_offset(mode), kNtscMode);
    rom.words(kSetupTableRom, kSetupTable);

    rom.word(kFrontendRom, kFrontendMark);
    rom.word(kMatchRom, kMatchMark);

    uint32_t at = 0;
    for (const CartFile& f : files_) {
        rom.section(kDataBase + at, f.rom_bytes);
        at += (uint32_t(f.rom_bytes.size()) + 1u) & ~1u;
    }
    std::vector<uint32_t> table(kFileCount + 1);
    for (uint32_t i = 0; i <= kFileCount; ++i) table[i] = laid_out_entry(i);
    for (const auto& [i, value] : entry_overrides_)
        if (i < table.size()) table[i] = value;
    rom.words(kTableRom, table);
    for (const auto& [offset, bytes] : rom_bytes_) rom.section(offset, bytes);
    return rom;
}

} // namespace zarn_test
