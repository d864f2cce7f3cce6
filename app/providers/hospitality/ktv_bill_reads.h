// What a KTV bill on screen reads of the store: the session's kept bill with the row of its room
// charge, watched so a confirmation by the sync or another route reaches the bill, and the charge
// written ahead with the session before a post leaves.
#ifndef MORVANE_APP_PROVIDERS_HOSPITALITY_KTV_BILL_READS_H_
#define MORVANE_APP_PROVIDERS_HOSPITALITY_KTV_BILL_READS_H_

#include <memory>
#include <optional>
#include <string>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/core/task.h"
#include "app/database/daos/ktv_dao.h"
#include "app/database/daos/room_charge_dao.h"
#include "app/services/hospitality/room_charge_order.h"

namespace morvane {

std::shared_ptr<AsyncNotifier<KtvStoredBill>> watchKtvBill(ProviderContainer& container,
                                                           std::string sessionId);
Task<KtvStoredBill> readKtvBill(ProviderContainer& container, std::string sessionId);
Task<std::optional<PendingRoomCharge>> readRoomCharge(ProviderContainer& container,
                                                      std::string chargeId);
RoomChargeWriteAhead ktvBillChargeWriteAhead(ProviderContainer& container, std::string sessionId);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_HOSPITALITY_KTV_BILL_READS_H_
