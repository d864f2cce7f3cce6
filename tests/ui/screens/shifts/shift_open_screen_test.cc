/*
 * Drives the screen that counts the opening cash and opens a shift, from the first tap to what the
 * server receives and the terminal stores. The fixture's open() signs in, asks for the sale
 * screen, is sent here for want of a shift and waits for ready(). The tests then tap denomination
 * rows and keypad keys, submit, and compare the labels, the posted body and the key store. A
 * scripted reply has to be in place before submit(). The last test calls confirmOpening() without
 * a screen to pin down which answers count as an opened shift.
 */
#include "app/ui/screens/shifts/shift_open_screen.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/core/event_loop.h"
#include "app/database/app_database.h"
#include "app/database/relational/connection.h"
#include "app/providers/shifts/shift_provider.h"
#include "app/utils/formatters.h"
#include "database/tables/business_settings.h"
#include "tests/ui/support/accessibility_reader.h"
#include "tests/ui/support/layout_check.h"
#include "tests/ui/support/terminal_fixture.h"
#include "tools/dev_server/demo_shifts.h"

namespace morvane {
namespace {

using dev::DevReply;
using testing::findAs;
using testing::findByName;
using testing::pump;

class ShiftOpenScreenTest : public testing::TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    shifts_ = dev::installDemoShifts(server_);
    storeIssuedTokens("u1");
  }

  // Signed in, sent here by the sale screen's redirect, with the currency applied.
  ShiftOpenScreen& open(std::optional<std::string> currency = std::nullopt) {
    // Set before the screen exists. A currency that changes while the screen is up clears the
    // count and puts a notice there instead.
    if (currency) setCurrency(*currency);
    signIn();
    app_->router().go("/pos");
    pump();
    EXPECT_EQ(location(), "/shift/open");
    auto* s = dynamic_cast<ShiftOpenScreen*>(&screen());
    EXPECT_NE(s, nullptr) << "shown: " << screenName();
    EXPECT_TRUE(waitFor([s] { return s->ready(); }));
    return *s;
  }
  void press(std::initializer_list<const char*> keys) {
    // Each entry is the end of a widget name, not a character: "00" is one tap that types two
    // zeros, and "clear" and "backspace" are keys as well.
    for (const char* key : keys) clickOn(std::string("shift-key-") + key);
  }
  void submit() { clickOn("open-shift-submit"); }
  std::string openPath() { return std::string(dev::DevServer::kApi) + "/shifts/open"; }
  // Asks the app's own state, not the fake server's record of the shift.
  bool shiftOpen() { return container_.read(shiftProvider)->state().isOpen; }
  // Waits for the opening to end on this screen.
  void waitIdle(ShiftOpenScreen& s) {
    // A failed ASSERT ends only this helper, so after a timeout the calling test still goes on to
    // its own checks.
    ASSERT_TRUE(waitFor([&] { return !s.busy(); }));
  }

  // The fake server's side of the shifts: tests read the opened one from here and switch the shape
  // of the answer to an opening.
  std::shared_ptr<dev::DemoShifts> shifts_;
};

// Read throughout by assistive tools that come and go (tests/ui/support/accessibility_reader.h),
// as the count, the opening and the sale screen after it rebuild what they show.
TEST_F(ShiftOpenScreenTest, CountNotesOpenAndLandOnTheDashboard) {
  testing::ToolsComeAndGo tools;
  open();
  EXPECT_EQ(labelText("open-shift-title"), "Open shift");
  EXPECT_EQ(labelText("open-shift-business"), "Harbour Cafe");
  EXPECT_EQ(labelText("open-shift-currency"), "MMK");
  EXPECT_EQ(labelText("opening-cash-total"), "0 MMK");
  EXPECT_FALSE(findByName(*app_, "shift-key-7")->get_sensitive());  // no note yet
  expectLaidOut("the opening count, nothing counted");

  // A row tapped, then its count typed at once: neither the selection nor the key moves the key
  // or row the next tap is aimed at.
  for (const char* name : {"denom-row-10000", "shift-key-3", "denom-row-500", "shift-key-1"}) {
    Gtk::Widget& pressed = *findByName(*app_, name);
    testing::expectStillAround(pressed, std::string("pressed ") + name,
                               [&pressed] { testing::pointerTap(pressed); });
  }
  // 3 x 10,000 + 1 x 500 = 30,500, and 3 + 1 = 4 notes. Both hold only if each key went to the row
  // tapped just before it.
  EXPECT_EQ(labelText("opening-cash-total"), "30,500 MMK");
  EXPECT_EQ(labelText("opening-cash-detail"), "4 notes counted");
  EXPECT_EQ(findByName(*app_, "denom-row-10000")->get_accessible()->get_name(),
            "10,000 MMK, 3 notes, 30,000 MMK");
            expectLaidOut("two notes counted");

  submit();
  ASSERT_TRUE(waitFor([this] { return location() == "/dashboard"; }));
  const auto sent = server_.received("POST", openPath());
  ASSERT_EQ(sent.size(), 1u);
  // Compared as text, so the order of the fields and the ".0" count too. Rows that nobody counted
  // are left out of the map.
  EXPECT_EQ(sent[0].body,
            R"({"opening_balance":30500.0,"denomination_counts":{"10000":3,"500":1}})");

  // The server's UTC opening time shows as local time; the float as money.
  const auto& opened = shifts_->shifts.begin()->second;
  const auto openedAt = DateTime::parseIso8601(opened["opened_at"].get<std::string>())->toLocal();
  EXPECT_EQ(labelText("dashboard-shift-text"),
            "Shift open since " + Formatters::time(openedAt.toTm()));
  EXPECT_EQ(labelText("dashboard-shift-float"), "Float: 30,500 K");
  expectLaidOut("the dashboard with the shift open");
  // These three values are what the restart further down has to go by: the id, the float as text
  // and the time in the form storedTime() gives.
  EXPECT_EQ(store_->values["shift_id"], opened["id"]);
  EXPECT_EQ(store_->values["shift_opening_balance"], "30500.0");
  EXPECT_EQ(store_->values["shift_opened_at"], ShiftNotifier::storedTime(openedAt));

  // The same route led to /shift/open at the start of the test; with a shift open it stays where
  // it was sent.
  app_->router().go("/pos");
  pump();
  EXPECT_EQ(location(), "/pos");
  expectLaidOut("the sale screen once the shift is open");

  // A restart finds the shift again in the key store.
  ShiftNotifier restarted(store_);
  // This second notifier shares only the key store with the app, so the state it ends up with must
  // have come from there.
  runUntilDone(restarted.restoreFromStorage());
  EXPECT_TRUE(restarted.state().isOpen);
  EXPECT_EQ(restarted.state().shiftId, opened["id"]);
  EXPECT_EQ(restarted.state().openingBalance, 30500.0);
  EXPECT_EQ(restarted.state().openedAt, openedAt);
}

// A waiter who tapped a free table with no shift open opens the shift and is at that table's sale;
// the table is held for that opening only.
TEST_F(ShiftOpenScreenTest, ATableChosenBeforeTheShiftOpenedIsServedOnceItIs) {
  struct Case {
    const char* name;
    bool leaveFirst;  // back to the dashboard, then a shift opened from there
    std::string landsOn;
  };
  const std::string table = "/pos?table_id=table-4&table_name=Patio%204";
  // Going back from the opening lets go of the waiting table, so a shift opened later lands on the
  // dashboard. Opened straight away, it lands on the table's own address, query included.
  for (const Case& c : {Case{"left first", true, "/dashboard"}, Case{"opened", false, table}}) {
    SCOPED_TRACE(c.name);
    signIn();
    app_->router().go(table);
    pump();
    ASSERT_EQ(location(), "/shift/open");
    if (c.leaveFirst) {
      clickOn("open-shift-back");
      ASSERT_TRUE(waitFor([this] { return location() == "/dashboard"; })) << location();
      // This address names no table, so a landing on the table's sale could come only from one
      // that was still held.
      app_->router().go("/shift/open");
      pump();
    }
    auto* s = dynamic_cast<ShiftOpenScreen*>(&screen());
    ASSERT_NE(s, nullptr) << screenName();
    ASSERT_TRUE(waitFor([s] { return s->ready(); }));
    clickOn("denom-row-10000");
    press({"3"});
    submit();
    ASSERT_TRUE(waitFor([&] { return location() == c.landsOn; })) << location();
    if (!c.leaveFirst) {
      EXPECT_EQ(screenName(), "pos-screen");
      expectLaidOut("the table's sale once the shift is open");
    }
    // The next pass needs a terminal without a shift: with one open, going to the table would no
    // longer lead to /shift/open.
    runUntilDone(container_.read(shiftProvider)->closeShift());
  }
}

TEST_F(ShiftOpenScreenTest, AFailedOpeningKeepsTheCountForARetry) {
  struct Case {
    const char* name;
    DevReply reply;
    const char* error;
  };
  // The notice tells two kinds of failure apart. A dropped or refused request gives kNoAnswer, and
  // the server's own wording is not shown. An answer that arrived but cannot be taken as an
  // opening gives kNotConfirmed: a float below zero or past the ceiling, an id that is missing or
  // is neither text nor number, or a time that cannot be read.
  const std::vector<Case> cases{
      {"no answer", DevReply::drop(), ShiftOpenScreen::kNoAnswer},
      {"refused", DevReply::error(422, "A shift is already open"), ShiftOpenScreen::kNoAnswer},
      {"a negative float", DevReply::json({{"shift", {{"id", "s-9"}, {"opening_balance", -5}}}}),
       ShiftOpenScreen::kNotConfirmed},
      {"no id", DevReply::json({{"shift", {{"opening_balance", 200}}}}),
       ShiftOpenScreen::kNotConfirmed},
      {"an id that names nothing", DevReply::json({{"shift", {{"id", true}}}}),
       ShiftOpenScreen::kNotConfirmed},
      {"a float past the ceiling",
       DevReply::json({{"shift", {{"id", "s-9"}, {"opening_balance", 1e15}}}}),
       ShiftOpenScreen::kNotConfirmed},
      {"an unreadable time", DevReply::json({{"id", "s-9"}, {"opened_at", "soon"}}),
       ShiftOpenScreen::kNotConfirmed},
  };
  auto& s = open();
  clickOn("denom-row-100");
  // Typed once, before the loop: the passes and the retry at the end all work with these same two
  // notes.
  press({"2"});
  bool pressed = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.script("POST", openPath(), {c.reply});
    // std::exchange returns the old value and sets the flag, so the check that nothing moves runs
    // on the first pass and the later ones just click.
    if (!std::exchange(pressed, true)) {
      // The refusal line has its room from the first frame: it moves neither the mode toggles nor
      // a key under a finger already on its way.
      Gtk::Widget& button = *findByName(*app_, "open-shift-submit");
      testing::expectStillAround(button, std::string("opening refused: ") + c.name, [&] {
        testing::pointerTap(button);
        // Waiting inside the action makes the comparison cover the arrival of the refusal, not
        // only the press.
        waitIdle(s);
      });
      expectLaidOut(std::string("opening refused: ") + c.name);
    } else {
      submit();
    }
    waitIdle(s);
    EXPECT_EQ(location(), "/shift/open");
    EXPECT_EQ(labelText("open-shift-notice"), c.error);
    EXPECT_TRUE(
        findByName(*app_, "open-shift-notice")->get_style_context()->has_class("cash-error"));
    EXPECT_FALSE(shiftOpen());
    // The retry after the loop sends this count, so each failure has to leave it in place: 2 x 100
    // = 200.
    EXPECT_EQ(s.count().counts(), (DenominationCounts{{100, 2}}));
    EXPECT_EQ(labelText("opening-cash-total"), "200 MMK");
    EXPECT_TRUE(findByName(*app_, "open-shift-submit")->get_sensitive());
  }
  // An id left behind by a failed opening could be taken for an open shift after a restart.
  EXPECT_EQ(store_->values.count("shift_id"), 0u);

  // The same count goes again once the server answers.
  submit();
  ASSERT_TRUE(waitFor([this] { return location() == "/dashboard"; }));
  EXPECT_TRUE(shiftOpen());
  // The failed attempts may be on the list too, so only the last request is compared.
  EXPECT_EQ(server_.received("POST", openPath()).back().body,
            R"({"opening_balance":200.0,"denomination_counts":{"100":2}})");
}

TEST_F(ShiftOpenScreenTest, BothAnswerShapesOpenTheShift) {
  struct Case {
    bool wrap;
    DevReply reply;
    double balance;
  };
  // The wrapped answer sends its id as a number and its float as text, and both are taken: 41 is
  // stored as "41" and "150.5" becomes 150.5. The bare answer falls back to the amount sent, which
  // is 0 because nothing was counted.
  const std::vector<Case> cases{
      {true, DevReply::json({{"shift", {{"id", 41}, {"opening_balance", "150.5"}}}}), 150.5},
      {false, DevReply::json({{"id", "s-42"}}), 0},  // no float: the amount sent
  };
  for (const auto& c : cases) {
    auto& s = open();
    (void)s;
    server_.script("POST", openPath(), {c.reply});
    submit();
    ASSERT_TRUE(waitFor([this] { return location() == "/dashboard"; }));
    EXPECT_EQ(container_.read(shiftProvider)->state().openingBalance, c.balance);
    EXPECT_EQ(store_->values["shift_id"], c.wrap ? "41" : "s-42");
    // Closed so that the next open() is sent to the opening screen again.
    runUntilDone(container_.read(shiftProvider)->closeShift());
  }
  // The demo server's own bare answer.
  shifts_->wrapOpenAnswer = false;
  open();
  submit();
  ASSERT_TRUE(waitFor([this] { return location() == "/dashboard"; }));
  // The two scripted answers used up none of the demo server's numbers, so its first own shift is
  // shift-1.
  EXPECT_EQ(store_->values["shift_id"], "shift-1");
}

TEST_F(ShiftOpenScreenTest, TotalModeTakesTheNoteTotalAndFollowsTheTypingRules) {
  auto& s = open();
  clickOn("denom-row-100");
  press({"3"});
  // The entry starts from the note total, 3 x 100 = 300, and typing goes on from its end: 5 makes
  // 3005 instead of replacing the amount.
  clickOn("shift-mode-total");
  EXPECT_EQ(s.mode(), CashCountMode::total);
  EXPECT_EQ(labelText("shift-entry-value"), "300");
  EXPECT_EQ(labelText("opening-cash-detail"), "Entered manually");
  press({"5"});
  EXPECT_EQ(s.amountText(), "3005");
  EXPECT_EQ(labelText("opening-cash-total"), "3,005 MMK");
  // 3005 followed by three pairs of zeros is 3005000000, which fills the limit. The single 0 after
  // it is dropped and the hint says why.
  press({"00", "00", "00"});  // ten digits
  press({"0"});
  EXPECT_EQ(s.amountText(), "3005000000");
  EXPECT_EQ(labelText("shift-entry-hint"), "Amount limit reached");
  // Ten digits no drawer holds: refused with a word before anything is sent.
  submit();
  EXPECT_EQ(labelText("open-shift-notice"), ShiftOpenScreen::kPastCeiling);
  EXPECT_TRUE(findByName(*app_, "open-shift-notice")->get_style_context()->has_class("cash-error"));
  EXPECT_EQ(location(), "/shift/open");
  EXPECT_TRUE(server_.received("POST", openPath()).empty());
  EXPECT_FALSE(shiftOpen());
  expectLaidOut("opening cash past the ceiling");
  clickOn("shift-key-clear");
  EXPECT_EQ(s.amountText(), "0");
  // Zeros do not pile up on an amount of 0, and backspace on the last digit leaves "0", not an
  // empty entry.
  press({"0", "00", "backspace"});
  EXPECT_EQ(s.amountText(), "0");

  // Counts survive the trip to total and back.
  clickOn("shift-mode-notes");
  EXPECT_EQ(s.count().counts(), (DenominationCounts{{100, 3}}));
  submit();
  ASSERT_TRUE(waitFor([this] { return location() == "/dashboard"; }));
  // The typed amount was cleared to 0, yet 300 goes out: in notes mode the counts make the float.
  // Being the first request received, it also shows that the refused amount was not sent.
  EXPECT_EQ(server_.received("POST", openPath())[0].body,
            R"({"opening_balance":300.0,"denomination_counts":{"100":3}})");
}

TEST_F(ShiftOpenScreenTest, DecimalsAndLimitsOfTypedAmountsAndCounts) {
  auto& s = open("usd");
  // The code was set in small letters and is shown in capitals.
  EXPECT_EQ(labelText("open-shift-currency"), "USD");
  // Notes: a fresh digit starts a new count, the next ones extend it, up to 99,999.
  clickOn("denom-row-20");
  press({"1", "2"});
  // Tapping the row again ends the entry of 12, so the 7 that follows starts over and does not
  // make 127.
  clickOn("denom-row-20");
  // The first five keys make 73999. The sixth would make 739999, past the limit, so it is dropped
  // and the count stands.
  press({"7", "3", "9", "9", "9", "9"});
  EXPECT_EQ(s.count().countOf(20), 73999);
  EXPECT_EQ(labelText("shift-entry-hint"), "Count limit: 99,999");
  press({"backspace"});
  // One digit comes off 73999, so the dropped 9 was not kept anywhere to be deleted first.
  EXPECT_EQ(s.count().countOf(20), 7399);
  // "Next note" wraps from the last note to the first.
  clickOn("denom-row-1");
  clickOn("shift-next-note");
  EXPECT_EQ(s.count().selected(), 100);

  clickOn("shift-mode-total");
  // Total mode opens with the note total, here 20 x 7,399 = 147,980, so the entry is cleared
  // before the new amount is typed.
  press({"clear", "1", ".", "2", "5"});
  EXPECT_EQ(s.amountText(), "1.25");
  // A third decimal is dropped whole, with no rounding: 1.25 stays 1.25.
  press({"9"});
  EXPECT_EQ(s.amountText(), "1.25");
  EXPECT_EQ(labelText("shift-entry-hint"), "Use 2 decimals");
  // Three backspaces take the 5, the 2 and the point off 1.25, and the point is then typed again.
  // The entry keeps the bare "1." while the total already reads it as 1.00.
  press({"backspace", "backspace", "backspace", "."});
  EXPECT_EQ(s.amountText(), "1.");
  EXPECT_EQ(labelText("opening-cash-total"), "1.00 USD");
  // A second point gets the same hint as a decimal too many.
  press({"."});
  EXPECT_EQ(labelText("shift-entry-hint"), "Use 2 decimals");
}

TEST_F(ShiftOpenScreenTest, ACurrencyChangeWaitsForTheAnswerThenAsksForARecount) {
  auto& s = open();
  clickOn("denom-row-1000");
  press({"4"});
  // The reply is held so that the currency can change while the request is out; answerDelayedNow()
  // further down releases it as a failure.
  server_.script("POST", openPath(),
                 {DevReply::error(503, "Busy").held()});
  submit();
  ASSERT_TRUE(s.busy());
  setCurrency("thb");
  pump();
  EXPECT_EQ(s.count().countOf(1000), 4);  // not while the opening runs
  EXPECT_FALSE(findByName(*app_, "open-shift-back")->get_sensitive());
  ASSERT_TRUE(server_.answerDelayedNow());
  waitIdle(s);
  // The change that waited is applied once the opening has failed, and its notice is the one left
  // showing, not that of the failure.
  EXPECT_EQ(labelText("open-shift-currency"), "THB");
  EXPECT_EQ(labelText("open-shift-notice"), "Currency changed to THB. Recount cash.");
  EXPECT_TRUE(findByName(*app_, "open-shift-notice")->get_style_context()->has_class("cash-amber"));
  // The four notes belonged to the old currency, so they are dropped, which is why the notice asks
  // for a recount.
  EXPECT_TRUE(s.count().counts().empty());
  EXPECT_EQ(s.count().selected(), 1000);
  EXPECT_NE(findByName(*app_, "denom-row-20"), nullptr);

  // While idle a change applies at once.
  setCurrency("JPY");
  ASSERT_TRUE(waitFor([this] { return labelText("open-shift-currency") == "JPY"; }));
  EXPECT_EQ(labelText("open-shift-notice"), "Currency changed to JPY. Recount cash.");
  clickOn("open-shift-back");
  EXPECT_EQ(location(), "/dashboard");
}

TEST_F(ShiftOpenScreenTest, AShiftTheTerminalCouldNotStoreIsReportedNotHidden) {
  auto& s = open();
  (void)s;
  // The key store locks once the request has gone out.
  server_.onRequest([this](const dev::DevRequest& r) {
    // The failure lasts until store_->failure is reset, so the first retry in the dialog meets it
    // as well.
    if (r.path == openPath()) store_->failWith("Cannot create an item in a locked collection");
  });
  submit();
  ASSERT_TRUE(waitFor([this] { return app_->modalCount() == 1; }));
  EXPECT_EQ(location(), "/shift/open");
  EXPECT_TRUE(shiftOpen());  // open on the server: this session goes on with it
  auto* message = findAs<Gtk::Label>(*app_, "dialog-message");
  ASSERT_NE(message, nullptr);
  EXPECT_NE(message->get_text().raw().find(ShiftOpenScreen::kNotRemembered), std::string::npos);

  clickOn("dialog-action-retry");  // still locked
  ASSERT_TRUE(waitFor([this] { return app_->modalCount() == 1; }));
  store_->failure.reset();
  clickOn("dialog-action-retry");
  ASSERT_TRUE(waitFor([this] { return location() == "/dashboard"; }));
  // The id and float of the shift opened above, stored at last. The float is 0.0 because nothing
  // was counted.
  EXPECT_EQ(store_->values["shift_id"], "shift-1");
  EXPECT_EQ(store_->values["shift_opening_balance"], "0.0");
}

TEST(ShiftOpenConfirmationTest, WhatAnAnswerMustHold) {
  const auto now = DateTime::local(2024, 5, 1, 9);
  struct Case {
    const char* answer;
    bool accepted;
    const char* id;
    double balance;
  };
  // 250 is the amount sent, and it stands in when the answer's float is absent or null. A float
  // that is present but not a finite number refuses the whole answer. An id of blanks or null is
  // refused, while the number 7 becomes "7". Once the answer has a "shift" key, its value is what
  // counts: null there is not made good by the id beside it.
  const std::vector<Case> cases{
      {R"({"shift":{"id":"s1","opening_balance":"500","opened_at":"2024-05-01T08:00:00"}})", true,
       "s1", 500},
      {R"({"id":7})", true, "7", 250},
      {R"({"id":"  "})", false, "", 0},
      {R"({"id":null})", false, "", 0},
      {R"({"shift":null,"id":"s1"})", false, "", 0},
      {R"({"id":"s1","opening_balance":"abc"})", false, "", 0},
      {R"({"id":"s1","opening_balance":"Infinity"})", false, "", 0},
      {R"({"id":"s1","opening_balance":null})", true, "s1", 250},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    const auto confirmed =
        ShiftOpenScreen::confirmOpening(nlohmann::json::parse(c.answer), 250, now);
    ASSERT_EQ(confirmed.has_value(), c.accepted);
    // The id and balance of a refused case are just fillers and are not compared.
    if (!confirmed) continue;
    EXPECT_EQ(confirmed->shiftId, c.id);
    EXPECT_EQ(confirmed->openingBalance, c.balance);
  }
  // An answer without an opening time takes the moment passed in by the caller.
  EXPECT_EQ(
      ShiftOpenScreen::confirmOpening(nlohmann::json::parse(R"({"id":"a"})"), 0, now)->openedAt,
      now);
  const auto utc = ShiftOpenScreen::confirmOpening(
      nlohmann::json::parse(R"({"id":"a","opened_at":"2024-05-01T01:00:00Z"})"), 0, now);
  // The expected value is converted with toLocal() as well, so the check holds in whatever time
  // zone the test runs.
  EXPECT_EQ(utc->openedAt, DateTime::utc(2024, 5, 1, 1).toLocal());
  EXPECT_FALSE(utc->openedAt.isUtc());
}

}  // namespace
}  // namespace morvane
