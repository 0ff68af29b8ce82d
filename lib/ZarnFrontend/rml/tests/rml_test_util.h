// Shared test helpers: a context with one shown document built from a style sheet and markup.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "Rml/Core.h"
#include "Rml/Log.h"

namespace rmltest {

inline const char* inter_path() { return "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf"; }

// Loads the primary font under the family name the UI uses, once, and again after a test shut
// the toolkit down.
inline bool load_inter() {
    if (Rml::GetResourceCounts().font_faces > 0) return true;
    return Rml::LoadFontFace(inter_path(), false, "Inter Variable");
}

// A folder "<prefix><pid>" in the temporary folder for a test process's files, removed with what
// it holds when the object goes (held in a static: when the process ends, passed or failed).
struct ProcessFolder {
    const std::filesystem::path path;
    explicit ProcessFolder(const std::string& prefix)
        : path(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~ProcessFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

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

// A layout case: style sheet, markup and the border boxes a browser gives.
struct BoxExpect {
    const char* id;
    float x, y, w, h; // absolute border box; kAny where a value is not part of the case
};
inline constexpr float kAny = std::numeric_limits<float>::quiet_NaN();

struct LayoutCase {
    const char* name;
    const char* css;
    const char* rml;
    std::vector<BoxExpect> boxes;
};

inline void expect_boxes(const LayoutCase& f, const std::string& base_css, float tolerance = 0.01f) {
    Ui ui(base_css + f.css, f.rml);
    for (auto& b : f.boxes) {
        Rml::Element* e = ui.get(b.id);
        if (!e) continue;
        Rml::Vector2f pos = e->GetAbsoluteOffset(Rml::BoxArea::Border);
        Rml::Vector2f size = e->GetBox().GetSize(Rml::BoxArea::Border);
        auto check = [&](float got, float want, const char* what) {
            if (std::isnan(want)) return; // depends on glyph metrics: not part of the case
            EXPECT_NEAR(got, want, tolerance) << f.name << " #" << b.id << " " << what;
        };
        check(pos.x, b.x, "x");
        check(pos.y, b.y, "y");
        check(size.x, b.w, "width");
        check(size.y, b.h, "height");
    }
}

} // namespace rmltest
