// The steps left between where the server holds an appointment and where the desk took it.
#include "app/models/appointment_steps.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace morvane {
namespace {

std::optional<std::string> paths(std::string_view from, std::string_view to) {
  const auto steps = appointmentStepsBetween(from, to);
  if (!steps) return std::nullopt;
  std::string text;
  for (const AppointmentAction step : *steps) {
    if (!text.empty()) text += ' ';
    text += appointmentActionPath(step);
  }
  return text;
}

TEST(AppointmentStepsTest, TheStepsLeftFollowTheOnePathInOrder) {
  struct Case {
    const char* from;
    const char* to;
    std::optional<std::string> steps;  // none: cannot get there
  };
  const std::vector<Case> cases = {
      {"upcoming", "checked_in", "check_in"},
      {"waiting", "completed", "check_in start complete"},
      {"checked_in", "completed", "start complete"},
      {"in_progress", "in_progress", ""},
      {"completed", "checked_in", ""},  // further on already
      {"waiting", "cancelled", "cancel"},
      {"cancelled", "cancelled", ""},
      {"checked_in", "cancelled", std::nullopt},  // under way: no cancel on the desk's path
      {"cancelled", "checked_in", std::nullopt},
      {"no_show", "checked_in", std::nullopt},
      {"42", "completed", std::nullopt},
      {"upcoming", "scheduled", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    EXPECT_EQ(paths(c.from, c.to), c.steps);
  }
}

}  // namespace
}  // namespace morvane
