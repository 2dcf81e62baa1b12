// tsyrunui: picks TSY bytestream files in a dialog (or takes the one named on
// the command line) and renders them with tsyrun.
#include "tools/tsyrunui/tsyrunlauncher.h"
#include "tools/ui/gtkbackend.h"

int main(int argc, char** argv) {
  GtkBackend ui("tsyrunui");
  TsyrunLauncher app(ui);
  return app.run(argc, argv);
}
