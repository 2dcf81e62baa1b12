#include "tools/rib2tsyui/rib2tsylauncher.h"

int Rib2tsyLauncher::initInstance() {
  std::string const program = programPath("rib2tsy");
  if (program.empty()) return startProgram(program, "rib2tsy", {});
  std::string input = fileToOpen();
  if (input.empty()) {
    FileDialogSpec spec;
    spec.title = "Open RIB File";
    spec.filter = "RIB Files (*.rib)|*.rib|All Files (*.*)|*.*||";
    spec.defaultExt = ".rib";
    spec.mustExist = true;
    DialogResult const chosen = ui().openDialog(spec);
    if (chosen.outcome == DialogOutcome::Cancelled) return 0;
    if (chosen.outcome == DialogOutcome::Unavailable) return 1;
    input = chosen.files.front();
  }
  FileDialogSpec spec;
  spec.title = "Save TSY File";
  spec.filter = "TSY Files (*.tsy)|*.tsy|All Files (*.*)|*.*||";
  spec.defaultExt = ".tsy";
  spec.overwritePrompt = true;
  DialogResult const output = ui().saveDialog(spec);
  if (output.outcome == DialogOutcome::Cancelled) return 0;
  if (output.outcome == DialogOutcome::Unavailable) return 1;
  return startProgram(program, "rib2tsy", {input, output.files.front()});
}
