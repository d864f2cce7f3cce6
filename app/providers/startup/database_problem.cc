/*
 * Opens the database during start-up and turns a failure to do so into words for staff. The
 * opening throws, the caller passes the exception on as a pointer, and databaseProblemOf finds out
 * whether it is a database error. The kind of that error then picks the reason and the advice; an
 * error of another type gives nothing.
 */
#include "app/providers/startup/database_problem.h"

#include <fmt/format.h>

#include <utility>

#include "app/database/app_database.h"
#include "app/database/relational/sql_exception.h"

namespace morvane {

namespace {

// Only cannotOpen breaks out of the switch. It then gets the message about full storage when the
// error reports that, and the general one otherwise.
std::string reasonOf(const DatabaseOpenError& error) {
  using Kind = DatabaseOpenError::Kind;
  switch (error.kind()) {
    case Kind::unreadable:
      return "The data file on this terminal cannot be read: it is damaged, or it is not a "
             "database of this app.";
    case Kind::newer:
      return fmt::format(
          "The data on this terminal was saved by a newer version of the app (data version {}). "
          "This version reads data up to version {}, so it leaves the file alone.",
          error.fileVersion(), error.knownVersion());
    case Kind::notUpgraded:
      // Version 0 is worded as a failed set-up, because there is no earlier version to name. Going
      // from 3 to 5 would instead read "from data version 3 to 5".
      if (error.fileVersion() == 0) return "The terminal could not set up its data file.";
      return fmt::format(
          "The data on this terminal could not be brought up to this version of the app (from "
          "data version {} to {}).",
          error.fileVersion(), error.knownVersion());
    case Kind::inUse:
      return "This terminal's data is open in another window of the app on this computer. Two "
             "windows on one terminal's data would give the same sale numbers twice.";
    case Kind::cannotOpen:
      break;
  }
  if (error.storageFull()) {
    return "The terminal's storage is full: its data file could not be written.";
  }
  return "The terminal could not open its data file.";
}

}  // namespace

Task<void> openDatabaseAtStart(ProviderContainer* container) {
  // The local stays in the coroutine's frame, so the database is held until the opening is done.
  auto database = container->read(databaseProvider);
  auto opening = database->open();
  co_await std::move(opening);
}

std::optional<DatabaseProblem> databaseProblemOf(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    // The type behind an exception_ptr can only be learnt by throwing it again; both handlers
    // below return, so the error ends here.
    std::rethrow_exception(error);
  } catch (const DatabaseOpenError& failure) {
    DatabaseProblem problem;
    problem.title = "The terminal's data could not be opened";
    problem.reason = reasonOf(failure);
    // Set for all kinds first; inUse is the one that puts other words in its place.
    problem.unchanged = "Nothing was changed: the data file is exactly as it was.";
    if (failure.kind() == DatabaseOpenError::Kind::inUse) {
      problem.unchanged = "Nothing was changed: the other window keeps the data.";
      problem.whatToDo =
          "Use the window that is already open, or close it and then start the app again.";
    } else if (failure.kind() == DatabaseOpenError::Kind::newer) {
      problem.whatToDo =
          "Install the newest version of the app on this terminal, or contact support. Do not "
          "enrol the terminal again: its data is still in the file.";
    } else {
      // The shared advice for unreadable, notUpgraded and cannotOpen.
      problem.whatToDo =
          "Make sure the terminal has free storage space, then restart the app. If this screen "
          "comes back, contact support and give them the details below. Do not enrol the "
          "terminal again: that would not bring its data back.";
    }
    problem.details = fmt::format("Details: {}", failure.what());
    return problem;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace morvane
