// What the front desk may do with one room, by its status: book a walk-in into a free room, check
// a guest out or order room service for an occupied one, mark a dirty room clean, put an
// out-of-order room back into service. While an action runs the buttons give way to a spinner; it
// closes the sheet when it changed the room, and leaves it open with the reason when it did not.
//
// Names: "room-sheet", "room-sheet-icon", "room-sheet-name", "room-sheet-status",
// "room-sheet-close", "room-sheet-spinner", "room-sheet-no-actions", and the actions
// "room-action-walk-in", "room-action-room-service", "room-action-check-out",
// "room-action-mark-clean", "room-action-mark-available".
#ifndef MORVANE_APP_UI_WIDGETS_HOTEL_ROOM_ACTION_SHEET_H_
#define MORVANE_APP_UI_WIDGETS_HOTEL_ROOM_ACTION_SHEET_H_

#include <gtkmm.h>

#include "app/core/task.h"
#include "app/providers/hospitality/room_map.h"
#include "app/ui/router/screen_context.h"

namespace morvane {

// Opens the sheet over the screen of `anchor`; completes when it closes.
Task<void> showRoomActionSheet(Gtk::Widget& anchor, ScreenContext context, RoomMap room);

class RoomActionSheet : public Gtk::Box {
 public:
  static constexpr double kMaxHeight = 0.45;

  RoomActionSheet(ScreenContext context, RoomMap room);

  bool busy() const { return busy_; }
  // What a tap on the action's button does.
  void act(RoomAction action);

 private:
  Gtk::Widget& header();
  Gtk::Widget& actions();
  void setBusy(bool busy);
  void leaveFor(const char* location);
  Task<void> run(RoomAction action, std::string successText);
  // Check-out, after staff heard of the guest's room charges the server has not confirmed.
  Task<void> checkOut();

  ScreenContext context_;
  RoomMap room_;
  bool busy_ = false;
  Gtk::Stack area_;
  Gtk::Spinner spinner_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_HOTEL_ROOM_ACTION_SHEET_H_
