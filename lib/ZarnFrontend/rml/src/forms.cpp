// Form controls: text and password fields, checkboxes, radio buttons, ranges, buttons, text
// areas, selects, and forms; their editing (UTF-8), events and drawing.
#include <algorithm>
#include <cmath>

#include "Rml/Core.h"
#include "Rml/Elements.h"
#include "engine.h"
#include "forms.h"
#include "paint.h"

namespace Rml {

namespace {

// UTF-8 bytes after the first of a character have the form 10xxxxxx, so the caret code can
// recognise one without decoding the character.
bool continuation(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

// Steps over one whole character. An offset at or past the end gives the size, so a loop that
// walks with it has to stop there itself.
size_t next_char(const String& s, size_t i) {
    if (i >= s.size()) return s.size();
    ++i;
    while (i < s.size() && continuation(s[i])) ++i;
    return i;
}

// Goes back one byte, then on past continuation bytes to the lead byte. In "aé", 3 bytes long,
// offset 3 gives 1.
size_t prev_char(const String& s, size_t i) {
    if (i == 0) return 0;
    --i;
    while (i > 0 && continuation(s[i])) --i;
    return i;
}

// Turns any offset into a caret position: first cut to the size, then moved back to the start of
// the character it falls in. In "é", offset 1 becomes 0. The end of the string is itself a valid
// position.
size_t snap(const String& s, size_t i) {
    i = std::min(i, s.size());
    while (i > 0 && i < s.size() && continuation(s[i])) --i;
    return i;
}

// Counts the bytes that start a character, so "aé" gives 2 although it is 3 bytes long.
size_t count_chars(std::string_view s) {
    size_t n = 0;
    for (char c : s)
        if (!continuation(c)) ++n;
    return n;
}

// Drops bytes that do not form valid UTF-8 and control characters (line breaks kept when asked).
String clean_text(std::string_view in, bool keep_newlines) {
    String out;
    for (size_t i = 0; i < in.size();) {
        uint8_t c = uint8_t(in[i]);
        // The high bits of the lead byte give the sequence length: 110 for 2 bytes, 1110 for 3,
        // 11110 for 4. A stray continuation byte matches none of them and gets 0.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > in.size()) {
            ++i;
            continue;
        }
        bool ok = true;
        for (size_t k = 1; k < len; ++k) ok &= continuation(in[i + k]);
        // Tabs and carriage returns go too, so "\r\n" ends up as "\n" when line breaks are kept
        // and as nothing otherwise.
        if (ok && len == 1 && (c < 0x20 || c == 0x7F)) ok = keep_newlines && c == '\n';
        if (ok) out.append(in.substr(i, len));
        // After a broken sequence only its first byte is skipped, so reading picks up at the next
        // byte. For E2 followed by "ab" the E2 is lost, while "a" and "b" stay.
        i += ok ? len : 1;
    }
    return out;
}

ClipboardGetter clipboard_get = nullptr;
ClipboardSetter clipboard_set = nullptr;
// Used while no handler is installed, so copy and paste still work between fields of this process.
// The text is created on first use.
String& own_clipboard() {
    static String text;
    return text;
}
String read_clipboard() { return clipboard_get ? clipboard_get() : own_clipboard(); }
void write_clipboard(const String& text) {
    if (clipboard_set)
        clipboard_set(text);
    else
        own_clipboard() = text;
}

// Shared editing over a value, a caret and a selection anchor. Returns true when the value changed.
struct Editor {
    String& value;
    size_t& cursor;
    size_t& anchor;
    bool multiline;
    // Counted in characters, not bytes. Zero means no limit.
    size_t max_chars;
    bool masked = false; // a password field gives nothing to the clipboard

    bool has_selection() const { return cursor != anchor; }
    void erase_selection() {
        // The caret may lie on either side of the anchor, so the two are ordered before erasing.
        // Both then collapse to the start of the gap.
        size_t a = std::min(cursor, anchor), b = std::max(cursor, anchor);
        value.erase(a, b - a);
        cursor = anchor = a;
    }
    bool insert(std::string_view raw) {
        String text = clean_text(raw, multiline);
        // Input that cleans down to nothing leaves the selection alone. Without this early return
        // a lone control character would delete the selected text.
        if (text.empty()) return false;
        bool changed = false;
        // The selection goes first so that its characters free room under the limit. With a limit
        // of 5 and "ell" selected in "hello", inserting "abcd" leaves "ho", has room for 3 and
        // gives "habco".
        if (has_selection()) erase_selection(), changed = true;
        size_t room = max_chars > 0 ? (max_chars > count_chars(value) ? max_chars - count_chars(value) : 0) : SIZE_MAX;
        if (room != SIZE_MAX) {
            // Cuts at a character boundary, so the limit can't leave half a UTF-8 sequence in the
            // value.
            size_t cut = 0, n = 0;
            while (cut < text.size() && n < room) cut = next_char(text, cut), ++n;
            text.resize(cut);
        }
        // The value may already be longer than the limit, leaving no room even after the selection
        // is erased. That erasure still counts as a change and has to be reported.
        if (text.empty()) return changed;
        value.insert(cursor, text);
        cursor += text.size();
        anchor = cursor;
        return true;
    }
    // Keys; `handled` tells whether the key meant something to the field.
    bool key(int k, int mods, bool& handled) {
        bool shift = mods & Input::KM_SHIFT, ctrl = mods & Input::KM_CTRL;
        handled = true;
        // With Shift the anchor stays put and the selection grows or shrinks. Without it the
        // anchor follows the caret and the selection ends.
        auto move = [&](size_t to) {
            cursor = to;
            if (!shift) anchor = cursor;
        };
        switch (k) {
        case Input::KI_LEFT:
            // An unshifted arrow with a selection only collapses it to the edge on that side; it
            // does not step a further character.
            if (has_selection() && !shift)
                move(std::min(cursor, anchor));
            else
                move(prev_char(value, cursor));
            return false;
        case Input::KI_RIGHT:
            if (has_selection() && !shift)
                move(std::max(cursor, anchor));
            else
                move(next_char(value, cursor));
            return false;
        case Input::KI_HOME: {
            // The search starts one byte before the caret, because a caret at a line's end has
            // that line's own "\n" at its offset. In "ab\ncd" with the caret at 2 nothing is found
            // before it, so it goes to 0. The test for a caret above 0 stops the subtraction from
            // wrapping round.
            size_t line = multiline && cursor > 0 ? value.rfind('\n', cursor - 1) : String::npos;
            move(line == String::npos ? 0 : line + 1);
            return false;
        }
        case Input::KI_END: {
            // Starting at the caret itself makes End stay put when the caret is already in front
            // of the line break.
            size_t line = multiline ? value.find('\n', cursor) : String::npos;
            move(line == String::npos ? value.size() : line);
            return false;
        }
        case Input::KI_BACK:
            if (has_selection()) return erase_selection(), true;
            if (cursor == 0) return false;
            {
                size_t p = prev_char(value, cursor);
                value.erase(p, cursor - p);
                cursor = anchor = p;
            }
            return true;
        case Input::KI_DELETE:
            if (has_selection()) return erase_selection(), true;
            if (cursor >= value.size()) return false;
            value.erase(cursor, next_char(value, cursor) - cursor);
            return true;
        case Input::KI_A:
            if (ctrl) {
                // Putting the caret at the end and the anchor at 0 selects the whole value. The
                // text is unchanged, so the result is false.
                anchor = 0, cursor = value.size();
                return false;
            }
            break;
        case Input::KI_C:
        case Input::KI_X:
            if (!ctrl) break;
            // In a masked field, or with nothing selected, the shortcut counts as handled but
            // neither the clipboard nor the value changes. Cut relies on the same test, so it
            // can't remove text that was not copied.
            if (has_selection() && !masked) {
                size_t a = std::min(cursor, anchor);
                write_clipboard(value.substr(a, std::max(cursor, anchor) - a));
                if (k == Input::KI_X) return erase_selection(), true;
            }
            return false;
        case Input::KI_V:
            if (ctrl) return insert(read_clipboard());
            break;
        case Input::KI_RETURN:
        case Input::KI_NUMPADENTER:
            // Single-line fields leave Return unhandled, which their caller takes as the signal to
            // submit the form.
            if (multiline) return insert("\n");
            break;
        default: break;
        }
        // Reached by keys that break out of the switch, such as plain letters, whose text arrives
        // in a separate text input event.
        handled = false;
        return false;
    }
};

// Starts at the parent and returns the nearest enclosing form, or null when there is none.
ElementForm* form_of(Element* e) {
    for (Element* a = e->GetParentNode(); a; a = a->GetParentNode())
        if (auto* f = dynamic_cast<ElementForm*>(a)) return f;
    return nullptr;
}

// Adds controls in document order, each one before the controls inside it. Passing true takes in
// non-DOM children as well, and GetChild indexes over the same full range.
void collect_controls(Element* e, std::vector<ElementFormControl*>& out) {
    for (int i = 0; i < e->GetNumChildren(true); ++i) {
        Element* c = e->GetChild(i);
        if (auto* fc = dynamic_cast<ElementFormControl*>(c)) out.push_back(fc);
        collect_controls(c, out);
    }
}

float number_attribute(const Element* e, const char* name, float fallback) {
    float v = 0;
    const String* s = e->GetAttribute(name);
    if (!s) return fallback;
    char* end = nullptr;
    v = std::strtof(s->c_str(), &end);
    // A number at the start is enough, so "12px" reads as 12. A missing attribute, text without a
    // number, an infinity or a NaN gives the fallback, so callers can calculate with the result
    // unchecked.
    return (end && end != s->c_str() && std::isfinite(v)) ? v : fallback;
}

String format_number(float v) {
    char buf[32];
    // Keeps six significant digits and drops trailing zeros, so 50 becomes "50" and 0.1f becomes
    // "0.1" without float noise. ApplyRange compares values in this form.
    std::snprintf(buf, sizeof buf, "%g", double(v));
    return buf;
}

struct TextMetrics {
    font::FaceHandle face;
    font::Metrics m;
};
TextMetrics text_metrics(const ComputedValues& cv) {
    auto& t = cv.text;
    TextMetrics r;
    r.face = font::find_face(t.font_family, t.font_weight, t.font_style);
    r.m = font::metrics(r.face, t.font_size);
    return r;
}

float text_width(const ComputedValues& cv, std::string_view s) {
    auto& t = cv.text;
    return font::measure(font::find_face(t.font_family, t.font_weight, t.font_style), t.font_size, t.font_weight,
                         t.font_style, s, t.letter_spacing);
}

// Byte offset in `text` whose caret position is nearest to x.
size_t offset_at(const ComputedValues& cv, const String& text, float x) {
    size_t best = 0;
    float best_d = std::fabs(x);
    for (size_t i = next_char(text, 0); i <= text.size(); i = next_char(text, i)) {
        float d = std::fabs(text_width(cv, std::string_view(text).substr(0, i)) - x);
        if (d < best_d) best_d = d, best = i;
        // Needed to end the loop: at the end next_char returns the size again, so the loop
        // condition alone would stay true.
        if (i == text.size()) break;
    }
    return best;
}

} // namespace

void SetClipboardHandlers(ClipboardGetter get, ClipboardSetter set) {
    clipboard_get = get;
    clipboard_set = set;
}

// Lets the free functions for dragging, updating and drawing reach state that the controls keep to
// themselves.
struct FormAccess {
    static Editor editor(ElementFormControlInput& e, String& value) {
        // A missing or negative maxlength becomes 0, which the editor takes as no limit.
        size_t maxlen = size_t(std::max(0.f, number_attribute(&e, "maxlength", 0)));
        return Editor{value, e.cursor_, e.anchor_, false, maxlen, e.type_ == "password"};
    }
    static float& scroll(ElementFormControlInput& e) { return e.text_scroll_; }
    static void range(ElementFormControlInput& e, float f) { e.ApplyRange(f); }
    // Options filled in after they were added show in the value once they have content.
    static bool refresh(ElementFormControlSelect& s) {
        Element* o = s.GetOption(s.selection_);
        String want = o ? o->GetInnerRML() : String();
        // Without this comparison the value's content would be rebuilt on each call, and the
        // caller would be told of a change each time.
        if (s.value_->GetInnerRML() == want) return false;
        s.ShowSelection();
        return true;
    }
};

// ---------------------------------------------------------------- input

ElementFormControlInput::ElementFormControlInput(const String& tag) : ElementFormControl(tag) {
    // An input without a type attribute gets no type change, so the default type and its class are
    // set here.
    type_ = "text";
    SetClass("text", true);
}

String ElementFormControlInput::GetType() const { return type_; }

String ElementFormControlInput::GetValue() const {
    if (type_ == "range") {
        float lo = number_attribute(this, "min", 0), hi = number_attribute(this, "max", 100);
        float v = number_attribute(this, "value", (lo + hi) / 2);
        // Without a value the range sits halfway between its limits. The limits are ordered first
        // because std::clamp needs the lower one first, and min may be greater than max.
        return format_number(std::clamp(v, std::min(lo, hi), std::max(lo, hi)));
    }
    if ((type_ == "checkbox" || type_ == "radio") && !HasAttribute("value")) return "on";
    return GetAttribute("value", String());
}

void ElementFormControlInput::SetValue(const String& value) { SetAttribute("value", value); }

bool ElementFormControlInput::IsSubmitted() {
    if (type_ == "checkbox" || type_ == "radio") return IsChecked();
    // A submit button takes no part in the general collection. When clicked, it passes its own
    // name and value to Submit instead.
    return type_ != "submit" && type_ != "button";
}

void ElementFormControlInput::SetChecked(bool checked) { SetAttribute("checked", checked); }

void ElementFormControlInput::SetSelectionRange(size_t start, size_t end) {
    String v = GetAttribute("value", String());
    // The start becomes the anchor and the end the caret, so a later Shift+arrow moves the end. A
    // start after the end is allowed, as GetSelection puts them in order.
    anchor_ = snap(v, start), cursor_ = snap(v, end);
    ++paint_version_;
}

void ElementFormControlInput::GetSelection(size_t& start, size_t& end) const {
    start = std::min(cursor_, anchor_), end = std::max(cursor_, anchor_);
}

String ElementFormControlInput::GetSelectedText() const {
    size_t a, b;
    GetSelection(a, b);
    String v = GetAttribute("value", String());
    // substr throws when its start lies beyond the string, so such a start gives an empty string
    // and the end is cut to the size.
    return a < v.size() ? v.substr(a, std::min(b, v.size()) - a) : String();
}

String ElementFormControlInput::GetDisplayText() const {
    String v = GetAttribute("value", String());
    if (type_ != "password") return v;
    String r;
    for (size_t n = count_chars(v); n > 0; --n) r += "\xE2\x80\xA2"; // a bullet per character
    return r;
}

void ElementFormControlInput::OnAttributeChange(const ElementAttributes& changed) {
    ElementFormControl::OnAttributeChange(changed);
    if (auto it = changed.find("type"); it != changed.end()) {
        // The old class has to go while type_ still names it; after the assignment below it could
        // no longer be found.
        SetClass(type_, false);
        // A type attribute that was removed can still be among the changes, and then the input
        // falls back to "text". Unknown types end up there too, through the table below.
        String t = HasAttribute("type") ? it->second : String("text");
        for (auto& c : t) c = char(std::tolower(uint8_t(c)));
        static const char* known[] = {"text", "password", "checkbox", "radio", "range", "submit", "button"};
        type_ = "text";
        for (const char* k : known)
            if (t == k) type_ = k;
        SetClass(type_, true);
    }
    if (changed.count("value")) {
        String v = GetAttribute("value", String());
        // A new value may be shorter, or have other character boundaries, than the one the caret
        // was placed in.
        cursor_ = snap(v, cursor_), anchor_ = snap(v, anchor_);
    }
    ++paint_version_;
}

void ElementFormControlInput::EditChanged() {
    ++paint_version_;
    DispatchEvent("change", {{"value", GetAttribute("value", String())}});
}

void ElementFormControlInput::ApplyRange(float fraction) {
    float lo = number_attribute(this, "min", 0), hi = number_attribute(this, "max", 100);
    float step = number_attribute(this, "step", 1);
    float v = lo + (hi - lo) * std::clamp(fraction, 0.f, 1.f);
    // Rounds to whole steps counted from min. With limits 0 and 10, step 3 and fraction 0.5, v is
    // 5, which is 1.67 steps, so it becomes 2 steps, or 6. Rounding can overshoot the far limit,
    // hence the second clamp. A step of zero or less leaves v continuous.
    if (step > 0) v = lo + std::round((v - lo) / step) * step;
    v = std::clamp(v, std::min(lo, hi), std::max(lo, hi));
    String s = format_number(v);
    // Avoids a change event for each mouse move within one step. GetValue also gives a number when
    // no value is set, so the attribute test makes sure that the first choice is stored.
    if (s == GetValue() && HasAttribute("value")) return;
    SetAttribute("value", s);
    EditChanged();
}

void ElementFormControlInput::ProcessDefaultAction(Event& ev) {
    if (IsDisabled()) return;
    const String& type = ev.GetType();
    bool text = type_ == "text" || type_ == "password";
    if (text) {
        String value = GetAttribute("value", String());
        // The editor works on the local `value`, but its caret and anchor are this element's own.
        // Caret moves therefore take effect at once, while text is kept only by the SetAttribute
        // at the end of this block.
        Editor ed = FormAccess::editor(*this, value);
        bool changed = false;
        if (type == "textinput") {
            changed = ed.insert(ev.GetParameter<String>("text", String()));
        } else if (type == "keydown") {
            int k = ev.GetParameter<int>("key_identifier", 0);
            int mods = (ev.GetParameter<int>("shift_key", 0) ? Input::KM_SHIFT : 0) |
                       (ev.GetParameter<int>("ctrl_key", 0) ? Input::KM_CTRL : 0);
            bool handled = false;
            changed = ed.key(k, mods, handled);
            if (!handled && (k == Input::KI_RETURN || k == Input::KI_NUMPADENTER)) {
                // The change event comes before the submit, so its listeners have run by the time
                // the form collects its values.
                DispatchEvent("change", {{"value", value}, {"linebreak", 1}});
                if (ElementForm* f = form_of(this)) f->Submit();
                return;
            }
            // The caret or the selection may have moved although the text stayed the same, so a
            // key press asks for a redraw either way.
            ++paint_version_;
        } else if (type == "mousedown" && ev.GetParameter<int>("button", 0) == 0) {
            Vector2f content = GetAbsoluteOffset(BoxArea::Content);
            // Adding the scroll turns the mouse position into a distance from the start of the
            // whole text, not of its visible part.
            float x = ev.GetParameter<float>("mouse_x", 0) - content.x + text_scroll_;
            String shown = GetDisplayText();
            size_t at = offset_at(GetComputedValues(), shown, x);
            // Map the masked offset back to the value's own bytes.
            size_t chars = count_chars(std::string_view(shown).substr(0, at)), pos = 0;
            for (size_t n = 0; n < chars; ++n) pos = next_char(value, pos);
            cursor_ = anchor_ = pos;
            ++paint_version_;
            return;
        } else if (type == "focus" || type == "blur") {
            ++paint_version_;
            return;
        }
        if (changed) {
            SetAttribute("value", value);
            EditChanged();
        }
        return;
    }
    if (type_ == "range") {
        if (type == "keydown") {
            int k = ev.GetParameter<int>("key_identifier", 0);
            float lo = number_attribute(this, "min", 0), hi = number_attribute(this, "max", 100);
            float step = number_attribute(this, "step", 1);
            // GetValue formats a finite number for a range, so the conversion always has digits to
            // read.
            float cur = std::stof(GetValue());
            // Equal limits would divide by zero, and without a positive step the keys have nothing
            // to move by. From 50 in 0 to 100 with step 5, Right passes 0.55, which ApplyRange
            // turns into 55.
            if (hi != lo && step > 0) {
                if (k == Input::KI_RIGHT || k == Input::KI_UP) ApplyRange((cur + step - lo) / (hi - lo));
                if (k == Input::KI_LEFT || k == Input::KI_DOWN) ApplyRange((cur - step - lo) / (hi - lo));
            }
        } else if (type == "mousedown" && ev.GetParameter<int>("button", 0) == 0) {
            range_drag_ = true;
            forms::range_drag_move(this, {ev.GetParameter<float>("mouse_x", 0), ev.GetParameter<float>("mouse_y", 0)});
        } else if (type == "mouseup") {
            range_drag_ = false;
        }
        return;
    }
    if (type != "click") return;
    if (type_ == "checkbox") {
        SetChecked(!IsChecked());
        // Listeners tell the two states apart by the value, which is empty once the box is
        // unchecked.
        DispatchEvent("change", {{"value", IsChecked() ? GetValue() : String()}});
    } else if (type_ == "radio") {
        // Clicking the chosen button neither clears it nor sends another event.
        if (IsChecked()) return;
        // Others of the same name in the form (or the document) are cleared.
        Element* scope = form_of(this);
        if (!scope) scope = GetOwnerDocument();
        std::vector<ElementFormControl*> controls;
        if (scope) collect_controls(scope, controls);
        for (auto* c : controls)
            if (auto* in = dynamic_cast<ElementFormControlInput*>(c))
                if (in != this && in->type_ == "radio" && in->GetName() == GetName()) in->SetChecked(false);
        SetChecked(true);
        DispatchEvent("change", {{"value", GetValue()}});
    } else if (type_ == "submit") {
        if (ElementForm* f = form_of(this)) f->Submit(GetName(), GetValue());
    }
}

bool forms::range_drag_move(Element* e, Vector2f mouse) {
    auto* in = dynamic_cast<ElementFormControlInput*>(e);
    if (!in || in->GetType() != "range" || in->IsDisabled()) return false;
    Vector2f pos = in->GetAbsoluteOffset(BoxArea::Content);
    float w = in->GetBox().content.x;
    // A box with no width has no position to work out, so the value stays as it is. The result is
    // still true, as the element is a range that takes the drag.
    if (w > 0) FormAccess::range(*in, (mouse.x - pos.x) / w);
    return true;
}

bool forms::after_update(Element* e) {
    auto* s = dynamic_cast<ElementFormControlSelect*>(e);
    if (!s) return false;
    // True means that the text shown for the selection was replaced.
    return FormAccess::refresh(*s);
}

bool forms::is_range_dragging(const Element* e) {
    auto* in = dynamic_cast<const ElementFormControlInput*>(e);
    return in && in->GetType() == "range";
}

// ---------------------------------------------------------------- textarea

ElementFormControlTextArea::ElementFormControlTextArea(const String& tag) : ElementFormControl(tag) {}

void ElementFormControlTextArea::SetValue(const String& value) { SetAttribute("value", value); }

void ElementFormControlTextArea::SetSelectionRange(size_t start, size_t end) {
    // The snapping is done against the current value, so new text has to be set before a selection
    // within it.
    String v = GetValue();
    anchor_ = snap(v, start), cursor_ = snap(v, end);
    ++paint_version_;
}

void ElementFormControlTextArea::GetSelection(size_t& start, size_t& end) const {
    start = std::min(cursor_, anchor_), end = std::max(cursor_, anchor_);
}

void ElementFormControlTextArea::OnAttributeChange(const ElementAttributes& changed) {
    ElementFormControl::OnAttributeChange(changed);
    if (changed.count("value")) {
        String v = GetValue();
        cursor_ = snap(v, cursor_), anchor_ = snap(v, anchor_);
    }
    ++paint_version_;
}

void ElementFormControlTextArea::ProcessDefaultAction(Event& ev) {
    if (IsDisabled()) return;
    String value = GetValue();
    size_t maxlen = size_t(std::max(0.f, number_attribute(this, "maxlength", 0)));
    // The editor is told that line breaks are allowed, which makes Return insert one and makes
    // Home and End work on the current line. The limit again counts characters.
    Editor ed{value, cursor_, anchor_, true, maxlen};
    bool changed = false;
    if (ev.GetType() == "textinput")
        changed = ed.insert(ev.GetParameter<String>("text", String()));
    else if (ev.GetType() == "keydown") {
        int mods = (ev.GetParameter<int>("shift_key", 0) ? Input::KM_SHIFT : 0) |
                   (ev.GetParameter<int>("ctrl_key", 0) ? Input::KM_CTRL : 0);
        bool handled = false;
        changed = ed.key(ev.GetParameter<int>("key_identifier", 0), mods, handled);
    } else if (ev.GetType() == "focus" || ev.GetType() == "blur")
        ++paint_version_;
    else
        return;
    ++paint_version_;
    if (changed) {
        SetAttribute("value", value);
        DispatchEvent("change", {{"value", value}});
    }
}

// ---------------------------------------------------------------- select

ElementFormControlSelect::ElementFormControlSelect(const String& tag) : ElementFormControl(tag) {
    // While moving_ is set, OnChildAdd ignores additions. The flag covers the select's own three
    // parts here and the moving of options later.
    moving_ = true;
    // The false argument adds the part as a non-DOM child, so ordinary child counts leave it out.
    value_ = AppendChild(ElementPtr(new Element("selectvalue")), false);
    AppendChild(ElementPtr(new Element("selectarrow")), false);
    box_ = AppendChild(ElementPtr(new Element("selectbox")), false);
    moving_ = false;
    box_->SetProperty(PropertyId::Display, Property(int(Style::Display::None), Unit::KEYWORD));
    // Absolute position takes the box out of the flow, so opening it does not push other content
    // about. A top of 100 percent puts it right below the select.
    box_->SetProperty(PropertyId::Position, Property(int(Style::Position::Absolute), Unit::KEYWORD));
    box_->SetProperty(PropertyId::Top, Property(100.f, Unit::PERCENT));
    box_->SetProperty(PropertyId::Left, Property(0.f, Unit::PX));
    box_->SetProperty(PropertyId::ZIndex, Property(1.f, Unit::NUMBER));
}

void ElementFormControlSelect::OnChildAdd(Element* child) {
    // The parent test passes over an option that is not a direct child, such as one that already
    // sits in box_.
    if (moving_ || child->GetParentNode() != this || child->GetTagName() != "option") return;
    // Options live in the drop-down box.
    moving_ = true;
    // Ownership passes through the ElementPtr, so the element is never destroyed on the way and
    // `child` can still be used below.
    ElementPtr owned = RemoveChild(child);
    box_->AppendChild(std::move(owned));
    moving_ = false;
    // The new option is the last in the box, hence the index. The first option is chosen by
    // default, and each later one marked as selected takes over from it.
    if (selection_ < 0 || child->HasAttribute("selected")) SetSelection(GetNumOptions() - 1);
}

int ElementFormControlSelect::GetNumOptions() const { return box_->GetNumChildren(); }

// An index past the end is turned into -1, the same index that stands for no selection, so callers
// test the result for null.
Element* ElementFormControlSelect::GetOption(int i) const { return box_->GetChild(i < GetNumOptions() ? i : -1); }

String ElementFormControlSelect::GetValue() const {
    Element* o = GetOption(selection_);
    return o ? o->GetAttribute("value", String()) : String();
}

// The first option with this value wins. If none has it, the selection stays as it was.
void ElementFormControlSelect::SetValue(const String& value) {
    for (int i = 0; i < GetNumOptions(); ++i)
        if (GetOption(i)->GetAttribute("value", String()) == value) {
            SetSelection(i);
            return;
        }
}

void ElementFormControlSelect::ShowSelection() {
    Element* o = GetOption(selection_);
    value_->SetInnerRML(o ? o->GetInnerRML() : String());
    // Runs over every option, so the mark on the former choice is cleared in the same pass.
    for (int i = 0; i < GetNumOptions(); ++i) GetOption(i)->SetPseudoClass("checked", i == selection_);
    ++paint_version_;
}

void ElementFormControlSelect::SetSelection(int index) {
    // -1 is valid and clears the selection; other indexes outside the list are ignored. No change
    // event is sent from here, so setting the selection from code stays silent.
    if (index < -1 || index >= GetNumOptions()) return;
    selection_ = index;
    highlight_ = index;
    ShowSelection();
}

// Appends when `before` is negative or names no option, and returns the index where the new option
// ended up.
int ElementFormControlSelect::Add(const String& rml, const String& value, int before) {
    ElementPtr o = Factory::InstanceElement(box_, "option", {{"value", value}});
    o->SetInnerRML(rml);
    Element* at = before >= 0 ? GetOption(before) : nullptr;
    Element* added = at ? box_->InsertBefore(std::move(o), at) : box_->AppendChild(std::move(o));
    int index = 0;
    while (GetOption(index) != added) ++index;
    if (selection_ < 0)
        SetSelection(index);
    else if (at && index <= selection_)
        ++selection_;
    return index;
}

void ElementFormControlSelect::Remove(int index) {
    Element* o = GetOption(index);
    if (!o) return;
    box_->RemoveChild(o);
    // Removing the chosen option falls back to the first one, or to none in an empty list.
    // Removing an earlier one shifts the index down, so with 2 chosen and 0 removed the choice is
    // 1, still the same option.
    if (index == selection_)
        SetSelection(GetNumOptions() > 0 ? 0 : -1);
    else if (index < selection_)
        --selection_;
}

void ElementFormControlSelect::RemoveAll() {
    while (GetNumOptions() > 0) box_->RemoveChild(GetOption(0));
    // Clears the old index, which no longer names an option, and empties the shown text.
    SetSelection(-1);
}

void ElementFormControlSelect::SetOpen(bool open) {
    if (open == open_) return;
    open_ = open;
    box_->SetProperty(PropertyId::Display,
                      Property(int(open ? Style::Display::Block : Style::Display::None), Unit::KEYWORD));
    SetPseudoClass("checked", open);
    value_->SetPseudoClass("checked", open);
    // Keyboard movement starts from the chosen option each time, so a highlight left by an
    // abandoned visit is forgotten.
    highlight_ = selection_;
    ++paint_version_;
}

void ElementFormControlSelect::ProcessDefaultAction(Event& ev) {
    const String& type = ev.GetType();
    // Comes before the test for a disabled control, so a select disabled while open can still
    // close when it loses focus.
    if (type == "blur") {
        // Focus moving onto one of the options keeps the box open for the click.
        Context* ctx = GetContext();
        Element* f = ctx ? ctx->GetFocusElement() : nullptr;
        while (f && f != this) f = f->GetParentNode();
        if (!f) SetOpen(false);
        return;
    }
    if (IsDisabled()) return;
    if (type == "click") {
        Element* t = ev.GetTargetElement();
        // The click may have hit an element nested in an option, so the walk goes up until it
        // reaches a direct child of the box.
        for (Element* a = t; a && a != this; a = a->GetParentNode())
            if (a->GetParentNode() == box_) {
                int i = 0;
                while (GetOption(i) != a) ++i;
                // Has to be worked out before SetSelection overwrites the old index. Choosing the
                // current option again closes the box without an event.
                bool changed = i != selection_;
                // A click on a disabled option does nothing and leaves the box open.
                if (!a->HasAttribute("disabled")) {
                    SetSelection(i);
                    SetOpen(false);
                    if (changed) DispatchEvent("change", {{"value", GetValue()}});
                }
                return;
            }
        // Reached when the click was on no option, for example on the value or the arrow.
        SetOpen(!open_);
    } else if (type == "keydown" && open_) {
        int k = ev.GetParameter<int>("key_identifier", 0);
        int n = GetNumOptions();
        // While open, the keys move within the box: no navigation, no click on Return.
        if (k == Input::KI_DOWN || k == Input::KI_UP || k == Input::KI_ESCAPE || k == Input::KI_RETURN ||
            k == Input::KI_NUMPADENTER)
            ev.StopPropagation();
        // The highlight stops at both ends instead of wrapping. From -1, with nothing chosen, Down
        // goes to the first option.
        if (k == Input::KI_DOWN && highlight_ + 1 < n)
            ++highlight_;
        else if (k == Input::KI_UP && highlight_ > 0)
            --highlight_;
        else if (k == Input::KI_ESCAPE)
            SetOpen(false);
        else if ((k == Input::KI_RETURN || k == Input::KI_NUMPADENTER) && highlight_ >= 0) {
            // Moving the highlight does not change the value. Only Return takes it over, while
            // Escape closes the box and keeps the old choice.
            bool changed = highlight_ != selection_;
            SetSelection(highlight_);
            SetOpen(false);
            if (changed) DispatchEvent("change", {{"value", GetValue()}});
        }
        for (int i = 0; i < n; ++i) GetOption(i)->SetPseudoClass("hover", i == highlight_);
    }
}

// ---------------------------------------------------------------- form

void ElementForm::Submit(const String& name, const String& submit_value) {
    std::vector<ElementFormControl*> controls;
    collect_controls(this, controls);
    EventDictionary d;
    for (auto* c : controls) {
        if (c->IsDisabled() || c->GetName().empty() || !c->IsSubmitted()) continue;
        // Controls that share a name share one entry, and the last in document order decides it.
        // Unchecked radio buttons report themselves as not submitted, so the checked one supplies
        // the value of its group.
        d[c->GetName()] = c->GetValue();
    }
    // Written last, so the button's value wins over a control of the same name.
    if (!name.empty()) d[name] = submit_value;
    DispatchEvent("submit", d);
}

// ---------------------------------------------------------------- creation and drawing

ElementPtr engine::instance_builtin(const String& tag) {
    if (tag == "input") return ElementPtr(new ElementFormControlInput(tag));
    if (tag == "textarea") return ElementPtr(new ElementFormControlTextArea(tag));
    if (tag == "select") return ElementPtr(new ElementFormControlSelect(tag));
    if (tag == "form") return ElementPtr(new ElementForm(tag));
    // Null tells the caller that the tag is not one of the form controls.
    return nullptr;
}

namespace paint {

// Doubling the version leaves the lowest bit free for the focus state, so version 3 gives 6
// without focus and 7 with it. Gaining or losing focus thus changes the key as an edit does.
// Elements that are not controls get 0.
uint64_t control_key(const Element* e) {
    auto* fc = dynamic_cast<const ElementFormControl*>(e);
    return fc ? fc->GetPaintVersion() * 2 + (e->IsPseudoClassSet("focus") ? 1 : 0) : 0;
}

namespace {

// Keeps the parts of glyph quads that lie within [left, right), adjusting their texture
// coordinates, so a field's text does not spill out of it.
void clip_quads(GeometryBuilder& g, float left, float right) {
    GeometryBuilder out;
    // Expects four vertices per glyph, with the left and right edges in the first two and the
    // bottom edge in the fourth.
    for (size_t q = 0; q + 3 < g.vertices.size(); q += 4) {
        Vertex v[4] = {g.vertices[q], g.vertices[q + 1], g.vertices[q + 2], g.vertices[q + 3]};
        float x0 = v[0].position.x, x1 = v[1].position.x;
        // Skips glyphs wholly outside and those without width, which would divide by zero below.
        if (x1 <= left || x0 >= right || x1 <= x0) continue;
        float u0 = v[0].tex_coord.x, u1 = v[1].tex_coord.x;
        float nx0 = std::max(x0, left), nx1 = std::min(x1, right);
        // The texture moves in proportion to the cut. A glyph from 8 to 16 with u from 0 to 0.4,
        // cut at 10, loses a quarter of its width and starts at u 0.1.
        float nu0 = u0 + (u1 - u0) * (nx0 - x0) / (x1 - x0), nu1 = u0 + (u1 - u0) * (nx1 - x0) / (x1 - x0);
        out.quad({nx0, v[0].position.y}, {nx1 - nx0, v[3].position.y - v[0].position.y}, v[0].colour,
                 {nu0, v[0].tex_coord.y}, {nu1, v[3].tex_coord.y});
    }
    g = std::move(out);
}

} // namespace

// Boxes, selections and carets go into `plain`, glyphs into `text`, and `page` gets the glyphs'
// texture page.
void build_control(Element* e, float opacity, GeometryBuilder& plain, GeometryBuilder& text, uint32_t& page,
                   Vector2f& text_origin) {
    text_origin = {0, 0};
    const ComputedValues& cv = e->GetComputedValues();
    const Box& b = e->GetBox();
    Vector2f cpos = b.GetPosition(BoxArea::Content);
    Colourb colour = fade(cv.paint.color, opacity);
    bool focused = e->IsPseudoClassSet("focus");
    TextMetrics tm = text_metrics(cv);
    float line = tm.m.ascent + tm.m.descent;
    if (auto* in = dynamic_cast<ElementFormControlInput*>(e)) {
        String type = in->GetType();
        if (type == "text" || type == "password") {
            String shown = in->GetDisplayText();
            String value = in->GetAttribute("value", String());
            auto to_shown = [&](size_t byte) {
                if (type != "password") return byte;
                // Only password fields need the conversion. In a value of "aé" the caret at byte 3
                // stands after 2 characters, which is byte 6 among the bullets.
                return count_chars(std::string_view(value).substr(0, byte)) * 3; // bullets are 3 bytes
            };
            float caret = text_width(cv, std::string_view(shown).substr(0, to_shown(in->GetCursor())));
            // Keep the caret in view.
            float& scroll = FormAccess::scroll(*in);
            // One pixel is kept free at the right for the caret itself. In a field 100 wide with
            // the caret at 130, the scroll becomes 31 and the caret is drawn at 99.
            if (caret - scroll > b.content.x - 1) scroll = caret - b.content.x + 1;
            if (caret - scroll < 0) scroll = caret;
            if (scroll < 0) scroll = 0;
            // Centres the line vertically. When the line is taller than the field, the max keeps
            // its top at the content edge.
            float base = cpos.y + std::max(0.f, (b.content.y - line) / 2) + tm.m.ascent;
            size_t s0, s1;
            in->GetSelection(s0, s1);
            if (s1 > s0) {
                float x0 = text_width(cv, std::string_view(shown).substr(0, to_shown(s0))) - scroll;
                float x1 = text_width(cv, std::string_view(shown).substr(0, to_shown(s1))) - scroll;
                // The selection may reach into the scrolled-away text on either side, so it is cut
                // to the visible width.
                x0 = std::max(x0, 0.f), x1 = std::min(x1, b.content.x);
                Colourb sel = colour;
                sel.alpha = uint8_t(sel.alpha / 3);
                if (x1 > x0) plain.quad({cpos.x + x0, base - tm.m.ascent}, {x1 - x0, line}, sel);
            }
            text_run(cv, shown, {cpos.x - scroll, base}, colour, text, page);
            clip_quads(text, cpos.x, cpos.x + b.content.x);
            if (focused) plain.quad({cpos.x + std::round(caret - scroll), base - tm.m.ascent}, {1, line}, colour);
        } else if (type == "range") {
            float lo = number_attribute(in, "min", 0), hi = number_attribute(in, "max", 100);
            float v = std::stof(in->GetValue());
            // With equal limits there is no distance to divide by, so the knob rests at the left.
            float f = hi != lo ? std::clamp((v - lo) / (hi - lo), 0.f, 1.f) : 0;
            float th = std::max(2.f, std::round(b.content.y / 6));
            Colourb track = colour;
            track.alpha = uint8_t(track.alpha / 3);
            plain.quad({cpos.x, cpos.y + (b.content.y - th) / 2}, {b.content.x, th}, track);
            float knob = std::min(b.content.y, 16.f);
            // The knob moves over the width less its own size, so it stays within the track at
            // both ends. At 100 wide with a knob of 16 and f of 0.5, it starts at 42.
            plain.quad({cpos.x + f * (b.content.x - knob), cpos.y + (b.content.y - knob) / 2}, {knob, knob}, colour);
        }
    } else if (auto* ta = dynamic_cast<ElementFormControlTextArea*>(e)) {
        String value = ta->GetValue();
        float lh = std::max(line, cv.text.line_height);
        size_t start = 0;
        int row = 0;
        float caret_x = 0, caret_y = -1;
        // The condition includes the size itself, so an empty value, or one ending in a line
        // break, still gets a last row for the caret.
        while (start <= value.size()) {
            size_t end = value.find('\n', start);
            if (end == String::npos) end = value.size();
            float base = cpos.y + float(row) * lh + (lh - line) / 2 + tm.m.ascent;
            // Rows whose top lies below the content box are not laid out, and neither are those
            // after them.
            if (base - tm.m.ascent > cpos.y + b.content.y) break;
            GeometryBuilder run;
            uint32_t p = page;
            text_run(cv, std::string_view(value).substr(start, end - start), {cpos.x, base}, colour, run, p);
            if (!run.empty() && (text.empty() || p == page)) {
                page = p;
                // The run's indices count from its own first vertex, so they are shifted by the
                // vertices already collected.
                int at = int(text.vertices.size());
                text.vertices.insert(text.vertices.end(), run.vertices.begin(), run.vertices.end());
                for (int i : run.indices) text.indices.push_back(at + i);
            }
            // The caret belongs to exactly one row: an offset on a line break counts as that row's
            // end, and the next row starts one byte later.
            if (ta->GetCursor() >= start && ta->GetCursor() <= end) {
                caret_x = text_width(cv, std::string_view(value).substr(start, ta->GetCursor() - start));
                caret_y = base - tm.m.ascent;
            }
            start = end + 1;
            ++row;
        }
        clip_quads(text, cpos.x, cpos.x + b.content.x);
        // caret_y keeps its starting value of -1 when the loop ends before the caret's row, and
        // then no caret is drawn.
        if (focused && caret_y >= 0) plain.quad({cpos.x + std::round(caret_x), caret_y}, {1, line}, colour);
    }
}

} // namespace paint

} // namespace Rml
