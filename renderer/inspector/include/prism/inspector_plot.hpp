// Our small line plot in place of ImPlot's (not shipped by the distribution), with the few calls
// and flags the inspector's render tab uses: a framed plot with a y axis, lines over sample rings
// and a legend whose entries show and hide their lines.
#pragma once

#include <imgui.h>

enum ImAxis_ { ImAxis_X1 = 0, ImAxis_Y1 = 3 };
enum ImPlotCond_ { ImPlotCond_None = 0, ImPlotCond_Always = 1, ImPlotCond_Once = 2 };
enum ImPlotAxisFlags_ { ImPlotAxisFlags_None = 0, ImPlotAxisFlags_AutoFit = 1 << 11 };

namespace ImPlot {

// False when the plot is not visible; EndPlot only after true.
bool BeginPlot(const char* title, const ImVec2& size = ImVec2(-1, 0), int flags = 0);
void SetupAxisLimits(int axis, double min, double max, int cond = ImPlotCond_Once);
void SetupAxis(int axis, const char* label = nullptr, int flags = 0);
// count values of stride bytes each, starting at element offset and wrapping round.
void PlotLine(const char* label, const double* values, int count, double xscale = 1, double xstart = 0, int flags = 0,
              int offset = 0, int stride = sizeof(double));
void HideNextItem(bool hidden = true, int cond = ImPlotCond_Once);
void EndPlot();

} // namespace ImPlot
