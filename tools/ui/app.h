// The application object of a launcher: reads the command line, hands
// control to initInstance, and gives its result as the exit status.
#ifndef TOOLS_UI_APP_H
#define TOOLS_UI_APP_H

#include <string>
#include <vector>

#include "tools/ui/backend.h"

// The file a command line names: the first argument after the program name
// that does not begin with '-'; empty when there is none. Other arguments
// are ignored.
std::string commandLineFile(int argc, char const* const* argv);

// The program beside the executable: the executable's directory, '/', name.
// Empty when exe holds no directory, so that nothing is ever searched for.
std::string programPathFrom(std::string const& exe, char const* name);

class LauncherApp {
 public:
  explicit LauncherApp(UiBackend& ui) : ui_(ui) {}
  virtual ~LauncherApp() = default;
  LauncherApp(LauncherApp const&) = delete;
  LauncherApp& operator=(LauncherApp const&) = delete;

  // Reads the command line and returns initInstance's exit status.
  int run(int argc, char const* const* argv);

 protected:
  virtual int initInstance() = 0;

  UiBackend& ui() { return ui_; }
  // The file named on the command line; empty when none.
  std::string const& fileToOpen() const { return file_; }
  // The program of that name beside the running executable; empty when the
  // executable's path cannot be read.
  std::string programPath(char const* name);
  // Replaces the process with the program (args after its path); when that
  // fails, or program is empty, shows "Unable to exec NAME console app" and
  // returns the status 1.
  int startProgram(std::string const& program, char const* name,
                   std::vector<std::string> const& args);

 private:
  UiBackend& ui_;
  std::string file_;
};

#endif
