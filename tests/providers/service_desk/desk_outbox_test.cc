// A note saved from the desk is what the next sync sends; a note that cannot be stored says so.
#include "app/providers/service_desk/desk_outbox.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/database/daos/service_desk_dao.h"
#include "tests/providers/service_desk/service_desk_world.h"

namespace morvane {
namespace {

// Saves a note through a provider container and reads it back from the same scratch database,
// first through the DAO's pending list and then with plain SQL. The container's database provider
// is overridden with the world's, so both sides see one set of rows.
TEST(DeskOutboxTest, ASavedNoteWaitsForTheSyncAndASecondWithItsIdIsRefused) {
  testing::ServiceDeskWorld world;
  ProviderContainer container;
  container.overrideWithValue(databaseProvider, world.database);
  const DateTime now = DateTime::fromTimePoint(world.clock.now());
  ServiceNotesCompanion::InsertOptions options;
  options.appointmentId = std::string("appt-1");
  options.photoPath = std::string("/notes/1.jpg");
  runUntilDone(saveServiceNote(
      container, ServiceNotesCompanion::insert("note-1", "b1", "Sensitive skin", now, options)));

  const auto pending = runUntilDone(world.database->serviceDeskDao().getPendingNotes());
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].body, "Sensitive skin");
  EXPECT_EQ(pending[0].appointmentId, "appt-1");
  EXPECT_EQ(pending[0].photoPath, "/notes/1.jpg");

  EXPECT_ANY_THROW(runUntilDone(saveServiceNote(
      container, ServiceNotesCompanion::insert("note-1", "b1", "Second text", now))));
  // Count and text are joined so one string settles both: a second row would start with 2, and an
  // overwrite would read 1|Second text.
  EXPECT_EQ(world.text("SELECT COUNT(*) || '|' || MIN(body) FROM service_notes"),
            "1|Sensitive skin");
}

}  // namespace
}  // namespace morvane
