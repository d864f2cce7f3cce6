#include "app/database/daos/unsent_work.h"

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "app/database/relational/connection.h"

namespace morvane {

namespace {

struct Queue {
  const char* key;
  const char* singular;
  const char* plural;
  const char* countSql;
  // The rows the sync will still send on its own: neither given up nor waiting for staff. None
  // for what is not uploaded by the sync.
  const char* waitingSql = nullptr;
  // When a waiting row was made (or last changed here, where the table keeps no creation time),
  // in Unix seconds: what "since when" is read from.
  const char* since = nullptr;
};

// An appointment's place on the desk's one path (check in, start, complete).
#define APPOINTMENT_PLACE(column)                                                             \
  "(CASE " column " WHEN 'checked_in' THEN 1 WHEN 'in_progress' THEN 2 WHEN 'completed' THEN 3 " \
  "ELSE 0 END)"
// The steps an appointment row waits to send; at least one, as the row waits for something.
#define APPOINTMENT_STEPS                                                                   \
  "CASE WHEN \"status\" = 'cancelled' THEN 1 ELSE MAX(1, " APPOINTMENT_PLACE("\"status\"") \
  " - " APPOINTMENT_PLACE("\"server_status\"") ") END"

// A row given up after its retries ("failed") has still never reached the server, so it counts.
constexpr Queue kQueues[] = {
    {"sales", "unsent sale", "unsent sales",
     "SELECT COUNT(*) FROM \"transactions\" WHERE ((\"status\" = 'completed' OR "
     "(\"status\" = 'voided' AND \"completed_at\" IS NOT NULL)) AND "
     "\"sync_status\" = 'pending') OR \"sync_status\" = 'failed'",
     "SELECT COUNT(*) FROM \"transactions\" WHERE (\"status\" = 'completed' OR "
     "(\"status\" = 'voided' AND \"completed_at\" IS NOT NULL)) AND \"sync_status\" = 'pending'",
     "COALESCE(\"completed_at\", \"created_at\")"},
    {"voids", "unsent void", "unsent voids",
     "SELECT COUNT(*) FROM \"transactions\" WHERE \"sync_status\" = 'void_pending'",
     "SELECT COUNT(*) FROM \"transactions\" WHERE \"sync_status\" = 'void_pending'",
     "COALESCE(\"completed_at\", \"created_at\")"},
    {"waste", "unsent waste entry", "unsent waste entries",
     "SELECT COUNT(*) FROM \"stock_deltas\" WHERE \"movement_type\" = 'waste' AND "
     "\"sync_status\" IN ('pending', 'failed')",
     "SELECT COUNT(*) FROM \"stock_deltas\" WHERE \"movement_type\" = 'waste' AND "
     "\"sync_status\" = 'pending'",
     "\"created_at\""},
    {"room_charges", "unsent room charge", "unsent room charges",
     "SELECT COUNT(*) FROM \"pending_room_charges\" WHERE \"sync_status\" IN ('pending', "
     "'failed')",
     "SELECT COUNT(*) FROM \"pending_room_charges\" WHERE \"sync_status\" = 'pending'",
     "\"created_at\""},
    {"reservations", "unsent reservation", "unsent reservations",
     "SELECT COUNT(*) FROM \"hotel_reservations\" WHERE \"sync_status\" IN ('pending', 'failed')",
     "SELECT COUNT(*) FROM \"hotel_reservations\" WHERE \"sync_status\" = 'pending'",
     "\"check_in_date\""},
    {"housekeeping", "unsent housekeeping update", "unsent housekeeping updates",
     "SELECT COUNT(*) FROM \"housekeeping_tasks\" WHERE \"sync_status\" IN ('pending', 'failed') "
     "OR \"pending_ops\" <> '[]'",
     // Never given up: from the tenth refusal on it is no longer offered.
     "SELECT COUNT(*) FROM \"housekeeping_tasks\" WHERE \"sync_status\" = 'pending' AND "
     "\"sync_attempts\" < 10",
     "COALESCE(\"inspected_at\", \"completed_at\", \"started_at\", \"scheduled_at\")"},
    {"maintenance", "unsent work order", "unsent work orders",
     "SELECT COUNT(*) FROM \"maintenance_work_orders\" WHERE \"sync_status\" IN ('pending', "
     "'failed')",
     "SELECT COUNT(*) FROM \"maintenance_work_orders\" WHERE \"sync_status\" = 'pending'",
     "\"created_at\""},
    {"room_service", "unsent room service order", "unsent room service orders",
     "SELECT COUNT(*) FROM \"room_service_orders\" WHERE \"sync_status\" IN ('pending', "
     "'failed')",
     "SELECT COUNT(*) FROM \"room_service_orders\" WHERE \"sync_status\" = 'pending'",
     "\"ordered_at\""},
    {"appointments", "unsent appointment", "unsent appointments",
     "SELECT COUNT(*) FROM \"pending_appointments\" WHERE \"sync_status\" IN ('pending', "
     "'failed', 'conflict')",
     "SELECT COUNT(*) FROM \"pending_appointments\" WHERE \"sync_status\" = 'pending'",
     "\"created_at\""},
    // Steps taken on the desk while the server could not be reached: each step counts, from where
    // the server last stood to the row's status (a cancel is one; a row that never heard from the
    // server counts from the start of the path).
    {"appointment_steps", "unsent appointment step", "unsent appointment steps",
     "SELECT SUM(" APPOINTMENT_STEPS ") FROM \"appointments\" WHERE \"sync_status\" IN "
     "('pending', 'failed')",
     "SELECT SUM(" APPOINTMENT_STEPS ") FROM \"appointments\" WHERE \"sync_status\" = 'pending'",
     "COALESCE(\"completed_at\", \"started_at\", \"checked_in_at\")"},
    {"service_notes", "unsent service note", "unsent service notes",
     "SELECT COUNT(*) FROM \"service_notes\" WHERE \"sync_status\" IN ('pending', 'failed')",
     "SELECT COUNT(*) FROM \"service_notes\" WHERE \"sync_status\" = 'pending' AND "
     "\"sync_attempts\" < 10",
     "\"created_at\""},
    {"catalog_changes", "unsent catalog change", "unsent catalog changes",
     "SELECT COUNT(*) FROM \"pending_catalog_ops\" WHERE \"status\" <> 'synced'",
     "SELECT COUNT(*) FROM \"pending_catalog_ops\" WHERE \"status\" IN ('pending', 'syncing')",
     "\"created_at\""},
    {"stock_changes", "unsent stock change", "unsent stock changes",
     "SELECT COUNT(*) FROM \"pending_stock_ops\" WHERE \"status\" <> 'synced'",
     "SELECT COUNT(*) FROM \"pending_stock_ops\" WHERE \"status\" IN ('pending', 'syncing')",
     "\"created_at\""},
    // A scanned transfer lives only here until the server has created and shipped it.
    {"transfer_drafts", "unsent stock transfer", "unsent stock transfers",
     "SELECT COUNT(*) FROM \"stock_transfer_drafts\" WHERE \"sync_status\" <> "
     "'created_shipped'"},
    // Money still owed: an order sent to the kitchen or a tab on hold, and a room still billing.
    {"open_orders", "open or held order", "open or held orders",
     "SELECT COUNT(*) FROM \"transactions\" WHERE \"status\" IN ('open', 'held', 'recalled')"},
    {"ktv_sessions", "active KTV session", "active KTV sessions",
     "SELECT COUNT(*) FROM \"ktv_sessions\" WHERE \"status\" = 'active'"},
};

#undef APPOINTMENT_STEPS
#undef APPOINTMENT_PLACE

}  // namespace

StatusCounts UnsentWork::emptyCounts() {
  return StatusCounts{
      "sales",         "voids",           "waste",         "room_charges",    "reservations",
      "housekeeping",  "maintenance",     "room_service",  "appointments",    "appointment_steps",
      "service_notes", "catalog_changes", "stock_changes", "transfer_drafts", "open_orders",
      "ktv_sessions"};
}

StatusCounts UnsentWork::count(Connection& c) {
  StatusCounts counts = emptyCounts();
  for (const Queue& queue : kQueues) {
    const auto row = c.selectFirst(queue.countSql);
    if (row && !row->at(0).isNull()) counts.add(queue.key, row->at(0).integer());
  }
  return counts;
}

std::int64_t UnsentWork::waitingUploads(Connection& c) {
  std::int64_t sum = 0;
  for (const Queue& queue : kQueues) {
    if (queue.waitingSql == nullptr) continue;
    const auto row = c.selectFirst(queue.waitingSql);
    if (row && !row->at(0).isNull()) sum += row->at(0).integer();
  }
  return sum;
}

UnsentWork::Waiting UnsentWork::waiting(Connection& c) {
  Waiting waiting;
  for (const Queue& queue : kQueues) {
    if (queue.waitingSql == nullptr) continue;
    const auto row = c.selectFirst(queue.waitingSql);
    const std::int64_t n = row && !row->at(0).isNull() ? row->at(0).integer() : 0;
    if (n <= 0) continue;
    waiting.count += n;
    if (queue.since == nullptr) continue;
    // The same rows, by when they were made.
    const std::string counted = queue.waitingSql;
    const std::string sql = std::string("SELECT MIN(") + queue.since + ")" +
                            counted.substr(counted.find(" FROM \""));
    const auto oldest = c.selectFirst(sql);
    if (!oldest || oldest->at(0).isNull()) continue;
    const std::int64_t at = oldest->at(0).integer();
    if (!waiting.oldestAt || at < *waiting.oldestAt) waiting.oldestAt = at;
  }
  return waiting;
}

std::int64_t UnsentWork::total(const StatusCounts& counts) {
  std::int64_t sum = 0;
  for (const auto& [key, value] : counts) sum += value;
  return sum;
}

std::string UnsentWork::describe(const StatusCounts& counts) {
  std::string text;
  for (const Queue& queue : kQueues) {
    if (!counts.contains(queue.key)) continue;
    const std::int64_t n = counts.at(queue.key);
    if (n <= 0) continue;
    if (!text.empty()) text += ", ";
    text += fmt::format("{} {}", n, n == 1 ? queue.singular : queue.plural);
  }
  return text;
}

}  // namespace morvane
