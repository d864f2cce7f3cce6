/*
 * Finds receipt printers attached over USB and writes print bytes to them. Discovery joins two
 * sources, the lp nodes whose ids are looked up in sysfs and the USB ports reported by the serial
 * callbacks, and sorts the result with known vendors first. Each device found carries a handle
 * with its path and kind, and a later send uses the kind to decide whether the line must be set up
 * before writing. Discovery runs as background work and sends run on one shared printer executor,
 * so the awaiting coroutine does no blocking file access itself.
 */
#include "app/printing/linux_usb_printer_backend.h"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "app/core/event_loop.h"
#include "app/utils/text.h"

namespace morvane {

namespace fs = std::filesystem;

namespace {

// At most this many directories, from the node's own upwards, are searched for its USB ids.
constexpr int kSysfsDepth = 6;

// Filled only from a uevent with a PRODUCT line; the name stays empty when the product file is
// missing or blank.
struct SysfsUsbInfo {
  int vendorId = 0;
  int productId = 0;
  std::optional<std::string> productName;
};

// Lives as long as the process, like the shared worker pool: a write stuck on a printer must not
// hold up the process's exit.
Executor& printerThread() {
  static SerialExecutor* thread = new SerialExecutor("printer-io");
  return *thread;
}

// Reads to the end of the stream rather than trusting a reported file size. An empty file gives
// empty text, since inserting nothing marks `content` as failed, not `in`.
std::string readTextFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  std::string text = content.str();
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    throw std::runtime_error(path.string() + " is not UTF-8 text");
  }
  return text;
}

// The whole string must be hexadecimal and fit an int: "4b8" gives 0x04B8, while an empty,
// overlong or partly parsed string throws.
int parseHex(const std::string& digits) {
  int value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (error != std::errc() || end != digits.data() + digits.size()) {
    throw std::runtime_error("not a USB id: " + digits);
  }
  return value;
}

// The ids from this directory's "uevent" and its "product" name, or nothing when its uevent has
// no PRODUCT line. Throws on a file that cannot be read or parsed.
std::optional<SysfsUsbInfo> readDirectoryFacts(const fs::path& dir) {
  // The pattern is open at its end, so "PRODUCT=4b8/202/100" yields vendor 0x04B8 and product
  // 0x0202, and the third number is ignored.
  static const std::regex kProductLine("^PRODUCT=([0-9a-fA-F]+)/([0-9a-fA-F]+)");
  const fs::path uevent = dir / "uevent";
  if (!fs::exists(uevent)) return std::nullopt;
  std::istringstream lines(readTextFile(uevent));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::smatch match;
    if (!std::regex_search(line, match, kProductLine)) continue;
    SysfsUsbInfo info;
    info.vendorId = parseHex(match[1].str());
    info.productId = parseHex(match[2].str());
    const fs::path product = dir / "product";
    if (fs::exists(product)) {
      // A throw here also drops the ids already parsed, and sysfsFacts goes on to the parent
      // directory.
      std::string name(trimmed(readTextFile(product)));
      if (!name.empty()) info.productName = std::move(name);
    }
    return info;
  }
  return std::nullopt;
}

// Walks from the node's class entry (resolved to the real device directory) towards the root.
std::optional<SysfsUsbInfo> sysfsFacts(const fs::path& classEntry) {
  std::error_code error;
  // The links must be resolved first, because parent_path works on the text of the path and would
  // otherwise climb through the class directory instead of the device tree.
  fs::path dir = fs::canonical(classEntry, error);
  if (error) dir = classEntry;
  for (int examined = 0; examined < kSysfsDepth; ++examined) {
    try {
      if (auto facts = readDirectoryFacts(dir)) return facts;
    } catch (const std::exception&) {
      // An unreadable directory: its parent may still tell.
    }
    // The parent of the root is the root itself, which ends the walk before the depth limit is
    // reached.
    fs::path parent = dir.parent_path();
    if (parent == dir) break;
    dir = std::move(parent);
  }
  return std::nullopt;
}

std::vector<UsbPrinterDevice> printerClassDevices(const std::string& deviceRoot,
                                                  const std::string& classRoot) {
  static const std::regex kNodeName("^lp[0-9]+$");
  std::vector<UsbPrinterDevice> devices;
  const fs::path dir = fs::path(deviceRoot) / "usb";
  std::error_code error;
  fs::directory_iterator entries(dir, error);
  // A missing or unreadable directory means no printers of this kind, and discovery goes on to the
  // serial ports.
  if (error) return devices;
  // Advancing with an error code keeps a listing that fails midway from throwing, so the devices
  // found so far are still returned.
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) break;
    const std::string name = entries->path().filename().string();
    if (!std::regex_match(name, kNodeName)) continue;
    const auto facts = sysfsFacts(fs::path(classRoot) / "usbmisc" / name);
    UsbPrinterDevice device;
    // Without sysfs facts the node is still offered, as "USB Printer (lp0)" with both ids 0.
    device.name = facts && facts->productName ? *facts->productName : "USB Printer (" + name + ")";
    device.vendorId = facts ? facts->vendorId : 0;
    device.productId = facts ? facts->productId : 0;
    device.handle = LinuxUsbHandle{(dir / name).string(), LinuxUsbDeviceKind::usblp};
    devices.push_back(std::move(device));
  }
  return devices;
}

std::string lastPathComponent(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<UsbPrinterDevice> serialDevices(const LinuxUsbPrinterBackend::Options& options) {
  std::vector<UsbPrinterDevice> devices;
  std::vector<std::string> names;
  try {
    names = options.listSerialPorts();
  } catch (const std::exception&) {
    return devices;  // no serial library: no serial printers
  }
  for (const auto& port : names) {
    std::optional<LinuxSerialPortInfo> info;
    // The catch is inside the loop so that one port that cannot be read does not hide the others.
    try {
      info = options.readSerialPort(port);
    } catch (const std::exception&) {
      continue;
    }
    // Only USB adapters: the machine's own and Bluetooth ports are no receipt printers.
    if (!info || info->transport != LinuxSerialPortInfo::kTransportUsb) continue;
    UsbPrinterDevice device;
    if (info->productName) {
      device.name = *info->productName;
    } else if (info->description) {
      device.name = *info->description;
    } else if (info->manufacturer) {
      device.name = *info->manufacturer;
    } else {
      device.name = lastPathComponent(port);
    }
    // An absent id becomes 0, which is not in the known vendor list, so such an adapter sorts
    // after the known ones.
    device.vendorId = info->vendorId.value_or(0);
    device.productId = info->productId.value_or(0);
    device.handle = LinuxUsbHandle{port, LinuxUsbDeviceKind::tty};
    devices.push_back(std::move(device));
  }
  return devices;
}

bool isKnownVendor(int vendorId) {
  const auto& known = LinuxUsbPrinterBackend::knownVendorIds();
  return std::find(known.begin(), known.end(), vendorId) != known.end();
}

}  // namespace

// Only membership counts: the order of the ids has no effect on how printers are ranked.
const std::vector<int>& LinuxUsbPrinterBackend::knownVendorIds() {
  static const std::vector<int> ids{0x0456, 0x0519, 0x0DD4, 0x04B8, 0x1FC9, 0x1A86, 0x067B, 0x0403};
  return ids;
}

// Callbacks already set in the options are kept, and only empty ones get a default. The defaults
// load the serial library when called, not here, so an exception from loading it is raised inside
// the try blocks of serialDevices.
LinuxUsbPrinterBackend::LinuxUsbPrinterBackend(Options options) : options_(std::move(options)) {
  if (!options_.listSerialPorts) {
    options_.listSerialPorts = [] { return SerialPortLibrary::load()->listPorts(); };
  }
  if (!options_.readSerialPort) {
    options_.readSerialPort = [](const std::string& port) {
      return SerialPortLibrary::load()->readPort(port);
    };
  }
  if (!options_.setUpSerialLine) options_.setUpSerialLine = setUpSerialLine;
}

std::vector<UsbPrinterDevice> LinuxUsbPrinterBackend::discoverNow() const {
  std::vector<UsbPrinterDevice> devices =
      printerClassDevices(options_.deviceRoot, options_.classRoot);
  std::vector<UsbPrinterDevice> serial = serialDevices(options_);
  devices.insert(devices.end(), std::make_move_iterator(serial.begin()),
                 std::make_move_iterator(serial.end()));
  // A known vendor's "Z" comes before an unknown vendor's "A"; names decide only within each
  // group. The sort is stable, so on equal names lp nodes stay ahead of serial ports.
  std::stable_sort(devices.begin(), devices.end(),
                   [](const UsbPrinterDevice& a, const UsbPrinterDevice& b) {
                     const bool knownA = isKnownVendor(a.vendorId);
                     const bool knownB = isKnownVendor(b.vendorId);
                     if (knownA != knownB) return knownA;
                     return a.name < b.name;
                   });
  return devices;
}

bool LinuxUsbPrinterBackend::sendNow(const UsbPrinterDevice& device,
                                     const PrintBytes& bytes) const {
  try {
    // A serial line is set up again before each send, and a failed set-up returns before any byte
    // is written. The lp nodes skip this step, as they are not terminals.
    if (device.handle.kind == LinuxUsbDeviceKind::tty &&
        !options_.setUpSerialLine(device.handle.path)) {
      return false;
    }
    return writeDeviceFile(device.handle.path, bytes, options_.writeLimit);
  } catch (const std::exception&) {
    return false;
  }
}

Task<std::vector<UsbPrinterDevice>> LinuxUsbPrinterBackend::discoverPrinters() {
  // The work holds its own copy of the backend, so it may outlive this object.
  auto work = background([backend = *this] { return backend.discoverNow(); });
  std::vector<UsbPrinterDevice> devices = co_await work;
  co_return devices;
}

// The device and bytes are moved into the work, which owns them until the write ends. Using the
// printer executor keeps a stalled printer from tying up a background worker.
Task<bool> LinuxUsbPrinterBackend::sendBytes(UsbPrinterDevice device, PrintBytes bytes) {
  auto work =
      runOn(printerThread(), [backend = *this, device = std::move(device),
                              bytes = std::move(bytes)] { return backend.sendNow(device, bytes); });
  const bool sent = co_await work;
  co_return sent;
}

// Default options leave it to the constructor to fill in any callback that is still empty.
std::unique_ptr<UsbPrinterBackend> selectUsbBackend() {
  return std::make_unique<LinuxUsbPrinterBackend>();
}

}  // namespace morvane
