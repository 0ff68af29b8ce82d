// A small debugger drawn over a context: outlines of every box (the hovered element's margin,
// border, padding and content areas highlighted) and the element tree beside them.
#pragma once

#include "Rml/Context.h"

namespace Rml::Debugger {

bool Initialise(Context* context); // false for null
bool SetContext(Context* context);
void Shutdown();
void SetVisible(bool visible);
bool IsVisible();
// The tree as drawn, one line per element ("  div#id.class 120x40"), for hosts and tests.
std::vector<String> DescribeTree(Context* context, size_t max_lines = 200);

} // namespace Rml::Debugger
