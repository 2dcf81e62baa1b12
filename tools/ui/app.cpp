/*
 * Gives the launchers their common steps: run stores the file from the command line, then
 * initInstance decides what to start, using programPath and startProgram.
 */
#include "tools/ui/app.h"

std::string commandLineFile(int argc, char const* const* argv) {
  for (int i = 1; i < argc; ++i) {
    // A lone "-" is skipped too, since only the first character is tested.
    if (argv[i][0] != '-') return argv[i];
  }
  return std::string();
}

std::string programPathFrom(std::string const& exe, char const* name) {
  std::string::size_type const slash = exe.rfind('/');
  if (slash == std::string::npos) return std::string();
  // The slash is kept: for "/tsyrunui" it is at 0, so "/" + "tsyrun" gives "/tsyrun".
  return exe.substr(0, slash + 1) + name;
}

int LauncherApp::run(int argc, char const* const* argv) {
  // Must come before initInstance, which reads it through fileToOpen.
  file_ = commandLineFile(argc, argv);
  return initInstance();
}

std::string LauncherApp::programPath(char const* name) {
  return programPathFrom(ui_.executablePath(), name);
}

int LauncherApp::startProgram(std::string const& program, char const* name,
                              std::vector<std::string> const& args) {
  if (!program.empty()) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    // Returns only on failure, so going on to the message box is right.
    ui_.execProgram(program, argv);
  }
  ui_.messageBox(std::string("Unable to exec ") + name + " console app");
  return 1;
}
