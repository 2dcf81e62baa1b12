/*
 * Checks which files reach tsyrun and when nothing is started, using a scripted backend that plays
 * back queued dialog answers and records what the launcher asked for. Each run has its own
 * backend, so the recorded counts belong to that run alone.
 */
#include "tools/tsyrunui/tsyrunlauncher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/ui/scripted.h"

namespace {

using Args = std::vector<std::string>;
std::string const kTsyrun = "/opt/tessaly/bin/tsyrun";

TEST(TsyrunLauncher, FileOnTheCommandLineShowsNoDialog) {
  ScriptedBackend ui;
  TsyrunLauncher app(ui);
  // "-x" is skipped as an option and "more.tsy" is ignored, because only the first argument
  // without '-' is the file.
  EXPECT_EQ(runLauncher(app, {"tsyrunui", "-x", "scene.tsy", "more.tsy"}), kReplaced);
  EXPECT_TRUE(ui.openAsked.empty());
  ASSERT_EQ(ui.starts.size(), 1u);
  EXPECT_EQ(ui.starts[0].path, kTsyrun);
  EXPECT_EQ(ui.starts[0].args, (Args{kTsyrun, "scene.tsy"}));
  EXPECT_TRUE(ui.messages.empty());
}

TEST(TsyrunLauncher, EachChosenFileIsOneArgument) {
  // The second choice holds several files, one with a space in its name, to show that names are
  // neither joined nor split and keep their order.
  std::vector<Args> const choices = {
      {"/home/u/a.tsy"},
      {"/home/u/scenes/a.tsy", "/home/u/scenes/b b.tsy", "/home/u/scenes/c.tsy"},
  };
  for (Args const& chosen : choices) {
    ScriptedBackend ui;
    ui.openAnswers.push_back(accepted(chosen));
    TsyrunLauncher app(ui);
    EXPECT_EQ(runLauncher(app, {"tsyrunui"}), kReplaced);
    ASSERT_EQ(ui.openAsked.size(), 1u);
    FileDialogOptions const& options = ui.openAsked[0];
    EXPECT_EQ(options.title, "Open one or more TSY Files");
    EXPECT_EQ(options.filter, "Tessaly Files (*.tsy)|*.tsy|All Files (*.*)|*.*||");
    EXPECT_EQ(options.defaultExt, ".tsy");
    EXPECT_TRUE(options.mustExist);
    EXPECT_TRUE(options.multiSelect);
    // Nothing is written here, so the prompt about replacing a file must stay off.
    EXPECT_FALSE(options.overwritePrompt);
    ASSERT_EQ(ui.starts.size(), 1u);
    // The program's own path comes first, as startProgram puts it there, so three chosen files
    // give four entries.
    Args expected{kTsyrun};
    expected.insert(expected.end(), chosen.begin(), chosen.end());
    EXPECT_EQ(ui.starts[0].args, expected);
  }
}

TEST(TsyrunLauncher, CancelOrNoDisplayStartsNothing) {
  struct Case {
    DialogOutcome outcome;
    int status;
  };
  // Both outcomes stop the run; only the missing display is an error to the caller.
  Case const cases[] = {{DialogOutcome::Cancelled, 0}, {DialogOutcome::Unavailable, 1}};
  for (Case const& c : cases) {
    ScriptedBackend ui;
    DialogResult r;
    r.outcome = c.outcome;
    ui.openAnswers.push_back(r);
    TsyrunLauncher app(ui);
    EXPECT_EQ(runLauncher(app, {"tsyrunui"}), c.status);
    EXPECT_TRUE(ui.starts.empty());
    // The launcher adds no box of its own: a cancel needs none, and the backend has already
    // reported a missing display.
    EXPECT_TRUE(ui.messages.empty());
  }
}

TEST(TsyrunLauncher, FailedStartIsReported) {
  ScriptedBackend ui;
  // The start is tried and returns, so the message box and status 1 must follow.
  ui.startSucceeds = false;
  TsyrunLauncher app(ui);
  EXPECT_EQ(runLauncher(app, {"tsyrunui", "x.tsy"}), 1);
  EXPECT_EQ(ui.starts.size(), 1u);
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Unable to exec tsyrun console app"});

  // Without the executable's own path nothing is started, not even a
  // program of that name found elsewhere, and no dialog is shown.
  ScriptedBackend lost;
  lost.exe = "";
  TsyrunLauncher app2(lost);
  // No file is named, so a launcher that looked for the program later would open the dialog first;
  // the empty openAsked rules that out.
  EXPECT_EQ(runLauncher(app2, {"tsyrunui"}), 1);
  EXPECT_TRUE(lost.openAsked.empty());
  EXPECT_TRUE(lost.starts.empty());
  EXPECT_EQ(lost.messages, std::vector<std::string>{"Unable to exec tsyrun console app"});
}

}  // namespace
