/*
 * Checks the list of closed shifts kept on the terminal: what it shows when no history can be
 * read, how a row words its times and where a tap leads. Tests that need the screen go through
 * history(), which signs in, pushes the route and waits for loading to end, so whatever the screen
 * should find has to be stored before that call.
 */
#include "app/ui/screens/shifts/shift_history_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/utils/formatters.h"
#include "tests/ui/screens/shifts/shift_screens_fixture.h"

namespace morvane {
namespace {

using testing::findByName;
using testing::pump;

class ShiftHistoryScreenTest : public testing::ShiftScreensFixture {
 protected:
  ShiftHistoryScreen& history() {
    signIn();
    app_->router().push("/shift/history");
    pump();
    auto* s = dynamic_cast<ShiftHistoryScreen*>(&screen());
    EXPECT_NE(s, nullptr) << "shown: " << screenName();
    EXPECT_TRUE(waitFor([s] { return !s->loading(); }));
    return *s;
  }
};

TEST_F(ShiftHistoryScreenTest, NoneOrAnUnreadableHistoryShowsTheEmptyState) {
  for (const char* stored : {"", "not json", "{\"shift_id\": 3}"}) {
    SCOPED_TRACE(stored);
    if (*stored) store_->values["shift_history"] = stored;
    history();
    auto* empty = findByName(*app_, "shift-history-empty");
    ASSERT_NE(empty, nullptr);
    const auto texts = testing::shownLabels(*empty);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "No closed shifts yet on this device"),
              texts.end());
    // The next pass pushes the route again, so this screen is taken off the stack first.
    app_->router().pop();
    pump();
  }
}

TEST_F(ShiftHistoryScreenTest, SubtitlesSayWhenEachShiftClosedAndOpened) {
  const auto opened = DateTime::local(2024, 5, 1, 8, 0);
  const auto closed = DateTime::local(2024, 5, 1, 18, 0);
  struct Case {
    ShiftHistoryEntry entry;
    const char* subtitle;
  };
  // A time that is missing takes its part of the line with it, separator included.
  const std::vector<Case> cases{
      {{"a", opened, closed}, "Closed 01 May 2024 18:00 · Opened 01 May 2024 08:00"},
      {{"b", opened, std::nullopt}, "Closed · Opened 01 May 2024 08:00"},
      {{"c", std::nullopt, std::nullopt}, "Closed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShiftHistoryScreen::subtitle(c.entry), c.subtitle);
  }
}

TEST_F(ShiftHistoryScreenTest, ATapOpensTheShiftsZReport) {
  auto history = container_.read(shiftProvider)->historyStore();
  // Each write runs to its end before the next, which fixes the order: "a/b 7" is recorded last
  // and so is listed first.
  runUntilDone(history.recordClosedShift({"old", std::nullopt, DateTime::local(2024, 5, 1, 18)}));
  runUntilDone(history.recordClosedShift({"a/b 7", std::nullopt, std::nullopt}));
  this->history();
  const auto texts = testing::shownLabels(*findByName(*app_, "shift-history-list"));
  // A row gives two labels, so two rows make four and the second title is at index 2.
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts[0], "Shift a/b 7");  // newest first
  EXPECT_EQ(texts[2], "Shift old");
  expectLaidOut("two closed shifts listed");
  clickOn("shift-history-row-a/b 7");
  // The id is percent-encoded to survive the query: "/" becomes %2F and the space %20.
  EXPECT_EQ(location(), "/shift/report?shift_id=a%2Fb%207&kind=z");
  app_->router().back();
  pump();
  EXPECT_EQ(location(), "/shift/history");
}

}  // namespace
}  // namespace morvane
