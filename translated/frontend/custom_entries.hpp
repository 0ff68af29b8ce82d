// Custom entries: the records kept in the Controller Pak file (names, kind, a match record and two
// statistics records packed in 20-bit counters), the working entry the menus edit, the list and
// name entry screens (30 and 31), a played match recorded into an entry, and the roster edit
// screen (32).
#pragma once

#include <cstdint>
#include <span>

#include "save.hpp"

namespace frontend {

// The working entry (main-segment memory, kept over the match).
namespace custom {
constexpr uint32_t kWork = 0x80071CB0, kWorkBytes = 1036;
constexpr uint32_t kWorkName = 0x80071CB0, kWorkKind = 0x80071CD2, kWorkRecord = 0x80071CD4, kWorkFirst = 0x80071CE8,
                   kWorkSecond = 0x80071D0A, kWorkStatsA = 0x80071D2C, kWorkStatsB = 0x80071EF4;
constexpr uint32_t kNameBytes = 23, kCounters = 114, kPackedBytes = 285;
// Stored record fields (from the record's start).
constexpr uint32_t name = 0, first = 23, second = 46, kind = 69, record = 72, stats_a = 80, stats_b = 365;
constexpr uint32_t kKinds = 3; // kinds 1..3 in use, 0 empty, above damaged

// Screens 30 (the list), 31 (the name entry) and 32 (the roster edit), and their work words
// (overlay words other screens use for their own purposes).
constexpr uint32_t kListScreen = 30, kNameScreen = 31, kEditScreen = 32, kStatsScreen = 26;
constexpr uint32_t list_state = 0x800E2C70;                          // s32: 0 browse, 1 copy from, 2 copy to, 3 delete
constexpr uint32_t copy_source = 0x800E2C74;                         // s32
constexpr uint32_t cursor_col = 0x800E2C70, cursor_row = 0x800E2C74; // s32 (screen 31)
constexpr uint32_t entry_step = 0x800E2C78;                          // s32 name_entry_step
constexpr uint32_t entry_pos = 0x800E2C7C;                           // s32 name_entry_pos, in bytes
constexpr uint32_t entry_target = 0x800E2C90; // s32 name_entry_target: 0..14, 15 a database character
constexpr uint32_t list_lines = 0x800E2C94;   // s32 name_list_lines
constexpr uint32_t name_copied = 0x800E2C9C;  // s32
constexpr int32_t kBrowse = 0, kCopyFrom = 1, kCopyTo = 2, kDelete = 3, kOpened = 16;
constexpr int32_t kRosterTarget = 15;
constexpr int32_t kRequestCustom = 94;
} // namespace custom

} // namespace frontend
