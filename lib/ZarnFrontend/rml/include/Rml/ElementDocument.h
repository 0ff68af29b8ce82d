// A document: the root element of one screen in a context, with its style sheets.
#pragma once

#include "Rml/Element.h"

namespace Rml {

enum class ModalFlag { None, Modal, Keep };
enum class FocusFlag { None, Document, Keep, Auto };

class ElementDocument : public Element {
public:
    explicit ElementDocument(const String& tag = "body");
    ~ElementDocument() override;

    Context* GetDocumentContext() const { return context_; }

    void SetStyleSheetContainer(SharedStyleSheetContainer sheets);
    const StyleSheetContainer* GetStyleSheetContainer() const { return sheets_.get(); }
    const SharedStyleSheetContainer& GetSharedStyleSheetContainer() const { return sheets_; }

    // Shown documents are visible; the context's order is their stacking order.
    void Show(ModalFlag modal = ModalFlag::None, FocusFlag focus = FocusFlag::Auto);
    void Hide();
    void Close(); // unloaded at the context's next update
    bool IsModal() const { return modal_; }
    void PullToFront();
    void PushToBack();

    ElementPtr CreateElement(const String& tag);
    ElementPtr CreateTextNode(const String& text);

    const String& GetSourceURL() const { return source_url_; }
    void SetSourceURL(const String& url) { source_url_ = url; }
    const String& GetTitle() const { return title_; }
    void SetTitle(const String& title) { title_ = title; }

private:
    friend class Context;
    friend class Element;
    Context* context_ = nullptr;
    SharedStyleSheetContainer sheets_;
    String source_url_, title_;
    bool modal_ = false;
    bool closing_ = false;
};

} // namespace Rml
