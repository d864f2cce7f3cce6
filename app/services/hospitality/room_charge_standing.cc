/*
 * Looks up room charges stored on this terminal, by their lines or by an order's payments, and
 * settles a doubtful one against the stay's folio on the server. The lookups by lines go by the
 * text roomChargeItemsText makes. readFolioMatch gathers the folio and the stay's other charges
 * and leaves the verdict to matchFolioCharge; settleFromFolio acts on that verdict and writes only
 * when the folio holds the charge. A read that fails comes back as a default match, so it confirms
 * nothing.
 */
#include "app/services/hospitality/room_charge_standing.h"

#include <utility>

#include "app/core/error_text.h"
#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/database/app_database.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/database/daos/transaction_dao.h"
#include "app/models/folio.h"
#include "app/services/api/api_client.h"
#include "app/services/hospitality/vertical_api_service.h"

namespace morvane {

// ordered_json keeps keys in the order they were added, so the text depends on it: {"a":1,"b":2}
// and {"b":2,"a":1} are the same line but give different texts. No lines give "[]".
std::string roomChargeItemsText(const std::vector<nlohmann::ordered_json>& items) {
  nlohmann::ordered_json lines = nlohmann::ordered_json::array();
  for (const auto& item : items) lines.push_back(item);
  return lines.dump();
}

Task<std::optional<PendingRoomCharge>> unconfirmedRoomCharge(
    AppDatabase& db, std::string reservationId, std::vector<nlohmann::ordered_json> items,
    std::string outletType, double total) {
  auto finding = db.roomChargeDao().findUnconfirmed(std::move(reservationId), std::move(outletType),
                                                    roomChargeItemsText(items), total);
  co_return co_await std::move(finding);
}

Task<std::optional<PendingRoomCharge>> confirmedRoomCharge(
    AppDatabase& db, std::string reservationId, std::vector<nlohmann::ordered_json> items,
    std::string outletType, double total) {
  auto finding = db.roomChargeDao().findConfirmed(std::move(reservationId), std::move(outletType),
                                                  roomChargeItemsText(items), total);
  co_return co_await std::move(finding);
}

// Goes through the payments in the order the DAO lists them and stops at the first unconfirmed
// charge. With cash, a room charge without a reference and one with reference "c7", only "c7" is
// looked up.
Task<std::optional<PendingRoomCharge>> unconfirmedRoomChargeOfOrder(AppDatabase& db,
                                                                    std::string transactionId) {
  const auto payments = co_await db.transactionDao().getPaymentsForTransaction(transactionId);
  for (const TransactionPayment& p : payments) {
    if (p.paymentMethod != "charge_to_room" || !p.reference) continue;
    std::optional<PendingRoomCharge> charge = co_await db.roomChargeDao().getCharge(*p.reference);
    if (standingOf(charge) == ChargeStanding::unconfirmed) co_return charge;
  }
  co_return std::nullopt;
}

// `db` is held by reference across each suspension and must outlive the task; `charge` is the
// coroutine's own copy.
Task<FolioMatch> readFolioMatch(AppDatabase& db, ApiClient client, PendingRoomCharge charge) {
  VerticalApiService vertical(std::move(client));
  std::optional<nlohmann::json> folio;
  std::vector<PendingRoomCharge> others;
  // Both reads share one try: without the other charges there would be no rivals to count lines
  // against, so a failed local read leaves the folio unjudged too.
  try {
    auto reading = vertical.getFolio(charge.reservationId);
    folio = co_await std::move(reading);
    auto listing = db.roomChargeDao().otherChargesOfStay(charge.reservationId, charge.id);
    others = co_await std::move(listing);
  } catch (...) {
    logf("ROOM", "folio of {} not read for charge {}: {}", charge.reservationId, charge.id,
         errorText(std::current_exception()));
    co_return FolioMatch{};
  }
  if (!folio) co_return FolioMatch{};
  // The folio may name the charge by its own id or by its sale's. Charge "c7" of sale "t3" gives
  // both; a charge whose transaction id equals its own id is listed once.
  std::vector<std::string> ids{charge.id};
  if (charge.transactionId && *charge.transactionId != charge.id) {
    ids.push_back(*charge.transactionId);
  }
  // Lines of a folio without transaction ids are only counted: those this terminal's confirmed
  // charges of the stay account for are not this charge's, and the rest never confirms it.
  std::vector<FolioRival> rivals;
  for (const PendingRoomCharge& other : others) {
    // Parsing with exceptions off turns unreadable stored text into a discarded value. This runs
    // outside the try above, so a throw here would reach the caller.
    rivals.push_back({.outletType = other.outletType,
                      .items = nlohmann::json::parse(other.items, nullptr, false),
                      .confirmed = other.syncStatus == "synced"});
  }
  // A server's folio can be long: it is counted off the main loop.
  auto matching =
      background([folio = std::move(*folio), ids = std::move(ids), outletType = charge.outletType,
                  items = charge.items, rivals = std::move(rivals)]() mutable {
        // Taken apart here too: freeing a long folio's tree takes the main loop a while.
        const nlohmann::json lines = std::move(folio);
        // The lambda owns all it uses, so the background work shares nothing with the waiting
        // coroutine's frame.
        return matchFolioCharge(lines, ids, outletType,
                                nlohmann::json::parse(items, nullptr, false), rivals);
      });
  co_return co_await std::move(matching);
}

Task<FolioHolding> settleFromFolio(AppDatabase& db, ApiClient client, PendingRoomCharge charge) {
  auto matching = readFolioMatch(db, std::move(client), charge);
  const FolioMatch match = co_await std::move(matching);
  if (match.holding == FolioHolding::holds) {
    // Copied first, because `charge` is moved into markSynced and the log line after it still
    // needs both.
    const std::string id = charge.id;
    const std::string stay = charge.reservationId;
    auto marking = db.roomChargeDao().markSynced(std::move(charge), match.serverChargeId);
    const bool broughtBack = co_await std::move(marking);
    logf("ROOM", "charge {} is on the folio of {}{}", id, stay,
         broughtBack ? ", after it was given up here" : "");
  } else if (match.holding == FolioHolding::lacks) {
    logf("ROOM", "charge {} is not on the folio of {}", charge.id, charge.reservationId);
  } else if (match.holding == FolioHolding::indistinct) {
    logf("ROOM",
         "charge {}: the folio of {} holds lines like it that other charges may have put "
         "there",
         charge.id, charge.reservationId);
  }
  // An unknown holding passes through all the branches above and is returned with nothing written.
  co_return match.holding;
}

}  // namespace morvane
