// One day of the week's timetable: the day's class cards, one under the other, painted by one
// widget. A busy week holds hundreds of classes; a widget tree per card made the timetable miss
// its frame, while painting only the cards in view costs the same for 20 classes or 300.
//
// A card reads like the rest of the reception: the class name in the gym's accent, its start
// time, the instructor when there is one, and "<enrolled>/<capacity>" in amber once the class is
// full, grey before. Fonts, colours, padding and border come from the style classes the cards
// would wear as widgets ("gym-card", "gym-accent", "desk-small", "mono", ...).
//
// A press and release on the same card chooses it; a full class can be chosen too (the server
// decides). By keyboard the day takes the focus (Tab, or the arrow keys from the next day):
// Up/Down/Home/End move between its cards, Enter or Space chooses the one ringed.
#ifndef MORVANE_APP_UI_WIDGETS_GYM_TIMETABLE_DAY_H_
#define MORVANE_APP_UI_WIDGETS_GYM_TIMETABLE_DAY_H_

#include <gtkmm.h>

#include <array>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/providers/gym/gym_data.h"

namespace morvane {

class TimetableDay : public Gtk::DrawingArea {
 public:
  static constexpr int kCardGap = 6;

  // What a card shows, as painted.
  struct Card {
    std::string id;  // the class's "id" as text
    std::string name;
    std::string time;
    std::string instructor;  // empty: no instructor line
    std::string count;       // "<enrolled>/<capacity>"
    bool full = false;       // the count in amber
    nlohmann::json schedule;
    int y = 0;  // the card's top, in the widget's coordinates
    int height = 0;
  };

  // `classes` in the order shown.
  TimetableDay(GymRecords classes, std::function<void(const nlohmann::json&)> onTap);

  const std::vector<Card>& cards() const {
    ensureMeasured();
    return cards_;
  }
  // Where the card of the class `id` is drawn, in the widget's coordinates.
  std::optional<Gdk::Rectangle> cardArea(const std::string& id) const;
  // The card under (x, y), or -1: the one test of what a press lands on.
  int cardAt(double x, double y) const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_style_updated() override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_motion_notify_event(GdkEventMotion* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_focus_in_event(GdkEventFocus* event) override;
  bool on_focus_out_event(GdkEventFocus* event) override;

 private:
  // The lines a card may have, each with its own font and colour.
  enum Line { kName, kTime, kInstructor, kCountOpen, kCountFull, kLineKinds };
  struct LineLook {
    Glib::RefPtr<Pango::Layout> layout;  // reused for every card, text set as it is painted
    Gdk::RGBA colour;
    int height = 0;
  };

  // Reads the looks from the style classes and places the cards again; true when the cards' sizes
  // changed. Done when the size or the cards are first asked for, in the window that styles them.
  bool measure();
  void ensureMeasured() const;
  void placeCards();
  // The first card whose bottom lies below `y` (the count when none does).
  int firstReaching(double y) const;
  void paintCard(const Cairo::RefPtr<Cairo::Context>& cr, int index, int width);
  void choose(int index);
  void setHovered(int index);
  void setFocused(int index);
  void scrollToFocused();
  void redrawCard(int index);

  std::vector<Card> cards_;
  std::function<void(const nlohmann::json&)> onTap_;
  std::array<LineLook, kLineKinds> looks_;
  Gtk::Border padding_;
  Gtk::Border border_;
  bool measured_ = false;
  int spacing_ = 2;  // between the lines of a card
  int height_ = 0;   // of all cards
  int hovered_ = -1;
  int pressed_ = -1;
  int focused_ = -1;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_GYM_TIMETABLE_DAY_H_
