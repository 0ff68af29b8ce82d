// The front end's save record in the RDRAM harness: the battery memory a host array behind a
// fake DMA, the Controller Pak the SDK's own file system over a small pak of the tests', the
// save tables our own (the synthetic cartridge's). Every loss path looks at the media before and
// after.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "../../main/game/core.hpp"
#include "../../main/sdk/sdk.hpp"
#include "../../tests/fake_pak.hpp"
#include "../../tests/fe_fixture.hpp"
#include "../custom_entries.hpp"
#include "../layers.hpp"
#include "../menu_screens.hpp"
#include "../menu_state.hpp"
#include "../requests.hpp"
#include "../save.hpp"
#include "../screen_logic.hpp"
#include "../series_screens.hpp"
#include "../slots.hpp"
#include "../stats.hpp"
#include "zarn_test/frontend_data.hpp"
#include "zarn_test/save_data.hpp"

namespace {

using namespace frontend;
using namespace frontend::save;
using fe_test::Rig;

constexpr uint32_t kEntryTable = 0x80500000;

struct Sram {
    std::array<uint8_t, 0x8000> mem{};
    std::vector<std::pair<uint32_t, uint32_t>> writes; // battery offset, bytes
    int reads = 0;
};
Sram* g_sram = nullptr;
std::vector<std::string> g_kept;
bool g_keep_ok = true;

void dma(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t msg = gpr_u32(ctx, reg::a1);
    const uint32_t ram = rdram_read_u32(rdram, msg + 8), dev = rdram_read_u32(rdram, msg + 12),
                   n = rdram_read_u32(rdram, msg + 16);
    EXPECT_LE(uint64_t(dev) + n, g_sram->mem.size()) << "a transfer past the battery memory";
    for (uint32_t i = 0; i < n && dev + i < g_sram->mem.size(); ++i) {
        if (gpr_u32(ctx, reg::a2) == 0)
            rdram_write_u8(rdram, ram + i, g_sram->mem[dev + i]);
        else
            g_sram->mem[dev + i] = rdram_read_u8(rdram, ram + i);
    }
    if (gpr_u32(ctx, reg::a2) == 0)
        ++g_sram->reads;
    else
        g_sram->writes.push_back({dev, n});
    set_result_u32(ctx, 0);
}

bool keep(const char* reason) {
    g_kept.push_back(reason);
    return g_keep_ok;
}

// The check value by its formula: each covered byte shifted by its position mod 16.
uint32_t check_value(const uint8_t* bytes, uint32_t n) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum += uint32_t(bytes[i]) << (i % 16);
    return sum;
}
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

class Saves : public ::testing::Test {
protected:
    Saves() {
        g_sram = &sram;
        g_kept.clear();
        g_keep_ok = true;
        set_keep_aside(keep);
        for (const auto& b : zarn_test::frontend_competition_data()) h.write_block(b.vram, b.bytes);
        for (const auto& b : zarn_test::save_overlay_data()) h.write_block(b.vram, b.bytes);
        rig.fake(os::osEPiStartDma, "", 3, dma);
        for (uint32_t a : {os::osCreateMesgQueue, os::osRecvMesg, os::osInvalDCache, os::osWritebackDCache})
            rig.fake(a, "", 3);
        rig.answer(game::sram_handle_init, "", 0, game::data::sram_handle);
        rig.answer(game::controller_lock_si, "lock", 0, game::data::si_queue);
        rig.fake(game::controller_unlock_si, "unlock");
        rig.fake(sdk::os_bcopy, "", 3, [](uint8_t* r, RegisterContext* c) { sdk::os_bcopy.func(r, c); });
        rig.fake(game::db_entry_address, "", 2,
                 [](uint8_t* r, RegisterContext* c) { game::db_entry_address.func(r, c); });
        rig.fake(game::db_number_of, "", 1,
                 [](uint8_t*, RegisterContext* c) { set_result_u32(c, gpr_u32(c, reg::a0) & 0xFF); });
        // The unedited entries: byte i of entry e holds e + i.
        rig.fake(game::db_entries_build, "db_entries_build", 0, [](uint8_t* r, RegisterContext*) {
            for (uint32_t e = 0; e < 400; ++e)
                for (uint32_t i = 0; i < 56; ++i) rdram_write_u8(r, kEntryTable + 56 * e + i, uint8_t(e + i));
        });
        h.write_u32(game::data::db_entry_table_ptr, kEntryTable);
    }
    ~Saves() override { set_keep_aside(nullptr); }

    // The front end's start after power-on: nothing kept over from an earlier run.
    void power_on_start() {
        h.write_u32(game::data::save_buffer_kept, 0);
        h.write_u32(game::data::save_writes_off, 0);
        sram.writes.clear();
        h.call_at(save_init);
    }
    uint32_t buf() const { return h.read_u32(data::save_buffer); }
    int32_t write_part(uint32_t p) {
        h.call_at(save_write_part, {p});
        return h.v0_s32();
    }
    std::vector<uint8_t> body() const { return {sram.mem.begin() + 32, sram.mem.begin() + 32 + kBodyBytes}; }

    Rig rig;
    zarn_test::RdramHarness& h = rig.h;
    Sram sram;
};

const std::vector<uint8_t> kHeader = [] {
    std::vector<uint8_t> v;
    for (int i = 0; i < 8; ++i) v.insert(v.end(), {0x19, 0x97, 0x10, 0x21});
    return v;
}();

// The record a fresh start leaves: the header, every body part's check word valid, the defaults.
void expect_fresh_record(const Sram& sram, const std::string& what) {
    EXPECT_EQ(std::vector<uint8_t>(sram.mem.begin(), sram.mem.begin() + 32), kHeader) << what;
    const uint8_t* b = sram.mem.data() + 32;
    const auto table = zarn_test::save_part_table();
    for (const auto& p : std::vector<zarn_test::SavePart>(table.begin(), table.begin() + 6))
        EXPECT_EQ(be32(b + p.offset + p.check_length), check_value(b + p.offset, p.check_length))
            << what << " part at " << p.offset;
    // Preset 0 {0,1,0,1,0,1,0,1,0,1} as the last-used set, preset 1 {1,2,1,0,1,0,1,0,1,0} as the
    // league's and the tournament's, the options {1,1,0,1,0,5,6}, the button map {1..7} in all
    // twelve slots; no series, no records; the roster slots hold the unedited entries.
    EXPECT_EQ(be32(b + 0), 0u) << what;
    EXPECT_EQ(b[8] << 8 | b[9], 1 << 3 | 1 << 8 | 1 << 10 | 1 << 13 | 1 << 15) << what;
    EXPECT_EQ(b[82] << 8 | b[83], 0x1955) << what;
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(b[10 + 6 * k] << 8 | b[11 + 6 * k], 0x4321) << what << k;
        EXPECT_EQ(b[12 + 6 * k] << 8 | b[13 + 6 * k], 0x0765) << what << k;
    }
    EXPECT_EQ(be32(b + 0x140), 0u) << what;
    const int preset1 = 1 | 2 << 3 | 1 << 7 | 1 << 9 | 1 << 11 | 1 << 14;
    EXPECT_EQ(b[0x144] << 8 | b[0x145], preset1) << what;
    EXPECT_EQ(b[0x224] << 8 | b[0x225], preset1) << what;
    EXPECT_TRUE(std::all_of(b + 640, b + 1440, [](uint8_t x) { return x == 0; })) << what;
    // Entry (1, 2) is entry 6: name bytes 6.., reading 6 + 33.., bytes +50 and +51 as they are,
    // +52..+54 (58..60) packed by their low four bits.
    const uint8_t* slot = b + 1472 + 208 + 104;
    EXPECT_EQ(slot[0], 6) << what;
    EXPECT_EQ(slot[32], 6 + 33) << what;
    EXPECT_EQ(slot[48], 56) << what;
    EXPECT_EQ(slot[49], 57) << what;
    EXPECT_EQ(slot[50] << 8 | slot[51], (60 & 15) << 8 | (59 & 15) << 4 | (58 & 15)) << what;
}

TEST_F(Saves, ABlankOrForeignBatteryMemoryGetsTheHeaderAndTheDefaults) {
    std::vector<uint8_t> good;
    const struct {
        const char* what;
        int fill;  // -1: a good record with byte 31 changed
        bool kept; // a record that is not blank is kept aside first
    } rows[] = {{"all zero", 0x00, false}, {"all 0xFF", 0xFF, false}, {"byte 31 wrong", -1, true}};
    for (const auto& row : rows) {
        g_kept.clear();
        if (row.fill >= 0) {
            sram.mem.fill(uint8_t(row.fill));
        } else {
            std::copy(good.begin(), good.end(), sram.mem.begin());
            sram.mem[31] ^= 0x01;
            sram.mem[32 + 700] = 0x5A; // a character record the player had
        }
        power_on_start();
        expect_fresh_record(sram, row.what);
        EXPECT_EQ(sram.writes, (std::vector<std::pair<uint32_t, uint32_t>>{{32, kBodyBytes}, {0, 32}}))
            << "body before header";
        EXPECT_EQ(g_kept.size(), row.kept ? 1u : 0u) << row.what;
        EXPECT_EQ(h.read_block(buf(), kBodyBytes), body()) << row.what;
        EXPECT_EQ(h.read_u32(game::data::save_writes_off), 0u);
        good.assign(sram.mem.begin(), sram.mem.end());
    }

    // A foreign record that cannot be kept aside is not overwritten: saving goes off instead.
    g_keep_ok = false;
    sram.mem[31] ^= 0x01;
    const auto before = sram.mem;
    power_on_start();
    EXPECT_EQ(sram.mem, before);
    EXPECT_TRUE(sram.writes.empty());
    EXPECT_EQ(h.read_u32(game::data::save_writes_off), 1u);
    EXPECT_EQ(write_part(0), 0);
    EXPECT_EQ(sram.mem, before) << "writes stay off";
}

TEST_F(Saves, AGoodRecordLoadsAndOnlyItsDamagedPartReturnsToTheDefaults) {
    power_on_start();
    // The player's data in parts 0, 2 and 4, written part by part.
    h.write_u32(buf() + 0, 0xCAFE0001);
    h.write_u32(buf() + 0x140, 1);
    h.write_u16(buf() + 0x144, 0x1234);
    h.write_u8(buf() + 700, 7);
    for (uint32_t p : {0u, 2u, 4u}) EXPECT_EQ(write_part(p), 0);
    EXPECT_EQ(rig.calls_of("lock").size(), 3u) << "the reservation also for battery parts";
    const std::vector<uint8_t> stored = body();

    // A later start after a match: the buffer is replaced by the record.
    h.write_u8(buf() + 700, 9);
    sram.writes.clear();
    h.call_at(save_init);
    EXPECT_EQ(h.read_u8(buf() + 700), 7);
    EXPECT_TRUE(sram.writes.empty());

    // One covered byte of part 2 damaged: only part 2 goes back, and the load writes nothing.
    sram.mem[32 + 320 + 10] ^= 0x40;
    const auto damaged = sram.mem;
    power_on_start();
    EXPECT_TRUE(sram.writes.empty());
    EXPECT_EQ(sram.mem, damaged);
    EXPECT_EQ(h.read_u32(buf() + 0), 0xCAFE0001u);
    EXPECT_EQ(h.read_u8(buf() + 700), 7);
    EXPECT_EQ(h.read_u32(buf() + 0x140), 0u);
    EXPECT_EQ(h.read_u16(buf() + 0x144), 1 | 2 << 3 | 1 << 7 | 1 << 9 | 1 << 11 | 1 << 14) << "preset 1";
    auto loaded = h.read_block(buf(), kBodyBytes);
    for (uint32_t i = 0; i < kBodyBytes; ++i)
        if (i < 320 || i >= 544) {
            ASSERT_EQ(loaded[i], damaged[32 + i]) << "byte " << i << " outside part 2";
        }

    // The count of rebuilt parts over the damaged body.
    h.write_block(buf(), std::vector<uint8_t>(damaged.begin() + 32, damaged.begin() + 32 + kBodyBytes));
    h.call_at(save_verify_parts, {uint32_t(-1)});
    EXPECT_EQ(h.v0(), 1u);
    h.call_at(save_verify_parts, {3});
    EXPECT_EQ(h.v0(), 0u);

    // A torn write: the body went out, the header did not. Kept aside, then a fresh record.
    std::fill(sram.mem.begin(), sram.mem.begin() + 32, 0);
    power_on_start();
    EXPECT_EQ(g_kept.size(), 1u);
    expect_fresh_record(sram, "after a torn write");
}

// A character record's counts are at most 999,999: a larger one in the 20-bit field, under a
// check word that matches, is damage and returns part 4 to its defaults like a failed check.
TEST_F(Saves, CharacterRecordCountsAboveTheirRangeRebuildThePart) {
    power_on_start();
    for (uint32_t wins : {999999u, 1000000u, 1048575u}) {
        SCOPED_TRACE(wins);
        const uint32_t e = buf() + 640 + 8 * 37; // entry of roster number 37
        h.write_u16(e + 0, uint16_t(wins));
        h.write_u16(e + 2, uint16_t(wins >> 16 & 0xF));
        h.write_u16(e + 8, 5); // another record that a rebuild clears too
        h.call_at(save_update_checks, {4});
        h.call_at(save_verify_parts, {4});
        const bool refused = wins > 999999;
        EXPECT_EQ(h.v0(), refused ? 1u : 0u);
        EXPECT_EQ(h.read_u16(e), refused ? 0u : uint16_t(wins));
        EXPECT_EQ(h.read_u16(e + 8), refused ? 0u : 5u);
    }
}

// All 100 character records go into part 4 and come back from the battery memory after a restart,
// their totals and ratios derived again.
TEST_F(Saves, CharacterRecordsRoundTripThroughPartFourAndARestart) {
    power_on_start();
    auto count = [](uint32_t n, uint32_t i) { return i == 0 ? n * 9973 : i == 1 ? n * 37 + 1 : 999999 - n; };
    for (uint32_t n = 0; n < kCharRecordCount; ++n)
        for (uint32_t i = 0; i < 3; ++i) h.write_u32(char_record_at(n) + char_record::wins + 4 * i, count(n, i));
    sram.writes.clear();
    h.call_at(save_store_char_records);
    EXPECT_EQ(h.v0_s32(), 0);
    EXPECT_EQ(h.read_s32(data::save_status), 0);
    EXPECT_FALSE(sram.writes.empty());
    // Record 1 in battery memory: W 9973 = 0x026F5, L 38 = 0x00026, D 999998 = 0xF423E.
    const uint8_t* e1 = sram.mem.data() + 32 + kCharRecords + 8;
    EXPECT_EQ(std::vector<uint8_t>(e1, e1 + 8), (std::vector<uint8_t>{0x26, 0xF5, 0x02, 0x60, 0x3E, 0x00, 0x0F, 0x42}));

    h.write_block(game::data::char_records, std::vector<uint8_t>(char_record::kBytes * kCharRecordCount, 0xEE));
    power_on_start();
    h.call_at(save_load_char_records);
    for (uint32_t n = 0; n < kCharRecordCount; ++n) {
        const uint32_t r = char_record_at(n), total = count(n, 0) + count(n, 1) + count(n, 2);
        for (uint32_t i = 0; i < 3; ++i)
            ASSERT_EQ(h.read_u32(r + char_record::wins + 4 * i), count(n, i)) << n << " " << i;
        ASSERT_EQ(h.read_u32(r + char_record::total), total) << n;
        ASSERT_EQ(h.read_u32(r + char_record::ratio), uint32_t(uint64_t(count(n, 0)) * 1000 / total)) << n;
    }
}

TEST_F(Saves, CheckValuesHeadersAndRefusedRanges) {
    power_on_start();
    const uint32_t b = buf();
    // Part 38 (unused) laid over a stretch of the pak area for the examples.
    auto desc = [&](uint16_t offset, uint16_t size, uint16_t check, uint16_t medium) {
        h.write_halfwords(data::save_part_table + 8 * 38, std::vector<uint16_t>{offset, size, check, medium});
    };
    auto checksum = [&] {
        h.call_at(save_part_checksum, {38});
        return h.v0();
    };
    desc(24000, 0, 17, 1);
    h.fill(b + 24000, 32, 0);
    h.write_u8(b + 24000 + 16, 5);
    EXPECT_EQ(checksum(), 5u) << "position 16 shifts by 0";
    h.write_u8(b + 24000, 5);
    h.write_u8(b + 24000 + 15, 1);
    EXPECT_EQ(checksum(), 5u + 5u + 0x8000u);
    desc(24000, 0, 0, 1);
    EXPECT_EQ(checksum(), 0u) << "length 0";
    // 0xFF over all of part 5: 1300 runs of sixteen positions, wrapping at 32 bits.
    h.fill(b + 1472, 20800, 0xFF);
    h.call_at(save_part_checksum, {5});
    EXPECT_EQ(h.v0(), uint32_t(1300u * 255u * 65535u));

    const uint32_t block = 0x80600000;
    h.call_at(save_header_build, {block});
    EXPECT_EQ(h.read_block(block, 32), kHeader);
    h.call_at(save_header_check, {block});
    EXPECT_EQ(h.v0(), 0xFFFFFFFFu);
    h.write_u8(block + 31, 0x20);
    h.call_at(save_header_check, {block});
    EXPECT_EQ(h.v0(), 0u);

    // Ranges the table puts outside the buffer are refused: nothing computed, read or written.
    desc(32000, 2000, 1000, 1);
    const auto before = h.read_block(b, kBufferBytes);
    EXPECT_EQ(checksum(), 0u);
    h.call_at(save_update_checks, {38});
    EXPECT_EQ(write_part(38), kRangeRefused);
    h.call_at(save_read_part, {38});
    EXPECT_EQ(h.v0_s32(), kRangeRefused);
    desc(22000, 10760, 0, 0); // a battery range running past the memory's end
    EXPECT_EQ(write_part(38), kRangeRefused);
    EXPECT_EQ(h.read_block(b, kBufferBytes), before);
    EXPECT_EQ(write_part(42), kRangeRefused) << "no part 42";
    EXPECT_EQ(write_part(uint32_t(-1)), kRangeRefused);
    EXPECT_EQ(sram.writes.size(), 2u) << "only the fresh record's two";
}

TEST_F(Saves, SpansRosterEditsAndWritesOff) {
    power_on_start();
    sram.writes.clear();
    h.call_at(save_write_span, {20800, 1504});
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(sram.writes, (std::vector<std::pair<uint32_t, uint32_t>>{{20832, 1504}})) << "SRAM 20,832..22,335";

    // Variant 2 of roster number 1: slot +1784; blocks 1760..1855, then the tail 20800..22303.
    const uint32_t entry = kEntryTable + 56 * 6;
    h.write_u8(entry + 0, 'Z');
    h.write_u8(entry + 32, 0x77); // the 33rd name byte is not saved
    h.write_u8(entry + 52, 0x1C);
    sram.writes.clear();
    h.call_at(save_store_roster_edits, {1, 2});
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(sram.writes, (std::vector<std::pair<uint32_t, uint32_t>>{{32 + 1760, 96}, {32 + 20800, 1504}}));
    EXPECT_EQ(sram.mem[32 + 1784], 'Z');
    EXPECT_EQ(sram.mem[32 + 1784 + 51] & 15, 0x0C) << "0x1C keeps its low four bits";
    // All four variants of number 99: 22048..22271.
    sram.writes.clear();
    h.call_at(save_store_roster_edits, {99, uint32_t(-1)});
    EXPECT_EQ(sram.writes.front(), (std::pair<uint32_t, uint32_t>{32 + 22048, 224}));
    // A number or a variant past the block is refused, nothing written.
    sram.writes.clear();
    h.call_at(save_store_roster_edits, {100, 0});
    EXPECT_EQ(h.v0_s32(), kRangeRefused);
    h.call_at(save_store_roster_edits, {1, 4});
    EXPECT_EQ(h.v0_s32(), kRangeRefused);
    EXPECT_TRUE(sram.writes.empty());

    // The load brings 0xC back; the 33rd name byte keeps what the table held.
    h.write_u8(entry + 52, 0);
    h.write_u8(entry + 32, 0x55);
    h.call_at(save_load_roster_edits);
    EXPECT_EQ(h.read_u8(entry + 52), 0x0C);
    EXPECT_EQ(h.read_u8(entry + 32), 0x55);
    EXPECT_EQ(h.read_u8(entry + 0), 'Z');

    // Writes off: every part reports success and no medium changes.
    h.write_u32(game::data::save_writes_off, 1);
    const auto before = sram.mem;
    sram.writes.clear();
    rig.calls().clear();
    for (uint32_t p : {0u, 5u, 6u, 22u, 37u}) {
        h.write_u32(data::save_status, 7);
        EXPECT_EQ(write_part(p), 0) << p;
        EXPECT_EQ(h.read_s32(data::save_status), 0) << p;
    }
    h.call_at(save_store_roster_edits, {1, 2});
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(sram.mem, before);
    EXPECT_TRUE(sram.writes.empty());
}

TEST_F(Saves, OptionsSettingsAndButtonMapsPackAndUnpack) {
    power_on_start();
    const uint32_t b = buf();
    // Settings bytes larger than their fields keep their low bits: byte 1 0x13 -> 3, byte 9 2 -> 0.
    h.write_block(game::data::match_settings, std::vector<uint8_t>{0x0D, 0x13, 3, 1, 0, 1, 7, 0, 1, 2});
    h.write_u16(game::data::menu_mode_word, 1);
    h.call_at(save_store_settings_set);
    const uint16_t set = h.read_u16(b + 8);
    EXPECT_EQ(set, uint16_t(5 | 3 << 3 | 1 << 7 | 1 << 8 | 1 << 10 | 3 << 11 | 1 << 14));
    EXPECT_EQ(sram.mem[32 + 8] << 8 | sram.mem[32 + 9], set) << "a single match's set is written with part 0";
    h.fill(game::data::match_settings, 10, 0xEE);
    h.call_at(save_read_settings_preset, {11});
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(h.read_block(game::data::match_settings, 10), (std::vector<uint8_t>{5, 3, 1, 1, 0, 1, 3, 0, 1, 0}));
    // In league mode only the buffer changes; without a stored league preset 9 is refused.
    h.write_u16(game::data::menu_mode_word, 5);
    sram.writes.clear();
    h.call_at(save_store_settings_set);
    EXPECT_TRUE(sram.writes.empty());
    EXPECT_EQ(h.read_u16(b + 0x144), set);
    h.call_at(save_read_settings_preset, {9});
    EXPECT_EQ(h.v0_s32(), -1);
    EXPECT_EQ(h.read_u8(game::data::match_settings + 1), 3) << "unchanged";
    h.call_at(save_read_settings_preset, {12});
    EXPECT_EQ(h.v0_s32(), -1);

    // The unlock masks: group 8 in the first halfword, group 7 in the second, and back.
    h.write_u16(game::data::unlock_mask_7, 0x1234);
    h.write_u16(game::data::unlock_mask_8, 0xABCD);
    h.write_u32(game::data::db_won_mask, 0x00F000F0);
    h.write_block(game::data::game_options, std::vector<uint8_t>{6, 1, 0, 1, 1, 0x1F, 2});
    h.call_at(save_store_options);
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(h.read_u32(b + 4), 0xABCD1234u);
    EXPECT_EQ(h.read_u16(b + 82), uint16_t(2 | 1 << 2 | 1 << 4 | 1 << 5 | 15 << 6 | 2 << 10));
    h.write_u32(game::data::unlock_mask_7, 0);
    h.write_u32(game::data::db_won_mask, 0);
    h.fill(game::data::game_options, 7, 0);

    // A button map through slot 3 comes back with byte 7 untouched; the live maps from 8..11.
    const uint32_t map = 0x80600000;
    h.write_block(map, std::vector<uint8_t>{15, 0, 7, 8, 1, 14, 0x23, 10});
    h.call_at(save_store_buttonmap, {map, 3});
    h.fill(map, 7, 0);
    h.write_u8(map + 7, 0x42);
    h.call_at(save_load_buttonmap, {map, 3});
    // Nibbles past the last button index (15, 14) come back unassigned.
    EXPECT_EQ(h.read_block(map, 8), (std::vector<uint8_t>{0, 0, 7, 8, 1, 0, 3, 0x42}));
    h.call_at(save_store_buttonmap, {map, 9});
    h.call_at(save_store_buttonmap, {map, 12}); // refused
    h.call_at(save_load_options);
    EXPECT_EQ(h.read_u16(game::data::unlock_mask_7), 0x1234);
    EXPECT_EQ(h.read_u16(game::data::unlock_mask_8), 0xABCD);
    EXPECT_EQ(h.read_u32(game::data::db_won_mask), 0x00F000F0u);
    EXPECT_EQ(h.read_block(game::data::game_options, 7), (std::vector<uint8_t>{2, 1, 0, 1, 1, 15, 2}));
    EXPECT_EQ(h.read_block(game::data::slot_option_rec + 8, 7), (std::vector<uint8_t>{0, 0, 7, 8, 1, 0, 3}));
    EXPECT_EQ(h.read_block(game::data::slot_option_rec, 7), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}))
        << "slot 8: the default map";
    EXPECT_EQ(h.read_u16(b + kOptButtonMaps + 6 * 11), 0x4321) << "slot 11 not reached by slot 12";
}

// A map set on screen 21 is kept in the battery record when the screen is left and is the live
// map again after the next power-on.
TEST_F(Saves, AButtonMapSetOnItsScreenSurvivesARestart) {
    power_on_start();
    h.call_at(save_load_options);
    rig.fake(game::sfx_play, "", 1);
    h.write_u16(game::data::menu_screen_id, 21);
    h.write_u32(data::fe_pad_count, 1);
    h.call_at(buttonmap_screen_init);
    const auto frame = [&](uint16_t pressed, uint16_t repeat) {
        h.write_u16(game::pad_at(0) + pad_rec::pressed, pressed);
        h.write_u16(data::fe_repeat_mask, repeat);
        h.call_at(buttonmap_screen_process);
        return h.v0_s32();
    };
    frame(0, kButtonDown);
    frame(kButtonZ, 0);     // action 0 takes Z from action 4
    frame(kButtonStart, 0); // to the exit line
    EXPECT_EQ(frame(kButtonA, 0), 0x200);
    h.fill(game::data::slot_option_rec, 32, 0);
    power_on_start();
    h.call_at(save_load_options);
    EXPECT_EQ(h.read_block(game::data::slot_option_rec, 7), (std::vector<uint8_t>{5, 2, 3, 4, 1, 6, 7}));
    EXPECT_EQ(h.read_block(game::data::slot_option_rec + 8, 7), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(Saves, NoRoomOnTheHeapSwitchesSavingOffAndLeavesTheRecordAlone) {
    sram.mem.fill(0x33);
    const auto before = sram.mem;
    rig.heap_fail_at = 0; // the save buffer
    power_on_start();
    EXPECT_EQ(buf(), 0u);
    EXPECT_EQ(h.read_u32(game::data::save_writes_off), 1u);
    EXPECT_EQ(h.read_s32(data::save_status), kNoMemory);
    EXPECT_EQ(h.read_u32(data::pak_list), 0u);
    for (uint32_t p : {0u, 22u}) EXPECT_EQ(write_part(p), 0);
    h.call_at(save_store_options);
    h.call_at(save_load_options);
    h.call_at(save_load_roster_edits);
    h.call_at(save_read_part, {0});
    h.call_at(custom_entries_clear_all);
    EXPECT_EQ(sram.mem, before);

    rig.heap_fail_at = rig.heap_count + 1; // the header's temporary block
    power_on_start();
    EXPECT_NE(buf(), 0u);
    EXPECT_EQ(h.read_u32(game::data::save_writes_off), 1u);
    EXPECT_EQ(sram.mem, before);
}

TEST_F(Saves, EraseReplacesTheWholeRecordByTheDefaults) {
    power_on_start();
    h.write_u32(buf() + 0x140, 1);
    h.write_u8(buf() + 700, 7);
    for (uint32_t p : {2u, 4u}) write_part(p);
    rig.calls().clear();
    h.call_at(save_erase_all);
    EXPECT_EQ(rig.calls_of("db_entries_build").size(), 2u) << "the table, then part 5's defaults";
    expect_fresh_record(sram, "erased");
    EXPECT_EQ(h.read_block(buf(), kBodyBytes), body());
    EXPECT_EQ(rig.calls_of("heap_free").size(), 1u) << "the header's block";
}

// Every setting at the last value the cartridge offers comes back from the stored set as chosen:
// the last-used set, the league's and the tournament's, each through the menus' loader.
TEST_F(Saves, SettingsAtTheirHighestValuesComeBackFromTheStoredSet) {
    power_on_start();
    const uint32_t b = buf();
    std::vector<uint8_t> highest(kSettingsCount);
    for (uint32_t k = 0; k < kSettingsCount; ++k) highest[k] = uint8_t(zarn_test::kFrontendSettingLimits[k] - 1);
    const struct {
        uint16_t mode;
        uint32_t series_flags; // 0: none stored
        int32_t preset;
    } cases[] = {{1, 0, 11}, {5, kLeague, 9}, {4, kTournament, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        if (c.series_flags != 0) h.write_u32(b + c.series_flags, 2); // a stored series of two
        h.write_u16(game::data::menu_mode_word, c.mode);
        h.write_block(game::data::match_settings, highest);
        h.call_at(save_store_settings_set);
        h.fill(game::data::match_settings, kSettingsCount, 0);
        h.call_at(menu_load_settings_preset, {c.preset});
        EXPECT_EQ(h.read_block(game::data::match_settings, kSettingsCount), highest);
    }
}

TEST_F(Saves, DefaultsOfSinglePartsAndNumbersWithoutDefaults) {
    power_on_start();
    const uint32_t b = buf();
    // Numbers without defaults change nothing, in the buffer or the live values.
    h.fill(game::data::match_settings, 10, 0x0E);
    const auto buffer_before = h.read_block(b, kBufferBytes);
    for (uint32_t p : {7u, 21u, 37u, 41u, 0xFFFFFFFFu, 0x80000000u}) h.call_at(save_part_defaults, {p});
    EXPECT_EQ(h.read_block(b, kBufferBytes), buffer_before);
    EXPECT_EQ(h.read_block(game::data::match_settings, 10), std::vector<uint8_t>(10, 0x0E));

    // Part 0: the default map in all twelve slots, each slot's third halfword kept.
    for (uint32_t k = 0; k < 12; ++k) h.write_u16(b + kOptButtonMaps + 6 * k + 4, uint16_t(0xBEE0 + k));
    h.write_u32(b + kOptUnlocks, 0xFFFFFFFF);
    h.call_at(save_part_defaults, {0});
    EXPECT_EQ(h.read_u32(b + kOptUnlocks), 0u);
    for (uint32_t k = 0; k < 12; ++k) {
        EXPECT_EQ(h.read_u16(b + kOptButtonMaps + 6 * k), 0x4321) << k;
        EXPECT_EQ(h.read_u16(b + kOptButtonMaps + 6 * k + 4), 0xBEE0 + k) << k;
    }
    EXPECT_EQ(h.read_block(game::data::match_settings, 10), (std::vector<uint8_t>{0, 1, 0, 1, 0, 1, 0, 1, 0, 1}))
        << "preset 0";
    EXPECT_EQ(h.read_block(game::data::slot_option_rec + 24, 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 10}));
    h.call_at(save_part_defaults, {3});
    EXPECT_EQ(h.read_block(game::data::match_settings, 10), (std::vector<uint8_t>{1, 2, 1, 0, 1, 0, 1, 0, 1, 0}))
        << "preset 1";

    // Part 5 and a load: the unedited entries again, but for the bytes the slots do not hold.
    h.call_at(save_part_defaults, {5});
    h.fill(kEntryTable + 56 * 4, 56 * 396, 0xEE);
    h.call_at(save_load_roster_edits);
    for (uint32_t e = 4; e < 400; e += 131)
        for (uint32_t i = 0; i < 56; ++i) {
            const bool kept = i == 32 || i == 49 || i == 55;
            EXPECT_EQ(h.read_u8(kEntryTable + 56 * e + i), kept ? 0xEE : uint8_t(e + i) & (i >= 52 ? 15 : 0xFF))
                << e << " " << i;
        }
}

// ---- the Controller Pak, through the SDK's file system ----

sdk_test::FakePak g_pak;

void fake_pif(uint8_t* rdram, RegisterContext* ctx) {
    if (gpr_u32(ctx, reg::a0) == 1) g_pak.execute(rdram, gpr_u32(ctx, reg::a1));
    set_result_u32(ctx, 0);
}

class SavePak : public Saves {
protected:
    SavePak() {
        g_pak = sdk_test::FakePak{};
        g_pak.format();
        sdk::set_si_raw_dma(fake_pif);
        for (uint32_t a : {os::osSendMesg}) rig.fake(a, "", 3);
        rig.answer(os::osGetCount, "", 0, 0x12345678);
        const Routine real[] = {sdk::pak_init,        sdk::os_motor_init,       sdk::pak_file_state,
                                sdk::pak_repair_id,   sdk::pak_file_allocate,   sdk::pak_file_find,
                                sdk::pak_file_delete, sdk::pak_file_read_write, sdk::pak_free_blocks,
                                sdk::pak_file_count};
        for (const Routine& routine : real) rig.fake(routine, "", 0, routine.func);
        power_on_start();
    }
    ~SavePak() override { sdk::set_si_raw_dma(nullptr); }
    int32_t call0(uint32_t vram) {
        h.call_at(vram);
        return h.v0_s32();
    }
    // Another game's file straight through the SDK (the pak open in save_pfs).
    int32_t other_file(uint32_t game, uint32_t bytes, const std::vector<uint8_t>& name,
                       std::vector<uint8_t> ext = {0, 0, 0, 0}) {
        const uint32_t n = 0x80610000, e = 0x80610020, out = 0x80610030;
        std::vector<uint8_t> padded = name;
        padded.resize(16, 0);
        h.write_block(n, padded);
        h.write_block(e, ext);
        h.call(sdk::pak_file_allocate, {data::save_pfs.vram, 0x3031, game, n, e, bytes, out});
        return h.v0_s32();
    }
    int32_t delete_other(uint32_t game, const std::vector<uint8_t>& name) {
        const uint32_t n = 0x80610000, e = 0x80610020;
        std::vector<uint8_t> padded = name;
        padded.resize(16, 0);
        h.write_block(n, padded);
        h.fill(e, 4, 0);
        h.call(sdk::pak_file_delete, {data::save_pfs.vram, 0x3031, game, n, e});
        return h.v0_s32();
    }
    std::vector<uint8_t> display(const std::vector<uint8_t>& codes) {
        std::vector<uint8_t> out;
        for (uint8_t c : codes) {
            const uint16_t d = zarn_test::save_pak_display(c);
            out.push_back(uint8_t(d >> 8));
            out.push_back(uint8_t(d));
        }
        return out;
    }
};

TEST_F(SavePak, TheSaveFileIsProbedCreatedWrittenAndReadInsideTheReservation) {
    EXPECT_EQ(call0(save_pak_probe), kPakNoFile);
    EXPECT_EQ(h.read_s32(data::save_file_no), -1);
    // No file: a pak part is not written, the buffer and the pak stay.
    const auto pak_before = g_pak.mem;
    EXPECT_EQ(write_part(22), kPakNoFile);
    EXPECT_EQ(g_pak.mem, pak_before);

    rig.calls().clear();
    EXPECT_EQ(call0(pak_create_save_file), 0);
    EXPECT_EQ(rig.calls(), (std::vector<std::string>{"lock()", "unlock()"}));
    h.call(sdk::pak_file_state, {data::save_pfs.vram, uint32_t(h.read_s32(data::save_file_no)), 0x80610100});
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(h.read_u32(0x80610100), 10496u);
    EXPECT_EQ(h.read_u32(0x80610104), 0x4E4B524Au) << "NKRJ";
    EXPECT_EQ(h.read_block(0x8061010E, 16), zarn_test::save_pak_game_name());

    // The whole pak area once, then a slot that reads back after the buffer lost it.
    h.call_at(custom_entries_clear_all);
    EXPECT_EQ(write_part(37), 0);
    const uint32_t slot3 = buf() + custom_slot_offset(3);
    h.fill(slot3, 672, 0xA5);
    EXPECT_EQ(write_part(25), 0);
    h.fill(slot3, 672, 0);
    rig.calls().clear();
    h.call_at(save_read_part, {25});
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(rig.calls(), (std::vector<std::string>{"lock()", "unlock()"}));
    EXPECT_EQ(h.read_block(slot3, 672), std::vector<uint8_t>(672, 0xA5));

    // Part 41: only the name's first three bytes and the state byte of every entry change.
    const auto area = h.read_block(buf() + kPakHead, kBufferBytes - kPakHead);
    h.call_at(save_read_part, {41});
    EXPECT_EQ(h.v0(), 0u);
    const auto after = h.read_block(buf() + kPakHead, kBufferBytes - kPakHead);
    for (uint32_t i = 0; i < area.size(); ++i) {
        const uint32_t off = kPakHead + i;
        const bool field = off >= kCustomEntry0 && off < kCustomEntry0 + 672 * 15 &&
                           ((off - kCustomEntry0) % 672 < 3 || (off - kCustomEntry0) % 672 == 69);
        if (!field) {
            ASSERT_EQ(after[i], area[i]) << off;
        }
    }
    EXPECT_EQ(h.read_u8(buf() + custom_entry_offset(3)), '-');
    EXPECT_EQ(h.read_u8(buf() + custom_entry_offset(3) + 69), 0);

    // The pak taken out: the read fails, the buffer keeps its bytes, nothing is written.
    g_pak.absent = true;
    h.write_u8(game::data::pak_ready, 0);
    h.fill(slot3, 672, 0x11);
    h.call_at(save_read_part, {25});
    EXPECT_EQ(h.v0(), 1u) << "no pak";
    EXPECT_EQ(h.read_block(slot3, 672), std::vector<uint8_t>(672, 0x11));
    const int writes = g_pak.writes;
    EXPECT_EQ(write_part(25), 1);
    EXPECT_EQ(g_pak.writes, writes);
}

TEST_F(SavePak, TheDirectoryListsEveryFileInOrderAndDeletesByRow) {
    // Eight files, then 1, 2, 4, 5 and 6 deleted: files 0, 3 and 7 remain.
    const std::vector<uint8_t> name = {0x1D, 0x1A, 0x2F, 0x1E}; // "DAVE"
    ASSERT_EQ(call0(save_pak_probe), kPakNoFile);
    for (uint32_t g = 0; g < 8; ++g)
        ASSERT_EQ(other_file(0x41414100 + g, 256 * (g + 1), name,
                             g == 7 ? std::vector<uint8_t>{0x1A, 0, 0, 0} : std::vector<uint8_t>{0, 0, 0, 0}),
                  0);
    for (uint32_t g : {1u, 2u, 4u, 5u, 6u}) ASSERT_EQ(delete_other(0x41414100 + g, name), 0);
    EXPECT_EQ(call0(pak_list_files), 0);
    EXPECT_EQ(call0(pak_list_count), 3);
    EXPECT_EQ(call0(pak_free_space), 31488 - 256 * (1 + 4 + 8));
    const uint32_t sizes[3] = {256, 256 * 4, 256 * 8};
    std::vector<uint8_t> text = display(name);
    text.resize(32, 0);
    for (int32_t row = 0; row < 3; ++row) {
        h.call_at(pak_list_row_size, {uint32_t(row)});
        EXPECT_EQ(h.v0(), sizes[row]) << row;
        h.call_at(pak_list_row_text, {uint32_t(row)});
        std::vector<uint8_t> want = text;
        if (row == 2) want.insert(want.end(), {0x81, 0x44, 0x82, 0x60, 0, 0, 0, 0, 0, 0}); // separator, "A"
        want.resize(48, 0);
        EXPECT_EQ(h.read_block(h.v0(), 48), want) << "row " << row;
    }
    for (uint32_t bad : {3u, uint32_t(-1)}) {
        h.call_at(pak_list_row_text, {bad});
        EXPECT_EQ(h.v0(), data::pak_empty_text);
        h.call_at(pak_list_row_size, {bad});
        EXPECT_EQ(h.v0(), 0u);
        rig.calls().clear();
        h.call_at(pak_delete_listed_file, {bad});
        EXPECT_EQ(h.v0_s32(), -1);
        EXPECT_TRUE(rig.calls().empty()) << "the controllers keep running";
    }

    // Row 1 (file 3) deleted; rebuilt, two rows remain.
    h.call_at(pak_delete_listed_file, {1});
    EXPECT_EQ(h.v0(), 0u);
    h.call_at(pak_list_free);
    EXPECT_EQ(h.read_u32(data::pak_list), 0u);
    EXPECT_EQ(call0(pak_list_files), 0);
    EXPECT_EQ(call0(pak_list_count), 2);
    h.call_at(pak_list_row_size, {1});
    EXPECT_EQ(h.v0(), 256u * 8);

    // No room for the rows: an empty directory and a status.
    h.call_at(pak_list_free);
    rig.heap_fail_at = rig.heap_count;
    EXPECT_EQ(call0(pak_list_files), kNoMemory);
    EXPECT_EQ(call0(pak_list_count), 0);
    EXPECT_EQ(h.read_u32(data::pak_list), 0u);
    // A failing free-space call ends the build with no rows and nothing allocated.
    rig.heap_fail_at = -1;
    rig.answer(sdk::pak_free_blocks, "", 2, 4);
    const int allocations = rig.heap_count;
    EXPECT_EQ(call0(pak_list_files), 4);
    EXPECT_EQ(call0(pak_list_count), 0);
    EXPECT_EQ(rig.heap_count, allocations);
}

TEST_F(SavePak, FullPaksRumblePaksAndAnExchangedPak) {
    ASSERT_EQ(call0(save_pak_probe), kPakNoFile);
    // Too few pages: 7. A full directory: 8.
    ASSERT_EQ(other_file(0x42424242, 31488 - 10240, {0x1A}), 0);
    EXPECT_EQ(call0(pak_create_save_file), 7);
    ASSERT_EQ(delete_other(0x42424242, {0x1A}), 0);
    for (uint32_t g = 0; g < 16; ++g) ASSERT_EQ(other_file(0x43434300 + g, 256, {0x1A}), 0);
    EXPECT_EQ(call0(pak_create_save_file), 8);
    for (uint32_t g = 0; g < 16; ++g) ASSERT_EQ(delete_other(0x43434300 + g, {0x1A}), 0);
    ASSERT_EQ(call0(pak_create_save_file), 0);
    EXPECT_EQ(call0(save_pak_probe), 0);
    EXPECT_EQ(h.read_u32(data::pak_changed), 0u);

    // Another pak, without the file: the find sees the exchange, opens the new pak once.
    g_pak.format("ANOTHERPAKSERIAL");
    EXPECT_EQ(call0(save_pak_probe), kPakNoFile);
    EXPECT_EQ(h.read_u32(data::pak_changed) & 1, 1u);
    EXPECT_EQ(h.read_u8(game::data::pak_ready), 1);
    EXPECT_EQ(call0(save_pak_probe), kPakNoFile);
    EXPECT_EQ(h.read_u32(data::pak_changed), 0u) << "cleared by the next find";

    // A Rumble Pak: the identity area fails, the motor answers.
    g_pak.rumble = true;
    h.write_u8(game::data::pak_ready, 0);
    EXPECT_EQ(call0(save_pak_probe), kRumblePak);
    EXPECT_EQ(h.read_u8(game::data::pak_ready), 0);
    h.write_u32(data::pak_files_used, 5);
    EXPECT_EQ(call0(pak_list_files), kRumblePak);
    EXPECT_EQ(call0(pak_list_count), 0);
    // A damaged identity without a motor: 10, which the repair mends.
    g_pak.rumble = false;
    for (uint32_t blk : {1u, 3u, 4u, 6u}) g_pak.block(blk)[30] ^= 0x55;
    EXPECT_EQ(call0(save_pak_probe), kPakIdDamaged);
    EXPECT_EQ(call0(pak_repair), 0);
    EXPECT_EQ(h.read_u8(game::data::pak_ready), 0);
    EXPECT_EQ(call0(save_pak_probe), kPakNoFile);
}

TEST_F(SavePak, PartialReadsAndTheSecondFindOfAWrite) {
    ASSERT_EQ(call0(save_pak_probe), kPakNoFile);
    ASSERT_EQ(call0(pak_create_save_file), 0);
    h.call_at(custom_entries_clear_all);
    ASSERT_EQ(write_part(37), 0);
    // Part 40: the read of slot 3 fails, slots 4..14 are not read, its code comes back.
    int reads = 0;
    rig.fake(sdk::pak_file_read_write, "", 0, [&](uint8_t* r, RegisterContext* c) {
        if (++reads == 4) return set_result_u32(c, 4);
        sdk::pak_file_read_write.func(r, c);
    });
    h.call_at(save_read_part, {40});
    EXPECT_EQ(h.v0(), 4u);
    EXPECT_EQ(reads, 4);

    // A write finds the file a second time when the first find fails; only the second's code
    // is returned. A read and a probe find once.
    int finds = 0;
    rig.fake(pak_find_save_file, "", 0, [&](uint8_t*, RegisterContext* c) { set_result_u32(c, ++finds == 1 ? 3 : 5); });
    EXPECT_EQ(write_part(22), 5);
    EXPECT_EQ(finds, 2);
    finds = 0;
    h.call_at(save_read_part, {22});
    EXPECT_EQ(finds, 1);
    EXPECT_EQ(h.v0(), 3u);
    EXPECT_EQ(reads, 4) << "nothing read after a failed find";

    // Erasing a custom entry writes its part; a number past 14 is refused.
    rig.fake(pak_find_save_file, "", 0,
             [](uint8_t* r, RegisterContext* c) { frontend::pak_find_save_file.func(r, c); });
    h.write_u8(buf() + custom_entry_offset(2) + 69, 3);
    h.call_at(custom_entry_erase, {2});
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(h.read_u8(buf() + custom_entry_offset(2) + 69), 0);
    EXPECT_EQ(reads, 4 + 1);
    h.call_at(custom_entry_erase, {15});
    EXPECT_EQ(h.v0_s32(), kRangeRefused);
}

// The Controller Pak manager's requests over the real pak routines and the SDK's file system.
TEST_F(SavePak, TheManagerListsDeletesAndErasesOverTheRealPak) {
    std::vector<std::string> lines;
    auto shown = [&lines](const char* what, const char* a0) {
        return [&lines, what, a0](uint8_t* r, RegisterContext* c) {
            char b[96], word[16];
            std::snprintf(word, sizeof word, a0, gpr_u32(c, reg::a0));
            std::snprintf(b, sizeof b, "%s %s (%d,%d) %u", what, word, gpr_s32(c, reg::a1), gpr_s32(c, reg::a2),
                          arg_u32(r, c, 4));
            lines.push_back(b);
        };
    };
    rig.fake(layout_show_item, "", 5, shown("item", "%u"));
    rig.fake(layout_show, "", 5, shown("show", "%X"));
    rig.fake(layout_show_number, "", 5, shown("number", "%X"));
    rig.fake(game::sfx_play, "sfx", 1);
    h.write_u16(game::data::menu_frame_counter, 0x10); // no button prompt drawn
    auto frame = [&](uint16_t pressed = 0, uint16_t repeat = 0) {
        lines.clear();
        rig.calls().clear();
        h.write_u16(data::fe_input + fe_input::held, 0);
        h.write_u16(data::fe_input + fe_input::pressed, pressed);
        h.write_u16(data::fe_input + fe_input::triggered, repeat);
        h.write_u32(data::request_counter, h.read_u32(data::request_counter) + 1);
        h.call_at(request_machine);
    };
    auto code = [&] { return h.read_s32(data::request_code); };
    auto cursor = [&] { return h.read_s32(data::request_arg); };
    auto count = [&] { return call0(pak_list_count); };
    auto shows = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    auto text_of = [&](uint32_t row) {
        h.call_at(pak_list_row_text, {row});
        return fe_test::hex(h.v0());
    };

    // Our save file (41 pages) and eight others of 1..8 pages: 46 of the 123 pages stay free.
    ASSERT_EQ(call0(save_pak_probe), kPakNoFile);
    ASSERT_EQ(call0(pak_create_save_file), 0);
    const std::vector<uint8_t> name = {0x1D, 0x1A, 0x2F, 0x1E}; // "DAVE"
    for (uint32_t g = 1; g <= 8; ++g) ASSERT_EQ(other_file(0x41414100 + g, 256 * g, name), 0);

    // Opened from the menus: the pak probed, its nine files listed, the cursor on row 0.
    h.write_u32(game::data::fe_phase, 1);
    h.write_u32(data::request_code, 83);
    h.write_u32(data::request_counter, 0);
    frame();
    EXPECT_EQ(code(), 84);
    EXPECT_EQ(h.read_s32(data::request_pak_status), 0);
    EXPECT_EQ(cursor(), 0);
    EXPECT_EQ(count(), 9);
    frame();
    EXPECT_EQ(code(), 85);
    EXPECT_EQ(h.read_s32(data::menu_fade), -128);
    EXPECT_TRUE(shows("number 4000001 (88,56) 257") && shows("number 400029 (380,56) 257"))
        << "row 1: our file, 41 pages";

    // Down eight times: the cursor on row 8, rows 1..8 listed (scroll 1), the cursor on the last line.
    for (int i = 0; i < 8; ++i) frame(0, kButtonDown);
    EXPECT_EQ(cursor(), 8);
    EXPECT_EQ(rig.calls_of("sfx"), std::vector<std::string>{"sfx(40F)"});
    lines.clear();
    h.call_at(pak_manager_draw, {1});
    std::vector<std::string> want = {"item 844 (64,168) 257", "item 845 (388,168) 1", "item 837 (128,24) 1"};
    for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t row = k + 1, y = 56 + 16 * k;
        want.push_back("number " + fe_test::hex(0x04000001 + row) + " (88," + std::to_string(y) + ") 257");
        want.push_back("show " + text_of(row) + " (96," + std::to_string(y) + ") 1");
        want.push_back("number " + fe_test::hex(row + 0x400000 * (k + 1)) + " (380," + std::to_string(y) + ") 257");
    }
    for (const char* l : {"item 842 (232,184) 1", "number 440002E (320,184) 257", "item 843 (320,184) 1",
                          "item 634 (128,184) 1", "item 810 (128,200) 1"})
        want.push_back(l);
    EXPECT_EQ(lines, want);
    std::vector<uint8_t> dave = display(name);
    dave.resize(48, 0);
    EXPECT_EQ(h.read_block(uint32_t(std::stoul(text_of(8), nullptr, 16)), 48), dave);

    // Row 8 deleted through its question: gone from the pak, the list rebuilt, the cursor on row 0.
    frame(kButtonA);
    EXPECT_EQ(code(), 86);
    EXPECT_EQ(h.read_s32(data::request_choice), 1);
    frame();
    EXPECT_EQ(lines,
              (std::vector<std::string>{"show " + text_of(8) + " (96,56) 1", "number 8000008 (380,56) 257",
                                        "item 839 (240,100) 1056", "item 772 (240,120) 32", "item 844 (240,134) 289"}));
    frame(kButtonUp);
    frame(kButtonA);
    EXPECT_EQ(code(), 85);
    EXPECT_EQ(cursor(), 0);
    EXPECT_EQ(count(), 8);
    EXPECT_EQ(call0(pak_free_space), 256 * 54);
    // Every other file deleted from row 0, ours among them: the last puts the cursor on leave.
    for (int guard = 0; guard < 10 && count() > 0; ++guard) {
        frame(kButtonA);
        frame(kButtonUp);
        frame(kButtonA);
    }
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(cursor(), -1);
    EXPECT_EQ(code(), 85);
    EXPECT_EQ(call0(pak_free_space), 256 * 123);
    frame();
    EXPECT_EQ(h.read_s32(data::request_pak_status), kPakNoFile);
    EXPECT_TRUE(shows("item 838 (96,40) 1")) << "a usable pak without files";
    // No files: up and down move only between the two buttons.
    const std::pair<uint16_t, int32_t> steps[] = {
        {kButtonDown, -2}, {kButtonDown, -1}, {kButtonUp, -2}, {kButtonUp, -1}};
    for (const auto& [key, at] : steps) {
        frame(0, key);
        EXPECT_EQ(cursor(), at);
    }

    // A new save file: the probe differs, the one row is listed with the cursor on it.
    ASSERT_EQ(call0(pak_create_save_file), 0);
    frame();
    EXPECT_EQ(h.read_s32(data::request_pak_status), 0);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(cursor(), 0);
    // The pak taken out while the manager runs: the list is rebuilt empty, the cursor on leave.
    g_pak.absent = true;
    frame();
    EXPECT_EQ(h.read_s32(data::request_pak_status), 1) << "no pak";
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(cursor(), -1);
    EXPECT_TRUE(shows("item 788 (96,40) 1")) << "no usable pak";
    // Put back: its file is listed again.
    g_pak.absent = false;
    frame();
    EXPECT_EQ(h.read_s32(data::request_pak_status), 0);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(cursor(), 0);

    // Erase-all from its button over a battery record that differs from the defaults: the second
    // answer keeps it; the first leaves the header and the defaults, and the pak as it was.
    h.write_u32(buf() + 0x140, 1);
    ASSERT_EQ(write_part(2), 0);
    const auto sram_before = sram.mem;
    const auto pak_before = g_pak.mem;
    frame(0, kButtonUp);
    EXPECT_EQ(cursor(), -2);
    frame(kButtonA);
    EXPECT_EQ(code(), 87);
    frame();
    EXPECT_EQ(lines, (std::vector<std::string>{"item 811 (240,100) 1056", "item 812 (240,120) 1056",
                                               "item 772 (240,140) 32", "item 844 (240,154) 289"}));
    frame(kButtonA);
    EXPECT_EQ(code(), 85);
    EXPECT_EQ(sram.mem, sram_before);
    frame(kButtonA);
    frame(kButtonUp);
    frame(kButtonA);
    EXPECT_EQ(code(), 85);
    EXPECT_EQ(rig.calls_of("sfx"), std::vector<std::string>{"sfx(402)"});
    expect_fresh_record(sram, "erased from the manager");
    EXPECT_EQ(h.read_block(buf(), kBodyBytes), body());
    EXPECT_EQ(g_pak.mem, pak_before);

    // Leaving from the leave button: 93 fades the menus back in and ends the request.
    frame(0, kButtonUp);
    EXPECT_EQ(cursor(), -1);
    frame(kButtonA);
    EXPECT_EQ(code(), 93);
    for (int i = 0; i < 24; ++i) frame();
    EXPECT_EQ(code(), 0);
    EXPECT_EQ(h.read_s32(data::menu_fade), 0);
}

// ---- series blocks ----

TEST_F(Saves, SeriesBlocksRoundTripThroughTheRecord) {
    // Roster number n is character 0x200 + n, of roster group 3.
    rig.fake(game::db_number_of, "", 1,
             [](uint8_t*, RegisterContext* c) { set_result_u32(c, gpr_u32(c, reg::a0) & 0xFF); });
    rig.fake(game::db_id_of_number, "", 1,
             [](uint8_t*, RegisterContext* c) { set_result_u32(c, 0x200 | (gpr_u32(c, reg::a0) & 0xFF)); });
    rig.answer(game::db_resolve, "", 1, 3);
    power_on_start();
    const uint32_t b = buf();
    const auto live = [&] {
        return std::make_pair(h.read_block(game::data::comp_entrant_row, ms::kEntrants * entrant::kBytes),
                              h.read_block(game::data::comp_match_row, ms::kMatchRows * match_row::kBytes));
    };
    const auto set_rows = [&] {
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t e = entrant_at(i);
            h.write_u16(e + entrant::handle, 3);
            h.write_u16(e + entrant::character, uint16_t(0x200 + 7 * i));
            h.write_u8(e + entrant::variant, uint8_t(i & 3));
            h.write_u8(e + entrant::player, uint8_t(i % 3));
            h.write_u8(e + entrant::entry, uint8_t(i & 7));
        }
        h.fill(game::data::comp_match_row, ms::kMatchRows * match_row::kBytes, 0);
        for (uint32_t r = 0; r < 32; ++r) {
            const uint32_t m = match_row_at(r);
            h.write_u8(m + match_row::state, uint8_t(r % 4));
            h.write_u8(m + match_row::method, uint8_t(r + 1));
            h.write_u8(m + match_row::first, uint8_t(r % 15));
            h.write_u8(m + match_row::second, uint8_t((r + 3) % 15));
            h.write_u16(m + match_row::record + 0, uint16_t(r));
            h.write_u16(m + match_row::record + 2, uint16_t(r + 1));
            h.write_u16(m + match_row::record + 4, uint16_t(0x100 + r));
        }
        // 12:34, no entrants; 0:65 comes back as 1:05.
        h.write_u8(match_row_at(1) + match_row::first, 0xFF);
        h.write_u8(match_row_at(1) + match_row::second, 0xFF);
        h.write_u16(match_row_at(1) + match_row::record + 0, 12);
        h.write_u16(match_row_at(1) + match_row::record + 2, 34);
        h.write_u16(match_row_at(2) + match_row::record + 0, 0);
        h.write_u16(match_row_at(2) + match_row::record + 2, 65);
    };

    // A league of 6 single entrants.
    set_rows();
    h.write_u16(game::data::menu_mode_word, 0x15);
    h.write_u16(game::data::comp_entrant_count, 6);
    h.write_block(game::data::match_settings, std::vector<uint8_t>{1, 2, 1, 0, 1, 0, 2, 1, 0, 1});
    h.call_at(save_store_settings_set);
    sram.writes.clear();
    h.call_at(save_pack_league);
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_FALSE(sram.writes.empty()) << "part 2 goes to the medium";
    EXPECT_EQ(h.read_u32(b + 0x140), 6u);
    EXPECT_EQ(h.read_u16(b + 0x146 + 2 * 5), uint16_t(35 | 1 << 8 | 2 << 10 | 5 << 13)) << "entrant row 5";
    EXPECT_EQ(h.read_u16(b + 0x146 + 2 * 15), uint16_t(105 | 3 << 8 | 0 << 10 | 7 << 13)) << "rows past the count too";
    EXPECT_EQ(h.read_u16(b + 0x166 + 6 * 1), uint16_t(1 | 15 << 2 | 15 << 6 | 2 << 10)) << "no entrants pack as 15";
    EXPECT_EQ(h.read_u16(b + 0x166 + 6 * 1 + 2), 754);
    EXPECT_EQ(h.read_u16(b + 0x166 + 6 * 1 + 4), 0x101);
    EXPECT_EQ(h.read_u16(b + 0x166 + 6 * 3), uint16_t(3 | 3 << 2 | 6 << 6 | 4 << 10));
    const auto stored = live();

    // A later start reads the record back; the rows were lost meanwhile.
    h.fill(game::data::comp_entrant_row, ms::kEntrants * entrant::kBytes, 0x5A);
    h.fill(game::data::comp_match_row, ms::kMatchRows * match_row::kBytes, 0x5A);
    h.write_u16(game::data::menu_mode_word, 1);
    h.fill(game::data::match_settings, 10, 0);
    h.call_at(save_init);
    h.call_at(save_league_present);
    EXPECT_EQ(h.v0(), 0u);
    h.call_at(save_unpack_league);
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(h.read_u16(game::data::menu_mode_word), 0x15);
    EXPECT_EQ(h.read_s16(game::data::comp_entrant_count), 6);
    EXPECT_EQ(h.read_block(game::data::match_settings, 10), (std::vector<uint8_t>{1, 2, 1, 0, 1, 0, 2, 1, 0, 1}));
    const auto back = live();
    for (uint32_t i = 0; i < 16; ++i)
        for (uint32_t k = 0; k < 7; ++k)
            EXPECT_EQ(back.first[16 * i + k], stored.first[16 * i + k]) << "entrant " << i << " byte " << k;
    for (uint32_t r = 0; r < 28; ++r) {
        const uint8_t* want = stored.second.data() + 16 * r;
        const uint8_t* got = back.second.data() + 16 * r;
        if (r == 2) {
            EXPECT_EQ(got[4] << 8 | got[5], 1);
            EXPECT_EQ(got[6] << 8 | got[7], 5);
            continue;
        }
        for (uint32_t k : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u})
            EXPECT_EQ(got[k], want[k]) << "match row " << r << " byte " << k;
    }
    EXPECT_EQ(int8_t(back.second[16 + 2]), -1);
    EXPECT_EQ(back.second[16 * 28], 0x5A) << "rows past the block are left";

    // A league of pairs.
    h.write_u16(game::data::menu_mode_word, 0x25);
    h.call_at(save_pack_league);
    EXPECT_EQ(h.read_u32(b + 0x140), 0x16u);
    h.call_at(save_unpack_league);
    EXPECT_EQ(h.read_u16(game::data::menu_mode_word), 0x25);

    // A tournament of 4 keeps match rows 8..31 on its restore.
    set_rows();
    h.write_u16(game::data::menu_mode_word, 0x14);
    h.write_u16(game::data::comp_entrant_count, 4);
    h.call_at(save_pack_tournament);
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(h.read_u32(b + 0x220), 4u);
    h.fill(game::data::comp_match_row, ms::kMatchRows * match_row::kBytes, 0x77);
    h.call_at(save_unpack_tournament);
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(h.read_u16(game::data::menu_mode_word), 0x14);
    EXPECT_EQ(h.read_u8(match_row_at(3) + match_row::state), 3);
    EXPECT_EQ(h.read_block(match_row_at(8), 24 * 16), std::vector<uint8_t>(24 * 16, 0x77));

    // A database series: 0x8000 and the entry's code; the mode and count are not its to set.
    const uint32_t entry = 0x80640000;
    h.write_u8(entry, 0x23);
    h.write_u32(game::data::menu_db_entry, entry);
    h.write_u16(game::data::menu_mode_word, 0x8015);
    h.call_at(save_pack_db_series);
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(h.read_u32(b + 0x60), 0x8023u);
    h.write_u16(game::data::menu_mode_word, 0x1234);
    h.call_at(save_unpack_db_series);
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(h.read_s16(game::data::roster_group), 0x23);
    EXPECT_EQ(h.read_u16(game::data::menu_mode_word), 0x1234);
    h.write_u32(game::data::menu_db_entry, 0x12345678);
    h.call_at(save_pack_db_series);
    EXPECT_NE(h.v0(), 0u) << "an entry address outside RDRAM writes nothing";
    EXPECT_EQ(h.read_u32(b + 0x60), 0x8023u);
}

TEST_F(Saves, AbsentAndBadSeriesBlocksRestoreNothing) {
    power_on_start();
    const uint32_t b = buf();
    h.fill(game::data::comp_match_row, 64, 0x33);
    h.write_u16(game::data::menu_mode_word, 0x14);
    const auto rows = h.read_block(game::data::comp_entrant_row, 16 * 16 + 8 + 32 * 16);
    // Nothing stored: -1, and the league's answer is save_status.
    set_status(h.rdram(), 0);
    for (uint32_t present : {save_db_series_present, save_league_present, save_tournament_present}) {
        h.call_at(present);
        EXPECT_EQ(h.v0_s32(), -1);
    }
    h.call_at(save_unpack_tournament);
    EXPECT_EQ(h.v0_s32(), -1);
    h.call_at(save_unpack_db_series);
    EXPECT_EQ(h.v0_s32(), -1);
    set_status(h.rdram(), 6);
    h.call_at(save_unpack_league);
    EXPECT_EQ(h.v0_s32(), 6);
    // An entrant count of 0 or 9..15 names no series of up to eight entrants: refused as absent.
    for (uint32_t flags : {0x10u, 9u, 15u, 0x1Fu}) {
        h.write_u32(b + 0x140, flags);
        h.write_u32(b + 0x220, flags);
        h.call_at(save_league_present);
        EXPECT_EQ(h.v0_s32(), -1) << flags;
        h.call_at(save_tournament_present);
        EXPECT_EQ(h.v0_s32(), -1) << flags;
        h.call_at(save_unpack_league);
        EXPECT_EQ(h.v0_s32(), -1) << flags;
        h.call_at(save_unpack_tournament);
        EXPECT_EQ(h.v0_s32(), -1) << flags;
    }
    EXPECT_EQ(h.read_u16(game::data::menu_mode_word), 0x14);
    EXPECT_EQ(h.read_block(game::data::comp_entrant_row, 16 * 16 + 8 + 32 * 16), rows);
}

// ---- custom entries ----

// Counter i's 20 bits at bits 20i.. of the area, bit 0 of each byte first (the stored format).
std::vector<uint8_t> packed_by_bits(const std::vector<uint32_t>& counters) {
    std::vector<uint8_t> out(285, 0);
    for (size_t i = 0; i < counters.size(); ++i)
        for (uint32_t j = 0; j < 20; ++j)
            if (counters[i] >> j & 1) {
                const size_t bit = 20 * i + j;
                out[bit / 8] |= uint8_t(1u << (bit % 8));
            }
    return out;
}

class CustomEntries : public SavePak {
protected:
    CustomEntries() {
        rig.fake(sdk::os_bzero, "", 2, [](uint8_t* r, RegisterContext* c) { sdk::os_bzero.func(r, c); });
        rig.fake(save_write_part, "", 1, [this](uint8_t* r, RegisterContext* c) {
            written.push_back(gpr_u32(c, reg::a0));
            frontend::save_write_part.func(r, c);
        });
        EXPECT_EQ(call0(save_pak_probe), kPakNoFile);
        EXPECT_EQ(call0(pak_create_save_file), 0);
        h.call_at(custom_entries_clear_all);
        EXPECT_EQ(write_part(37), 0);
        written.clear();
    }
    uint32_t rec(uint32_t k) const { return buf() + custom_entry_offset(k); }
    int32_t load(uint32_t k) {
        h.call_at(frontend::save_load_custom_entry, {k});
        return h.v0_s32();
    }
    int32_t store(uint32_t k) {
        h.call_at(frontend::save_store_custom_entry, {k});
        return h.v0_s32();
    }
    std::vector<uint32_t> counters(uint32_t area) const {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < 114; ++i) v.push_back(h.read_u32(area + 4 * i));
        return v;
    }
    std::vector<uint32_t> written;
};

std::vector<uint32_t> counter_pattern(uint32_t seed) {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < 114; ++i) v.push_back((i * 0x9E37u + seed) & 0xFFFFF);
    v[2] = 0xFFFFF;
    v[3] = 0;
    v[113] = 0xFFFFF;
    return v;
}

TEST_F(CustomEntries, CountersPackInto20BitFieldsAndTheEntryRoundTripsThroughARestart) {
    using namespace frontend::custom;
    h.fill(game::data::custom_work_entry, custom_work::kBytes, 0);
    h.write_block(game::data::custom_work_entry, std::vector<uint8_t>{'T', 'E', 'A', 'M', 0});
    h.write_block(game::data::custom_work_entry + custom_work::first_name,
                  std::vector<uint8_t>{0x82, 0xA0, 0x82, 0xA2, 0});
    h.write_block(game::data::custom_work_entry + custom_work::second_name, std::vector<uint8_t>{'B', 0});
    h.write_u16(game::data::custom_work_entry + custom_work::kind, 3);
    h.write_u32(game::data::custom_work_entry + custom_work::record + char_record::wins, 5);
    h.write_u32(game::data::custom_work_entry + custom_work::record + char_record::losses, 2);
    h.write_u32(game::data::custom_work_entry + custom_work::record + char_record::draws, 1);
    auto a = counter_pattern(0x55), b = counter_pattern(0x3210);
    a[0] = 0x12345;
    a[1] = 0xABCDE;
    for (uint32_t i = 0; i < 114; ++i) {
        h.write_u32(game::data::custom_work_entry + custom_work::stats_a + 4 * i, a[i]);
        h.write_u32(game::data::custom_work_entry + custom_work::stats_b + 4 * i, b[i]);
    }
    // Old bits in the stored areas are cleared before the counters go in.
    h.fill(rec(4) + 80, 570, 0xFF);
    ASSERT_EQ(store(4), 0);
    EXPECT_EQ(written, (std::vector<uint32_t>{22 + 4}));
    EXPECT_EQ(h.read_block(rec(4) + 80, 5), (std::vector<uint8_t>{0x45, 0x23, 0xE1, 0xCD, 0xAB}));
    EXPECT_EQ(h.read_block(rec(4) + 80, 285), packed_by_bits(a));
    EXPECT_EQ(h.read_block(rec(4) + 365, 285), packed_by_bits(b));
    EXPECT_EQ(h.read_u8(rec(4) + 69), 3);
    // The two-counter reader on its own: counter 1 at bit offset 4.
    h.call_at(frontend::save_read_bits20, {rec(4) + 80 + 2, 1});
    EXPECT_EQ(h.v0(), 0xABCDEu);

    // After a restart the entry is read from the pak and loads as it was stored.
    power_on_start();
    ASSERT_EQ(call0(save_pak_probe), 0);
    h.call_at(save_read_part, {22 + 4});
    ASSERT_EQ(h.v0(), 0u);
    h.fill(game::data::custom_work_entry, custom_work::kBytes, 0xEE);
    ASSERT_EQ(load(4), 0);
    EXPECT_EQ(h.read_u16(game::data::custom_work_entry + custom_work::kind), 3);
    EXPECT_EQ(h.read_block(game::data::custom_work_entry, 5), (std::vector<uint8_t>{'T', 'E', 'A', 'M', 0}));
    EXPECT_EQ(h.read_block(game::data::custom_work_entry + custom_work::first_name, 5),
              (std::vector<uint8_t>{0x82, 0xA0, 0x82, 0xA2, 0}));
    EXPECT_EQ(h.read_block(game::data::custom_work_entry + custom_work::second_name, 2),
              (std::vector<uint8_t>{'B', 0}));
    EXPECT_EQ(h.read_u32(game::data::custom_work_entry + custom_work::record + char_record::total), 8u);
    EXPECT_EQ(h.read_u32(game::data::custom_work_entry + custom_work::record + char_record::wins), 5u);
    EXPECT_EQ(h.read_u32(game::data::custom_work_entry + custom_work::record + char_record::draws), 1u);
    EXPECT_EQ(h.read_u32(game::data::custom_work_entry + custom_work::record + char_record::ratio), 625u);
    EXPECT_EQ(counters(game::data::custom_work_entry + custom_work::stats_a), a);
    EXPECT_EQ(counters(game::data::custom_work_entry + custom_work::stats_b), b);
}

TEST_F(CustomEntries, EmptyDamagedAndUnterminatedEntriesAndTheAccessors) {
    using namespace frontend::custom;
    // Empty: -1, the kind 0, the rest of the working entry as it was.
    h.fill(game::data::custom_work_entry, custom_work::kBytes, 0xEE);
    EXPECT_EQ(load(5), -1);
    EXPECT_EQ(h.read_u16(game::data::custom_work_entry + custom_work::kind), 0);
    auto rest = h.read_block(game::data::custom_work_entry, custom_work::kBytes);
    EXPECT_EQ(std::count(rest.begin(), rest.end(), 0xEE), int(custom_work::kBytes) - 2);
    EXPECT_TRUE(written.empty());

    // Damaged (kind 7): reset and written in its own part only; the neighbours keep their bytes.
    h.fill(rec(5), 650, 0x11);
    h.fill(rec(7), 650, 0x22);
    h.write_u8(rec(6) + 69, 7);
    h.write_u8(rec(6), 'X');
    EXPECT_EQ(load(6), -1);
    EXPECT_EQ(written, (std::vector<uint32_t>{22 + 6}));
    EXPECT_EQ(h.read_u8(rec(6) + 69), 0);
    EXPECT_EQ(h.read_u8(rec(6)), 0);
    EXPECT_EQ(h.read_u16(game::data::custom_work_entry + custom_work::kind), 7)
        << "the kind copied before the check stays";
    EXPECT_EQ(h.read_block(rec(5), 650), std::vector<uint8_t>(650, 0x11));
    EXPECT_EQ(h.read_block(rec(7), 650), std::vector<uint8_t>(650, 0x22));
    h.write_u8(rec(6) + 69, 2);
    h.call_at(save_read_part, {22 + 6});
    EXPECT_EQ(h.read_u8(rec(6) + 69), 0) << "the reset entry is on the pak";
    // A damaged entry whose write fails answers the write's code and keeps it in save_status.
    h.write_u8(rec(6) + 69, 9);
    g_pak.absent = true;
    h.write_u8(game::data::pak_ready, 0);
    EXPECT_EQ(load(6), 1);
    EXPECT_EQ(status(h.rdram()), 1);
    g_pak.absent = false;

    // Names of all 23 bytes (no zero among them) end at byte 22 once loaded.
    written.clear();
    h.fill(rec(8), 69, 'A');
    h.write_u8(rec(8) + 69, 1);
    h.call_at(save_update_checks, {22 + 8});
    ASSERT_EQ(load(8), 0);
    for (uint32_t name :
         {game::data::custom_work_entry + custom_work::name, game::data::custom_work_entry + custom_work::first_name,
          game::data::custom_work_entry + custom_work::second_name}) {
        EXPECT_EQ(h.read_block(name, 22), std::vector<uint8_t>(22, 'A'));
        EXPECT_EQ(h.read_u8(name + 22), 0);
    }
    EXPECT_TRUE(written.empty());

    // A failed store is returned and kept; the buffer keeps the packed entry.
    g_pak.absent = true;
    h.write_u8(game::data::pak_ready, 0);
    h.write_u16(game::data::custom_work_entry + custom_work::kind, 2);
    EXPECT_EQ(store(9), 1);
    EXPECT_EQ(status(h.rdram()), 1);
    EXPECT_EQ(h.read_u8(rec(9) + 69), 2);
    EXPECT_EQ(store(15), kRangeRefused);
    EXPECT_EQ(load(15), -1);

    // The accessors: the working names by 16 and 17 (swapped for the second name), the working
    // entry and kind by any number with bit 4 (-1 and -2 too), the stored fields by 0..14, the
    // empty text or 0 for any other number.
    const struct {
        uint32_t routine;
        int32_t arg;
        uint32_t want;
    } table[] = {
        {frontend::save_custom_entry_name, 16, game::data::custom_work_entry + custom_work::first_name},
        {frontend::save_custom_entry_name, 17, game::data::custom_work_entry + custom_work::second_name},
        {frontend::save_custom_entry_name2, 16, game::data::custom_work_entry + custom_work::second_name},
        {frontend::save_custom_entry_name2, 17, game::data::custom_work_entry + custom_work::first_name},
        {frontend::save_custom_entry_name, 3, rec(3) + 23},
        {frontend::save_custom_entry_name2, 14, rec(14) + 46},
        {frontend::save_custom_entry_name, 15, data::pak_empty_text},
        {frontend::save_custom_entry_name, 18, data::pak_empty_text},
        {frontend::save_custom_entry_name2, 255, data::pak_empty_text},
        {frontend::save_custom_entry_name, -1, data::pak_empty_text},
        {frontend::save_custom_entry_byte, 15, 0},
        {frontend::save_custom_entry_byte, 0x10, 2},
        {frontend::save_custom_entry_byte, 9, 2},
        {frontend::save_custom_entry_byte, -1, 2},
        {frontend::save_custom_entry_byte, -2, 2},
        {frontend::save_custom_entry_byte, -17, 0},
        {frontend::save_custom_entry_byte, 0x20, 0},
        {frontend::save_custom_entry, 0x10, game::data::custom_work_entry},
        {frontend::save_custom_entry, 14, rec(14)},
        {frontend::save_custom_entry, 15, 0},
        {frontend::save_custom_entry, 0x20, 0},
        {frontend::save_custom_entry, -1, game::data::custom_work_entry},
        {frontend::save_custom_entry, 0x31, game::data::custom_work_entry},
    };
    for (const auto& t : table) {
        h.call_at(t.routine, {uint32_t(t.arg)});
        EXPECT_EQ(h.v0(), t.want) << std::hex << t.routine << " " << std::dec << t.arg;
    }
}

} // namespace
