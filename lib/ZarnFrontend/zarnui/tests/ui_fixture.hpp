// A UI state without a renderer: the toolkit context "main", contexts made in it, and the
// whole registry torn down after each test.
#pragma once

#include "zarnui/elements.hpp"
#include "zarnui/program_config.hpp"
#include "zarnui/ui_context.hpp"
#include "zarnui/ui_state.hpp"

#include <gtest/gtest.h>

#include <Rml/Core.h>
#include <Rml/CpuRenderInterface.h>
#include <Rml/Element.h>

#include <unistd.h>

namespace zarnui::test {

inline const char* inter_path() { return "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf"; }

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        programconfig::set_program_name("Korvalis 64: Zarnforged");
        // Once, and again after a test shut the toolkit down.
        if (Rml::GetResourceCounts().font_faces == 0) Rml::LoadFontFace(inter_path(), false, "Inter Variable");
        create_ui_state(640, 480);
    }
    void TearDown() override {
        try_close_current_context();
        destroy_all_contexts();
        destroy_ui_state();
    }
    Rml::Context* rml() { return ui_state->rml_context; }
    // Styles, lays out and applies queued texts and updates of one context.
    void update(ContextId context) {
        context.open_if_not_already();
        context.process_updates();
        context.close();
        rml()->Update();
    }
};

// The shown documents as the software painter draws them over black.
inline Rml::CpuRenderInterface paint(Rml::Context* rml, int width, int height) {
    Rml::CpuRenderInterface cpu(width, height);
    cpu.Clear(Rml::Colourb(0, 0, 0, 255));
    Rml::RenderInterface* before = rml->GetRenderInterface();
    rml->SetRenderInterface(&cpu);
    rml->Update();
    rml->Render();
    rml->SetRenderInterface(before);
    return cpu;
}

// The pixels of a column just inside a box's left border, from `top` down to `bottom`, that are
// not `rgb`: empty when the box is painted opaque in that colour whatever lies behind it.
inline std::vector<std::string> column_not_of(const Rml::CpuRenderInterface& cpu, Rml::Element* box, float top,
                                              float bottom, const uint8_t* rgb) {
    const int x = int(box->GetAbsoluteOffset(Rml::BoxArea::Border).x) + 4;
    std::vector<std::string> off;
    for (int y = int(top); y < int(bottom); ++y) {
        const Rml::Colourb c = cpu.GetPixel(x, y);
        if (c.red != rgb[0] || c.green != rgb[1] || c.blue != rgb[2])
            off.push_back(std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(c.red) + " " +
                          std::to_string(c.green) + " " + std::to_string(c.blue));
    }
    return off;
}

// One shown context, open on the test's thread.
class OpenContextTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        context = create_context();
        context.get_document()->Show();
        context.open();
        root = context.get_root_element();
    }
    ContextId context;
    Element* root = nullptr;
};

// Runs a statement in a death test with its stdout joined to stderr, so the "[ERROR]" line is seen.
#define ZARNUI_EXPECT_CONTEXT_ERROR(statement, message)                                                                \
    EXPECT_EXIT(                                                                                                       \
        {                                                                                                              \
            dup2(2, 1);                                                                                                \
            statement;                                                                                                 \
        },                                                                                                             \
        ::testing::ExitedWithCode(1), "\\[ERROR\\] Fatal error in mod - " message)

} // namespace zarnui::test
