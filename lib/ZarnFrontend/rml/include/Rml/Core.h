// Toolkit-wide services: contexts, fonts, element instancers and plugins.
#pragma once

#include "Rml/Context.h"
#include "Rml/Event.h"

namespace Rml {

Context* CreateContext(const String& name, Vector2i dimensions);
Context* GetContext(const String& name);
bool RemoveContext(const String& name);
// Removes every context (and so every document), releases every texture the toolkit made
// through a render interface, forgets the glyph atlas and unloads every font face. The toolkit
// can be used again afterwards: faces are loaded anew.
void Shutdown();

// What the toolkit holds: live contexts and their documents, textures it made through render
// interfaces (images, pictures and glyph pages), and loaded font faces. All 0 after Shutdown.
struct ResourceCounts {
    size_t contexts = 0;
    size_t documents = 0;
    size_t textures = 0;
    size_t font_faces = 0;
};
ResourceCounts GetResourceCounts();

// Loads a font face (FreeType); its family name is the file's own unless one is given.
// A fallback face serves characters and families that no other face has.
bool LoadFontFace(const String& file_path, bool fallback_face = false, const String& family = String());

// Creates elements for tags; custom tags get their own instancer.
class ElementInstancer {
public:
    virtual ~ElementInstancer() = default;
    virtual ElementPtr InstanceElement(Element* parent, const String& tag, const ElementAttributes& attributes) = 0;
    virtual void ReleaseElement(Element* /*element*/) {}
};

template <typename T>
class ElementInstancerGeneric : public ElementInstancer {
public:
    ElementPtr InstanceElement(Element*, const String& tag, const ElementAttributes&) override {
        return ElementPtr(new T(tag));
    }
};

// The system clipboard, for cut, copy and paste in text fields; unset, the fields keep a
// clipboard of their own.
using ClipboardGetter = String (*)();
using ClipboardSetter = void (*)(const String& text);
void SetClipboardHandlers(ClipboardGetter get, ClipboardSetter set);

namespace Factory {
void RegisterElementInstancer(const String& tag, ElementInstancer* instancer); // not owned; nullptr removes
ElementPtr InstanceElement(Element* parent, const String& tag, const ElementAttributes& attributes);
void RegisterEventListenerInstancer(EventListenerInstancer* instancer);
EventListenerInstancer* GetEventListenerInstancer();
} // namespace Factory

class Plugin {
public:
    enum EventClasses { EVT_BASIC = 1 << 0, EVT_DOCUMENT = 1 << 1, EVT_ELEMENT = 1 << 2, EVT_ALL = 7 };
    virtual ~Plugin() = default;
    virtual int GetEventClasses() { return EVT_ALL; }
    virtual void OnInitialise() {}
    virtual void OnShutdown() {}
    virtual void OnContextCreate(Context*) {}
    virtual void OnContextDestroy(Context*) {}
    virtual void OnDocumentOpen(Context*, const String& /*document_path*/) {}
    virtual void OnDocumentLoad(ElementDocument*) {}
    virtual void OnDocumentUnload(ElementDocument*) {}
    virtual void OnElementCreate(Element*) {}
    virtual void OnElementDestroy(Element*) {}
};
void RegisterPlugin(Plugin* plugin); // not owned
void UnregisterPlugin(Plugin* plugin);

} // namespace Rml
