/*
 * Builds the list of files for tsyrun and starts it with them. The program is located first, so no
 * dialog opens when there is nothing to start. A file named on the command line bypasses the
 * dialog; cancelling gives status 0 and a missing display 1.
 */
#include "tools/tsyrunui/tsyrunlauncher.h"

int TsyrunLauncher::initInstance() {
  std::string const program = programPath("tsyrun");
  if (program.empty()) return startProgram(program, "tsyrun", {});
  std::vector<std::string> files;
  if (!fileToOpen().empty()) {
    // At most one file comes this way, since commandLineFile stops at the first match; several can
    // be chosen only in the dialog.
    files.push_back(fileToOpen());
  } else {
    FileDialogOptions options;
    options.title = "Open one or more TSY Files";
    options.filter = "Tessaly Files (*.tsy)|*.tsy|All Files (*.*)|*.*||";
    options.defaultExt = ".tsy";
    options.mustExist = true;
    options.multiSelect = true;
    DialogResult const chosen = ui().openDialog(options);
    if (chosen.outcome == DialogOutcome::Cancelled) return 0;
    if (chosen.outcome == DialogOutcome::Unavailable) return 1;
    files = chosen.files;
  }
  // Each entry becomes an argument of its own, so names with spaces need no quoting.
  return startProgram(program, "tsyrun", files);
}
