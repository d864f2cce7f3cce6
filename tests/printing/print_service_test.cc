#include "app/printing/print_service.h"

#include <gtest/gtest.h>

#include "app/core/event_loop.h"
#include "tests/support/printing_doubles.h"
#include "tests/support/esc_pos_decoder.h"
#include "tests/support/fake_clock.h"
#include "tests/support/started_task.h"

namespace morvane {
namespace {

using testing::FakeUsbBackend;
using testing::LoopbackPrinter;
using testing::FakePrintServer;
using testing::usbDevice;

const PrintBytes kReport{0x1B, 0x40, 'Z'};
const PrintBytes kReceipt{0x1B, 0x40, 'R'};

class PrintServiceTest : public ::testing::Test {
 protected:
  PrintServiceTest() : usb(std::make_shared<FakeUsbBackend::Shared>()) {}

  // Builds a service over the fixture's USB record. The renderers capture the fixture, so the
  // service must not be used after the test ends. A test that has to move time by hand passes its
  // own clock.
  std::shared_ptr<PrintService> makeService(Clock* clock = nullptr) {
    PrintRenderers renderers;
    renderers.receipt = [this](const std::string& name, const std::vector<TransactionItem>& items,
                               const std::vector<TransactionPayment>&, const Transaction& txn) {
      // Recorded as name/item count/transaction id, so one item sold at "Cafe" in transaction t-1
      // gives "Cafe/1/t-1".
      receiptCalls.push_back(name + "/" + std::to_string(items.size()) + "/" + txn.id);
      // This name makes the renderer fail on request, for checking that its error gets through to
      // the caller.
      if (name == "boom") throw std::invalid_argument("Receipt number is not Latin-1");
      return kReceipt;
    };
    renderers.shiftReport = [this](const nlohmann::ordered_json& report) {
      reportsRendered.push_back(report);
      return kReport;
    };
    return std::make_shared<PrintService>(
        std::make_shared<UsbPrinterService>(std::make_unique<FakeUsbBackend>(usb)),
        std::move(renderers), clock);
  }

  // The backend itself is moved into the service; this shared record is how a test still sees what
  // was sent and sets whether sends succeed.
  std::shared_ptr<FakeUsbBackend::Shared> usb;
  std::vector<std::string> receiptCalls;
  std::vector<nlohmann::ordered_json> reportsRendered;
};

TEST_F(PrintServiceTest, StartsWithoutPrinterAndNothingSends) {
  auto service = makeService();
  EXPECT_EQ(service->transport(), PrintTransport::tcp);
  EXPECT_FALSE(service->hasPrinter());
  EXPECT_FALSE(runUntilDone(service->sendBytes(kReceipt)));

  const auto result = runUntilDone(service->printShiftReport({{"kind", "x"}}));
  EXPECT_FALSE(result.success);
  EXPECT_FALSE(result.viaPrintServer);
  EXPECT_EQ(result.message, "No printer configured. Set one up in Settings.");
  // Without a printer the report is turned down before rendering, so no layout work is done for a
  // job that cannot go anywhere.
  EXPECT_TRUE(reportsRendered.empty());
}

TEST_F(PrintServiceTest, TheLastConfiguredTransportPrintsAndTheOtherStaysKnown) {
  LoopbackPrinter network;
  auto service = makeService();
  service->configureUsbPrinter(usbDevice("TM-T20", 0x04B8, 0x0E15));
  service->configurePrinter(network.address());

  EXPECT_TRUE(runUntilDone(service->sendBytes(kReceipt)));
  ASSERT_TRUE(pumpUntil([&] { return network.closedConnections().size() == 1; }));
  EXPECT_EQ(network.closedConnections()[0], kReceipt);
  EXPECT_TRUE(usb->sent.empty());
  // Choosing the network printer switches the transport but does not erase the USB device.
  EXPECT_TRUE(service->usbDevice().has_value());

  service->configureUsbPrinter(usbDevice("TM-T20", 0x04B8, 0x0E15));
  EXPECT_TRUE(runUntilDone(service->sendBytes(kReport)));
  ASSERT_EQ(usb->sent.size(), 1u);
  EXPECT_EQ(usb->sent[0].second, kReport);
  // Still one connection, the one from the first send: after the switch back to USB nothing more
  // goes to the network, though its address is kept.
  EXPECT_EQ(network.accepted(), 1);
  EXPECT_EQ(service->tcpAddress(), network.address());
}

TEST_F(PrintServiceTest, NoFallBackToTheOtherTransport) {
  auto service = makeService();
  service->configureUsbPrinter(usbDevice("TM-T20", 0x04B8, 0x0E15));
  usb->sendResult = false;
  LoopbackPrinter network;
  service->configurePrinter(network.address());
  // USB is chosen again last, so it is the active transport while a working network printer is
  // known as well. The failed send must be reported as false and not quietly retried there, which
  // the zero connections confirm.
  service->configureUsbPrinter(usbDevice("TM-T20", 0x04B8, 0x0E15));
  EXPECT_FALSE(runUntilDone(service->sendBytes(kReceipt)));
  EXPECT_EQ(network.accepted(), 0);
}

TEST_F(PrintServiceTest, ReceiptIsRenderedAndSent) {
  auto service = makeService();
  service->configureUsbPrinter(usbDevice("TM-T20", 0x04B8, 0x0E15));
  Transaction txn;
  txn.id = "t-1";
  EXPECT_TRUE(runUntilDone(service->printReceipt("Cafe", {TransactionItem{}}, {}, txn)));
  EXPECT_EQ(receiptCalls, (std::vector<std::string>{"Cafe/1/t-1"}));
  ASSERT_EQ(usb->sent.size(), 1u);
  EXPECT_EQ(usb->sent[0].second, kReceipt);

  // A renderer's error reaches the caller; nothing is sent.
  EXPECT_THROW(runUntilDone(service->printReceipt("boom", {}, {}, txn)), std::invalid_argument);
  // The count is still the one from the first receipt: rendering comes before sending, so an error
  // there leaves the printer untouched.
  EXPECT_EQ(usb->sent.size(), 1u);
}

TEST_F(PrintServiceTest, ShiftReportOnTheLocalPrinter) {
  auto service = makeService();
  service->configureUsbPrinter(usbDevice("TM-T20", 0x04B8, 0x0E15));
  const nlohmann::ordered_json report{{"kind", "z"}, {"sales", {{"total", 1500}}}};

  auto printed = runUntilDone(service->printShiftReport(report));
  EXPECT_TRUE(printed.success);
  EXPECT_FALSE(printed.viaPrintServer);
  // Success carries no message; a text is set when there is something to tell the operator, as in
  // the failed print below.
  EXPECT_FALSE(printed.message.has_value());
  ASSERT_EQ(reportsRendered.size(), 1u);
  EXPECT_EQ(reportsRendered[0], report);
  EXPECT_EQ(usb->sent.back().second, kReport);

  usb->sendResult = false;
  auto failed = runUntilDone(service->printShiftReport(report));
  EXPECT_FALSE(failed.success);
  EXPECT_FALSE(failed.viaPrintServer);
  EXPECT_EQ(failed.message, "Print failed — check the printer and try again.");
}

TEST_F(PrintServiceTest, ClearingForgetsBothPrintersAndKeepsThePrintServer) {
  LoopbackPrinter network;
  auto service = makeService();
  service->configurePrinter(network.address());
  service->configureUsbPrinter(usbDevice("TM-T20", 0x04B8, 0x0E15));
  service->configureSpoolark("127.0.0.1:8080");
  service->clearPrinter();
  EXPECT_FALSE(service->hasPrinter());
  // USB was the last transport chosen, so clearing also puts the transport back to its starting
  // value.
  EXPECT_EQ(service->transport(), PrintTransport::tcp);
  EXPECT_EQ(service->spoolarkAddress(), "127.0.0.1:8080");
  EXPECT_FALSE(runUntilDone(service->printReceipt("Cafe", {}, {}, Transaction{})));
  EXPECT_TRUE(usb->sent.empty());
  EXPECT_EQ(network.accepted(), 0);
}

TEST_F(PrintServiceTest, SendsToOnePrinterTakeTurns) {
  LoopbackPrinter network;
  auto service = makeService();
  service->configurePrinter(network.address());
  // Long enough to be still under way when the pulse is asked for.
  const PrintBytes receipt(8 * 1024 * 1024, 'r');
  const PrintBytes pulse{0x1B, 0x70, 0x00, 0x19, 0xFA};
  testing::StartedTask<bool> first(service->sendBytes(receipt));
  testing::StartedTask<bool> second(service->sendBytes(pulse));
  bool overlapped = false;
  ASSERT_TRUE(pumpUntil([&] {
    // Looked at on each turn of the loop: a second connection accepted while the receipt's task is
    // still running means that the two sends overlapped.
    if (network.accepted() > 1 && !first.done()) overlapped = true;
    return first.done() && second.done();
  }));
  EXPECT_FALSE(overlapped) << "the pulse connected while the receipt was being sent";
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  ASSERT_TRUE(pumpUntil([&] { return network.closedConnections().size() == 2; }));
  const auto& closed = network.closedConnections();
  // The listener may record the two closes in either order. What matters is that each connection
  // carried one job whole, with no bytes of the other mixed in.
  EXPECT_TRUE((closed[0] == receipt && closed[1] == pulse) ||
              (closed[0] == pulse && closed[1] == receipt));
}

TEST_F(PrintServiceTest, EmptyPrintServerAddressMeansNone) {
  auto service = makeService();
  service->configureSpoolark("127.0.0.1:8080");
  EXPECT_EQ(service->spoolarkAddress(), "127.0.0.1:8080");
  service->configureSpoolark("");
  EXPECT_FALSE(service->spoolarkAddress().has_value());
  // An address is set again first, so that the nullopt has something to clear.
  service->configureSpoolark("127.0.0.1");
  service->configureSpoolark(std::nullopt);
  EXPECT_FALSE(service->spoolarkAddress().has_value());
}

TEST_F(PrintServiceTest, ReportGoesToThePrintServerAsAJobEvenWithALocalPrinter) {
  FakePrintServer server;
  auto service = makeService();
  service->configureUsbPrinter(usbDevice("TM-T20", 0x04B8, 0x0E15));
  service->configureSpoolark(server.address());

  const nlohmann::ordered_json report{{"kind", "z"}, {"sales", {{"total", 1500}}}};
  const auto result = runUntilDone(service->printShiftReport(report));
  EXPECT_TRUE(result.success);
  EXPECT_TRUE(result.viaPrintServer);
  EXPECT_FALSE(result.message.has_value());
  ASSERT_EQ(server.received.size(), 1u);
  EXPECT_EQ(server.received[0].method, "POST");
  EXPECT_EQ(server.received[0].path, "/api/v1/jobs");
  EXPECT_EQ(server.received[0].contentType, "application/json; charset=utf-8");
  // Compared as exact text, so the order of the keys counts too. The report travels unchanged
  // under "data", and the template name tells the server which layout to use.
  EXPECT_EQ(server.received[0].body, R"({"job_type":"shift_report","template":"shift-report",)"
                                     R"("data":{"kind":"z","sales":{"total":1500}}})");
  EXPECT_TRUE(usb->sent.empty());
  // The server does the layout, so the local renderer must not run, and the USB printer configured
  // above stays idle.
  EXPECT_TRUE(reportsRendered.empty());
}

TEST_F(PrintServiceTest, PrintServerRefusalsAndFailuresBecomeOperatorTexts) {
  FakePrintServer server;
  struct Case {
    int status;
    std::string body;
    std::string message;
  };
  // The server's own reason is added after the status when the body is JSON with a text under
  // "error". A number there, or a body that is not JSON, must not break the message: the reason is
  // left out and the status still shown.
  const Case cases[] = {
      {500, R"({"error":"jam"})",
       "Print server rejected the report (HTTP 500): jam — try again."},
      {500, "", "Print server rejected the report (HTTP 500) — try again."},
      {500, R"({"error":42})", "Print server rejected the report (HTTP 500) — try again."},
      {422, "not json", "Print server rejected the report (HTTP 422) — try again."},
  };
  auto service = makeService();
  service->configureSpoolark(server.address());
  for (const auto& c : cases) {
    server.status = c.status;
    server.body = c.body;
    const auto result = runUntilDone(service->printShiftReport({{"kind", "x"}}));
    EXPECT_FALSE(result.success) << c.body;
    // Set for failures too, so the caller can tell that it was the print server and not the local
    // printer that let the job down.
    EXPECT_TRUE(result.viaPrintServer) << c.body;
    EXPECT_EQ(result.message, c.message);
  }

  service->configureSpoolark("127.0.0.1:" + std::to_string(testing::closedPort()));
  EXPECT_EQ(runUntilDone(service->printShiftReport({})).message,
            "Print server unreachable — check it and try again.");

  // A host that would reshape the request URL is refused before anything is sent.
  const auto before = server.received.size();
  for (const std::string& address : {"127.0.0.1/admin?" + server.address().substr(9),
                                     std::string("user@127.0.0.1") + server.address().substr(9)}) {
    service->configureSpoolark(address);
    const auto refused = runUntilDone(service->printShiftReport({}));
    EXPECT_TRUE(refused.viaPrintServer) << address;
    EXPECT_EQ(refused.message, "Could not reach the print server — try again.") << address;
  }
  EXPECT_EQ(server.received.size(), before);
}

TEST_F(PrintServiceTest, SilentPrintServerTimesOutAfterTenSeconds) {
  LoopbackPrinter silent;  // accepts and reads, never answers
  testing::FakeClock clock;
  auto service = makeService(&clock);
  service->configureSpoolark(silent.address());

  testing::StartedTask<ShiftReportPrintResult> job(service->printShiftReport({{"kind", "x"}}));
  // The clock may move only once the request has arrived; otherwise the time could pass before the
  // wait for an answer has begun.
  ASSERT_TRUE(pumpUntil([&] { return silent.bytesReceived() > 0; }));
  clock.advance(std::chrono::milliseconds(9'000));
  EXPECT_FALSE(job.done());
  // 9,000 ms stays below the ten-second limit, and 1,100 ms more makes 10,100 ms, just past it.
  clock.advance(std::chrono::milliseconds(1'100));
  ASSERT_TRUE(pumpUntil([&] { return job.done(); }));
  const auto result = job.get();
  EXPECT_FALSE(result.success);
  EXPECT_TRUE(result.viaPrintServer);
  // A server that accepts the job and stays silent gets a different text from one that cannot be
  // reached, since the operator has something else to check.
  EXPECT_EQ(result.message, "Print server did not respond — try again.");
}

// The shipped layouts: a receipt and a report reach the printer as the renderers lay them out.
TEST(PrintServiceLayoutTest, ReceiptsAndReportsUseTheStandardRenderers) {
  LoopbackPrinter network;
  // No renderers are passed here, unlike in the fixture, so the service falls back on its standard
  // ones.
  PrintService service(std::make_shared<UsbPrinterService>(std::make_unique<FakeUsbBackend>(
      std::make_shared<FakeUsbBackend::Shared>())));
  service.configurePrinter(network.address());
  Transaction txn;
  txn.seqNo = 3;
  EXPECT_TRUE(runUntilDone(service.printReceipt("Harbour Cafe", {}, {}, txn)));
  // Keys out of alphabetical order: the payment rows keep the server's order.
  const auto report = nlohmann::ordered_json::parse(
      R"({"kind":"z","payment_breakdown":{"wavepay":1,"cash":2}})");
  EXPECT_TRUE(runUntilDone(service.printShiftReport(report)).success);
  ASSERT_TRUE(pumpUntil([&] { return network.closedConnections().size() == 2; }));
  // Each print was awaited before the next began, so the first connection holds the receipt and
  // the second the report.
  const auto receiptLines = testing::printedLines(network.closedConnections()[0]);
  ASSERT_FALSE(receiptLines.empty());
  EXPECT_EQ(receiptLines[0], "Harbour Cafe");
  const auto reportLines = testing::printedLines(network.closedConnections()[1]);
  const auto wavepay = std::find(reportLines.begin(), reportLines.end(),
                                 testing::row("WAVEPAY", "1 K"));
  const auto cash = std::find(reportLines.begin(), reportLines.end(),
                              testing::row("CASH", "2 K"));
  // This must stop the test before the next line, because stepping past end() is undefined.
  ASSERT_NE(wavepay, reportLines.end());
  // CASH has to follow WAVEPAY directly, as in the parsed report. A JSON type that sorts its keys
  // would put "cash" first and fail here.
  EXPECT_EQ(cash, wavepay + 1);
}

}  // namespace
}  // namespace morvane
