#include "app/models/shift_span.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

// A sale's completion is stored to the second; the shift's opening is kept to the microsecond.
TEST(ShiftSpanTest, ASaleIsOfTheShiftBeforeOnlyWhenCompletedInAnEarlierSecond) {
  const DateTime opened = DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'900'000);
  struct Case {
    const char* what;
    std::optional<DateTime> completed;
    bool before;
  };
  const Case cases[] = {
      {"in the opening's second, read back from the store",
       DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000), false},
      {"later in the shift", DateTime::fromMicrosecondsSinceEpoch(1'700'000'005'000'000), false},
      {"the second before the opening", DateTime::fromMicrosecondsSinceEpoch(1'699'999'999'999'999),
       true},
      {"never completed", std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(completedBeforeShift(c.completed, opened), c.before) << c.what;
  }
}

}  // namespace
}  // namespace morvane
