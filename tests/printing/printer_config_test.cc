/*
 * Checks that a printer choice survives in the key store and is carried over to a print service.
 * The save tests write through the config and compare the fake store's whole key map, so a
 * leftover key fails them just like a missing one. The parameterised tests go the other way: they
 * fill the store directly, apply it and compare the resulting service with an expected record.
 * Each asynchronous call is driven to its end by runUntilDone before the state it changes is
 * looked at.
 */
#include "app/printing/printer_config.h"

#include <gtest/gtest.h>

#include "app/core/event_loop.h"
#include "tests/support/printing_doubles.h"
#include "tests/support/fake_secure_store.h"

namespace morvane {
namespace {

using testing::FakeSecureStore;
using testing::FakeUsbBackend;
using testing::usbDevice;
using Keys = std::map<std::string, std::string>;

// The config and the service each get a USB backend with its own shared state. Devices and errors
// put into usb are therefore seen by the config's search only, and usb->discoveries counts just
// the searches the config made.
struct Fixture {
  std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
  std::shared_ptr<FakeUsbBackend::Shared> usb = std::make_shared<FakeUsbBackend::Shared>();
  std::shared_ptr<FakeUsbBackend::Shared> serviceUsb = std::make_shared<FakeUsbBackend::Shared>();
  // Members are initialised in declaration order, so store and usb have to stay above config, and
  // serviceUsb above service.
  PrinterConfig config{store,
                       std::make_shared<UsbPrinterService>(std::make_unique<FakeUsbBackend>(usb))};
  std::shared_ptr<PrintService> service = std::make_shared<PrintService>(
      std::make_shared<UsbPrinterService>(std::make_unique<FakeUsbBackend>(serviceUsb)),
      PrintRenderers{});
};

TEST(PrinterConfigTest, SavesReplaceTheOtherPrinterAndKeepThePrintServer) {
  Fixture f;
  runUntilDone(f.config.savePrintServer("127.0.0.1:8080"));
  runUntilDone(f.config.saveUsb(usbDevice("TM-T20", 1208, 3605)));
  // The ids are stored as decimal text, so the integer 1208 becomes "1208". The print server
  // address was saved first and has to outlive the printer save.
  EXPECT_EQ(f.store->values, (Keys{{"printer_transport", "usb"},
                                   {"printer_usb_name", "TM-T20"},
                                   {"printer_usb_vid", "1208"},
                                   {"printer_usb_pid", "3605"},
                                   {"spoolark_addr", "127.0.0.1:8080"}}));
  auto usb = runUntilDone(f.config.load());
  EXPECT_FALSE(usb.tcpAddress.has_value());
  EXPECT_EQ(usb.usbName, "TM-T20");
  EXPECT_EQ(usb.usbVendorId, 1208);
  EXPECT_EQ(usb.usbProductId, 3605);

  runUntilDone(f.config.saveTcp("127.0.0.1:9100"));
  // Saving a network printer drops the name, vendor and product keys of the USB one. If they
  // stayed, load would report two printers at once.
  EXPECT_EQ(f.store->values, (Keys{{"printer_transport", "tcp"},
                                   {"printer_tcp_addr", "127.0.0.1:9100"},
                                   {"spoolark_addr", "127.0.0.1:8080"}}));
  auto tcp = runUntilDone(f.config.load());
  EXPECT_TRUE(tcp.hasTcp());
  EXPECT_FALSE(tcp.usbName || tcp.usbVendorId || tcp.usbProductId);
  EXPECT_EQ(tcp.spoolarkAddress, "127.0.0.1:8080");

  // Clearing the printer leaves the print server key alone; it takes clearPrintServer as well to
  // empty the store.
  runUntilDone(f.config.clear());
  EXPECT_EQ(f.store->values, (Keys{{"spoolark_addr", "127.0.0.1:8080"}}));
  EXPECT_EQ(runUntilDone(f.config.load()).spoolarkAddress, "127.0.0.1:8080");
  runUntilDone(f.config.clearPrintServer());
  EXPECT_TRUE(f.store->values.empty());
}

TEST(PrinterConfigTest, StoreErrorsReachTheCaller) {
  Fixture f;
  // From here on the store fails, and reading, saving and clearing must each pass that on as an
  // exception rather than act as if nothing were stored.
  f.store->failWith("Cannot create an item in a locked collection");
  EXPECT_THROW(runUntilDone(f.config.load()), std::exception);
  EXPECT_THROW(runUntilDone(f.config.saveTcp("127.0.0.1")), std::exception);
  EXPECT_THROW(runUntilDone(f.config.clear()), std::exception);
}

// What the print service looks like after the stored keys were applied to it.
struct Applied {
  std::optional<std::string> spoolark;
  std::optional<std::string> tcp;
  std::optional<std::string> usbName;
  PrintTransport transport;
  // Tells "did not search" (0) from "searched and found nothing usable" (1), which the other
  // service fields cannot show.
  int discoveries;
  AppliedPrinter outcome;
};

struct ApplyCase {
  // Becomes the test's name through the lambda at the end of the instantiation, so it has to be
  // unique and made of characters GoogleTest accepts in a name.
  const char* label;
  Keys stored;
  std::vector<UsbPrinterDevice> attached;
  bool discoveryFails;
  Applied expected;
};

class ApplyToTest : public ::testing::TestWithParam<ApplyCase> {};

// The service starts with a print server at port 7000 that no case expects afterwards. A case
// without a stored spoolark_addr expects no address at all, so applying also removes a print
// server the store does not know.
TEST_P(ApplyToTest, ConfiguresTheServiceFromTheStoredKeys) {
  const ApplyCase& c = GetParam();
  Fixture f;
  f.store->values = c.stored;
  f.usb->devices = c.attached;
  if (c.discoveryFails) f.usb->discoveryError = "Permission denied";
  // What the service already had stays unless the stored choice replaces it.
  f.service->configureSpoolark("127.0.0.1:7000");

  EXPECT_EQ(runUntilDone(f.config.applyTo(f.service)), c.expected.outcome);

  EXPECT_EQ(f.service->spoolarkAddress(), c.expected.spoolark);
  EXPECT_EQ(f.service->tcpAddress(), c.expected.tcp);
  // Turned into an optional name so that a service without a USB device compares equal to nullopt
  // instead of being dereferenced.
  EXPECT_EQ(f.service->usbDevice() ? std::optional(f.service->usbDevice()->name) : std::nullopt,
            c.expected.usbName);
  EXPECT_EQ(f.service->transport(), c.expected.transport);
  EXPECT_EQ(f.usb->discoveries, c.expected.discoveries);
}

// The three devices differ in how far they match the stored ids 1208 and 3605: kFirst shares
// neither, kSameVendor only the vendor, kStored both. Picking kStored from a list where it comes
// last proves that both ids are compared.
const UsbPrinterDevice kFirst = usbDevice("First", 0x0403, 0x6001, "/dev/ttyUSB0");
const UsbPrinterDevice kStored = usbDevice("Stored", 1208, 3605, "/dev/usb/lp1");
const UsbPrinterDevice kSameVendor = usbDevice("SameVendor", 1208, 1, "/dev/usb/lp2");

// A non-empty TCP address wins without a search. Otherwise both ids must be present and decimal:
// "0x4b8" or a lone vendor id gives AppliedPrinter::nothing with 0 discoveries. With ids 1208 and
// 9999 no device matches, so the first one listed is taken, even though the second has the right
// vendor. An empty or failing search gives usbNotFound after 1 discovery, and the stored print
// server is still applied.
INSTANTIATE_TEST_SUITE_P(
    StoredKeys, ApplyToTest,
    ::testing::Values(
        ApplyCase{"nothingClearsThePrintServer",
                  {},
                  {kFirst},
                  false,
                  {std::nullopt, std::nullopt, std::nullopt, PrintTransport::tcp, 0, AppliedPrinter::nothing}},
        ApplyCase{"printServerOnly",
                  {{"spoolark_addr", "127.0.0.1:8080"}},
                  {kFirst},
                  false,
                  {"127.0.0.1:8080", std::nullopt, std::nullopt, PrintTransport::tcp, 0, AppliedPrinter::nothing}},
        ApplyCase{"tcpWinsOverStoredUsbIds",
                  {{"printer_tcp_addr", "127.0.0.1:9100"},
                   {"printer_usb_vid", "1208"},
                   {"printer_usb_pid", "3605"}},
                  {kStored},
                  false,
                  {std::nullopt, "127.0.0.1:9100", std::nullopt, PrintTransport::tcp, 0, AppliedPrinter::network}},
        ApplyCase{"usbWithMatchingIds",
                  {{"printer_usb_vid", "1208"}, {"printer_usb_pid", "3605"}},
                  {kFirst, kSameVendor, kStored},
                  false,
                  {std::nullopt, std::nullopt, "Stored", PrintTransport::usb, 1, AppliedPrinter::usb}},
        ApplyCase{
            "emptyTcpAddressFallsThroughToUsb",
            {{"printer_tcp_addr", ""}, {"printer_usb_vid", "1208"}, {"printer_usb_pid", "3605"}},
            {kStored},
            false,
            {std::nullopt, std::nullopt, "Stored", PrintTransport::usb, 1, AppliedPrinter::usb}},
        ApplyCase{"usbNoneMatchingTakesTheFirstFound",
                  {{"printer_usb_vid", "1208"}, {"printer_usb_pid", "9999"}},
                  {kFirst, kSameVendor},
                  false,
                  {std::nullopt, std::nullopt, "First", PrintTransport::usb, 1, AppliedPrinter::usb}},
        ApplyCase{"usbNothingAttachedLeavesTheServiceAlone",
                  {{"printer_usb_vid", "1208"}, {"printer_usb_pid", "3605"}},
                  {},
                  false,
                  {std::nullopt, std::nullopt, std::nullopt, PrintTransport::tcp, 1, AppliedPrinter::usbNotFound}},
        ApplyCase{"usbDiscoveryFailingLeavesTheServiceAlone",
                  {{"printer_usb_vid", "1208"},
                   {"printer_usb_pid", "3605"},
                   {"spoolark_addr", "127.0.0.1:8080"}},
                  {kStored},
                  true,
                  {"127.0.0.1:8080", std::nullopt, std::nullopt, PrintTransport::tcp, 1, AppliedPrinter::usbNotFound}},
        ApplyCase{"vendorIdNotDecimalSkipsUsb",
                  {{"printer_usb_vid", "0x4b8"}, {"printer_usb_pid", "3605"}},
                  {kStored},
                  false,
                  {std::nullopt, std::nullopt, std::nullopt, PrintTransport::tcp, 0, AppliedPrinter::nothing}},
        ApplyCase{"onlyOneIdStoredSkipsUsb",
                  {{"printer_usb_vid", "1208"}},
                  {kStored},
                  false,
                  {std::nullopt, std::nullopt, std::nullopt, PrintTransport::tcp, 0, AppliedPrinter::nothing}}),
    [](const auto& info) { return std::string(info.param.label); });

// Choosing the USB printer switches the transport but keeps the network address already
// configured, so the service ends up knowing both.
TEST(PrinterConfigTest, ApplyNeverRemovesAPrinterTheServiceHas) {
  Fixture f;
  f.service->configurePrinter("127.0.0.1:9100");
  f.store->values = {{"printer_usb_vid", "1208"}, {"printer_usb_pid", "3605"}};
  f.usb->devices = {kStored};
  runUntilDone(f.config.applyTo(f.service));
  EXPECT_EQ(f.service->tcpAddress(), "127.0.0.1:9100");
  EXPECT_EQ(f.service->usbDevice()->name, "Stored");
  EXPECT_EQ(f.service->transport(), PrintTransport::usb);
}

// The store is read before the service is touched: the address at port 7000 survives the
// exception, and no USB search was started.
TEST(PrinterConfigTest, ApplyLetsKeyStoreErrorsThroughAndChangesNothing) {
  Fixture f;
  f.service->configureSpoolark("127.0.0.1:7000");
  f.store->failWith("Cannot autolaunch D-Bus without X11 $DISPLAY");
  EXPECT_THROW(runUntilDone(f.config.applyTo(f.service)), std::exception);
  EXPECT_EQ(f.service->spoolarkAddress(), "127.0.0.1:7000");
  EXPECT_EQ(f.usb->discoveries, 0);
}

}  // namespace
}  // namespace morvane
