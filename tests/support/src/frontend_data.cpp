#include "zarn_test/frontend_data.hpp"

#include <cstdlib>
#include <cstring>

#include "zarn_test/save_data.hpp"
#include "zarn_test/synthetic_cart.hpp"
#include "zarn_test/text_font.hpp"

namespace zarn_test {

namespace {

constexpr uint32_t kElementModels = 0x800D11C0, kHeaderGraphics = 0x800D4110, kValueFixups = 0x800D4150,
                   kScreenDefs = 0x800D41A8, kDefaultVertices = 0x800D4458, kDefaultDl = 0x800D44B8,
                   kConstants = 0x800D9658, kTransitionTable = 0x800D7010;
constexpr uint32_t kScreens = 36;

struct Block {
    uint32_t vram;
    std::vector<uint8_t> bytes;
    void u8(uint32_t at, uint8_t v) {
        const uint32_t off = at - vram;
        if (bytes.size() < off + 1) bytes.resize(off + 1);
        bytes[off] = v;
    }
    void u16(uint32_t at, uint16_t v) {
        u8(at, uint8_t(v >> 8));
        u8(at + 1, uint8_t(v));
    }
    void u32(uint32_t at, uint32_t v) {
        u16(at, uint16_t(v >> 16));
        u16(at + 2, uint16_t(v));
    }
    void f32(uint32_t at, float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        u32(at, b);
    }
    void f64(uint32_t at, double d) {
        uint64_t b;
        std::memcpy(&b, &d, 8);
        u32(at, uint32_t(b >> 32));
        u32(at + 4, uint32_t(b));
    }
};

} // namespace

int16_t frontend_target_code(uint32_t screen, uint32_t element) {
    // The way through the menus: the title's start, a single match, its entrants set up (the
    // slots reset), the match's start; screen 1's second element back to the title.
    if (screen == 0 && element == 0) return 1024;
    if (screen == 1) return element == 0 ? 1026 : element == 2 ? 1027 : 0;
    if (screen == 9 && element == 0) return 1044;
    if (screen == 23 && element == 0) return 1067;
    // With more elements a screen (a larger shape): the two-team series' way, its team screen's
    // confirm, the grids' character cells and the team screen's next match.
    if (screen == 11 && element == 2) return 1042;
    if ((screen == 23 || screen == 24) && element >= 2 && element <= 17) return 1046;
    if (screen == 13 && element == 22) return 1066;
    return 0;
}

std::vector<OverlayBlock> frontend_overlay_data(const FrontendDataShape& shape) {
    // Element models: 0 without vertices, 1 a 32 x 16 quad, 2 a 64 x 24 quad, both centred.
    Block models{kElementModels, {}};
    Block vertices{kFrontendModelVertices, {}};
    const struct { int16_t w, h; } quads[2] = {{32, 16}, {64, 24}};
    for (uint32_t q = 0; q < 2; ++q) {
        const uint32_t m = kElementModels + 16 * (q + 1), v = kFrontendModelVertices + 64 * q;
        models.u32(m + 0x00, kFrontendModelList);
        models.u32(m + 0x04, v);
        models.u16(m + 0x08, 4);
        const int16_t x[4] = {int16_t(-quads[q].w / 2), int16_t(quads[q].w / 2), int16_t(quads[q].w / 2),
                              int16_t(-quads[q].w / 2)};
        const int16_t y[4] = {int16_t(quads[q].h / 2), int16_t(quads[q].h / 2), int16_t(-quads[q].h / 2),
                              int16_t(-quads[q].h / 2)};
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t at = v + 16 * i;
            vertices.u16(at + 0x00, uint16_t(x[i]));
            vertices.u16(at + 0x02, uint16_t(y[i]));
            vertices.u16(at + 0x04, 0);
            vertices.u16(at + 0x08, uint16_t((i == 1 || i == 2) ? quads[q].w * 32 : 0));
            vertices.u16(at + 0x0A, uint16_t(i >= 2 ? quads[q].h * 32 : 0));
            vertices.u32(at + 0x0C, 0xFFFFFFFFu);
        }
    }
    models.u8(kElementModels + 15, 0); // model 0: no vertices
    // The models' own list: their quad.
    const uint32_t model_list[4] = {0xB1020604u, 0x00020400u, 0xB8000000u, 0u};
    for (uint32_t i = 0; i < 4; ++i) vertices.u32(kFrontendModelList + 4 * i, model_list[i]);

    // Header graphics 0..3: the screen planes stand 384 units apart in depth; plane 1 stands
    // before the stage, square to the camera's view and in its middle (kFrontendMenuPlane),
    // turned over about x so that its y runs down the screen, as the element routines lay out
    // their texts.
    Block headers{kHeaderGraphics, {}};
    for (uint32_t g = 0; g < 4; ++g) {
        const uint32_t at = kHeaderGraphics + 16 * g;
        headers.u16(at + 0x04, 0);
        headers.u16(at + 0x06, uint16_t(g == 1 ? kFrontendCameraY : 0));
        headers.u16(at + 0x08, uint16_t(int16_t(g == 1 ? kFrontendMenuPlane : -384 * int32_t(g))));
        headers.u16(at + 0x0A, uint16_t(g == 1 ? 180 : 0)); // plane 1's y runs down the screen
        headers.u16(at + 0x0E, uint16_t(g == 3 ? 180 : 0));
    }

    // Screens and their elements: labels in a column, each with its own layer; a value range of
    // 0..7 on every second element; the first element of each screen is current.
    Block screens{kScreenDefs, {}};
    Block defs{shape.defs_at, {}};
    uint32_t left = shape.elements, next = shape.defs_at;
    for (uint32_t n = 0; n < kScreens; ++n) {
        const uint32_t count = left < shape.per_screen ? left : shape.per_screen;
        left -= count;
        const uint32_t d = kScreenDefs + 12 * n;
        screens.u32(d + 0x00, next);
        screens.u8(d + 0x04, uint8_t(n % 4));
        screens.u8(d + 0x05, uint8_t(count));
        screens.u16(d + 0x06, uint16_t(n));
        screens.u8(d + 0x08, 0);
        screens.u8(d + 0x09, uint8_t(n == 0 ? 0xFF : 0)); // screen 0's panels at -384, where the menus start
        for (uint32_t j = 0; j < count; ++j) {
            const uint32_t e = next + 22 * j;
            defs.u16(e + 0x00, uint16_t(int16_t(-120 + 60 * int32_t(j % 5))));
            defs.u16(e + 0x02, uint16_t(int16_t(60 - 24 * int32_t(j / 5 % 6))));
            defs.u16(e + 0x04, 1024);
            // cursor neighbours up, down, left, right: the column of elements in order
            defs.u8(e + 0x06, uint8_t(j > 0 ? j - 1 : j));
            defs.u8(e + 0x07, uint8_t(j + 1 < count ? j + 1 : j));
            defs.u8(e + 0x08, uint8_t(j));
            defs.u8(e + 0x09, uint8_t(j));
            defs.u16(e + 0x0A, uint16_t(0x0100 | j));
            defs.u16(e + 0x0C, uint16_t(40 + j));
            defs.u8(e + 0x0E, uint8_t(1 + j % 2));
            defs.u8(e + 0x0F, uint8_t(j % 2 ? 0x42 : 0x00)); // odd ones turn with their value
            defs.u16(e + 0x10, uint16_t(j == 1 ? 0 : 0xFFFF));
            defs.u16(e + 0x12, uint16_t(frontend_target_code(n, j)));
            defs.u16(e + 0x14, uint16_t(j % 2 ? 0x07 : 0xF0));
        }
        next += 22 * count;
    }

    // Initial values: screen 0's element 1 starts at 3; then the end.
    Block fixups{kValueFixups, {}};
    fixups.u16(kValueFixups + 0, 0);
    fixups.u16(kValueFixups + 2, 1);
    fixups.u8(kValueFixups + 5, 3);
    fixups.u16(kValueFixups + 8, 35);
    fixups.u16(kValueFixups + 10, 0);

    // The default vertices (6, all at the origin) and list of the menus' nodes: an end.
    Block defaults{kDefaultVertices, std::vector<uint8_t>(0x60, 0)};
    defaults.u32(kDefaultDl, 0xB8000000u);
    defaults.u32(kDefaultDl + 4, 0);

    // The menu frame's constants: y bias, fixed highlight, the second side's level, the
    // vanishing scale.
    Block constants{kConstants, {}};
    constants.f64(kConstants + 0, 0.0);
    constants.f32(kConstants + 8, 300.0f);
    constants.f32(kConstants + 12, 200.0f);
    constants.f32(kConstants + 16, 0.25f);

    // The camera's transition table: entry 0 holds view 5 (the camera at set-up: kFrontendCameraZ
    // units out on the z axis, turned about y to look back along it, at plane 1 and the stage
    // behind it), entry 1 moves from view 5 to view 1 along tracks of 4 keys (x from -200 to 0, the
    // other channels still).
    Block table{kTransitionTable, {}};
    Block tracks{kFrontendTrackSets, {}};
    Block keys{kFrontendTrackKeys, {}};
    uint32_t key_at = kFrontendTrackKeys;
    for (uint32_t set = 0; set < 2; ++set) {
        const uint32_t set_at = kFrontendTrackSets + 72 * set;
        table.u32(kTransitionTable + 8 * set, set_at);
        table.u16(kTransitionTable + 8 * set + 4, 5);
        table.u16(kTransitionTable + 8 * set + 6, uint16_t(set == 0 ? 5 : 1));
        for (uint32_t k = 0; k < 9; ++k) {
            tracks.u32(set_at + 8 * k, key_at);
            tracks.u32(set_at + 8 * k + 4, 4);
            const float rest[9] = {0, float(kFrontendCameraY), float(kFrontendCameraZ), 0, 180, 0, 0, 0, 0};
            for (uint32_t i = 0; i < 4; ++i) {
                const float v = (set == 1 && k == 0) ? float(i) * 200.0f / 3.0f - 200.0f : rest[k];
                keys.f32(key_at + 8 * i, v);
                keys.u16(key_at + 8 * i + 4, uint16_t(30 * i));
            }
            key_at += 32;
        }
    }
    table.u32(kTransitionTable + 16, 0);

    std::vector<OverlayBlock> out;
    for (Block* b :
         {&models, &vertices, &headers, &screens, &defs, &fixups, &defaults, &constants, &table, &tracks, &keys})
        out.push_back({b->vram, std::move(b->bytes)});
    for (OverlayBlock& b : frontend_competition_data()) out.push_back(std::move(b));
    for (OverlayBlock& b : frontend_scene_data()) out.push_back(std::move(b));
    return out;
}

std::vector<OverlayBlock> frontend_competition_data() {
    // Settings presets: 9 records of 12 bytes, the ten settings bytes first; preset 2's byte 3
    // stands at its limit.
    Block presets{kFrontendPresets, {}};
    for (uint32_t p = 0; p < 9; ++p)
        for (uint32_t k = 0; k < 12; ++k)
            presets.u8(kFrontendPresets + 12 * p + k, uint8_t(k < 10 ? (p + k) % kFrontendSettingLimits[k] : 0xEE));
    presets.u8(kFrontendPresets + 12 * 2 + 3, uint8_t(kFrontendSettingLimits[3]));
    // Setting limits: 8-byte rows, the count of values at +2.
    Block limits{kFrontendSettingLimitRows, {}};
    for (uint32_t k = 0; k < 10; ++k) limits.u16(kFrontendSettingLimitRows + 8 * k + 2, kFrontendSettingLimits[k]);
    // Option-record defaults.
    Block options{kFrontendOptionDefaults, {}};
    for (uint32_t i = 0; i < 7; ++i) options.u8(kFrontendOptionDefaults + i, uint8_t(i + 1));
    // Mode tables: six rows of four slot placements {column, row, 0}; the last placement of
    // each row empty.
    Block modes{kFrontendModeTables, {}};
    for (uint32_t row = 0; row < 6; ++row)
        for (uint32_t slot = 0; slot < 3; ++slot) {
            const uint32_t at = kFrontendModeTables + 24 * row + 6 * slot;
            modes.u16(at, uint16_t(40 + 100 * slot));
            modes.u16(at + 2, uint16_t(30 + 20 * row));
        }
    modes.u8(kFrontendModeTables + 24 * 6 - 1, 0);
    // League pairings: the row of (a, b), a < b, is table[a] + b; the pairings of 0 first, then
    // those of 1, and so on (28 rows for 8 entrants).
    Block pairings{kFrontendPairingIndex, {}};
    for (int32_t a = 0; a < 8; ++a)
        pairings.u8(kFrontendPairingIndex + uint32_t(a), uint8_t(int8_t(7 * a - a * (a - 1) / 2 - a - 1)));
    // Brackets: for n entrants, n - 1 matches taken in turn from a queue of the entrants, each
    // winner queued behind (codes from 8 on, 15 for the final); the round is one past the later
    // of its two slots' rounds.
    Block brackets{kFrontendBracketLists, {}};
    uint32_t list_at = kFrontendBracketLists + 4 * 9 + 12;
    for (uint32_t n = 0; n <= 8; ++n) {
        brackets.u32(kFrontendBracketLists + 4 * n, n < 2 ? 0 : list_at);
        if (n < 2) continue;
        std::vector<uint32_t> queue, round(16, 0);
        for (uint32_t e = 0; e < n; ++e) queue.push_back(e);
        uint32_t code = 8;
        while (queue.size() > 1) {
            const uint32_t a = queue[0], b = queue[1];
            queue.erase(queue.begin(), queue.begin() + 2);
            const uint32_t winner = queue.empty() ? 15 : code++;
            const uint32_t r = (round[a] > round[b] ? round[a] : round[b]) + 1;
            round[winner] = r;
            queue.push_back(winner);
            brackets.u32(list_at, r << 12 | a << 8 | b << 4 | winner);
            list_at += 4;
        }
    }
    // Arenas by setting 1: entry j is arena j for 1..7, entry 0 arena 8 and entry 8 arena 0.
    Block arenas{kFrontendArenaTable, {}};
    // The settings' first arena (and the random pick's first) is the ring's arena 0; arena 1, the
    // match data's one without a base group (no floor under the ring), only behind entry 0, which
    // no setting reaches.
    for (uint32_t j = 0; j < 9; ++j) arenas.u8(kFrontendArenaTable + j, uint8_t(j == 0 ? 1 : j == 1 ? 0 : j));
    std::vector<OverlayBlock> out;
    for (Block* b : {&presets, &limits, &options, &modes, &pairings, &brackets, &arenas})
        out.push_back({b->vram, std::move(b->bytes)});
    return out;
}

std::vector<OverlayBlock> frontend_match_setup_screens() {
    std::vector<OverlayBlock> out;
    Block defs{kFrontendSetupDefs, {}};
    uint32_t next = kFrontendSetupDefs;
    struct El {
        int16_t x, y;
        uint16_t code;
        uint8_t model;
        int16_t target = -1;
        uint8_t up = 0xFF, down = 0xFF, left = 0xFF, right = 0xFF; // 0xFF: none (itself)
        uint8_t unit = 0;                                          // the value's unit and edit kind
        uint8_t range = 0xF0;
        uint16_t scale = 1024;
        uint16_t flags = 0; // the flag bits of the range word
    };
    constexpr uint16_t kPulse = 0x4000; // the highlight is the pulse + 128
    const auto screen = [&](uint32_t n, const std::vector<El>& els, uint8_t current) {
        const uint32_t d = kScreenDefs + 12 * n;
        Block def{d, {}};
        def.u32(d + 0x00, next);
        def.u8(d + 0x04, 1); // one plane and view for all: no camera moves between them
        def.u8(d + 0x05, uint8_t(els.size()));
        def.u16(d + 0x06, 2); // a layout layer without items
        def.u8(d + 0x08, current);
        def.u8(d + 0x09, 0);
        out.push_back({d, std::move(def.bytes)});
        for (uint32_t j = 0; j < els.size(); ++j) {
            const El& e = els[j];
            const uint32_t a = next + 22 * j;
            const auto to = [j](uint8_t k) { return uint8_t(k == 0xFF ? j : k); };
            defs.u16(a + 0x00, uint16_t(e.x)), defs.u16(a + 0x02, uint16_t(e.y)), defs.u16(a + 0x04, e.scale);
            defs.u8(a + 0x06, to(e.up)), defs.u8(a + 0x07, to(e.down)), defs.u8(a + 0x08, to(e.left));
            defs.u8(a + 0x09, to(e.right));
            defs.u16(a + 0x0A, e.code), defs.u16(a + 0x0C, uint16_t(40 + j)), defs.u8(a + 0x0E, e.model);
            defs.u8(a + 0x0F, e.unit), defs.u16(a + 0x10, 0xFFFF), defs.u16(a + 0x12, uint16_t(e.target));
            defs.u16(a + 0x14, uint16_t(e.flags | e.range));
        }
        next += 22 * uint32_t(els.size());
    };
    // The screens lie on plane 1 as the text routines lay their quads: x to the right, y down.
    // Elements that can be chosen pulse brighter and darker while current.
    const FrontendChoiceModels models = frontend_choice_models();
    const auto label = [](int16_t x, int16_t y, const char* text, bool button = false) {
        const FrontendLabel l = frontend_choice_label(text, button);
        El e{x, y, l.code, l.model};
        if (button) e.flags = kPulse;
        return e;
    };
    const auto button = [&](int16_t x, int16_t y, const char* text, int16_t target) {
        El e = label(x, y, text, true);
        e.target = target;
        return e;
    };
    // Screen 1: the one-on-one (its mode by the cursor: element 0), the title again, the caption.
    {
        El one = button(0, -6, "ONE ON ONE", 1034), back = button(0, 20, "BACK", 0);
        one.down = 1, back.up = 0;
        screen(1, {one, back, label(0, -50, "CHOOSE A MODE")}, 0);
    }
    // Screen 10: the humans of each side (up and down between them, left and right change
    // them), the confirm (current at entry); the caption, the marker that follows the cursor and
    // the sides' names.
    {
        El a{-50, 0, 0x0D00, models.digits, -1, 0xFF, 1, 0xFF, 0xFF, 6, 0x00},
            b{50, 0, 0x0D00, models.digits, -1, 0, 2, 0xFF, 0xFF, 6, 0x00};
        a.flags = b.flags = kPulse;
        El ok = button(0, 40, "OK", 1035);
        ok.up = 1;
        screen(10,
               {a,
                b,
                ok,
                label(0, -70, "HUMANS ON EACH SIDE"),
                {0, 40, 0xFF00, models.arrow}, // beside the confirm, where the cursor starts
                label(-50, -30, "SIDE 1"),
                label(50, -30, "SIDE 2")},
               2);
    }
    // Screens 23 and 24: the group's picture (top right), the mode picture, sixteen cells of the
    // characters' names in eight rows of two columns (the rows a grid lists are moved to its
    // middle), the preview and the elements left and right of the grid; the caption (the screen
    // logic writes whose pick it is above it).
    for (uint32_t n : {23u, 24u}) {
        std::vector<El> els = {{118, -62, 0x5300, models.group_picture}, {-124, -60, 0x5802, models.mode_picture}};
        for (uint8_t g = 0; g < 16; ++g) {
            const uint8_t j = uint8_t(g + 2), col = g & 1;
            El c{int16_t(col ? 50 : -50), int16_t(-49 + 14 * (g / 2)), 0x5000, 3, 1046};
            c.up = g >= 2 ? uint8_t(j - 2) : 0xFF;
            c.down = g < 14 ? uint8_t(j + 2) : 0xFF;
            c.left = col ? uint8_t(j - 1) : 19;
            c.right = col ? 20 : uint8_t(j + 1);
            c.scale = 900;
            c.flags = kPulse;
            els.push_back(c);
        }
        // The preview: the scene's model view shows the character the cursor rests on.
        els.push_back({80, -10, 0x5600, models.quiet});
        El before = label(-122, 0, "PREV", true), after = label(122, 0, "NEXT", true);
        before.right = 2, after.left = 3;
        els.push_back(before);
        els.push_back(after);
        els.push_back(label(0, -60, "CHOOSE A WRESTLER"));
        screen(n, els, 2);
    }
    // Screen 17: the ten settings (element 2k, each within its count of values, left and right
    // change it, its value by name) beside their labels, the start (current at entry) and its
    // twin, the caption.
    {
        const char* names[10] = {"TIME",   "ARENA",  "RULE 1", "RULE 2", "RULE 3",
                                 "RULE 4", "RULE 5", "RULE 6", "RULE 7", "RULE 8"};
        std::vector<El> els;
        for (uint8_t k = 0; k < 10; ++k) {
            const int16_t y = int16_t(-63 + 14 * k);
            El v{40,
                 y,
                 uint16_t(0x6200 | k),
                 models.value,
                 -1,
                 uint8_t(k ? 2 * k - 2 : 0xFF),
                 uint8_t(k < 9 ? 2 * k + 2 : 20)};
            v.unit = 3;
            v.range = uint8_t(kFrontendSettingLimits[k] - 1);
            v.flags = kPulse;
            els.push_back(v);
            El l = label(-40, y, names[k]);
            l.scale = 768;
            els.push_back(l);
        }
        El start = button(-30, 82, "START", 1057), twin = button(40, 82, "OK", 1057);
        start.up = twin.up = 18, start.right = 21, twin.left = 20;
        els.push_back(start);
        els.push_back(twin);
        els.push_back(label(0, -86, "MATCH RULES"));
        screen(17, els, 20);
    }
    // Screen 22: the caption and the hint, the start (2), four slot panels of four elements (the
    // slot's caption above it, the character's name, the slot's badge in its controller's colour,
    // the level; placed by the mode's row), the sides' human counts and the caption beside them.
    // The cursor stays where the screen logic puts it.
    {
        std::vector<El> els = {label(0, -80, "WHO PLAYS"), label(0, 60, "A: PLAY"), button(0, 80, "START", -1)};
        for (uint16_t i = 0; i < 4; ++i) {
            const std::string slot = "SLOT " + std::to_string(i + 1);
            els.push_back(label(0, 0, slot.c_str()));
            els.push_back({0, 0, uint16_t(0x4100 + i), 12});
            // (the screen puts the badge 49 units beside the level's middle: both small enough
            // to leave a gap between them, also while the level is current and grown by a fifth)
            El badge{0, 0, uint16_t(0x4200 + i), 12}, level{0, 0, 0x7301, 5};
            badge.scale = 300, level.scale = 563;
            els.push_back(badge);
            els.push_back(level);
        }
        els.push_back({-50, 40, 0x0D00, models.digits});
        els.push_back({50, 40, 0x0D00, models.digits});
        els.push_back(label(0, 40, "HUMANS"));
        screen(22, els, 0);
    }
    // The one-on-one's row of the mode tables: two panels, left and right.
    Block modes{kFrontendModeTables, {}};
    const int16_t panels[4][2] = {{-70, 10}, {70, 10}, {0, 0}, {0, 0}};
    for (uint32_t slot = 0; slot < 4; ++slot) {
        modes.u16(kFrontendModeTables + 6 * slot, uint16_t(panels[slot][0]));
        modes.u16(kFrontendModeTables + 6 * slot + 2, uint16_t(panels[slot][1]));
        modes.u16(kFrontendModeTables + 6 * slot + 4, 0);
    }
    if (next > kFrontendSetupDefsEnd) std::abort(); // (the definitions' place is large enough)
    for (Block* b : {&defs, &modes}) out.push_back({b->vram, std::move(b->bytes)});
    // The models and tables the screens draw with.
    for (OverlayBlock& b : frontend_element_data()) out.push_back(std::move(b));
    for (OverlayBlock& b : frontend_choice_looks()) out.push_back(std::move(b));
    return out;
}

std::vector<OverlayBlock> frontend_roster_group() {
    // Group 1's header (its record list and count), the list, the records (id, roster number,
    // name) and the names.
    constexpr uint32_t kRosterListAt = kFrontendRosterRecords - 0x10, kRosterNamesAt = kFrontendRosterRecords + 32 * 2;
    Block b{kFrontendRosterGroupHeader, {}};
    b.u32(kFrontendRosterGroupHeader, kRosterListAt);
    b.u32(kFrontendRosterGroupHeader + 4, 2);
    b.u32(kFrontendRosterGroupHeader + 8, 0);
    b.u32(kFrontendRosterGroupHeader + 12, 0);
    Block records{kRosterListAt, {}};
    uint32_t name = kRosterNamesAt;
    for (uint32_t w = 0; w < 2; ++w) {
        const uint32_t r = kFrontendRosterRecords + 32 * w;
        records.u32(kRosterListAt + 4 * w, r);
        records.u16(r + 2, uint16_t(kFrontendRosterIds[w]));
        records.u8(r + 4, uint8_t(kFrontendRosterNumbers[w]));
        records.u32(r + 8, name);
        records.u32(r + 12, 2); // the picture the preview shows beside the model: the layer without items
        records.u32(r + 28, 0);
        for (const char* c = kFrontendRosterNames[w]; *c != 0; ++c) records.u8(name++, uint8_t(*c));
        records.u8(name++, 0);
    }
    while ((name & 3) != 0) records.u8(name++, 0);
    return {{b.vram, std::move(b.bytes)}, {records.vram, std::move(records.bytes)}};
}
} // namespace zarn_test

namespace zarn_test {

void add_frontend_data(SyntheticCart& cart) {
    for (const OverlayBlock& b : frontend_overlay_data()) cart.overlay_bytes(Overlay::Frontend, b.vram, b.bytes);
    for (const OverlayBlock& b : frontend_match_setup_screens()) cart.overlay_bytes(Overlay::Frontend, b.vram, b.bytes);
    for (const OverlayBlock& b : frontend_roster_group())
        for (uint32_t i = 0; i + 3 < b.bytes.size(); i += 4)
            cart.main_word(b.vram + i, uint32_t(b.bytes[i]) << 24 | uint32_t(b.bytes[i + 1]) << 16 |
                                           uint32_t(b.bytes[i + 2]) << 8 | b.bytes[i + 3]);
    for (const OverlayBlock& b : save_overlay_data()) cart.overlay_bytes(Overlay::Frontend, b.vram, b.bytes);
    uint32_t index = uint32_t(cart.files().size());
    for (const FrontendImage& image : kFrontendImages)
        cart.file(index++, image.packed ? CartFile::packed(frontend_image_file(image))
                                        : CartFile::plain(frontend_image_file(image)));
    for (const OverlayBlock& b : frontend_layout_data()) cart.overlay_bytes(Overlay::Frontend, b.vram, b.bytes);
    for (const OverlayBlock& b : frontend_frame_data()) cart.overlay_bytes(Overlay::Frontend, b.vram, b.bytes);
    // Asset id n is archive file n - 1.
    for (auto& [id, bytes] : frontend_layout_files()) cart.file(id - 1, CartFile::plain(std::move(bytes)));
    for (auto& [id, bytes] : frontend_element_files()) cart.file(id - 1, CartFile::plain(std::move(bytes)));
    for (auto& [id, bytes] : frontend_choice_files()) cart.file(id - 1, CartFile::plain(std::move(bytes)));
    add_text_font(cart); // the menus' texts
    // The scene's blocks again, over the gaps of the layout blocks that share their stretch.
    for (const OverlayBlock& b : frontend_scene_data()) cart.overlay_bytes(Overlay::Frontend, b.vram, b.bytes);
    add_frontend_character(cart);
    // The text library's palette set-up in the main segment, which every text load calls before
    // it loads the palette beside it: a sync, one cycle, the palette's colour mode, the texel tint
    // the menus draw texts with (a layout's text is drawn after the screen's veil, whose combine
    // gives the primitive colour alone: the texts were black boxes on it), the end. Its 16
    // colours: clear, then greys rising to white.
    const uint32_t setup[10] = {0xE7000000u, 0,           0xBA001402u, 0,           0xBA000E02u,
                                0x00008000u, 0xFC5196A3u, 0x112CFE7Fu, 0xB8000000u, 0};
    for (uint32_t i = 0; i < 10; ++i) cart.main_word(kTextPaletteList + 4 * i, setup[i]);
    for (uint32_t i = 0; i < 16; i += 2) {
        const auto grey = [](uint32_t k) {
            return k == 0 ? 0u : (2 * k + 1) << 11 | (2 * k + 1) << 6 | (2 * k + 1) << 1 | 1;
        };
        cart.main_word(kTextPalette + 2 * i, grey(i) << 16 | grey(i + 1));
    }
}

std::vector<uint8_t> frontend_image_file(const FrontendImage& image) {
    const bool eight = image.bits == 8;
    const uint32_t entries = eight ? 256 : 16;
    std::vector<uint8_t> f(0x10 + 2 * entries + size_t(image.width) * image.height * (eight ? 2 : 1) / 2);
    f[4] = uint8_t(image.width >> 8), f[5] = uint8_t(image.width), f[6] = uint8_t(image.height >> 8);
    f[7] = uint8_t(image.height), f[8] = image.bits, f[10] = uint8_t(entries >> 8), f[11] = uint8_t(entries);
    // Palette: a ramp of opaque colours; texels: diagonal stripes.
    for (uint32_t i = 0; i < entries; ++i) {
        const uint16_t c = uint16_t(((i * 3) % 32) << 11 | ((i * 5) % 32) << 6 | ((31 - i % 32) << 1) | 1);
        f[0x10 + 2 * i] = uint8_t(c >> 8), f[0x11 + 2 * i] = uint8_t(c);
    }
    const size_t texels = 0x10 + 2 * entries;
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint8_t index = uint8_t(((x + y) / 4) % entries);
            if (eight) {
                f[texels + y * image.width + x] = index;
            } else {
                uint8_t& b = f[texels + (y * image.width + x) / 2];
                b = uint8_t(x % 2 ? (b & 0xF0) | (index & 0xF) : (b & 0x0F) | (index << 4));
            }
        }
    return f;
}

} // namespace zarn_test
