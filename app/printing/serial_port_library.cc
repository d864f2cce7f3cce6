/*
 * Opens libserialport at run time and reads port names and USB details through function pointers.
 * load() walks the candidate paths and hands back an object only once every needed function is
 * bound, so the query methods use the pointers without checking them. That object owns the open
 * module until its destructor closes it. Both queries copy what they return, so results outlive
 * the library's own structures.
 */
#include "app/printing/serial_port_library.h"

#include <glib.h>
#include <libserialport.h>

#include <cstdlib>
#include <stdexcept>

#include "app/core/runtime_symbol.h"

namespace morvane {

namespace {
constexpr const char* kStandardName = "libserialport.so";
constexpr const char* kSoname = "libserialport.so.0";

// The copy matters: libserialport keeps ownership of these strings, and they end with the port
// structure.
std::optional<std::string> text(const char* value) {
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}
}  // namespace

// decltype takes the signatures from the library's header without linking the functions.
// Destroying this struct does not close module; its holder must do that.
struct SerialPortLibrary::Api {
  void* module = nullptr;
  decltype(&sp_list_ports) listPorts = nullptr;
  decltype(&sp_free_port_list) freePortList = nullptr;
  decltype(&sp_get_port_name) portName = nullptr;
  decltype(&sp_get_port_by_name) portByName = nullptr;
  decltype(&sp_free_port) freePort = nullptr;
  decltype(&sp_get_port_transport) transport = nullptr;
  decltype(&sp_get_port_usb_vid_pid) usbVidPid = nullptr;
  decltype(&sp_get_port_usb_product) usbProduct = nullptr;
  decltype(&sp_get_port_description) description = nullptr;
  decltype(&sp_get_port_usb_manufacturer) usbManufacturer = nullptr;

  bool bindAll() {
    return bindSymbol(module, "sp_list_ports", &listPorts) &&
           bindSymbol(module, "sp_free_port_list", &freePortList) &&
           bindSymbol(module, "sp_get_port_name", &portName) &&
           bindSymbol(module, "sp_get_port_by_name", &portByName) &&
           bindSymbol(module, "sp_free_port", &freePort) &&
           bindSymbol(module, "sp_get_port_transport", &transport) &&
           bindSymbol(module, "sp_get_port_usb_vid_pid", &usbVidPid) &&
           bindSymbol(module, "sp_get_port_usb_product", &usbProduct) &&
           bindSymbol(module, "sp_get_port_description", &description) &&
           bindSymbol(module, "sp_get_port_usb_manufacturer", &usbManufacturer);
  }
};

std::vector<std::string> SerialPortLibrary::candidates(const char* variable) {
  if (variable != nullptr && *variable != '\0') {
    // Directories must be tested first, because the existence test further down is true for them
    // too. With "/opt/serial" this gives "/opt/serial/libserialport.so" and then
    // "/opt/serial/libserialport.so.0".
    if (g_file_test(variable, G_FILE_TEST_IS_DIR)) {
      gchar* standard = g_build_filename(variable, kStandardName, nullptr);
      gchar* soname = g_build_filename(variable, kSoname, nullptr);
      std::vector<std::string> inDirectory{standard, soname};
      g_free(standard);
      g_free(soname);
      return inDirectory;
    }
    if (g_file_test(variable, G_FILE_TEST_EXISTS)) return {variable};
  }
  // Also reached when the variable names a path that does not exist, so a stale setting falls back
  // to the system search.
  return {kStandardName, kSoname};
}

std::unique_ptr<SerialPortLibrary> SerialPortLibrary::load() {
  return load(candidates(std::getenv(kPathVariable)));
}

std::unique_ptr<SerialPortLibrary> SerialPortLibrary::load(
    const std::vector<std::string>& candidates) {
  std::string reasons;
  for (const auto& candidate : candidates) {
    // Each candidate starts with an empty table, so pointers bound from a rejected file cannot
    // carry over.
    auto api = std::make_unique<Api>();
    std::string why;
    api->module = openLibrary(candidate, candidate, why);
    if (api->module == nullptr) {
      reasons += std::string(reasons.empty() ? "" : "; ") + why;
      continue;
    }
    if (!api->bindAll()) {
      reasons +=
          std::string(reasons.empty() ? "" : "; ") + candidate + " is not the serial library";
      // Dropping api frees only the struct, so the rejected module is closed by hand.
      dlclose(api->module);
      continue;
    }
    // The constructor is private, which rules out make_unique; once api_ is set, the destructor
    // closes the module.
    std::unique_ptr<SerialPortLibrary> library(new SerialPortLibrary());
    library->api_ = std::move(api);
    return library;
  }
  throw std::runtime_error("The serial-port library could not be loaded: " + reasons);
}

SerialPortLibrary::~SerialPortLibrary() {
  if (api_ && api_->module != nullptr) dlclose(api_->module);
}

std::vector<std::string> SerialPortLibrary::listPorts() const {
  sp_port** ports = nullptr;
  if (api_->listPorts(&ports) != SP_OK) {
    throw std::runtime_error("The serial-port library could not list the ports");
  }
  std::vector<std::string> names;
  // The list ends with a null pointer. Ports without a name are left out.
  for (sp_port** port = ports; port != nullptr && *port != nullptr; ++port) {
    if (const char* name = api_->portName(*port)) names.emplace_back(name);
  }
  // Frees the port structures as well as the array, so it must follow the copying of the names.
  api_->freePortList(ports);
  return names;
}

std::optional<LinuxSerialPortInfo> SerialPortLibrary::readPort(const std::string& name) const {
  sp_port* port = nullptr;
  if (api_->portByName(name.c_str(), &port) != SP_OK || port == nullptr) return std::nullopt;
  LinuxSerialPortInfo info;
  info.transport = static_cast<int>(api_->transport(port));
  int vendor = 0;
  int product = 0;
  // Ports that are not on USB report no ids; that leaves them absent.
  if (api_->usbVidPid(port, &vendor, &product) == SP_OK) {
    info.vendorId = vendor;
    info.productId = product;
  }
  info.productName = text(api_->usbProduct(port));
  info.description = text(api_->description(port));
  info.manufacturer = text(api_->usbManufacturer(port));
  api_->freePort(port);
  return info;
}

}  // namespace morvane
