// The attached-printer service: one backend, its discovery and its sends.
#ifndef MORVANE_APP_PRINTING_USB_PRINTER_SERVICE_H_
#define MORVANE_APP_PRINTING_USB_PRINTER_SERVICE_H_

#include <memory>
#include <vector>

#include "app/printing/usb_printer_backend.h"

namespace morvane {

// Passes discovery and sends straight to the one backend it owns, adding no queue, cache or retry
// of its own. The backend is fixed at construction and used without a null check, so the
// constructor must receive one.
class UsbPrinterService {
 public:
  explicit UsbPrinterService(std::unique_ptr<UsbPrinterBackend> backend)
      : backend_(std::move(backend)) {}

  Task<std::vector<UsbPrinterDevice>> discoverPrinters() { return backend_->discoverPrinters(); }
  Task<bool> sendBytes(UsbPrinterDevice device, PrintBytes bytes) {
    return backend_->sendBytes(std::move(device), std::move(bytes));
  }

 private:
  std::unique_ptr<UsbPrinterBackend> backend_;
};

}  // namespace morvane

#endif  // MORVANE_APP_PRINTING_USB_PRINTER_SERVICE_H_
