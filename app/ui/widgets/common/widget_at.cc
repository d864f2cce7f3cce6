/*
 * Finds the widget under a point by walking down the tree from the front child to the back one,
 * changing to each child's coordinates on the way. A separate climb through the GdkWindow parents
 * turns an event's position into one of an outer window.
 */
#include "app/ui/widgets/common/widget_at.h"

#include <algorithm>

namespace morvane {

std::vector<GtkWidget*> allChildren(GtkWidget* widget) {
  std::vector<GtkWidget*> children;
  if (!GTK_IS_CONTAINER(widget)) return children;
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) {
        static_cast<std::vector<GtkWidget*>*>(data)->push_back(child);
      },
      &children);
  return children;
}

GtkWidget* widgetAt(GtkWidget* widget, int x, int y) {
  if (!gtk_widget_is_drawable(widget) || x < 0 || y < 0 ||
      x >= gtk_widget_get_allocated_width(widget) || y >= gtk_widget_get_allocated_height(widget)) {
    return nullptr;
  }
  if (!GTK_IS_CONTAINER(widget)) return widget;
  std::vector<GtkWidget*> children = allChildren(widget);
  // Popovers go last and the rest keep their order; the walk below runs backwards, so popovers are
  // tried first.
  std::stable_partition(children.begin(), children.end(),
                        [](GtkWidget* child) { return !GTK_IS_POPOVER(child); });
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    GtkWidget* child = *it;
    // Pass-through is a setting of the overlaid children, so the main child is told apart first.
    // Skipping a child skips its whole subtree.
    if (GTK_IS_OVERLAY(widget) && gtk_bin_get_child(GTK_BIN(widget)) != child &&
        gtk_overlay_get_overlay_pass_through(GTK_OVERLAY(widget), child)) {
      continue;
    }
    int cx = 0, cy = 0;
    if (!gtk_widget_translate_coordinates(widget, child, x, y, &cx, &cy)) continue;
    if (GtkWidget* hit = widgetAt(child, cx, cy)) return hit;
  }
  return widget;
}

bool toWindowCoordinates(GdkWindow* window, GdkWindow* top, double& x, double& y) {
  // A point (5, 7) in a window placed at (10, 20) inside top becomes (15, 27). When top is never
  // met, x and y have still been changed.
  while (window != nullptr && window != top) {
    double px = 0, py = 0;
    gdk_window_coords_to_parent(window, x, y, &px, &py);
    x = px;
    y = py;
    window = gdk_window_get_parent(window);
  }
  return window != nullptr;
}

}  // namespace morvane
