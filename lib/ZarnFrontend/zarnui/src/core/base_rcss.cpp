// The base style sheet: a body rule from the theme's body typography and the primary font,
// then fixed rules for boxes, text elements, form inputs and scroll bars.
#include "zarnui/theme.hpp"
#include "zarnui/ui_state.hpp"

namespace zarnui {

namespace {

// Colours such as PrimaryL are theme names rather than standard RCSS colours, so whatever parses
// this text must already know them. None of the selectors here is body, so the generated body rule
// keeps its values.
constexpr const char* kFixedRules = R"(
*, *:before, *:after {
  box-sizing: border-box;
}

div, p, h1 { display: block; }

em { font-style: italic; }
strong { font-weight: bold; }
select { text-align: left; }

p { text-align: left; }

input.text,
input.password,
select,
textarea {
  height: auto;
}

input.radio {
  flex: 0;
  width: 0dp;
  nav-up: auto;
  nav-right: auto;
  nav-down: auto;
  nav-left: auto;
  tab-index: auto;
  focus: auto;
}

input.checkbox {
  width: 20dp;
  height: 20dp;
  nav-up: auto;
  nav-right: auto;
  nav-down: auto;
  nav-left: auto;
  tab-index: auto;
  focus: auto;
}

scrollbarvertical, scrollbarhorizontal {
  margin: 0;
  border: 0;
}
scrollbarvertical slidertrack, scrollbarhorizontal slidertrack {
  background: PrimaryL;
  opacity: 0.05;
}
scrollbarvertical sliderbar, scrollbarhorizontal sliderbar {
  border-radius: 5dp;
  background: PrimaryL;
  opacity: 0.1;
}
scrollbarvertical sliderbar:hover:not(:active), scrollbarhorizontal sliderbar:hover:not(:active) {
  opacity: 0.2;
}
scrollbarvertical sliderbar:active, scrollbarhorizontal sliderbar:active {
  opacity: 0.3;
}
scrollbarvertical sliderarrowdec, scrollbarvertical sliderarrowinc, scrollbarhorizontal sliderarrowdec, scrollbarhorizontal sliderarrowinc {
  width: 0;
  height: 0;
}

scrollbarvertical {
  width: 12dp;
}
scrollbarvertical slidertrack {
  width: 12dp;
}
scrollbarvertical sliderbar {
  width: 12dp;
}

scrollbarhorizontal {
  height: 12dp;
}
scrollbarhorizontal slidertrack {
  height: 12dp;
}
scrollbarhorizontal sliderbar {
  height: 12dp;
}
)";

std::string build_base_rcss() {
    const Typography* body = get_typography_preset(TypographyPreset::Body);
    auto whole = [](float v) { return std::to_string(int(v)); }; // truncated, not rounded
    std::string s;
    s += "body {\n";
    s += "  width: 100%;\n";
    s += "  height: 100%;\n";
    s += "  color: Text;\n";
    s += "  font-size: " + whole(body->font_size) + "dp;\n";
    s += "  letter-spacing: " + whole(body->letter_spacing) + "dp;\n";
    s += "  line-height: " + whole(body->line_height) + "dp;\n";
    s += std::string("  font-style: ") + (body->style != 0 ? "italic" : "normal") + ";\n";
    s += "  font-weight: " + std::to_string(body->weight) + ";\n";
    // The quotes keep a family name that contains spaces together as one name.
    s += "  font-family: \"" + get_primary_font_family() + "\";\n";
    s += "}\n";
    s += "\n";
    s += kFixedRules;
    return s;
}

} // namespace

// The text is built on the first call and the same string is returned from then on. The primary
// font and the typography must be settled before that call, because later changes to them do not
// reach the sheet.
const std::string& get_base_rcss() {
    static const std::string text = build_base_rcss();
    return text;
}

} // namespace zarnui
