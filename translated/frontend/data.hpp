// The frontend overlay's data symbols, made once from data.inc: frontend::data::NAME, each the
// datum's address (and size) as the list gives it.
#pragma once

#include "../shared.hpp"

namespace frontend::data {
#define DATA_LIST "frontend/data.inc"
#include "../data_symbols.inc"
#undef DATA_LIST
} // namespace frontend::data
