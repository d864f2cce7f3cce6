// The date picker: it offers the days of its range only and gives the day chosen at midnight.
#include "app/ui/widgets/common/calendar_date_picker.h"

#include <gtest/gtest.h>

#include "app/core/event_loop.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "tests/support/fake_clock.h"
#include "tests/ui/support/layout_check.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

using testing::click;
using testing::findAs;

// The times of the bounds must not count: 07:00 on the 10th passes though the range begins at
// 18:30 that day, and 23:00 on the 20th passes though it ends at 06:00. Both come back as midnight
// of their day.
TEST(DayWithinTest, TheRangeIsWholeDaysWhateverTheTimes) {
  const DateTime first = DateTime::local(2027, 1, 10, 18, 30);
  const DateTime last = DateTime::local(2027, 1, 20, 6);
  EXPECT_EQ(dayWithin(DateTime::local(2027, 1, 10, 7), first, last), DateTime::local(2027, 1, 10));
  EXPECT_EQ(dayWithin(DateTime::local(2027, 1, 20, 23), first, last), DateTime::local(2027, 1, 20));
  EXPECT_EQ(dayWithin(DateTime::local(2027, 1, 9, 23, 59), first, last), std::nullopt);
  EXPECT_EQ(dayWithin(DateTime::local(2027, 1, 21), first, last), std::nullopt);
}

class DatePickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<OverlayHost>(clock_);
    host_->add(*Gtk::make_managed<Gtk::Label>("screen"));
    window_.show(*host_);
  }
  // Runs what the test left pending in the main loop while the host and window still exist; the
  // members are destroyed after this.
  void TearDown() override { testing::pump(); }

  // The outer optional tells whether the picker has finished, the inner one what it gave: a
  // cancelled picker leaves the outer full and the inner empty.
  static Task<void> capture(Task<std::optional<DateTime>> picking,
                            std::optional<std::optional<DateTime>>* result) {
    std::optional<DateTime> day = co_await std::move(picking);
    result->emplace(day);
  }
  Gtk::Calendar& calendar() { return *findAs<Gtk::Calendar>(*host_, "date-picker-calendar"); }
  Gtk::Widget& ok() { return *testing::findByName(*host_, "dialog-action-date-ok"); }

  testing::FakeClock clock_;
  testing::TestWindow window_;
  std::unique_ptr<OverlayHost> host_;
};

TEST_F(DatePickerTest, ItStartsOnTheInitialDayRefusesDaysOutsideAndGivesMidnight) {
  std::optional<std::optional<DateTime>> result;
  spawn(capture(showDatePicker(*host_, "Check Out", DateTime::local(2027, 1, 16, 8),
                               DateTime::local(2027, 1, 15, 8), DateTime::local(2027, 2, 5, 8)),
                &result),
        "picker");
  testing::pump();
  guint year = 0, month = 0, day = 0;
  calendar().get_date(year, month, day);
  // GTK counts months from 0, so January arrives as 0: 2027 * 10000 + (0 + 1) * 100 + 16 =
  // 20270116.
  EXPECT_EQ(year * 10000 + (month + 1) * 100 + day, 20270116u);
  EXPECT_TRUE(ok().get_sensitive());
  testing::expectLaidOut(*host_, "picker open");
  calendar().select_day(14);  // before the first day
  testing::pump();
  EXPECT_FALSE(ok().get_sensitive());
  // Month 1 is February. The 5th is the range's last day, and midnight of it is what comes back
  // although the bound was passed as 08:00.
  calendar().select_month(1, 2027);
  calendar().select_day(5);
  testing::pump();
  EXPECT_TRUE(ok().get_sensitive());
  click(*host_, "dialog-action-date-ok");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, DateTime::local(2027, 2, 5));

  // Emptied so that the answer checked below cannot be the first picker's.
  result.reset();
  spawn(capture(showDatePicker(*host_, "Check In", DateTime::local(2027, 1, 16),
                               DateTime::local(2027, 1, 15), DateTime::local(2027, 2, 5)),
                &result),
        "picker");
  testing::pump();
  click(*host_, "dialog-action-cancel");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, std::nullopt);
}

}  // namespace
}  // namespace morvane
