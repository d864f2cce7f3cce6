/*
 * Drives the printer settings screen in a signed-in terminal, with a fake device tree, loopback
 * network printers and a fake print server in place of hardware. The fixture's tests act through
 * the screen's widgets, then compare up to three views of the result: the words on the screen, the
 * keys in the store and what the running PrintService would use. Those views have to agree after a
 * save, a clear, a failure or a reopening. Stored values are read when the screen opens, so a test
 * seeds the store before opening or reopening it. The last test calls the screen's static text
 * functions directly, without an app.
 */
#include "app/ui/screens/printing/printer_settings_screen.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/event_loop.h"
#include "app/printing/print_service.h"
#include "app/providers/printing/printing_providers.h"
#include "tests/support/esc_pos_decoder.h"
#include "tests/support/printing_doubles.h"
#include "tests/ui/support/layout_check.h"
#include "tests/ui/support/terminal_fixture.h"

namespace morvane {
namespace {

using testing::findAs;
using testing::findByName;
using testing::LoopbackPrinter;
using Tone = PrinterSettingsScreen::Tone;

// Matches a whole printed line exactly; a line that merely contains the text does not count.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class PrinterSettingsScreenTest : public testing::TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    // The ids come back in two notations: the screen shows them as four hex digits, the store
    // keeps them in decimal.
    tree_.printer("lp0", 0x04B8, 0x0202, "TM-T20II");
    tree_.printer("lp1", 0x1234, 0x5678, "Kitchen");
    // Set before a test opens the screen, so that scans, test pages and saves reach tree_ instead
    // of the machine's own devices. Each service made gets a new backend with the tree's options
    // at that moment.
    container_.overrideWith(usbPrinterServiceFactoryProvider, [this](Ref&) {
      return std::make_shared<UsbPrinterServiceFactory>([this] {
        return std::make_shared<UsbPrinterService>(
            std::make_unique<LinuxUsbPrinterBackend>(tree_.options()));
      });
    });
  }

  // Signs in as well as opening the screen, so a test calls it once and uses reopen() afterwards.
  // The checks are EXPECT because ASSERT needs a function returning void.
  PrinterSettingsScreen& open() {
    signIn();
    app_->router().push("/settings/printers");
    testing::pump();
    auto* s = dynamic_cast<PrinterSettingsScreen*>(&screen());
    EXPECT_NE(s, nullptr) << "shown: " << screenName();
    EXPECT_TRUE(waitFor([s] { return !s->loading(); }));
    return *s;
  }
  // Leaves the screen and pushes it again, so what it shows next comes from the store. A failed
  // ASSERT here ends only this helper, not the test that called it.
  void reopen() {
    app_->router().back();
    testing::pump();
    app_->router().push("/settings/printers");
    testing::pump();
    auto* s = dynamic_cast<PrinterSettingsScreen*>(&screen());
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(waitFor([s] { return !s->loading(); }));
  }
  void type(const char* entry, const std::string& text) {
    testing::enterText(screen(), entry, text);
  }
  std::string field(const char* entry) { return findAs<Gtk::Entry>(screen(), entry)->get_text(); }
  // Waits for the exact text and returns false if it never comes, so the caller chooses between
  // EXPECT and ASSERT. Saves, the network test and Clear answer on this upper line, and so does
  // saving an attached device.
  bool upperSays(const std::string& text) {
    return waitFor([&] { return labelText("printer-upper-status") == text; });
  }
  // The line for scans and for test pages sent to an attached device.
  bool lowerSays(const std::string& text) {
    return waitFor([&] { return labelText("printer-lower-status") == text; });
  }
  // Being in the widget tree is not enough: the banner may hold its room while hidden, so it must
  // also be child-visible and mapped.
  bool bannerShown() {
    auto* banner = findByName(screen(), "printer-active-banner");
    return banner != nullptr && banner->get_child_visible() && banner->get_mapped();
  }
  // An absent key gives nullopt, which lets a test tell a removed value from one stored empty.
  std::optional<std::string> stored(const std::string& key) {
    return runUntilDone(store_->read(key));
  }
  std::shared_ptr<PrintService> printService() { return container_.read(printServiceProvider); }

  testing::FakeDeviceTree tree_;
};

// One continuous session whose order matters: each part starts from what the one before it saved,
// and Clear at the end has both a USB printer and a print server to remove.
TEST_F(PrinterSettingsScreenTest, SetsUpEveryKindOfPrinterAndClearsThem) {
  LoopbackPrinter network;
  testing::FakePrintServer printServer;
  open();
  EXPECT_FALSE(bannerShown());
  EXPECT_EQ(field("printer-port"), "9100");

  // A network printer: tested (the page arrives), then saved and in use at once.
  // The result line coming under the buttons, and the port tapped and typed in, move nothing a
  // person presses next ("Test Print" right after typing the port).
  Gtk::Widget& test = *findByName(screen(), "printer-test");
  testing::expectStillAround(test, "an empty address tested",
                             [&test] { testing::pointerTap(test); });
  EXPECT_TRUE(upperSays(PrinterSettingsScreen::kEnterAddress));
  // The spaces around the address must be trimmed: the printed Host line and the saved value below
  // are compared without them.
  type("printer-address", " 127.0.0.1 ");
  // Emptied first, so that the digits typed below become the whole port instead of joining the
  // default 9100.
  type("printer-port", "");
  Gtk::Widget& port = *findByName(screen(), "printer-port");
  testing::expectStillAround(port, "tapped the port", [&port] { testing::pointerTap(port); });
  testing::expectStillAround(port, "typed the port", [&] {
    // These keys go to the window, not to the entry, so they arrive only if the tap above gave the
    // port the focus.
    testing::typeKeys(window_.window(), std::to_string(network.port()));
  });
  EXPECT_EQ(field("printer-port"), std::to_string(network.port()));
  clickOn("printer-test");
  ASSERT_TRUE(upperSays(PrinterSettingsScreen::kTestSent));
  // Waits for closed connections, whose bytes are complete. It must be an ASSERT, since both
  // entries are indexed below.
  ASSERT_TRUE(waitFor([&] { return network.closedConnections().size() == 2; }));
  EXPECT_TRUE(network.closedConnections()[0].empty());  // the reachability probe
  const auto page = testing::printedLines(network.closedConnections()[1]);
  EXPECT_TRUE(contains(page, "Printer Test Page"));
  EXPECT_TRUE(contains(page, "Host: " + network.address()));
  EXPECT_FALSE(printService()->hasPrinter());  // a test saves nothing

  // The first Save: "Active printer: …" comes in room kept for it, and the form stays where it is
  // (a second press on Save lands on Save).
  Gtk::Widget& save = *findByName(screen(), "printer-save");
  // The waits sit inside the action so that the comparison of places also covers the banner's
  // arrival. An ASSERT failing in here leaves only the lambda.
  testing::expectStillAround(save, "the first Save", [&] {
    testing::pointerTap(save);
    ASSERT_TRUE(upperSays("Network printer saved. Receipts and cash drawer will use " +
                          network.address() + "."));
    ASSERT_TRUE(waitFor([&] { return bannerShown(); }));
  });
  EXPECT_EQ(stored("printer_tcp_addr"), network.address());
  EXPECT_EQ(printService()->tcpAddress(), network.address());
  EXPECT_TRUE(bannerShown());
  EXPECT_EQ(labelText("printer-active-text"), "Active printer: " + network.address());
  expectLaidOut("a network printer saved");

  // The print server, saved and then cleared.
  type("print-server-address", printServer.address());
  clickOn("print-server-save");
  ASSERT_TRUE(upperSays("Print server saved \u2014 X/Z reports will print via " +
                        printServer.address() + "."));
  EXPECT_EQ(printService()->spoolarkAddress(), printServer.address());
  EXPECT_EQ(stored("spoolark_addr"), printServer.address());
  // An address of nothing but spaces counts as empty, and saving it removes the stored key.
  type("print-server-address", "  ");
  clickOn("print-server-save");
  ASSERT_TRUE(upperSays(PrinterSettingsScreen::kPrintServerCleared));
  EXPECT_FALSE(printService()->spoolarkAddress().has_value());
  EXPECT_FALSE(stored("spoolark_addr").has_value());

  // Attached printers: a scan of the device tree, a test page, a save.
  clickOn("printer-scan");
  ASSERT_TRUE(lowerSays("2 device(s) found"));
  EXPECT_EQ(labelText("printer-device-name-0"), "TM-T20II");  // the known vendor first
  EXPECT_EQ(labelText("printer-device-ids-0"), "VID: 0x04b8 PID: 0x0202");
  EXPECT_EQ(labelText("printer-device-name-1"), "Kitchen");
  expectLaidOut("two attached printers found");
  clickOn("printer-device-test-0");
  ASSERT_TRUE(lowerSays("Test page sent to TM-T20II"));
  const std::string written = tree_.written("lp0");
  const auto usbPage = testing::printedLines(PrintBytes(written.begin(), written.end()));
  EXPECT_TRUE(contains(usbPage, "USB Printer Test"));
  EXPECT_TRUE(contains(usbPage, "Device: TM-T20II"));

  // Saves the second device, not the one just tested, so a row that acted on the wrong device
  // would show.
  clickOn("printer-device-save-1");
  ASSERT_TRUE(upperSays("USB printer saved: Kitchen. Receipts and cash drawer will use it."));
  EXPECT_EQ(labelText("printer-active-text"), "Active printer: Kitchen (VID 0x1234 PID 0x5678)");
  EXPECT_EQ(printService()->transport(), PrintTransport::usb);
  EXPECT_EQ(printService()->usbDevice()->name, "Kitchen");
  // Decimal of 0x1234: 4096 + 512 + 48 + 4 = 4660.
  EXPECT_EQ(stored("printer_usb_vid"), "4660");
  // Saving a USB printer drops the network address, so the store never names two receipt printers
  // here.
  EXPECT_FALSE(stored("printer_tcp_addr").has_value());

  // Clear: the banner goes, and the cleared printer no longer prints.
  type("print-server-address", printServer.address());
  // The print server was cleared earlier; it is saved again so that Clear has one to remove.
  clickOn("print-server-save");
  ASSERT_TRUE(upperSays("Print server saved \u2014 X/Z reports will print via " +
                        printServer.address() + "."));
  clickOn("printer-clear");
  ASSERT_TRUE(upperSays(PrinterSettingsScreen::kCleared));
  EXPECT_FALSE(bannerShown());
  EXPECT_EQ(field("print-server-address"), "");
  EXPECT_FALSE(printService()->hasPrinter());
  EXPECT_FALSE(printService()->spoolarkAddress().has_value());
  // lp1 is the printer that was saved, so unchanged bytes there show that the receipt went
  // nowhere.
  const auto beforeReceipt = tree_.written("lp1");
  EXPECT_FALSE(runUntilDone(printService()->printReceipt("Harbour Cafe", {}, {}, Transaction{})));
  EXPECT_EQ(tree_.written("lp1"), beforeReceipt);
  // X/Z reports can go through the print server, so this message needs both it and the printer to
  // be gone.
  EXPECT_EQ(runUntilDone(printService()->printShiftReport({{"kind", "x"}})).message,
            PrintService::kNoPrinterMessage);
  for (const char* key : {"printer_tcp_addr", "printer_usb_name", "printer_usb_vid",
                          "printer_usb_pid", "printer_transport", "spoolark_addr"}) {
    EXPECT_FALSE(stored(key).has_value()) << key;
  }
  // Shows that the clearing holds in the store and not just on the screen that did it.
  reopen();
  EXPECT_FALSE(bannerShown());
}

TEST_F(PrinterSettingsScreenTest, ReopeningShowsTheStoredChoice) {
  // The form takes the host before the first colon and the port after it, leaving out ":x", while
  // the banner shows the stored text whole.
  store_->values["printer_tcp_addr"] = "printer.local:9101:x";
  store_->values["spoolark_addr"] = "reports.local";
  open();
  EXPECT_EQ(field("printer-address"), "printer.local");
  EXPECT_EQ(field("printer-port"), "9101");
  EXPECT_EQ(field("print-server-address"), "reports.local");
  EXPECT_EQ(labelText("printer-active-text"), "Active printer: printer.local:9101:x");

  // Replaces the whole map, so the print server goes too. With no port stored, the form falls back
  // to 9100.
  store_->values = {{"printer_tcp_addr", "printer.local"}};
  reopen();
  EXPECT_EQ(field("printer-address"), "printer.local");
  EXPECT_EQ(field("printer-port"), "9100");

  // 1208 is 0x04b8 and 514 is 0x0202. No name is stored, so the banner uses the general "USB
  // Printer".
  store_->values = {{"printer_usb_vid", "1208"}, {"printer_usb_pid", "514"}};
  reopen();
  EXPECT_EQ(field("printer-address"), "");
  EXPECT_EQ(labelText("printer-active-text"), "Active printer: USB Printer (VID 0x04b8 PID 0x0202)");
}

TEST_F(PrinterSettingsScreenTest, FailuresAreNotReportedAsSuccess) {
  open();
  // Nothing listening.
  const int closed = testing::closedPort();
  type("printer-address", "127.0.0.1");
  type("printer-port", std::to_string(closed));
  clickOn("printer-test");
  EXPECT_TRUE(upperSays("Cannot reach printer at 127.0.0.1:" + std::to_string(closed)));

  // Answers the probe, then is gone when the page comes.
  LoopbackPrinter flaky;
  // The one accepted connection is used up by the reachability probe, so the page's own connection
  // fails and gets a different message from an unreachable printer.
  flaky.acceptOnly(1);
  type("printer-port", std::to_string(flaky.port()));
  clickOn("printer-test");
  EXPECT_TRUE(upperSays("Test page could not be sent to " + flaky.address()));

  // A port of letters saves port 9100.
  type("printer-port", "abc");
  clickOn("printer-save");
  EXPECT_TRUE(upperSays(
      "Network printer saved. Receipts and cash drawer will use 127.0.0.1:9100."));
  EXPECT_EQ(stored("printer_tcp_addr"), "127.0.0.1:9100");

  // A device unplugged between the scan and the save is not said to be in use.
  clickOn("printer-scan");
  ASSERT_TRUE(lowerSays("2 device(s) found"));
  // The rows of the last scan stay on the screen, so the save below is pressed for a device whose
  // node is gone.
  std::filesystem::remove(tree_.nodePath("lp0"));
  std::filesystem::remove(tree_.nodePath("lp1"));
  clickOn("printer-device-save-0");
  EXPECT_TRUE(upperSays("USB printer TM-T20II was not found. Connect it and save it again."));
  // The refused USB save leaves the network printer saved above in use.
  EXPECT_EQ(printService()->transport(), PrintTransport::tcp);

  clickOn("printer-scan");
  EXPECT_TRUE(lowerSays(PrinterSettingsScreen::kNoDevices));
  // A scan that finds nothing also takes away the rows of the scan before.
  EXPECT_EQ(findByName(screen(), "printer-device-0"), nullptr);
}

TEST(PrinterSettingsTextTest, StatusTonesLabelsAndPorts) {
  const std::pair<std::string, Tone> upper[] = {
      {"Connected! Test page sent.", Tone::green},
      {"Network printer saved. Receipts and cash drawer will use a:1.", Tone::green},
      {"Connection: OK", Tone::green},
      {"Testing...", Tone::blue},
      {"Cannot reach printer at a:1", Tone::red},
      {"Test page could not be sent to a:1", Tone::red},
      {"USB printer X was not found. Connect it and save it again.", Tone::red},
  };
  for (const auto& [text, tone] : upper) EXPECT_EQ(PrinterSettingsScreen::upperTone(text), tone);
  // In these cases the lower line has no red: a scan error is grey, and so is a test page sent.
  // Green is for devices found.
  const std::pair<std::string, Tone> lower[] = {
      {"2 device(s) found", Tone::green},
      {PrinterSettingsScreen::kNoDevices, Tone::grey},
      {"Scanning...", Tone::blue},
      {"Scan error: Permission denied", Tone::grey},
      {"Test page sent to X", Tone::grey},
  };
  for (const auto& [text, tone] : lower) EXPECT_EQ(PrinterSettingsScreen::lowerTone(text), tone);

  // Without a name the label says "USB Printer", and ids are padded to four lower-case digits:
  // 0x4B8 becomes 0x04b8.
  EXPECT_EQ(PrinterSettingsScreen::usbLabel(std::nullopt, 0x4B8, 0x202),
            "USB Printer (VID 0x04b8 PID 0x0202)");
  EXPECT_EQ(PrinterSettingsScreen::usbLabel("Kitchen", 0x1A86, 0x7523),
            "Kitchen (VID 0x1a86 PID 0x7523)");
  EXPECT_EQ(PrinterSettingsScreen::portOf(" 9101 "), 9101);
  EXPECT_EQ(PrinterSettingsScreen::portOf("abc"), 9100);
  EXPECT_EQ(PrinterSettingsScreen::portOf(""), 9100);
  // The whole text must be a number: "91a" gives the default 9100, not 91.
  EXPECT_EQ(PrinterSettingsScreen::portOf("91a"), 9100);
}

}  // namespace
}  // namespace morvane
