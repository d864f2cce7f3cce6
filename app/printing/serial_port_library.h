// The serial-port library (libserialport), loaded when a discovery needs it rather than linked,
// so that a terminal without it still finds its USB printer-class printers.
//
// Where it comes from: the environment variable LIBSERIALPORT_PATH when it names an existing file;
// the library's standard file name inside it when it names a directory; otherwise the standard
// name through the system's library search. Runtime-only installs ship just the versioned file
// name, so each standard name is tried with its ".0" soname after it.
#ifndef MORVANE_APP_PRINTING_SERIAL_PORT_LIBRARY_H_
#define MORVANE_APP_PRINTING_SERIAL_PORT_LIBRARY_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

// What the library reports about one serial port.
struct LinuxSerialPortInfo {
  static constexpr int kTransportUsb = 1;  // the library's code for a USB-attached port

  int transport = 0;
  std::optional<int> vendorId;
  std::optional<int> productId;
  std::optional<std::string> productName;
  std::optional<std::string> description;
  std::optional<std::string> manufacturer;
};

class SerialPortLibrary {
 public:
  static constexpr const char* kPathVariable = "LIBSERIALPORT_PATH";

  // The files to try, in order, for a value of the variable (null when unset).
  static std::vector<std::string> candidates(const char* variable);
  // Loads the library as the environment says; throws std::runtime_error when no candidate loads
  // or one lacks a function this code calls.
  static std::unique_ptr<SerialPortLibrary> load();
  static std::unique_ptr<SerialPortLibrary> load(const std::vector<std::string>& candidates);

  ~SerialPortLibrary();
  SerialPortLibrary(const SerialPortLibrary&) = delete;
  SerialPortLibrary& operator=(const SerialPortLibrary&) = delete;

  // The port names the library lists; throws std::runtime_error when listing fails.
  std::vector<std::string> listPorts() const;
  // Nothing when the port cannot be opened by name.
  std::optional<LinuxSerialPortInfo> readPort(const std::string& name) const;

  struct Api;

 private:
  SerialPortLibrary() = default;
  std::unique_ptr<Api> api_;
};

}  // namespace morvane

#endif  // MORVANE_APP_PRINTING_SERIAL_PORT_LIBRARY_H_
