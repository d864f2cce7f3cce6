// The one back-off rule of every row that waits to be sent to the server, and the one statement
// with which a push counts a failed attempt of a row.
//
// A queued row starts with no attempts and no last attempt. Each counted failure adds an attempt
// and stamps the time; the row is due again once 60 seconds doubled per attempt (at most 1800)
// have passed since; at 10 attempts it is never due again, and the full bump turns it "failed".
//
// The rule has a code form (isDue) and an SQL form (dueCondition / dueSql) that select exactly the
// same rows. Pending queries put the SQL form, in parentheses, into their WHERE clause with `now`
// bound, so their text stays the same from run to run and is prepared once.
#ifndef MORVANE_APP_DATABASE_DAOS_SYNC_RETRY_POLICY_H_
#define MORVANE_APP_DATABASE_DAOS_SYNC_RETRY_POLICY_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/date_time.h"
#include "app/database/relational/sql_value.h"

namespace morvane {

class Connection;

class SyncRetryPolicy {
 public:
  static constexpr std::int64_t kMaxAttempts = 10;
  static constexpr std::chrono::seconds kBaseDelay{60};
  static constexpr std::chrono::seconds kMaxDelay{1800};

  SyncRetryPolicy() = delete;

  // 0 below one attempt; else 60 s × 2^(attempts − 1), never more than 1800 s.
  static std::chrono::seconds nextDelay(std::int64_t attempts);
  // False from 10 attempts on; true without a last attempt; else once the delay has passed.
  static bool isDue(std::int64_t attempts, std::optional<DateTime> lastAttemptAt, DateTime now);

  // The due rule over the columns sync_attempts and last_attempt_at, with one `?` for now (whole
  // seconds since 1970), and the argument to bind there.
  struct Condition {
    std::string sql;
    SqlArgs args;
  };
  static Condition dueCondition(DateTime now);
  // The same condition with now written into the text.
  static std::string dueSql(DateTime now);

  // The failure bump: one more attempt, the error text and the time of the attempt on row `id` of
  // `table`; the attempt that reaches 10 sets sync_status "failed". For transactions,
  // stock_deltas, hotel_reservations, pending_room_charges, maintenance_work_orders,
  // room_service_orders, pending_appointments and appointments (steps taken offline). Returns the
  // number of rows changed (0 when no row has that id).
  static std::int64_t bumpFailure(Connection& c, std::string_view table, std::string_view id,
                                  std::string_view error, DateTime now);
  // The bump of a void push: only a sale still "void_pending" is counted.
  static std::int64_t bumpVoidFailure(Connection& c, std::string_view id, std::string_view error,
                                      DateTime now);
  // The short form for rows that are never given up (housekeeping_tasks, service_notes): the
  // attempt is counted and stamped, the status stays.
  static std::int64_t bumpAttempt(Connection& c, std::string_view table, std::string_view id,
                                  std::string_view error, DateTime now);

  // The statement texts, with the table's name in place.
  static std::string failureBumpSql(std::string_view table);
  static std::string voidFailureBumpSql();
  static std::string attemptBumpSql(std::string_view table);
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_SYNC_RETRY_POLICY_H_
