// A backend for tests: dialogs answer from lists given in advance (cancelled
// once a list runs out), and every question, box and start is recorded.
#ifndef TOOLS_UI_SCRIPTED_H
#define TOOLS_UI_SCRIPTED_H

#include <deque>
#include <string>
#include <vector>

#include "tools/ui/app.h"
#include "tools/ui/backend.h"

class ScriptedBackend : public UiBackend {
 public:
  // Thrown by execProgram when the start is to succeed: the process would be
  // replaced, so nothing of the launcher runs after it.
  struct Replaced {};

  struct Start {
    std::string path;
    std::vector<std::string> args;
  };

  std::string exe = "/opt/tessaly/bin/launcher";  // the executable's path ("" unreadable)
  bool startSucceeds = true;
  std::deque<DialogResult> openAnswers, saveAnswers;

  std::vector<FileDialogOptions> openAsked, saveAsked;
  std::vector<std::string> messages;
  std::vector<Start> starts;

  DialogResult openDialog(FileDialogOptions const& options) override;
  DialogResult saveDialog(FileDialogOptions const& options) override;
  void messageBox(std::string const& text) override { messages.push_back(text); }
  void execProgram(std::string const& path, std::vector<std::string> const& args) override;
  std::string executablePath() override { return exe; }
};

// The result of a dialog that accepted the files.
DialogResult accepted(std::vector<std::string> files);

// Runs the launcher with the command line (program name first); its exit
// status, or kReplaced when it replaced itself with the program.
int const kReplaced = -1000;
int runLauncher(LauncherApp& app, std::vector<char const*> const& argv);

#endif
