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
constexpr uint32_t kNameBytes = 23, kCounters = 114, kPackedBytes = 285;
// Stored record fields (from the record's start).
constexpr uint32_t name = 0, first = 23, second = 46, kind = 69, record = 72, stats_a = 80, stats_b = 365;
constexpr uint32_t kKinds = 3; // kinds 1..3 in use, 0 empty, above damaged

// Screens 30 (the list), 31 (the name entry) and 32 (the roster edit), and their work words
// (overlay words other screens use for their own purposes).
constexpr uint32_t kListScreen = 30, kNameScreen = 31, kEditScreen = 32, kStatsScreen = 26;
constexpr int32_t kBrowse = 0, kCopyFrom = 1, kCopyTo = 2, kDelete = 3, kOpened = 16;
constexpr int32_t kRosterTarget = 15;
} // namespace custom

} // namespace frontend
