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

// The area in pixels the window's next frame will paint, left for that frame to paint: what a change
// costs on screen depends first on how much of the window it invalidates.
inline int pendingPaintArea(Gtk::OffscreenWindow& window) {
  drain();
  window.check_resize();
  GdkWindow* gdk = window.get_window()->gobj();
  cairo_region_t* region = gdk_window_get_update_area(gdk);
  if (region == nullptr) return 0;
  int area = 0;
  for (int i = 0; i < cairo_region_num_rectangles(region); ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region, i, &r);
    area += r.width * r.height;
  }
  gdk_window_invalidate_region(gdk, region, TRUE);
  cairo_region_destroy(region);
  return area;
}

}  // namespace morvane::bench

#endif  // MORVANE_BENCH_WIDGET_FRAME_H_
