// rib2tsyui's logic: the RIB file from the command line or the open dialog,
// the TSY file to write always from the save dialog; the process is then
// replaced by rib2tsy beside it.
#ifndef TOOLS_RIB2TSYUI_RIB2TSYLAUNCHER_H
#define TOOLS_RIB2TSYUI_RIB2TSYLAUNCHER_H

#include "tools/ui/app.h"

class Rib2tsyLauncher : public LauncherApp {
 public:
  using LauncherApp::LauncherApp;

 protected:
  int initInstance() override;
};

#endif
