// Markup plus style sheet, then injected input (pointer, wheel, keys, text) and a paint into
// a small CPU image. Input layout: style sheet, a zero byte, markup, a zero byte, event bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Rml/CpuRenderInterface.h"
#include "fuzz_common.h"

// Loads one document per input into the shared context, replays up to 64 three-byte events on it,
// then paints and unloads it. The context and the render interface outlive the call, so the
// document has to be unloaded before the next input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    Rml::Context* ctx = fuzz_context();
    static Rml::CpuRenderInterface ri(64, 48);
    ctx->SetRenderInterface(&ri);
    std::string in(reinterpret_cast<const char*>(data), size);
    // With no zero byte the whole input is the style sheet, and markup and events stay empty.
    size_t a = in.find('\0');
    std::string css = in.substr(0, a);
    std::string rest = a == std::string::npos ? std::string() : in.substr(a + 1);
    size_t b = rest.find('\0');
    std::string markup = rest.substr(0, b);
    std::string events = b == std::string::npos ? std::string() : rest.substr(b + 1);

    Rml::ElementDocument* doc = ctx->LoadDocumentFromMemory(
        "<rml><head><style>" + css + "</style></head><body>" + markup + "</body></rml>", "fuzz.rml");
    doc->Show();
    ctx->Update();
    size_t n = 0;
    for (size_t i = 0; i + 2 < events.size() && n < 64; i += 3, ++n) {
        uint8_t op = uint8_t(events[i]) % 9, x = uint8_t(events[i + 1]), y = uint8_t(events[i + 2]);
        switch (op) {
        // Covers -8 to 71 across and -6 to 53 down, so the pointer can leave the 64 by 48 image on
        // every side.
        case 0: ctx->ProcessMouseMove(x % 80 - 8, y % 60 - 6, 0); break;
        case 1: ctx->ProcessMouseButtonDown(x % 3, y & 3); break;
        case 2: ctx->ProcessMouseButtonUp(x % 3, y & 3); break;
        // The bytes are taken as signed so the wheel turns both ways: 0xF0 is -16 and gives -1.
        case 3: ctx->ProcessMouseWheel({float(int8_t(x)) / 16, float(int8_t(y)) / 16}, 0); break;
        case 4: ctx->ProcessKeyDown(Rml::Input::KeyIdentifier(x % 146), y & 15); break;
        case 5: ctx->ProcessKeyUp(Rml::Input::KeyIdentifier(x % 146), y & 15); break;
        case 6: ctx->ProcessTextInput(std::string(1, char(x)) + char(y)); break;
        case 7: ctx->ProcessTextInput(uint32_t(x) << 8 | y); break;
        default:
            ctx->Update();
            ctx->Render();
            break;
        }
    }
    ctx->Update();
    ri.Clear();
    ctx->Render();
    ctx->UnloadDocument(doc);
    ctx->Update();
    return 0;
}
