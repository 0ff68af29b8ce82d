/*
 * Converts versions between text and numeric fields, and keeps the project's version for the whole
 * process. Parsing splits the text at its first two dots, needs digits in all three fields and
 * takes what follows the patch digits as the suffix. The stored version is copied in and out under
 * one mutex, so callers hold no reference to it.
 */
#include "zarn/version.hpp"

#include <mutex>

namespace zarn {

namespace {
std::mutex g_version_mutex;
Version g_project_version;

// A non-empty run of decimal digits no larger than 65535; returns the characters consumed.
size_t parse_field(std::string_view s, uint32_t& out) {
    size_t i = 0;
    uint32_t v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = v * 10 + uint32_t(s[i] - '0');
        // Checked at each digit, so v cannot overflow however long the run is; 0 consumed
        // characters means failure to the callers.
        if (v > 65535) return 0;
        ++i;
    }
    out = v;
    return i;
}
} // namespace

std::string version_to_string(const Version& v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch) + v.suffix;
}

bool version_from_string(std::string_view text, Version& out) {
    if (text.empty()) return false;
    size_t dot1 = text.find('.');
    if (dot1 == std::string_view::npos || dot1 + 1 >= text.size()) return false;
    size_t dot2 = text.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos || dot2 + 1 >= text.size()) return false;

    uint32_t major = 0, minor = 0, patch = 0;
    std::string_view f_major = text.substr(0, dot1);
    std::string_view f_minor = text.substr(dot1 + 1, dot2 - dot1 - 1);
    if (f_major.empty() || parse_field(f_major, major) != f_major.size()) return false;
    if (f_minor.empty() || parse_field(f_minor, minor) != f_minor.size()) return false;

    std::string_view rest = text.substr(dot2 + 1);
    size_t n = parse_field(rest, patch);
    if (n == 0) return false;
    std::string_view suffix = rest.substr(n);
    if (!suffix.empty() && suffix[0] != '-' && suffix[0] != '+') return false;

    // out is written only after every check, so a failed parse leaves it untouched.
    out.major = major;
    out.minor = minor;
    out.patch = patch;
    out.suffix = std::string(suffix);
    return true;
}

Version get_project_version() {
    std::lock_guard lock(g_version_mutex);
    return g_project_version;
}

void set_project_version(const Version& v) {
    std::lock_guard lock(g_version_mutex);
    g_project_version = v;
}

} // namespace zarn
