// The context registry, the per-thread open context, element resources, queued updates and
// texts, and the base style sheet every document receives.
#include "zarnui/ui_context.hpp"
#include "zarnui/ui_frame.hpp"

#include "zarnui/element.hpp"
#include "zarnui/program_config.hpp"
#include "zarnui/ui_state.hpp"

#include "n64os/error.hpp"

#include <Rml/StyleSheet.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace zarnui {

namespace {

// Keeps one record per UI screen, holding its document, the elements and styles it owns, and the
// work queued for them. A thread opens a context before touching its resources: open() locks the
// record and notes it in thread-local state, and close() undoes both and requests a frame.
// Resource calls check that note, while the plain getters find the record by id and work without
// opening. Queued updates and texts wait until process_updates() delivers them, once per drawn
// frame for a shown context. Misuse ends the program through context_error().
struct PendingText {
    std::string text;
    ResourceId id;
};

struct UiContext {
    UiContext(Rml::ElementDocument* doc) : document(doc), root(0, doc) {}

    // Held from open() to close(), so a second thread opening the same context waits.
    std::mutex mutex;
    // Owns the elements and styles. A reserved id has an empty slot until add_resource() fills it,
    // so a null entry is normal.
    SlotMap<std::unique_ptr<Style>> resources;
    Rml::ElementDocument* document = nullptr;
    // Stored by value, with its id taken from the slot map so that no other resource gets the same
    // one.
    Document root;
    Element* autofocus_element = nullptr;
    std::vector<Element*> loose_elements;
    // A set, so an element queued several times before a pass gets a single Update event.
    std::unordered_set<ResourceId> pending_updates;
    // Applied in queue order, so the last text set for an element wins.
    std::vector<PendingText> pending_texts;
    bool captures_input = true;
    bool captures_mouse = true;
};

// Recursive because destroy_all_contexts() holds it while destroying elements, and code run from
// there may call lookup(), which locks it again.
std::recursive_mutex context_mutex;
SlotMap<UiContext>& context_slots() {
    // Created on first use and deliberately left allocated, so it stays usable while other static
    // objects are destroyed at exit.
    static auto* slots = new SlotMap<UiContext>;
    return *slots;
}
std::unordered_map<Rml::ElementDocument*, ContextId> document_contexts;

// These two change together: the id is meaningful while the pointer is set.
thread_local ContextId open_context_id;
thread_local UiContext* open_context = nullptr;

// Callers pass positions in this list as bare numbers, so append new messages at the end;
// inserting one would shift every later error.
const char* const kContextErrors[] = {
    "Attempted to open a UI context without closing another UI context",
    "Attempted to open an invalid UI context",
    "Attempted to close a UI context without one being open",
    "Attempted to close a different UI context than the one that's open",
    "Attempted to destroy an invalid UI element",
    "Attempted to get the current UI context with no UI context open",
    "Attempted to create a UI resource with no open UI context",
    "Attempted to create a UI resource in a different UI context than the one that's open",
    "Attempted to update a UI element with no open UI context",
    "Attempted to update a UI element in a different UI context than the one that's open",
    "Attempted to set the text of a UI element with no open UI context",
    "Attempted to set the text of a UI element in a different UI context than the one that's open",
    "Attempted to get a UI resource with no open UI context",
    "Failed to get a UI resource from the current open UI context",
    "Attempted to destroy a UI resource with no open UI context",
    "Attempted to destroy a UI resource in a different UI context than the one that's open",
    "Attempted to destroy a UI resource that doesn't exist in the current context",
    "Attempted to get the document of an invalid UI context",
    "Attempted to get the autofocus element of an invalid UI context",
    "Attempted to set the autofocus element of an invalid UI context",
    "Internal error in UI context",
};

UiContext* lookup(ContextId id) {
    std::lock_guard lock(context_mutex);
    return context_slots().lookup(id.id);
}

// The thread's open context when it is `id`; errors `none` or `other` otherwise.
UiContext* require_open(ContextId id, unsigned none, unsigned other) {
    if (open_context == nullptr) context_error(none);
    if (open_context_id.id != id.id) context_error(other);
    return open_context;
}

// Gives null both for a null style and for one that is not an element.
Element* as_element(Style* style) {
    return style != nullptr && style->is_element() ? static_cast<Element*>(style) : nullptr;
}

// The plug-in that gives every loaded document the base rules after its own.
class InitializeBaseRcssPlugin final : public Rml::Plugin {
public:
    int GetEventClasses() override { return EVT_DOCUMENT; }
    void OnDocumentLoad(Rml::ElementDocument* document) override;
};

Rml::SharedStyleSheetContainer base_style_sheet;
InitializeBaseRcssPlugin base_plugin;
bool base_plugin_registered = false;

void InitializeBaseRcssPlugin::OnDocumentLoad(Rml::ElementDocument* document) {
    // Documents loaded before load_base_style_sheet() has run keep just their own rules.
    if (!base_style_sheet) return;
    // Combining produces a new container, so neither the document's own sheet nor the shared base
    // sheet is modified.
    if (const Rml::StyleSheetContainer* own = document->GetStyleSheetContainer())
        document->SetStyleSheetContainer(own->CombineStyleSheetContainer(*base_style_sheet));
    else
        document->SetStyleSheetContainer(base_style_sheet->CombineStyleSheetContainer(Rml::StyleSheetContainer()));
}

} // namespace

// Index 5, for example, gives "Fatal error in mod - Attempted to get the current UI context with
// no UI context open."
std::string context_error_message(unsigned index) {
    const char* message = index < std::size(kContextErrors) ? kContextErrors[index] : "Unknown UI context error";
    return std::string("Fatal error in mod - ") + message + ".";
}

// Callers use their pointers right after a failed check without testing again, so this must not
// return.
void context_error(unsigned index) {
    const std::string text = context_error_message(index);
    message_box(text.c_str());
    n64os::fatal_exit("lib/ZarnFrontend/zarnui/src/core/ui_context", 171, "context_error", 1);
}

// Registers a new document and returns its context closed and hidden. The registry lock is
// released before open() is called.
ContextId create_context() {
    Rml::ElementDocument* document = create_rml_document();
    if (document == nullptr) {
        // Without a toolkit context there is nothing to build a screen in.
        message_box("Could not create a UI document: the UI has not been started.");
        n64os::fatal_exit("lib/ZarnFrontend/zarnui/src/core/ui_context", __LINE__, "create_context", 1);
    }
    ContextId id;
    {
        std::lock_guard lock(context_mutex);
        id.id = context_slots().insert(document);
        UiContext* record = context_slots().lookup(id.id);
        const uint32_t root_id = record->resources.insert();
        record->root.set_resource_id(root_id);
        *record->resources.slot_of(root_id) = std::make_unique<Element>(root_id, document);
        document_contexts[document] = id;
    }
    id.open();
    // Sets the base that relative paths in the document are resolved against, here the asset
    // folder.
    document->SetSourceURL(reinterpret_cast<const char*>(get_asset_path("").u8string().c_str()));
    id.close();
    document->Hide();
    return id;
}

// A thread can have one context open at a time. Reopening the same one is also an error, caught
// here before it could block on its own mutex.
void ContextId::open() const {
    if (open_context != nullptr) context_error(0);
    UiContext* record = lookup(*this);
    if (record == nullptr) context_error(1);
    record->mutex.lock();
    open_context = record;
    open_context_id = *this;
}

void ContextId::close() const {
    if (open_context == nullptr) context_error(2);
    if (open_context_id.id != id) context_error(3);
    // Whatever was changed while it was open is drawn by the next frame.
    request_ui_frame();
    UiContext* record = open_context;
    // The thread-local state is cleared before the unlock, so this thread no longer counts the
    // record as open once another can take it.
    open_context = nullptr;
    open_context_id = ContextId{};
    record->mutex.unlock();
}

// True means this call opened the context and the caller has to close it. With a different context
// open, open() ends the program.
bool ContextId::open_if_not_already() const {
    if (open_context != nullptr && open_context_id.id == id) return false;
    open();
    return true;
}

// The returned id lets the caller reopen the context later; it is a default id when nothing was
// open.
ContextId try_close_current_context() {
    if (open_context == nullptr) return ContextId{};
    ContextId id = open_context_id;
    id.close();
    return id;
}

ContextId get_current_context() {
    if (open_context == nullptr) context_error(5);
    return open_context_id;
}

// First half of creating a resource: the id is reserved so the object can be constructed with it,
// then add_resource() stores the object.
ResourceId ContextId::reserve_resource_id(bool is_element) const {
    UiContext* record = require_open(*this, 6, 7);
    ResourceId rid = record->resources.insert();
    // Replaces the top two bits with the element tag, so process_updates() can tell elements from
    // plain styles by id alone.
    if (is_element) rid = (rid & 0x3FFFFFFFu) | handle::kElementTag;
    return rid;
}

// The context takes ownership; the returned pointer stays valid until the resource is destroyed.
Style* ContextId::add_resource(ResourceId rid, std::unique_ptr<Style> resource) const {
    UiContext* record = require_open(*this, 6, 7);
    std::unique_ptr<Style>* slot = record->resources.slot_of(rid);
    if (slot == nullptr) context_error(13);
    *slot = std::move(resource);
    Style* stored = slot->get();
    if (Element* element = as_element(stored)) {
        // Type name "div" and id 7 give "div-7". get_focused_element() finds elements by this
        // string, so changing it afterwards breaks that search.
        element->set_id(std::string(element->get_type_name()) + "-" + std::to_string(rid));
        record->pending_updates.insert(rid);
    }
    return stored;
}

// Records the pointer so destroy_all_contexts() can erase the element; ownership stays with the
// slot map.
void ContextId::add_loose_element(Element* element) const {
    require_open(*this, 6, 7)->loose_elements.push_back(element);
}

void ContextId::queue_element_update(ResourceId rid) const {
    UiContext* record = require_open(*this, 8, 9);
    if (!record->resources.contains(rid) && rid != record->root.get_resource_id()) context_error(9);
    record->pending_updates.insert(rid);
}

void ContextId::queue_set_text(Element* element, std::string text) const {
    UiContext* record = require_open(*this, 10, 11);
    // Stores the id and not the pointer, so a text whose element is destroyed before the next pass
    // is dropped.
    record->pending_texts.push_back({std::move(text), element->get_resource_id()});
}

bool ContextId::process_updates() const {
    if (open_context == nullptr || open_context_id.id != id) context_error(20);
    UiContext* record = open_context;
    std::unordered_set<ResourceId> updates;
    // Swapped out first because handlers may queue more updates. Those wait for the next pass, and
    // the set being walked is not changed.
    updates.swap(record->pending_updates);
    const Event update{EventType::Update, EventPayload{}};
    for (ResourceId rid : updates) {
        // Tested before the tag, since the root's id comes straight from the slot map without the
        // tag reserve_resource_id() adds.
        if (rid == record->root.get_resource_id()) {
            record->root.handle_event(update);
            continue;
        }
        if ((rid & handle::kTagMask) != handle::kElementTag) continue;
        std::unique_ptr<Style>* slot = record->resources.lookup(rid);
        // An earlier handler in this pass may have destroyed the element.
        if (slot == nullptr) continue;
        if (Element* element = as_element(slot->get())) element->handle_event(update);
    }
    std::vector<PendingText> texts;
    // Taken after the updates, so texts queued by their handlers still appear in this pass.
    texts.swap(record->pending_texts);
    for (PendingText& text : texts) {
        std::unique_ptr<Style>* slot = record->resources.lookup(text.id);
        if (slot == nullptr) continue;
        Element* element = as_element(slot->get());
        // The string is parsed as RML, so markup characters in it take effect.
        if (element != nullptr && element->get_base() != nullptr) element->get_base()->SetInnerRML(text.text);
    }
    // True when handlers queued more work, such as a knob still sliding. process_ui_input() then
    // schedules another frame.
    return !record->pending_updates.empty() || !record->pending_texts.empty();
}

void ContextId::destroy_resource(Style* resource) const {
    if (Element* element = as_element(resource)) {
        // The root is told while the element still exists. The cast holds because
        // get_root_element() returns the record's Document.
        if (auto* root = static_cast<Document*>(get_root_element())) root->forget_element(element);
    }
    destroy_resource(resource->get_resource_id());
}

void ContextId::destroy_resource(ResourceId rid) const {
    UiContext* record = require_open(*this, 14, 15);
    std::unique_ptr<Style> value;
    // erase() moves the object out, so its destructor runs after the slot is gone and may itself
    // destroy other resources.
    if (!record->resources.erase(rid, value)) context_error(16);
    value.reset();
}

Element* ContextId::get_root_element() const {
    UiContext* record = lookup(*this);
    if (record == nullptr) context_error(17);
    return &record->root;
}

Rml::ElementDocument* ContextId::get_document() const {
    UiContext* record = lookup(*this);
    if (record == nullptr) context_error(17);
    return record->document;
}

Element* ContextId::get_autofocus_element() const {
    UiContext* record = lookup(*this);
    if (record == nullptr) context_error(18);
    return record->autofocus_element;
}

void ContextId::set_autofocus_element(Element* element) const {
    UiContext* record = lookup(*this);
    if (record == nullptr) context_error(19);
    record->autofocus_element = element;
}

Element* ContextId::get_last_focused_element() const {
    UiContext* record = lookup(*this);
    if (record == nullptr) context_error(17);
    return record->root.last_focused;
}

// Needs the context open, unlike the other getters, because it walks the resources. Returns null
// when nothing has focus or no resource carries the focused id.
Element* ContextId::get_focused_element() const {
    Rml::ElementDocument* document = get_document();
    UiContext* record = require_open(*this, 6, 7);
    if (document == nullptr || document->GetContext() == nullptr) return nullptr;
    Rml::Element* focus = document->GetContext()->GetFocusElement();
    if (focus == nullptr) return nullptr;
    Element* found = nullptr;
    record->resources.for_each([&](uint32_t, std::unique_ptr<Style>& value) {
        // The walk cannot be stopped early, so the remaining entries are passed over.
        if (found != nullptr) return;
        Element* element = as_element(value.get());
        if (element != nullptr && element->get_id() == focus->GetId()) found = element;
    });
    return found;
}

// An unknown id counts as not capturing instead of being an error.
bool ContextId::captures_input() const {
    UiContext* record = lookup(*this);
    return record != nullptr && record->captures_input;
}

void ContextId::set_captures_input(bool captures) const {
    if (UiContext* record = lookup(*this)) record->captures_input = captures;
}

bool ContextId::captures_mouse() const {
    UiContext* record = lookup(*this);
    return record != nullptr && record->captures_mouse;
}

// An unregistered document gives a default id.
ContextId get_context_from_document(Rml::ElementDocument* document) {
    std::lock_guard lock(context_mutex);
    auto it = document_contexts.find(document);
    return it == document_contexts.end() ? ContextId{} : it->second;
}

// Called at shutdown before Rml::Shutdown(), while the documents still exist.
void destroy_all_contexts() {
    hide_all_contexts();
    std::lock_guard lock(context_mutex);
    // Ids are gathered first, so no elements are destroyed while the registry is being walked.
    std::vector<uint32_t> ids;
    context_slots().for_each([&](uint32_t id, UiContext&) { ids.push_back(id); });
    for (uint32_t raw : ids) {
        UiContext* record = context_slots().lookup(raw);
        // Opens the record by hand, because destroying resources requires an open context and
        // close() would request another frame.
        record->mutex.lock();
        open_context = record;
        open_context_id = ContextId{raw};
        record->root.clear_children();
        for (Element* loose : record->loose_elements) {
            std::unique_ptr<Style> value;
            if (!record->resources.erase(loose->get_resource_id(), value)) context_error(16);
            value.reset();
        }
        record->loose_elements.clear();
        open_context = nullptr;
        open_context_id = ContextId{};
        record->mutex.unlock();
    }
    // The records go after all of them are unlocked, since destroying a locked mutex is undefined
    // behaviour.
    context_slots().clear();
    document_contexts.clear();
}

// Built-in rules load first and the file is merged over them, so at equal specificity the file
// wins. An unreadable file costs a warning and nothing more.
void load_base_style_sheet(const std::filesystem::path& path) {
    auto sheet = std::make_shared<Rml::StyleSheetContainer>();
    sheet->LoadStyleSheet(get_base_rcss(), "zarnui base styles");
    std::ifstream file(path, std::ios::binary);
    if (file) {
        std::ostringstream text;
        text << file.rdbuf();
        Rml::StyleSheetContainer extra;
        extra.LoadStyleSheet(text.str(), path.string());
        sheet->MergeStyleSheetContainer(extra);
    } else {
        std::fprintf(stderr, "[hsk][ui] The style sheet %s could not be read; the base styles are used alone.\n",
                     path.string().c_str());
    }
    base_style_sheet = std::move(sheet);
    // Registered once even if the sheet is loaded again; a second registration would add the base
    // rules to each document twice.
    if (!base_plugin_registered) {
        Rml::RegisterPlugin(&base_plugin);
        base_plugin_registered = true;
    }
}

} // namespace zarnui
