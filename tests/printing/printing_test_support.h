// Shared pieces of the printing tests: readable byte comparisons, golden files, a loopback
// network printer, an in-memory attached-printer backend.
#ifndef MORVANE_TESTS_PRINTING_PRINTING_TEST_SUPPORT_H_
#define MORVANE_TESTS_PRINTING_PRINTING_TEST_SUPPORT_H_

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/printing/print_bytes.h"
#include "app/printing/usb_printer_backend.h"

namespace morvane::testing {

// Offset, 16 bytes in hex, and their printable characters, one line per 16 bytes: two dumps
// compared with EXPECT_EQ show a line diff of where the streams part.
std::string hexDump(const PrintBytes& bytes);

// The bytes of a golden file under tests/printing/golden: hex pairs separated by blanks, "NN*k"
// for k copies of one byte, "#" comments to the end of the line.
PrintBytes loadGolden(const std::string& name);

// The bytes of plain text, one per character.
PrintBytes bytesOf(const std::string& text);
PrintBytes concat(std::initializer_list<PrintBytes> parts);

// A raw TCP listener on 127.0.0.1 that reads every connection to its end and never answers.
class LoopbackPrinter {
 public:
  LoopbackPrinter();
  ~LoopbackPrinter();
  LoopbackPrinter(const LoopbackPrinter&) = delete;
  LoopbackPrinter& operator=(const LoopbackPrinter&) = delete;

  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // The bytes of each connection the peer has closed, in order of closing.
  const std::vector<PrintBytes>& closedConnections() const;
  int accepted() const;
  std::size_t bytesReceived() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  GSocketService* service_ = nullptr;
  int port_ = 0;
};

// A loopback port with nothing listening on it.
int closedPort();

// Attached printers held in memory; records what it was asked to send.
class FakeUsbBackend : public UsbPrinterBackend {
 public:
  struct Shared {
    std::vector<UsbPrinterDevice> devices;
    std::optional<std::string> discoveryError;
    bool sendResult = true;
    int discoveries = 0;
    std::vector<std::pair<UsbPrinterDevice, PrintBytes>> sent;
  };

  explicit FakeUsbBackend(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  Task<std::vector<UsbPrinterDevice>> discoverPrinters() override;
  Task<bool> sendBytes(UsbPrinterDevice device, PrintBytes bytes) override;

 private:
  std::shared_ptr<Shared> shared_;
};

UsbPrinterDevice usbDevice(std::string name, int vendorId, int productId,
                           std::string path = "/dev/usb/lp0");

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_PRINTING_PRINTING_TEST_SUPPORT_H_
