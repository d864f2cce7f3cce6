// The rows the service desk keeps for the server: notes staff write, and bookings the server
// refused as conflicting. Each row is its own outbox entry (its sync status says whether the next
// sync sends it), so every change here is one write.
#ifndef MORVANE_APP_PROVIDERS_SERVICE_DESK_DESK_OUTBOX_H_
#define MORVANE_APP_PROVIDERS_SERVICE_DESK_DESK_OUTBOX_H_

#include <memory>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/date_time.h"
#include "app/core/provider.h"
#include "app/core/task.h"
#include "database/tables/pending_appointments.h"
#include "database/tables/service_notes.h"

namespace morvane {

// Stores the note "pending" for the next sync. Throws what the database throws (a note id already
// stored, a full disk): nothing is stored then.
Task<void> saveServiceNote(ProviderContainer& container, ServiceNotesCompanion note);

// The bookings in "conflict", oldest first, again after every change of the table.
std::shared_ptr<AsyncNotifier<std::vector<PendingAppointment>>> watchConflictBookings(
    ProviderContainer& container);
// Moves the booking to the new times and queues it again as never sent.
Task<void> rescheduleConflictBooking(ProviderContainer& container, std::string id,
                                     DateTime start, DateTime end);
// Settles the booking as cancelled: it is never sent.
Task<void> cancelConflictBooking(ProviderContainer& container, std::string id);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SERVICE_DESK_DESK_OUTBOX_H_
