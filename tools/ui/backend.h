// What the launchers need from a windowing system, behind one interface: the
// open and save dialogs, a message box, replacing the process with another
// program, and the running executable's path. The GTK backend is the real
// one; the scripted backend answers from a list so that launcher logic runs
// in tests without a display.
#ifndef TOOLS_UI_BACKEND_H
#define TOOLS_UI_BACKEND_H

#include <string>
#include <vector>

// A file dialog as the launchers describe it.
struct FileDialogOptions {
  std::string title;
  // Pairs of a name and its patterns, each ended by '|', the list by an empty
  // name: "TSY Files (*.tsy)|*.tsy|All Files (*.*)|*.*||". Patterns of one
  // entry are separated by ';'; "*.*" means every file.
  std::string filter;
  std::string defaultExt;  // ".tsy": added to a saved name without an extension
  bool mustExist = false;
  bool multiSelect = false;
  bool overwritePrompt = false;
};

enum class DialogOutcome {
  Accepted,
  Cancelled,
  Unavailable,  // no display: the backend said so on standard error
};

struct DialogResult {
  DialogOutcome outcome = DialogOutcome::Cancelled;
  std::vector<std::string> files;  // absolute paths, when accepted
};

class UiBackend {
 public:
  virtual ~UiBackend() = default;
  virtual DialogResult openDialog(FileDialogOptions const& options) = 0;
  virtual DialogResult saveDialog(FileDialogOptions const& options) = 0;
  // A modal box with the text and one OK button.
  virtual void messageBox(std::string const& text) = 0;
  // Replaces the process with the program at path (never searched for);
  // returns only when that failed. args[0] is the program's own name.
  virtual void execProgram(std::string const& path, std::vector<std::string> const& args) = 0;
  // The path of the running executable; empty when it cannot be read.
  virtual std::string executablePath() = 0;
};

#endif
