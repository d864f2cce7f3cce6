// The close of a day as an operator goes through it: sales rung up, the drawer counted, the shift
// closed, its Z report opened from the dialog and printed, and found again in the history.
#include <gtest/gtest.h>

#include "app/printing/print_service.h"
#include "app/providers/printing/printing_providers.h"
#include "app/ui/screens/shifts/shift_close_screen.h"
#include "app/ui/screens/shifts/shift_report_screen.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "tests/support/printing_doubles.h"
#include "tests/ui/screens/shifts/shift_screens_fixture.h"

namespace morvane {
namespace {

using testing::findByName;
using testing::pump;

class ShiftCloseWalkthroughTest : public testing::ShiftScreensFixture {};

TEST_F(ShiftCloseWalkthroughTest, CountCloseOpenTheZReportPrintItAndFindItAgain) {
  testing::LoopbackPrinter printer;
  testing::FakePrintServer printServer;
  auto print = container_.read(printServiceProvider);
  print->configurePrinter(printer.address());

  openShiftHere(10000);
  sell(12000, {.paymentMethod = "cash", .amount = 15000, .change = 3000});
  sell(4000, {.paymentMethod = "card", .amount = 4000});
  signIn();
  ASSERT_EQ(location(), "/dashboard");
  clickOn("action-card-close-shift");
  auto* close = dynamic_cast<ShiftCloseScreen*>(&screen());
  ASSERT_NE(close, nullptr) << screenName();
  ASSERT_TRUE(waitFor([&] { return close->canEditCash() && !close->summaryLoading(); }));
  EXPECT_EQ(close->expectedCash(), 22000);

  clickOn("denom-row-10000");
  press({"2"});
  clickOn("denom-row-1000");
  press({"2"});
  EXPECT_EQ(labelText("close-shift-variance-label"), "Balanced");
  clickOn("close-shift-submit");
  auto& host = *OverlayHost::of(screen());
  ASSERT_TRUE(waitFor([&] { return host.modalCount() == 1; }));
  testing::click(*host.topModal(), "dialog-action-view-z");
  auto* report = dynamic_cast<ShiftReportScreen*>(&screen());
  ASSERT_NE(report, nullptr) << screenName();
  ASSERT_TRUE(waitFor([&] { return !report->loading(); }));
  EXPECT_EQ(labelText("shift-report-kind-title"), "Z-REPORT · SNAPSHOT");
  EXPECT_EQ(labelText("shift-report-shift-id"), "s-1");

  clickOn("shift-report-print");
  ASSERT_TRUE(waitFor([&] { return printer.closedConnections().size() == 1; }));
  ASSERT_TRUE(waitFor([&] { return !report->printing(); }));
  EXPECT_EQ(report->printError(), std::nullopt);

  // With a print server set up, the report goes there as received.
  print->configureSpoolark(printServer.address());
  clickOn("shift-report-print");
  ASSERT_TRUE(waitFor([&] { return !report->printing() && printServer.received.size() == 1; }));
  EXPECT_EQ(report->printError(), std::nullopt);
  const auto& job = printServer.received[0].body;
  EXPECT_NE(job.find(R"("job_type":"shift_report")"), std::string::npos) << job;
  EXPECT_NE(job.find(R"("kind":"z")"), std::string::npos) << job;
  EXPECT_NE(job.find(R"("id":"s-1")"), std::string::npos) << job;

  // The dashboard's history finds the shift and its report again.
  app_->router().go("/dashboard");
  pump();
  app_->router().push("/shift/history");
  ASSERT_TRUE(waitFor([this] { return findByName(*app_, "shift-history-row-s-1") != nullptr; }));
  clickOn("shift-history-row-s-1");
  EXPECT_EQ(location(), "/shift/report?shift_id=s-1&kind=z");
}

}  // namespace
}  // namespace morvane
