// For the benchmarks that measure real widgets: a display (Xvfb) once per process, and a frame
// drawn on demand, so that what a change costs on screen falls inside the measurement.
#ifndef MORVANE_BENCH_WIDGET_FRAME_H_
#define MORVANE_BENCH_WIDGET_FRAME_H_

#include <gtkmm.h>

#include "app/ui/theme/app_theme.h"

namespace morvane::bench {

// True once GTK has a display; without one the widget benchmarks skip. The widgets wear the app's
// own theme, as on the till: its styling is part of what a frame costs.
inline bool haveDisplay() {
  static const bool ok = [] {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    Gtk::Main::init_gtkmm_internals();
    AppTheme::install(Gdk::Screen::get_default());
    return true;
  }();
  return ok;
}

inline void drain() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Runs what is pending, then lays the window out and paints what changed now, as its next frame
// would: the frame clock's own timing would otherwise decide whether that cost falls inside a
// measurement.
inline void render(Gtk::OffscreenWindow& window) {
  drain();
  window.check_resize();
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_process_updates(window.get_window()->gobj(), TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace morvane::bench

#endif  // MORVANE_BENCH_WIDGET_FRAME_H_
