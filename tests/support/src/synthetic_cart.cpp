#include "zarn_test/synthetic_cart.hpp"

#include <cstring>
#include <stdexcept>
#include <string>

#include "zarn_test/lzss_encoder.hpp"
#include "zarn_test/main_data.hpp"
#include "zarn_test/match_data.hpp"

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
    0x02000000u, 0x311Eu, 320u,        0x03E52239u, 0x20Du, 0xC15u, 0x0C150C15u, 0x006C02ECu, 0x200u,      0u,
    0x280u,      0x400u,  0x002501FFu, 0x000E0204u, 2u,     0x280u, 0x400u,      0x002501FFu, 0x000E0204u, 2u,
};

std::vector<uint8_t> game_like(size_t n) {
    // Runs, a small alphabet and repeated 16-byte records, as textures and models have.
    std::vector<uint8_t> d(n);
    uint32_t x = 0x1234567u;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        const size_t block = (i / 256) % 3;
        if (block == 0)
            d[i] = uint8_t(i / 32);
        else if (block == 1)
            d[i] = uint8_t("\x10\x20\x30\x40"[(x >> 16) & 3]);
        else
            d[i] = uint8_t(i % 16 < 4 ? 0x80 : (x >> 24));
    }
    return d;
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
    // The match overlay's data of our own (arena tables, camera constants, shot tables).
    for (const auto& [vram, word] : match_data::overlay_data().words()) overlay_word(Overlay::Match, vram, word);
    // The match's finish names: archive file 4894 (its files count from 1).
    file(4894 - 1, CartFile::plain(match_data::finish_names_file()));
    // The results' badges and brackets and their palette.
    for (uint32_t k = 0; k < 4; ++k)
        file(uint32_t(match_data::kResultImages[k]) - 1, CartFile::plain(match_data::results_picture_file(k)));
    file(892 - 1, CartFile::plain(match_data::results_palette_file()));
    // The match start's files: the shared moves (file 132) and two characters' four files each.
    file(132 - 1, CartFile::plain(match_data::shared_move_file()));
    for (uint32_t set = 0; set < 2; ++set)
        for (uint32_t part = 0; part < 4; ++part)
            file(match_data::kCharacterFiles[set] + part - 1, CartFile::plain(match_data::character_file(set, part)));
    // The audio library's constants and the microcode's data image, without which the game's
    // audio start never gets through its first frame.
    MainData audio;
    add_audio_library_constants(audio);
    add_audio_ucode_data(audio);
    // The game core's and the SDK's trigonometry: the arc tangents' quarter and half turns, the
    // sine's and cosine's series (Taylor terms, 1/pi, pi split at single precision) and degree
    // factors; without them a booted match steers its walks by wrong angles.
    add_math_constants(audio);
    // The motion module's angles; without them every body is drawn facing the same way.
    add_motion_constants(audio);
    audio.apply(*this);
    // The match's end checks and rating tables.
    for (const auto& [vram, word] : match_data::victory_data().words()) overlay_word(Overlay::Match, vram, word);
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

uint32_t OverlayLayout::rom_end() const { return rom + (data_end - SyntheticCart::kOverlayVram); }

SyntheticCart& SyntheticCart::file(uint32_t index, CartFile f) {
    if (index >= kFileCount)
        throw std::out_of_range("archive file " + std::to_string(index) + " is past the archive's last");
    if (files_.size() <= index) files_.resize(index + 1, CartFile::plain({}));
    files_[index] = std::move(f);
    return *this;
}

SyntheticCart& SyntheticCart::overlay_bss_end(Overlay o, uint32_t end) {
    OverlayLayout& l = layouts_[index(o)];
    if (end < l.data_end || end > kAudioHeap)
        throw std::out_of_range("an overlay's bss ends between its data end and the audio heap");
    l.bss_end = end;
    return *this;
}

std::array<uint32_t, 9> SyntheticCart::descriptor(Overlay o) const {
    const OverlayLayout& l = layout(o);
    return {l.rom, l.rom_end(), kOverlayVram, kOverlayVram, l.text_end, l.text_end, l.data_end, l.data_end, l.bss_end};
}

SyntheticCart& SyntheticCart::overlay_bytes(Overlay o, uint32_t vram, std::span<const uint8_t> bytes) {
    const OverlayLayout& l = layout(o);
    if (vram < kOverlayVram || vram > l.data_end || bytes.size() > l.data_end - vram)
        throw std::out_of_range("overlay bytes outside the overlay's image (text and data)");
    for (size_t i = 0; i < bytes.size(); ++i) overlay_bytes_[index(o)][vram + uint32_t(i)] = bytes[i];
    return *this;
}

SyntheticCart& SyntheticCart::overlay_words(Overlay o, uint32_t vram, std::span<const uint32_t> values) {
    std::vector<uint8_t> bytes;
    for (uint32_t v : values)
        bytes.insert(bytes.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    return overlay_bytes(o, vram, bytes);
}

SyntheticCart& SyntheticCart::overlay_word(Overlay o, uint32_t vram, uint32_t value) {
    const uint32_t one[] = {value};
    return overlay_words(o, vram, one);
}

RomBuilder SyntheticCart::builder() const {
    RomBuilder rom("KORVALIS 64 SYNTH");
    rom.size(kRomSize);

    // The boot segment's words by game address, laid out as runs of consecutive words: the first
    // word (the entry is translated, the bytes only mark the image), the descriptors, the words
    // the boot and the graphics read, the video modes, and the words a test set, which win.
    std::map<uint32_t, uint32_t> words = {
        {0x80000400, 0x3C1D8005},
        {kStartSwitch, 0},
        {kHeapRover, 0},
        {kFirstSwap, 1},
        {kSeed, 0x0BADC0DE},
        {kGfxFirstCall, 0x00010000},
        {kClearOnce, 0x00010000},
        {kRing, kFramebuffers[0]},
        {kRing + 4, kFramebuffers[1]},
        {kRing + 8, kFramebuffers[2]},
    };
    const auto put_words = [&words](uint32_t vram, std::span<const uint32_t> values) {
        for (size_t i = 0; i < values.size(); ++i) words[vram + 4 * uint32_t(i)] = values[i];
    };
    put_words(kDescFirst, descriptor(Overlay::Frontend));
    put_words(kDescSecond, descriptor(Overlay::Match));
    for (uint32_t mode : {2u, 30u}) put_words(kViModes + mode * kViModeSize, kNtscMode);
    for (uint32_t mode : {kGfxModeNtsc, kGfxModeOther}) put_words(mode, kNtscMode);
    for (const auto& [vram, value] : main_words_) words[vram] = value;
    for (auto run = words.begin(); run != words.end();) {
        std::vector<uint32_t> values;
        auto next = run;
        for (uint32_t at = run->first; next != words.end() && next->first == at; ++next, at += 4)
            values.push_back(next->second);
        rom.words(boot_rom_offset(run->first), values);
        run = next;
    }
    rom.words(kSetupTableRom, kSetupTable);

    // Each overlay's image as far as anything was put in it, after its mark word.
    for (Overlay o : {Overlay::Frontend, Overlay::Match}) {
        const uint32_t mark = o == Overlay::Frontend ? kFrontendMark : kMatchMark;
        std::vector<uint8_t> image = {uint8_t(mark >> 24), uint8_t(mark >> 16), uint8_t(mark >> 8), uint8_t(mark)};
        for (const auto& [vram, byte] : overlay_bytes_[index(o)]) {
            const uint32_t at = vram - kOverlayVram;
            if (image.size() <= at) image.resize(at + 1, 0);
            image[at] = byte;
        }
        image.resize((image.size() + 3) & ~size_t(3), 0);
        rom.section(layout(o).rom, std::move(image));
    }

    // The table laid out in one pass (as laid_out_entry gives each entry): a cartridge with
    // thousands of files builds as fast as one with a few.
    std::vector<uint32_t> table(kFileCount + 1);
    uint32_t at = 0;
    for (uint32_t i = 0; i < files_.size(); ++i) {
        const CartFile& f = files_[i];
        if (i <= kFileCount) table[i] = at | (f.compressed ? 1u : 0u);
        if (!f.rom_bytes.empty()) rom.section(kDataBase + at, f.rom_bytes);
        at += (uint32_t(f.rom_bytes.size()) + 1u) & ~1u;
    }
    for (uint32_t i = uint32_t(files_.size()); i <= kFileCount; ++i) table[i] = at;
    for (const auto& [i, value] : entry_overrides_)
        if (i < table.size()) table[i] = value;
    rom.words(kTableRom, table);
    for (const auto& [offset, bytes] : rom_bytes_) rom.section(offset, bytes);
    return rom;
}

} // namespace zarn_test
