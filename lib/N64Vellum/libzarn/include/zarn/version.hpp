// Versions of the program and of mods: major.minor.patch followed by an optional suffix
// beginning with "-" or "+".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zarn {

struct Version {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t patch = 0;
    std::string suffix;

    Version() = default;
    Version(uint32_t major_, uint32_t minor_, uint32_t patch_, std::string suffix_ = {})
        : major(major_), minor(minor_), patch(patch_), suffix(std::move(suffix_)) {}
    bool operator==(const Version&) const = default;
};

std::string version_to_string(const Version& v);
// On failure the output is left untouched.
bool version_from_string(std::string_view text, Version& out);

Version get_project_version();
void set_project_version(const Version& v);

} // namespace zarn
