/*
 * Stores the printer choice as separate text entries in the key store and later turns them back
 * into calls on a PrintService. Saving one kind of printer deletes the entries of the other,
 * because applyTo looks at the network address first and at the USB ids only when there is none.
 * The print-server entry is handled apart from the printer entries, so either can change without
 * the other.
 */
#include "app/printing/printer_config.h"

#include <charconv>
#include <exception>

#include "app/core/error_text.h"
#include "app/core/log.h"

namespace morvane {

namespace {

// The whole text must be a number that fits an int: "1208" and "+1208" give 1208, while "12a",
// "+", " 12" and an overflowing value give none. The plus is skipped by hand because from_chars
// does not accept one.
std::optional<int> decimal(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  const char* begin = text->data();
  const char* end = begin + text->size();
  if (*begin == '+') ++begin;
  int value = 0;
  auto [stop, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || stop != end || begin == end) return std::nullopt;
  return value;
}

}  // namespace

PrinterConfig::PrinterConfig(std::shared_ptr<SecureStore> store,
                             std::shared_ptr<UsbPrinterService> usbService)
    : store_(std::move(store)), usbService_(std::move(usbService)) {}

Task<PrinterConfigSnapshot> PrinterConfig::load() {
  PrinterConfigSnapshot snapshot;
  snapshot.tcpAddress = co_await store_->read(kTcpAddressKey);
  snapshot.usbName = co_await store_->read(kUsbNameKey);
  const std::optional<std::string> vendorId = co_await store_->read(kUsbVendorIdKey);
  snapshot.usbVendorId = decimal(vendorId);
  const std::optional<std::string> productId = co_await store_->read(kUsbProductIdKey);
  snapshot.usbProductId = decimal(productId);
  snapshot.spoolarkAddress = co_await store_->read(kSpoolarkAddressKey);
  co_return snapshot;
}

// The new address is written before the USB entries are deleted. Should a delete fail, the address
// still wins in applyTo.
Task<void> PrinterConfig::saveTcp(std::string address) {
  co_await store_->write(kTransportKey, std::string("tcp"));
  co_await store_->write(kTcpAddressKey, std::move(address));
  co_await store_->remove(kUsbNameKey);
  co_await store_->remove(kUsbVendorIdKey);
  co_await store_->remove(kUsbProductIdKey);
}

Task<void> PrinterConfig::saveUsb(UsbPrinterDevice device) {
  co_await store_->write(kTransportKey, std::string("usb"));
  co_await store_->write(kUsbNameKey, device.name);
  co_await store_->write(kUsbVendorIdKey, std::to_string(device.vendorId));
  co_await store_->write(kUsbProductIdKey, std::to_string(device.productId));
  // Deleted last: as long as an address is stored, applyTo picks the network printer over the ids
  // written above.
  co_await store_->remove(kTcpAddressKey);
}

Task<void> PrinterConfig::savePrintServer(std::string address) {
  co_await store_->write(kSpoolarkAddressKey, std::move(address));
}

Task<void> PrinterConfig::clearPrintServer() { co_await store_->remove(kSpoolarkAddressKey); }

Task<void> PrinterConfig::clear() {
  co_await store_->remove(kTransportKey);
  co_await store_->remove(kTcpAddressKey);
  co_await store_->remove(kUsbNameKey);
  co_await store_->remove(kUsbVendorIdKey);
  co_await store_->remove(kUsbProductIdKey);
}

Task<AppliedPrinter> PrinterConfig::applyTo(std::shared_ptr<PrintService> printService) {
  const PrinterConfigSnapshot stored = co_await load();
  // Done before any of the early returns, so the print server is applied even when no printer is
  // stored or found.
  printService->configureSpoolark(stored.spoolarkAddress);
  if (stored.hasTcp()) {
    printService->configurePrinter(*stored.tcpAddress);
    co_return AppliedPrinter::network;
  }
  // Both ids are needed; one without the other counts as no stored printer.
  if (!stored.usbVendorId || !stored.usbProductId) co_return AppliedPrinter::nothing;

  std::optional<UsbPrinterDevice> chosen;
  // Only the discovery is guarded; an error from load has already gone to the caller.
  std::exception_ptr failure;
  try {
    std::vector<UsbPrinterDevice> devices = co_await usbService_->discoverPrinters();
    for (const auto& device : devices) {
      if (device.vendorId == *stored.usbVendorId && device.productId == *stored.usbProductId) {
        // A copy, since the list ends with the try block. Of two attached devices with the same
        // ids, the first one discovered is taken.
        chosen = device;
        break;
      }
    }
    // The stored printer may have been swapped for another model: the first one found serves.
    if (!chosen && !devices.empty()) chosen = devices.front();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The terminal still starts; the operator sees "no printer" when printing.
    logf("PRINTER", "the stored USB printer could not be looked for: {}", errorText(failure));
    co_return AppliedPrinter::usbNotFound;
  }
  if (!chosen) co_return AppliedPrinter::usbNotFound;
  printService->configureUsbPrinter(std::move(*chosen));
  co_return AppliedPrinter::usb;
}

}  // namespace morvane
