// The sections of the printer settings: the active printer with its Clear button, the network
// printer's address and port with the line that reports every save and test, the optional print
// server, and the attached printers found by a scan. The screen decides what each button does.
#ifndef MORVANE_APP_UI_WIDGETS_PRINTING_PRINTER_SETTINGS_PARTS_H_
#define MORVANE_APP_UI_WIDGETS_PRINTING_PRINTER_SETTINGS_PARTS_H_

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/printing/usb_printer_device.h"
#include "app/utils/app_colors.h"

namespace morvane {

// A USB vendor or product id as four lower-case hex digits.
std::string usbIdHex(int id);

// Drawn only while a printer is stored; its room is kept while it is not.
class ActivePrinterBanner : public Gtk::Box {
 public:
  explicit ActivePrinterBanner(std::function<void()> onClear);
  void render(const std::optional<std::string>& active);

 private:
  Gtk::Label text_;
  Gtk::Button clear_;
};

class NetworkPrinterSection : public Gtk::Box {
 public:
  NetworkPrinterSection(long long defaultPort, std::function<void()> onTest,
                        std::function<void()> onSave);
  Gtk::Entry& address() { return address_; }
  Gtk::Entry& port() { return port_; }
  // Hidden while empty.
  void setStatus(const std::string& text, const Color& color);

 private:
  Gtk::Entry address_;
  Gtk::Entry port_;
  Gtk::Button test_;
  Gtk::Button save_;
  Gtk::Label status_;
};

class PrintServerSection : public Gtk::Box {
 public:
  explicit PrintServerSection(std::function<void()> onSave);
  Gtk::Entry& address() { return address_; }

 private:
  Gtk::Entry address_;
  Gtk::Button save_;
};

class UsbPrintersSection : public Gtk::Box {
 public:
  using DeviceAction = std::function<void(const UsbPrinterDevice&)>;
  UsbPrintersSection(std::function<void()> onScan, DeviceAction onTest, DeviceAction onSave);
  // A scan refuses a second press and spins until it ends.
  void setScanning(bool scanning);
  // Hidden while empty.
  void setStatus(const std::string& text, const Color& color);
  void showDevices(const std::vector<UsbPrinterDevice>& devices);

 private:
  DeviceAction onTest_;
  DeviceAction onSave_;
  Gtk::Button scan_;
  Gtk::Spinner spinner_;
  Gtk::Label status_;
  Gtk::Box devices_;
};

// One attached printer: its name and ids, with Test and Save.
class PrinterDeviceCard : public Gtk::Box {
 public:
  PrinterDeviceCard(std::size_t index, const UsbPrinterDevice& device, std::function<void()> onTest,
                    std::function<void()> onSave);
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_PRINTING_PRINTER_SETTINGS_PARTS_H_
