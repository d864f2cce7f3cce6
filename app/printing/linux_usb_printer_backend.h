// Receipt printers as Linux device nodes: USB printer-class nodes ("/dev/usb/lp0", named from the
// kernel's device tree) and USB serial adapters (listed by the serial library).
//
// The backend keeps no state beyond its roots and operations: each discovery looks afresh and
// each send opens and closes the node. Directory walks, kernel file reads and the serial library
// run on a worker; device writes run on one printer thread, so two writes never interleave their
// bytes on a printer and the main loop never waits on a device. A write that the device has not
// taken within its time limit (10 s) fails, so a stuck printer holds later sends only that long.
#ifndef MORVANE_APP_PRINTING_LINUX_USB_PRINTER_BACKEND_H_
#define MORVANE_APP_PRINTING_LINUX_USB_PRINTER_BACKEND_H_

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/printing/device_file.h"
#include "app/printing/serial_port_library.h"
#include "app/printing/usb_printer_backend.h"

namespace morvane {

class LinuxUsbPrinterBackend : public UsbPrinterBackend {
 public:
  // Each may throw; a failure counts as "nothing found" or "not set up".
  using ListSerialPorts = std::function<std::vector<std::string>()>;
  using ReadSerialPort = std::function<std::optional<LinuxSerialPortInfo>(const std::string&)>;
  using SetUpSerialLine = std::function<bool(const std::string&)>;

  struct Options {
    std::string deviceRoot = "/dev";
    std::string classRoot = "/sys/class";
    ListSerialPorts listSerialPorts;  // the serial library's list when empty
    ReadSerialPort readSerialPort;    // the serial library's port facts when empty
    SetUpSerialLine setUpSerialLine;  // termios 9600 8N1 raw when empty
    std::chrono::milliseconds writeLimit = kDeviceWriteLimit;
  };

  // Vendors of receipt printers and of the serial adapters they use; listed first.
  static const std::vector<int>& knownVendorIds();

  LinuxUsbPrinterBackend() : LinuxUsbPrinterBackend(Options{}) {}
  explicit LinuxUsbPrinterBackend(Options options);

  Task<std::vector<UsbPrinterDevice>> discoverPrinters() override;
  Task<bool> sendBytes(UsbPrinterDevice device, PrintBytes bytes) override;

  // The blocking work behind the two; for worker threads only.
  std::vector<UsbPrinterDevice> discoverNow() const;
  bool sendNow(const UsbPrinterDevice& device, const PrintBytes& bytes) const;

 private:
  Options options_;
};

}  // namespace morvane

#endif  // MORVANE_APP_PRINTING_LINUX_USB_PRINTER_BACKEND_H_
