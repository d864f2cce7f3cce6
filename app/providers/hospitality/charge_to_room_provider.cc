/*
 * Charges a sale to a guest's room and follows each charge under one id until it is confirmed,
 * refused or given up. postCharge first looks for an open charge of the same sale and reuses it;
 * retryCharge rebuilds one from its stored row; both end in send, which stores a new row before it
 * posts. cancelCharge and settleCharge close a waiting charge instead. The state's isProcessing
 * keeps posts from overlapping, while unconfirmed_ and unconfirmedId_ remember the charge last
 * left open.
 */
#include "app/providers/hospitality/charge_to_room_provider.h"

#include <exception>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/reservation_dao.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/database/relational/connection.h"
#include "app/models/folio.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/platform/connectivity_providers.h"
#include "app/providers/shifts/shift_provider.h"
#include "app/services/api/answer_names.h"
#include "app/services/api/api_client.h"
#include "app/services/api/api_response.h"
#include "app/services/hospitality/room_charge_standing.h"
#include "app/services/hospitality/vertical_api_service.h"
#include "app/services/sync/rejection_error.h"
#include "app/utils/formatters.h"
#include "app/utils/uuid.h"

namespace morvane {

// The error and the unconfirmed flag do not follow the rule of the other fields: they are
// overwritten even when not given. copyWith({}) therefore clears both, and a caller that wants to
// keep the flag has to pass it again, as cancelCharge does.
ChargeToRoomState ChargeToRoomState::copyWith(ChargeToRoomChanges changes) const {
  ChargeToRoomState next = *this;
  if (changes.reservationId) next.reservationId = std::move(changes.reservationId);
  if (changes.guestName) next.guestName = std::move(changes.guestName);
  if (changes.roomName) next.roomName = std::move(changes.roomName);
  if (changes.isProcessing) next.isProcessing = *changes.isProcessing;
  next.error = std::move(changes.error);
  next.unconfirmed = changes.unconfirmed;
  return next;
}

ChargeToRoomNotifier::ChargeToRoomNotifier(Dependencies deps)
    : StateNotifier<ChargeToRoomState>(ChargeToRoomState{}), deps_(std::move(deps)) {
  // dropLeftGuest uses deps_.checkedIn without a test, so it may run only from this listener,
  // which exists only when there is a list.
  if (deps_.checkedIn) {
    checkedInChanges_ = deps_.checkedIn->listen([this](const auto&) { dropLeftGuest(); });
  }
}

// The flag is shared with the coroutines that hold a copy of it. One that resumes after this finds
// false and must not touch a member any more.
ChargeToRoomNotifier::~ChargeToRoomNotifier() { *alive_ = false; }

void ChargeToRoomNotifier::dropLeftGuest() {
  const auto& list = deps_.checkedIn->state();
  if (!state().reservationId || !list.value) return;  // loading or failed: nothing is known
  // The guest stays chosen as long as the stay is still in the list, whatever else in the list has
  // changed.
  for (const HotelReservation& stay : *list.value) {
    if (stay.id == *state().reservationId) return;
  }
  // Built from an empty state because copyWith cannot unset the guest. The progress, error and
  // unconfirmed flag are carried over, since a charge already under way is not ended by a
  // check-out.
  ChargeToRoomState next;
  next.isProcessing = state().isProcessing;
  next.error = state().error;
  next.unconfirmed = state().unconfirmed;
  setState(std::move(next));
}

void ChargeToRoomNotifier::selectGuest(std::string guestName, std::string reservationId,
                                       std::string roomName) {
  // Picking a guest also clears the shown error and flag through copyWith, but unconfirmed_ stays:
  // if the same guest is charged the same sale again, postCharge can still recognise it.
  setState(state().copyWith({.reservationId = std::move(reservationId),
                             .guestName = std::move(guestName),
                             .roomName = std::move(roomName)}));
}

void ChargeToRoomNotifier::restoreGuest(const ChargeToRoomState& earlier) {
  ChargeToRoomState next = state();
  // Assigned directly, so that an earlier state without a guest puts the empty choice back;
  // copyWith would keep the present guest instead.
  next.reservationId = earlier.reservationId;
  next.guestName = earlier.guestName;
  next.roomName = earlier.roomName;
  next.error.reset();
  setState(std::move(next));
}

namespace {

// Goes after a reason that has no full stop of its own. The promise rests on postCharge and
// retryCharge sending an open charge again under the id of its stored row.
constexpr const char* kRetryPromise =
    ". Retry sends this same charge again, so the room is charged once; until the server "
    "confirms it, the sync keeps sending it.";

}  // namespace

bool ChargeToRoomNotifier::isUnconfirmed(const std::vector<nlohmann::ordered_json>& items,
                                         const std::string& outletType, double total,
                                         const std::string& target) const {
  if (!unconfirmed_ || state().reservationId != unconfirmed_->reservationId) return false;
  // The lines are compared as JSON text, in the form postCharge stores them. The same articles in
  // another order are thus another charge, and the total has to be exactly equal.
  JsonBody lines = JsonBody::array();
  for (const auto& item : items) lines.push_back(item);
  return unconfirmed_->outletType == outletType && unconfirmed_->items == lines.dump() &&
         unconfirmed_->total == total && unconfirmed_->target == target;
}

void ChargeToRoomNotifier::openFor(const std::vector<nlohmann::ordered_json>& items,
                                   const std::string& outletType, double total,
                                   const std::string& target) {
  // While a post runs, its state is left alone. For the same sale the error and its Retry still
  // apply, so they stay on screen.
  if (state().isProcessing || isUnconfirmed(items, outletType, total, target)) return;
  if (!state().error && !state().unconfirmed) return;
  // Another sale's words and its Retry belong to that sale: this one starts clean.
  setState(state().copyWith({}));
}

Task<bool> ChargeToRoomNotifier::postCharge(std::vector<nlohmann::ordered_json> items,
                                            std::string outletType, double total,
                                            RoomChargeWriteAhead ahead) {
  // A copy, taken before anything is awaited: the charge goes to the guest chosen at this moment
  // even if another is picked while the database is read.
  const ChargeToRoomState chosen = state();
  if (!chosen.reservationId) {
    setState(state().copyWith({.error = std::string("No guest selected")}));
    co_return false;
  }
  if (chosen.isProcessing) co_return false;  // one post at a time
  // Held locally because the notifier may be gone after any co_await below; its members may be
  // used again only once *alive has been checked.
  const std::shared_ptr<bool> alive = alive_;
  const std::shared_ptr<AppDatabase> db = deps_.db;
  // Set before the first co_await, so that a second call meanwhile meets the check above and
  // leaves.
  setState(state().copyWith({.isProcessing = true}));
  JsonBody lines = JsonBody::array();
  for (auto& item : items) lines.push_back(std::move(item));
  // The new id is provisional: if the search below finds this charge already stored, the stored id
  // takes its place.
  Charge charge{.id = newUuidV4(),
                .reservationId = *chosen.reservationId,
                .guestName = chosen.guestName,
                .roomName = chosen.roomName,
                .outletType = std::move(outletType),
                .items = lines.dump(),
                .total = total,
                .target = ahead.target};
  // The same charge still unconfirmed, from this run or left in the queue by an earlier one,
  // is this one: sent again under its id, never as a second charge.
  std::optional<PendingRoomCharge> earlier;
  std::optional<std::string> failure;
  try {
    // Every field has to agree, the order included. The row is then read afresh, because the sync
    // may have settled it since it was remembered.
    if (unconfirmed_ && unconfirmed_->reservationId == charge.reservationId &&
        unconfirmed_->outletType == charge.outletType && unconfirmed_->items == charge.items &&
        unconfirmed_->total == charge.total && unconfirmed_->target == charge.target) {
      earlier = co_await db->roomChargeDao().getCharge(unconfirmed_->id);
    }
    // Without an order to go by, the queue is searched for the same stay, outlet, lines and total.
    // This finds a charge that an earlier run left behind.
    if ((!earlier || standingOf(earlier) == ChargeStanding::none) && charge.target.empty()) {
      earlier = co_await db->roomChargeDao().findUnconfirmed(
          charge.reservationId, charge.outletType, charge.items, total);
    }
    // One order, one open room charge: while a charge for it is not settled (confirmed,
    // refused or cancelled), another guest, stay or amount for the same order would charge it
    // twice. Only that charge is sent again.
    if (!charge.target.empty()) {
      auto finding = db->roomChargeDao().pendingPaying(charge.target);
      const std::optional<PendingRoomCharge> open = co_await std::move(finding);
      // Say an order has an open charge of 40,000 to one stay. Asked again for that stay, outlet,
      // lines and amount, `same` holds and the open row is taken as `earlier`. Asked for 50,000 or
      // for another stay, `earlier` is not that row and the post is refused below.
      const bool same = open && open->reservationId == charge.reservationId &&
                        open->outletType == charge.outletType && open->items == charge.items &&
                        open->totalAmount == charge.total;
      if (same && (!earlier || standingOf(earlier) == ChargeStanding::none)) earlier = open;
      if (open && (!earlier || earlier->id != open->id)) {
        failure = "The charge of " + Formatters::currency(open->totalAmount) + " to Room " +
                  open->roomName.value_or("---") +
                  " for this order is not confirmed: retry it, or cancel it, before charging "
                  "another guest.";
      }
    }
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  // Nothing has been stored or sent up to here, so a notifier that is gone can simply stop.
  if (!*alive) co_return false;
  if (failure) {
    setState(state().copyWith({.isProcessing = false, .error = failure}));
    co_return false;
  }
  if (earlier && earlier->syncStatus == "synced") {
    // The sync had it confirmed meanwhile: it is on the folio.
    if (unconfirmedId_ == earlier->id) {
      unconfirmed_.reset();
      unconfirmedId_.reset();
    }
    // True without sending: the caller may treat the sale as charged.
    setState(state().copyWith({.isProcessing = false}));
    co_return true;
  }
  // An earlier row with nothing left to send is not reused: the charge then keeps its new id and
  // is stored as a new row.
  const bool stored = earlier && standingOf(earlier) != ChargeStanding::none;
  if (stored) charge.id = earlier->id;
  // `ahead` takes effect only for a new row. For a stored one send skips both of its callbacks.
  auto sending = send(std::move(charge), stored, std::move(ahead));
  co_return co_await std::move(sending);
}

Task<std::optional<PendingRoomCharge>> ChargeToRoomNotifier::confirmedBefore(
    std::vector<nlohmann::ordered_json> items, std::string outletType, double total) {
  // Asks for the guest chosen now; with none chosen there is no stay to look under.
  if (!state().reservationId) co_return std::nullopt;
  auto finding = confirmedRoomCharge(*deps_.db, *state().reservationId, std::move(items),
                                     std::move(outletType), total);
  co_return co_await std::move(finding);
}

Task<bool> ChargeToRoomNotifier::retryCharge(std::string chargeId) {
  if (state().isProcessing) co_return false;
  const std::shared_ptr<bool> alive = alive_;
  const std::shared_ptr<AppDatabase> db = deps_.db;
  setState(state().copyWith({.isProcessing = true}));
  std::optional<PendingRoomCharge> row;
  std::optional<std::string> failure;
  bool settled = false;  // confirmed, or no longer anything to send
  try {
    row = co_await db->roomChargeDao().getCharge(chargeId);
    // A row that is missing or no longer pending counts as settled. A failed read leaves this
    // false, as nothing was learned about the charge.
    settled = !row || row->syncStatus != "pending";
    if (standingOf(row) == ChargeStanding::none) {
      failure = std::string("This charge is no longer waiting to be sent");
    }
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  if (!*alive) co_return false;
  if (failure || settled) {
    if (settled && unconfirmedId_ == chargeId) {
      unconfirmed_.reset();
      unconfirmedId_.reset();
    }
    // After a failed read the flag stays up while a charge is remembered, so that it can be tried
    // again. Once the charge is settled the flag goes down.
    setState(state().copyWith({.isProcessing = false,
                               .error = failure,
                               .unconfirmed = !settled && unconfirmedId_.has_value()}));
    // Settled without a failure gives true, though nothing was sent.
    co_return !failure;
  }
  // `row` is set here, since a missing one counted as settled and has returned. All comes from the
  // row and nothing from the guest chosen now, so the retry goes to the stay the charge was made
  // for.
  Charge charge{.id = row->id,
                .reservationId = row->reservationId,
                .guestName = row->guestName,
                .roomName = row->roomName,
                .outletType = row->outletType,
                .items = row->items,
                .total = row->totalAmount,
                .target = row->paidFor.value_or("")};
  auto sending = send(std::move(charge), true);
  co_return co_await std::move(sending);
}

Task<ChargeToRoomNotifier::Cancelled> ChargeToRoomNotifier::cancelCharge(std::string chargeId) {
  if (state().isProcessing) co_return Cancelled::busy;
  const std::shared_ptr<bool> alive = alive_;
  const std::shared_ptr<AppDatabase> db = deps_.db;
  RoomChargeDao& charges = db->roomChargeDao();
  // The sync is sending it: its answer may book it, so it stays until that answer is in.
  if (charges.isSending(chargeId)) {
    logf("ROOM", "charge {} is being sent: not cancelled", chargeId);
    co_return Cancelled::busy;
  }
  // Marked until the cancel is done, so that the sync does not start a send meanwhile.
  const RoomChargeDao::Mark cancelling(charges, chargeId, RoomChargeDao::Mark::cancelling);
  // Posted online and never answered, it may be on the folio: the folio is asked first, so that
  // a charge the server holds is kept rather than paid a second time.
  auto reading = charges.getCharge(chargeId);
  const std::optional<PendingRoomCharge> before = co_await std::move(reading);
  // Stays unknown when the folio is not asked. That stops only a charge that was sent: one that
  // waited in the queue and never left passes the checks below and is cancelled even offline.
  FolioHolding holding = FolioHolding::unknown;
  if (before && before->syncStatus == "pending" && wasSent(*before) && deps_.isOnline()) {
    // copyWith drops the flag unless it is given, so it is handed back here and again after the
    // folio has answered.
    setState(state().copyWith({.isProcessing = true, .unconfirmed = state().unconfirmed}));
    auto settling = settleFromFolio(*db, deps_.makeClient(), *before);
    holding = co_await std::move(settling);
    // A notifier that is gone only skips the state; the cancel itself goes on, as it needs just
    // the database.
    if (*alive) {
      setState(state().copyWith({.isProcessing = false, .unconfirmed = state().unconfirmed}));
    }
  }
  // The folio cannot tell it from others of the same lines, or could not be read: never given
  // up on a guess.
  if (holding == FolioHolding::indistinct) {
    logf("ROOM", "unconfirmed charge {} not cancelled: the folio cannot tell it apart", chargeId);
    co_return Cancelled::indistinct;
  }
  if (holding == FolioHolding::unknown && before && before->syncStatus == "pending" &&
      wasSent(*before)) {
    logf("ROOM", "unconfirmed charge {} not cancelled: its folio could not be read", chargeId);
    co_return Cancelled::unknown;
  }
  // Kept as cancelled when it went out: a late booking of it is still seen.
  auto removing = charges.cancelUnsent(chargeId);
  const bool removed = co_await std::move(removing);
  std::optional<PendingRoomCharge> row;
  // Nothing was cancelled, so the row is read again to tell why: "synced" means it is booked, and
  // the answer is alreadyPosted. A row that is gone or in another state is reported as removed.
  if (!removed) {
    auto rereading = charges.getCharge(chargeId);
    row = co_await std::move(rereading);
  }
  if (!*alive) co_return removed ? Cancelled::removed : Cancelled::alreadyPosted;
  logf("ROOM", "unconfirmed charge {} {}", chargeId,
       removed ? "cancelled by staff" : "was confirmed before it could be cancelled");
  // Forgotten only if it is the charge just cancelled; another one left open stays remembered.
  if (unconfirmedId_ == chargeId) {
    unconfirmed_.reset();
    unconfirmedId_.reset();
  }
  setState(state().copyWith({}));
  co_return row && row->syncStatus == "synced" ? Cancelled::alreadyPosted : Cancelled::removed;
}

Task<bool> ChargeToRoomNotifier::settleCharge(std::string chargeId, bool onFolio,
                                              std::string managerId) {
  const std::shared_ptr<bool> alive = alive_;
  const std::shared_ptr<AppDatabase> db = deps_.db;
  RoomChargeDao& charges = db->roomChargeDao();
  // A request of it is out: its answer settles it, not a word given meanwhile.
  if (charges.isSending(chargeId)) co_return false;
  // Held until this coroutine ends, so that no send starts between the word of the manager and its
  // storing.
  const RoomChargeDao::Mark settling(charges, chargeId, RoomChargeDao::Mark::cancelling);
  auto storing = charges.settleByStaff(chargeId, onFolio, managerId);
  const bool settled = co_await std::move(storing);
  logf("ROOM", "charge {} {} by manager {}", chargeId,
       !settled  ? "was no longer unconfirmed when settled"
       : onFolio ? "settled as on the folio"
                 : "settled as not on the folio",
       managerId);
  // The decision is stored by now even if the notifier is gone. When the charge was no longer
  // unconfirmed, the state is left as it is and the caller gets false.
  if (!*alive || !settled) co_return settled;
  if (unconfirmedId_ == chargeId) {
    unconfirmed_.reset();
    unconfirmedId_.reset();
  }
  setState(state().copyWith({}));
  co_return true;
}

// Gives true when no error is left to show, which includes a charge that was only queued offline.
// The three locals decide the end: `error` is the message, `unconfirmed` says that the server may
// hold the charge, and `written` that a row exists, so that an exception after that point leaves
// the charge open and not lost. A stored charge skips the insert and goes straight to the post.
Task<bool> ChargeToRoomNotifier::send(Charge charge, bool stored, RoomChargeWriteAhead ahead) {
  const std::shared_ptr<bool> alive = alive_;
  const std::shared_ptr<AppDatabase> db = deps_.db;
  if (!state().isProcessing) setState(state().copyWith({.isProcessing = true}));
  std::optional<std::string> error;
  bool unconfirmed = false;
  bool written = stored;
  try {
    // Read once: the row's transaction id and the decision to post must agree even if the
    // connection changes in between.
    const bool online = deps_.isOnline();
    if (!stored) {
      const DateTime at = DateTime::fromTimePoint(db->clock().now());
      // Written before anything is sent. Posted online, its transaction id is its own id: the
      // mark of a charge the server may hold but has not confirmed. A queued one keeps none.
      PendingRoomChargesCompanion row{
          .id = charge.id,
          .reservationId = charge.reservationId,
          .guestName = charge.guestName,
          .roomName = charge.roomName,
          .outletType = charge.outletType,
          .items = charge.items,
          .totalAmount = charge.total,
          .transactionId = online ? std::optional<std::string>(charge.id) : std::nullopt,
          .createdAt = at,
          .sentAt = online ? std::optional<DateTime>(at) : std::nullopt,
          .paidFor =
              charge.target.empty() ? std::nullopt : std::optional<std::string>(charge.target)};
      RoomChargeDao* charges = &db->roomChargeDao();
      const std::string& id = charge.id;
      // One transaction for the charge and what the caller adds with ahead.write: both are kept or
      // neither. The references it captures point into this coroutine's frame, which stays until
      // the write has been awaited.
      auto writing = db->transaction([charges, &row, &ahead, &id, at](Connection& c) {
        charges->insertCharge(c, row);
        if (ahead.write) ahead.write(c, id, at);
      });
      co_await std::move(writing);
      // Only after the commit. If the transaction throws, there is no row and the failure is a
      // plain error, with nothing to send again.
      written = true;
      // Runs between the commit and the post, so what the caller does here can count on the row
      // being there.
      if (ahead.written) {
        auto following = ahead.written();
        co_await std::move(following);
      }
      // The row is stored and waits in the queue, so the charge is taken even though nobody is
      // left to post it from here.
      if (!*alive) co_return true;
    }
    // Offline the charge waits in the queue, which sends it under its id.
    if (online) {
      VerticalApiService vertical(deps_.makeClient());
      // The lines are parsed from the stored text, so a resend carries the same lines as the first
      // post.
      JsonBody items = JsonBody::parse(charge.items);
      // While this mark stands, isSending is true for the charge, and cancelCharge and
      // settleCharge leave it alone.
      std::optional<RoomChargeDao::Mark> sending(std::in_place, db->roomChargeDao(), charge.id);
      if (stored) {
        // Marked before the request leaves: if the program stops while the answer is out, the row
        // already says that the server may hold the charge. A charge queued offline first gets its
        // mark here.
        auto marking = db->roomChargeDao().markSent(charge.id);
        co_await std::move(marking);
      }
      auto posting = vertical.chargeToRoom(std::move(items), charge.outletType,
                                           charge.reservationId, charge.id, charge.id);
      const ApiResponse response = co_await std::move(posting);
      // Dropped before the answer is judged, because isSending is asked again below and should
      // then see only a send by the sync, not this one.
      sending.reset();
      if (!*alive) co_return false;
      PendingRoomCharge sent{.id = charge.id,
                             .reservationId = charge.reservationId,
                             .guestName = charge.guestName,
                             .roomName = charge.roomName,
                             .outletType = charge.outletType,
                             .items = charge.items,
                             .totalAmount = charge.total,
                             .transactionId = charge.id,
                             .createdAt = DateTime::fromTimePoint(db->clock().now()),
                             .paidFor = charge.target.empty()
                                            ? std::nullopt
                                            : std::optional<std::string>(charge.target)};
      // A success status is not enough: the answer has to name this charge, stay and total. One
      // that does not ends in the last branch as unconfirmed.
      if (VerticalApiService::answerIsCharge(response, {.rowId = charge.id,
                                                        .transactionId = charge.id,
                                                        .reservationId = charge.reservationId,
                                                        .total = charge.total})) {
        auto marking = db->roomChargeDao().markSynced(std::move(sent),
                                                      VerticalApiService::chargeIdOf(response));
        co_await std::move(marking);
      } else if (response.statusCode && *response.statusCode >= 400 &&
                 *response.statusCode <= 499 && !db->roomChargeDao().isSending(charge.id)) {
        // The server refused it. A first post was not charged, and the next attempt is a new
        // charge. A resend does not say the earlier post was not booked (a stay checked out at the
        // desk refuses it): the folio does, and until it answers the charge stays unconfirmed. (A
        // resend of the sync still out may yet book it: then it stays, as unconfirmed.)
        const std::string refusal = response.errorMessage().value_or(
            "Charge failed (" + std::to_string(*response.statusCode) + ")");
        // A refused first post needs no question to the folio, so it starts as lacking the charge.
        // Only a resend asks.
        FolioHolding holding = FolioHolding::lacks;
        if (stored) {
          auto asking = settleFromFolio(*db, deps_.makeClient(), std::move(sent));
          holding = co_await std::move(asking);
          if (!*alive) co_return holding == FolioHolding::holds;
        }
        // When the folio holds the charge, no branch here applies: `error` stays empty and
        // `unconfirmed` false, so the refused resend ends like a confirmed charge.
        if (holding == FolioHolding::lacks) {
          // A first post refused was never booked; a resend's earlier requests may yet be, late:
          // that charge is kept as cancelled.
          if (stored) {
            auto cancelling = db->roomChargeDao().cancelUnsent(
                charge.id, "refused (" + refusal + "); not on the guest's folio");
            co_await std::move(cancelling);
          } else {
            auto removing = db->roomChargeDao().removeUnsent(charge.id);
            co_await std::move(removing);
          }
          // `unconfirmed` stays false, so the remembered charge is forgotten below and the next
          // attempt gets a new id.
          error = refusal;
        } else if (holding == FolioHolding::indistinct) {
          unconfirmed = true;
          // Sends staff to the desk and leaves out the promise of a retry, as the folio cannot
          // tell this charge from others with the same lines.
          error = "Charge not confirmed: the server refused this resend (" + refusal + "). " +
                  kCheckFolioAtDesk;
        } else if (holding == FolioHolding::unknown) {
          unconfirmed = true;
          error = "Charge not confirmed: the server refused this resend (" + refusal +
                  ") and the guest's folio could not be read" + kRetryPromise;
        }
      } else {
        // Takes in every other answer: none at all, a server error, a success that does not match,
        // and a refusal while the sync is still sending. A 503 without a message reads "Charge not
        // confirmed: Charge failed (503). Retry sends this same charge again, ...".
        unconfirmed = true;
        const std::string why =
            response.isSuccess()
                ? std::string("the answer did not confirm it")
                : response.errorMessage().value_or(
                      response.statusCode
                          ? "Charge failed (" + std::to_string(*response.statusCode) + ")"
                          : std::string("no answer from the server"));
        error = "Charge not confirmed: " + why + kRetryPromise;
      }
    }
  } catch (...) {
    error = errorText(std::current_exception());
    // An exception says nothing about what the server did, so a charge with a row is taken as
    // open. Without a row nothing was sent.
    unconfirmed = written;
  }
  if (!*alive) co_return !error;
  if (unconfirmed) {
    // The id is copied before the charge is moved away in the next line.
    unconfirmedId_ = charge.id;
    unconfirmed_ = std::move(charge);
  } else if (unconfirmedId_ == charge.id) {
    unconfirmed_.reset();
    unconfirmedId_.reset();
  }
  setState(state().copyWith({.isProcessing = false, .error = error, .unconfirmed = unconfirmed}));
  co_return !error;
}

// Watches the database provider rather than reading it once, so the list is built anew when that
// provider gives another database.
const Provider<CheckedInReservations> checkedInReservationsProvider(
    "checkedInReservationsProvider", [](Ref& ref) {
      return ref.watch(databaseProvider)->reservationDao().watchCheckedInReservations();
    });

const Provider<ChargeToRoomNotifier> chargeToRoomProvider("chargeToRoomProvider", [](Ref& ref) {
  // The functions below look things up in the container at each call, so every charge sees the
  // connection state of its moment. The container therefore has to outlive the notifier. The
  // database and the list of stays are fixed when the notifier is built.
  ProviderContainer* container = &ref.container();
  return std::make_shared<ChargeToRoomNotifier>(ChargeToRoomNotifier::Dependencies{
      .db = ref.read(databaseProvider),
      .isOnline = [container] { return container->read(isOnlineProvider)->state(); },
      // On the app's clock: the client's own resends wait on it.
      .makeClient =
          [container] { return ApiClient({.clock = container->read(clockProvider).get()}); },
      .checkedIn = ref.read(checkedInReservationsProvider)});
});

bool roomChargeWasSent(const PendingRoomCharge& charge) { return wasSent(charge); }

Task<std::vector<PendingRoomCharge>> readUnconfirmedChargesOfStay(ProviderContainer& container,
                                                                  std::string reservationId) {
  // Not a coroutine: the container is used during the call alone and is not kept by the task.
  return container.read(databaseProvider)
      ->roomChargeDao()
      .unconfirmedOfStay(std::move(reservationId));
}

const Provider<AsyncNotifier<std::vector<RoomChargeReview>>> roomChargeReviewsProvider(
    "roomChargeReviewsProvider",
    [](Ref& ref) -> std::shared_ptr<AsyncNotifier<std::vector<RoomChargeReview>>> {
      // The watch goes with the database it reads.
      return ref.watch(databaseProvider)->roomChargeDao().watchOpenReviews();
    });

Task<std::optional<ReviewCase>> readRoomChargeReview(ProviderContainer& container,
                                                     std::string transactionId) {
  return container.read(databaseProvider)->roomChargeDao().openReviewOfSale(std::move(transactionId));
}

Task<ReviewSettled> answerRoomChargeReview(ProviderContainer& container,
                                           std::string transactionId, ReviewAnswer answer,
                                           std::string managerId) {
  // The shift open now decides where the correction is recorded: within it, or as its refund.
  return answerRoomChargeReviewOnFolio(
      *container.read(databaseProvider),
      ApiClient({.clock = container.read(clockProvider).get()}), std::move(transactionId), answer,
      std::move(managerId), container.read(shiftProvider)->state().openedAt);
}

}  // namespace morvane
