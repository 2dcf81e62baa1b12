/*
 * Shows GTK file choosers and message boxes, and replaces the process through execv. Each dialog
 * or box first goes through started(), which remembers in state_ whether GTK came up; without a
 * display, the file dialogs report Unavailable and the message box falls back to stderr. A chooser
 * is built, run in a nested loop, read, destroyed, and then settled so that it is gone from the
 * screen before control returns.
 */
#include "tools/ui/gtkbackend.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "tools/ui/filedialog.h"

namespace {

// Lets a destroyed window leave the screen before the process goes on (or
// is replaced by another program).
void settle() {
  while (gtk_events_pending()) gtk_main_iteration();
}

// Filters are added in the order of the text; an empty text adds none.
void addFilters(GtkFileChooser* chooser, std::string const& text) {
  for (FileFilter const& f : parseFilter(text)) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (std::string const& p : f.patterns) gtk_file_filter_add_pattern(filter, p.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes it
  }
}

// The caller must destroy the dialog. The two buttons answer with CANCEL and ACCEPT, and the
// callers act on ACCEPT alone, so closing the window counts as cancelling.
GtkWidget* newChooser(FileDialogOptions const& options, GtkFileChooserAction action,
                      char const* accept) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new(options.title.c_str(), nullptr, action, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT,
                                                  nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // The results are used as file system paths, so remote locations are kept out.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  addFilters(chooser, options.filter);
  return dialog;
}

// Gives an empty string when the chooser has no file name; the C string it hands out is copied and
// then freed.
std::string chosenName(GtkFileChooser* chooser) {
  std::string name;
  if (gchar* file = gtk_file_chooser_get_filename(chooser)) {
    name = file;
    g_free(file);
  }
  return name;
}

}  // namespace

bool GtkBackend::started() {
  // A failed start is remembered as well, so later calls return false without trying again.
  if (state_ == 0) state_ = gtk_init_check(nullptr, nullptr) ? 1 : -1;
  return state_ == 1;
}

DialogResult GtkBackend::openDialog(FileDialogOptions const& options) {
  DialogResult result;
  if (!started()) {
    std::fputs("cannot open display\n", stderr);
    result.outcome = DialogOutcome::Unavailable;
    return result;
  }
  // The open action accepts existing files only, which is what mustExist asks.
  GtkWidget* dialog = newChooser(options, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, options.multiSelect ? TRUE : FALSE);
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    // The names are copied into the result before the list and its strings are freed.
    for (GSList* f = files; f; f = f->next) result.files.push_back(static_cast<char*>(f->data));
    g_slist_free_full(files, g_free);
    // Accepting without any file leaves the outcome as it is after a cancel.
    if (!result.files.empty()) result.outcome = DialogOutcome::Accepted;
  }
  gtk_widget_destroy(dialog);
  settle();
  return result;
}

DialogResult GtkBackend::saveDialog(FileDialogOptions const& options) {
  DialogResult result;
  if (!started()) {
    std::fputs("cannot open display\n", stderr);
    result.outcome = DialogOutcome::Unavailable;
    return result;
  }
  GtkWidget* dialog = newChooser(options, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // GTK's own question would see the name before the extension is added.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
  // Each pass runs the same dialog again, so the user's folder and name survive a refused
  // overwrite. Cancelling ends the loop with the default result.
  while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    std::string const chosen = chosenName(chooser);
    if (chosen.empty()) continue;
    std::string const name = withDefaultExtension(chosen, options.defaultExt);
    // The check is made on the final name: "out" with ".tsy" asks about "out.tsy". The question
    // comes last, so it appears only when prompting is on and the file exists.
    if (options.overwritePrompt && access(name.c_str(), F_OK) == 0 &&
        !askYesNo(dialog, overwriteQuestion(name)))
      continue;  // back to the dialog
    result.outcome = DialogOutcome::Accepted;
    result.files.push_back(name);
    break;
  }
  gtk_widget_destroy(dialog);
  settle();
  return result;
}

// GTK must already be running, and parent must be a window. The text goes through "%s" because a
// file name may hold a percent sign.
bool GtkBackend::askYesNo(void* parent, std::string const& question) {
  GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(parent), GTK_DIALOG_MODAL,
                                          GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s",
                                          question.c_str());
  gtk_window_set_title(GTK_WINDOW(box), title_.c_str());
  // Closing the box gives another response and so counts as no.
  bool const yes = gtk_dialog_run(GTK_DIALOG(box)) == GTK_RESPONSE_YES;
  gtk_widget_destroy(box);
  settle();
  return yes;
}

void GtkBackend::messageBox(std::string const& text) {
  if (!started()) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return;
  }
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                          GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), title_.c_str());
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  settle();
}

// Returns only if execv fails. args is passed on whole, so its first element must be the program
// name; path is not added to it.
void GtkBackend::execProgram(std::string const& path, std::vector<std::string> const& args) {
  std::vector<char*> argv;
  // The pointers refer to the strings in args, which outlive the call; execv does not write to
  // them.
  for (std::string const& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // execv discards the process's memory, and with it any buffered output not yet flushed.
  std::fflush(stdout);
  std::fflush(stderr);
  execv(path.c_str(), argv.data());
}

std::string GtkBackend::executablePath() {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t const n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    // readlink cuts a long path silently and adds no terminator. A full buffer may therefore mean
    // a cut path, so the size doubles, from 256 to 512 and on, until there is room to spare.
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}
