/*
 * Paints one KTV tile by hand and answers GTK's size requests for it, both from the same
 * measurements. Texts come in through the setters; metrics() lays them out on first need and keeps
 * the result, places() turns it into positions at the current width, and on_draw() paints the
 * parts the clip touches. The kept measurements are the shared state: a change that can alter a
 * size drops them and queues a resize, while a clock or projection of the same shape, or a new
 * glow strength, only queues a small area to be painted again.
 */
#include "app/ui/widgets/hotel/ktv_tile_face.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/providers/hospitality/ktv_room_view.h"
#include "app/ui/widgets/common/painting.h"
#include "app/ui/widgets/common/shaped_glyphs.h"
#include "app/ui/widgets/hotel/ktv_style.h"
#include "app/utils/app_colors.h"

namespace morvane {
namespace {

constexpr int kPadding = 10;
constexpr int kBorder = 1;  // laid out as 1 px also where it is painted 1.5 px wide
constexpr double kCardRadius = 14;
constexpr int kRowSpacing = 6;
constexpr int kLineSpacing = 4;
constexpr int kIconSize = 16;
constexpr int kChipIconSize = 14;
constexpr int kChipPadX = 8, kChipPadY = 2, kChipSpacing = 4;
constexpr double kChipRadius = 8;
constexpr int kTierPadX = 6, kTierPadY = 1;
constexpr double kTierRadius = 6;
constexpr int kGlowPadX = 8, kGlowPadY = 4, kGlowSpacing = 6;
constexpr double kGlowRadius = 8;
// Multiplied by the strength from setGlow(): at 0.5 the glow is painted at 0.18 * 0.5 = 0.09.
constexpr double kGlowOpacity = 0.18;
constexpr int kGuestsSpacing = 4;
constexpr int kTopSpacing = 6;

// The text with every digit as '0': two texts of one shape take the same width at the widest digit.
std::string steadyShape(const std::string& text) {
  std::string shape = text;
  // "12:45" and "09:31" both become "00:00"; "1:00:00" becomes "0:00:00", a different shape, and
  // so asks for a new layout.
  std::replace_if(shape.begin(), shape.end(), [](char c) { return c >= '0' && c <= '9'; }, '0');
  return shape;
}

// The size is in pixels, not points. The family is not set here: metrics() starts from the style's
// font and replaces only size and weight.
struct Font {
  int px;
  Pango::Weight weight;
  Color color;
};

const Font kName{16, Pango::WEIGHT_BOLD, AppColors::textPrimary};
const Font kChip{12, Pango::WEIGHT_SEMIBOLD, AppColors::textPrimary};  // coloured by status
const Font kTier{11, Pango::WEIGHT_SEMIBOLD, kKtvPurple};
const Font kClock{22, Pango::WEIGHT_BOLD, kKtvBlue};
const Font kProjected{14, Pango::WEIGHT_SEMIBOLD, AppColors::textPrimary};
const Font kFb{13, Pango::WEIGHT_NORMAL, kKtvPurple};
const Font kMuted{13, Pango::WEIGHT_NORMAL, AppColors::textSecondary};
const Font kRate{14, Pango::WEIGHT_NORMAL, AppColors::textSecondary};

// A text laid out in its font, and its size.
struct ShownText {
  Glib::RefPtr<Pango::Layout> layout;
  int width = 0;
  int height = 0;
};

// x and y are the top left corner of the layout, not its baseline. A text outside the clip is
// skipped before Pango is asked for anything.
void paintText(const Cairo::RefPtr<Cairo::Context>& cr, const Gdk::Rectangle& clip,
               const ShownText& text, Color color, int x, int y) {
  if (!intersects(clip, x, y, text.width, text.height)) return;
  setSourceColor(cr, color);
  cr->move_to(x, y);
  text.layout->show_in_cairo_context(cr);
}

}  // namespace

std::string KtvTileTexts::spoken() const {
  std::string out = name + ", " + ktvRoomLook(status).label;
  if (tier) out += ", " + *tier;
  if (session) {
    // The clock to the minute: a screen reader does not need the seconds, and the tile does not
    // have to tell it of a change every second.
    const std::size_t seconds = clock.rfind(':');
    // "1:02:33" is read as "1:02"; a clock without a colon is read whole.
    out += ", " + (seconds == std::string::npos ? clock : clock.substr(0, seconds));
    // These three belong to a session: without one they are not read out even when set, just as
    // on_draw() does not paint them.
    for (const auto& line : {projected, fb, guests}) {
      if (line) out += ", " + *line;
    }
  }
  if (rate) out += ", " + *rate;
  return out;
}

// The texts laid out in their fonts, the sizes they give the rows, and the icons.
struct KtvTileFace::Metrics {
  using Text = ShownText;
  // The widths of the name and the guests are the uncut ones: the painters narrow the layouts
  // later but leave these numbers alone.
  Text name, chip, tier, clock, projected, fb, guests, rate;
  int ellipsis = 0;  // the narrowest a cut text becomes
  Color chipColor;
  // A surface may be null, and the painters test for it; its room is kept all the same, since the
  // sizes count the constants and not the surface.
  Cairo::RefPtr<Cairo::Surface> chipIcon, clockIcon, guestsIcon;
  Cairo::RefPtr<Cairo::Surface> glowMask;  // made at the first paint, on the window's side
  std::unique_ptr<ShapedGlyphs> clockGlyphs;
  char clockDigit = '0';  // the widest digit of each font
  char projectedDigit = '0';

  int topHeight() const { return std::max(name.height, chipHeight()); }
  // A label 50 px wide gives a chip of 16 + 14 + 4 + 50 = 84.
  int chipWidth() const { return kChipPadX * 2 + kChipIconSize + kChipSpacing + chip.width; }
  int chipHeight() const { return kChipPadY * 2 + std::max(kChipIconSize, chip.height); }
  int tierHeight(bool shown) const { return shown ? tier.height + kTierPadY * 2 : 0; }
  int glowWidth() const { return kGlowPadX * 2 + kIconSize + kGlowSpacing + clock.width; }
  int glowHeight() const { return kGlowPadY * 2 + std::max(kIconSize, clock.height); }
  int guestsHeight() const { return std::max(kIconSize, guests.height); }
};

// Where each part of the tile goes at its width.
struct KtvTileFace::Places {
  int x = 0;  // the content's left edge and width
  int width = 0;
  int top = 0, chipX = 0, nameWidth = 0;
  // The top of each row. Without a session the projected, fb and guests rows stay 0;
  // paintSession(), which reads them, is then not called.
  int tier = 0, glow = 0, projected = 0, fb = 0, guests = 0, rate = 0;
  Gdk::Rectangle clock, projectedText;
};

KtvTileFace::KtvTileFace() { set_name("ktv-face"); }

KtvTileFace::~KtvTileFace() = default;

void KtvTileFace::setTexts(KtvTileTexts texts) {
  // Equal texts are skipped only while the metrics stand; after a reset the call goes through and
  // queues a resize again.
  if (texts == texts_ && metrics_) return;
  texts_ = std::move(texts);
  metrics_.reset();
  queue_resize();
}

void KtvTileFace::setClock(const std::string& text) { steadyChange(texts_.clock, text, true); }

void KtvTileFace::setProjected(const std::string& text) {
  // A projection cannot be added this way: with none shown the text is dropped, and setTexts() has
  // to bring the first one.
  if (!texts_.projected) return;
  steadyChange(*texts_.projected, text, false);
}

// `current` is the field inside texts_, so the new text is in place on both paths. "1,250" to
// "1,310" keeps its shape and repaints one rectangle; "990" to "1,050" gains characters and goes
// through a full layout.
void KtvTileFace::steadyChange(std::string& current, const std::string& text, bool clock) {
  if (text == current) return;
  // Has to come before the assignment, which overwrites the old text.
  const bool sameShape = steadyShape(text) == steadyShape(current);
  current = text;
  // Without metrics there is no known place to repaint, so this case takes the resize path too.
  if (!metrics_ || !sameShape) {
    metrics_.reset();
    queue_resize();
    return;
  }
  // The clock is drawn from its glyphs; its layout only measures.
  if (!clock) metrics_->projected.layout->set_text(text);
  const Places at = places();
  // The rectangle is sized for the widest digit, so it covers the old digits as well as the new
  // and leaves no edge of a wide "00:00" around a narrow "11:11".
  const Gdk::Rectangle& area = clock ? at.clock : at.projectedText;
  queue_draw_area(area.get_x(), area.get_y(), area.get_width(), area.get_height());
}

void KtvTileFace::setGlow(double strength) {
  if (strength == glow_) return;
  glow_ = strength;
  // The strength is kept even when nothing is queued here; the next paint of a session reads it
  // from glow_.
  if (!texts_.session || !metrics_) return;
  const Places at = places();
  queue_draw_area(at.x, at.glow, metrics_->glowWidth(), metrics_->glowHeight());
}

// Fills a local object and stores it last, so metrics_ is either null or complete. The const_cast
// is needed because the size requests are const while create_pango_layout() is not. The reference
// returned is good only until the next reset of metrics_.
const KtvTileFace::Metrics& KtvTileFace::metrics() const {
  if (metrics_) return *metrics_;
  auto* self = const_cast<KtvTileFace*>(this);
  auto m = std::make_unique<Metrics>();
  const Pango::FontDescription base = self->get_style_context()->get_font();
  auto text = [self, &base](const std::string& shown, const Font& font, bool cut) {
    Metrics::Text out;
    Pango::FontDescription description = base;
    // Pango counts in 1/1024 of a pixel here: 16 px is 16384.
    description.set_absolute_size(font.px * PANGO_SCALE);
    description.set_weight(font.weight);
    out.layout = self->create_pango_layout(shown);
    out.layout->set_font_description(description);
    // Only allows a cut. None happens until a painter sets a width, so the size read below is that
    // of the whole text.
    if (cut) out.layout->set_ellipsize(Pango::ELLIPSIZE_END);
    out.layout->get_pixel_size(out.width, out.height);
    return out;
  };
  // The widest digit of a font, for a text whose digits keep changing.
  auto steady = [&text](const std::string& shown, const Font& font, char& widest) {
    int most = -1;
    for (char digit = '0'; digit <= '9'; ++digit) {
      const int width = text(std::string(1, digit), font, false).width;
      // Strictly wider, so among equals the first digit stays; in a font whose digits are all
      // equally wide that is '0'.
      if (width > most) {
        most = width;
        widest = digit;
      }
    }
    std::string measured = steadyShape(shown);
    // With '4' the widest, "12:35" is measured as "44:44". Only the width comes from that copy;
    // the layout and the height are those of the real text.
    std::replace(measured.begin(), measured.end(), '0', widest);
    Metrics::Text out = text(shown, font, false);
    out.width = shown.empty() ? 0 : text(measured, font, false).width;
    return out;
  };
  const KtvTileTexts& t = texts_;
  const KtvRoomLook look = ktvRoomLook(t.status);
  m->name = text(t.name, kName, true);
  m->chip = text(look.label, kChip, false);
  m->chipColor = look.color;
  m->tier = text(t.tier.value_or(""), kTier, false);
  m->clock = steady(t.clock, kClock, m->clockDigit);
  // Built from the clock's layout, so it has to follow the line that makes it.
  m->clockGlyphs = std::make_unique<ShapedGlyphs>(m->clock.layout, "0123456789:");
  m->projected = steady(t.projected.value_or(""), kProjected, m->projectedDigit);
  m->fb = text(t.fb.value_or(""), kFb, false);
  m->guests = text(t.guests.value_or(""), kMuted, true);
  m->rate = text(t.rate.value_or(""), kRate, false);
  // Measured in the name's font, the larger and bolder one, and used for the guests' line as well.
  m->ellipsis = text("…", kName, false).width;
  const int scale = self->get_scale_factor();
  m->chipIcon = symbolicIconSurface(look.icon, kChipIconSize, scale, look.color);
  m->clockIcon = symbolicIconSurface("alarm-symbolic", kIconSize, scale, kClock.color);
  m->guestsIcon =
      symbolicIconSurface("system-users-symbolic", kIconSize, scale, kMuted.color);
  metrics_ = std::move(m);
  return *metrics_;
}

KtvTileFace::Places KtvTileFace::places() const {
  const Metrics& m = metrics();
  const KtvTileTexts& t = texts_;
  Places at;
  at.x = kBorder + kPadding;
  // A tile 200 px wide has 200 - 2 * 11 = 178 px of content. With a chip of 84 the chip starts at
  // 11 + 178 - 84 = 105 and the name gets 178 - 84 - 6 = 88, ending 6 px before it.
  at.width = std::max(0, get_allocated_width() - 2 * at.x);
  at.top = kBorder + kPadding;
  at.chipX = at.x + at.width - m.chipWidth();
  at.nameWidth = std::max(0, at.width - m.chipWidth() - kTopSpacing);
  at.tier = at.top + m.topHeight() + kRowSpacing;
  int y = at.tier + m.tierHeight(t.tier.has_value()) + kRowSpacing;
  at.glow = y;
  if (t.session) {
    y += m.glowHeight() + kLineSpacing;
    at.projected = y;
    // The food and drink start 19 + 4 = 23 px below the top of a projection 19 px high, and 4 px
    // below that same top when there is none.
    y += (t.projected ? m.projected.height : 0) + kLineSpacing;
    at.fb = y;
    y += (t.fb ? m.fb.height : 0) + kLineSpacing;
    at.guests = y;
    y += t.guests ? m.guestsHeight() : 0;
  }
  at.rate = y + kRowSpacing;
  const int clockX = at.x + kGlowPadX + kIconSize + kGlowSpacing;
  // The clock is centred in the glow: 30 px high, it makes a glow of 38 and starts 4 px below its
  // top.
  at.clock = Gdk::Rectangle(clockX, at.glow + (m.glowHeight() - m.clock.height) / 2,
                            m.clock.width, m.clock.height);
  at.projectedText = Gdk::Rectangle(at.x, at.projected, m.projected.width, m.projected.height);
  return at;
}

// No line wraps, so neither size depends on the other, and the two for-width and for-height
// requests can ignore their argument.
Gtk::SizeRequestMode KtvTileFace::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void KtvTileFace::get_preferred_width_vfunc(int& minimum, int& natural) const {
  const Metrics& m = metrics();
  const KtvTileTexts& t = texts_;
  // The name and the guests give way; every other part is shown whole.
  int least = m.chipWidth() + kTopSpacing + m.ellipsis;
  // With a chip of 84, an ellipsis of 14 and a name of 120, least is 104 and most 210; if no other
  // row is wider, the tile asks for 126 and 232 with its edges.
  int most = m.chipWidth() + kTopSpacing + m.name.width;
  const auto both = [&least, &most](int width) {
    least = std::max(least, width);
    most = std::max(most, width);
  };
  if (t.tier) both(m.tier.width + kTierPadX * 2);
  if (t.session) {
    both(m.glowWidth());
    if (t.projected) both(m.projected.width);
    if (t.fb) both(m.fb.width);
    if (t.guests) {
      least = std::max(least, kIconSize + kGuestsSpacing + m.ellipsis);
      most = std::max(most, kIconSize + kGuestsSpacing + m.guests.width);
    }
  }
  if (t.rate) both(m.rate.width);
  minimum = least + 2 * (kBorder + kPadding);
  natural = most + 2 * (kBorder + kPadding);
}

void KtvTileFace::get_preferred_height_vfunc(int& minimum, int& natural) const {
  const Metrics& m = metrics();
  const Places at = places();
  // The allocated width may still be old or zero while GTK asks this, but at.rate is a sum of
  // heights alone, so the answer does not depend on it.
  minimum = natural = at.rate + (texts_.rate ? m.rate.height : 0) + kPadding + kBorder;
}

void KtvTileFace::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  get_preferred_height_vfunc(minimum, natural);
}

void KtvTileFace::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void KtvTileFace::on_style_updated() {
  Gtk::DrawingArea::on_style_updated();
  metrics_.reset();  // the font may have changed
  queue_resize();
}

bool KtvTileFace::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const Gdk::Rectangle clip = clipBounds(cr);
  // The card goes first because the rest is painted over it; on a tick it also wipes the old
  // digits within the clip.
  paintCard(cr, clip);
  const Places at = places();
  // The row counts as everything above the tier, so a tick, whose clip is the clock's rectangle
  // further down, skips the name and the chip.
  if (intersects(clip, 0, 0, get_allocated_width(), at.tier)) paintTop(cr, at);
  const Metrics& m = metrics();
  if (texts_.tier) {
    const int width = m.tier.width + kTierPadX * 2;
    const int height = m.tierHeight(true);
    if (intersects(clip, at.x, at.tier, width, height)) {
      fillRounded(cr, clip, at.x, at.tier, width, height, kTierRadius, kKtvPurple.withOpacity(0.15));
      paintText(cr, clip, m.tier, kTier.color, at.x + kTierPadX, at.tier + kTierPadY);
    }
  }
  if (texts_.session) paintSession(cr, at, clip);
  if (texts_.rate) paintText(cr, clip, m.rate, kRate.color, at.x, at.rate);
  return true;
}

void KtvTileFace::paintCard(const Cairo::RefPtr<Cairo::Context>& cr,
                            const Gdk::Rectangle& clip) const {
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  const bool occupied = ktvStatusClass(texts_.status) == "ktv-occupied";
  const double border = occupied ? 1.5 : 1.0;
  // Inside the border's inner edge: the card's colour is all there is to paint.
  if (insideStraightPart(clip, border, border, width - 2 * border, height - 2 * border,
                         kCardRadius)) {
    setSourceColor(cr, AppColors::surface);
    cr->rectangle(clip.get_x(), clip.get_y(), clip.get_width(), clip.get_height());
    cr->fill();
    return;
  }
  setSourceColor(cr, AppColors::surface);
  roundedRectangle(cr, 0, 0, width, height, kCardRadius);
  cr->fill();
  setSourceColor(cr, occupied ? kKtvBlue : AppColors::border);
  // Both outlines go into one path: under the even-odd rule the area inside both stays unpainted,
  // which leaves the ring between them. The inner radius is smaller by the border, 14 - 1.5 = 12.5
  // for an occupied room, so the ring keeps its width round the corners.
  roundedRectangle(cr, 0, 0, width, height, kCardRadius);
  roundedRectangle(cr, border, border, width - 2 * border, height - 2 * border,
                   kCardRadius - border);
  cr->set_fill_rule(Cairo::FILL_RULE_EVEN_ODD);
  cr->fill();
  // Back to Cairo's default, since the other painters go on with the same context.
  cr->set_fill_rule(Cairo::FILL_RULE_WINDING);
}

// The name, cut to the room the chip leaves it, and the chip.
void KtvTileFace::paintTop(const Cairo::RefPtr<Cairo::Context>& cr, const Places& at) const {
  const Metrics& m = metrics();
  const int row = m.topHeight();
  // Set at each paint and not in metrics(), because it follows the allocation. places() keeps it
  // from going below 0: Pango takes a negative width as no limit and would not cut the name.
  m.name.layout->set_width(at.nameWidth * PANGO_SCALE);
  setSourceColor(cr, kName.color);
  cr->move_to(at.x, at.top + (row - m.name.height) / 2);
  m.name.layout->show_in_cairo_context(cr);

  const int chipY = at.top + (row - m.chipHeight()) / 2;
  setSourceColor(cr, m.chipColor.withOpacity(0.15));
  roundedRectangle(cr, at.chipX, chipY, m.chipWidth(), m.chipHeight(), kChipRadius);
  cr->fill();
  if (m.chipIcon) {
    cr->set_source(m.chipIcon, at.chipX + kChipPadX,
                   chipY + (m.chipHeight() - kChipIconSize) / 2);
    cr->paint();
  }
  setSourceColor(cr, m.chipColor);
  cr->move_to(at.chipX + kChipPadX + kChipIconSize + kChipSpacing,
              chipY + (m.chipHeight() - m.chip.height) / 2);
  m.chip.layout->show_in_cairo_context(cr);
}

// The glow with its clock, the projection, the food and drink, the guests.
void KtvTileFace::paintSession(const Cairo::RefPtr<Cairo::Context>& cr, const Places& at,
                               const Gdk::Rectangle& clip) const {
  // Called for its effect: metrics_ has to be set before it is dereferenced below.
  metrics();
  Metrics& m = *metrics_;  // its glow's mask and icon are made at the first paint
  if (intersects(clip, at.x, at.glow, m.glowWidth(), m.glowHeight())) {
    // Painted at every frame of the pulse: the glow through a mask and the icon kept on the
    // window's side; a tick's clip lies inside the glow's straight part, a plain fill.
    const Color glow = kKtvBlue.withOpacity(kGlowOpacity * glow_);
    if (insideStraightPart(clip, at.x, at.glow, m.glowWidth(), m.glowHeight(), kGlowRadius)) {
      fillRounded(cr, clip, at.x, at.glow, m.glowWidth(), m.glowHeight(), kGlowRadius, glow);
    } else {
      // The mask has the glow's exact size, so it is kept in Metrics and goes with them when a
      // longer clock widens the glow.
      if (!m.glowMask) m.glowMask = roundedMask(cr, m.glowWidth(), m.glowHeight(), kGlowRadius);
      setSourceColor(cr, glow);
      cr->mask(m.glowMask, at.x, at.glow);
    }
    if (m.clockIcon && intersects(clip, at.x + kGlowPadX, at.glow, kIconSize, m.glowHeight())) {
      keepOnTarget(cr, m.clockIcon, kIconSize, kIconSize);
      cr->set_source(m.clockIcon, at.x + kGlowPadX, at.glow + (m.glowHeight() - kIconSize) / 2);
      cr->paint();
    }
    if (intersects(clip, at.clock.get_x(), at.clock.get_y(), at.clock.get_width(),
                   at.clock.get_height())) {
      setSourceColor(cr, kClock.color);
      if (!m.clockGlyphs->draw(cr, texts_.clock, at.clock.get_x(), at.clock.get_y())) {
        // The layout still holds the text it was measured with, as steadyChange() does not update
        // it for the clock, so it has to catch up before it is painted.
        m.clock.layout->set_text(texts_.clock);
        paintText(cr, clip, m.clock, kClock.color, at.clock.get_x(), at.clock.get_y());
      }
    }
  }
  if (texts_.projected) paintText(cr, clip, m.projected, kProjected.color, at.x, at.projected);
  if (texts_.fb) paintText(cr, clip, m.fb, kFb.color, at.x, at.fb);
  if (texts_.guests) {
    const int row = m.guestsHeight();
    if (m.guestsIcon) {
      cr->set_source(m.guestsIcon, at.x, at.guests + (row - kIconSize) / 2);
      cr->paint();
    }
    const int textX = at.x + kIconSize + kGuestsSpacing;
    // In a tile 200 px wide the text starts at 11 + 16 + 4 = 31 and may take 11 + 178 - 31 = 158
    // px before it is cut.
    m.guests.layout->set_width(std::max(0, at.x + at.width - textX) * PANGO_SCALE);
    // The clip is tested against the uncut width, which can only paint the line once too often,
    // not leave it out.
    paintText(cr, clip, m.guests, kMuted.color, textX, at.guests + (row - m.guests.height) / 2);
  }
}

}  // namespace morvane
