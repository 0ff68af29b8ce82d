// Our small stand-in for the ImPlot library, which the distribution does not ship: the context
// the inspector's GUI layer owns beside Dear ImGui's.
#pragma once

namespace ImPlot {

struct ImPlotContext;

ImPlotContext* CreateContext();
// Null destroys the current context.
void DestroyContext(ImPlotContext* context = nullptr);
ImPlotContext* GetCurrentContext();

} // namespace ImPlot
