// The element tree: elements, text nodes, attributes, classes, local style and geometry.
#pragma once

#include "Rml/ComputedValues.h"
#include "Rml/Event.h"
#include "Rml/StyleSheet.h"

namespace Rml {

using ElementPtr = std::unique_ptr<Element>;
struct ElementPaint;
struct TextRun;

enum class BoxArea { Margin, Border, Padding, Content };
enum class BoxEdge { Top, Right, Bottom, Left };

// The laid-out box of an element: content size and the widths of the three edges.
struct Box {
    Vector2f content;
    float margin[4] = {0, 0, 0, 0}, border[4] = {0, 0, 0, 0}, padding[4] = {0, 0, 0, 0};
    Vector2f GetSize(BoxArea area = BoxArea::Content) const;
    float GetEdge(BoxArea area, BoxEdge edge) const;
    // Offset of the area's top-left corner from the border box's top-left corner.
    Vector2f GetPosition(BoxArea area) const;
};

enum class ScrollAlignment { Start, Center, End, Nearest };
enum class ScrollBehavior { Instant, Smooth };
struct ScrollIntoViewOptions {
    ScrollAlignment vertical = ScrollAlignment::Start;
    ScrollAlignment horizontal = ScrollAlignment::Nearest;
    ScrollBehavior behavior = ScrollBehavior::Instant;
};

// One laid-out line piece of a text node, relative to the text node's border box.
struct TextFragment {
    String text;
    Vector2f position; // top-left of the line box piece
    float width = 0;
    float baseline = 0; // from position.y
};

struct LayoutConstraint {
    float cb_width = 0, cb_height = -1;          // containing block (-1: indefinite height)
    float forced_width = -1, forced_height = -1; // border-box sizes imposed by a flex container
    bool shrink_to_fit = false;
    bool content_height = false; // height as its content gives it: own height, min and max ignored
    bool operator==(const LayoutConstraint&) const = default;
};

class Element {
public:
    explicit Element(const String& tag);
    virtual ~Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    // Identity.
    const String& GetTagName() const { return tag_; }
    const String& GetId() const { return id_; }
    void SetId(const String& id);
    void SetClass(const String& name, bool activate);
    bool IsClassSet(const String& name) const;
    void SetClassNames(const String& names);
    String GetClassNames() const;

    // Pseudo-classes (hover, active, focus, checked, disabled, ...). "disabled" and "checked"
    // are also set while the attribute of that name is present.
    void SetPseudoClass(const String& name, bool activate);
    bool IsPseudoClassSet(const String& name) const;
    const std::vector<String>& GetActivePseudoClasses() const { return pseudo_classes_; }

    // Attributes. "id", "class" and "style" also set the id, the classes and local properties.
    void SetAttribute(const String& name, const String& value);
    void SetAttribute(const String& name, const char* value) { SetAttribute(name, String(value)); }
    void SetAttribute(const String& name, bool value); // true: present (empty text), false: removed
    void SetAttribute(const String& name, int value) { SetAttribute(name, std::to_string(value)); }
    void SetAttribute(const String& name, float value);
    const String* GetAttribute(const String& name) const;
    String GetAttribute(const String& name, const String& default_value) const;
    bool HasAttribute(const String& name) const;
    void RemoveAttribute(const String& name);
    const ElementAttributes& GetAttributes() const { return attributes_; }
    void SetAttributes(const ElementAttributes& attributes);

    // Local (inline) properties; they win over style-sheet rules.
    bool SetProperty(PropertyId id, const Property& property);
    bool SetProperty(const String& name, const String& value); // parses; shorthands allowed
    void RemoveProperty(PropertyId id);
    bool RemoveProperty(const String& name);
    const Property* GetLocalProperty(PropertyId id) const;
    const PropertyMap& GetLocalStyleProperties() const { return local_properties_; }
    // The property that applies now: local, else the winning rule, else inherited or default.
    const Property* GetProperty(PropertyId id);
    const ComputedValues& GetComputedValues() const { return computed_; }

    // Tree. Non-document (internal) children are kept after the document children.
    Element* AppendChild(ElementPtr element, bool dom_element = true);
    Element* InsertBefore(ElementPtr element, Element* adjacent);
    ElementPtr RemoveChild(Element* child);
    ElementPtr ReplaceChild(ElementPtr inserted, Element* replaced);
    bool HasChildNodes() const { return !children_.empty(); }
    int GetNumChildren(bool include_non_dom_elements = false) const;
    Element* GetChild(int index) const; // counts document children first, then internal ones
    Element* GetFirstChild() const;
    Element* GetLastChild() const;
    Element* GetNextSibling() const;
    Element* GetPreviousSibling() const;
    Element* GetParentNode() const { return parent_; }
    ElementDocument* GetOwnerDocument() const;
    Context* GetContext() const;
    Element* GetElementById(const String& id);
    void GetElementsByTagName(std::vector<Element*>& out, const String& tag);
    void GetElementsByClassName(std::vector<Element*>& out, const String& class_name);
    void RemoveAllChildren(); // document children only

    // Markup. SetInnerRML parses the text (errors are reported and skipped).
    void SetInnerRML(const String& rml);
    String GetInnerRML() const;

    // Visibility: display is not none and visibility is visible (of this element only, or also
    // of every ancestor).
    bool IsVisible(bool include_ancestors = false) const;

    // Geometry (after the context's update). Offsets are of the border box unless stated.
    const Box& GetBox() const { return box_; }
    Vector2f GetAbsoluteOffset(BoxArea area = BoxArea::Content) const;
    float GetAbsoluteLeft() const;
    float GetAbsoluteTop() const;
    Element* GetOffsetParent() const;
    float GetOffsetLeft() const;
    float GetOffsetTop() const;
    float GetOffsetWidth() const;
    float GetOffsetHeight() const;
    float GetClientLeft() const;
    float GetClientTop() const;
    float GetClientWidth() const;
    float GetClientHeight() const;
    float GetScrollLeft() const { return scroll_.x; }
    float GetScrollTop() const { return scroll_.y; }
    void SetScrollLeft(float value);
    void SetScrollTop(float value);
    float GetScrollWidth() const;
    float GetScrollHeight() const;
    void ScrollIntoView(const ScrollIntoViewOptions& options);
    void ScrollIntoView(bool align_with_top = true);
    // Region this element is clipped to by overflowing ancestors (absolute); false when unclipped.
    bool GetClippingRegion(Rectanglef& out) const;

    // Focus (events are delivered by a later part of the toolkit).
    bool Focus(bool focus_visible = false);
    void Blur();

    // Event listener registration; dispatching belongs to the event part of the toolkit.
    void AddEventListener(const String& event, EventListener* listener, bool in_capture_phase = false);
    void RemoveEventListener(const String& event, EventListener* listener, bool in_capture_phase = false);
    struct ListenerEntry {
        String event;
        EventListener* listener;
        bool capture;
    };
    const std::vector<ListenerEntry>& GetEventListeners() const { return listeners_; }
    // Sends an event through the capture, target and bubble phases (bubbling only when asked),
    // then runs the target's default action unless a listener stopped it. False when stopped.
    bool DispatchEvent(const String& type, const EventDictionary& parameters = {}, bool interruptible = true,
                       bool bubbles = true);
    // A synthetic left click: mousedown, mouseup and click at the element's centre.
    void Click();

    // Text nodes only ("#text").
    virtual bool IsTextNode() const { return false; }

    // Layout results of text (filled by the layout of the enclosing block).
    const std::vector<TextFragment>& GetTextFragments() const { return fragments_; }

protected:
    // Called after attributes changed, with the changed names and their new values.
    virtual void OnAttributeChange(const ElementAttributes& changed_attributes);
    virtual void OnChildAdd(Element* /*child*/) {}
    virtual void OnChildRemove(Element* /*child*/) {}
    // What the element does with an event that reached it as target (or bubbled through it),
    // after the listeners; form controls edit their value here.
    virtual void ProcessDefaultAction(Event& /*event*/) {}

private:
    friend class ElementDocument;
    friend class Context;
    friend class ElementText;
    friend struct StyleEngine;
    friend struct LayoutEngine;
    friend struct StylePass;
    friend struct LayoutPass;
    friend struct PaintEngine;
    friend struct InputEngine;

    void SetParent(Element* parent);
    void SetOwnerDocument(ElementDocument* document);
    void DirtyDefinition(); // this element and its subtree must rematch rules
    enum class MatchName { Id, Class, PseudoClass };
    void DirtyMatch(MatchName kind, const String& name); // an id, class or pseudo-class changed
    void DirtyLaterSiblings();
    bool siblings_matter() const;
    void DirtyStyle();
    void DirtyLayout(); // this element and its ancestors
    void DirtyStyleChain();
    void ParseInlineStyle(const String& text);

    String tag_;
    String id_;
    std::vector<String> classes_;
    std::vector<String> pseudo_classes_;
    ElementAttributes attributes_;
    PropertyMap local_properties_;
    std::vector<PropertyId> style_attribute_ids_; // local properties that came from the "style" attribute
    std::vector<ListenerEntry> listeners_;
    std::vector<std::pair<String, EventListener*>> attribute_listeners_; // from on<event>="..." attributes

    Element* parent_ = nullptr;
    ElementDocument* owner_document_ = nullptr;
    std::vector<ElementPtr> children_;
    int num_non_dom_children_ = 0;

    // Style state.
    std::vector<const StyleRule*> matched_rules_;
    ComputedValues computed_;
    bool dirty_definition_ = true;
    bool dirty_style_ = true;
    bool dirty_child_style_ = true;
    bool style_computed_once_ = false;
    uint8_t own_inherited_paint_ = 0;     // inherited drawing values this element sets itself
    bool own_values_independent_ = false; // no value it is given hangs on inherited ones (no text values, em, rem)

    // Layout state.
    Box box_;
    Vector2f offset_; // border box relative to the parent's border box, before the parent's scroll
    Vector2f scroll_;
    Vector2f overflow_size_; // extent of the content measured from the padding box origin
    bool layout_dirty_ = true;
    bool has_layout_ = false;
    LayoutConstraint cached_constraint_;
    Vector2f cached_size_;
    float min_content_ = -1, max_content_ = -1; // content widths (border box), own width ignored
    float baseline_ = -1;                       // of the last line box, from the border box top; -1: none
    float first_baseline_ = -1;     // of the first line box (a flex container's: of its items), as baseline_
    bool collapse_through_ = false; // an empty block whose top and bottom margins collapse
    bool height_dependent_ = true;  // boxes inside change with this element's height
    Vector2f static_pos_;           // margin box where it would be in flow (out-of-flow boxes), parent-relative
    std::vector<TextFragment> fragments_;

    // Paint state: bumped when computed values change; the painter's cache of this element.
    uint32_t style_version_ = 0;
    std::shared_ptr<ElementPaint> paint_;
};

// A text node; its text is laid out by the enclosing block.
class ElementText : public Element {
public:
    explicit ElementText(const String& text = String());
    bool IsTextNode() const override { return true; }
    const String& GetText() const { return text_; }
    void SetText(const String& text);

private:
    friend struct LayoutPass;
    String text_;
    std::shared_ptr<TextRun> run_; // the layout's measured words, made again when stale
};

// Escapes text for use inside markup (& < > " '); everything else is kept as it is.
String EncodeRml(const String& text);

} // namespace Rml
