#include "platform/bounded_json.hpp"

#include <nlohmann/json.hpp>

#include <new>

namespace platform {

namespace {
struct OverBound {
    std::string why;
};
} // namespace

bool parse_bounded_json(std::string_view text, const JsonBounds& bounds, nlohmann::json& out, std::string& why) {
    if (text.size() > bounds.max_bytes) {
        why = "is " + std::to_string(text.size()) + " bytes, more than the " + std::to_string(bounds.max_bytes) +
              " allowed";
        return false;
    }
    size_t values = 0;
    // Checked as the parser goes, before a level or value is built: a deep or wide text costs
    // the parser far more memory than its length.
    const nlohmann::json::parser_callback_t bound = [&](int depth, nlohmann::json::parse_event_t event,
                                                        nlohmann::json&) {
        using Event = nlohmann::json::parse_event_t;
        if ((event == Event::object_start || event == Event::array_start) && size_t(depth) >= bounds.max_depth)
            throw OverBound{"nests deeper than " + std::to_string(bounds.max_depth) + " levels"};
        if (event == Event::value || event == Event::object_start || event == Event::array_start) {
            if (++values > bounds.max_values)
                throw OverBound{"holds more than " + std::to_string(bounds.max_values) + " values"};
        }
        return true;
    };
    try {
        nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), bound, false);
        if (parsed.is_discarded()) {
            why = "is not valid JSON";
            return false;
        }
        out = std::move(parsed);
        return true;
    } catch (const OverBound& e) {
        why = e.why;
    } catch (const std::bad_alloc&) {
        why = "needs more memory than there is to be read";
    }
    return false;
}

} // namespace platform
