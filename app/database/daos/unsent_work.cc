#include "app/database/daos/unsent_work.h"

#include <fmt/format.h>

#include "app/database/relational/connection.h"

namespace morvane {

namespace {

struct Queue {
  const char* key;
  const char* singular;
  const char* plural;
  const char* countSql;
};

// A row given up after its retries ("failed") has still never reached the server, so it counts.
constexpr Queue kQueues[] = {
    {"sales", "unsent sale", "unsent sales",
     "SELECT COUNT(*) FROM \"transactions\" WHERE ((\"status\" = 'completed' OR "
     "(\"status\" = 'voided' AND \"completed_at\" IS NOT NULL)) AND "
     "\"sync_status\" = 'pending') OR \"sync_status\" = 'failed'"},
    {"voids", "unsent void", "unsent voids",
     "SELECT COUNT(*) FROM \"transactions\" WHERE \"sync_status\" = 'void_pending'"},
    {"waste", "unsent waste entry", "unsent waste entries",
     "SELECT COUNT(*) FROM \"stock_deltas\" WHERE \"movement_type\" = 'waste' AND "
     "\"sync_status\" IN ('pending', 'failed')"},
    {"room_charges", "unsent room charge", "unsent room charges",
     "SELECT COUNT(*) FROM \"pending_room_charges\" WHERE \"sync_status\" IN ('pending', "
     "'failed')"},
    {"reservations", "unsent reservation", "unsent reservations",
     "SELECT COUNT(*) FROM \"hotel_reservations\" WHERE \"sync_status\" IN ('pending', 'failed')"},
    {"housekeeping", "unsent housekeeping update", "unsent housekeeping updates",
     "SELECT COUNT(*) FROM \"housekeeping_tasks\" WHERE \"sync_status\" IN ('pending', 'failed') "
     "OR \"pending_ops\" <> '[]'"},
    {"maintenance", "unsent work order", "unsent work orders",
     "SELECT COUNT(*) FROM \"maintenance_work_orders\" WHERE \"sync_status\" IN ('pending', "
     "'failed')"},
    {"room_service", "unsent room service order", "unsent room service orders",
     "SELECT COUNT(*) FROM \"room_service_orders\" WHERE \"sync_status\" IN ('pending', "
     "'failed')"},
    {"appointments", "unsent appointment", "unsent appointments",
     "SELECT COUNT(*) FROM \"pending_appointments\" WHERE \"sync_status\" IN ('pending', "
     "'failed', 'conflict')"},
    {"service_notes", "unsent service note", "unsent service notes",
     "SELECT COUNT(*) FROM \"service_notes\" WHERE \"sync_status\" IN ('pending', 'failed')"},
    {"catalog_changes", "unsent catalog change", "unsent catalog changes",
     "SELECT COUNT(*) FROM \"pending_catalog_ops\" WHERE \"status\" <> 'synced'"},
    {"stock_changes", "unsent stock change", "unsent stock changes",
     "SELECT COUNT(*) FROM \"pending_stock_ops\" WHERE \"status\" <> 'synced'"},
    // A scanned transfer lives only here until the server has created and shipped it.
    {"transfer_drafts", "unsent stock transfer", "unsent stock transfers",
     "SELECT COUNT(*) FROM \"stock_transfer_drafts\" WHERE \"sync_status\" <> "
     "'created_shipped'"},
    // Money still owed: an order sent to the kitchen or a tab on hold, and a room still billing.
    {"open_orders", "open or held order", "open or held orders",
     "SELECT COUNT(*) FROM \"transactions\" WHERE \"status\" IN ('open', 'held')"},
    {"ktv_sessions", "active KTV session", "active KTV sessions",
     "SELECT COUNT(*) FROM \"ktv_sessions\" WHERE \"status\" = 'active'"},
};

}  // namespace

StatusCounts UnsentWork::emptyCounts() {
  return StatusCounts{"sales",        "voids",         "waste",           "room_charges",
                      "reservations", "housekeeping",  "maintenance",     "room_service",
                      "appointments", "service_notes", "catalog_changes", "stock_changes",
                      "transfer_drafts", "open_orders",  "ktv_sessions"};
}

StatusCounts UnsentWork::count(Connection& c) {
  StatusCounts counts = emptyCounts();
  for (const Queue& queue : kQueues) {
    const auto row = c.selectFirst(queue.countSql);
    if (row && !row->at(0).isNull()) counts.add(queue.key, row->at(0).integer());
  }
  return counts;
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
