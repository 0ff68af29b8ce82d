// Element tree, attributes, classes, local properties, documents and contexts.
#include <algorithm>
#include <cmath>

#include "Rml/Core.h"
#include "Rml/Log.h"
#include "engine.h"
#include "selector.h"
#include "text_util.h"

namespace Rml {

// ---------------------------------------------------------------- box

Vector2f Box::GetSize(BoxArea area) const {
    // Grows the content size outward one ring at a time and stops at the area asked for. The edge
    // arrays run top, right, bottom, left, so x takes entries 1 and 3 and y takes 0 and 2. Content
    // 100 wide with padding 5 and border 1 on both sides gives 110 for Padding and 112 for Border.
    Vector2f s = content;
    if (area == BoxArea::Content) return s;
    s.x += padding[1] + padding[3], s.y += padding[0] + padding[2];
    if (area == BoxArea::Padding) return s;
    s.x += border[1] + border[3], s.y += border[0] + border[2];
    if (area == BoxArea::Border) return s;
    s.x += margin[1] + margin[3], s.y += margin[0] + margin[2];
    return s;
}

float Box::GetEdge(BoxArea area, BoxEdge edge) const {
    switch (area) {
    case BoxArea::Margin: return margin[int(edge)];
    case BoxArea::Border: return border[int(edge)];
    case BoxArea::Padding: return padding[int(edge)];
    default: return 0;
    }
}

// Positions are relative to the top left corner of the border box, which is why Border is zero and
// Margin is negative. With a left border of 1 and left padding of 5, the padding area starts at x
// = 1 and the content at x = 6.
Vector2f Box::GetPosition(BoxArea area) const {
    switch (area) {
    case BoxArea::Margin: return {-margin[3], -margin[0]};
    case BoxArea::Border: return {0, 0};
    case BoxArea::Padding: return {border[3], border[0]};
    default: return {border[3] + padding[3], border[0] + padding[0]};
    }
}

// ---------------------------------------------------------------- element

Element::Element(const String& tag) : tag_(text::to_lower(tag)) {}

// Children lose their parent pointer before they are destroyed, so their own destructors cannot
// reach this half-destroyed element. Listeners are not deleted, only told that the element is
// going.
Element::~Element() {
    for (auto& c : children_) c->parent_ = nullptr;
    children_.clear();
    for (auto& l : listeners_) l.listener->OnDetach(this);
}

void Element::SetId(const String& id) { SetAttribute("id", id); }

void Element::SetClass(const String& name, bool activate) {
    auto it = std::find(classes_.begin(), classes_.end(), name);
    // Nothing is marked when the class is already in the wanted state, so repeated calls cost no
    // restyling.
    if ((it != classes_.end()) == activate) return;
    if (activate)
        classes_.push_back(name);
    else
        classes_.erase(it);
    // Written straight into the map and not through SetAttribute, which would parse the list again
    // and mark every class instead of just this one.
    attributes_["class"] = GetClassNames();
    DirtyMatch(MatchName::Class, name);
}

bool Element::IsClassSet(const String& name) const {
    return std::find(classes_.begin(), classes_.end(), name) != classes_.end();
}

void Element::SetClassNames(const String& names) { SetAttribute("class", names); }

String Element::GetClassNames() const {
    String r;
    for (auto& c : classes_) {
        if (!r.empty()) r += ' ';
        r += c;
    }
    return r;
}

void Element::SetPseudoClass(const String& name, bool activate) {
    auto it = std::find(pseudo_classes_.begin(), pseudo_classes_.end(), name);
    if ((it != pseudo_classes_.end()) == activate) return;
    if (activate)
        pseudo_classes_.push_back(name);
    else
        pseudo_classes_.erase(it);
    DirtyMatch(MatchName::PseudoClass, name);
}

// "disabled" and "checked" also follow from the attribute's mere presence, whatever its value.
// OnAttributeChange marks these two names as pseudo-classes for the same reason.
bool Element::IsPseudoClassSet(const String& name) const {
    if (std::find(pseudo_classes_.begin(), pseudo_classes_.end(), name) != pseudo_classes_.end()) return true;
    if (name == "disabled" || name == "checked") return attributes_.count(name) != 0;
    return false;
}

void Element::SetAttribute(const String& name, bool value) {
    if (value)
        SetAttribute(name, String());
    else
        RemoveAttribute(name);
}

void Element::SetAttribute(const String& name, float value) {
    char buf[32];
    // %g keeps six significant digits and drops trailing zeros, so 2.50 is stored as "2.5".
    std::snprintf(buf, sizeof buf, "%g", double(value));
    SetAttribute(name, String(buf));
}

// Stores all new values before the single OnAttributeChange call, so a handler that looks at one
// attribute already sees the others. Values that are equal to the stored ones are left out of the
// call.
void Element::SetAttributes(const ElementAttributes& attributes) {
    ElementAttributes changed;
    for (auto& [k, v] : attributes) {
        auto it = attributes_.find(k);
        if (it != attributes_.end() && it->second == v) continue;
        attributes_[k] = v;
        changed[k] = v;
    }
    if (!changed.empty()) OnAttributeChange(changed);
}

void Element::SetAttribute(const String& name, const String& value) {
    auto it = attributes_.find(name);
    if (it != attributes_.end() && it->second == value) return;
    attributes_[name] = value;
    OnAttributeChange({{name, value}});
}

const String* Element::GetAttribute(const String& name) const {
    auto it = attributes_.find(name);
    return it == attributes_.end() ? nullptr : &it->second;
}

String Element::GetAttribute(const String& name, const String& default_value) const {
    const String* v = GetAttribute(name);
    return v ? *v : default_value;
}

bool Element::HasAttribute(const String& name) const { return attributes_.count(name) != 0; }

// A removal is reported with an empty value. OnAttributeChange tells it from an attribute set to
// the empty string by looking in attributes_, so the erase has to come first.
void Element::RemoveAttribute(const String& name) {
    if (!attributes_.erase(name)) return;
    OnAttributeChange({{name, String()}});
}

void Element::OnAttributeChange(const ElementAttributes& changed) {
    for (auto& [name, value] : changed) {
        bool present = attributes_.count(name) != 0;
        if (name == "id") {
            String old_id = id_;
            id_ = present ? value : String();
            if (old_id != id_) {
                // Both names are marked, because rules for the old id stop matching and rules for
                // the new one start.
                DirtyMatch(MatchName::Id, old_id);
                DirtyMatch(MatchName::Id, id_);
            }
        } else if (name == "class") {
            // The list is rebuilt from the text, keeping the first of any duplicates: "a b a"
            // becomes a, b. SetClass relies on this, since it erases only one entry. Old and new
            // names are both marked, as rules on either may change.
            std::vector<String> old_classes = std::move(classes_);
            classes_.clear();
            if (present)
                for (auto part : text::split_values(value)) {
                    String c(part);
                    if (std::find(classes_.begin(), classes_.end(), c) == classes_.end()) classes_.push_back(c);
                }
            for (auto& c : old_classes) DirtyMatch(MatchName::Class, c);
            for (auto& c : classes_) DirtyMatch(MatchName::Class, c);
            if (old_classes.empty() && classes_.empty()) DirtyMatch(MatchName::Class, String());
        } else if (name == "style") {
            ParseInlineStyle(present ? value : String());
        } else if (name == "disabled" || name == "checked") {
            DirtyMatch(MatchName::PseudoClass, name);
        } else if (name == "src" || name == "size" || name == "cols" || name == "rows" || name == "type") {
            DirtyLayout(); // an image's or a control's own size follows these
        } else if (name.size() > 2 && name.compare(0, 2, "on") == 0) {
            // on<event>="...": a listener made by the registered instancer (which owns it).
            String event = name.substr(2);
            // The listener made from the previous value is detached before a new one is created,
            // so an event has at most one listener from its attribute. Removing the attribute, or
            // having no instancer, ends after this step.
            for (auto it = attribute_listeners_.begin(); it != attribute_listeners_.end(); ++it)
                if (it->first == event) {
                    RemoveEventListener(event, it->second);
                    attribute_listeners_.erase(it);
                    break;
                }
            EventListenerInstancer* instancer = Factory::GetEventListenerInstancer();
            if (present && instancer)
                if (EventListener* l = instancer->InstanceEventListener(value, this)) {
                    AddEventListener(event, l);
                    attribute_listeners_.push_back({event, l});
                }
        }
    }
}

// Rewrites the local properties that come from the style attribute. The ids set here are
// remembered in style_attribute_ids_, so the next text can withdraw them without touching
// properties that were set under other ids.
void Element::ParseInlineStyle(const String& style) {
    // A new style text replaces what the previous one set.
    for (PropertyId id : style_attribute_ids_) RemoveProperty(id);
    style_attribute_ids_.clear();
    // Declarations separated by ';'; a bad one is reported and skipped.
    size_t start = 0;
    // Semicolons inside parentheses do not end a declaration, so "a: f(1;2); b: 3" splits into two
    // parts, not three. A stray ')' at depth 0 is ignored.
    int depth = 0;
    // Runs one step past the last character, so that a final declaration without ';' is handled as
    // well. Each character test therefore checks i against the size first.
    for (size_t i = 0; i <= style.size(); ++i) {
        if (i < style.size() && style[i] == '(') ++depth;
        if (i < style.size() && style[i] == ')' && depth > 0) --depth;
        if (i == style.size() || (style[i] == ';' && depth == 0)) {
            std::string_view decl = text::trim(std::string_view(style).substr(start, i - start));
            start = i + 1;
            if (decl.empty()) continue;
            // Splits at the first colon only, so a value may itself contain colons.
            size_t colon = decl.find(':');
            PropertyDictionary parsed;
            if (colon != std::string_view::npos &&
                PropertyRegistry::ParsePropertyDeclaration(parsed, String(text::trim(decl.substr(0, colon))),
                                                           String(decl.substr(colon + 1)))) {
                for (auto& [id, p] : parsed) {
                    SetProperty(id, p);
                    style_attribute_ids_.push_back(id);
                }
            } else {
                Log::Message(Log::Type::Warning,
                             "<" + tag_ + "> style attribute: declaration '" + String(decl) + "' skipped");
            }
        }
    }
}

// Returns false only for an id without a definition. The definition is filled in when the caller's
// property has none, as with the keyword values built in Show and Hide. An unchanged value returns
// before DirtyStyle, so setting it every frame costs no restyle.
bool Element::SetProperty(PropertyId id, const Property& property) {
    const PropertyDefinition* def = PropertyRegistry::GetProperty(id);
    if (!def) return false;
    auto it = local_properties_.find(id);
    if (it != local_properties_.end() && it->second == property) return true; // same value: nothing to redo
    Property& p = local_properties_[id];
    p = property;
    if (!p.definition) p.definition = def;
    DirtyStyle();
    return true;
}

// One declaration can parse into several properties, and each is set by its id. Nothing is changed
// when the parse fails.
bool Element::SetProperty(const String& name, const String& value) {
    PropertyDictionary parsed;
    if (!PropertyRegistry::ParsePropertyDeclaration(parsed, name, value)) return false;
    for (auto& [id, p] : parsed) SetProperty(id, p);
    return true;
}

void Element::RemoveProperty(PropertyId id) {
    if (local_properties_.erase(id)) DirtyStyle();
}

bool Element::RemoveProperty(const String& name) {
    PropertyId id = PropertyRegistry::GetPropertyId(name);
    if (id == PropertyId::Invalid) return false;
    RemoveProperty(id);
    return true;
}

const Property* Element::GetLocalProperty(PropertyId id) const {
    auto it = local_properties_.find(id);
    return it == local_properties_.end() ? nullptr : &it->second;
}

// Looks in order at the local properties, the matched rules, the parent for inherited properties,
// and the default. Among the rules the last match wins, so the loop must not stop at the first.
// The pointer leads into one of those stores and should not be kept across changes to them.
const Property* Element::GetProperty(PropertyId id) {
    if (const Property* p = GetLocalProperty(id)) return p;
    const Property* best = nullptr;
    for (const StyleRule* r : matched_rules_) {
        auto it = r->properties.find(id);
        if (it != r->properties.end()) best = &it->second; // rules are in cascade order
    }
    if (best) return best;
    const PropertyDefinition* def = PropertyRegistry::GetProperty(id);
    if (!def) return nullptr;
    if (def->IsInherited() && parent_) return parent_->GetProperty(id);
    return &def->GetDefaultValue();
}

// ---------------------------------------------------------------- tree

void Element::SetOwnerDocument(ElementDocument* document) {
    // The early return relies on a whole subtree sharing one owner document: if this element
    // already has it, so do its descendants.
    if (owner_document_ == document) return;
    owner_document_ = document;
    for (auto& c : children_) c->SetOwnerDocument(document);
}

void Element::SetParent(Element* parent) {
    parent_ = parent;
    ElementDocument* doc = nullptr;
    if (parent) doc = parent->owner_document_;
    // A document owns itself whatever its parent is, so hanging it under a context's root does not
    // clear its owner.
    if (auto* self_doc = dynamic_cast<ElementDocument*>(this)) doc = self_doc;
    SetOwnerDocument(doc);
    // A new parent brings other ancestors for selectors to match and other values to inherit, so
    // the whole subtree is matched again.
    DirtyDefinition();
}

// Takes ownership and returns the raw pointer, or null for a null element. children_ holds the
// ordinary children first and the internal, non-DOM ones at the tail, counted by
// num_non_dom_children_. A DOM child therefore goes in just before the tail; other functions split
// the vector by that count alone.
Element* Element::AppendChild(ElementPtr element, bool dom_element) {
    if (!element) return nullptr;
    Element* e = element.get();
    if (dom_element)
        children_.insert(children_.end() - num_non_dom_children_, std::move(element));
    else {
        children_.push_back(std::move(element));
        ++num_non_dom_children_;
    }
    e->SetParent(this);
    DirtyLayout();
    OnChildAdd(e);
    return e;
}

// Searches only the DOM part. An adjacent that is null or not found there makes this an append.
// The iterator is used at once, before anything else can change the vector.
Element* Element::InsertBefore(ElementPtr element, Element* adjacent) {
    if (!element) return nullptr;
    auto it = std::find_if(children_.begin(), children_.end() - num_non_dom_children_,
                           [&](const ElementPtr& c) { return c.get() == adjacent; });
    if (it == children_.end() - num_non_dom_children_) return AppendChild(std::move(element));
    Element* e = element.get();
    children_.insert(it, std::move(element));
    e->SetParent(this);
    if (siblings_matter()) e->DirtyLaterSiblings();
    DirtyLayout();
    OnChildAdd(e);
    return e;
}

// Hands ownership back to the caller; dropping the result destroys the child. Null, or an element
// that is not a child here, gives null and changes nothing.
ElementPtr Element::RemoveChild(Element* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](const ElementPtr& c) { return c.get() == child; });
    if (it == children_.end()) {
        // A child that an element moved into one of its internal parts (a select's options).
        if (child && child->parent_ && child->parent_->parent_ == this) {
            Element* part = child->parent_;
            for (auto c = children_.end() - num_non_dom_children_; c != children_.end(); ++c)
                if (c->get() == part) return part->RemoveChild(child);
        }
        return nullptr;
    }
    // From here the order matters. OnChildRemove and DirtyLaterSiblings need the child still in
    // its place, and the tail test needs the vector before the erase.
    OnChildRemove(child);
    if (siblings_matter()) child->DirtyLaterSiblings();
    if (it >= children_.end() - num_non_dom_children_) --num_non_dom_children_;
    ElementPtr out = std::move(*it);
    children_.erase(it);
    // Called while the child still has its owner document, since GetContext finds the context
    // through it. Clearing the owner first would leave the context unaware of the removal.
    if (Context* ctx = child->GetContext()) ctx->OnElementDetached(child);
    out->parent_ = nullptr;
    // A detached document goes on owning itself; any other element ends up with no owner document,
    // and its descendants with it.
    out->SetOwnerDocument(dynamic_cast<ElementDocument*>(out.get()));
    out->DirtyDefinition();
    DirtyLayout();
    return out;
}

// The new element is put in before the old one leaves, so the position is not lost. If replaced is
// not a child here, the new element is appended and the result is null.
ElementPtr Element::ReplaceChild(ElementPtr inserted, Element* replaced) {
    InsertBefore(std::move(inserted), replaced);
    return RemoveChild(replaced);
}

void Element::RemoveAllChildren() {
    while (GetNumChildren() > 0) RemoveChild(children_.front().get());
}

// Without the non-DOM children this is also the length of the DOM part: five children with a tail
// of two give 3, at indices 0 to 2.
int Element::GetNumChildren(bool include_non_dom) const {
    return int(children_.size()) - (include_non_dom ? 0 : num_non_dom_children_);
}

// Indexes the whole vector, so indices from the DOM count upward reach the internal parts. Out of
// range gives null.
Element* Element::GetChild(int index) const {
    if (index < 0 || size_t(index) >= children_.size()) return nullptr;
    return children_[size_t(index)].get();
}

Element* Element::GetFirstChild() const { return GetNumChildren() ? children_.front().get() : nullptr; }
Element* Element::GetLastChild() const {
    int n = GetNumChildren();
    return n ? children_[size_t(n - 1)].get() : nullptr;
}

// A linear search over the DOM part of the parent. The last DOM child, an internal part and an
// element without a parent all get null.
Element* Element::GetNextSibling() const {
    if (!parent_) return nullptr;
    int n = parent_->GetNumChildren();
    for (int i = 0; i < n - 1; ++i)
        if (parent_->children_[size_t(i)].get() == this) return parent_->children_[size_t(i + 1)].get();
    return nullptr;
}

Element* Element::GetPreviousSibling() const {
    if (!parent_) return nullptr;
    int n = parent_->GetNumChildren();
    for (int i = 1; i < n; ++i)
        if (parent_->children_[size_t(i)].get() == this) return parent_->children_[size_t(i - 1)].get();
    return nullptr;
}

ElementDocument* Element::GetOwnerDocument() const { return owner_document_; }

Context* Element::GetContext() const { return owner_document_ ? owner_document_->context_ : nullptr; }

// Depth first and including this element, so the first match in tree order wins. An empty id finds
// nothing, although most elements may have one.
Element* Element::GetElementById(const String& id) {
    if (id_ == id && !id.empty()) return this;
    for (auto& c : children_)
        if (Element* e = c->GetElementById(id)) return e;
    return nullptr;
}

// Collects descendants in tree order, not the element itself, and appends to what out already
// holds. The comparison is exact and tag_ is stored in lower case, so the tag has to come in lower
// case too.
void Element::GetElementsByTagName(std::vector<Element*>& out, const String& tag) {
    for (auto& c : children_) {
        if (c->tag_ == tag) out.push_back(c.get());
        c->GetElementsByTagName(out, tag);
    }
}

void Element::GetElementsByClassName(std::vector<Element*>& out, const String& cls) {
    for (auto& c : children_) {
        if (c->IsClassSet(cls)) out.push_back(c.get());
        c->GetElementsByClassName(out, cls);
    }
}

// Judges by the computed values of the last style update, so a property set since then does not
// show yet. With include_ancestors, one hidden ancestor is enough for false.
bool Element::IsVisible(bool include_ancestors) const {
    for (const Element* e = this; e; e = e->parent_) {
        if (e->computed_.layout.display == Style::Display::None ||
            e->computed_.paint.visibility != Style::Visibility::Visible)
            return false;
        if (!include_ancestors) break;
    }
    return true;
}

// ---------------------------------------------------------------- dirty flags

void Element::DirtyDefinition() {
    dirty_definition_ = true;
    dirty_style_ = true;
    for (auto& c : children_) c->DirtyDefinition();
    DirtyStyleChain();
}

// Marks as little as the style sheets allow. If the index lists the name as context, where it can
// affect other elements, the whole subtree is marked, and later siblings too when sibling rules
// exist. Otherwise only this element is. Without style sheets to ask, the subtree is marked to be
// sure.
void Element::DirtyMatch(MatchName kind, const String& name) {
    const ElementDocument* doc = GetOwnerDocument();
    const StyleSheetContainer* sheets = doc ? doc->GetStyleSheetContainer() : nullptr;
    if (!sheets) {
        DirtyDefinition();
        return;
    }
    const auto& idx = sheets->GetIndex();
    const auto& names = kind == MatchName::Id      ? idx.context_ids
                        : kind == MatchName::Class ? idx.context_classes
                                                   : idx.context_pseudo_classes;
    if (!names.count(name)) {
        // Only selectors that style this element itself look at the name.
        dirty_definition_ = true;
        dirty_style_ = true;
        DirtyStyleChain();
        return;
    }
    DirtyDefinition();
    if (idx.sibling_rules) DirtyLaterSiblings();
}

bool Element::siblings_matter() const {
    const ElementDocument* doc = GetOwnerDocument();
    const StyleSheetContainer* sheets = doc ? doc->GetStyleSheetContainer() : nullptr;
    return sheets && sheets->GetIndex().sibling_rules;
}

// Sibling selectors look backward, so only the children after this one can be affected, each with
// its subtree. It needs parent_ and the element's place in the list, so RemoveChild calls it
// before the erase.
void Element::DirtyLaterSiblings() {
    if (!parent_) return;
    bool after = false;
    for (auto& c : parent_->children_) {
        if (after) c->DirtyDefinition();
        if (c.get() == this) after = true;
    }
}

void Element::DirtyStyle() {
    dirty_style_ = true;
    DirtyStyleChain();
}

void Element::DirtyStyleChain() {
    // Stops at the first ancestor already flagged, on the rule that a flagged element has flagged
    // ancestors. Code that clears dirty_child_style_ must keep that rule, or later changes would
    // not be found from the root.
    for (Element* p = parent_; p && !p->dirty_child_style_; p = p->parent_) p->dirty_child_style_ = true;
}

// Drops the cached content widths, with -1 meaning not known, and marks the way up to the root. It
// stops at an ancestor that is already marked, but goes on when only the starting element is, so
// one marked before it had a parent still reaches its ancestors.
void Element::DirtyLayout() {
    for (Element* e = this; e; e = e->parent_) {
        e->min_content_ = e->max_content_ = -1;
        if (e->layout_dirty_ && e != this) break;
        e->layout_dirty_ = true;
    }
}

// ---------------------------------------------------------------- geometry

Vector2f Element::GetAbsoluteOffset(BoxArea area) const {
    Vector2f p = offset_;
    for (const Element* a = parent_; a; a = a->parent_) p = p + a->offset_ - a->scroll_;
    return p + box_.GetPosition(area);
}

float Element::GetAbsoluteLeft() const { return GetAbsoluteOffset(BoxArea::Border).x; }
float Element::GetAbsoluteTop() const { return GetAbsoluteOffset(BoxArea::Border).y; }

// The nearest ancestor that is positioned, is a document or has no parent. Null comes back only
// for an element without a parent.
Element* Element::GetOffsetParent() const {
    for (Element* a = parent_; a; a = a->parent_)
        if (a->computed_.layout.position != Style::Position::Static || !a->parent_ || dynamic_cast<ElementDocument*>(a))
            return a;
    return nullptr;
}

float Element::GetOffsetLeft() const {
    Element* op = GetOffsetParent();
    // Takes the offset parent's scroll out again, so the result does not change as it scrolls.
    // With the parent at 100, scrolled by 30, and the element at 80 on screen, the base is 70 and
    // the result 10.
    float base = op ? op->GetAbsoluteOffset(BoxArea::Border).x - op->scroll_.x : 0;
    return GetAbsoluteLeft() - base;
}

float Element::GetOffsetTop() const {
    Element* op = GetOffsetParent();
    float base = op ? op->GetAbsoluteOffset(BoxArea::Border).y - op->scroll_.y : 0;
    return GetAbsoluteTop() - base;
}

float Element::GetOffsetWidth() const { return box_.GetSize(BoxArea::Border).x; }
float Element::GetOffsetHeight() const { return box_.GetSize(BoxArea::Border).y; }
float Element::GetClientLeft() const { return box_.border[3]; }
float Element::GetClientTop() const { return box_.border[0]; }
float Element::GetClientWidth() const { return box_.GetSize(BoxArea::Padding).x; }
float Element::GetClientHeight() const { return box_.GetSize(BoxArea::Padding).y; }
// Never less than the visible size, so content that fits leaves a scroll range of zero.
float Element::GetScrollWidth() const { return std::max(overflow_size_.x, GetClientWidth()); }
float Element::GetScrollHeight() const { return std::max(overflow_size_.y, GetClientHeight()); }

void Element::SetScrollLeft(float v) {
    // The range is what overflows the padding box: 500 of content in a 300 view allows 0 to 200,
    // so a request for 250 gives 200. Rounding keeps scrolled content on whole pixels.
    float max = std::max(0.f, GetScrollWidth() - GetClientWidth());
    scroll_.x = std::round(std::clamp(v, 0.f, max));
}

void Element::SetScrollTop(float v) {
    float max = std::max(0.f, GetScrollHeight() - GetClientHeight());
    scroll_.y = std::round(std::clamp(v, 0.f, max));
}

// Any overflow other than visible on either axis counts, so hidden clips and can be scrolled by
// code as well.
static bool is_scroll_container(const Element* e) {
    auto& l = e->GetComputedValues().layout;
    return l.overflow_x != Style::Overflow::Visible || l.overflow_y != Style::Overflow::Visible;
}

void Element::ScrollIntoView(bool align_with_top) {
    ScrollIntoViewOptions o;
    o.vertical = align_with_top ? ScrollAlignment::Start : ScrollAlignment::End;
    o.horizontal = ScrollAlignment::Nearest;
    ScrollIntoView(o);
}

void Element::ScrollIntoView(const ScrollIntoViewOptions& options) {
    // Smooth scrolling needs the animation clock of a later part; it scrolls at once here.
    for (Element* a = parent_; a; a = a->parent_) {
        if (!is_scroll_container(a)) continue;
        // Measured again for each container, from the innermost outward, because scrolling an
        // inner one has just moved the element on screen.
        Vector2f target = GetAbsoluteOffset(BoxArea::Border);
        Vector2f size = box_.GetSize(BoxArea::Border);
        Vector2f view = a->GetAbsoluteOffset(BoxArea::Padding);
        Vector2f view_size = {a->GetClientWidth(), a->GetClientHeight()};
        auto axis = [](ScrollAlignment al, float pos, float len, float vpos, float vlen) {
            // start is the scroll change that lines up the leading edges and end the one for the
            // trailing edges. For a box of 50 at 250 in a view of 200 they are 250 and 250 + 50 -
            // 200 = 100.
            float start = pos - vpos, end = start + len - vlen;
            switch (al) {
            case ScrollAlignment::Start: return start;
            case ScrollAlignment::End: return end;
            case ScrollAlignment::Center: return (start + end) / 2;
            default:
                if (start < 0) return start;
                // Nearest scrolls just far enough, here by 100 in that example. For a box longer
                // than the view start is the smaller, so its beginning is shown and not its end.
                if (end > 0) return std::min(start, end);
                return 0.f;
            }
        };
        a->SetScrollLeft(a->scroll_.x + axis(options.horizontal, target.x, size.x, view.x, view_size.x));
        a->SetScrollTop(a->scroll_.y + axis(options.vertical, target.y, size.y, view.y, view_size.y));
    }
}

// Intersects the padding boxes of all scroll containers above the element; its own overflow does
// not count. Without any, the result is false and out is left untouched.
bool Element::GetClippingRegion(Rectanglef& out) const {
    bool clipped = false;
    for (const Element* a = parent_; a; a = a->parent_) {
        if (!is_scroll_container(a)) continue;
        Rectanglef r{a->GetAbsoluteOffset(BoxArea::Padding), a->box_.GetSize(BoxArea::Padding)};
        if (!clipped) {
            out = r;
            clipped = true;
        } else {
            float l = std::max(out.Left(), r.Left()), t = std::max(out.Top(), r.Top());
            float rr = std::min(out.Right(), r.Right()), b = std::min(out.Bottom(), r.Bottom());
            // Boxes that do not overlap give a region of size zero, not a negative one: left 100
            // and right 80 become width 0.
            out = {{l, t}, {std::max(0.f, rr - l), std::max(0.f, b - t)}};
        }
    }
    return clipped;
}

// ---------------------------------------------------------------- focus and listeners

bool Element::Focus(bool) {
    Context* ctx = GetContext();
    if (!ctx || computed_.paint.focus == Style::Focus::None || !IsVisible(true)) return false;
    ctx->SetFocus(this);
    return true;
}

void Element::Blur() {
    Context* ctx = GetContext();
    if (ctx && ctx->focus_ == this) ctx->SetFocus(nullptr);
}

// The listener stays the caller's and must outlive its registration. Adding the same one twice
// makes two entries, and RemoveEventListener takes out one at a time.
void Element::AddEventListener(const String& event, EventListener* listener, bool capture) {
    if (!listener) return;
    listeners_.push_back({event, listener, capture});
    listener->OnAttach(this);
}

void Element::RemoveEventListener(const String& event, EventListener* listener, bool capture) {
    auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const ListenerEntry& e) {
        return e.event == event && e.listener == listener && e.capture == capture;
    });
    if (it == listeners_.end()) return;
    // The entry goes before OnDetach runs, so a listener that deletes itself there leaves no
    // pointer behind in the list.
    listeners_.erase(it);
    listener->OnDetach(this);
}

// ---------------------------------------------------------------- text

ElementText::ElementText(const String& text) : Element("#text"), text_(text) {}

void ElementText::SetText(const String& text) {
    if (text == text_) return;
    text_ = text;
    // The stored run belongs to the old text and has to be dropped with it.
    run_.reset();
    DirtyLayout();
}

// Works on one input character at a time, so the '&' of an entity it has just written is not
// escaped again: "a<b" gives "a&lt;b". Other bytes, including those of UTF-8 sequences, pass
// unchanged.
String EncodeRml(const String& s) {
    String r;
    r.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': r += "&amp;"; break;
        case '<': r += "&lt;"; break;
        case '>': r += "&gt;"; break;
        case '"': r += "&quot;"; break;
        case '\'': r += "&#39;"; break;
        default: r += c;
        }
    }
    return r;
}

// ---------------------------------------------------------------- document

ElementDocument::ElementDocument(const String& tag) : Element(tag) { SetOwnerDocument(this); }
ElementDocument::~ElementDocument() = default;

void ElementDocument::SetStyleSheetContainer(SharedStyleSheetContainer sheets) {
    sheets_ = std::move(sheets);
    DirtyDefinition();
}

// Keep leaves the modal state as it was. Focus moves to the document only if it is not already
// somewhere inside it, so showing a visible document again does not take focus from its field.
void ElementDocument::Show(ModalFlag modal, FocusFlag focus) {
    if (modal != ModalFlag::Keep) modal_ = modal == ModalFlag::Modal;
    SetProperty(PropertyId::Visibility, Property(int(Style::Visibility::Visible), Unit::KEYWORD));
    PullToFront();
    if (focus != FocusFlag::None && focus != FocusFlag::Keep && context_) {
        Element* f = context_->focus_;
        if (!f || f->GetOwnerDocument() != this) context_->SetFocus(this);
    }
}

void ElementDocument::Hide() {
    SetProperty(PropertyId::Visibility, Property(int(Style::Visibility::Hidden), Unit::KEYWORD));
    if (context_ && context_->focus_ && context_->focus_->GetOwnerDocument() == this) context_->SetFocus(nullptr);
}

// Only sets a flag; Context::Update unloads the document on its next run. A listener inside the
// document can therefore call this and finish while its elements still exist.
void ElementDocument::Close() { closing_ = true; }

// Restacking moves the document within its context without detaching it, so focus stays.
void ElementDocument::PullToFront() {
    Element* root = GetParentNode();
    if (!root) return;
    auto& c = root->children_;
    auto it = std::find_if(c.begin(), c.end(), [&](const ElementPtr& p) { return p.get() == this; });
    // The front is the end of the child list. Rotating A out of [A, B, C] gives [B, C, A]; the
    // others keep their order.
    if (it != c.end()) std::rotate(it, it + 1, c.end());
}

void ElementDocument::PushToBack() {
    Element* root = GetParentNode();
    if (!root) return;
    auto& c = root->children_;
    auto it = std::find_if(c.begin(), c.end(), [&](const ElementPtr& p) { return p.get() == this; });
    // The reverse of PullToFront: rotating C out of [A, B, C] gives [C, A, B].
    if (it != c.end()) std::rotate(c.begin(), it, it + 1);
}

ElementPtr ElementDocument::CreateElement(const String& tag) { return Factory::InstanceElement(nullptr, tag, {}); }

ElementPtr ElementDocument::CreateTextNode(const String& text) { return ElementPtr(new ElementText(text)); }

// ---------------------------------------------------------------- context

Context::Context(const String& name, Vector2i dimensions)
    : name_(name), dimensions_(dimensions), root_(new Element("#root")) {}

// The raw pointers are cleared before the tree is destroyed, so nothing run by an element's
// destructor finds a dead element through them.
Context::~Context() {
    focus_ = hover_ = nullptr;
    root_.reset();
}

// A document starts hidden, and Show makes it visible. context_ is set before the append, so
// GetContext already works during attachment, and plugins hear of the document once it is in the
// tree.
ElementDocument* Context::CreateDocument(const String& tag) {
    auto doc = std::make_unique<ElementDocument>(tag);
    doc->context_ = this;
    doc->SetProperty(PropertyId::Visibility, Property(int(Style::Visibility::Hidden), Unit::KEYWORD));
    auto* d = static_cast<ElementDocument*>(root_->AppendChild(std::move(doc)));
    engine::notify_document_load(d);
    return d;
}

// Ignores null and documents of another context. Plugins are told while the document is still
// whole and attached; the pointer returned by RemoveChild is then dropped, which destroys it.
void Context::UnloadDocument(ElementDocument* document) {
    if (!document || document->GetParentNode() != root_.get()) return;
    engine::notify_document_unload(document);
    root_->RemoveChild(document);
}

void Context::UnloadAllDocuments() {
    while (root_->GetNumChildren() > 0) UnloadDocument(static_cast<ElementDocument*>(root_->GetChild(0)));
}

int Context::GetNumDocuments() const { return root_->GetNumChildren(); }

ElementDocument* Context::GetDocument(int index) const { return static_cast<ElementDocument*>(root_->GetChild(index)); }

ElementDocument* Context::GetDocument(const String& id) const {
    for (int i = 0; i < root_->GetNumChildren(); ++i)
        if (root_->GetChild(i)->GetId() == id) return GetDocument(i);
    return nullptr;
}

void Context::SetDimensions(Vector2i d) {
    if (d == dimensions_) return;
    dimensions_ = d;
    root_->DirtyLayout();
    // Layout marks travel only upward, so marking the root alone would leave the documents below
    // it as they were.
    for (int i = 0; i < root_->GetNumChildren(); ++i) root_->GetChild(i)->DirtyLayout();
}

void Context::SetDensityIndependentPixelRatio(float ratio) {
    // Written as a negation so that NaN is rejected along with zero and negative ratios.
    if (!(ratio > 0) || ratio == dp_ratio_) return;
    dp_ratio_ = ratio;
    root_->DirtyDefinition(); // every dp length must be resolved again
}

// OnElementDetached and SetFocus live with the input handling (events.cpp).

bool Context::Update() {
    // Goes from the last index down, because unloading takes the document out of the list being
    // walked.
    for (int i = root_->GetNumChildren() - 1; i >= 0; --i) {
        auto* d = GetDocument(i);
        if (d->closing_) UnloadDocument(d);
    }
    ++stats_.updates;
    // Styles come before layout, since layout works from the computed values. If AfterUpdate
    // reports new parts, both run once more within the same update, and the totals below include
    // that second pass.
    uint32_t styled = StyleEngine::Update(*this);
    uint32_t laid = LayoutEngine::Update(*this);
    stats_.last_style_count = styled;
    stats_.last_layout_count = laid;
    if (InputEngine::AfterUpdate(*this)) {
        // Scroll bars were made for new scroll containers: style them too.
        uint32_t more = StyleEngine::Update(*this);
        styled += more;
        // Their thickness is room their containers keep.
        laid += LayoutEngine::Update(*this);
    }
    stats_.style_passes += styled;
    stats_.element_layouts += laid;
    if (laid) ++stats_.layout_passes;
    return true;
}

// ---------------------------------------------------------------- globals

namespace {
// Only the contexts are owned. Instancers, plugins and the listener instancer are plain pointers
// that their registrants must keep alive while registered.
struct Globals {
    std::vector<std::unique_ptr<Context>> contexts;
    std::unordered_map<String, ElementInstancer*> instancers;
    std::vector<Plugin*> plugins;
    EventListenerInstancer* listener_instancer = nullptr;
};
Globals& globals() {
    static Globals g;
    return g;
}
} // namespace

Context* CreateContext(const String& name, Vector2i dimensions) {
    // Names are unique; a name already in use gives null and not the existing context.
    if (GetContext(name)) return nullptr;
    auto& g = globals();
    g.contexts.push_back(std::make_unique<Context>(name, dimensions));
    Context* c = g.contexts.back().get();
    for (Plugin* p : g.plugins) p->OnContextCreate(c);
    return c;
}

Context* GetContext(const String& name) {
    for (auto& c : globals().contexts)
        if (c->GetName() == name) return c.get();
    return nullptr;
}

// Documents go first, then plugins hear of the context while it still exists, then it is
// destroyed. Shutdown passes the context's own name, so name should not be read after the erase.
bool RemoveContext(const String& name) {
    auto& cs = globals().contexts;
    for (auto it = cs.begin(); it != cs.end(); ++it)
        if ((*it)->GetName() == name) {
            (*it)->UnloadAllDocuments();
            for (Plugin* p : globals().plugins) p->OnContextDestroy(it->get());
            cs.erase(it);
            return true;
        }
    return false;
}

void Shutdown() {
    // Documents first: their elements release their geometry while the interfaces are known.
    while (!globals().contexts.empty()) RemoveContext(globals().contexts.front()->GetName());
    paint::release_all_resources();
    font::release_faces();
    for (Plugin* p : globals().plugins) p->OnShutdown();
}

ResourceCounts GetResourceCounts() {
    ResourceCounts counts;
    counts.contexts = globals().contexts.size();
    for (const auto& c : globals().contexts) counts.documents += size_t(std::max(c->GetNumDocuments(), 0));
    counts.textures = paint::texture_count();
    counts.font_faces = font::face_count();
    return counts;
}

// A null instancer removes the entry. The tag is lowered here because InstanceElement looks it up
// in lower case.
void Factory::RegisterElementInstancer(const String& tag, ElementInstancer* instancer) {
    auto& m = globals().instancers;
    if (instancer)
        m[text::to_lower(tag)] = instancer;
    else
        m.erase(text::to_lower(tag));
}

// A registered instancer comes first and so can replace a built-in tag; then text, the built-in
// elements and a plain Element. The result is not attached to parent, which only a registered
// instancer receives. Attributes are set before plugins see the element.
ElementPtr Factory::InstanceElement(Element* parent, const String& tag_in, const ElementAttributes& attributes) {
    String tag = text::to_lower(tag_in);
    ElementPtr e;
    auto& m = globals().instancers;
    auto it = m.find(tag);
    if (it != m.end())
        e = it->second->InstanceElement(parent, tag, attributes);
    else if (tag == "#text")
        e = ElementPtr(new ElementText());
    else if (!(e = engine::instance_builtin(tag)))
        e = ElementPtr(new Element(tag));
    if (!e) return nullptr;
    if (!attributes.empty()) e->SetAttributes(attributes);
    for (Plugin* p : globals().plugins)
        if (p->GetEventClasses() & Plugin::EVT_ELEMENT) p->OnElementCreate(e.get());
    return e;
}

void Factory::RegisterEventListenerInstancer(EventListenerInstancer* i) { globals().listener_instancer = i; }
EventListenerInstancer* Factory::GetEventListenerInstancer() { return globals().listener_instancer; }

// A null or already registered plugin is ignored, so OnInitialise is not repeated for one still in
// the list. Contexts that exist by now are not announced to it.
void RegisterPlugin(Plugin* plugin) {
    auto& ps = globals().plugins;
    if (plugin && std::find(ps.begin(), ps.end(), plugin) == ps.end()) {
        ps.push_back(plugin);
        plugin->OnInitialise();
    }
}

void UnregisterPlugin(Plugin* plugin) {
    auto& ps = globals().plugins;
    ps.erase(std::remove(ps.begin(), ps.end(), plugin), ps.end());
}

// Only plugins whose event classes include EVT_DOCUMENT are called, in the order they were
// registered.
void engine::notify_document_load(ElementDocument* d) {
    for (Plugin* p : globals().plugins)
        if (p->GetEventClasses() & Plugin::EVT_DOCUMENT) p->OnDocumentLoad(d);
}

void engine::notify_document_unload(ElementDocument* d) {
    for (Plugin* p : globals().plugins)
        if (p->GetEventClasses() & Plugin::EVT_DOCUMENT) p->OnDocumentUnload(d);
}

} // namespace Rml
