/*
 * Plays a user and a process start for launcher tests: requests are recorded first, then answered
 * from the prepared queues or by an exception.
 */
#include "tools/ui/scripted.h"

#include <utility>

namespace {

// Takes answers from the front, in the order they were queued.
DialogResult answer(std::deque<DialogResult>& answers) {
  if (answers.empty()) return DialogResult();
  DialogResult r = std::move(answers.front());
  answers.pop_front();
  return r;
}

}  // namespace

DialogResult ScriptedBackend::openDialog(FileDialogOptions const& options) {
  openAsked.push_back(options);
  return answer(openAnswers);
}

DialogResult ScriptedBackend::saveDialog(FileDialogOptions const& options) {
  saveAsked.push_back(options);
  return answer(saveAnswers);
}

void ScriptedBackend::execProgram(std::string const& path, std::vector<std::string> const& args) {
  starts.push_back({path, args});
  // Without the throw the call returns, just as a failed execv does.
  if (startSucceeds) throw Replaced();
}

DialogResult accepted(std::vector<std::string> files) {
  DialogResult r;
  r.outcome = DialogOutcome::Accepted;
  r.files = std::move(files);
  return r;
}

// Catches only Replaced; other exceptions reach the test.
int runLauncher(LauncherApp& app, std::vector<char const*> const& argv) {
  try {
    return app.run(static_cast<int>(argv.size()), argv.data());
  } catch (ScriptedBackend::Replaced const&) {
    return kReplaced;
  }
}
