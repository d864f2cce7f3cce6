#include "app/printing/print_service.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include "app/core/event_loop.h"
#include "tests/printing/printing_test_support.h"
#include "tests/support/fake_clock.h"
#include "tests/support/started_task.h"

namespace morvane {
namespace {

using testing::FakeUsbBackend;
using testing::LoopbackPrinter;
using testing::usbDevice;

const PrintBytes kReport{0x1B, 0x40, 'Z'};
const PrintBytes kReceipt{0x1B, 0x40, 'R'};

class PrintServiceTest : public ::testing::Test {
 protected:
  PrintServiceTest() : usb(std::make_shared<FakeUsbBackend::Shared>()) {}

  std::shared_ptr<PrintService> makeService(Clock* clock = nullptr) {
    PrintRenderers renderers;
    renderers.receipt = [this](const std::string& name, const std::vector<TransactionItem>& items,
                               const std::vector<TransactionPayment>&, const Transaction& txn) {
      receiptCalls.push_back(name + "/" + std::to_string(items.size()) + "/" + txn.id);
      if (name == "boom") throw std::invalid_argument("Receipt number is not Latin-1");
      return kReceipt;
    };
    renderers.shiftReport = [this](const nlohmann::json& report) {
      reportsRendered.push_back(report);
      return kReport;
    };
    return std::make_shared<PrintService>(
        std::make_shared<UsbPrinterService>(std::make_unique<FakeUsbBackend>(usb)),
        std::move(renderers), clock);
  }

  std::shared_ptr<FakeUsbBackend::Shared> usb;
  std::vector<std::string> receiptCalls;
  std::vector<nlohmann::json> reportsRendered;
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
  EXPECT_TRUE(service->usbDevice().has_value());

  service->configureUsbPrinter(usbDevice("TM-T20", 0x04B8, 0x0E15));
  EXPECT_TRUE(runUntilDone(service->sendBytes(kReport)));
  ASSERT_EQ(usb->sent.size(), 1u);
  EXPECT_EQ(usb->sent[0].second, kReport);
  EXPECT_EQ(network.accepted(), 1);
  EXPECT_EQ(service->tcpAddress(), network.address());
}

TEST_F(PrintServiceTest, NoFallBackToTheOtherTransport) {
  auto service = makeService();
  service->configureUsbPrinter(usbDevice("TM-T20", 0x04B8, 0x0E15));
  usb->sendResult = false;
  LoopbackPrinter network;
  service->configurePrinter(network.address());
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
  EXPECT_EQ(usb->sent.size(), 1u);
}

TEST_F(PrintServiceTest, ShiftReportOnTheLocalPrinter) {
  auto service = makeService();
  service->configureUsbPrinter(usbDevice("TM-T20", 0x04B8, 0x0E15));
  const nlohmann::json report{{"kind", "z"}, {"sales", {{"total", 1500}}}};

  auto printed = runUntilDone(service->printShiftReport(report));
  EXPECT_TRUE(printed.success);
  EXPECT_FALSE(printed.viaPrintServer);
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

TEST_F(PrintServiceTest, EmptyPrintServerAddressMeansNone) {
  auto service = makeService();
  service->configureSpoolark("127.0.0.1:8080");
  EXPECT_EQ(service->spoolarkAddress(), "127.0.0.1:8080");
  service->configureSpoolark("");
  EXPECT_FALSE(service->spoolarkAddress().has_value());
  service->configureSpoolark("127.0.0.1");
  service->configureSpoolark(std::nullopt);
  EXPECT_FALSE(service->spoolarkAddress().has_value());
}

// A print server on loopback that answers every job with a set status and body.
class FakePrintServer {
 public:
  FakePrintServer() {
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server_, nullptr, &FakePrintServer::handle, this, nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      std::string message = error->message;
      g_error_free(error);
      throw std::runtime_error(message);
    }
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~FakePrintServer() {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  int status = 201;
  std::string body;
  struct Received {
    std::string method, path, contentType, body;
  };
  std::vector<Received> received;

 private:
  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                     gpointer data) {
    auto* self = static_cast<FakePrintServer*>(data);
    SoupMessageBody* request = soup_server_message_get_request_body(msg);
    GBytes* bytes = soup_message_body_flatten(request);
    gsize size = 0;
    const char* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    const char* type =
        soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Content-Type");
    self->received.push_back(
        {soup_server_message_get_method(msg), path, type ? type : "", std::string(raw, size)});
    g_bytes_unref(bytes);
    soup_server_message_set_status(msg, self->status, nullptr);
    soup_server_message_set_response(msg, "application/json", SOUP_MEMORY_COPY, self->body.data(),
                                     self->body.size());
  }

  SoupServer* server_;
  int port_ = 0;
};

TEST_F(PrintServiceTest, ReportGoesToThePrintServerAsAJobEvenWithALocalPrinter) {
  FakePrintServer server;
  auto service = makeService();
  service->configureUsbPrinter(usbDevice("TM-T20", 0x04B8, 0x0E15));
  service->configureSpoolark(server.address());

  const nlohmann::json report{{"kind", "z"}, {"sales", {{"total", 1500}}}};
  const auto result = runUntilDone(service->printShiftReport(report));
  EXPECT_TRUE(result.success);
  EXPECT_TRUE(result.viaPrintServer);
  EXPECT_FALSE(result.message.has_value());
  ASSERT_EQ(server.received.size(), 1u);
  EXPECT_EQ(server.received[0].method, "POST");
  EXPECT_EQ(server.received[0].path, "/api/v1/jobs");
  EXPECT_EQ(server.received[0].contentType, "application/json; charset=utf-8");
  EXPECT_EQ(server.received[0].body, R"({"job_type":"shift_report","template":"shift-report",)"
                                     R"("data":{"kind":"z","sales":{"total":1500}}})");
  EXPECT_TRUE(usb->sent.empty());
  EXPECT_TRUE(reportsRendered.empty());
}

TEST_F(PrintServiceTest, PrintServerRefusalsAndFailuresBecomeOperatorTexts) {
  FakePrintServer server;
  struct Case {
    int status;
    std::string body;
    std::string message;
  };
  const Case cases[] = {
      {500, R"({"error":"Template missing"})",
       "Print server rejected the report (HTTP 500): Template missing — try again."},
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
  ASSERT_TRUE(pumpUntil([&] { return silent.bytesReceived() > 0; }));
  clock.advance(std::chrono::milliseconds(9'000));
  EXPECT_FALSE(job.done());
  clock.advance(std::chrono::milliseconds(1'100));
  ASSERT_TRUE(pumpUntil([&] { return job.done(); }));
  const auto result = job.get();
  EXPECT_FALSE(result.success);
  EXPECT_TRUE(result.viaPrintServer);
  EXPECT_EQ(result.message, "Print server did not respond — try again.");
}

}  // namespace
}  // namespace morvane
