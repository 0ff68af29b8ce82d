/*
 * Keeps one current context: a new one becomes current only when there is none, and destroying the
 * current one leaves none, even if others still exist.
 */
#include "platform/implot.hpp"

namespace ImPlot {

struct ImPlotContext {
    int unused = 0;
};

namespace {
ImPlotContext* current = nullptr;
}

ImPlotContext* CreateContext() {
    ImPlotContext* context = new ImPlotContext();
    if (current == nullptr) {
        current = context;
    }
    return context;
}

void DestroyContext(ImPlotContext* context) {
    if (context == nullptr) {
        context = current;
    }
    if (context == current) {
        current = nullptr;
    }
    delete context;
}

ImPlotContext* GetCurrentContext() { return current; }

} // namespace ImPlot
