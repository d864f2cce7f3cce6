// Settling the bookings the server refused: each card as staff read it, a move to the server's
// suggestion or to a picked day and time, a cancel, and the writes that fail.
#include "app/ui/widgets/service_desk/conflict_review_sheet.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/ui/widgets/common/empty_state_panel.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "tests/database/sales_test_support.h"
#include "tests/ui/screens/service_desk/service_desk_fixture.h"
#include "tests/ui/support/layout_check.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

using nlohmann::json;
using testing::findAs;
using testing::findByName;

class ConflictReviewSheetTest : public testing::ServiceDeskFixture {
 protected:
  void SetUp() override {
    ServiceDeskFixture::SetUp();
    serveAppointments(json::array());
    openDesk();
  }
  // A booking in conflict from 14:00 to 14:45 local on 5 March 2026.
  void addConflict(const std::string& id, const std::optional<std::string>& conflictData,
                   const std::string& customer = "Hnin Wai") {
    const auto start = DateTime::local(2026, 3, 5, 14, 0).unixSeconds();
    runUntilDone(db_->run([=](Connection& c) {
      c.execute(
          "INSERT INTO pending_appointments (id, business_id, customer_name, staff_name, "
          "service_name, start_time, end_time, duration_minutes, sync_status, sync_attempts, "
          "last_sync_error, last_attempt_at, conflict_data, created_at) VALUES (?, 'b1', ?, "
          "'Thiri', 'Facial', ?, ?, 45, 'conflict', 3, 'Slot taken', 1700000000, ?, ?)",
          {id, customer, start, start + 45 * 60,
           conflictData ? SqlValue(*conflictData) : SqlValue(), SqlValue(start)});
    }));
  }
  void openSheet() {
    spawn(showConflictReviewSheet(*app_, ScreenContext{container_, app_->router()}),
          "conflicts test");
    ASSERT_TRUE(shows("conflict-review-sheet"));
  }
  // Opens the sheet on a conflict `id` of its own and reschedules it to 20 January 2027, up to
  // the time picker.
  void rescheduleToTheTwentieth(const std::string& id) {
    addConflict(id, std::string("{}"));
    openSheet();
    clickOn("conflict-reschedule-" + id);
    ASSERT_TRUE(shows("date-picker"));
    clickOn("date-day-2027-01-20");
    clickOn("dialog-action-ok");
    ASSERT_TRUE(shows("time-picker"));
  }

  std::string booking(const std::string& id) {
    return text(
        "SELECT start_time || '|' || end_time || '|' || sync_status || '|' || sync_attempts || "
        "'|' || IFNULL(last_sync_error, 'null') || '|' || IFNULL(conflict_data, 'null') || '|' "
        "|| IFNULL(last_attempt_at, 'null') FROM pending_appointments WHERE id = '" +
        id + "'");
  }
  static std::string at(int day, int hour, int minute) {
    return std::to_string(DateTime::local(2026, 3, day, hour, minute).unixSeconds());
  }

  testing::LocalZone zone_{"Asia/Yangon"};  // +06:30
};

TEST_F(ConflictReviewSheetTest, NoConflictsSaySo) {
  openSheet();
  ASSERT_TRUE(shows("conflict-none"));
  auto* none = findAs<EmptyStatePanel>(*app_, "conflict-none");
  EXPECT_EQ(none->title(), "No conflicts");
  EXPECT_EQ(none->message(), "All bookings have been accepted");
  // The sheet keeps its share of the screen however little it holds.
  EXPECT_NEAR(testing::sheetHeightShare(*app_), 0.7, 0.01);
  expectLaidOut("no conflicts");
}

TEST_F(ConflictReviewSheetTest, AnUnreadableAnswerGivesDoubleBookedAndReschedulingByThePickers) {
  // The last two nest a hundred thousand and a million levels deep: past the bound, unreadable.
  const auto deep = [](std::size_t depth) {
    return R"({"reason":"Slot taken","next_available":)" + std::string(depth, '[') +
           std::string(depth, ']') + "}";
  };
  const std::vector<std::optional<std::string>> answers = {std::nullopt,
                                                           std::string("{}"),
                                                           std::string("not json"),
                                                           std::string(R"({"reason":5})"),
                                                           std::string(R"({"next_available":42})"),
                                                           deep(100'000),
                                                           deep(1'000'000)};
  for (std::size_t i = 0; i < answers.size(); ++i) {
    addConflict("b" + std::to_string(i), answers[i]);
  }
  openSheet();
  ASSERT_TRUE(shows("conflict-card-b6"));
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const std::string id = "b" + std::to_string(i);
    SCOPED_TRACE(id);
    EXPECT_EQ(labelText("conflict-reason-" + id), "Double-booked");
    EXPECT_EQ(findByName(*app_, "conflict-suggestion-" + id), nullptr);
  }
  EXPECT_EQ(labelText("conflict-name-b0"), "Hnin Wai");
  EXPECT_EQ(labelText("conflict-service-b0"), "Facial");
  EXPECT_EQ(labelText("conflict-time-b0"), "5/3/2026 14:00 – 14:45");
  EXPECT_EQ(labelText("conflict-staff-b0"), "Thiri");
  EXPECT_EQ(labelText("conflict-error-b0"), "Slot taken");
  expectLaidOut("seven conflicts");

  // Dismissing either picker changes nothing.
  const std::string before = booking("b0");
  clickOn("conflict-reschedule-b0");
  ASSERT_TRUE(shows("date-picker"));
  // The booking's day lies before today (2027-01-15 on the fake clock): the picker opens on today
  // and offers 90 days.
  EXPECT_EQ(labelText("date-month"), "January 2027");
  EXPECT_FALSE(sensitive("date-day-2027-01-14"));
  clickOn("dialog-action-cancel");
  ASSERT_TRUE(gone("date-picker"));
  clickOn("conflict-reschedule-b0");
  ASSERT_TRUE(shows("date-picker"));
  clickOn("dialog-action-ok");
  ASSERT_TRUE(shows("time-picker"));
  clickOn("dialog-action-cancel");
  ASSERT_TRUE(gone("time-picker"));
  EXPECT_EQ(booking("b0"), before);

  // Picked: that day at that time, local.
  clickOn("conflict-reschedule-b0");
  ASSERT_TRUE(shows("date-picker"));
  clickOn("date-next");
  clickOn("date-day-2027-02-10");
  clickOn("dialog-action-ok");
  ASSERT_TRUE(shows("time-picker"));
  EXPECT_EQ(findAs<Gtk::SpinButton>(*app_, "time-hour")->get_value_as_int(), 14);
  findAs<Gtk::SpinButton>(*app_, "time-hour")->set_value(9);
  findAs<Gtk::SpinButton>(*app_, "time-minute")->set_value(30);
  expectLaidOut("time picker");
  clickOn("dialog-action-ok");
  ASSERT_TRUE(waitFor([&] { return toast() == "Rescheduled to 10/2/2027 09:30"; })) << toast();
  const auto start = DateTime::local(2027, 2, 10, 9, 30).unixSeconds();
  EXPECT_EQ(booking("b0"), std::to_string(start) + "|" + std::to_string(start + 45 * 60) +
                               "|pending|0|null|null|1700000000");
  EXPECT_TRUE(gone("conflict-card-b0"));
}

// A box that does not read as a time is refused where it is typed, with its reason, and OK waits
// for a time: the booking is never moved to another hour than the one typed. Every key stays as
// typed, also after the box is left (a letter or a comma is never dropped to join the digits
// around it). Typed key by key, each box tapped as staff do, with the window holding the keyboard
// focus as the till's does.
TEST_F(ConflictReviewSheetTest, AClockBoxKeepsWhatWasTypedAndRefusesAnythingButATime) {
  ASSERT_NO_FATAL_FAILURE(rescheduleToTheTwentieth("c1"));
  auto& hour = *findAs<Gtk::SpinButton>(*app_, "time-hour");
  auto& minute = *findAs<Gtk::SpinButton>(*app_, "time-minute");
  Gtk::Widget& ok = *findByName(*app_, "dialog-action-ok");
  const Gdk::Rectangle okAt = ok.get_allocation();
  // On its figures, clear of its "+" and "−".
  const auto tapFigures = [](Gtk::SpinButton& box) {
    testing::pressAt(box, Gdk::Rectangle(0, 0, box.get_allocated_width() / 4,
                                         box.get_allocated_height()),
                     "the box");
    testing::pump();
  };
  const std::string before = booking("c1");
  struct Case {
    Gtk::SpinButton* box;
    Gtk::SpinButton* other;
    const char* typed;
    const char* reason;
  };
  for (const Case& c : {Case{&hour, &minute, "5oo", "5oo is not an hour: type 00 to 23."},
                        Case{&hour, &minute, "1,500", "1,500 is not an hour: type 00 to 23."},
                        Case{&hour, &minute, "-3", "-3 is not an hour: type 00 to 23."},
                        Case{&hour, &minute, "29", "29 is not an hour: type 00 to 23."},
                        Case{&hour, &minute, "9.5", "9.5 is not an hour: type 00 to 23."},
                        Case{&minute, &hour, "3o", "3o is not a minute: type 00 to 59."},
                        Case{&minute, &hour, "75", "75 is not a minute: type 00 to 59."}}) {
    SCOPED_TRACE(c.typed);
    const int held = c.box->get_value_as_int();
    tapFigures(*c.box);
    ASSERT_TRUE(c.box->is_focus());
    testing::giveWindowFocus(GTK_WIDGET(window_.window().gobj()));
    testing::typeKeys(window_.window(), c.typed);
    EXPECT_EQ(c.box->get_text(), c.typed);
    EXPECT_EQ(labelText("time-refused"), c.reason);
    EXPECT_FALSE(ok.get_sensitive());
    expectLaidOut(std::string("refused ") + c.typed);
    // Nothing under the finger moved for the reason.
    EXPECT_EQ(ok.get_allocation().get_y(), okAt.get_y());
    EXPECT_EQ(ok.get_allocation().get_x(), okAt.get_x());
    // Left by a tap on the other box: still as typed, still refused, the time not changed.
    tapFigures(*c.other);
    EXPECT_EQ(c.box->get_text(), c.typed);
    EXPECT_EQ(c.box->get_value_as_int(), held);
    EXPECT_EQ(labelText("time-refused"), c.reason);
    EXPECT_FALSE(ok.get_sensitive());
    testing::pointerTap(ok);  // greyed: a finger on it books nothing
    testing::pump();
    EXPECT_TRUE(shows("time-picker"));
    EXPECT_EQ(booking("c1"), before);
    // Typed again into the box: a figure of the clock takes it back.
    tapFigures(*c.box);
    testing::giveWindowFocus(GTK_WIDGET(window_.window().gobj()));
    testing::typeKeys(window_.window(), "10");
    EXPECT_EQ(c.box->get_text(), "10");
    EXPECT_EQ(labelText("time-refused"), "");
    EXPECT_TRUE(ok.get_sensitive());
  }
  // A figure with or without its leading zero is the time.
  tapFigures(hour);
  testing::giveWindowFocus(GTK_WIDGET(window_.window().gobj()));
  testing::typeKeys(window_.window(), "09");
  tapFigures(minute);
  testing::giveWindowFocus(GTK_WIDGET(window_.window().gobj()));
  testing::typeKeys(window_.window(), "5");
  tapFigures(hour);
  EXPECT_EQ(minute.get_text(), "05");
  EXPECT_EQ(labelText("time-refused"), "");
  EXPECT_TRUE(ok.get_sensitive());
  expectLaidOut("a time typed");
  clickOn("dialog-action-ok");
  ASSERT_TRUE(waitFor([&] { return toast() == "Rescheduled to 20/1/2027 09:05"; })) << toast();
  const auto start = DateTime::local(2027, 1, 20, 9, 5).unixSeconds();
  EXPECT_EQ(booking("c1").substr(0, booking("c1").find('|')), std::to_string(start));
}

// "9" alone is the hour 09; the box shows it as the clock does once it is left.
TEST_F(ConflictReviewSheetTest, ASingleDigitIsTheHour) {
  ASSERT_NO_FATAL_FAILURE(rescheduleToTheTwentieth("c2"));
  auto& hour = *findAs<Gtk::SpinButton>(*app_, "time-hour");
  auto& minute = *findAs<Gtk::SpinButton>(*app_, "time-minute");
  testing::pressAt(hour, Gdk::Rectangle(0, 0, hour.get_allocated_width() / 4,
                                        hour.get_allocated_height()),
                   "the hour box");
  testing::pump();
  testing::giveWindowFocus(GTK_WIDGET(window_.window().gobj()));
  testing::typeKeys(window_.window(), "9");
  testing::pressAt(minute, Gdk::Rectangle(0, 0, minute.get_allocated_width() / 4,
                                          minute.get_allocated_height()),
                   "the minute box");
  testing::pump();
  EXPECT_EQ(hour.get_text(), "09");
  const int minuteHeld = minute.get_value_as_int();
  clickOn("dialog-action-ok");
  const std::string moved = fmt::format("Rescheduled to 20/1/2027 09:{:02d}", minuteHeld);
  ASSERT_TRUE(waitFor([&] { return toast() == moved; })) << toast();
}

TEST_F(ConflictReviewSheetTest, TheSuggestionIsShownAndBookedOnTheWallClock) {
  struct Case {
    const char* id;
    const char* nextAvailable;
  };
  // 08:00 UTC is 14:30 here: the box and the booking both say 14:30.
  const std::vector<Case> cases = {{"local", "2026-03-05T14:30:00"},
                                   {"utc", "2026-03-05T08:00:00Z"},
                                   {"offset", "2026-03-05T09:00:00+01:00"}};
  for (const Case& c : cases) {
    addConflict(c.id,
                json{{"reason", "Therapist busy"}, {"next_available", c.nextAvailable}}.dump());
  }
  addConflict("bad", json{{"next_available", "soon"}}.dump());
  openSheet();
  ASSERT_TRUE(shows("conflict-card-bad"));
  EXPECT_EQ(findByName(*app_, "conflict-suggestion-bad"), nullptr);
  clickOn("conflict-reschedule-bad");  // nothing to book and nothing to ask
  testing::pump();
  EXPECT_EQ(dynamic_cast<OverlayHost&>(*app_).modalCount(), 1u);
  EXPECT_EQ(text("SELECT sync_status FROM pending_appointments WHERE id = 'bad'"), "conflict");
  expectLaidOut("suggestions");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string id = c.id;
    EXPECT_EQ(labelText("conflict-reason-" + id), "Therapist busy");
    EXPECT_EQ(labelText("conflict-suggestion-" + id), "Next available: 5/3/2026 14:30");
    clickOn("conflict-reschedule-" + id);
    const std::string moved =
        at(5, 14, 30) + "|" + at(5, 15, 15) + "|pending|0|null|null|1700000000";
    ASSERT_TRUE(waitFor([&] { return booking(id) == moved; })) << booking(id);
    EXPECT_TRUE(waitFor([&] { return toast() == "Rescheduled to 5/3/2026 14:30"; })) << toast();
    EXPECT_TRUE(gone("conflict-card-" + id));
  }
}

TEST_F(ConflictReviewSheetTest, CancelKeepsTheRowAndFailedWritesKeepTheCard) {
  addConflict("c1", json{{"next_available", "2026-03-06T10:00:00"}}.dump());
  addConflict("c2", std::nullopt, "Zaw Min");
  exec(
      "CREATE TRIGGER fail_write BEFORE UPDATE ON pending_appointments "
      "BEGIN SELECT RAISE(ABORT, 'locked'); END");
  openSheet();
  ASSERT_TRUE(shows("conflict-card-c2"));
  clickOn("conflict-reschedule-c1");
  ASSERT_TRUE(waitFor([&] { return toast().raw().rfind("Failed to reschedule: ", 0) == 0; }))
      << toast();
  clickOn("conflict-cancel-c2");
  ASSERT_TRUE(waitFor([&] { return toast().raw().rfind("Failed to cancel: ", 0) == 0; }))
      << toast();
  EXPECT_NE(toast().raw().find("locked"), std::string::npos);
  EXPECT_TRUE(shows("conflict-card-c1"));
  EXPECT_TRUE(shows("conflict-card-c2"));
  EXPECT_TRUE(sensitive("conflict-cancel-c2"));
  expectLaidOut("writes failed");

  exec("DROP TRIGGER fail_write");
  clickOn("conflict-cancel-c2");
  ASSERT_TRUE(waitFor([&] { return toast() == "Booking cancelled"; })) << toast();
  EXPECT_TRUE(gone("conflict-card-c2"));
  EXPECT_EQ(text("SELECT sync_status FROM pending_appointments WHERE id = 'c2'"), "cancelled");
}

// A settled card leaves the list and the next card's buttons slide under the finger: a hurried
// second tap must leave that booking alone, a deliberate one a moment later acts on it.
TEST_F(ConflictReviewSheetTest, ATapTwiceSettlesTheNextCardOnlyWhenItCameDeliberately) {
  struct Case {
    const char* action;
    const char* first;  // the first card's row once settled
  };
  for (const Case c : {Case{"cancel", "cancelled"}, Case{"reschedule", "pending"}}) {
    for (const int gap : {120, 450, 800, 1200}) {
      SCOPED_TRACE(std::string(c.action) + " " + std::to_string(gap) + " ms");
      exec("DELETE FROM pending_appointments");
      // Both cards carry a suggestion: a reschedule takes it without a question.
      const std::string next = json{{"next_available", "2026-03-06T10:00:00"}}.dump();
      addConflict("k1", next);
      addConflict("k2", next, "Zaw Min");
      moveOn();
      openSheet();
      ASSERT_TRUE(shows("conflict-card-k2"));
      tapTwice(std::string("conflict-") + c.action + "-k1", std::chrono::milliseconds(gap),
               [&] { return findByName(*app_, "conflict-card-k1") == nullptr; });
      ASSERT_TRUE(gone("conflict-card-k1"));
      EXPECT_EQ(text("SELECT sync_status FROM pending_appointments WHERE id = 'k1'"), c.first);
      const bool deliberate = gap >= 1200;
      const std::string second = deliberate ? c.first : "conflict";
      waitFor([&] {
        return text("SELECT sync_status FROM pending_appointments WHERE id = 'k2'") == second;
      });
      EXPECT_EQ(text("SELECT sync_status FROM pending_appointments WHERE id = 'k2'"), second);
      if (!deliberate) {
        EXPECT_TRUE(shows("conflict-card-k2"));
        if (gap == 450) expectLaidOut(std::string(c.action) + ", the second tap dropped");
      }
      closeModal(*findByName(*app_, "conflict-review-sheet"), std::nullopt);
      ASSERT_TRUE(gone("conflict-review-sheet"));
    }
  }
}

}  // namespace
}  // namespace morvane
