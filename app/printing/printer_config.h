// The printer choice kept in the secure key store across restarts, and its application to the
// running PrintService (at start-up, and whenever the settings screen saves a printer).
//
// Attached printers are stored by their USB vendor and product ids rather than by device path,
// and found again by a fresh discovery each time the choice is applied.
#ifndef MORVANE_APP_PRINTING_PRINTER_CONFIG_H_
#define MORVANE_APP_PRINTING_PRINTER_CONFIG_H_

#include <memory>
#include <optional>
#include <string>

#include "app/core/secure_store.h"
#include "app/core/task.h"
#include "app/printing/print_service.h"
#include "app/printing/usb_printer_service.h"

namespace morvane {

struct PrinterConfigSnapshot {
  std::optional<std::string> tcpAddress;
  std::optional<std::string> usbName;
  std::optional<int> usbVendorId;   // absent when missing or not a decimal number
  std::optional<int> usbProductId;  // absent when missing or not a decimal number
  std::optional<std::string> spoolarkAddress;

  bool hasTcp() const { return tcpAddress.has_value() && !tcpAddress->empty(); }
};

// What PrinterConfig::applyTo gave the print service.
enum class AppliedPrinter {
  nothing,        // no printer stored (or its ids unreadable): the service's printer is unchanged
  network,        // the stored network printer
  usb,            // an attached device, found again by the stored ids
  usbNotFound,    // USB ids stored, but no attached device was found: unchanged
};

class PrinterConfig {
 public:
  static constexpr const char* kTcpAddressKey = "printer_tcp_addr";
  static constexpr const char* kUsbNameKey = "printer_usb_name";
  static constexpr const char* kUsbVendorIdKey = "printer_usb_vid";
  static constexpr const char* kUsbProductIdKey = "printer_usb_pid";
  static constexpr const char* kSpoolarkAddressKey = "spoolark_addr";
  // Written and deleted with the printer, never read back.
  static constexpr const char* kTransportKey = "printer_transport";

  // `usbService` is this object's own, used only to find the stored device again.
  PrinterConfig(std::shared_ptr<SecureStore> store, std::shared_ptr<UsbPrinterService> usbService);

  // Every call below lets key-store errors through. The writes and deletes of one call run one
  // after another; none is undone when a later one fails.
  Task<PrinterConfigSnapshot> load();
  // Forgets the USB printer.
  Task<void> saveTcp(std::string address);
  // Forgets the network printer.
  Task<void> saveUsb(UsbPrinterDevice device);
  Task<void> savePrintServer(std::string address);
  Task<void> clearPrintServer();
  // Forgets the printer; the print server stays.
  Task<void> clear();

  // Applies the stored choice: the print server (none clears it); then the network printer when
  // an address is stored; else, when USB ids are stored, the discovered device with both ids
  // equal, or the first one discovered when none matches. A failed or empty discovery configures
  // nothing. Never removes a printer the service already has.
  Task<AppliedPrinter> applyTo(std::shared_ptr<PrintService> printService);

 private:
  std::shared_ptr<SecureStore> store_;
  std::shared_ptr<UsbPrinterService> usbService_;
};

}  // namespace morvane

#endif  // MORVANE_APP_PRINTING_PRINTER_CONFIG_H_
