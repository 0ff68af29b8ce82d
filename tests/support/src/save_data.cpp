#include "zarn_test/save_data.hpp"

#include <string>

namespace zarn_test {

namespace {

constexpr uint32_t kPartTable = 0x800D7210, kGameName = 0x800D7360, kPakList = 0x800D7398, kCharTable = 0x800D73A0,
                   kEmptyText = 0x800D9D40;
constexpr uint32_t kDefaultOptions = 0x800D4444;

void put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
    v[at] = uint8_t(x >> 8);
    v[at + 1] = uint8_t(x);
}

} // namespace

std::vector<SavePart> save_part_table() {
    // Body parts: the check word right behind the covered bytes.
    std::vector<SavePart> t = {{0, 96, 84, 0},     {96, 224, 220, 0},       {320, 224, 220, 0}, {544, 96, 92, 0},
                               {640, 832, 800, 0}, {1472, 20816, 20800, 0}, {22288, 256, 0, 1}};
    // 7..21: the heads of the custom slots, which the pak scan reads one a frame.
    for (uint16_t k = 0; k < 15; ++k) t.push_back({uint16_t(22544 + 672 * k), 96, 0, 1});
    // 22..36: the custom slots, each with its check word in its last four bytes.
    for (uint16_t k = 0; k < 15; ++k) t.push_back({uint16_t(22544 + 672 * k), 672, 668, 1});
    t.push_back({22288, 10464, 0, 1}); // 37: the whole pak area in whole blocks, after the file is made
    t.push_back({0, 0, 0, 0});         // 38: not used
    t.push_back({0, 0, 0, 0});         // 39: read at the first start: nothing more to read
    t.push_back({22544, 96, 0, 1});    // 40: the heads of all custom slots
    t.push_back({22544, 96, 0, 1});    // 41: their fields reset after a pak change
    return t;
}

std::vector<uint8_t> save_pak_game_name() {
    // Pak codes: 0x0F space, 0x10.. digits, 0x1A.. letters.
    const std::string text = "KORVALIS 64";
    std::vector<uint8_t> name(16, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        name[i] = uint8_t(c == ' ' ? 0x0F : (c >= '0' && c <= '9') ? 0x10 + (c - '0') : 0x1A + (c - 'A'));
    }
    return name;
}

uint16_t save_pak_display(uint8_t code) {
    // Full-width characters; code 0 ends the text.
    if (code == 0) return 0;
    if (code == 0x0F) return 0x8140;
    if (code >= 0x10 && code <= 0x19) return uint16_t(0x824F + (code - 0x10));
    if (code >= 0x1A && code <= 0x33) return uint16_t(0x8260 + (code - 0x1A));
    return 0x8148; // a question mark
}

std::vector<OverlayBlock> save_overlay_data() {
    std::vector<OverlayBlock> out;
    std::vector<uint8_t> table(42 * 8);
    const auto parts = save_part_table();
    for (size_t p = 0; p < parts.size(); ++p) {
        put16(table, 8 * p + 0, parts[p].offset);
        put16(table, 8 * p + 2, parts[p].size);
        put16(table, 8 * p + 4, parts[p].check_length);
        put16(table, 8 * p + 6, parts[p].medium);
    }
    out.push_back({kPartTable, std::move(table)});
    std::vector<uint8_t> identity = save_pak_game_name();
    identity.resize(kPakList + 8 - kGameName, 0); // the extension (0x800D7370) empty, the directory word 0
    out.push_back({kGameName, std::move(identity)});
    std::vector<uint8_t> chars(2 * 256);
    for (uint32_t c = 0; c < 256; ++c) put16(chars, 2 * c, save_pak_display(uint8_t(c)));
    chars.insert(chars.end(), {0, 0, 0, 0});
    chars.insert(chars.end(), {'-', '-', '-', 0}); // the placeholder name at 0x800D75A4
    chars.insert(chars.end(), {0x81, 0x44});       // the separator at 0x800D75A8
    out.push_back({kCharTable, std::move(chars)});
    out.push_back({kEmptyText, std::vector<uint8_t>(4, 0)});

    // The default option bytes (the settings presets and the default button map are the
    // competitions' tables).
    out.push_back({kDefaultOptions, {1, 1, 0, 1, 0, 5, 6}});
    return out;
}

} // namespace zarn_test
