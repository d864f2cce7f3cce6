// What staff are told when the terminal's database cannot be opened at start: in their words,
// that nothing was changed, and what to do. A terminal in that state shows this and nothing else:
// never the onboarding of a new terminal, which would make staff believe their data gone or enrol
// the terminal a second time.
#ifndef MORVANE_APP_PROVIDERS_STARTUP_DATABASE_PROBLEM_H_
#define MORVANE_APP_PROVIDERS_STARTUP_DATABASE_PROBLEM_H_

#include <exception>
#include <optional>
#include <string>

#include "app/core/provider.h"
#include "app/core/task.h"

namespace morvane {

// Opens the container's database before any screen is shown; throws DatabaseOpenError when the
// file cannot be opened or upgraded. Without it the first statement would open it, the
// registration read, whose failure counts as a terminal never enrolled.
Task<void> openDatabaseAtStart(ProviderContainer* container);

struct DatabaseProblem {
  std::string title;
  std::string reason;     // what is wrong with the file
  std::string unchanged;  // that nothing was changed
  std::string whatToDo;
  std::string details;  // the engine's own words, for support
};

// The problem `error` tells of, when it is a database that could not be opened; else nothing.
std::optional<DatabaseProblem> databaseProblemOf(const std::exception_ptr& error);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_STARTUP_DATABASE_PROBLEM_H_
