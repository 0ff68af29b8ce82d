// A UI state without a renderer: the toolkit context "main", contexts made in it, and the
// whole registry torn down after each test.
#pragma once

#include "zarnui/elements.hpp"
#include "zarnui/program_config.hpp"
#include "zarnui/ui_context.hpp"
#include "zarnui/ui_state.hpp"

#include <gtest/gtest.h>

#include <Rml/Core.h>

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
#define ZARNUI_EXPECT_CONTEXT_ERROR(statement, message)                                                   \
    EXPECT_EXIT(                                                                                          \
        {                                                                                                 \
            dup2(2, 1);                                                                                   \
            statement;                                                                                    \
        },                                                                                                \
        ::testing::ExitedWithCode(1), "\\[ERROR\\] Fatal error in mod - " message)

} // namespace zarnui::test
