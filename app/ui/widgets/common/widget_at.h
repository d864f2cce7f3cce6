// Where a press lands: the widget drawn on top at a point of a window, found as the toolkit draws
// (children in the order their container lists them, popovers last), not as it lays out.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_WIDGET_AT_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_WIDGET_AT_H_

#include <gtk/gtk.h>

#include <vector>

namespace morvane {

// Every child of `widget`, internal ones included, in the order the container lists and draws
// them; none when it is no container.
std::vector<GtkWidget*> allChildren(GtkWidget* widget);

// The widget a press at (x, y) of `widget` (in its own coordinates) lands on: the topmost drawn
// descendant under the point; an overlay child that lets input pass through catches nothing. Null
// when the point lies outside `widget` or it is not drawn.
GtkWidget* widgetAt(GtkWidget* widget, int x, int y);

// (x, y) on `window` in the coordinates of its ancestor `top`; false when `window` is not inside
// `top`.
bool toWindowCoordinates(GdkWindow* window, GdkWindow* top, double& x, double& y);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_WIDGET_AT_H_
