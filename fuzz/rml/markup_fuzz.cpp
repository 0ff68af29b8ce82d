// Markup parser: arbitrary text as inner markup and as a whole document, then styled and laid out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_common.h"

// Parses the input twice: first as the contents of an element in a document kept for the whole
// process, then as a document of its own that is unloaded again. An update follows each parse.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Rml::Context* ctx = fuzz_context();
    std::string text(reinterpret_cast<const char*>(data), size);
    static Rml::ElementDocument* host = [&] {
        Rml::ElementDocument* d = ctx->LoadDocumentFromMemory(
            "<rml><head><style>div, p { display: block; } .f { display: flex; } body { font-family: "
            "'Inter Variable'; font-size: 14px; }</style></head><body><div id=\"host\" style=\"width: 200px\"/>"
            "</body></rml>");
        d->Show();
        return d;
    }();
    Rml::Element* target = host->GetElementById("host");
    target->SetInnerRML(text);
    ctx->Update();
    // Emptied so that the next input does not start with this one's elements in the kept document.
    target->SetInnerRML(std::string());

    Rml::ElementDocument* doc = ctx->LoadDocumentFromMemory(text, "fuzz.rml");
    doc->Show();
    ctx->Update();
    ctx->UnloadDocument(doc);
    return 0;
}
