// The real backend: GTK 3 dialogs and message boxes, execv, /proc/self/exe.
// GTK is started only when a dialog or box is first needed, so a launcher
// given its file on the command line runs without a display.
#ifndef TOOLS_UI_GTKBACKEND_H
#define TOOLS_UI_GTKBACKEND_H

#include <string>

#include "tools/ui/backend.h"

class GtkBackend : public UiBackend {
 public:
  // title: the title of message boxes (the program's name).
  explicit GtkBackend(std::string title) : title_(std::move(title)) {}

  DialogResult openDialog(FileDialogOptions const& options) override;
  DialogResult saveDialog(FileDialogOptions const& options) override;
  void messageBox(std::string const& text) override;
  void execProgram(std::string const& path, std::vector<std::string> const& args) override;
  std::string executablePath() override;

 private:
  bool started();  // starts GTK once; false when there is no display
  bool askYesNo(void* parent, std::string const& question);

  std::string title_;
  int state_ = 0;  // 0 not tried, 1 running, -1 no display
};

#endif
