#include <map>
#include <stdexcept>
#include <string>

#include "zarn_test/frontend_data.hpp"

namespace zarn_test {

namespace {

// Bytes by game address; written out as one block per run.
std::map<uint32_t, uint8_t>* g_bytes = nullptr;
struct Writer {
    uint32_t vram;
    Writer(uint32_t v, std::vector<uint8_t> fill = {}) : vram(v) {
        for (size_t i = 0; i < fill.size(); ++i) u8(v + uint32_t(i), fill[i]);
    }
    void u8(uint32_t at, uint8_t v) { (*g_bytes)[at] = v; }
    void u16(uint32_t at, uint16_t v) { u8(at, uint8_t(v >> 8)), u8(at + 1, uint8_t(v)); }
    void u32(uint32_t at, uint32_t v) { u16(at, uint16_t(v >> 16)), u16(at + 2, uint16_t(v)); }
    // A zero-ended string.
    void str(uint32_t at, const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i) u8(at + uint32_t(i), uint8_t(s[i]));
        u8(at + uint32_t(s.size()), 0);
    }
    void raw(uint32_t at, const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i) u8(at + uint32_t(i), uint8_t(s[i]));
    }
};

constexpr uint32_t kStringTable = 0x800C9900;
constexpr uint32_t kLayoutImages = 0x800C5B58, kPaletteImageIds = 0x800C6300;
constexpr uint32_t kLayerRecords = 0x800CB544;
constexpr uint32_t kTitlePromptStringId = 901;

// The string ids of our table.
std::vector<uint32_t> string_ids() {
    std::vector<uint32_t> ids = {
        328, 329, 332, 333, 334, 335, 753, 755, 756, 757, 758, 759, 760, kLayoutStringId, kTitlePromptStringId};
    for (uint32_t n = 0; n < 8; ++n) ids.push_back(562 + n);
    for (uint32_t id = 813; id <= 836; ++id) ids.push_back(id);
    for (uint32_t id = 864; id <= 869; ++id) ids.push_back(id);
    return ids;
}

// The words of the menus' questions and notices, the save medium's pages and the Controller Pak
// manager, by string id (the font has capitals, digits and ": & ? - !" only; '<' and '>' are the
// text's bracket codes, so the cursors are dashes).
const std::map<uint32_t, std::string>& page_strings() {
    static const std::map<uint32_t, std::string> words = {
        // The settings' start asks when the rules chosen are an odd mix.
        {360, "THE RULES CHOSEN ARE UNUSUAL"},
        {361, "START WITH THEM?"},
        // A database series' bouts: the line before the match, the series won or lost.
        {383, "THE NEXT BOUT"},
        {388, "THE LAST BOUT"},
        {395, "IS WON BY"},
        {396, "IS LOST: TRY AGAIN!"},
        // A two-team series decided.
        {473, "TEAM 1 WINS THE SERIES"},
        {474, "TEAM 2 WINS THE SERIES"},
        {475, "THE SERIES IS A DRAW"},
        {634, "LEAVE"},
        // A played match's record: the line above its winner.
        {717, "WINNER"},
        // The custom entries' copy and erase questions (771 also ends the quit question).
        {734, "ERASE THIS ENTRY"},
        {735, "COPY ONTO THIS ENTRY"},
        // The roster edit's question: the new names for every costume.
        {740, "GIVE THE NEW NAMES"},
        {741, "TO EVERY COSTUME TOO?"},
        // A league decided with matches left, and the champions of the series.
        {742, "PLAY THEM\nEND IT NOW"},
        {743, "IS THE CHAMPION"},
        {744, "THE LEAGUE HAS ITS WINNER"},
        {745, "PLAY THE MATCHES LEFT?"},
        {746, "WINS THE SERIES!"},
        {747, "THE SERIES HAS ITS WINNER"},
        {748, "THE LEAGUE ENDS"},
        {749, "WITH A TIE AT THE TOP"},
        {750, "A PLAY-OFF DECIDES IT"},
        {751, "A PLAY-OFF FOR THE SERIES"},
        {752, "GET READY!"},
        {761, "WINS THE TOURNAMENT"},
        // The unlock announcements.
        {763, "WELL DONE!"},
        {764, "YOU HAVE EARNED"},
        {765, "NEW WRESTLERS"},
        {766, "MEET THEM NOW"},
        {768, "HAVE JOINED THE ROSTER"},
        // Quitting a series.
        {769, "QUIT THE SERIES"},
        {770, "ITS RESULTS WILL BE LOST"},
        {771, "ARE YOU SURE?"},
        {772, "YES\nNO"},
        {773, "NO SAVE FILE FOUND"},
        {774, "ON THE CONTROLLER PAK"},
        {775, "CREATE ONE NOW?"},
        {777, "THE CONTROLLER PAK IS FULL"},
        {778, "THE PAK HAS NO FREE ENTRY"},
        {779, "GO ON WITHOUT"},
        {780, "MAKE ROOM IN THE"},
        {781, "CONTROLLER PAK MANAGER"},
        {782, "THE CONTROLLER PAK"},
        {783, "CANNOT BE READ:"},
        {784, "IT MAY BE DAMAGED"},
        {785, "OR NOT PUT IN WELL"},
        {786, "REPAIR IT\nLEAVE IT"},
        {787, "A REPAIR MAY LOSE DATA"},
        {788, "NO CONTROLLER PAK"},
        {789, "SAVING?"},
        {790, "THIS IS NOT A CONTROLLER PAK"},
        {791, "PUT IN A CONTROLLER PAK"},
        {792, "THEN PRESS A OR START"},
        {797, "THE PAK IS REPAIRED"},
        {801, "THE GAME IS SAVED"},
        {803, "THIS IS A RUMBLE PAK"},
        {806, "SAVE THE GAME?"},
        {810, "ERASE ALL"},
        {811, "ERASE ALL SAVE DATA?"},
        {812, "IT CANNOT BE UNDONE"},
        {837, "CONTROLLER PAK FILES"},
        {838, "THE PAK HAS NO FILES"},
        {839, "DELETE THIS FILE?"},
        {842, "FREE:"},
        {843, " PAGES"},
        {844, "-"},
        {845, "-"},
    };
    return words;
}

} // namespace

std::string frontend_string(uint32_t id) {
    if (id == kLayoutStringId) return "ZARN";
    if (id == kTitlePromptStringId) return "PRESS START";
    if (const auto it = page_strings().find(id); it != page_strings().end()) return it->second;
    // The parts of the caption of who picks ("SIDE 1 PICKS", "TEAM 2 PICKS 1", "CPU PICKS"),
    // which the character grids show.
    switch (id) {
    case 328: return " PICKS ";
    case 329: return "TEAM ";
    case 332: return "SIDE 1";
    case 333: return "SIDE 2";
    case 334: return "";
    case 335: return "CPU";
    // The match's label of its kind and mode, which the screen before a match shows ("MATCH:
    // ONE ON ONE"; the modes' names by their number, the one-on-one's first).
    case 818: return "MATCH: ";
    case 820: return "SERIES: ";
    case 819: return "";
    case 562: return "ONE ON ONE";
    case 563: return "TWO ON TWO";
    case 564: return "THREE WAY";
    case 565: return "FOUR WAY";
    case 566: return "ONE ON TWO";
    case 567: return "TWO ON ONE";
    case 568: return "THREE ON ONE";
    case 569: return "ALL IN";
    default: return "[" + std::to_string(id) + "]";
    }
}

std::vector<OverlayBlock> frontend_layout_data() {
    std::map<uint32_t, uint8_t> bytes;
    g_bytes = &bytes;
    // The string table and its strings.
    Writer table{kStringTable, {}};
    Writer strings{kFrontendStrings, {}};
    uint32_t at = kFrontendStrings;
    for (uint32_t id : string_ids()) {
        table.u32(kStringTable + 4 * id, at);
        strings.str(at, frontend_string(id));
        at += uint32_t(frontend_string(id).size() + 1);
    }
    at = kFrontendPageStrings;
    for (const auto& [id, words] : page_strings()) {
        table.u32(kStringTable + 4 * id, at);
        strings.str(at, words);
        at += uint32_t(words.size() + 1);
    }
    if (at > kFrontendPageStringsEnd) throw std::length_error("the pages' strings run past their room");

    // Short texts: the empty string, the joins, the code table's words and the row head.
    Writer shorts{0x800CE428, {}};
    shorts.u8(0x800CE428, 0);
    shorts.str(0x800CE538, "++");
    shorts.str(0x800CE53E, "==;");
    shorts.u32(0x800CE544, 0xFFFFFFFFu); // no code table built yet
    shorts.u32(0x800CE548, 0x800DE900u);
    shorts.raw(0x800CE54C, "*1*2*3");
    for (uint32_t code = 0; code < 4; ++code) shorts.u32(0x800CE554 + 4 * code, kFrontendStrings + 0x300 + 4 * code);
    for (uint32_t code = 0; code < 4; ++code)
        strings.str(kFrontendStrings + 0x300 + 4 * code, "c" + std::to_string(code));

    // The cards' separators, marks, outcome words and joiners.
    Writer cards{0x800D95B0, {}};
    cards.str(0x800D95B0, "a\n");
    cards.str(0x800D95B4, "b\n");
    cards.str(0x800D95B8, "c\n");
    cards.str(0x800D95BC, "-");
    cards.str(0x800D95C0, "W");
    cards.str(0x800D95C4, "L");
    cards.str(0x800D95C8, "WON:");
    cards.str(0x800D95D0, "LOST:");
    cards.str(0x800D95D8, "DRAW:");
    cards.str(0x800D95E0, ">0");
    cards.str(0x800D95E4, "2<");
    cards.str(0x800D95E8, " @ ");
    cards.str(0x800D95EC, ":WON");
    cards.str(0x800D95F4, ":LOST");
    cards.str(0x800D95FC, ":DRAW");
    cards.str(0x800D9604, ">1");
    cards.str(0x800D9608, "3<");
    cards.str(0x800D960C, "d\n");
    cards.str(0x800D9610, "e\n");
    cards.str(0x800D9614, "f\n");

    // Code records: five of them and the end of the table; the list picks records 1 and 3, each
    // with its mark; record 4 is the end record.
    Writer codes{0x800CC17C, {}};
    const char* names[5] = {"AAalpha.........rec0.......", "ABbravo.........rec1.......", "ACcharlie.......rec2.......",
                            "ADdelta.........rec3.......", "AEecho..........rec4......."};
    for (uint32_t r = 0; r < 5; ++r) {
        std::string rec = names[r];
        rec.resize(30, '.');
        codes.raw(0x800CC290 + 30 * r, rec);
    }
    codes.u8(0x800CC290 + 30 * 5, 0);
    codes.raw(0x800CC17C, "ABAD");
    codes.u16(0x800CC180, 0);
    codes.raw(0x800CC1D4, "AE");
    codes.raw(0x800CC1D8, "M1..");
    codes.raw(0x800CC1DC, "M2..");

    // The layout image table: small raw images for the plain, scaled and marker items.
    Writer images{kLayoutImages, {}};
    const auto descriptor = [&](uint32_t v, uint16_t id, uint16_t w, uint16_t h) {
        images.u16(kLayoutImages + 8 * v, id);
        images.u16(kLayoutImages + 8 * v + 4, w);
        images.u16(kLayoutImages + 8 * v + 6, h);
    };
    descriptor(0, kFrontendRawImage, 16, 8);
    descriptor(42, kFrontendRawImage, 16, 8);
    descriptor(300, kFrontendRawImage, 16, 8);
    for (uint32_t v : {277u, 279u, 281u, 284u, 285u, 286u, 287u, 288u, 289u}) descriptor(v, kFrontendRawImage, 16, 8);
    Writer palette_ids{kPaletteImageIds, {}};
    // (entries 33..40 are the group pictures of the element data)
    for (uint32_t v : {32u, 41u}) palette_ids.u16(kPaletteImageIds + 2 * v, kFrontendCiImage);

    // Vertex sets (all at the origin: the items place them) and the static lists: each opening
    // and closing list sets the modes the items draw with, the quad emitter's list loads its
    // four vertices, the mesh list draws the mesh's four quads.
    Writer vertices{0x800CE318, std::vector<uint8_t>(0x110, 0)};
    for (uint32_t v = 0; v < 17; ++v) vertices.u32(0x800CE318 + 16 * v + 12, 0xFFFFFFFFu);
    Writer lists{0x800CE288, {}};
    const auto list = [&](uint32_t a, std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) lists.u32(a, w), a += 4;
    };
    // Opening: one cycle, palette look-up, point sampling, the texel combine; closing: back to
    // no palette.
    list(0x800CE288,
         {0xE7000000, 0, 0xBA001402, 0, 0xBA000E02, 0x00008000, 0xBA000C02, 0, 0xFC5196A3, 0x112CFE7F, 0xB8000000, 0});
    list(0x800CE2B8, {0xE7000000, 0, 0xBA000E02, 0, 0xB8000000, 0});
    list(0x800CE470, {0x0400103F, kFrontendQuadVertices & 0x1FFFFFFF, 0xB8000000, 0});
    list(0x800CE4C8, {0xE7000000, 0, 0xBA001402, 0, 0xBA000E02, 0x00008000, 0xFC5196A3, 0x112CFE7F, 0xB8000000, 0});
    Writer quad{kFrontendQuadVertices, std::vector<uint8_t>(64, 0)};
    for (uint32_t v = 0; v < 4; ++v) quad.u32(kFrontendQuadVertices + 16 * v + 12, 0xFFFFFFFFu);
    // The fixed-palette set-up the plain images call: the palette at 0x800D7190 and the modes.
    Writer fixed{0x800D7190, {}};
    for (uint32_t i = 0; i < 16; ++i)
        fixed.u16(0x800D7190 + 2 * i, uint16_t(i == 0 ? 0 : (i * 2) << 11 | (31 - 2 * i) << 1 | 1));
    fixed.u32(0x800D71B0, 0xE7000000), fixed.u32(0x800D71B4, 0);
    fixed.u32(0x800D71B8, 0xBA001402), fixed.u32(0x800D71BC, 0);
    fixed.u32(0x800D71C0, 0xBA000E02), fixed.u32(0x800D71C4, 0x00008000);
    fixed.u32(0x800D71C8, 0xFD100000), fixed.u32(0x800D71CC, 0x000D7190);
    fixed.u32(0x800D71D0, 0xE8000000), fixed.u32(0x800D71D4, 0);
    fixed.u32(0x800D71D8, 0xF5000100), fixed.u32(0x800D71DC, 0x07000000);
    fixed.u32(0x800D71E0, 0xE6000000), fixed.u32(0x800D71E4, 0);
    fixed.u32(0x800D71E8, 0xF0000000), fixed.u32(0x800D71EC, 0x0703C000);
    fixed.u32(0x800D71F0, 0xE7000000), fixed.u32(0x800D71F4, 0);
    fixed.u32(0x800D71F8, 0xFC5196A3), fixed.u32(0x800D71FC, 0x112CFE7F);
    fixed.u32(0x800D7200, 0xB8000000), fixed.u32(0x800D7204, 0);
    Writer mesh_word{0x800D1250, {}};
    mesh_word.u32(0x800D1250, kFrontendMeshList);
    Writer mesh{kFrontendMeshList, {}};
    uint32_t m = kFrontendMeshList;
    for (uint32_t q = 0; q < 4; ++q) {
        const uint32_t v0 = (q / 2) * 3 + q % 2; // top-left vertex of the quad in the 3 x 3 mesh
        mesh.u32(m, 0xB1000000u | (v0 + 1) * 2 << 16 | (v0 + 4) * 2 << 8 | (v0 + 3) * 2);
        mesh.u32(m + 4, (v0 + 1) * 2 << 16 | (v0 + 3) * 2 << 8 | v0 * 2);
        m += 8;
    }
    mesh.u32(m, 0xB8000000u), mesh.u32(m + 4, 0);

    // Layout lists: layer 0 is the title's blinking prompt, kFrontendRenderLayer the list the
    // renderer draws, kFrontendItemFormsLayer holds every item form.
    Writer layers{kLayerRecords, {}};
    Writer items{kFrontendLayoutItems, {}};
    uint32_t next = kFrontendLayoutItems;
    const auto layer = [&](uint32_t n, const std::vector<FrontendLayoutItem>& list_items) {
        layers.u32(kLayerRecords + 8 * n, next);
        layers.u32(kLayerRecords + 8 * n + 4, uint32_t(list_items.size()));
        for (const FrontendLayoutItem& it : list_items) {
            items.u32(next, it.word);
            items.u16(next + 4, uint16_t(it.x));
            items.u16(next + 6, uint16_t(it.y));
            items.u32(next + 8, it.flags);
            next += 12;
        }
    };
    layer(0, {{kTitlePromptStringId, 240, 160, 0x60000}}); // centred both ways
    layer(kFrontendRenderLayer, frontend_render_items());
    layer(kFrontendItemFormsLayer, frontend_every_item_form());
    if (next > kFrontendQuadVertices) throw std::length_error("the layout lists run past their room");

    g_bytes = nullptr;
    std::vector<OverlayBlock> out;
    for (const auto& [a, b] : bytes) {
        if (out.empty() || out.back().vram + out.back().bytes.size() != a) out.push_back({a, {}});
        out.back().bytes.push_back(b);
    }
    return out;
}

std::vector<FrontendLayoutItem> frontend_every_item_form() {
    return {
        {kFrontendStrings, 10, 10, 0},                     // text word: the address of our first string
        {0xC000007Bu, 10, 30, 0x10000},                    // number word 123, zoom
        {0x01000010u, 0, -300, 0},                         // upper panel target
        {0x11000020u, 0, -200, 0},                         // lower panel target, with the marker bit
        {0x01000001u, 200, 20, 100},                       // vertical bar
        {0x01000000u, 20, 200, 300},                       // horizontal bar
        {0x08000005u, 240, 120, 0},                        // picture 5
        {0u, 100, 100, 0x60000},                           // image-table image 0, centred
        {32u, 300, 60, 0x010000FFu},                       // scaled palette image
        {42u, 60, 160, 0},                                 // image-table image 42
        {300u, 400, 200, 0x010000FFu},                     // scaled image-table image
        {310u, 20, 220, 0},                                // entry marker 0
        {318u, 440, 20, 0},                                // strip 0
        {323u, 240, 60, 0},                                // the revealed picture
        {kLayoutStringId, 120, 40, 0x40000},               // a string by id
        {0x00100000u | kLayoutStringId, 120, 80, 0x80000}, // kind bits 0x00: a string id, revealed
    };
}

std::vector<FrontendLayoutItem> frontend_render_items() {
    // The images before the bars: a bar leaves the primitive colour white, which the images'
    // combine would take for their colour.
    return {
        {0u, 8, 12, 0},           // image-table image 0 (16 x 8) at (8, 12)
        {42u, 36, 28, 0x60000},   // the same image centred on (36, 28)
        {0x01000000u, 4, 4, 56},  // horizontal bar along the top
        {0x01000001u, 60, 8, 24}, // vertical bar down the right
    };
}

std::vector<uint8_t> frontend_raw_image() {
    // 16 x 8 4-bit texels: colour index by column band and row half.
    std::vector<uint8_t> t(16 * 8 / 2);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            const uint8_t index = uint8_t(1 + x / 4 + (y >= 4 ? 4 : 0));
            uint8_t& b = t[(y * 16 + x) / 2];
            b = uint8_t(x % 2 ? (b & 0xF0) | index : (b & 0x0F) | index << 4);
        }
    return t;
}

std::vector<std::pair<uint32_t, std::vector<uint8_t>>> frontend_layout_files() {
    std::vector<uint8_t> palette(512), picture(80 * 80);
    for (uint32_t i = 0; i < 256; ++i) {
        const uint16_t c = uint16_t(i == 0 ? 0 : ((i * 7) % 32) << 11 | ((i * 3) % 32) << 6 | (i % 32) << 1 | 1);
        palette[2 * i] = uint8_t(c >> 8), palette[2 * i + 1] = uint8_t(c);
    }
    for (uint32_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(i % 80 / 10 + 8 * (i / 80 / 10));
    return {
        {kFrontendRawImage, frontend_raw_image()},
        {kFrontendCiImage, frontend_image_file({32, 16, 4, false})},
        {63, frontend_image_file({32, 16, 4, false})},
        {79, frontend_image_file({24, 120, 4, false})},
        {81, palette},
        {82, picture},
        {kFrontendTextBlockFile, frontend_text_block()},
    };
}

std::vector<uint8_t> frontend_text_block() {
    const std::string block = "first line\n\nsub\\nmission\\n here\nlast line";
    return std::vector<uint8_t>(block.begin(), block.end());
}

} // namespace zarn_test
