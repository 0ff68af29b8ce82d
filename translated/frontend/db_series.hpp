// The record database's ready-made series: screen 7's list, the start of a series, the unlock
// bits of roster groups 7 and 8, and the draw of a series' opponents.
#pragma once

#include <cstdint>
#include <span>

#include "screen_logic.hpp"

namespace frontend {

// A group header of the record database (16 bytes at game::data::db_groups + 16 g).
namespace db_group {
constexpr uint32_t records = 0x00, count = 0x04, series = 0x08, series_count = 0x0C;
} // namespace db_group
// A database series entry (16 bytes).
namespace db_series_rec {
constexpr uint32_t id = 0x00, counts = 0x01, fixed_a = 0x02, fixed_b = 0x03, flags = 0x04, element_code = 0x06,
                   layer = 0x08, name = 0x0C;
constexpr uint32_t kBytes = 16;
} // namespace db_series_rec
constexpr uint16_t kDbSeriesExtraGroup = 0x2000, kDbSeriesClassTwo = 0x4000;

} // namespace frontend
