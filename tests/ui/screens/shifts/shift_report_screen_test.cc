/*
 * Checks the X and Z report screen: what it asks the server for, how it words refusals and
 * silence, how the figures are laid out and how printing ends. report() signs in, pushes an
 * address and waits until loading is over, and the tests then read the labels, often through
 * body() and shows(). The request goes out as the screen opens, so a reply set with answer() or a
 * script has to be in place before report() is called.
 */
#include "app/ui/screens/shifts/shift_report_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/printing/print_service.h"
#include "app/providers/printing/printing_providers.h"
#include "app/utils/formatters.h"
#include "tests/support/printing_doubles.h"
#include "tests/ui/screens/shifts/shift_screens_fixture.h"

namespace morvane {
namespace {

using dev::DevReply;
using testing::findByName;
using testing::pump;

class ShiftReportScreenTest : public testing::ShiftScreensFixture {
 protected:
  ShiftReportScreen& report(const std::string& location) {
    signIn();
    app_->router().push(location);
    pump();
    auto* s = dynamic_cast<ShiftReportScreen*>(&screen());
    EXPECT_NE(s, nullptr) << "shown: " << screenName();
    // A request that got no answer is sent again before the screen gives up, so this wait has to
    // outlast those further tries.
    EXPECT_TRUE(waitPastRetries([s] { return !s->loading(); }));
    return *s;
  }
  std::vector<std::string> body() {
    return testing::shownLabels(*findByName(*app_, "shift-report-body"));
  }
  bool shows(const std::string& text) {
    const auto texts = body();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // A report the server sends for s-1: the demo shape with `changes` merged in.
  void answer(nlohmann::json changes) {
    nlohmann::json body = {
        {"kind", "z"},
        {"shift", {{"id", "s-1"}}},
        {"opening_float", 20000},
        {"sales", {{"total", 2000}, {"transaction_count", 2}, {"subtotal", 0}, {"tax_total", 0}}},
        {"payment_breakdown", nlohmann::json::object()}};
    // Objects are merged field by field, so a change of {"sales": {"total": 2700}} keeps the
    // transaction count of 2, the subtotal and the tax.
    body.merge_patch(changes);
    server_.script("GET", reportPath(), {DevReply::text(200, body.dump(), "application/json")});
  }
};

TEST_F(ShiftReportScreenTest, WithoutAShiftNothingIsAsked) {
  // The address names neither a shift nor a kind. Without a kind the screen is an X report, and
  // with no shift open here either there is no id to ask about.
  report("/shift/report");
  EXPECT_EQ(labelText("top-bar-title"), "X Report");
  EXPECT_EQ(labelText("shift-report-state-title"), "No open shift to report on");
  EXPECT_TRUE(server_.received("GET", reportPath()).empty());
  EXPECT_FALSE(findByName(*app_, "shift-report-print-bar")->get_visible());
}

TEST_F(ShiftReportScreenTest, RefusalsAndSilenceEachSayWhatToDo) {
  struct Case {
    const char* name;
    std::optional<DevReply> refusal;  // none: the server is gone
    const char* title;
    const char* message;
    bool retry;
  };
  // The code z_report_unavailable has a title of its own, with the server's text as the message
  // and no Retry. The other refusal uses the server's text as the title and offers Retry. A null
  // message is not compared.
  const std::vector<Case> cases{
      {"not yet closed",
       {DevReply::error(422, "Close the shift first", "z_report_unavailable")},
       "Z-report not available",
       "Close the shift first",
       false},
      {"offline", std::nullopt, "No connection", "Reconnect to the server and try again.", true},
      {"refused with a code",
       {DevReply::error(403, "Managers only", "forbidden")},
       "Managers only",
       nullptr,
       true},
  };
  openShiftHere(20000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refusal) {
      server_.script("GET", reportPath(), {*c.refusal});
    } else {
      serverGone("GET", reportPath());
    }
    report("/shift/report?shift_id=s-1&kind=z");
    EXPECT_EQ(labelText("top-bar-title"), "Z Report");
    EXPECT_EQ(labelText("shift-report-state-title"), c.title);
    if (c.message) EXPECT_EQ(labelText("shift-report-state-message"), c.message);
    EXPECT_EQ(findByName(*app_, "shift-report-retry") != nullptr, c.retry);
    app_->router().pop();
    pump();
    // The offline case drops each request until this call, and would otherwise go on doing so in
    // the next pass.
    server_.clearScripts();
  }

  // A refusal with a code names it; Retry asks again and shows the report.
  server_.script("GET", reportPath(), {DevReply::error(403, "Managers only", "forbidden")});
  report("/shift/report?shift_id=s-1");
  EXPECT_EQ(labelText("shift-report-error-code"), "Error code: forbidden");
  clickOn("shift-report-retry");
  ASSERT_TRUE(waitFor([this] { return findByName(*app_, "shift-report-kind") != nullptr; }));
  // Again no kind in the address, hence the live X report, although the tries in the loop asked
  // for a Z report.
  EXPECT_EQ(labelText("shift-report-kind-title"), "X-REPORT · LIVE");
}

TEST_F(ShiftReportScreenTest, TheSectionsShowTheServersFigures) {
  openShiftHere(20000);
  // Methods by the names the payment screen gives them; what another terminal took for a
  // received order closes the breakdown, so that it adds up to the sales.
  answer({{"sales", {{"total", 2700}, {"paid_on_other_terminals", 700}}},
          {"payment_breakdown", {{"cash", 1500}, {"kbzpay", 400}, {"charge_to_room", 100}}},
          {"counted", {{"closing_balance", 17500}, {"variance", -2500}}}});
  // The parts add up to the sales total: 1,500 + 400 + 100 taken here and 700 on other terminals
  // make 2,700.
  report("/shift/report?shift_id=s-1&kind=z");
  EXPECT_EQ(labelText("shift-report-kind-title"), "Z-REPORT · SNAPSHOT");
  const auto texts = body();
  // Gives a label's position, or size() when it is missing, so the ASSERT below has to hold before
  // the comparisons and the lookup at position + 1 mean anything.
  const auto at = [&texts](const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) - texts.begin();
  };
  ASSERT_LT(at("Paid on another terminal"), static_cast<long>(texts.size()));
  EXPECT_LT(at("CASH"), at("ROOM"));  // in the order sent
  // nlohmann::json keeps object keys sorted, so the order sent is cash, charge_to_room, kbzpay and
  // not the one written above.
  EXPECT_LT(at("ROOM"), at("KBZPAY"));
  EXPECT_LT(at("KBZPAY"), at("Paid on another terminal"));
  EXPECT_EQ(texts.at(at("Paid on another terminal") + 1), Formatters::currency(700));
  EXPECT_TRUE(shows("Subtotal"));
  // Subtotal and tax are both 0 in this reply; the subtotal keeps its line and the tax line is
  // left out.
  EXPECT_FALSE(shows("Tax"));
  EXPECT_TRUE(shows("Short"));
  EXPECT_EQ(labelText("shift-report-variance"), Formatters::currency(-2500));
  EXPECT_TRUE(hasClass("shift-report-variance", "cash-error"));

  expectLaidOut("a Z report with payments and a short count");
  struct Case {
    const char* name;
    nlohmann::json changes;
    const char* label;
    std::string value;
    const char* colour;
  };
  const std::vector<Case> cases{
      {"balanced",
       {{"counted", {{"variance", 0}}}},
       "Balanced",
       "+" + Formatters::currency(0),
       "cash-green"},
      {"no variance",
       {{"counted", {{"closing_balance", 100}}}},
       "Short",
       Formatters::currency(0),
       "cash-error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app_->router().pop();
    // answer() starts from the base shape again, so the payments above are gone and the empty
    // breakdown gives the "No payments" line.
    answer(c.changes);
    report("/shift/report?shift_id=s-1&kind=z");
    EXPECT_TRUE(shows(c.label));
    EXPECT_TRUE(shows("No payments recorded this shift."));
    EXPECT_EQ(labelText("shift-report-variance"), c.value);
    EXPECT_TRUE(hasClass("shift-report-variance", c.colour));
  }
}

TEST_F(ShiftReportScreenTest, PrintingSaysHowItWent) {
  openShiftHere(20000);
  auto& s = report("/shift/report?shift_id=s-1");
  // No printer and no print server set up.
  clickOn("shift-report-print");
  ASSERT_TRUE(waitFor([&] { return !s.printing(); }));
  EXPECT_EQ(labelText("shift-report-print-error"), PrintService::kNoPrinterMessage);
  EXPECT_TRUE(findByName(*app_, "shift-report-print-retry")->get_visible());
  EXPECT_TRUE(findByName(*app_, "shift-report-kind") != nullptr);  // the report stays

  testing::LoopbackPrinter printer;
  // Set up after the first failure with the screen still open, so Retry can succeed only if the
  // printer is looked up again for each print.
  container_.read(printServiceProvider)->configurePrinter(printer.address());
  clickOn("shift-report-print-retry");
  // The end of printing alone would also be true after a failure, so the wait asks for the success
  // message too.
  ASSERT_TRUE(waitFor([&] { return !s.printing() && toast() == ShiftReportScreen::kPrinted; }));
  EXPECT_TRUE(toastIs("success"));
  EXPECT_FALSE(findByName(*app_, "shift-report-print-error")->is_visible());
  // The message is the app's word; the closed connection shows that the printer was really
  // reached, and once only.
  ASSERT_TRUE(waitFor([&] { return printer.closedConnections().size() == 1; }));
}

}  // namespace
}  // namespace morvane
