// Raw writes to a printer's device node (/dev/usb/lp0, /dev/ttyUSB0). Blocking: call from a
// worker thread, never from the main loop.
#ifndef MORVANE_APP_PRINTING_DEVICE_FILE_H_
#define MORVANE_APP_PRINTING_DEVICE_FILE_H_

#include <string>

#include "app/printing/print_bytes.h"

namespace morvane {

// Opens the existing node for writing, writes every byte, closes it. False when the node cannot
// be opened (missing, no permission, a FIFO nobody reads) or a write fails. Never creates a file:
// a printer that went away must fail the print, not leave a regular file in its place.
bool writeDeviceFile(const std::string& path, const PrintBytes& bytes);

// Sets a serial line to 9600 baud, 8 data bits, one stop bit, no parity, raw, no echo, so that
// the bytes reach the printer exactly as built (no LF to CR LF translation). False when the node
// cannot be opened or is not a terminal.
bool setUpSerialLine(const std::string& path);

}  // namespace morvane

#endif  // MORVANE_APP_PRINTING_DEVICE_FILE_H_
