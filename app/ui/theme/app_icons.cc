#include "app/ui/theme/app_icons.h"

#include <gtkmm.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/utils/app_colors.h"

// The icon files compiled in (glib-compile-resources, app/CMakeLists.txt).
extern "C" void morvane_app_icons_register_resource(void);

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

// A ticket: a card with a notch halfway down each side and a dashed tear line.
void ticket(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->move_to(1.75, 3.75);
  cr->line_to(14.25, 3.75);
  cr->line_to(14.25, 6.5);
  cr->arc_negative(14.25, 8, 1.5, -M_PI / 2, M_PI / 2);
  cr->line_to(14.25, 12.25);
  cr->line_to(1.75, 12.25);
  cr->line_to(1.75, 9.5);
  cr->arc_negative(1.75, 8, 1.5, M_PI / 2, -M_PI / 2);
  cr->close_path();
  cr->stroke();
  for (double y : {5.25, 7.25, 9.25}) {
    cr->move_to(10, y);
    cr->line_to(10, y + 1);
  }
  cr->stroke();
}

// A gift: a box with a lid, a ribbon down the middle and a bow on top.
void gift(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->rectangle(1.75, 5.25, 12.5, 3);
  cr->stroke();
  cr->rectangle(2.75, 8.25, 10.5, 6);
  cr->stroke();
  cr->move_to(8, 5.25);
  cr->line_to(8, 14.25);
  cr->stroke();
  cr->move_to(8, 5.25);
  cr->curve_to(6.5, 1.5, 3, 2.5, 5, 5.25);
  cr->move_to(8, 5.25);
  cr->curve_to(9.5, 1.5, 13, 2.5, 11, 5.25);
  cr->stroke();
}

// A wallet: a case with its flap and a clasp.
void wallet(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->move_to(12.5, 4.25);
  cr->line_to(12.5, 2.75);
  cr->line_to(3.25, 2.75);
  cr->curve_to(2.25, 2.75, 1.75, 3.5, 1.75, 4.25);
  cr->stroke();
  cr->rectangle(1.75, 4.25, 12.5, 9.5);
  cr->stroke();
  cr->rectangle(10.5, 7.5, 4, 3);
  cr->fill();
}

// A phone with a tick on its screen.
void phoneTick(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->rectangle(4.25, 1.25, 7.5, 13.5);
  cr->stroke();
  cr->move_to(6, 8);
  cr->line_to(7.5, 9.5);
  cr->line_to(10, 6.25);
  cr->stroke();
  cr->move_to(7, 12.75);
  cr->line_to(9, 12.75);
  cr->stroke();
}

// A bed seen from the side: the headboard, the mattress on its frame, and a pillow.
void bed(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->move_to(1.75, 3.25);
  cr->line_to(1.75, 13.25);
  cr->stroke();
  cr->move_to(1.75, 10.25);
  cr->line_to(14.25, 10.25);
  cr->line_to(14.25, 13.25);
  cr->stroke();
  cr->move_to(1.75, 7.25);
  cr->line_to(14.25, 7.25);
  cr->line_to(14.25, 10.25);
  cr->stroke();
  cr->rectangle(3, 5, 3.5, 2.25);
  cr->fill();
}

// A QR code: its three finder squares and a scatter of modules in the fourth corner.
void qrCode(const Cairo::RefPtr<Cairo::Context>& cr) {
  for (const auto& [x, y] : {std::pair{1.75, 1.75}, std::pair{9.25, 1.75}, std::pair{1.75, 9.25}}) {
    cr->rectangle(x, y, 5, 5);
    cr->stroke();
    cr->rectangle(x + 1.5, y + 1.5, 2, 2);
    cr->fill();
  }
  for (const auto& [x, y] : {std::pair{9.0, 9.0}, std::pair{12.0, 9.0}, std::pair{10.5, 10.5},
                             std::pair{9.0, 12.0}, std::pair{12.0, 12.0}, std::pair{13.5, 13.5}}) {
    cr->rectangle(x, y, 1.5, 1.5);
  }
  cr->fill();
}

// A price tag, the mark of a discount: a tag with its hole, hanging from a corner.
void priceTag(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->move_to(8.5, 1.75);
  cr->line_to(14.25, 1.75);
  cr->line_to(14.25, 7.5);
  cr->line_to(7.5, 14.25);
  cr->line_to(1.75, 8.5);
  cr->close_path();
  cr->stroke();
  cr->arc(11.25, 4.75, 1.25, 0, 2 * M_PI);
  cr->fill();
}

// An empty shelf: a cabinet's frame with one board across it and nothing on either shelf.
void shelf(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->rectangle(1.75, 1.75, 12.5, 12.5);
  cr->move_to(1.75, 8);
  cr->line_to(14.25, 8);
  cr->stroke();
}

// A flame: a tall outer tongue with a smaller one inside it.
void flame(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->move_to(8, 1.25);
  cr->curve_to(9, 4, 13.25, 6, 13.25, 10);
  cr->curve_to(13.25, 13, 11, 14.75, 8, 14.75);
  cr->curve_to(5, 14.75, 2.75, 13, 2.75, 10);
  cr->curve_to(2.75, 7.5, 4.25, 6, 5, 5);
  cr->curve_to(5.25, 6.5, 5.75, 7.25, 6.5, 7.5);
  cr->curve_to(6.5, 5, 7, 3, 8, 1.25);
  cr->close_path();
  cr->stroke();
  cr->move_to(8, 8.5);
  cr->curve_to(9.5, 10, 10, 11, 10, 12);
  cr->curve_to(10, 13, 9.25, 13.5, 8, 13.5);
  cr->curve_to(6.75, 13.5, 6, 13, 6, 12);
  cr->curve_to(6, 11, 6.75, 9.75, 8, 8.5);
  cr->close_path();
  cr->fill();
}

void tickCircle(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->arc(8, 8, 6.5, 0, 2 * M_PI);
  cr->stroke();
  cr->move_to(5, 8.25);
  cr->line_to(7, 10.25);
  cr->line_to(11, 5.75);
  cr->stroke();
}

// Two ticks side by side, the second one's short stroke hidden behind the first.
void doubleTick(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->move_to(0.75, 8.5);
  cr->line_to(4, 11.75);
  cr->line_to(10.5, 4.25);
  cr->stroke();
  cr->move_to(7.5, 11);
  cr->line_to(8.25, 11.75);
  cr->line_to(14.75, 4.25);
  cr->stroke();
}

// A gift card: a card crossed by a ribbon, with a bow where the ribbon meets its top edge.
void giftCard(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->rectangle(1.75, 4.25, 12.5, 9);
  cr->stroke();
  cr->move_to(5.5, 4.25);
  cr->line_to(5.5, 13.25);
  cr->move_to(1.75, 9);
  cr->line_to(14.25, 9);
  cr->stroke();
  cr->move_to(5.5, 4.25);
  cr->curve_to(4.5, 1.25, 2, 2, 3.5, 4.25);
  cr->move_to(5.5, 4.25);
  cr->curve_to(6.5, 1.25, 9, 2, 7.5, 4.25);
  cr->stroke();
}

// A clock with a padlock over its lower right: what is closed for good at a time.
void clockLock(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->arc(6.5, 6.5, 5.25, M_PI * 0.5, M_PI * 2);
  cr->stroke();
  cr->move_to(6.5, 3.75);
  cr->line_to(6.5, 6.5);
  cr->line_to(8.5, 7.5);
  cr->stroke();
  cr->rectangle(9.25, 10.75, 6, 4.5);
  cr->fill();
  cr->arc_negative(12.25, 10.75, 1.75, 0, M_PI);
  cr->stroke();
}

// A party popper: a cone with streamers and confetti bursting from its mouth.
void celebration(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->move_to(1.75, 14.25);
  cr->line_to(4.75, 6.25);
  cr->line_to(9.75, 11.25);
  cr->close_path();
  cr->stroke();
  cr->move_to(7.25, 6.25);
  cr->curve_to(8.5, 4.75, 7.25, 3.25, 8.75, 1.75);
  cr->move_to(9.75, 8.75);
  cr->curve_to(11.25, 7.5, 12.75, 8.75, 14.25, 7.25);
  cr->stroke();
  for (const auto& [x, y] : {std::pair{12.0, 2.5}, std::pair{14.25, 4.5}, std::pair{11.0, 5.0}}) {
    cr->arc(x, y, 0.9, 0, 2 * M_PI);
    cr->fill();
  }
}

// An exclamation mark in a ring.
void errorOutline(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->arc(8, 8, 6.5, 0, 2 * M_PI);
  cr->stroke();
  cr->move_to(8, 4.5);
  cr->line_to(8, 8.75);
  cr->stroke();
  cr->arc(8, 11.25, 0.9, 0, 2 * M_PI);
  cr->fill();
}

const std::vector<std::pair<const char*, Drawing>>& drawings() {
  static const std::vector<std::pair<const char*, Drawing>> icons = {
      {kBanknotes, banknotes}, {kCreditCard, creditCard}, {kCart, cart},
      {kTicket, ticket},       {kGift, gift},             {kWallet, wallet},
      {kPhoneTick, phoneTick}, {kBed, bed},               {kQrCode, qrCode},
      {kPriceTag, priceTag},   {kShelf, shelf},           {kFlame, flame},
      {kTickCircle, tickCircle}, {kDoubleTick, doubleTick}, {kGiftCard, giftCard},
      {kClockLock, clockLock}, {kCelebration, celebration}, {kErrorOutline, errorOutline}};
  return icons;
}

Cairo::RefPtr<Cairo::ImageSurface> paint(const Drawing& draw, int size,
                                         Color ink = AppColors::textPrimary) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, size, size);
  {
    auto cr = Cairo::Context::create(surface);
    cr->scale(size / 16.0, size / 16.0);
    cr->set_source_rgba(ink.red() / 255.0, ink.green() / 255.0, ink.blue() / 255.0, 1);
    cr->set_line_width(1.5);
    cr->set_line_join(Cairo::LINE_JOIN_ROUND);
    cr->set_line_cap(Cairo::LINE_CAP_ROUND);
    draw(cr);
  }
  surface->flush();
  return surface;
}

Glib::RefPtr<Gdk::Pixbuf> render(const Drawing& draw, int size,
                                 Color ink = AppColors::textPrimary) {
  return Gdk::Pixbuf::create(paint(draw, size, ink), 0, 0, size, size);
}

}  // namespace

std::string themeFile(const std::string& name, int size) {
  return std::to_string(size) + "x" + std::to_string(size) + "/actions/" + name + ".png";
}

std::vector<std::string> names() {
  std::vector<std::string> all;
  for (const auto& [name, draw] : drawings()) all.emplace_back(name);
  return all;
}

bool writeThemeFile(const std::string& name, int size, const std::string& path) {
  for (const auto& [ours, draw] : drawings()) {
    if (name != ours) continue;
    return cairo_surface_write_to_png(paint(draw, size)->cobj(), path.c_str()) ==
           CAIRO_STATUS_SUCCESS;
  }
  return false;
}

Glib::RefPtr<Gdk::Pixbuf> drawn(const std::string& name, int size) {
  for (const auto& [ours, draw] : drawings()) {
    if (name == ours) return render(draw, size);
  }
  return {};
}

void install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  morvane_app_icons_register_resource();
  gtk_icon_theme_add_resource_path(gtk_icon_theme_get_default(), kThemeResourcePath);
}

void show(Gtk::Image& image, const std::string& name, int pixelSize, Color color) {
  for (const auto& [ours, draw] : drawings()) {
    if (name == ours) {
      image.set(render(draw, pixelSize, color));
      return;
    }
  }
  image.set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  image.set_pixel_size(pixelSize);
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("image { color: " + color.css() + "; }");
  image.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

}  // namespace morvane::AppIcons
