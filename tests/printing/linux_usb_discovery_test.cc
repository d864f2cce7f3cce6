// Discovery over a fake /dev and /sys/class tree and fake serial-library answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/event_loop.h"
#include "app/printing/linux_usb_printer_backend.h"
#include "tests/support/printing_doubles.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

using FakeSystem = testing::FakeDeviceTree;
using testing::writeFile;

std::vector<std::string> noPorts() { return {}; }
std::optional<LinuxSerialPortInfo> noInfo(const std::string&) { return std::nullopt; }

// A flat copy of a discovered device with its handle as text, so that a whole result list, order
// included, can be compared in one expectation.
struct Seen {
  std::string name;
  int vendorId;
  int productId;
  std::string handle;
  bool operator==(const Seen&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; the ids
// appear in hex, as they are written in the expectations.
void PrintTo(const Seen& s, std::ostream* os) {
  *os << "{" << s.name << ", " << std::hex << s.vendorId << ":" << s.productId << ", " << s.handle
      << "}";
}

std::vector<Seen> seen(const std::vector<UsbPrinterDevice>& devices) {
  std::vector<Seen> out;
  for (const auto& d : devices)
    out.push_back({d.name, d.vendorId, d.productId, d.handle.toString()});
  return out;
}

TEST(LinuxUsbDiscoveryTest, PrinterClassNodesAreNamedFromTheKernelTree) {
  FakeSystem system;
  const fs::path hub = system.sys() / "devices" / "pci0000:00" / "usb1";
  // lp0: ids on the interface directory (the node's parent), no "product" file there.
  const fs::path device0 = hub / "1-1";
  system.node("lp0", device0 / "1-1:1.0");
  // The PRODUCT fields are hexadecimal without leading zeros: 4b8/202/100 must be read as vendor
  // 0x04B8 and product 0x0202. The third field does not show up in the result.
  writeFile(device0 / "1-1:1.0" / "uevent", "DEVTYPE=usb_interface\nPRODUCT=4b8/202/100\n");
  writeFile(device0 / "product", "TM-T20II\n");  // one level further up: not used
  // lp1: ids and a product name in the same directory.
  const fs::path device1 = hub / "1-2";
  system.node("lp1", device1 / "1-2:1.0");
  writeFile(device1 / "1-2:1.0" / "uevent", "PRODUCT=1234/5678/1\n");
  // The blanks and the line end around the name must be trimmed, as the expected "Kitchen Printer"
  // shows.
  writeFile(device1 / "1-2:1.0" / "product", "  Kitchen Printer \n");
  // lp12: the only PRODUCT line is seven directories up, out of reach.
  const fs::path deep = system.sys() / "a" / "b" / "c" / "d" / "e" / "f";
  writeFile(system.sys() / "uevent", "PRODUCT=dd4/1/0\n");
  system.node("lp12", deep);
  // Names that are not printer nodes.
  for (const char* other : {"lp", "lp0a", "xlp1", "hiddev0"}) {
    writeFile(system.dev() / "usb" / other, "");
  }

  auto backend = system.backend(noPorts, noInfo);
  EXPECT_EQ(
      seen(runUntilDone(backend.discoverPrinters())),
      (std::vector<Seen>{
          // Known vendor first; then the unknown ones by name.
          {"USB Printer (lp0)", 0x04B8, 0x0202,
           "LinuxUsbHandle(LinuxUsbDeviceKind.usblp " + (system.dev() / "usb/lp0").string() + ")"},
          {"Kitchen Printer", 0x1234, 0x5678,
           "LinuxUsbHandle(LinuxUsbDeviceKind.usblp " + (system.dev() / "usb/lp1").string() + ")"},
          {"USB Printer (lp12)", 0, 0,
           "LinuxUsbHandle(LinuxUsbDeviceKind.usblp " + (system.dev() / "usb/lp12").string() + ")"},
      }));
}

TEST(LinuxUsbDiscoveryTest, UnreadableOrMissingClassEntriesFallBackToTheNodeName) {
  FakeSystem system;
  // The node must still be listed, under its own name and with zero ids, because a printer can be
  // written to without being identified.
  writeFile(system.dev() / "usb" / "lp3", "");  // no class entry at all
  // A uevent that is not UTF-8 on the node itself: its parent still answers.
  const fs::path device = system.sys() / "devices" / "usb2" / "2-1";
  system.node("lp4", device);
  // Unreadable text at one level must not end the climb through the parents. The next uevent,
  // 519/2013/0, supplies vendor 0x0519 and product 0x2013.
  writeFile(device / "usbmisc" / "lp4" / "uevent", "PRODUCT=\xff\xfe/1\n");
  writeFile(device / "uevent", "PRODUCT=519/2013/0\n");
  writeFile(device / "product", "Star TSP100");

  auto backend = system.backend(noPorts, noInfo);
  const auto found = seen(runUntilDone(backend.discoverPrinters()));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "Star TSP100");
  EXPECT_EQ(found[0].vendorId, 0x0519);
  EXPECT_EQ(found[0].productId, 0x2013);
  EXPECT_EQ(found[1].name, "USB Printer (lp3)");
  EXPECT_EQ(found[1].vendorId, 0);
}

TEST(LinuxUsbDiscoveryTest, SerialAdaptersAreNamedAndSortedWithThePrinterNodes) {
  FakeSystem system;
  const fs::path device = system.sys() / "devices" / "usb1" / "1-3";
  system.node("lp0", device);
  writeFile(device / "uevent", "PRODUCT=abcd/1/0\n");
  writeFile(device / "product", "Aardvark Printer");  // unknown vendor, sorts first by name

  std::map<std::string, LinuxSerialPortInfo> ports;
  // The last three fields are possible names, tried from left to right. ttyUSB0 has no first one
  // and takes "USB2.0-Serial", ttyUSB1 takes its first and ignores the rest, ttyACM0 falls through
  // to "Maker", and ttyUSB9 has none and is called after its node.
  ports["/dev/ttyUSB0"] = {
      LinuxSerialPortInfo::kTransportUsb, 0x1A86, 0x7523, std::nullopt, "USB2.0-Serial", "QinHeng"};
  ports["/dev/ttyUSB1"] = {
      LinuxSerialPortInfo::kTransportUsb, 0x0403, 0x6001, "FT232R USB UART", "ignored", "ignored"};
  ports["/dev/ttyACM0"] = {LinuxSerialPortInfo::kTransportUsb,
                           std::nullopt,
                           std::nullopt,
                           std::nullopt,
                           std::nullopt,
                           "Maker"};
  ports["/dev/ttyUSB9"] = {
      LinuxSerialPortInfo::kTransportUsb, 0x9999, 1, std::nullopt, std::nullopt, std::nullopt};
  // The transport decides whether a port is offered at all: this one and the next are not USB and
  // must be missing from the result, even though rfcomm0 has the same vendor id as the adapter on
  // ttyUSB1.
  ports["/dev/ttyS0"] = {0, std::nullopt, std::nullopt, std::nullopt, "Native", std::nullopt};
  ports["/dev/rfcomm0"] = {2, 0x0403, 1, "Bluetooth", std::nullopt, std::nullopt};
  auto list = [&ports] {
    // This port is listed first but throws when it is read, like an adapter pulled out between the
    // two steps. The ports after it must still be found, so the error may cost no more than its
    // own entry.
    std::vector<std::string> names{"/dev/ttyGONE"};
    for (const auto& [name, info] : ports) names.push_back(name);
    return names;
  };
  auto read = [&ports](const std::string& name) -> std::optional<LinuxSerialPortInfo> {
    if (name == "/dev/ttyGONE") throw std::runtime_error("port vanished");
    return ports.at(name);
  };

  auto backend = system.backend(list, read);
  const auto found = seen(runUntilDone(backend.discoverPrinters()));
  // Known vendors lead, here 0x0403 and 0x1A86, sorted by name. The unknown ones follow, also by
  // name, with printer nodes and serial adapters mixed: "Aardvark Printer" from lp0 stands before
  // "Maker" from ttyACM0.
  EXPECT_EQ(
      found,
      (std::vector<Seen>{
          {"FT232R USB UART", 0x0403, 0x6001,
           "LinuxUsbHandle(LinuxUsbDeviceKind.tty /dev/ttyUSB1)"},
          {"USB2.0-Serial", 0x1A86, 0x7523, "LinuxUsbHandle(LinuxUsbDeviceKind.tty /dev/ttyUSB0)"},
          {"Aardvark Printer", 0xABCD, 1,
           "LinuxUsbHandle(LinuxUsbDeviceKind.usblp " + (system.dev() / "usb/lp0").string() + ")"},
          {"Maker", 0, 0, "LinuxUsbHandle(LinuxUsbDeviceKind.tty /dev/ttyACM0)"},
          {"ttyUSB9", 0x9999, 1, "LinuxUsbHandle(LinuxUsbDeviceKind.tty /dev/ttyUSB9)"},
      }));
}

TEST(LinuxUsbDiscoveryTest, NothingToFindIsAnEmptyList) {
  testing::TempDir empty;
  LinuxUsbPrinterBackend::Options options;
  options.deviceRoot = empty.path() + "/dev";  // no "usb" directory
  options.classRoot = empty.path() + "/sys/class";
  // Both sources fail here, the missing directory and the throwing port list. Discovery has to
  // turn that into an empty list and let no exception reach the caller.
  options.listSerialPorts = []() -> std::vector<std::string> {
    throw std::runtime_error("The serial-port library could not be loaded");
  };
  LinuxUsbPrinterBackend backend(options);
  EXPECT_TRUE(runUntilDone(backend.discoverPrinters()).empty());
}

TEST(LinuxUsbHandleTest, EqualityHashAndText) {
  const LinuxUsbHandle a{"/dev/usb/lp0", LinuxUsbDeviceKind::usblp};
  // The same path with another kind is a different handle, because the kind decides how the node
  // is written. Equality, hash and text must therefore all take it into account.
  const LinuxUsbHandle b{"/dev/usb/lp0", LinuxUsbDeviceKind::tty};
  EXPECT_EQ(a, (LinuxUsbHandle{"/dev/usb/lp0", LinuxUsbDeviceKind::usblp}));
  EXPECT_NE(a, b);
  EXPECT_NE(std::hash<LinuxUsbHandle>()(a), std::hash<LinuxUsbHandle>()(b));
  EXPECT_EQ(b.toString(), "LinuxUsbHandle(LinuxUsbDeviceKind.tty /dev/usb/lp0)");
}

}  // namespace
}  // namespace morvane
