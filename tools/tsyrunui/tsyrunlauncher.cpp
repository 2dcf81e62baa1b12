#include "tools/tsyrunui/tsyrunlauncher.h"

int TsyrunLauncher::initInstance() {
  std::string const program = programPath("tsyrun");
  if (program.empty()) return startProgram(program, "tsyrun", {});
  std::vector<std::string> files;
  if (!fileToOpen().empty()) {
    files.push_back(fileToOpen());
  } else {
    FileDialogSpec spec;
    spec.title = "Open one or more TSY Files";
    spec.filter = "Tessaly Files (*.tsy)|*.tsy|All Files (*.*)|*.*||";
    spec.defaultExt = ".tsy";
    spec.mustExist = true;
    spec.multiSelect = true;
    DialogResult const chosen = ui().openDialog(spec);
    if (chosen.outcome == DialogOutcome::Cancelled) return 0;
    if (chosen.outcome == DialogOutcome::Unavailable) return 1;
    files = chosen.files;
  }
  return startProgram(program, "tsyrun", files);
}
