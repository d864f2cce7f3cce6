/*
 * Draws and measures shapes for widgets that paint themselves, with two ways to make a repaint
 * cheaper. fillRounded asks insideStraightPart whether the area to repaint misses the corners and,
 * if so, fills a plain rectangle instead of the roundedRectangle path. keepOnTarget and
 * roundedMask create surfaces like the context's target, for the caller to keep and paint again.
 * No state is held here between calls.
 */
#include "app/ui/widgets/common/painting.h"

#include <algorithm>
#include <cmath>

namespace morvane {

void setSourceColor(const Cairo::RefPtr<Cairo::Context>& cr, Color color) {
  cr->set_source_rgba(color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0,
                      color.alpha() / 255.0);
}

void roundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double width,
                      double height, double radius) {
  // A 100 by 20 shape with radius 16 gets 10, so its ends become half circles and the arcs do not
  // overlap.
  const double r = std::min({radius, width / 2, height / 2});
  // Without a new sub-path, a line would join the first arc to the point where an earlier path
  // ended.
  cr->begin_new_sub_path();
  cr->arc(x + width - r, y + r, r, -M_PI / 2, 0);
  cr->arc(x + width - r, y + height - r, r, 0, M_PI / 2);
  cr->arc(x + r, y + height - r, r, M_PI / 2, M_PI);
  cr->arc(x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

Cairo::RefPtr<Cairo::Surface> symbolicIconSurface(const char* name, int size, int scale,
                                                  Color color) {
  Gtk::IconInfo info = Gtk::IconTheme::get_default()->lookup_icon(name, size, scale,
                                                                  Gtk::ICON_LOOKUP_FORCE_SIZE);
  if (!info) return {};
  Gdk::RGBA ink;
  ink.set_rgba(color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0,
               color.alpha() / 255.0);
  bool symbolic = false;
  const Glib::RefPtr<Gdk::Pixbuf> pixbuf =
      info.load_symbolic(ink, Gdk::RGBA(), Gdk::RGBA(), Gdk::RGBA(), symbolic);
  if (!pixbuf) return {};
  // At scale 2 a 24 unit icon is loaded at 48 pixels, and passing the scale makes it paint at 24
  // again. `true` hands over the reference just created, which would otherwise leak.
  return Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(
      gdk_cairo_surface_create_from_pixbuf(pixbuf->gobj(), scale, nullptr), true));
}

Gdk::Rectangle clipBounds(const Cairo::RefPtr<Cairo::Context>& cr) {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cr->get_clip_extents(x1, y1, x2, y2);
  // Rounded outwards so that partly covered pixels count: 10.4 to 20.2 becomes 10 to 21, a width
  // of 11.
  const int left = static_cast<int>(std::floor(x1));
  const int top = static_cast<int>(std::floor(y1));
  return Gdk::Rectangle(left, top, static_cast<int>(std::ceil(x2)) - left,
                        static_cast<int>(std::ceil(y2)) - top);
}

bool intersects(const Gdk::Rectangle& a, int x, int y, int width, int height) {
  return a.get_x() < x + width && x < a.get_x() + a.get_width() && a.get_y() < y + height &&
         y < a.get_y() + a.get_height();
}

bool insideStraightPart(const Gdk::Rectangle& clip, double x, double y, double width,
                        double height, double radius) {
  const double left = clip.get_x(), top = clip.get_y();
  const double right = left + clip.get_width(), bottom = top + clip.get_height();
  if (left < x || top < y || right > x + width || bottom > y + height) return false;
  // For a 100 by 40 shape at the origin with radius 8, a clip spanning x 20 to 30 misses the
  // corners at whatever height; one spanning 0 to 5 does so only between y 8 and 32.
  const bool clearOfSides = left >= x + radius && right <= x + width - radius;
  const bool clearOfEnds = top >= y + radius && bottom <= y + height - radius;
  return clearOfSides || clearOfEnds;
}

void fillRounded(const Cairo::RefPtr<Cairo::Context>& cr, const Gdk::Rectangle& clip, double x,
                 double y, double width, double height, double radius, Color color) {
  setSourceColor(cr, color);
  if (insideStraightPart(clip, x, y, width, height, radius)) {
    cr->rectangle(clip.get_x(), clip.get_y(), clip.get_width(), clip.get_height());
  } else {
    roundedRectangle(cr, x, y, width, height, radius);
  }
  cr->fill();
}

void keepOnTarget(const Cairo::RefPtr<Cairo::Context>& cr, Cairo::RefPtr<Cairo::Surface>& surface,
                  int width, int height) {
  const Cairo::RefPtr<Cairo::Surface> target = cr->get_target();
  // Once the surface is swapped the types match and later calls end here; an empty one stays
  // empty.
  if (!surface || surface->get_type() == target->get_type()) return;
  Cairo::RefPtr<Cairo::Surface> copy =
      Cairo::Surface::create(target, Cairo::CONTENT_COLOR_ALPHA, width, height);
  const Cairo::RefPtr<Cairo::Context> painter = Cairo::Context::create(copy);
  painter->set_source(surface, 0, 0);
  painter->paint();
  surface = copy;
}

Cairo::RefPtr<Cairo::Surface> roundedMask(const Cairo::RefPtr<Cairo::Context>& cr, int width,
                                          int height, double radius) {
  Cairo::RefPtr<Cairo::Surface> mask =
      Cairo::Surface::create(cr->get_target(), Cairo::CONTENT_ALPHA, width, height);
  const Cairo::RefPtr<Cairo::Context> painter = Cairo::Context::create(mask);
  // A new context paints in opaque black, so the mask is solid inside, clear outside and partial
  // along the curves.
  roundedRectangle(painter, 0, 0, width, height, radius);
  painter->fill();
  return mask;
}

}  // namespace morvane
