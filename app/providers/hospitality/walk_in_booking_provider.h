// The walk-in booking: the form behind the walk-in screen (dates, room, guest, party), the rooms
// that may be offered, the rate, and the booking itself, written on this terminal and pushed by
// the sync.
//
// Method of a booking: the room is read again inside the transaction that writes, and the booking
// is refused unless the room is still "available" or "dirty" with no open work order; the stay and
// the room's new guest land together or not at all. So a room taken on another terminal (or by a
// pull) between the choice and the tap is never booked twice.
#ifndef MORVANE_APP_PROVIDERS_HOSPITALITY_WALK_IN_BOOKING_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_HOSPITALITY_WALK_IN_BOOKING_PROVIDER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/core/date_time.h"
#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "database/tables/room_types.h"
#include "database/tables/rooms.h"

namespace morvane {

class AppDatabase;

// The arguments of WalkInBookingState::copyWith: each given field replaces the state's;
// `clearRoom` and `clearError` empty the selection and the error whatever else is given.
struct WalkInBookingChanges {
  std::optional<DateTime> checkInDate;
  std::optional<DateTime> checkOutDate;
  std::optional<std::string> selectedRoomId;
  std::optional<std::string> guestName;
  std::optional<std::string> guestPhone;
  std::optional<std::string> guestEmail;
  std::optional<int> adults;
  std::optional<int> children;
  std::optional<std::string> notes;
  std::optional<bool> isSubmitting;
  std::optional<std::string> error;
  std::optional<std::string> successReservationId;
  bool clearRoom = false;
  bool clearError = false;
};

struct WalkInBookingState {
  DateTime checkInDate;
  DateTime checkOutDate;
  std::optional<std::string> selectedRoomId;
  std::string guestName;
  std::string guestPhone;
  std::string guestEmail;
  int adults = 1;
  int children = 0;
  std::string notes;
  bool isSubmitting = false;
  std::optional<std::string> error;
  std::optional<std::string> successReservationId;

  // A fresh form: check-in at `now`, check-out 24 hours later, nothing chosen or typed.
  static WalkInBookingState startingAt(DateTime now);
  // Local calendar days from the check-in date to the check-out date, 1 to 365.
  std::int64_t nights() const;
  WalkInBookingState copyWith(WalkInBookingChanges changes) const;
  bool operator==(const WalkInBookingState&) const = default;
};

// A room that may be offered to a walk-in.
struct AvailableRoom {
  Room room;
  std::optional<RoomType> roomType;  // its type when it has one and that type is active
  bool hasMaintenance = false;       // a work order of the room is "open" or "in_progress"
};

class WalkInBookingNotifier : public StateNotifier<WalkInBookingState> {
 public:
  WalkInBookingNotifier(std::shared_ptr<AppDatabase> db, Clock& clock);
  ~WalkInBookingNotifier() override;

  // Starts the form afresh (check-in now): the screen does so each time it opens.
  void reset();
  // Only a check-out strictly after the check-in takes: both dates, and the room is dropped.
  void setDates(DateTime checkIn, DateTime checkOut);
  void selectRoom(std::string roomId);
  void updateAdults(int adults);      // 1 to 10
  void updateChildren(int children);  // 0 to 10
  // As typed, untrimmed.
  void updateGuestName(std::string text);
  void updateGuestPhone(std::string text);
  void updateGuestEmail(std::string text);
  void updateNotes(std::string text);

  // The rooms "available" or "dirty", by name, each with its active type and whether it is under
  // maintenance; read in one transaction.
  Task<std::vector<AvailableRoom>> getAvailableRooms();
  // The selected room's nightly rate; 0 without a room, for a room gone, or with no rate at all.
  Task<double> getSelectedRoomRate();
  // Writes the stay and marks its room occupied; false with the state's error when it did not.
  Task<bool> createBooking();

 private:
  std::shared_ptr<AppDatabase> db_;
  Clock& clock_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// One for the life of the container.
extern const Provider<WalkInBookingNotifier> walkInBookingProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_HOSPITALITY_WALK_IN_BOOKING_PROVIDER_H_
