// The sheet of a tapped KTV room: the actions its status allows (start; end, add food and drink,
// extend; mark available), their inputs in small dialogs, and after an end the bill. It shows the
// room as it was when opened; each action that succeeds closes it. While an action runs the
// buttons give way to a spinner, so no second action can start.
//
// A session is never left without its End: a room this terminal runs a session in opens as "In
// Session" whatever the tile said (a server's list not reloaded since the start), and a room the
// server shows in session with no session here can be ended on the server from End. A start or
// such an end on a room this terminal does not store yet copies the server's rooms here, so its
// tile follows.
//
// The bill of an end opens over the screen's host when the end returns, whether or not the sheet
// is still shown then: closing it (or leaving the screen) while End waits never loses the bill.
// A server's session whose end got no usable answer is settled by reading the room again.
//
// A refusal or failure is said in the sheet itself, above its buttons ("ktv-sheet-note", amber for
// a step that cannot apply, red for a failure), so that no message hides a button; a success
// closes the sheet and is said at the foot of the screen.
//
// Names: "ktv-sheet" (the sheet), "ktv-sheet-close", "ktv-sheet-name", "ktv-sheet-status",
// "ktv-sheet-note", "ktv-sheet-spinner", "ktv-start", "ktv-end", "ktv-add-fb", "ktv-extend", "ktv-mark-available",
// "ktv-no-actions".
#ifndef MORVANE_APP_UI_WIDGETS_HOTEL_KTV_SESSION_SHEET_H_
#define MORVANE_APP_UI_WIDGETS_HOTEL_KTV_SESSION_SHEET_H_

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

#include "app/core/provider.h"
#include "app/core/task.h"
#include "app/providers/hospitality/ktv_room_view.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/picker_room.h"

namespace morvane {

class OverlayHost;
struct KtvSession;

class KtvSessionSheet : public Gtk::Box {
 public:
  static constexpr double kMaxHeight = 0.55;

  // `stored`: this terminal stores the room.
  KtvSessionSheet(ProviderContainer& container, KtvRoomView room, bool stored = true);

  // Opens the sheet for `room` over the screen holding `anchor`, once it has looked up what this
  // terminal holds of the room.
  static void open(Gtk::Widget& anchor, ProviderContainer& container, KtvRoomView room);
  static constexpr char kEndedOnServer[] = "Session ended on the server";
  static constexpr char kNotEndedOnServer[] =
      "Session not ended: the server did not confirm it. Try again when online";
  // No answer, and the room could not be read again: it may have ended there.
  static constexpr char kMaybeEndedOnServer[] =
      "No answer from the server: the session may have been ended there. Refresh the rooms to "
      "see it before trying again";

  bool busy() const { return busy_; }
  // Says `text` above the buttons until the next action starts: amber when `warning`, else red.
  void showNote(const std::string& text, bool warning);

 private:
  Gtk::Widget& header();
  Gtk::Button& addAction(const char* name, const char* label, const char* icon,
                         const char* cssClass, std::function<Task<void>(KtvSessionSheet*)> action);
  void setBusy(bool busy);

  // The frame of the actions on the room's running session: busy while `act` runs on it; "No
  // active session found" when this terminal has none, unless `heldHere` is given, which is then
  // set false for the caller to go on; on success the sheet closes, `success` is shown and `then`
  // runs over the screen.
  static Task<void> onRunningSession(KtvSessionSheet* self,
                                     std::function<Task<void>(KtvSession)> act,
                                     std::string success,
                                     std::function<void(OverlayHost&)> then = {},
                                     std::shared_ptr<bool> heldHere = {});
  // `opened`: the room of the press on the tile, which a cleaning room's sheet keeps clear of.
  static Task<void> openLooked(Gtk::Widget* anchor, AliveGuard anchorAlive,
                               ProviderContainer* container, KtvRoomView room, PickerRoom opened);
  static Task<void> startSession(KtvSessionSheet* self);
  static Task<void> endOnServer(KtvSessionSheet* self);
  static Task<void> extendSession(KtvSessionSheet* self);
  static Task<void> addFood(KtvSessionSheet* self);
  static Task<void> endSession(KtvSessionSheet* self);
  static Task<void> markAvailable(KtvSessionSheet* self);

  ProviderContainer& container_;
  KtvRoomView room_;
  bool stored_;
  bool busy_ = false;
  Gtk::Revealer noteArea_;
  Gtk::Label note_;
  Gtk::Stack actionArea_;
  Gtk::Box buttons_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Spinner spinner_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_HOTEL_KTV_SESSION_SHEET_H_
