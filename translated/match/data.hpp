// The match overlay's data symbols, made once from data.inc: match::data::NAME, each the
// datum's address (and size) as the list gives it.
#pragma once

#include "../shared.hpp"

namespace match::data {
#define DATA_LIST "match/data.inc"
#include "../data_symbols.inc"
#undef DATA_LIST
} // namespace match::data
