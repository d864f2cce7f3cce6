// The shift calls against the fake server: what goes out, and how each kind of answer reads.
#include "app/services/shifts/shift_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "tests/support/api_test_support.h"
#include "tests/support/fake_secure_store.h"
#include "tools/dev_server/demo_shifts.h"
#include "tools/dev_server/dev_server.h"

namespace morvane {
namespace {

using dev::DevReply;
using nlohmann::json;

// Runs a ShiftService against a server of its own for each test. The demo shifts behind the server
// keep what was opened and closed, so a test can check the answer, the request that was sent and
// the state it left. Log lines are collected in logged instead of going to the usual sink.
class ShiftServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink = setLogSink([this](const std::string& line) { logged.push_back(line); });
    server.start();
    shifts = dev::installDemoShifts(server);
    ApiClientOptions options;
    options.baseUrl = server.apiUrl();
    options.store = std::make_shared<testing::FakeSecureStore>();
    options.retryDelays = {};
    service = std::make_unique<ShiftService>(std::make_shared<ApiClient>(options));
  }
  // The sink set above writes into this fixture. Left in place, it would be called after the
  // fixture is gone.
  void TearDown() override { setLogSink(previousSink); }

  // The server matches whole paths, with the API prefix, while the service's log lines name the
  // part after it.
  std::string path(const std::string& rest) { return std::string(dev::DevServer::kApi) + rest; }

  // Without authentication the calls need no login first.
  dev::DevServer server{{.requireAuth = false}};
  std::shared_ptr<dev::DemoShifts> shifts;
  std::unique_ptr<ShiftService> service;
  std::vector<std::string> logged;
  LogSink previousSink;
};

TEST_F(ShiftServiceTest, OpensAndClosesWithTheCountsAsTheServerTakesThem) {
  // The zero for the 1000 note must not be sent: 3 x 10000 + 1 x 500 already makes the 30500.
  const DenominationCounts counts{{10000, 3}, {500, 1}, {1000, 0}};
  const auto opened = runUntilDone(service->openShift(counts, 30500));
  ASSERT_TRUE(opened.has_value());
  const auto sent = server.received("POST", path("/shifts/open"));
  ASSERT_EQ(sent.size(), 1u);
  // Compared as text, which also fixes the order of the keys and the balance going out as a
  // decimal number.
  EXPECT_EQ(sent[0].body,
            R"({"opening_balance":30500.0,"denomination_counts":{"10000":3,"500":1}})");
  // The demo server puts the new shift under "shift" unless wrapOpenAnswer is turned off.
  const std::string id = (*opened)["shift"]["id"];

  // A total typed by hand goes with no counts.
  const auto closed = runUntilDone(service->closeShift({}, id, 30250.5));
  ASSERT_TRUE(closed.answer.has_value());
  EXPECT_EQ(closed.failure, std::nullopt);
  const auto put = server.received("PUT", path("/shifts/" + id + "/close"));
  ASSERT_EQ(put.size(), 1u);
  EXPECT_EQ(put[0].body, R"({"closing_balance":30250.5,"denomination_counts":{}})");
  EXPECT_EQ(shifts->shifts[id]["status"], "closed");
}

TEST_F(ShiftServiceTest, BothShapesOfTheOpenAnswerComeBackWhole) {
  // Now the shift's fields stand at the top of the answer. openShift passes on either shape
  // unchanged, so it is the caller who has to look for the id in both places.
  shifts->wrapOpenAnswer = false;
  const auto bare = runUntilDone(service->openShift({}, 0));
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ((*bare)["id"], "shift-1");
  EXPECT_EQ((*bare)["opening_balance"], 0);
}

TEST_F(ShiftServiceTest, ARefusalOrNoAnswerGivesNothingAndIsLogged) {
  struct Case {
    const char* name;
    DevReply reply;
    const char* closeCause;  // a part of the operator text of the refused close
  };
  // One case is an answer that says no, the other no answer at all. Both must end as nothing for
  // an opening and as a readable cause for a close.
  const std::vector<Case> cases{
      {"refused", DevReply::error(422, "A shift is already open", "shift_open"),
       "A shift is already open"},
      {"dropped", DevReply::drop(), "Can't reach the server"},
  };
  for (const auto& c : cases) {
    const auto& reply = c.reply;
    SCOPED_TRACE(c.name);
    logged.clear();
    // One reply is scripted, for a single try. An opening sent again after the drop could reach
    // the demo shifts and open one there, which the check after the loop would show.
    server.script("POST", path("/shifts/open"), {reply});
    EXPECT_EQ(runUntilDone(service->openShift({{100, 3}}, 300)), std::nullopt);
    // Exactly one line per failed opening; the log is emptied at the top of the loop so that the
    // last case does not count here.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("[API] POST /shifts/open error:"), std::string::npos) << logged[0];
    // A close that got no answer is sent again; the server answers every try the same.
    server.answerAlways("PUT", path("/shifts/s-1/close"), reply);
    const auto closed = runUntilDone(service->closeShift({}, "s-1", 0));
    EXPECT_EQ(closed.answer, std::nullopt);
    ASSERT_TRUE(closed.failure.has_value());
    EXPECT_NE(closed.failure->find(c.closeCause), std::string::npos) << *closed.failure;
    server.clearScripts();
  }
  EXPECT_TRUE(shifts->shifts.empty());  // nothing was opened behind the terminal's back

  // A 2xx without the closed shift confirms nothing.
  server.script("PUT", path("/shifts/s-1/close"), {DevReply::empty()});
  // The call itself succeeded, so there is no server message to pass on, and the result carries a
  // fixed text instead.
  EXPECT_EQ(runUntilDone(service->closeShift({}, "s-1", 0)).failure,
            ShiftCloseResult::kNotConfirmed);
}

// An id is put in the path percent-encoded: "a/b?c" goes out as a%2Fb%3Fc. Unencoded, the slash
// would start a new segment and the question mark the query. The capture keeps the request line as
// it was sent, which is where the encoding can be seen.
TEST(ShiftServicePathTest, TheShiftIdStaysOneSegmentOfThePath) {
  testing::RawHttpCapture capture;
  ApiClientOptions options;
  options.baseUrl = capture.baseUrl();
  options.store = std::make_shared<testing::FakeSecureStore>();
  options.retryDelays = {};
  ShiftService service(std::make_shared<ApiClient>(options));
  runUntilDone(service.closeShift({}, "a/b?c", 0));
  runUntilDone(service.getShiftReport("a/b", "x"));
  const auto lines = capture.requestLines();
  ASSERT_EQ(lines.size(), 2u);
  // The space at the end of the expected text closes the request target, so nothing may follow
  // "close".
  EXPECT_EQ(lines[0].rfind("PUT /api/v1/shifts/a%2Fb%3Fc/close ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("GET /api/v1/shifts/a%2Fb/report?kind=x ", 0), 0u) << lines[1];
}

TEST_F(ShiftServiceTest, ReportAnswersReadAsResults) {
  const std::string report = path("/shifts/s-7/report");
  struct Case {
    const char* name;
    DevReply reply;
    bool hasReport;
    std::optional<std::string> message;
    std::optional<std::string> code;
    bool offline;
  };
  // A list and an empty body both count as an empty report, even with a 2xx status. The blank
  // error shows the fallback: spaces are no message and "" is no code, so the text is built from
  // the status 422. Only the dropped connection is marked offline.
  const std::vector<Case> cases{
      {"a report", DevReply::json({{"kind", "z"}}), true, std::nullopt, std::nullopt, false},
      {"a list body", DevReply::json(json::array({1})), false,
       "The server sent an empty report response.", std::nullopt, false},
      {"no body", DevReply::empty(204), false, "The server sent an empty report response.",
       std::nullopt, false},
      {"no answer", DevReply::drop(), false, "No connection — the report needs the server.",
       std::nullopt, true},
      {"a blank error", DevReply::json(422, {{"error", "  "}, {"code", ""}}), false,
       "Could not load the report (HTTP 422).", std::nullopt, false},
      {"the server's words", DevReply::error(409, "Close the shift first", "z_report_unavailable"),
       false, "Close the shift first", "z_report_unavailable", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Requests of the earlier cases must go, or the count of one below would fail from the second
    // case on.
    server.clearReceived();
    server.script("GET", report, {c.reply});
    const ShiftReportResult result = runUntilDone(service->getShiftReport("s-7", "z"));
    EXPECT_EQ(result.report.has_value(), c.hasReport);
    // The parsed report and the raw object come together or not at all.
    EXPECT_EQ(result.raw.has_value(), c.hasReport);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(result.errorCode, c.code);
    EXPECT_EQ(result.offline, c.offline);
    // Holds for the dropped connection too: the report is asked for once, not tried again.
    ASSERT_EQ(server.received("GET", report).size(), 1u);
    // The query is not part of the path the server matches, so the kind has to be checked by
    // itself.
    EXPECT_EQ(server.received("GET", report)[0].query.at("kind"), "z");
  }
}

TEST_F(ShiftServiceTest, TheReportKeepsTheServersOrderAndRawObject) {
  // Sent as raw text so that the test decides the order of the keys and which amounts are strings.
  server.script("GET", path("/shifts/s-7/report"),
                {DevReply::text(200,
                                R"({"kind":"x","payment_breakdown":{"cash":"1500","card":250.5,)"
                                R"("kbzpay":null},"opening_float":"30000"})",
                                "application/json")});
  const ShiftReportResult result = runUntilDone(service->getShiftReport("s-7", "x"));
  ASSERT_TRUE(result.report.has_value());
  // Amounts read from strings and numbers alike, and null as 0. The pairs keep the order sent;
  // sorted by name, card would come before cash.
  EXPECT_EQ(result.report->paymentBreakdown, (std::vector<std::pair<std::string, double>>{
                                                 {"cash", 1500}, {"card", 250.5}, {"kbzpay", 0}}));
  EXPECT_EQ(result.report->openingFloat, 30000);
  // The raw object is left as it came: "1500" is still a string and null is still null, although
  // the parsed report has numbers for both.
  EXPECT_EQ(result.raw->dump(),
            R"({"kind":"x","payment_breakdown":{"cash":"1500","card":250.5,"kbzpay":null},)"
            R"("opening_float":"30000"})");
}

// Follows one shift through its life: while it is open the x report works and the z report is
// refused, and after the close the z report also carries what was counted.
TEST_F(ShiftServiceTest, TheDemoServerReportsAnOpenShiftAndAZOnlyOnceClosed) {
  const auto opened = runUntilDone(service->openShift({{1000, 5}}, 5000));
  ASSERT_TRUE(opened.has_value());
  const std::string id = (*opened)["shift"]["id"];
  auto x = runUntilDone(service->getShiftReport(id, "x"));
  ASSERT_TRUE(x.report.has_value());
  EXPECT_FALSE(x.report->isZ());
  EXPECT_EQ(x.report->openingFloat, 5000);
  // Nothing has been counted while the shift is open, so the closing figures are absent rather
  // than zero.
  EXPECT_FALSE(x.report->counted.has_value());
  auto early = runUntilDone(service->getShiftReport(id, "z"));
  EXPECT_EQ(early.errorCode, "z_report_unavailable");

  ASSERT_TRUE(runUntilDone(service->closeShift({{1000, 4}}, id, 4000)).answer.has_value());
  auto z = runUntilDone(service->getShiftReport(id, "z"));
  ASSERT_TRUE(z.report.has_value());
  EXPECT_TRUE(z.report->isZ());
  ASSERT_TRUE(z.report->counted.has_value());
  EXPECT_EQ(z.report->counted->closingBalance, 4000);
  // Counted less expected: the shift opened with 5 x 1000 and had no sales, and 4 x 1000 was
  // counted, so 4000 - 5000 = -1000. A drawer that is short gives a negative number.
  EXPECT_EQ(z.report->counted->variance, -1000);
  // Closing twice is refused.
  EXPECT_EQ(runUntilDone(service->closeShift({}, id, 4000)).failure, "Shift is already closed");
}

}  // namespace
}  // namespace morvane
