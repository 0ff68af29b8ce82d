// The main segment's data symbols, made once from data.inc: game::data::NAME and sdk::data::NAME,
// each the datum's address (and size) as the list gives it.
#pragma once

#include "../shared.hpp"

namespace game::data {
#define DATA(addr, name, size) inline constexpr DataSymbol name{0x##addr, size, #name};
#define SDK_DATA(addr, name, size)
#include "data.inc"
#undef SDK_DATA
#undef DATA
} // namespace game::data

namespace sdk::data {
#define DATA(addr, name, size)
#define SDK_DATA(addr, name, size) inline constexpr DataSymbol name{0x##addr, size, #name};
#include "data.inc"
#undef SDK_DATA
#undef DATA
} // namespace sdk::data

namespace translated::main_data {
#define DATA(addr, name, size) +1
#define SDK_DATA(addr, name, size) +1
inline constexpr size_t kCount = 0
#include "data.inc"
    ;
#undef SDK_DATA
#undef DATA
#define DATA(addr, name, size) game::data::name,
#define SDK_DATA(addr, name, size) sdk::data::name,
inline constexpr std::array<DataSymbol, kCount> kList{{
#include "data.inc"
}};
#undef SDK_DATA
#undef DATA
static_assert(data_list_is_ordered(kList), "main/data.inc: out of address order or overlapping");
} // namespace translated::main_data
