/*
 * Hands the desk's note and booking writes to the service desk queries. Each public write takes
 * the database out of the container and passes it to a small coroutine that awaits a single write;
 * nothing is caught, so a database error reaches whoever awaits the task. The watch goes straight
 * to the queries and needs no coroutine.
 */
#include "app/providers/service_desk/desk_outbox.h"

#include <utility>

#include "app/database/app_database.h"
#include "app/database/daos/service_desk_dao.h"

namespace morvane {
namespace {

// Each holds the database until its write is done, whatever becomes of the caller.
Task<void> insertNote(std::shared_ptr<AppDatabase> db, ServiceNotesCompanion note) {
  auto insert = db->serviceDeskDao().insertNote(std::move(note));
  co_await std::move(insert);
}

Task<void> reschedule(std::shared_ptr<AppDatabase> db, std::string id, DateTime start,
                      DateTime end) {
  auto write = db->serviceDeskDao().rescheduleBooking(std::move(id), start, end);
  co_await std::move(write);
}

Task<void> cancel(std::shared_ptr<AppDatabase> db, std::string id) {
  auto write = db->serviceDeskDao().cancelBooking(std::move(id));
  co_await std::move(write);
}

}  // namespace

// The container is used only before this returns; the task itself depends on the database pointer
// and the note it was given.
Task<void> saveServiceNote(ProviderContainer& container, ServiceNotesCompanion note) {
  return insertNote(container.read(databaseProvider), std::move(note));
}

std::shared_ptr<AsyncNotifier<std::vector<PendingAppointment>>> watchConflictBookings(
    ProviderContainer& container) {
  return container.read(databaseProvider)->serviceDeskDao().watchConflictBookings();
}

Task<void> rescheduleConflictBooking(ProviderContainer& container, std::string id,
                                     DateTime start, DateTime end) {
  return reschedule(container.read(databaseProvider), std::move(id), start, end);
}

Task<void> cancelConflictBooking(ProviderContainer& container, std::string id) {
  return cancel(container.read(databaseProvider), std::move(id));
}

}  // namespace morvane
