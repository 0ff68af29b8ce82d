// Style sheet parser: arbitrary text, then the rules applied to a small document and laid out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_common.h"

// One document is built on the first call and kept; each input only replaces its style sheet. The
// updates make the new rules take effect, first plainly and then with hover set on one element.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Rml::Context* ctx = fuzz_context();
    static Rml::ElementDocument* doc = [&] {
        Rml::ElementDocument* d = ctx->LoadDocumentFromMemory(
            "<body><div id=\"a\" class=\"x y\"><p>Some text <span class=\"s\">inline</span> here</p>"
            "<div class=\"f\"><div/><div class=\"x\">two</div></div><img/><input type=\"text\"/></div>"
            "<div id=\"b\" class=\"abs\"/></body>");
        d->Show();
        return d;
    }();
    auto sheets = std::make_shared<Rml::StyleSheetContainer>();
    sheets->LoadStyleSheet(std::string(reinterpret_cast<const char*>(data), size), "fuzz.rcss");
    doc->SetStyleSheetContainer(sheets);
    ctx->Update();
    doc->GetElementById("a")->SetPseudoClass("hover", true);
    ctx->Update();
    // Cleared because the document is reused: the next input's first update has to run without
    // hover.
    doc->GetElementById("a")->SetPseudoClass("hover", false);
    return 0;
}
