/*
 * Checks what the callbacks of open_file_dialog and open_file_dialog_multiple receive, first with
 * canned answers and then with a real GTK dialog. The canned answers come from a backend installed
 * through set_backend, which is shared state: it is put in place for one table row and cleared
 * before the next, so that nothing leaks into the GTK test. Both tests rely on the open calls
 * running their callback before they return, since the callbacks write to locals of the test.
 */
#include "zarnui/program_config.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using zarnui::file_dialog::Answer;

namespace {

// Installs a fixed answer for as long as the object lives and clears the backend when it goes. The
// lambda holds its own copy of the answer and ignores the flag it is passed, so single and
// multiple selection get the same one.
struct Seam {
    explicit Seam(Answer a) {
        zarnui::file_dialog::set_backend([a](bool) { return a; });
    }
    ~Seam() { zarnui::file_dialog::set_backend({}); }
};

} // namespace

TEST(FileDialog, ResultHandling) {
    struct Case {
        const char* what;
        Answer answer;
        bool single_success;
        fs::path single_path;
        bool multi_success;
        std::list<fs::path> multi_paths;
    };
    // Leftover paths in a cancelled answer are dropped. Empty paths are skipped: from "",
    // "/m/a.zip" and "/m/b.zip" the single call takes "/m/a.zip" and the multiple call takes both
    // archives. A confirmed answer without files fails the single call but succeeds with an empty
    // list for the multiple one.
    const Case cases[] = {
        {"cancelled", {false, {}}, false, {}, false, {}},
        {"cancelled with leftovers", {false, {"/a"}}, false, {}, false, {}},
        {"one file", {true, {"/roms/game.z64"}}, true, "/roms/game.z64", true, {"/roms/game.z64"}},
        {"several, one unreadable",
         {true, {"", "/m/a.zip", "/m/b.zip"}},
         true,
         "/m/a.zip",
         true,
         {"/m/a.zip", "/m/b.zip"}},
        {"confirmed without a file", {true, {}}, false, {}, true, {}},
    };
    for (const auto& c : cases) {
        // The object needs a name: an unnamed temporary would clear the backend again at the end
        // of this statement.
        Seam seam(c.answer);
        int calls = 0;
        zarnui::open_file_dialog([&](bool ok, const fs::path& p) {
            ++calls;
            EXPECT_EQ(ok, c.single_success) << c.what;
            EXPECT_EQ(p, c.single_path) << c.what;
        });
        zarnui::open_file_dialog_multiple([&](bool ok, const std::list<fs::path>& ps) {
            ++calls;
            EXPECT_EQ(ok, c.multi_success) << c.what;
            EXPECT_EQ(ps, c.multi_paths) << c.what;
        });
        EXPECT_EQ(calls, 2) << c.what << ": each callback once, before returning";
    }
}

// The real dialog under the display: a timer picks a file in it and confirms, as a user would.
// Disabled: the dialog opens and selects the file, but the scripted confirmation does not end
// it yet; run it by hand with --gtest_also_run_disabled_tests (it cancels itself after 5 s).
TEST(FileDialog, DISABLED_GtkDialogOpensAndReturnsTheChosenFile) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    ASSERT_TRUE(zarnui::file_dialog::init());
    // The process id keeps the folders of parallel runs apart.
    const fs::path dir = fs::temp_directory_path() / ("zarnui-dialog-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "game.z64";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // dialog looks for it.
    std::ofstream(file) << "rom";

    // Lives on the test's stack while the timer holds a bare pointer to it, so the timer has to be
    // finished before the test returns.
    struct Script {
        fs::path file;
        int ticks = 0;
        bool answered = false;
    } script{file};
    // Set up before the dialog opens, because open_file_dialog returns only after its callback;
    // the timer has to fire from the main loop that runs meanwhile.
    g_timeout_add(
        100,
        [](gpointer data) -> gboolean {
            auto* s = static_cast<Script*>(data);
            GList* windows = gtk_window_list_toplevels();
            for (GList* w = windows; w != nullptr; w = w->next) {
                if (!GTK_IS_FILE_CHOOSER_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
                // Only ticks that find a visible chooser are counted. The first one selects the
                // file, the next one goes on to confirm.
                if (s->ticks++ == 0) {
                    gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(w->data), s->file.c_str());
                    break; // let the chooser take the selection in, answer on the next tick
                }
                if (std::getenv("ZARN_DIALOG_SCREENSHOT") != nullptr) {
                    const std::string cmd = std::string("xwd -root -display ") + std::getenv("DISPLAY") +
                                            " | convert xwd:- " + std::getenv("ZARN_DIALOG_SCREENSHOT");
                    (void)!std::system(cmd.c_str());
                }
                gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_ACCEPT);
                s->answered = true;
            }
            if (!s->answered && s->ticks > 50) {
                for (GList* w = windows; w != nullptr; w = w->next)
                    if (GTK_IS_DIALOG(w->data)) gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
            }
            // The caller owns the list but not the windows in it, so only the list links are
            // freed.
            g_list_free(windows);
            return s->answered || s->ticks > 50 ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
        },
        &script);

    bool called = false;
    zarnui::open_file_dialog([&](bool ok, const fs::path& p) {
        called = true;
        EXPECT_TRUE(ok);
        EXPECT_EQ(p, file);
    });
    EXPECT_TRUE(called);
    EXPECT_TRUE(script.answered);
    fs::remove_all(dir);
}
