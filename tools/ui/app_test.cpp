/*
 * Tests the parts the launchers share, first the two free functions on tables of inputs, then a
 * whole run of a minimal launcher. The run uses a scripted backend set to fail, so that the start
 * attempt and the message after it can both be seen.
 */
#include "tools/ui/app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/ui/scripted.h"

namespace {

TEST(CommandLine, FirstArgumentNotAnOptionIsTheFile) {
  struct Case {
    std::vector<char const*> argv;
    std::string file;
  };
  // The rows cover no argument, options before the file, a second file that is ignored, and
  // options alone, which give an empty name.
  Case const cases[] = {
      {{"ui"}, ""},
      {{"ui", "scene.tsy"}, "scene.tsy"},
      {{"ui", "-x", "scene.tsy", "other.tsy"}, "scene.tsy"},
      {{"ui", "-a", "-b"}, ""},
      {{"ui", "/abs/scene.tsy"}, "/abs/scene.tsy"},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(commandLineFile(static_cast<int>(c.argv.size()), c.argv.data()), c.file)
        << c.argv.size();
  }
}

TEST(ProgramPath, BesideTheExecutableNeverSearched) {
  struct Case {
    char const* exe;
    std::string path;
  };
  // Only the part after the last slash is replaced, so spaces and dots in directory names stay as
  // they are.
  Case const cases[] = {
      {"/opt/tsy/bin/tsyrunui", "/opt/tsy/bin/tsyrun"},
      {"/tsyrunui", "/tsyrun"},
      {"/a b/c.d/tsyrunui", "/a b/c.d/tsyrun"},
      {"tsyrunui", ""},  // no directory: no program
      {"", ""},
  };
  for (Case const& c : cases) EXPECT_EQ(programPathFrom(c.exe, "tsyrun"), c.path) << c.exe;
}

// The smallest launcher: it shows no dialog and passes the command line's file straight to the
// program.
class EchoApp : public LauncherApp {
 public:
  using LauncherApp::LauncherApp;
  // Keeps the result of the protected programPath where the test can read it.
  std::string program;

 protected:
  int initInstance() override {
    program = programPath("tool");
    return startProgram(program, "tool", {fileToOpen()});
  }
};

TEST(LauncherApp, StartsTheProgramOrSaysItCannot) {
  ScriptedBackend ui;
  // With a start that fails, one run covers both the arguments handed over and the message box.
  ui.startSucceeds = false;
  EchoApp app(ui);
  char const* argv[] = {"ui", "f.tsy"};
  EXPECT_EQ(app.run(2, argv), 1);
  EXPECT_EQ(app.program, "/opt/tessaly/bin/tool");
  ASSERT_EQ(ui.starts.size(), 1u);
  EXPECT_EQ(ui.starts[0].path, "/opt/tessaly/bin/tool");
  // The path appears twice on purpose: as the program to run and as its args[0].
  EXPECT_EQ(ui.starts[0].args, (std::vector<std::string>{"/opt/tessaly/bin/tool", "f.tsy"}));
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Unable to exec tool console app"});

  // An unreadable executable path starts nothing at all.
  ScriptedBackend lost;
  lost.exe = "";
  EchoApp app2(lost);
  // The same argv as before, so the missing executable path is what makes the difference: no start
  // is recorded, yet status and message are the same.
  EXPECT_EQ(app2.run(2, argv), 1);
  EXPECT_TRUE(lost.starts.empty());
  EXPECT_EQ(lost.messages, std::vector<std::string>{"Unable to exec tool console app"});
}

}  // namespace
