// Everything on this terminal that the server has not received yet, queue by queue: what a device
// reset would destroy. Counted in the caller's job or transaction, so a reset can count and wipe
// without a sale slipping in between.
#ifndef MORVANE_APP_DATABASE_DAOS_UNSENT_WORK_H_
#define MORVANE_APP_DATABASE_DAOS_UNSENT_WORK_H_

#include <cstdint>
#include <optional>
#include <string>

#include "app/models/status_counts.h"

namespace morvane {

class Connection;

class UnsentWork {
 public:
  // The queues, in the order a message names them: "sales", "voids", "waste", "room_charges",
  // "reservations", "housekeeping", "maintenance", "room_service", "appointments" (bookings),
  // "appointment_steps", "service_notes", "catalog_changes", "stock_changes", then the money still
  // owed: "open_orders" (open or held) and "ktv_sessions" (active).
  static StatusCounts emptyCounts();

  // Rows not yet accepted by the server: completed sales waiting or given up ("pending",
  // "failed"), queued voids, waste entries, the hotel and service-desk rows waiting or given up,
  // housekeeping updates with unsent operations, and every catalog and stock outbox row; and the
  // orders and KTV sessions not yet paid.
  static StatusCounts count(Connection& c);

  // The records the sync will still send on its own, every queue together: those waiting, not
  // the ones given up or left to staff, nor unpaid orders and sessions.
  static std::int64_t waitingUploads(Connection& c);

  // The same records, and when the oldest of them was made (Unix seconds; none when nothing
  // waits, or when the rows waiting keep no such time).
  struct Waiting {
    std::int64_t count = 0;
    std::optional<std::int64_t> oldestAt;
    bool operator==(const Waiting&) const = default;
  };
  static Waiting waiting(Connection& c);

  static std::int64_t total(const StatusCounts& counts);

  // "2 unsent sales, 1 unsent void" (only the queues above 0); empty when nothing is unsent.
  static std::string describe(const StatusCounts& counts);
};

}  // namespace morvane

#endif  // MORVANE_APP_DATABASE_DAOS_UNSENT_WORK_H_
