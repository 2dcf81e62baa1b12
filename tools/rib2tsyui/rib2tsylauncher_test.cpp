/*
 * Runs the launcher against a scripted backend: answers are queued before the run, and the dialogs
 * asked for, programs started and messages shown are read back afterwards. The tests follow the
 * input from the open dialog or the command line, then the ways a run ends without a conversion. A
 * status of kReplaced stands for a process that was replaced; other statuses come from the
 * launcher itself.
 */
#include "tools/rib2tsyui/rib2tsylauncher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/ui/scripted.h"

namespace {

using Args = std::vector<std::string>;
// The launcher builds this path from the directory of the scripted executable, so both must name
// the same directory.
std::string const kRib2tsy = "/opt/tessaly/bin/rib2tsy";

// Shared by the tests because the save dialog must be the same wherever the input came from.
void expectSaveOptions(FileDialogOptions const& options) {
  EXPECT_EQ(options.title, "Save TSY File");
  EXPECT_EQ(options.filter, "TSY Files (*.tsy)|*.tsy|All Files (*.*)|*.*||");
  EXPECT_EQ(options.defaultExt, ".tsy");
  EXPECT_TRUE(options.overwritePrompt);
  EXPECT_FALSE(options.multiSelect);
}

TEST(Rib2tsyLauncher, InputAndOutputFromTheDialogs) {
  ScriptedBackend ui;
  ui.openAnswers.push_back(accepted({"/home/u/in.rib"}));
  ui.saveAnswers.push_back(accepted({"/home/u/out.tsy"}));
  Rib2tsyLauncher app(ui);
  EXPECT_EQ(runLauncher(app, {"rib2tsyui"}), kReplaced);
  ASSERT_EQ(ui.openAsked.size(), 1u);
  FileDialogOptions const& open = ui.openAsked[0];
  EXPECT_EQ(open.title, "Open RIB File");
  EXPECT_EQ(open.filter, "RIB Files (*.rib)|*.rib|All Files (*.*)|*.*||");
  EXPECT_EQ(open.defaultExt, ".rib");
  EXPECT_TRUE(open.mustExist);
  EXPECT_FALSE(open.multiSelect);
  ASSERT_EQ(ui.saveAsked.size(), 1u);
  expectSaveOptions(ui.saveAsked[0]);
  ASSERT_EQ(ui.starts.size(), 1u);
  EXPECT_EQ(ui.starts[0].path, kRib2tsy);
  // startProgram puts the program's path first as args[0]; the input must come before the output.
  EXPECT_EQ(ui.starts[0].args, (Args{kRib2tsy, "/home/u/in.rib", "/home/u/out.tsy"}));
}

TEST(Rib2tsyLauncher, FileOnTheCommandLineStillAsksForTheOutput) {
  ScriptedBackend ui;
  ui.saveAnswers.push_back(accepted({"/home/u/out.tsy"}));
  Rib2tsyLauncher app(ui);
  EXPECT_EQ(runLauncher(app, {"rib2tsyui", "in.rib"}), kReplaced);
  // No open answer was queued either: the named file has to make the open dialog unnecessary.
  EXPECT_TRUE(ui.openAsked.empty());
  ASSERT_EQ(ui.saveAsked.size(), 1u);
  expectSaveOptions(ui.saveAsked[0]);
  ASSERT_EQ(ui.starts.size(), 1u);
  // The name from the command line is passed on as typed, still relative, while the dialog's path
  // is absolute.
  EXPECT_EQ(ui.starts[0].args, (Args{kRib2tsy, "in.rib", "/home/u/out.tsy"}));
}

TEST(Rib2tsyLauncher, CancelOfEitherDialogStartsNothing) {
  // saveAsked shows how far a run got: 0 when the open dialog ended it, 1 when the save dialog
  // did. The status separates a user's cancel, 0, from a missing display, 1.
  struct Case {
    std::vector<char const*> argv;
    bool openAnswered;
    DialogOutcome saveOutcome;
    size_t saveAsked;
    int status;
  };
  Case const cases[] = {
      {{"rib2tsyui"}, false, DialogOutcome::Cancelled, 0, 0},  // the open dialog cancelled
      {{"rib2tsyui"}, true, DialogOutcome::Cancelled, 1, 0},
      {{"rib2tsyui", "in.rib"}, false, DialogOutcome::Cancelled, 1, 0},
      {{"rib2tsyui", "in.rib"}, false, DialogOutcome::Unavailable, 1, 1},
  };
  for (Case const& c : cases) {
    ScriptedBackend ui;
    // Without a queued answer the open dialog counts as cancelled, which is what the first row
    // relies on.
    if (c.openAnswered) ui.openAnswers.push_back(accepted({"/home/u/in.rib"}));
    DialogResult save;
    save.outcome = c.saveOutcome;
    // Queued even for the row that never reaches the save dialog; its expected count of 0 proves
    // the answer was not asked for.
    ui.saveAnswers.push_back(save);
    Rib2tsyLauncher app(ui);
    EXPECT_EQ(runLauncher(app, c.argv), c.status);
    EXPECT_EQ(ui.saveAsked.size(), c.saveAsked);
    EXPECT_TRUE(ui.starts.empty());
    // Neither ending goes through startProgram, so no "Unable to exec" box may appear.
    EXPECT_TRUE(ui.messages.empty());
  }
}

TEST(Rib2tsyLauncher, FailedStartIsReported) {
  ScriptedBackend ui;
  // Makes execProgram return, which startProgram takes as failure.
  ui.startSucceeds = false;
  ui.saveAnswers.push_back(accepted({"/home/u/out.tsy"}));
  Rib2tsyLauncher app(ui);
  EXPECT_EQ(runLauncher(app, {"rib2tsyui", "in.rib"}), 1);
  // The attempt is still recorded, which tells this failure from the one below, where nothing is
  // tried.
  EXPECT_EQ(ui.starts.size(), 1u);
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Unable to exec rib2tsy console app"});

  ScriptedBackend lost;
  lost.exe = "rib2tsyui";  // no directory: never searched along PATH
  Rib2tsyLauncher app2(lost);
  EXPECT_EQ(runLauncher(app2, {"rib2tsyui", "in.rib"}), 1);
  // Shows that the program is looked up before the save dialog: the input was given, so that
  // dialog would have come next.
  EXPECT_TRUE(lost.saveAsked.empty());
  EXPECT_TRUE(lost.starts.empty());
  EXPECT_EQ(lost.messages, std::vector<std::string>{"Unable to exec rib2tsy console app"});
}

}  // namespace
