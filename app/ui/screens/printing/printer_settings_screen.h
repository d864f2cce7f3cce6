// Route "/settings/printers": the operator chooses the receipt printer (a network printer by
// address, or a USB or serial printer from a scan) and, separately, an optional print server for
// X/Z shift reports; tests printers with a short page; stores the choice (PrinterConfig) and
// applies it at once to the running PrintService.
#ifndef MORVANE_APP_UI_SCREENS_PRINTING_PRINTER_SETTINGS_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_PRINTING_PRINTER_SETTINGS_SCREEN_H_

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/task.h"
#include "app/printing/print_bytes.h"
#include "app/printing/usb_printer_device.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/top_bar.h"
#include "app/ui/widgets/printing/printer_settings_parts.h"

namespace morvane {

class PrintService;
class PrinterConfig;
class UsbPrinterService;

class PrinterSettingsScreen : public Gtk::Box {
 public:
  static constexpr const char* kEnterAddress = "Please enter a printer IP address";
  static constexpr const char* kTesting = "Testing...";
  static constexpr const char* kTestSent = "Connected! Test page sent.";
  static constexpr const char* kCleared = "Printer configuration cleared.";
  static constexpr const char* kPrintServerCleared =
      "Print server cleared \u2014 reports print from this tablet.";
  static constexpr const char* kScanning = "Scanning...";
  static constexpr const char* kNoDevices =
      "No USB devices found. On Linux, check udev permissions \u2014 see README (\"Linux USB "
      "printers\").";

  enum class Tone { green, blue, red, grey };
  // The network and print-server line: green for "OK", "Connected" or "saved", blue for
  // "Testing", red otherwise.
  static Tone upperTone(const std::string& status);
  // The USB line: green for "found" without "No", blue for "Scan" without "error", grey otherwise.
  static Tone lowerTone(const std::string& status);
  // "<name> (VID 0x04b8 PID 0x0202)"; "USB Printer" for a device stored without a name.
  static std::string usbLabel(const std::optional<std::string>& name, int vendorId, int productId);
  // The port field as a number: 9100 unless it is a decimal integer.
  static long long portOf(const std::string& text);

  static PrintBytes networkTestPage(const std::string& hostAndPort);
  static PrintBytes usbTestPage(const std::string& deviceName);

  explicit PrinterSettingsScreen(ScreenContext context);

  // What the screen shows (tests).
  bool loading() const { return loading_; }
  bool scanning() const { return scanning_; }
  const std::string& upperStatus() const { return upperStatus_; }
  const std::string& lowerStatus() const { return lowerStatus_; }

 private:
  void packLoading();
  void showLoaded();
  void setUpperStatus(std::string text);
  void setLowerStatus(std::string text);
  void refreshBanner();
  void refreshScan();

  static Task<void> load(PrinterSettingsScreen* self, AliveGuard guard);
  static Task<void> testNetwork(PrinterSettingsScreen* self, AliveGuard guard);
  static Task<void> saveNetwork(PrinterSettingsScreen* self, AliveGuard guard);
  static Task<void> savePrintServer(PrinterSettingsScreen* self, AliveGuard guard);
  static Task<void> scan(PrinterSettingsScreen* self, AliveGuard guard);
  static Task<void> testDevice(PrinterSettingsScreen* self, AliveGuard guard,
                               UsbPrinterDevice device);
  static Task<void> saveDevice(PrinterSettingsScreen* self, AliveGuard guard,
                               UsbPrinterDevice device);
  static Task<void> clearAll(PrinterSettingsScreen* self, AliveGuard guard);

  AliveGuard guard_;
  std::shared_ptr<PrinterConfig> config_;
  std::shared_ptr<PrintService> printService_;
  std::shared_ptr<UsbPrinterService> usbService_;  // this screen's own: scans and USB test pages

  bool loading_ = true;
  bool scanning_ = false;
  std::optional<std::string> savedNetwork_;
  std::optional<std::string> savedUsbLabel_;
  std::string upperStatus_;
  std::string lowerStatus_;
  std::vector<UsbPrinterDevice> devices_;

  TopBar topBar_;
  Gtk::Stack stack_;
  Gtk::Spinner loadingSpinner_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box list_;
  ActivePrinterBanner banner_;
  NetworkPrinterSection network_;
  PrintServerSection printServer_;
  UsbPrintersSection usb_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_PRINTING_PRINTER_SETTINGS_SCREEN_H_
