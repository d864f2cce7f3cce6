/*
 * Decides when a queued row may be sent again and counts its failed attempts. The bump methods
 * build their UPDATE text through the matching text method, which passes the table name through an
 * allow-list, then bind values in the order of the placeholders. The count and time they write are
 * what the due rule reads later, in code or inside a query. Times are written and bound in SQL as
 * whole Unix seconds, so both sides of the comparison share one unit.
 */
#include "app/database/daos/sync_retry_policy.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "app/database/relational/connection.h"

namespace morvane {

namespace {

// The table name becomes part of the statement text, so only these names are accepted.
constexpr std::array<std::string_view, 8> kGivenUpTables = {"transactions",
                                                            "stock_deltas",
                                                            "hotel_reservations",
                                                            "pending_room_charges",
                                                            "maintenance_work_orders",
                                                            "room_service_orders",
                                                            "pending_appointments",
                                                            "appointments"};
// A room charge is counted here only while it may be on a folio already
// (sync_service_hospitality.cc).
constexpr std::array<std::string_view, 3> kNeverGivenUpTables = {
    "housekeeping_tasks", "service_notes", "pending_room_charges"};

// Returns the same view it was given, without copying; a name not in the list throws before any
// statement text exists.
template <std::size_t N>
std::string_view checked(std::string_view table, const std::array<std::string_view, N>& allowed) {
  if (std::find(allowed.begin(), allowed.end(), table) == allowed.end()) {
    throw std::invalid_argument(fmt::format("no failure bump for the table \"{}\"", table));
  }
  return table;
}

// The numbers repeat kMaxAttempts, kMaxDelay and kBaseDelay, so a change there must be made here
// too. With 3 attempts the wait is 60 * (1 << 2) = 240 seconds. With 0 attempts SQLite shifts by
// -1, which is a right shift and gives 0, so the wait is 0 as in nextDelay.
constexpr std::string_view kDueSql =
    "sync_attempts < 10 AND (last_attempt_at IS NULL OR last_attempt_at + MIN(1800, 60 * (1 << "
    "(sync_attempts - 1))) <= ?)";

}  // namespace

std::chrono::seconds SyncRetryPolicy::nextDelay(std::int64_t attempts) {
  if (attempts < 1) return std::chrono::seconds(0);
  const std::int64_t shift = attempts - 1;
  // Keeps the shift and the product far from overflow. The cap applies much earlier: 5 attempts
  // give 960 s, while 6 would give 1920 s and are cut to 1800 s.
  if (shift > 29) return kMaxDelay;
  return std::min(kMaxDelay, kBaseDelay * (std::int64_t{1} << shift));
}

bool SyncRetryPolicy::isDue(std::int64_t attempts, std::optional<DateTime> lastAttemptAt,
                            DateTime now) {
  // Checked first, so a row at the limit stays out even when it has no last attempt.
  if (attempts >= kMaxAttempts) return false;
  if (!lastAttemptAt) return true;
  const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(nextDelay(attempts));
  // The exact end of the delay already counts as due, like the <= in kDueSql.
  return !now.isBefore(lastAttemptAt->plusMicroseconds(delay.count()));
}

SyncRetryPolicy::Condition SyncRetryPolicy::dueCondition(DateTime now) {
  return {std::string(kDueSql), {now.unixSeconds()}};
}

std::string SyncRetryPolicy::dueSql(DateTime now) {
  std::string sql(kDueSql);
  // The text holds a single placeholder, and an integer needs no quoting in its place.
  sql.replace(sql.rfind('?'), 1, std::to_string(now.unixSeconds()));
  return sql;
}

// SET expressions read the row's old values, hence the + 1 in the CASE: a stored 9 gives 10 >= 10
// and the status changes in the same update.
std::string SyncRetryPolicy::failureBumpSql(std::string_view table) {
  return fmt::format(
      "UPDATE {} SET   sync_attempts = sync_attempts + 1,   last_sync_error = ?,   "
      "last_attempt_at = ?,   sync_status = CASE WHEN sync_attempts + 1 >= ? THEN ? ELSE "
      "sync_status END WHERE id = ?",
      checked(table, kGivenUpTables));
}

std::string SyncRetryPolicy::voidFailureBumpSql() {
  // Works only while the base text ends in its WHERE clause; the added placeholder is bound last.
  return failureBumpSql("transactions") + " AND sync_status = ?";
}

std::string SyncRetryPolicy::attemptBumpSql(std::string_view table) {
  return fmt::format(
      "UPDATE {} SET   sync_attempts = sync_attempts + 1,   last_sync_error = ?,   "
      "last_attempt_at = ? WHERE id = ?",
      checked(table, kNeverGivenUpTables));
}

std::int64_t SyncRetryPolicy::bumpFailure(Connection& c, std::string_view table,
                                          std::string_view id, std::string_view error,
                                          DateTime now) {
  return c.execute(failureBumpSql(table), {error, now.unixSeconds(), kMaxAttempts, "failed", id});
}

std::int64_t SyncRetryPolicy::bumpVoidFailure(Connection& c, std::string_view id,
                                              std::string_view error, DateTime now) {
  // Returns 0 when the sale has left "void_pending", and its count and error stay untouched.
  return c.execute(voidFailureBumpSql(),
                   {error, now.unixSeconds(), kMaxAttempts, "failed", id, "void_pending"});
}

std::int64_t SyncRetryPolicy::bumpAttempt(Connection& c, std::string_view table,
                                          std::string_view id, std::string_view error,
                                          DateTime now) {
  return c.execute(attemptBumpSql(table), {error, now.unixSeconds(), id});
}

}  // namespace morvane
