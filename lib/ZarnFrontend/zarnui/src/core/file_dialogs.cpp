// Native open-file dialogs over GTK 3, run modally on the calling thread.
#include "zarnui/program_config.hpp"
#include "zarnui/ui_frame.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <mutex>

namespace zarnui {

namespace {

// Asks the user for files through GTK, or through a replacement backend if one is set, and hands
// the result to a callback before returning. Both public functions go through ask, which holds the
// mutex for the whole dialog, and then filter the paths. The lock is free again when the callback
// runs, so a callback may open another dialog.
std::mutex g_dialog_mutex;
file_dialog::Backend g_backend;
int g_gtk_state = 0; // 0 not tried, 1 ready, -1 unavailable

// GTK is tried once and the outcome kept, so a failure is final for the process. Callers hold
// g_dialog_mutex, which guards this state.
bool gtk_ready() {
    if (g_gtk_state == 0) {
        g_gtk_state = gtk_init_check(nullptr, nullptr) ? 1 : -1;
        if (g_gtk_state < 0)
            std::fprintf(stderr, "[hsk][ui] File dialogs are unavailable: GTK could not open a display.\n");
    }
    return g_gtk_state > 0;
}

void drain_gtk_events() {
    while (gtk_events_pending()) gtk_main_iteration();
}

file_dialog::Answer run_gtk_dialog(bool multiple) {
    file_dialog::Answer answer;
    if (!gtk_ready()) return answer;
    GtkWidget* dialog =
        gtk_file_chooser_dialog_new(multiple ? "Open Files" : "Open File", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN,
                                    "_Cancel", GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple ? TRUE : FALSE);
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        answer.confirmed = true;
        // The list and the strings in it belong to the caller, so each name is copied and then
        // freed, and the list after them.
        GSList* names = gtk_file_chooser_get_filenames(chooser);
        for (GSList* n = names; n != nullptr; n = n->next) {
            if (n->data != nullptr) answer.paths.emplace_back(static_cast<const char*>(n->data));
            g_free(n->data);
        }
        g_slist_free(names);
    }
    gtk_widget_destroy(dialog);
    // Handles the events left over from destroying the dialog, since the loop inside
    // gtk_dialog_run has already ended.
    drain_gtk_events();
    note_window_closed();
    return answer;
}

file_dialog::Answer ask(bool multiple) {
    // The mutex is not recursive, so a backend must not call back into init, set_backend or the
    // dialog functions.
    std::lock_guard lock(g_dialog_mutex);
    file_dialog::Answer answer = g_backend ? g_backend(multiple) : run_gtk_dialog(multiple);
    drop_keys_of_closed_window();
    return answer;
}

} // namespace

namespace file_dialog {
bool init() {
    std::lock_guard lock(g_dialog_mutex);
    return gtk_ready();
}
void set_backend(Backend backend) {
    std::lock_guard lock(g_dialog_mutex);
    g_backend = std::move(backend);
}
} // namespace file_dialog

void open_file_dialog(std::function<void(bool success, const std::filesystem::path& path)> callback) {
    file_dialog::Answer answer = ask(false);
    std::filesystem::path path;
    for (const auto& p : answer.paths) {
        if (!p.empty()) {
            path = p;
            break;
        }
    }
    // Confirming is not enough here: without a non-empty path the result counts as a failure.
    const bool success = answer.confirmed && !path.empty();
    if (callback) callback(success, success ? path : std::filesystem::path());
}

void open_file_dialog_multiple(
    std::function<void(bool success, const std::list<std::filesystem::path>& paths)> callback) {
    file_dialog::Answer answer = ask(true);
    std::list<std::filesystem::path> paths;
    if (answer.confirmed)
        for (const auto& p : answer.paths)
            if (!p.empty()) paths.push_back(p); // an unreadable entry is skipped
    // Unlike the single-file version, a confirmed dialog is a success even if the list ends up
    // empty.
    const bool success = answer.confirmed;
    if (callback) callback(success, paths);
}

} // namespace zarnui
