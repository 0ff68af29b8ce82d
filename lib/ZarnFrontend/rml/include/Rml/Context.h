// A context: a set of stacked documents sharing dimensions, a dp ratio and focus.
#pragma once

#include "Rml/ElementDocument.h"
#include "Rml/Input.h"

namespace Rml {

struct Vector2i {
    int x = 0, y = 0;
    bool operator==(const Vector2i&) const = default;
};

// What the last update did; lets callers and tests see that nothing was redone needlessly.
struct LayoutStatistics {
    uint64_t updates = 0;          // calls of Update
    uint64_t style_passes = 0;     // elements whose computed values were recomputed, in total
    uint64_t layout_passes = 0;    // updates that laid out at least one element
    uint64_t element_layouts = 0;  // elements laid out (not taken from the cache), in total
    uint64_t paint_changes = 0;    // elements whose drawing-only values changed, in total
    uint32_t last_style_count = 0; // of the last update
    uint32_t last_layout_count = 0;
};

class RenderInterface;

class Context {
public:
    Context(const String& name, Vector2i dimensions);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    const String& GetName() const { return name_; }

    ElementDocument* CreateDocument(const String& tag = "body");
    // Parses an RML document ("<rml><head><style>..</style></head><body>..</body></rml>", or a
    // bare fragment); errors are reported with line numbers and skipped. Never null.
    ElementDocument* LoadDocumentFromMemory(const String& rml, const String& source_url = "[from memory]");
    void UnloadDocument(ElementDocument* document);
    void UnloadAllDocuments();
    int GetNumDocuments() const;
    ElementDocument* GetDocument(int index) const;
    ElementDocument* GetDocument(const String& id) const;
    Element* GetRootElement() const { return root_.get(); }

    void SetDimensions(Vector2i dimensions);
    Vector2i GetDimensions() const { return dimensions_; }
    void SetDensityIndependentPixelRatio(float ratio);
    float GetDensityIndependentPixelRatio() const { return dp_ratio_; }

    // Resolves styles and lays out what changed since the last update.
    bool Update();

    Element* GetFocusElement() const { return focus_; }
    Element* GetHoverElement() const { return hover_; }

    const LayoutStatistics& GetLayoutStatistics() const { return stats_; }

    // Painting: draws the shown documents through the context's render interface (its own,
    // else the global one). Update first.
    bool Render();
    void SetRenderInterface(RenderInterface* render_interface) { render_interface_ = render_interface; }
    RenderInterface* GetRenderInterface() const;

    // Input. Each returns true when the event was not consumed by the document (so the host
    // may act on it). Mouse buttons: 0 left, 1 right, 2 middle. Wheel deltas are in lines,
    // positive down/right.
    bool ProcessMouseMove(int x, int y, int key_modifier_state);
    bool ProcessMouseButtonDown(int button_index, int key_modifier_state);
    bool ProcessMouseButtonUp(int button_index, int key_modifier_state);
    bool ProcessMouseWheel(Vector2f wheel_delta, int key_modifier_state);
    bool ProcessMouseWheel(float wheel_delta, int key_modifier_state) {
        return ProcessMouseWheel(Vector2f{0, wheel_delta}, key_modifier_state);
    }
    bool ProcessMouseLeave();
    bool ProcessKeyDown(Input::KeyIdentifier key, int key_modifier_state);
    bool ProcessKeyUp(Input::KeyIdentifier key, int key_modifier_state);
    bool ProcessTextInput(const String& text); // UTF-8
    bool ProcessTextInput(uint32_t character);

    // Topmost element under a point that takes pointer events (transforms, clipping and
    // stacking order honoured); null when none.
    Element* GetElementAtPoint(Vector2f point, const Element* ignore = nullptr) const;
    Vector2i GetMousePosition() const { return mouse_; }
    Element* GetActiveElement() const { return active_; }

private:
    friend class Element;
    friend class ElementDocument;
    friend struct StyleEngine;
    friend struct LayoutEngine;
    friend struct StylePass;
    friend struct LayoutPass;
    friend struct PaintEngine;
    friend struct InputEngine;
    void OnElementDetached(Element* element); // clears focus/hover pointers into a removed subtree
    void SetFocus(Element* element);

    String name_;
    Vector2i dimensions_;
    float dp_ratio_ = 1;
    ElementPtr root_;
    Element* focus_ = nullptr;
    Element* hover_ = nullptr;
    LayoutStatistics stats_;

    // Input state.
    Element* active_ = nullptr;     // pressed with the left button
    Element* drag_ = nullptr;       // being dragged
    Element* drag_hover_ = nullptr; // drop target under a drag
    bool drag_started_ = false;
    bool drag_verbose_ = false;
    Vector2i mouse_{-1, -1};
    Vector2i press_position_;
    double last_click_time_ = -1;
    Element* last_click_element_ = nullptr;
    int key_modifiers_ = 0;
    RenderInterface* render_interface_ = nullptr;
    std::shared_ptr<struct PaintState> paint_;
};

} // namespace Rml
