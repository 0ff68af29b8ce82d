// A line plot drawn with Dear ImGui's draw lists (see inspector_plot.hpp).
#include "prism/inspector_plot.hpp"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace ImPlot {

namespace {

// Draws a line plot in two phases: the calls between BeginPlot and EndPlot only collect data, and
// EndPlot does the drawing. One global record holds the plot being built, so plots cannot be
// nested. The y range and the hidden flags outlive the frame in a map keyed by GUI id, which is
// how legend clicks and first-time limits persist. EndPlot must be called once after a BeginPlot
// that returned true, and not after one that returned false.
struct PlotState {
    bool limitsSet = false;
    double yMin = 0.0, yMax = 1.0;
    // Keyed by label, so two lines with the same label in one plot are shown and hidden together.
    std::unordered_map<std::string, bool> hidden;
};

struct Line {
    std::string label;
    std::vector<double> values;
    bool hidden = false;
};

struct Current {
    // Points into the map of plots, whose elements keep their address when the map grows. Null
    // when no plot is open, which PlotLine and SetupAxisLimits test.
    PlotState* state = nullptr;
    ImVec2 min, max;
    std::string title, yLabel;
    bool autoFit = false;
    bool hideNext = false;
    int hideCond = ImPlotCond_None;
    std::vector<Line> lines;
};

// Plots by GUI id; a few bytes each, kept for the run like the GUI's own window settings.
std::unordered_map<ImGuiID, PlotState>& plots() {
    static std::unordered_map<ImGuiID, PlotState> states;
    return states;
}

Current current;

ImU32 lineColor(size_t i) {
    static const ImU32 palette[] = {IM_COL32(0, 114, 189, 255),   IM_COL32(217, 83, 25, 255),
                                    IM_COL32(237, 177, 32, 255),  IM_COL32(126, 47, 142, 255),
                                    IM_COL32(119, 172, 48, 255),  IM_COL32(77, 190, 238, 255),
                                    IM_COL32(162, 20, 47, 255),   IM_COL32(255, 255, 255, 255),
                                    IM_COL32(255, 120, 200, 255), IM_COL32(150, 150, 150, 255)};
    return palette[i % (sizeof(palette) / sizeof(palette[0]))];
}

} // namespace

// When the plot is scrolled out of view this pops its own id and returns false.
bool BeginPlot(const char* title, const ImVec2& size, int) {
    ImGui::PushID(title);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // A width of zero or less takes the available width, but at least 64 pixels; such a height
    // becomes 220.
    const ImVec2 extent(size.x <= 0 ? std::max(avail.x, 64.0f) : size.x, size.y <= 0 ? 220.0f : size.y);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // Reserves the rectangle in the layout, and is the item that IsItemVisible then asks about.
    ImGui::Dummy(extent);
    if (!ImGui::IsItemVisible()) {
        ImGui::PopID();
        return false;
    }
    current = Current();
    // The id is hashed under the pushed title, so plots with equal titles in the same id scope
    // share one state.
    current.state = &plots()[ImGui::GetID("plot")];
    current.min = pos;
    current.max = ImVec2(pos.x + extent.x, pos.y + extent.y);
    current.title = title;
    return true;
}

void SetupAxisLimits(int axis, double min, double max, int cond) {
    if (axis != ImAxis_Y1 || current.state == nullptr) return;
    // Without ImPlotCond_Always only the first limits are taken. An auto-fitted axis replaces
    // either kind in EndPlot.
    if (!current.state->limitsSet || cond == ImPlotCond_Always) {
        current.state->yMin = min;
        current.state->yMax = max;
        current.state->limitsSet = true;
    }
}

void SetupAxis(int axis, const char* label, int flags) {
    if (axis != ImAxis_Y1) return;
    current.yLabel = label != nullptr ? label : "";
    current.autoFit = (flags & ImPlotAxisFlags_AutoFit) != 0;
}

// Applies to one PlotLine call, which clears the request again.
void HideNextItem(bool hidden, int cond) {
    current.hideNext = hidden;
    current.hideCond = cond;
}

void PlotLine(const char* label, const double* values, int count, double, double, int, int offset, int stride) {
    if (current.state == nullptr) return;
    Line line;
    line.label = label;
    auto known = current.state->hidden.find(line.label);
    if (known == current.state->hidden.end()) {
        // A new label starts hidden only if a condition came with the request. After that only
        // ImPlotCond_Always overrides the stored flag, so other conditions leave the user's legend
        // choice alone.
        known =
            current.state->hidden.emplace(line.label, current.hideCond != ImPlotCond_None && current.hideNext).first;
    } else if (current.hideCond == ImPlotCond_Always) {
        known->second = current.hideNext;
    }
    current.hideNext = false;
    current.hideCond = ImPlotCond_None;
    line.hidden = known->second;
    const char* bytes = reinterpret_cast<const char*>(values);
    for (int i = 0; i < count && values != nullptr; i++) {
        // Reads the values as a ring starting at offset. With count 4 and offset 6 the order is 2,
        // 3, 0, 1; adding count keeps a negative offset in range, so -1 starts at 3. The stride is
        // in bytes.
        const int at = count > 0 ? ((offset % count) + count + i) % count : 0;
        line.values.push_back(*reinterpret_cast<const double*>(bytes + size_t(at) * size_t(stride)));
    }
    current.lines.push_back(std::move(line));
}

void EndPlot() {
    PlotState& s = *current.state;
    if (current.autoFit) {
        double lo = DBL_MAX, hi = -DBL_MAX;
        for (const Line& line : current.lines) {
            if (line.hidden) continue;
            for (double v : line.values) lo = std::min(lo, v), hi = std::max(hi, v);
        }
        // False when no visible line has values, which keeps the previous range. Otherwise zero
        // stays in view with a tenth of headroom: values 2 to 10 give 0 to 11, and all zeros give
        // 0 to 1.
        if (lo <= hi) {
            s.yMin = std::min(lo, 0.0);
            s.yMax = hi > s.yMin ? hi * 1.1 : s.yMin + 1.0;
        }
    }
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 a = current.min, b = current.max;
    draw->AddRectFilled(a, b, ImGui::GetColorU32(ImGuiCol_FrameBg));
    draw->AddRect(a, b, ImGui::GetColorU32(ImGuiCol_Border));
    const float text = ImGui::GetTextLineHeight();
    draw->AddText(ImVec2(a.x + 4, a.y + 2), ImGui::GetColorU32(ImGuiCol_Text), current.title.c_str());
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.1f %s", s.yMax, current.yLabel.c_str());
    draw->AddText(ImVec2(a.x + 4, a.y + 4 + text), ImGui::GetColorU32(ImGuiCol_TextDisabled), buffer);
    std::snprintf(buffer, sizeof(buffer), "%.1f", s.yMin);
    draw->AddText(ImVec2(a.x + 4, b.y - text - 2), ImGui::GetColorU32(ImGuiCol_TextDisabled), buffer);

    const ImVec2 area0(a.x + 48, a.y + text + 6), area1(b.x - 160, b.y - 4);
    // A flat or reversed range would divide by zero or flip the plot, so it counts as 1.
    const double span = s.yMax - s.yMin > 0 ? s.yMax - s.yMin : 1.0;
    draw->PushClipRect(area0, area1, true);
    for (size_t i = 0; i < current.lines.size(); i++) {
        const Line& line = current.lines[i];
        // One value has no segment to draw and would make the x divisor zero; its legend entry
        // still appears.
        if (line.hidden || line.values.size() < 2) continue;
        std::vector<ImVec2> points;
        points.reserve(line.values.size());
        for (size_t k = 0; k < line.values.size(); k++) {
            const float x = area0.x + (area1.x - area0.x) * float(k) / float(line.values.size() - 1);
            // Screen y grows downwards, so yMin lands on the bottom edge. Values outside the range
            // are cut by the clip rectangle.
            const float y = area1.y - (area1.y - area0.y) * float((line.values[k] - s.yMin) / span);
            points.push_back(ImVec2(x, y));
        }
        // The index counts hidden lines too, so hiding one does not recolour the rest.
        draw->AddPolyline(points.data(), int(points.size()), lineColor(i), 0, 1.5f);
    }
    draw->PopClipRect();

    // The legend: a click on an entry shows or hides its line.
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    float y = a.y + 4;
    for (size_t i = 0; i < current.lines.size(); i++) {
        Line& line = current.lines[i];
        const ImVec2 at(b.x - 156, y);
        ImGui::SetCursorScreenPos(at);
        ImGui::PushID(int(i));
        // The click changes the stored flag, not this frame's line, so it shows from the next
        // PlotLine with that label.
        if (ImGui::InvisibleButton("##legend", ImVec2(152, text))) s.hidden[line.label] = !line.hidden;
        ImGui::PopID();
        draw->AddRectFilled(ImVec2(at.x, at.y + 2), ImVec2(at.x + text - 4, at.y + text - 2),
                            line.hidden ? IM_COL32(80, 80, 80, 255) : lineColor(i));
        draw->AddText(ImVec2(at.x + text, at.y),
                      ImGui::GetColorU32(line.hidden ? ImGuiCol_TextDisabled : ImGuiCol_Text), line.label.c_str());
        y += text + 1;
    }
    // The legend buttons moved the cursor; putting it back lets the next widget follow the plot.
    ImGui::SetCursorScreenPos(cursor);
    ImGui::Dummy(ImVec2(0, 0));
    current = Current();
    ImGui::PopID();
}

} // namespace ImPlot
