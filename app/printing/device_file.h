// Raw writes to a printer's device node (/dev/usb/lp0, /dev/ttyUSB0). Blocking: call from a
// worker thread, never from the main loop.
#ifndef MORVANE_APP_PRINTING_DEVICE_FILE_H_
#define MORVANE_APP_PRINTING_DEVICE_FILE_H_

#include <chrono>
#include <string>

#include "app/printing/print_bytes.h"

namespace morvane {

// The longest a device send may take, as for a network printer.
inline constexpr std::chrono::milliseconds kDeviceWriteLimit{10'000};

// Opens the existing node for writing, writes every byte, closes it. False when the node cannot
// be opened (missing, no permission, a FIFO nobody reads), a write fails, or the device has not
// taken every byte within `timeLimit` (offline, out of paper, holding its line). Never creates a
// file: a printer that went away must fail the print, not leave a regular file in its place.
bool writeDeviceFile(const std::string& path, const PrintBytes& bytes,
                     std::chrono::milliseconds timeLimit = kDeviceWriteLimit);

// Sets a serial line to 9600 baud, 8 data bits, one stop bit, no parity, raw, no echo, so that
// the bytes reach the printer exactly as built (no LF to CR LF translation). False when the node
// cannot be opened or is not a terminal.
bool setUpSerialLine(const std::string& path);

}  // namespace morvane

#endif  // MORVANE_APP_PRINTING_DEVICE_FILE_H_
