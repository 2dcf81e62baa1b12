// rib2tsyui: picks a RIB file (or takes the one named on the command line)
// and the TSY file to write, and converts with rib2tsy.
#include "tools/rib2tsyui/rib2tsylauncher.h"
#include "tools/ui/gtkbackend.h"

int main(int argc, char** argv) {
  GtkBackend ui("rib2tsyui");
  Rib2tsyLauncher app(ui);
  return app.run(argc, argv);
}
