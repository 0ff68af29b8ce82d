// Parsing JSON that comes from outside the program with bounds on what it may cost.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

struct JsonBounds {
    size_t max_bytes;  // of the text
    size_t max_depth;  // arrays and objects inside one another
    size_t max_values; // containers and the values that follow commas, counted in the text
};

// The text's nesting and value count within the bounds (its size is not checked), by one linear
// pass that skips strings; false with `why` otherwise.
bool json_text_within_bounds(std::string_view text, const JsonBounds& bounds, std::string& why);

// Parses `text` into `out` within the bounds; false with `why` saying what failed otherwise
// (too large, too deep, too many values, not valid JSON, or no memory), `out` then untouched.
// Nothing is thrown: the text may have been made to exhaust the parser.
bool parse_bounded_json(std::string_view text, const JsonBounds& bounds, nlohmann::json& out, std::string& why);

} // namespace platform
