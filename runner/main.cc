#include "crash_trace.h"
#include "my_application.h"

int main(int argc, char** argv) {
  my_crash_trace_install();
  // GTK 3 draws with Cairo. On X11, GDK still loads the GL stack when it opens the display, to pick
  // a visual for GL drawing areas, which the terminal has none of: without a GPU that is Mesa's
  // software renderer with LLVM, some 50 MB resident for the life of the program. A GDK_GL set by
  // whoever starts the terminal keeps its say.
  g_setenv("GDK_GL", "disable", FALSE);
  MyApplication* app = my_application_new();
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
