// The Idempotency-Key of a queued record's push.
//
// A key names one request, not the record: the record's id, and a digest of the body sent and of
// when the record was last refused. So the same body sent again after a lost answer goes under the
// same key (a server that keeps its answers per key gives back the first one, and creates
// nothing twice), while a body that changed since (a rescheduled booking, a walk-in checked out
// before it reached the server) or a send after a counted refusal goes under a new one, and is
// judged anew instead of being answered with the old verdict. Worked out from the row itself, the
// key is the same after a restart, with nothing more to store.
#ifndef MORVANE_APP_SERVICES_SYNC_PUSH_KEY_H_
#define MORVANE_APP_SERVICES_SYNC_PUSH_KEY_H_

#include <optional>
#include <string>
#include <string_view>

#include "app/core/date_time.h"
#include "app/services/api/api_client.h"

namespace morvane {

// "<id>.<16 hex digits>".
std::string pushKey(std::string_view id, const JsonBody& body,
                    const std::optional<DateTime>& lastRefusedAt);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SYNC_PUSH_KEY_H_
