// A network receipt printer reached by raw TCP ("host" or "host:port", port 9100 by default).
// Each send opens its own connection and closes it; nothing is kept between sends. Sends to the
// same host and port run one after another, never side by side.
#ifndef MORVANE_APP_PRINTING_TCP_PRINTER_H_
#define MORVANE_APP_PRINTING_TCP_PRINTER_H_

#include <string>

#include "app/core/task.h"
#include "app/printing/print_bytes.h"

namespace morvane {

class TcpPrinter {
 public:
  static constexpr unsigned kSendTimeoutSeconds = 10;
  static constexpr unsigned kProbeTimeoutSeconds = 3;

  explicit TcpPrinter(std::string address) : address_(std::move(address)) {}

  // Waits for the sends to the same printer queued before it, then connects within 10 s, writes
  // every byte, closes. False on any failure: a refused or timed-out connection, a write that
  // fails or makes no progress for 10 s, a port outside 1 to 65535.
  Task<bool> send(PrintBytes bytes);
  // Whether a connection opens within 3 s; it is closed at once and nothing is sent.
  Task<bool> isConnected();

  const std::string& address() const { return address_; }

 private:
  std::string address_;
};

}  // namespace morvane

#endif  // MORVANE_APP_PRINTING_TCP_PRINTER_H_
