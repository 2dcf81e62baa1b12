// tsyrunui's logic: the TSY files to render come from the command line or
// the open dialog; the process is then replaced by tsyrun beside it.
#ifndef TOOLS_TSYRUNUI_TSYRUNLAUNCHER_H
#define TOOLS_TSYRUNUI_TSYRUNLAUNCHER_H

#include "tools/ui/app.h"

class TsyrunLauncher : public LauncherApp {
 public:
  using LauncherApp::LauncherApp;

 protected:
  int initInstance() override;
};

#endif
