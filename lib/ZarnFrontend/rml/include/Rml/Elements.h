// Built-in elements with behaviour: forms and their controls (input, select, textarea).
#pragma once

#include "Rml/Element.h"

namespace Rml {

// Base of the form controls: a name, a value and the "disabled" attribute.
class ElementFormControl : public Element {
public:
    using Element::Element;
    String GetName() const { return GetAttribute("name", String()); }
    void SetName(const String& name) { SetAttribute("name", name); }
    virtual String GetValue() const { return GetAttribute("value", String()); }
    virtual void SetValue(const String& value) { SetAttribute("value", value); }
    // Whether the control's value goes into a form submission.
    virtual bool IsSubmitted() { return true; }
    bool IsDisabled() const { return HasAttribute("disabled"); }
    void SetDisabled(bool disable) { SetAttribute("disabled", disable); }
    // Changes the drawing depends on (value, caret, selection, open state).
    uint64_t GetPaintVersion() const { return paint_version_; }

protected:
    uint64_t paint_version_ = 1;
};

// <input type="text|password|checkbox|radio|range|submit|button">. The type is also set as a
// class, so style sheets can select "input.checkbox". Text values are UTF-8; caret and
// selection are byte offsets that always fall on character boundaries.
class ElementFormControlInput : public ElementFormControl {
public:
    explicit ElementFormControlInput(const String& tag);
    String GetType() const;
    String GetValue() const override;
    void SetValue(const String& value) override;
    bool IsSubmitted() override;
    bool IsChecked() const { return HasAttribute("checked"); }
    void SetChecked(bool checked);
    // Text types: caret and selection.
    size_t GetCursor() const { return cursor_; }
    void SetSelectionRange(size_t start, size_t end);
    void GetSelection(size_t& start, size_t& end) const;
    String GetSelectedText() const;
    // The value as shown (password characters masked).
    String GetDisplayText() const;
    float GetTextScroll() const { return text_scroll_; }

protected:
    void OnAttributeChange(const ElementAttributes& changed) override;
    void ProcessDefaultAction(Event& event) override;

private:
    friend struct FormAccess;
    void EditChanged();
    void ApplyRange(float fraction);
    size_t cursor_ = 0, anchor_ = 0;
    float text_scroll_ = 0;
    bool range_drag_ = false;
    String type_;
};

// <textarea>: multi-line text; Return inserts a line break.
class ElementFormControlTextArea : public ElementFormControl {
public:
    explicit ElementFormControlTextArea(const String& tag);
    String GetValue() const override { return GetAttribute("value", String()); }
    void SetValue(const String& value) override;
    size_t GetCursor() const { return cursor_; }
    void SetSelectionRange(size_t start, size_t end);
    void GetSelection(size_t& start, size_t& end) const;

protected:
    void OnAttributeChange(const ElementAttributes& changed) override;
    void ProcessDefaultAction(Event& event) override;

private:
    friend struct FormAccess;
    size_t cursor_ = 0, anchor_ = 0;
};

// <select> with <option value=".."> children. The options live in the internal "selectbox"
// (shown while the select is open); "selectvalue" shows the chosen option, "selectarrow" is
// the caret. Both the select and its "selectvalue" are in the "checked" state while open.
class ElementFormControlSelect : public ElementFormControl {
public:
    explicit ElementFormControlSelect(const String& tag);
    String GetValue() const override;
    void SetValue(const String& value) override;
    int GetSelection() const { return selection_; }
    void SetSelection(int index);
    int GetNumOptions() const;
    Element* GetOption(int index) const;
    int Add(const String& rml, const String& value, int before = -1);
    void Remove(int index);
    void RemoveAll();
    bool IsOpen() const { return open_; }
    void SetOpen(bool open);

protected:
    void OnChildAdd(Element* child) override;
    void ProcessDefaultAction(Event& event) override;

private:
    friend struct FormAccess;
    void ShowSelection();
    Element* box_ = nullptr;
    Element* value_ = nullptr;
    int selection_ = -1;
    int highlight_ = -1;
    bool open_ = false;
    bool moving_ = false;
};

// <form>: Submit dispatches "submit" with every named control's value as a parameter.
class ElementForm : public Element {
public:
    using Element::Element;
    void Submit(const String& name = String(), const String& submit_value = String());
};

} // namespace Rml
