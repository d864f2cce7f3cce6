// The rows of a queued table that wait for the push and that the retry policy makes due.
#ifndef MORVANE_APP_DATABASE_DAOS_PENDING_ROWS_H_
#define MORVANE_APP_DATABASE_DAOS_PENDING_ROWS_H_

#include <string>
#include <string_view>
#include <vector>

#include "app/core/date_time.h"
#include "app/database/daos/sync_retry_policy.h"
#include "app/database/relational/connection.h"

namespace morvane {

// sync_status "pending" and due at `now`, in `orderBy` order; no limit.
template <GeneratedTable Table>
std::vector<typename Table::Row> selectDuePending(Connection& c, const Table& table, DateTime now,
                                                  std::string_view orderBy) {
  const SyncRetryPolicy::Condition due = SyncRetryPolicy::dueCondition(now);
  SqlArgs args{"pending"};
  args.insert(args.end(), due.args.begin(), due.args.end());
  return c.selectRows(table, "\"sync_status\" = ? AND (" + due.sql + ")", args, orderBy);
}

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_PENDING_ROWS_H_
