/*
 * Builds the text form of a Linux device handle from its kind and node path.
 */
#include "app/printing/usb_printer_device.h"

namespace morvane {

std::string LinuxUsbHandle::toString() const {
  const char* kindName = kind == LinuxUsbDeviceKind::tty ? "tty" : "usblp";
  return std::string("LinuxUsbHandle(LinuxUsbDeviceKind.") + kindName + " " + path + ")";
}

}  // namespace morvane
