// Stand-ins for printers and their surroundings, shared by the printing, screen and benchmark
// programs: readable byte comparisons, golden files, a loopback network printer, a print server,
// a temporary device tree, an in-memory attached-printer backend.
#ifndef MORVANE_TESTS_SUPPORT_PRINTING_DOUBLES_H_
#define MORVANE_TESTS_SUPPORT_PRINTING_DOUBLES_H_

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/printing/linux_usb_printer_backend.h"
#include "app/printing/print_bytes.h"
#include "app/printing/usb_printer_backend.h"
#include "tests/support/temp_dir.h"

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
  // Stops listening once `connections` have been accepted: later connections are refused (a
  // printer that answered a probe and then went away).
  void acceptOnly(int connections);

  struct State;

 private:
  std::shared_ptr<State> state_;
  GSocketService* service_ = nullptr;
  int port_ = 0;
};

// A loopback port with nothing listening on it.
int closedPort();

// A print server on loopback that answers every job with a set status and body.
class FakePrintServer {
 public:
  FakePrintServer();
  ~FakePrintServer();
  FakePrintServer(const FakePrintServer&) = delete;
  FakePrintServer& operator=(const FakePrintServer&) = delete;

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  int status = 201;
  std::string body;
  struct Received {
    std::string method, path, contentType, body;
  };
  std::vector<Received> received;

 private:
  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                     gpointer data);

  SoupServer* server_;
  int port_ = 0;
};

// A temporary "/dev" and "/sys/class" in the shape of the real ones: "/sys/class/usbmisc/lpN" is
// a link into the device directory of the printer interface. The nodes are regular files, so
// what a send writes can be read back.
class FakeDeviceTree {
 public:
  FakeDeviceTree();

  std::filesystem::path root() const { return tmp_.path(); }
  std::filesystem::path dev() const { return root() / "dev"; }
  std::filesystem::path sys() const { return root() / "sys"; }
  std::filesystem::path classDir() const { return sys() / "class" / "usbmisc"; }
  std::filesystem::path nodePath(const std::string& name) const { return dev() / "usb" / name; }

  // Creates "/dev/usb/<name>" and its class link to "<deviceDir>/usbmisc/<name>".
  void node(const std::string& name, const std::filesystem::path& deviceDir);
  // A printer node whose interface directory names its ids and product.
  void printer(const std::string& name, int vendorId, int productId, const std::string& product);
  // What was written to the node.
  std::string written(const std::string& name) const;

  // Over this tree, with the given serial answers (none when empty).
  LinuxUsbPrinterBackend::Options options(LinuxUsbPrinterBackend::ListSerialPorts list = {},
                                          LinuxUsbPrinterBackend::ReadSerialPort read = {}) const;
  LinuxUsbPrinterBackend backend(LinuxUsbPrinterBackend::ListSerialPorts list = {},
                                 LinuxUsbPrinterBackend::ReadSerialPort read = {}) const {
    return LinuxUsbPrinterBackend(options(std::move(list), std::move(read)));
  }

 private:
  TempDir tmp_;
};

void writeFile(const std::filesystem::path& path, const std::string& content);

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

#endif  // MORVANE_TESTS_SUPPORT_PRINTING_DOUBLES_H_
