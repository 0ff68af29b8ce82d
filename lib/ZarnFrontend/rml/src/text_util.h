// Small text helpers shared by the parsers.
#pragma once

#include <string_view>
#include <vector>

#include "Rml/Types.h"

namespace Rml::text {

// Takes five characters: space, tab, newline, carriage return and form feed. A vertical tab is not
// among them, and the locale has no say, unlike in std::isspace.
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool parse_float(std::string_view s, float& out);
bool parse_dimension(std::string_view s, float& value, std::string_view& suffix);
std::string_view trim(std::string_view s);
String to_lower(std::string_view s);
std::vector<std::string_view> split_values(std::string_view s);

} // namespace Rml::text
