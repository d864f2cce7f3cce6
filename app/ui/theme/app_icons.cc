#include "app/ui/theme/app_icons.h"

#include <gtkmm.h>

#include <functional>

#include "app/utils/app_colors.h"

namespace morvane::AppIcons {
namespace {

// Each icon is drawn on a 16 by 16 grid with 1.5-unit strokes, in the theme's text colour.
using Drawing = std::function<void(const Cairo::RefPtr<Cairo::Context>&)>;

void banknotes(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->rectangle(1.75, 4.75, 12.5, 7.5);
  cr->stroke();
  cr->arc(8, 8.5, 2, 0, 2 * M_PI);
  cr->stroke();
  cr->move_to(3, 2.75);
  cr->line_to(15.25, 2.75);
  cr->line_to(15.25, 10);
  cr->stroke();
}

void creditCard(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->rectangle(1.75, 3.25, 12.5, 9.5);
  cr->stroke();
  cr->rectangle(1.75, 5.5, 12.5, 2);
  cr->fill();
  cr->rectangle(3.5, 9.5, 3, 1.5);
  cr->fill();
}

void cart(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->move_to(0.75, 2);
  cr->line_to(3, 2);
  cr->line_to(4.75, 10.25);
  cr->line_to(13, 10.25);
  cr->line_to(14.75, 4.25);
  cr->line_to(3.6, 4.25);
  cr->stroke();
  cr->arc(5.5, 13.25, 1.25, 0, 2 * M_PI);
  cr->fill();
  cr->arc(12, 13.25, 1.25, 0, 2 * M_PI);
  cr->fill();
}

Glib::RefPtr<Gdk::Pixbuf> render(const Drawing& draw, int size) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, size, size);
  {
    auto cr = Cairo::Context::create(surface);
    cr->scale(size / 16.0, size / 16.0);
    const Color ink = AppColors::textPrimary;
    cr->set_source_rgba(ink.red() / 255.0, ink.green() / 255.0, ink.blue() / 255.0, 1);
    cr->set_line_width(1.5);
    cr->set_line_join(Cairo::LINE_JOIN_ROUND);
    cr->set_line_cap(Cairo::LINE_CAP_ROUND);
    draw(cr);
  }
  surface->flush();
  return Gdk::Pixbuf::create(surface, 0, 0, size, size);
}

}  // namespace

void install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  const std::pair<const char*, Drawing> icons[] = {
      {kBanknotes, banknotes}, {kCreditCard, creditCard}, {kCart, cart}};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  for (const auto& [name, draw] : icons) {
    for (const int size : {16, 24, 32, 48, 64, 96}) {
      gtk_icon_theme_add_builtin_icon(name, size, render(draw, size)->gobj());
    }
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace morvane::AppIcons
