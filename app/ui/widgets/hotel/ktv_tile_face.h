// The face of a KTV room's tile, painted by one widget: the card and its border, the name and the
// status chip, the tier, for a running session the clock in its glow, the projection, the food and
// drink and the guests, for a free room its hourly rate.
//
// One widget, because sixty running tiles each repaint their clock every second and their glow at
// every frame: as boxes, labels, images and a glow faded as a group, every repaint went through a
// dozen widgets' styles and an offscreen copy per tile, and took longer than the 2 ms a tick may.
// Now a tick paints each clock's rectangle only, in two plain fills and the digits, and a pulse
// frame paints each glow.
//
// The layout is the boxes' that it replaces: the card's border and 10 px of padding; rows 6 apart
// (the name and chip, the tier, the session, the rate), the session's lines 4 apart; a part that
// is not shown keeps its gap, so a tile keeps its shape as its parts come and go.
#ifndef MORVANE_APP_UI_WIDGETS_HOTEL_KTV_TILE_FACE_H_
#define MORVANE_APP_UI_WIDGETS_HOTEL_KTV_TILE_FACE_H_

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

namespace morvane {

// What a tile shows; a part without a text is not shown.
struct KtvTileTexts {
  std::string name;
  std::string status;  // the chip's colour, icon and label, and the card's border
  std::optional<std::string> tier;
  bool session = false;  // the glow and its clock, and the lines under them
  std::string clock;
  std::optional<std::string> projected;
  std::optional<std::string> fb;
  std::optional<std::string> guests;
  std::optional<std::string> rate;

  // What a screen reader reads for the tile, the clock to the minute.
  std::string spoken() const;
  friend bool operator==(const KtvTileTexts&, const KtvTileTexts&) = default;
};

class KtvTileFace : public Gtk::DrawingArea {
 public:
  KtvTileFace();
  ~KtvTileFace() override;

  const KtvTileTexts& texts() const { return texts_; }
  // All of it new: measured and laid out again.
  void setTexts(KtvTileTexts texts);
  // The clock's or the projection's next text: painted again in its place while only its digits
  // change (its width is measured at the widest digit); laid out again when its shape changes
  // ("59:59" to "1:00:00", a projection gaining a digit).
  void setClock(const std::string& text);
  void setProjected(const std::string& text);
  // The glow's strength, 0 to 1; only the glow is painted again.
  void setGlow(double strength);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_style_updated() override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;

 private:
  struct Metrics;
  struct Places;

  const Metrics& metrics() const;
  Places places() const;
  // Repaints `text`'s place after a new text, or lays the tile out again when its shape changed.
  void steadyChange(std::string& current, const std::string& text, bool clock);

  void paintCard(const Cairo::RefPtr<Cairo::Context>& cr, const Gdk::Rectangle& clip) const;
  void paintTop(const Cairo::RefPtr<Cairo::Context>& cr, const Places& at) const;
  void paintSession(const Cairo::RefPtr<Cairo::Context>& cr, const Places& at,
                    const Gdk::Rectangle& clip) const;

  KtvTileTexts texts_;
  double glow_ = 1.0;
  mutable std::unique_ptr<Metrics> metrics_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_HOTEL_KTV_TILE_FACE_H_
