// The frontend overlay's data symbols, made once from data.inc: frontend::data::NAME, each the
// datum's address (and size) as the list gives it.
#pragma once

#include "../shared.hpp"

namespace frontend::data {
#define DATA(addr, name, size) inline constexpr DataSymbol name{0x##addr, size, #name};
#include "data.inc"
#undef DATA

#define DATA(addr, name, size) +1
inline constexpr size_t kCount = 0
#include "data.inc"
    ;
#undef DATA
#define DATA(addr, name, size) name,
inline constexpr std::array<DataSymbol, kCount> kList{{
#include "data.inc"
}};
#undef DATA
static_assert(data_list_is_ordered(kList), "frontend/data.inc: out of address order or overlapping");
} // namespace frontend::data
