// Finds the receipt printers attached to this machine and writes raw bytes to one of them.
#ifndef MORVANE_APP_PRINTING_USB_PRINTER_BACKEND_H_
#define MORVANE_APP_PRINTING_USB_PRINTER_BACKEND_H_

#include <memory>
#include <vector>

#include "app/core/task.h"
#include "app/printing/print_bytes.h"
#include "app/printing/usb_printer_device.h"

namespace morvane {

class UsbPrinterBackend {
 public:
  virtual ~UsbPrinterBackend() = default;
  // Every attached printer, best candidates first; empty when none is found.
  virtual Task<std::vector<UsbPrinterDevice>> discoverPrinters() = 0;
  // True when every byte reached the device.
  virtual Task<bool> sendBytes(UsbPrinterDevice device, PrintBytes bytes) = 0;
};

// The one backend of this platform: Linux device nodes (LinuxUsbPrinterBackend) with the real
// roots and the serial library.
std::unique_ptr<UsbPrinterBackend> selectUsbBackend();

}  // namespace morvane

#endif  // MORVANE_APP_PRINTING_USB_PRINTER_BACKEND_H_
