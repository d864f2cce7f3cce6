// Small pieces for widgets that paint themselves: a colour as the source, a rounded rectangle's
// path, and a symbolic icon of the theme in a given colour as a surface to paint again and again.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_PAINTING_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_PAINTING_H_

#include <gtkmm.h>

#include "app/utils/app_colors.h"

namespace morvane {

void setSourceColor(const Cairo::RefPtr<Cairo::Context>& cr, Color color);

// The path of a rectangle whose corners are rounded by `radius` (no more than half its sides).
void roundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double width,
                      double height, double radius);

// The theme's symbolic icon `name` at `size` pixels in `color`, for a window of `scale`; none when
// the theme lacks it.
Cairo::RefPtr<Cairo::Surface> symbolicIconSurface(const char* name, int size, int scale,
                                                  Color color);

// The painted area's bounds, in whole pixels.
Gdk::Rectangle clipBounds(const Cairo::RefPtr<Cairo::Context>& cr);
bool intersects(const Gdk::Rectangle& clip, int x, int y, int width, int height);

// Whether `clip` lies inside the rounded rectangle's straight parts, where a plain fill of the
// clip paints what the rounded shape would.
bool insideStraightPart(const Gdk::Rectangle& clip, double x, double y, double width,
                        double height, double radius);
// Fills a rounded rectangle, as a plain rectangle where only its straight part is to be painted
// (a shape's edge is cut into trapezoids at every fill).
void fillRounded(const Cairo::RefPtr<Cairo::Context>& cr, const Gdk::Rectangle& clip, double x,
                 double y, double width, double height, double radius, Color color);

// On an X window, an image surface is sent to the server each time it is painted, and a rounded
// shape is cut into trapezoids and rasterised each time it is filled. For what is painted again at
// every frame: `surface` replaced by a copy of the kind of `cr`'s target, once; and a mask of the
// rounded rectangle on the target's side, to paint through in any colour.
void keepOnTarget(const Cairo::RefPtr<Cairo::Context>& cr, Cairo::RefPtr<Cairo::Surface>& surface,
                  int width, int height);
Cairo::RefPtr<Cairo::Surface> roundedMask(const Cairo::RefPtr<Cairo::Context>& cr, int width,
                                          int height, double radius);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_PAINTING_H_
