// Text helpers of the inspector's panels: printf-style formatting into a string, and lines that
// carry their indent as leading pairs of blanks, so that what a panel shows can be built (and
// checked) apart from the GUI that draws it.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include <imgui.h>

namespace Prism::inspector_text {

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
inline std::string
format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string s(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0) {
        std::vsnprintf(s.data(), s.size() + 1, fmt, args);
    }
    va_end(args);
    return s;
}

inline std::string indented(int steps, const std::string& text) { return std::string(size_t(steps) * 2, ' ') + text; }

// One text item per line, indented by one GUI step per leading pair of blanks.
inline void drawLines(const std::vector<std::string>& lines) {
    int current = 0;
    for (const std::string& line : lines) {
        int steps = 0;
        while (size_t(steps) * 2 + 1 < line.size() && line[size_t(steps) * 2] == ' ' &&
               line[size_t(steps) * 2 + 1] == ' ') {
            steps++;
        }
        for (; current < steps; current++) ImGui::Indent();
        for (; current > steps; current--) ImGui::Unindent();
        ImGui::TextUnformatted(line.c_str() + size_t(steps) * 2);
    }
    for (; current > 0; current--) ImGui::Unindent();
}

} // namespace Prism::inspector_text
