// Shared test helpers: a context with one shown document built from a style sheet and markup.
#pragma once

#include <gtest/gtest.h>

#include "Rml/Core.h"
#include "Rml/Log.h"

namespace rmltest {

inline const char* inter_path() { return "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf"; }

// Loads the primary font once, under the family name the UI uses.
inline bool load_inter() {
    static const bool ok = Rml::LoadFontFace(inter_path(), false, "Inter Variable");
    return ok;
}

// Collects toolkit messages while alive.
struct LogCapture {
    std::vector<std::string> messages;
    Rml::Log::Handler previous;
    LogCapture() {
        previous = Rml::Log::SetHandler([this](Rml::Log::Type, const std::string& m) { messages.push_back(m); });
    }
    ~LogCapture() { Rml::Log::SetHandler(std::move(previous)); }
    bool contains(const std::string& part) const {
        for (auto& m : messages)
            if (m.find(part) != std::string::npos) return true;
        return false;
    }
};

struct Ui {
    Rml::Context* context;
    Rml::ElementDocument* doc;

    explicit Ui(const std::string& css, const std::string& rml, Rml::Vector2i size = {800, 600}) {
        static int counter = 0;
        context = Rml::CreateContext("test" + std::to_string(counter++), size);
        doc = context->LoadDocumentFromMemory("<rml><head><style>" + css + "</style></head><body>" + rml +
                                              "</body></rml>");
        doc->Show();
        context->Update();
    }
    ~Ui() { Rml::RemoveContext(context->GetName()); }
    Rml::Element* get(const std::string& id) const {
        Rml::Element* e = doc->GetElementById(id);
        EXPECT_NE(e, nullptr) << "no element #" << id;
        return e;
    }
    void update() { context->Update(); }
};

}  // namespace rmltest
