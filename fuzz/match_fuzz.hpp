// What the match overlay's fuzz targets share: the routines they run, and the synthetic data
// they start from.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "section_funcs.hpp"
#include "zarn/registry.hpp"

namespace match_fuzz {

// Every routine of the main segment (those of known size) and of the match overlay, at its address.
inline void register_main_and_match() {
    for (const FuncEntry& e : translated::main_section_funcs())
        if (e.size != 0) zarn::register_function_at(0x80000450u + e.offset, e.func);
    for (const FuncEntry& e : translated::match_section_funcs()) zarn::register_function_at(0x80088000u + e.offset, e.func);
}

using Words = std::vector<std::pair<uint32_t, uint32_t>>;

// The words of the images, in order.
template <class... Images>
Words words_of(const Images&... images) {
    Words out;
    (..., [&](const auto& image) {
        for (const auto& w : image.words()) out.push_back(w);
    }(images));
    return out;
}

} // namespace match_fuzz
