/*
 * Forwards a KTV bill's reads to the DAOs of the container's database and builds the write-ahead
 * for its room charge. watchKtvBill returns a notifier to follow, while readKtvBill and
 * readRoomCharge each return a task for a single read. The database is looked up during the call,
 * so the returned tasks do not use the container.
 */
#include "app/providers/hospitality/ktv_bill_reads.h"

#include <utility>

#include "app/database/app_database.h"
#include "app/providers/platform/database_provider.h"

namespace morvane {

std::shared_ptr<AsyncNotifier<KtvStoredBill>> watchKtvBill(ProviderContainer& container,
                                                           std::string sessionId) {
  return container.read(databaseProvider)->ktvDao().watchBill(std::move(sessionId));
}

Task<KtvStoredBill> readKtvBill(ProviderContainer& container, std::string sessionId) {
  return container.read(databaseProvider)->ktvDao().getBill(std::move(sessionId));
}

Task<std::optional<PendingRoomCharge>> readRoomCharge(ProviderContainer& container,
                                                      std::string chargeId) {
  return container.read(databaseProvider)->roomChargeDao().getCharge(std::move(chargeId));
}

RoomChargeWriteAhead ktvBillChargeWriteAhead(ProviderContainer& container, std::string sessionId) {
  return ktvBillRoomChargeWrite(*container.read(databaseProvider), std::move(sessionId));
}

}  // namespace morvane
