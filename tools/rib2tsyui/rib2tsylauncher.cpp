/*
 * Collects an input and an output path, then hands both to rib2tsy in that order. The program is
 * located before any dialog, so the user is not asked for files that could not be used. A
 * cancelled dialog ends with status 0 and an unavailable one with 1, in both cases before anything
 * is started.
 */
#include "tools/rib2tsyui/rib2tsylauncher.h"

int Rib2tsyLauncher::initInstance() {
  std::string const program = programPath("rib2tsy");
  // With an empty path startProgram skips the start, shows its message and returns 1.
  if (program.empty()) return startProgram(program, "rib2tsy", {});
  std::string input = fileToOpen();
  if (input.empty()) {
    FileDialogOptions options;
    options.title = "Open RIB File";
    options.filter = "RIB Files (*.rib)|*.rib|All Files (*.*)|*.*||";
    options.defaultExt = ".rib";
    options.mustExist = true;
    DialogResult const chosen = ui().openDialog(options);
    if (chosen.outcome == DialogOutcome::Cancelled) return 0;
    if (chosen.outcome == DialogOutcome::Unavailable) return 1;
    // multiSelect was left false, so the first file is the whole choice.
    input = chosen.files.front();
  }
  FileDialogOptions options;
  options.title = "Save TSY File";
  options.filter = "TSY Files (*.tsy)|*.tsy|All Files (*.*)|*.*||";
  options.defaultExt = ".tsy";
  options.overwritePrompt = true;
  DialogResult const output = ui().saveDialog(options);
  if (output.outcome == DialogOutcome::Cancelled) return 0;
  if (output.outcome == DialogOutcome::Unavailable) return 1;
  // Comes back only when the start failed, so the status returned here is that of a failure.
  return startProgram(program, "rib2tsy", {input, output.files.front()});
}
