/*
 * Holds the walk-in form as a single state value and turns it into a stay. Each setter copies the
 * state with a few fields changed and publishes the copy, while room and rate queries read the
 * database without touching the form. createBooking works from a snapshot of the form, checks and
 * writes in one transaction, then publishes either an error or the new reservation id. Because it
 * suspends while the database works, it shares an alive flag with the destructor and consults it
 * before touching the notifier again.
 */
#include "app/providers/hospitality/walk_in_booking_provider.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <utility>
#include <variant>

#include "app/core/error_text.h"
#include "app/database/app_database.h"
#include "app/database/daos/hotel_dao.h"
#include "app/database/daos/maintenance_dao.h"
#include "app/database/daos/reservation_dao.h"
#include "app/models/walk_in_pricing.h"
#include "app/providers/platform/clock_provider.h"
#include "app/utils/uuid.h"
#include "database/tables/hotel_reservations.h"

namespace morvane {
namespace {

// Both positions are inclusive, hence the + 1: "  Ann " has first 2 and last 4, so three
// characters are kept. Text of blanks alone gives "", which createBooking treats as a missing
// name.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::optional<std::string> unlessEmpty(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// The rate of a room read on `c`: its own, else its type's (active or not), else 0.
double rateOf(AppDatabase& db, Connection& c, const Room& room) {
  std::optional<double> typeRate;
  // The type is looked up only when the room has no positive rate of its own. A missing type
  // leaves typeRate empty, and nightlyRateOf settles the result.
  if (room.dailyRate <= 0 && room.roomTypeId) {
    if (const auto type = db.hotelDao().getRoomType(c, *room.roomTypeId)) typeRate = type->baseRate;
  }
  return WalkInPricing::nightlyRateOf(room.dailyRate, typeRate);
}

// Shared by the list of rooms and by the booking's own check, so the two cannot disagree about
// which statuses qualify.
bool offerable(const std::string& status) { return status == "available" || status == "dirty"; }

// What the booking's transaction found: the new stay's id, or why nothing was written.
using BookingResult = std::variant<std::string, std::string>;  // index 0: id; 1: refusal text

}  // namespace

WalkInBookingState WalkInBookingState::startingAt(DateTime now) {
  WalkInBookingState state;
  state.checkInDate = now;
  state.checkOutDate = now.plusMicroseconds(DateTime::kMicrosecondsPerDay);
  return state;
}

std::int64_t WalkInBookingState::nights() const {
  return WalkInPricing::nightsBetween(checkInDate, checkOutDate);
}

// An absent field means "keep", so it cannot also mean "make empty"; that is what the two clear
// flags are for. They are applied last and therefore win over a room or error given in the same
// call.
WalkInBookingState WalkInBookingState::copyWith(WalkInBookingChanges changes) const {
  WalkInBookingState next = *this;
  if (changes.checkInDate) next.checkInDate = *changes.checkInDate;
  if (changes.checkOutDate) next.checkOutDate = *changes.checkOutDate;
  if (changes.selectedRoomId) next.selectedRoomId = std::move(changes.selectedRoomId);
  if (changes.guestName) next.guestName = std::move(*changes.guestName);
  if (changes.guestPhone) next.guestPhone = std::move(*changes.guestPhone);
  if (changes.guestEmail) next.guestEmail = std::move(*changes.guestEmail);
  if (changes.adults) next.adults = *changes.adults;
  if (changes.children) next.children = *changes.children;
  if (changes.notes) next.notes = std::move(*changes.notes);
  if (changes.isSubmitting) next.isSubmitting = *changes.isSubmitting;
  if (changes.error) next.error = std::move(changes.error);
  if (changes.successReservationId) {
    next.successReservationId = std::move(changes.successReservationId);
  }
  if (changes.clearRoom) next.selectedRoomId.reset();
  if (changes.clearError) next.error.reset();
  return next;
}

// The clock is kept as a bare reference because reset() reads it again, so it must outlive the
// notifier.
WalkInBookingNotifier::WalkInBookingNotifier(std::shared_ptr<AppDatabase> db, Clock& clock)
    : StateNotifier<WalkInBookingState>(
          WalkInBookingState::startingAt(DateTime::fromTimePoint(clock.now()))),
      db_(std::move(db)),
      clock_(clock) {}

// A running createBooking holds its own share of this flag, so it can still read it after the
// notifier is gone.
WalkInBookingNotifier::~WalkInBookingNotifier() { *alive_ = false; }

void WalkInBookingNotifier::reset() {
  setState(WalkInBookingState::startingAt(DateTime::fromTimePoint(clock_.now())));
}

void WalkInBookingNotifier::setDates(DateTime checkIn, DateTime checkOut) {
  // Equal or reversed dates are ignored without an error, and the chosen room then stays selected.
  if (!checkOut.isAfter(checkIn)) return;
  setState(state().copyWith({.checkInDate = checkIn, .checkOutDate = checkOut, .clearRoom = true}));
}

void WalkInBookingNotifier::selectRoom(std::string roomId) {
  // Choosing a room also removes an earlier message, such as the one createBooking sets when no
  // room was selected.
  setState(state().copyWith({.selectedRoomId = std::move(roomId), .clearError = true}));
}

void WalkInBookingNotifier::updateAdults(int adults) {
  // A value out of range is pulled to the nearest bound, not refused: 0 becomes 1 and 12 becomes
  // 10.
  setState(state().copyWith({.adults = std::clamp(adults, 1, 10)}));
}

void WalkInBookingNotifier::updateChildren(int children) {
  setState(state().copyWith({.children = std::clamp(children, 0, 10)}));
}

void WalkInBookingNotifier::updateGuestName(std::string text) {
  setState(state().copyWith({.guestName = std::move(text)}));
}
void WalkInBookingNotifier::updateGuestPhone(std::string text) {
  setState(state().copyWith({.guestPhone = std::move(text)}));
}
void WalkInBookingNotifier::updateGuestEmail(std::string text) {
  setState(state().copyWith({.guestEmail = std::move(text)}));
}
void WalkInBookingNotifier::updateNotes(std::string text) {
  setState(state().copyWith({.notes = std::move(text)}));
}

Task<std::vector<AvailableRoom>> WalkInBookingNotifier::getAvailableRooms() {
  // One read of the rooms, the active types and the rooms under maintenance, not one query per
  // room.
  return db_->transaction([db = db_.get()](Connection& c) {
    std::map<std::string, RoomType> types;
    for (RoomType& type : db->hotelDao().getActiveRoomTypes(c)) {
      // The map entry builds its key before its value, so the id is copied before the type is
      // moved from.
      types.emplace(type.id, std::move(type));
    }
    const std::set<std::string> underMaintenance = MaintenanceDao::roomsWithOpenWorkOrders(c);
    std::vector<AvailableRoom> offered;
    for (Room& room : db->hotelDao().getAllRooms(c)) {
      if (!offerable(room.status)) continue;
      AvailableRoom entry;
      if (room.roomTypeId) {
        const auto type = types.find(*room.roomTypeId);
        // A room whose type is not active is still offered, only without a roomType. Its rate may
        // still come from that type, since rateOf looks the type up by id.
        if (type != types.end()) entry.roomType = type->second;
      }
      // A room under maintenance stays in the list with this flag set, although createBooking
      // would refuse it. The id must be read before the room is moved on the next line.
      entry.hasMaintenance = underMaintenance.count(room.id) != 0;
      entry.room = std::move(room);
      offered.push_back(std::move(entry));
    }
    return offered;
  });
}

Task<double> WalkInBookingNotifier::getSelectedRoomRate() {
  // The id is copied out before the read starts, so a room selected meanwhile does not change
  // which rate is returned. Nothing of the notifier is used after the await.
  const std::optional<std::string> roomId = state().selectedRoomId;
  if (!roomId) co_return 0.0;
  auto reading = db_->run([db = db_.get(), id = *roomId](Connection& c) {
    const std::optional<Room> room = db->hotelDao().getRoom(c, id);
    return room ? rateOf(*db, c, *room) : 0.0;
  });
  const double rate = co_await std::move(reading);
  co_return rate;
}

Task<bool> WalkInBookingNotifier::createBooking() {
  // A copy, so edits made while the transaction runs do not alter the booking being written.
  const WalkInBookingState form = state();
  if (!form.selectedRoomId) {
    setState(state().copyWith({.error = std::string("Please select a room")}));
    co_return false;
  }
  const std::string guestName = trimmed(form.guestName);
  if (guestName.empty()) {
    setState(state().copyWith({.error = std::string("Guest name is required")}));
    co_return false;
  }
  // Taken before the first suspension, because after it the notifier and its alive_ member may no
  // longer exist.
  const std::shared_ptr<bool> alive = alive_;
  setState(state().copyWith({.isSubmitting = true, .clearError = true}));
  // Made ahead of the transaction so the stay, the room's currentReservationId and the returned
  // result all carry the same id.
  const std::string reservationId = newUuidV4();
  std::optional<BookingResult> result;
  try {
    auto booking = db_->transaction([db = db_.get(), form, guestName,
                                     reservationId](Connection& c) -> BookingResult {
      const std::optional<Room> room = db->hotelDao().getRoom(c, *form.selectedRoomId);
      // Both alternatives of the result are strings, so the index, not the type, tells an id from
      // a refusal. The refusals return before the first write.
      if (!room) return BookingResult(std::in_place_index<1>, "Room not found");
      if (!offerable(room->status) || MaintenanceDao::hasOpenWorkOrder(c, room->id)) {
        return BookingResult(std::in_place_index<1>, room->name + " is no longer available");
      }
      // Read again with the room, so the stay is priced at the rate in force when it is written,
      // not at one shown earlier. The total is the rate times the nights: 80 for 3 nights gives
      // 240.
      const double rate = rateOf(*db, c, *room);
      HotelReservationsCompanion::InsertOptions options;
      options.roomId = room->id;
      options.roomName = room->name;
      // Only the guest's name is trimmed; phone, email and notes are stored as typed, and become
      // null when empty.
      options.guestPhone = unlessEmpty(form.guestPhone);
      options.guestEmail = unlessEmpty(form.guestEmail);
      options.status = "checked_in";
      options.nightlyRate = rate;
      options.totalAmount = rate * static_cast<double>(form.nights());
      options.adultCount = std::int64_t{form.adults};
      options.childCount = std::int64_t{form.children};
      options.notes = unlessEmpty(form.notes);
      options.source = "walk_in";
      options.syncStatus = "pending";
      db->reservationDao().insertReservation(
          c, HotelReservationsCompanion::insert(reservationId, room->businessId, guestName,
                                                form.checkInDate, form.checkOutDate,
                                                std::move(options)));
      // The room receives the same guest, dates and reservation id as the stay, so the two rows
      // refer to each other. Both writes must stay on this connection to belong to one
      // transaction.
      db->hotelDao().upsertRoom(c, RoomsCompanion{.id = room->id,
                                                  .status = "occupied",
                                                  .guestName = guestName,
                                                  .currentReservationId = reservationId,
                                                  .checkInDate = form.checkInDate,
                                                  .checkOutDate = form.checkOutDate});
      return BookingResult(std::in_place_index<0>, reservationId);
    });
    result = co_await std::move(booking);
  } catch (...) {
    // A thrown failure takes the same form as a refusal, so the code below has one path that ends
    // the submission and shows the text.
    result = BookingResult(std::in_place_index<1>, errorText(std::current_exception()));
  }
  // With the notifier gone no state may be set, but the caller still learns from the local result
  // whether the stay was written.
  if (!*alive) co_return result->index() == 0;
  if (result->index() == 1) {
    setState(state().copyWith({.isSubmitting = false, .error = std::get<1>(*result)}));
    co_return false;
  }
  // Starts from the current state, not from the snapshot, so text typed during the write is kept.
  setState(state().copyWith({.isSubmitting = false, .successReservationId = std::get<0>(*result)}));
  co_return true;
}

const Provider<WalkInBookingNotifier> walkInBookingProvider(
    "walkInBookingProvider", [](Ref& ref) {
      return std::make_shared<WalkInBookingNotifier>(ref.read(databaseProvider),
                                                     *ref.read(clockProvider));
    });

}  // namespace morvane
