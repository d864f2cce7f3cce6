// Charges to a checked-in guest's room: the guest chosen last, and the posting of a charge, to the
// server when online or into the queue the sync sends later.
#ifndef MORVANE_APP_PROVIDERS_HOSPITALITY_CHARGE_TO_ROOM_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_HOSPITALITY_CHARGE_TO_ROOM_PROVIDER_H_

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/services/hospitality/room_charge_order.h"
#include "app/services/hospitality/room_charge_review.h"
#include "database/tables/hotel_reservations.h"
#include "database/tables/pending_room_charges.h"

namespace morvane {

class AppDatabase;
class ApiClient;
class RejectionError;

// The arguments of ChargeToRoomState::copyWith. Every copy takes the given error and
// unconfirmed mark or clears them.
struct ChargeToRoomChanges {
  std::optional<std::string> reservationId;
  std::optional<std::string> guestName;
  std::optional<std::string> roomName;
  std::optional<bool> isProcessing;
  std::optional<std::string> error;
  bool unconfirmed = false;
};

struct ChargeToRoomState {
  std::optional<std::string> reservationId;
  std::optional<std::string> guestName;
  std::optional<std::string> roomName;
  bool isProcessing = false;
  std::optional<std::string> error;
  // The last post got no answer that names the charge: the server may hold it or not. Posting
  // the same charge again sends it under the same id, so the room is charged at most once.
  bool unconfirmed = false;

  ChargeToRoomState copyWith(ChargeToRoomChanges changes) const;
  bool operator==(const ChargeToRoomState&) const = default;
};

using CheckedInReservations = AsyncNotifier<std::vector<HotelReservation>>;

class ChargeToRoomNotifier : public StateNotifier<ChargeToRoomState> {
 public:
  struct Dependencies {
    std::shared_ptr<AppDatabase> db;
    std::function<bool()> isOnline;
    std::function<ApiClient()> makeClient;
    // The selection follows this list: a stay that leaves it is no longer chargeable.
    std::shared_ptr<CheckedInReservations> checkedIn;
  };

  explicit ChargeToRoomNotifier(Dependencies deps);
  ~ChargeToRoomNotifier() override;

  void selectGuest(std::string guestName, std::string reservationId, std::string roomName);
  // Puts back the guest of a state read earlier (none included): a charge made for someone else
  // (an event's guest) leaves the next sale's choice as it was. The error is cleared.
  void restoreGuest(const ChargeToRoomState& earlier);
  // True when the server took the charge or it was queued; otherwise the state's error says why.
  // `total` is kept with the charge; online the items carry the amount.
  //
  // Each charge has one id, sent online as its "transaction_id" (which the server deduplicates
  // on) and as its idempotency key, and written to pending_room_charges under that id before
  // anything is sent: until the server's answer names it, the charge may be on the folio, and a
  // restart or the sync settles that row rather than make a new charge. Posting the same guest,
  // outlet, items and total again while it is unconfirmed retries it under its id, online or into
  // the queue. Only a plain refusal (a 4xx status), which removes the row, or a confirmation ends
  // it.
  //
  // `ahead` writes what the charge pays for (a sale's order, a KTV bill) in the transaction that
  // writes the charge's row. With it, an unconfirmed charge is sent again only for the same
  // target; one left by an earlier run is found through what it pays for, not by its lines.
  Task<bool> postCharge(std::vector<nlohmann::ordered_json> items, std::string outletType,
                        double total, RoomChargeWriteAhead ahead = {});
  // The newest charge of exactly these lines to the guest chosen now that the server confirmed:
  // posting them again would be a second charge.
  Task<std::optional<PendingRoomCharge>> confirmedBefore(std::vector<nlohmann::ordered_json> items,
                                                         std::string outletType, double total);
  // The charge the last post left unconfirmed, as long as it is.
  const std::optional<std::string>& unconfirmedCharge() const { return unconfirmedId_; }
  // Whether that charge is this one, for the guest chosen now and what it pays for (`target`,
  // as RoomChargeWriteAhead names it; empty when it is written ahead with nothing).
  bool isUnconfirmed(const std::vector<nlohmann::ordered_json>& items,
                     const std::string& outletType, double total,
                     const std::string& target = {}) const;
  // Whether the charge the last post left unconfirmed pays `target` (an order): while it does, no
  // other guest can be charged for that order, only this charge retried or cancelled.
  bool holdsUnconfirmedFor(const std::string& target) const {
    return unconfirmed_ && !target.empty() && unconfirmed_->target == target;
  }
  // A charge sheet opens for these lines: what the last post left to say (its error, its
  // unconfirmed mark) stays only when it is about this same charge.
  void openFor(const std::vector<nlohmann::ordered_json>& items, const std::string& outletType,
               double total, const std::string& target);
  // Sends an unconfirmed charge again under its id, whoever is chosen now. As postCharge.
  Task<bool> retryCharge(std::string chargeId);
  enum class Cancelled {
    removed,        // it will never be sent; the server may hold it from an earlier post
    alreadyPosted,  // the sync had it confirmed meanwhile: it stands
    busy,           // a post of it is running: nothing changed
    indistinct,     // the folio holds lines like it that another charge may have put there
    unknown,        // it went out and the folio could not be read: whether it was booked is unknown
  };
  // What staff are told when the folio cannot tell a charge from others of the same lines.
  static constexpr const char* kCheckFolioAtDesk =
      "The guest's folio holds charges like this one that this terminal cannot tell apart, so "
      "it stays unconfirmed and the order takes no other payment. Retry it, or check the folio "
      "at the front desk and have a manager settle it here.";
  // What staff are told when a charge that went out cannot be cancelled as its folio is unread.
  static constexpr const char* kAnswerUnknown =
      "Not cancelled: the server may have booked this charge and the guest's folio could not be "
      "read. Retry it, or check the folio at the front desk and have a manager settle it here.";
  // Staff give up an unconfirmed charge: it leaves the queue unless the server has confirmed it
  // (a charge whose request went out is kept as cancelled, for a late booking to be seen). One
  // whose request went out is cancelled only when its folio shows it lacks the charge: while the
  // answer is unknown it stays, for a resend or a manager's word (settleCharge) to settle.
  Task<Cancelled> cancelCharge(std::string chargeId);
  // A manager looked at the guest's folio: the charge is on it (confirmed, the order paid by it)
  // or not (kept cancelled, the order takes another payment). Stored with `managerId` and the
  // time. False when it is no longer unconfirmed or a post of it is out; nothing changed then.
  Task<bool> settleCharge(std::string chargeId, bool onFolio, std::string managerId);

 private:
  struct Charge {
    std::string id;
    std::string reservationId;
    std::optional<std::string> guestName;
    std::optional<std::string> roomName;
    std::string outletType;
    std::string items;  // JSON text, as sent
    double total = 0;
    std::string target;  // what it pays for, when written ahead with it
  };
  // Posts `charge`, already written when `stored` (otherwise written with `ahead`), and settles
  // its row by the answer.
  Task<bool> send(Charge charge, bool stored, RoomChargeWriteAhead ahead = {});
  void dropLeftGuest();

  Dependencies deps_;
  std::optional<Charge> unconfirmed_;
  std::optional<std::string> unconfirmedId_;
  Subscription checkedInChanges_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The stays with status "checked_in", by room name; rows without a room first.
extern const Provider<CheckedInReservations> checkedInReservationsProvider;

// One for the life of the container: the guest chosen last stays chosen for the next sale.
extern const Provider<ChargeToRoomNotifier> chargeToRoomProvider;

// The stay's room charges the server has not confirmed yet, for the check-out to warn of.
// Whether a request of the charge left this terminal that no answer settled: it may be on the
// folio. Screens ask it here, as they reach the store only through the providers.
bool roomChargeWasSent(const PendingRoomCharge& charge);
Task<std::vector<PendingRoomCharge>> readUnconfirmedChargesOfStay(ProviderContainer& container,
                                                                  std::string reservationId);
// This terminal's open reviews of room charges (room_charge_reviews), oldest first, watched: the
// failed-sales review lists their sales beside the refused ones.
extern const Provider<AsyncNotifier<std::vector<RoomChargeReview>>> roomChargeReviewsProvider;
// The open review of a sale with the rows it is judged by, if any.
Task<std::optional<ReviewCase>> readRoomChargeReview(ProviderContainer& container,
                                                     std::string transactionId);
// A manager's answer to a sale's review, and its correction (room_charge_review.h).
Task<ReviewSettled> answerRoomChargeReview(ProviderContainer& container,
                                           std::string transactionId, ReviewAnswer answer,
                                           std::string managerId);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_HOSPITALITY_CHARGE_TO_ROOM_PROVIDER_H_
