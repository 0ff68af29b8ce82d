// The character record database over a small roster of our own: lookups and their default
// record, slot ids, partners, and the name table with its presets.
#include <gtest/gtest.h>

#include <string>

#include "../../tests/core_fixture.hpp"

namespace {

using namespace game;

constexpr uint32_t kRecords = 0x80100000, kArrays = 0x80110000, kNames = 0x80120000;

class Db : public testing::Test {
protected:
    Db() {
        h.fill(game::data::db_groups, kDbGroupCount * db_group::kBytes, 0);
        h.fill(game::data::db_default_record, 0x18, 0);
        h.write_u32(game::data::db_default_record + db_rec::picture, 0xDEF);
        h.write_u32(game::data::db_default_record + db_rec::name, name_of("Default"));
        h.write_u32(game::data::db_entry_table_ptr, 0);
        h.fill(game::data::db_slots, kDbSlotCount, 0xFF);
        // The preset fake answers bytes made of the id and the preset, so each entry shows both.
        fakes.at(game::wrestler_preset_get, "wrestler_preset_get", 3, [](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t out = gpr_u32(ctx, reg::a0), id = gpr_u32(ctx, reg::a1), k = gpr_u32(ctx, reg::a2);
            for (uint32_t i = 0; i < 5; ++i) rdram_write_u8(rdram, out + i, uint8_t(id + 16 * k + i));
        });
    }
    uint32_t name_of(const std::string& s) {
        const uint32_t at = kNames + next_name_;
        for (size_t i = 0; i < s.size(); ++i) h.write_u8(at + uint32_t(i), uint8_t(s[i]));
        h.write_u8(at + uint32_t(s.size()), 0);
        next_name_ += uint32_t(s.size()) + 1;
        return at;
    }
    // Appends a record to group g; returns its address.
    uint32_t add(uint32_t g, uint16_t id, uint8_t number, uint8_t flags = 0, const std::string& name = "N") {
        const uint32_t r = kRecords + 0x20 * next_record_++;
        h.fill(r, 0x20, 0);
        h.write_u16(r + db_rec::id, id);
        h.write_u8(r + db_rec::number, number);
        h.write_u8(r + db_rec::flags, flags);
        h.write_u32(r + db_rec::name, name_of(name));
        h.write_u32(r + db_rec::picture, 0x1000 + id);
        h.write_u32(r + db_rec::word10, 0x2000 + id);
        h.write_u32(r + db_rec::word14, 0x3000 + id);
        const uint32_t header = game::data::db_groups + g * db_group::kBytes;
        const uint32_t count = h.read_u32(header + db_group::count);
        h.write_u32(header + db_group::records, kArrays + g * 0x400);
        h.write_u32(kArrays + g * 0x400 + 4 * count, r);
        h.write_u32(header + db_group::count, count + 1);
        return r;
    }
    uint32_t call(const Routine& f, std::initializer_list<zarn_test::Arg> args) {
        h.call(f, args);
        return h.v0();
    }
    std::string str(uint32_t at, uint32_t max) const {
        std::string s;
        for (uint8_t c; s.size() < max && (c = h.read_u8(at + uint32_t(s.size()))) != 0;) s += char(c);
        return s;
    }
    zarn_test::RdramHarness h;
    core_test::Fakes fakes;
    uint32_t next_record_ = 0, next_name_ = 0;
};

TEST_F(Db, LookupsAndTheirDefaultRecord) {
    const uint32_t a = add(0, 0x11, 3, 0x0E);
    add(1, 0x12, 4);
    const uint32_t low = add(1, 0x20, 5, 0x05);
    add(10, 0x30, 6);
    const uint32_t high = add(10, 0x20, 7);
    add(9, 0x40, 8);
    EXPECT_EQ(call(db_find, {0x20}), 0x101u);       // the lower group
    EXPECT_EQ(call(db_find_extra, {0x20}), 0xA01u); // the higher group
    EXPECT_EQ(call(db_find, {0x30}), 0xFFFFFFFFu);  // groups 9 and 10 are extra only
    EXPECT_EQ(call(db_find_extra, {0x40}), 0x900u);
    EXPECT_EQ(call(db_find_extra, {0x77}), 0xFFFFFFFFu);
    EXPECT_EQ(call(db_record_of_id, {0x20}), low);
    EXPECT_EQ(call(db_record_of_id, {0x77}), game::data::db_default_record);
    EXPECT_EQ(call(db_record_of_number, {3}), a);
    EXPECT_EQ(call(db_record_of_number, {7}), game::data::db_default_record); // only in group 10
    for (const uint32_t n : {100u, 0xFFFFFFFFu, 99u})
        EXPECT_EQ(call(db_record_of_number, {n}), game::data::db_default_record) << n;
    EXPECT_EQ(call(db_record_at, {10, 1}), high);
    const std::pair<uint32_t, uint32_t> outside[] = {{11, 0}, {0xFFFFFFFF, 0}, {1, 2}, {1, 0xFFFFFFFF}, {5, 0}};
    for (const auto& [g, i] : outside)
        EXPECT_EQ(call(db_record_at, {g, i}), game::data::db_default_record) << g << "," << i;
    // Fields by id and by place.
    EXPECT_EQ(call(db_picture_of, {0x11}), 0x1011u);
    EXPECT_EQ(call(db_picture_of, {0x77}), 0xDEFu);
    EXPECT_EQ(call(db_word10_of, {0x11}), 0x2011u);
    EXPECT_EQ(call(db_word14_of, {0x11}), 0x3011u);
    EXPECT_EQ(call(db_flags_low_of, {0x11}), 2u);
    EXPECT_EQ(call(db_flag4_of, {0x11}), 4u);
    EXPECT_EQ(call(db_flag8_of, {0x11}), 8u);
    EXPECT_EQ(call(db_flag8_of, {0x20}), 0u);
    EXPECT_EQ(call(db_flags_low_at, {1, 1}), 1u);
    EXPECT_EQ(call(db_picture_at, {10, 0}), 0x1030u);
    EXPECT_EQ(call(db_id_at, {10, 1}), 0x20u);
    EXPECT_EQ(call(db_number_at, {1, 0}), 4u);
    EXPECT_EQ(call(db_number_of, {0x12}), 4u);
    EXPECT_EQ(call(db_id_of_number, {4}), 0x12u);
    for (const uint32_t any : {0u, 7u, 0xFFFFFFFFu}) {
        EXPECT_EQ(call(db_const_zero, {any}), 0u);
        EXPECT_EQ(call(db_const_one, {any}), 1u);
        EXPECT_EQ(call(db_variant_count, {any}), 4u);
        EXPECT_EQ(call(db_const_zero_2, {any, any}), 0u);
        EXPECT_EQ(call(db_const_one_2, {any, any}), 1u);
    }
}

TEST_F(Db, PartnersSlotsAndResolving) {
    for (uint16_t i = 0; i < 6; ++i) add(2, uint16_t(0x50 + i), uint8_t(20 + i));
    EXPECT_EQ(call(db_partner_id, {0x54}), 0x55u); // index 4 gives 5
    EXPECT_EQ(call(db_partner_id, {0x55}), 0x54u);
    EXPECT_EQ(call(db_partner_id, {0x50}), 0x51u);
    // Slots 0 and 1 hold roster numbers 22 and 25.
    h.write_u8(game::data::db_slots + 0, 22);
    h.write_u8(game::data::db_slots + 1, 25);
    EXPECT_EQ(call(db_slot_map, {0x701}), 0x52u);
    EXPECT_EQ(call(db_slot_map, {0x702}), 0x55u);
    EXPECT_EQ(call(db_slot_map, {0x55}), 0x702u);
    EXPECT_EQ(call(db_slot_map, {0x53}), 0x53u); // number 23 is in no slot
    // A group-8 record resolves through its slot id to the record that carries it.
    add(8, 0x60, 25);
    add(3, 0x1FF, 1);
    add(3, 0x702, 30);
    add(10, 0x123, 31);
    EXPECT_EQ(call(db_resolve, {0x60}), 3u);
    EXPECT_EQ(call(db_resolve_index, {0x60}), 1u);
    EXPECT_EQ(call(db_resolve, {0x1123}), 10u); // the flag 0x1000 searches the extra groups
    EXPECT_EQ(call(db_resolve_index, {0x1123}), 0u);
    EXPECT_EQ(call(db_resolve, {0x53}), 2u);
    EXPECT_EQ(call(db_resolve, {0x999}), 15u);
    EXPECT_EQ(call(db_resolve_index, {0x999}), 255u);
    // The id list.
    const uint16_t list[] = {0x10, 0x20, 0x30, 0};
    h.write_halfwords(game::data::db_id_list, list);
    EXPECT_EQ(call(db_list_position, {0x10}), 1u);
    EXPECT_EQ(call(db_list_position, {0x30}), 3u);
    EXPECT_EQ(call(db_list_position, {0x40}), 0u);
    // The current series' name; none before a series starts.
    h.write_u32(game::data::menu_db_entry, 0);
    EXPECT_EQ(call(db_current_name, {}), 0u);
    h.write_u32(game::data::menu_db_entry, 0x80130000);
    h.write_u32(0x80130000 + 0x0C, 0x8013ABCD);
    EXPECT_EQ(call(db_current_name, {}), 0x8013ABCDu);
}

TEST_F(Db, NameTableBuiltFromTheRecords) {
    add(0, 0x11, 1, 0, "Ka{ka}<ra>");
    // 40 bytes of shown text, the last character two bytes across bytes 31 and 32.
    add(0, 0x12, 2, 0, std::string(31, 'S') + "\x82\xA0" + "tail{" + std::string(20, 'r') + "}");
    add(0, 0x13, 99, 0, "End");
    EXPECT_EQ(call(db_entry_store, {0x11, 0, 0x80140000}), 0xDEADBEEFu); // no table yet: nothing written
    EXPECT_EQ(call(db_entries_init, {}), 1u);
    const uint32_t table = h.read_u32(game::data::db_entry_table_ptr);
    EXPECT_NE(table, 0u);
    EXPECT_EQ(call(db_entries_init, {}), 0u);
    EXPECT_EQ(h.read_u32(game::data::db_entry_table_ptr), table);
    // 400 entries, id 0 (numbers no record has) asked as id 1.
    EXPECT_EQ(fakes.calls_of("wrestler_preset_get").size(), 400u);
    auto args_of = [&](size_t i) { return fakes.calls()[i].substr(fakes.calls()[i].find(',')); };
    EXPECT_EQ(args_of(0), ",1,0)");
    EXPECT_EQ(args_of(7), ",11,3)");
    auto entry = [&](uint32_t n, uint32_t k) { return table + (4 * n + k) * db_entry::kBytes; };
    const uint32_t e = entry(1, 2);
    EXPECT_EQ(str(e + db_entry::name, 33), "Kara");
    EXPECT_EQ(str(e + db_entry::reading, 17), "kara");
    EXPECT_EQ(h.read_u8(e + db_entry::option), 0x11 + 32 + 1);
    EXPECT_EQ(h.read_u8(e + db_entry::variant), 0x11 + 32);
    for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(h.read_u8(e + db_entry::colours + c), 0x11 + 32 + 2 + c);
    // The long name is cut at its field, halfway through the character; its reading at 16 bytes,
    // and neither reaches the preset bytes or the next entry.
    const uint32_t l = entry(2, 0);
    EXPECT_EQ(str(l + db_entry::name, 40), std::string(31, 'S') + "\x82");
    EXPECT_EQ(h.read_u8(l + 32), 0);
    EXPECT_EQ(str(l + db_entry::reading, 40), std::string(16, 'r'));
    EXPECT_EQ(h.read_u8(l + 49), 0);
    EXPECT_EQ(h.read_u8(l + db_entry::variant), 0x12);
    EXPECT_EQ(str(entry(2, 1) + db_entry::name, 40), std::string(31, 'S') + "\x82");
    // Entry addresses: numbers and presets outside the table give its start.
    EXPECT_EQ(call(db_entry_address, {0, 2}), table);
    EXPECT_EQ(str(entry(0, 2), 33), "Default"); // although entry (0, 2) is written
    EXPECT_EQ(call(db_entry_address, {99, 3}), entry(99, 3));
    const std::pair<uint32_t, uint32_t> outside[] = {{100, 0}, {5, 4}, {5, 0xFFFFFFFF}, {0xFFFFFFFF, 1}};
    for (const auto& [n, k] : outside) EXPECT_EQ(call(db_entry_address, {n, k}), table) << n << "," << k;
    EXPECT_EQ(call(db_entry_of, {0x13, 1}), entry(99, 1));
    EXPECT_EQ(call(db_entry_of_alt, {0x13, 1}), entry(99, 1));
    EXPECT_EQ(call(db_entry_name_of, {0x13, 1}), entry(99, 1) + 33);
    // Name edits: a stored entry, then its names copied to the other presets.
    std::vector<uint8_t> edited(db_entry::kBytes);
    for (uint32_t i = 0; i < edited.size(); ++i) edited[i] = uint8_t('a' + i % 26);
    h.write_block(0x80140000, edited);
    h.call(db_entry_store, {0x11, 0, 0x80140000});
    EXPECT_EQ(h.read_block(entry(1, 0), db_entry::kBytes), edited);
    h.call(db_entry_copy_names, {0x11});
    for (uint32_t k = 1; k < 4; ++k) {
        const auto got = h.read_block(entry(1, k), db_entry::kBytes);
        for (uint32_t i = 0; i < 50; ++i) {
            const uint8_t want = (i == 32 || i == 49) ? 0 : edited[i]; // the terminators stay
            EXPECT_EQ(got[i], want) << k << ":" << i;
        }
        EXPECT_EQ(h.read_u8(entry(1, k) + db_entry::variant), 0x11 + 16 * k); // presets stay
    }
    // Rebuilding restores the defaults.
    h.call(db_entries_build, {});
    EXPECT_EQ(str(entry(1, 0), 33), "Kara");
}

} // namespace
