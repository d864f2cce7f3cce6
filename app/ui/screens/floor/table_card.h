// One table on the floor: its icon and dot in the status colour, its name, and below it the status
// with the seats, or for an occupied table "Occupied", the seats and the time since its order
// started.
//
// Names: "table-card-<id>" (the card, a button), "table-name-<id>", "table-status-<id>",
// "table-age-<id>".
#ifndef MORVANE_APP_UI_SCREENS_FLOOR_TABLE_CARD_H_
#define MORVANE_APP_UI_SCREENS_FLOOR_TABLE_CARD_H_

#include <gtkmm.h>

#include <functional>

#include "app/core/clock.h"
#include "database/tables/assets.h"

namespace morvane {

class TableCard : public Gtk::Button {
 public:
  using OnTap = std::function<void(const Asset& table, bool longPress)>;

  TableCard(const Asset& table, Clock::TimePoint now, OnTap onTap);

  // Shows the row as it is now; the id stays the card's.
  void update(const Asset& table, Clock::TimePoint now);
  const Asset& table() const { return table_; }

 private:
  Asset table_;
  bool shown_ = false;
  OnTap onTap_;
  Glib::RefPtr<Gtk::GestureLongPress> longPress_;
  bool pressedLong_ = false;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Overlay iconArea_;
  Gtk::Image icon_;
  Gtk::Box dot_;
  Gtk::Label name_;
  Gtk::Box statusRow_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Label status_;
  Gtk::Label age_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_FLOOR_TABLE_CARD_H_
