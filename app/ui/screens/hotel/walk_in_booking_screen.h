// Route "/hotel/walk-in": book a guest who walks in into a free room. The form starts afresh each
// time the screen opens: check-in now, one night, nothing chosen or typed. The rooms offered are
// read when the screen opens and after every change of dates; a room under maintenance is shown
// but cannot be chosen.
//
// Names: "walk-in-screen", "back-button", "walkin-check-in", "walkin-check-out" (the date fields,
// buttons) with "walkin-check-in-date", "walkin-check-out-date", "walkin-nights",
// "walkin-rooms-spinner", "walkin-rooms-error" with "walkin-rooms-retry", "walkin-no-rooms",
// "walkin-room-<id>" (tiles) with "walkin-room-status-<id>", "walkin-rate-summary" with
// "walkin-nightly-rate", "walkin-stay-nights", "walkin-stay-total", "walkin-guest-name",
// "walkin-phone", "walkin-email", "walkin-notes", "walkin-adults" / "walkin-children" (values)
// with "walkin-adults-less", "walkin-adults-more", "walkin-children-less", "walkin-children-more",
// "walkin-error-area" holding "walkin-error", "walkin-submit" with "walkin-submit-label".
#ifndef MORVANE_APP_UI_SCREENS_HOTEL_WALK_IN_BOOKING_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_HOTEL_WALK_IN_BOOKING_SCREEN_H_

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/providers/hospitality/walk_in_booking_provider.h"
#include "app/ui/router/screen_context.h"

namespace morvane {

class HintedTextView;

class WalkInBookingScreen : public Gtk::Box {
 public:
  explicit WalkInBookingScreen(ScreenContext context);

  bool loading() const { return loading_; }
  const std::vector<AvailableRoom>& rooms() const { return rooms_; }
  double keptRate() const { return keptRate_; }
  // The date fields' pickers, for the same choice as a tap on a field and a day picked.
  void pickCheckIn(DateTime day);
  void pickCheckOut(DateTime day);

 private:
  Gtk::Widget& buildDates();
  void buildGuestPart(Gtk::Box& column);
  Gtk::Widget& counter(const char* title, const std::string& name, Gtk::Label& value, int minimum,
                       bool adults);
  void showState();
  void showRooms();
  void updateSubmit();
  Task<void> loadRooms();
  Task<void> askCheckIn();
  Task<void> askCheckOut();
  Task<void> selectRoom(std::string roomId);
  Task<void> submit();

  ScreenContext context_;
  std::shared_ptr<WalkInBookingNotifier> booking_;
  Subscription bookingChanges_;
  std::vector<AvailableRoom> rooms_;
  bool loading_ = true;
  double keptRate_ = 0;
  std::uint64_t loadGeneration_ = 0;
  std::optional<std::string> shownSelection_;

  Gtk::Label checkIn_;
  Gtk::Label checkOut_;
  Gtk::Label nights_;
  Gtk::Stack roomArea_;
  Gtk::Spinner roomSpinner_;
  Gtk::Label roomError_;
  Gtk::Grid roomGrid_;
  // Kept in room of their own while hidden: a room chosen or a refusal moves no field below.
  Gtk::Box rateArea_;
  Gtk::Box rateSummary_{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Label nightlyRate_;
  Gtk::Label stayNights_;
  Gtk::Label stayTotal_;
  Gtk::Entry guestName_;
  Gtk::Entry phone_;
  Gtk::Entry email_;
  HintedTextView* notes_ = nullptr;
  Gtk::Label adults_;
  Gtk::Label children_;
  Gtk::Button* adultsLess_ = nullptr;
  Gtk::Button* adultsMore_ = nullptr;
  Gtk::Button* childrenLess_ = nullptr;
  Gtk::Button* childrenMore_ = nullptr;
  Gtk::Box errorArea_;
  Gtk::Box errorBox_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label error_;
  Gtk::Button submit_;
  Gtk::Spinner submitSpinner_;
  Gtk::Label submitLabel_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_HOTEL_WALK_IN_BOOKING_SCREEN_H_
