// "host" or "host:port" of a network printer or of the print server.
#ifndef MORVANE_APP_PRINTING_PRINTER_ADDRESS_H_
#define MORVANE_APP_PRINTING_PRINTER_ADDRESS_H_

#include <string>
#include <string_view>

namespace morvane {

struct PrinterAddress {
  static constexpr int kDefaultPort = 9100;

  std::string host;
  // As written; may lie outside 1 to 65535, which `validPort` tells.
  long long port = kDefaultPort;

  bool validPort() const { return port >= 1 && port <= 65535; }

  // The text is split at every ":"; the host is the first piece and the port the second, read as
  // a decimal number (9100 when it is not one, or when there is no ":").
  static PrinterAddress parse(std::string_view address);
};

}  // namespace morvane

#endif  // MORVANE_APP_PRINTING_PRINTER_ADDRESS_H_
