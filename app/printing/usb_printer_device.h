// A receipt printer attached to this machine: a USB printer-class node or a USB serial adapter.
#ifndef MORVANE_APP_PRINTING_USB_PRINTER_DEVICE_H_
#define MORVANE_APP_PRINTING_USB_PRINTER_DEVICE_H_

#include <cstddef>
#include <functional>
#include <string>

namespace morvane {

// `tty` needs its serial line set up before writing; `usblp` is written as it is.
enum class LinuxUsbDeviceKind { tty, usblp };

struct LinuxUsbHandle {
  std::string path;  // the device node
  LinuxUsbDeviceKind kind = LinuxUsbDeviceKind::usblp;

  bool operator==(const LinuxUsbHandle&) const = default;
  // "LinuxUsbHandle(LinuxUsbDeviceKind.usblp /dev/usb/lp0)"
  std::string toString() const;
};

// Devices have no equality of their own: a stored choice finds its device again by the ids.
struct UsbPrinterDevice {
  std::string name;   // shown to the operator
  int vendorId = 0;   // 0 when the device does not report it
  int productId = 0;  // 0 when the device does not report it
  LinuxUsbHandle handle;
};

}  // namespace morvane

template <>
struct std::hash<morvane::LinuxUsbHandle> {
  std::size_t operator()(const morvane::LinuxUsbHandle& handle) const noexcept {
    const std::size_t path = std::hash<std::string>()(handle.path);
    const std::size_t kind = static_cast<std::size_t>(handle.kind);
    return path ^ (kind + 0x9e3779b97f4a7c15ULL + (path << 6) + (path >> 2));
  }
};

#endif  // MORVANE_APP_PRINTING_USB_PRINTER_DEVICE_H_
