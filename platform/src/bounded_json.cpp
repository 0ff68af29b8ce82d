#include "platform/bounded_json.hpp"

#include <nlohmann/json.hpp>

#include <new>

namespace platform {

// One pass over the text before the parser sees it: arrays and objects open at most max_depth
// deep, and at most max_values values (each is an opening bracket, or follows a comma, or is the
// first of the document or of a container). Strings, with their escapes, are skipped. Linear
// in the text whatever it holds (the parser's own callback costs the square of a wide array).
bool json_text_within_bounds(std::string_view text, const JsonBounds& bounds, std::string& why) {
    size_t depth = 0, values = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"': in_string = true; break;
        case '[':
        case '{':
            if (++depth > bounds.max_depth) {
                why = "nests deeper than " + std::to_string(bounds.max_depth) + " levels";
                return false;
            }
            [[fallthrough]];
        case ',':
            if (++values > bounds.max_values) {
                why = "holds more than " + std::to_string(bounds.max_values) + " values";
                return false;
            }
            break;
        case ']':
        case '}':
            if (depth > 0) --depth;
            break;
        default: break;
        }
    }
    return true;
}

bool parse_bounded_json(std::string_view text, const JsonBounds& bounds, nlohmann::json& out, std::string& why) {
    if (text.size() > bounds.max_bytes) {
        why = "is " + std::to_string(text.size()) + " bytes, more than the " + std::to_string(bounds.max_bytes) +
              " allowed";
        return false;
    }
    if (!json_text_within_bounds(text, bounds, why)) return false;
    try {
        nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
        if (parsed.is_discarded()) {
            why = "is not valid JSON";
            return false;
        }
        out = std::move(parsed);
        return true;
    } catch (const std::bad_alloc&) {
        why = "needs more memory than there is to be read";
    }
    return false;
}

} // namespace platform
