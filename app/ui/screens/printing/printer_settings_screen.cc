#include "app/ui/screens/printing/printer_settings_screen.h"

#include <fmt/format.h>

#include <charconv>
#include <exception>
#include <utility>

#include "app/core/error_text.h"
#include "app/printing/esc_pos_builder.h"
#include "app/printing/print_service.h"
#include "app/printing/printer_config.h"
#include "app/printing/tcp_printer.h"
#include "app/printing/usb_printer_service.h"
#include "app/providers/printing/printing_providers.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/app_colors.h"
#include "app/utils/text.h"

namespace morvane {

namespace {

constexpr Color kBlue{0xFF3B82F6};
constexpr long long kDefaultPort = 9100;

Color toneColor(PrinterSettingsScreen::Tone tone) {
  switch (tone) {
    case PrinterSettingsScreen::Tone::green:
      return AppColors::success;
    case PrinterSettingsScreen::Tone::blue:
      return kBlue;
    case PrinterSettingsScreen::Tone::red:
      return AppColors::error;
    case PrinterSettingsScreen::Tone::grey:
      break;
  }
  return AppColors::textSecondary;
}

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

std::string hex4(int id) { return fmt::format("{:04x}", id); }

Gtk::Label& heading(Gtk::Box& list, const char* title) {
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->set_xalign(0);
  label->set_margin_top(8);
  AppTheme::paint(*label, "label { font-size: 16px; font-weight: 700; }");
  list.pack_start(*label, Gtk::PACK_SHRINK);
  return *label;
}

void button(Gtk::Button& b, const char* name, const char* text) {
  nameWidget(b, name, text);
  b.set_label(text);
}

void entry(Gtk::Entry& e, const char* name, const char* accessible, const char* hint,
           const char* icon) {
  nameWidget(e, name, accessible);
  e.set_placeholder_text(hint);
  e.set_icon_from_icon_name(icon, Gtk::ENTRY_ICON_PRIMARY);
}

// What an awaited step came to: its value, or the error the screen shows in its place.
template <typename T>
struct Attempt {
  std::optional<T> value;
  std::exception_ptr failure;
};

template <typename T>
Task<Attempt<T>> attempt(Task<T> work) {
  Attempt<T> outcome;
  try {
    outcome.value = co_await std::move(work);
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  co_return outcome;
}

// The stored-choice steps of each action, each run as one attempt.
Task<AppliedPrinter> storeNetworkPrinter(std::shared_ptr<PrinterConfig> config,
                                         std::shared_ptr<PrintService> service,
                                         std::string address) {
  co_await config->saveTcp(std::move(address));
  auto applying = config->applyTo(std::move(service));
  const AppliedPrinter applied = co_await std::move(applying);
  co_return applied;
}

Task<AppliedPrinter> storeDevice(std::shared_ptr<PrinterConfig> config,
                                 std::shared_ptr<PrintService> service, UsbPrinterDevice device) {
  co_await config->saveUsb(std::move(device));
  auto applying = config->applyTo(std::move(service));
  const AppliedPrinter applied = co_await std::move(applying);
  co_return applied;
}

Task<bool> storePrintServer(std::shared_ptr<PrinterConfig> config, std::string address) {
  if (address.empty()) {
    co_await config->clearPrintServer();
  } else {
    co_await config->savePrintServer(std::move(address));
  }
  co_return true;
}

Task<bool> forgetPrinters(std::shared_ptr<PrinterConfig> config) {
  co_await config->clear();
  co_await config->clearPrintServer();
  co_return true;
}

// The address and port fields as the test and the save read them.
struct NetworkTarget {
  std::string address;
  long long port;
  std::string hostAndPort() const { return fmt::format("{}:{}", address, port); }
};

}  // namespace

PrinterSettingsScreen::Tone PrinterSettingsScreen::upperTone(const std::string& status) {
  if (contains(status, "OK") || contains(status, "Connected") || contains(status, "saved")) {
    return Tone::green;
  }
  return contains(status, "Testing") ? Tone::blue : Tone::red;
}

PrinterSettingsScreen::Tone PrinterSettingsScreen::lowerTone(const std::string& status) {
  if (contains(status, "found") && !contains(status, "No")) return Tone::green;
  if (contains(status, "Scan") && !contains(status, "error")) return Tone::blue;
  return Tone::grey;
}

std::string PrinterSettingsScreen::usbLabel(const std::optional<std::string>& name, int vendorId,
                                            int productId) {
  return fmt::format("{} (VID 0x{} PID 0x{})", name.value_or("USB Printer"), hex4(vendorId),
                     hex4(productId));
}

long long PrinterSettingsScreen::portOf(const std::string& text) {
  const std::string_view digits = trimmed(text);
  long long port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return kDefaultPort;
  }
  return port;
}

PrintBytes PrinterSettingsScreen::networkTestPage(const std::string& hostAndPort) {
  EscPosBuilder b;
  b.init().alignCenter().bold(true).text("MORVANE\n").bold(false).text("Printer Test Page\n");
  b.lineSeparator("-").text("Connection: OK\n").text("Host: " + hostAndPort + "\n");
  b.lineSeparator("-").feed().cut();
  return b.build();
}

PrintBytes PrinterSettingsScreen::usbTestPage(const std::string& deviceName) {
  EscPosBuilder b;
  b.init().alignCenter().bold(true).text("MORVANE\n").bold(false).text("USB Printer Test\n");
  b.lineSeparator("-").text("Device: " + deviceName + "\n");
  b.lineSeparator("-").feed().cut();
  return b.build();
}

PrinterSettingsScreen::PrinterSettingsScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      guard_(*this),
      config_(context.container.read(printerConfigProvider)),
      printService_(context.container.read(printServiceProvider)),
      usbService_((*context.container.read(usbPrinterServiceFactoryProvider))()),
      topBar_("Printer Settings", [router = &context.router] { router->back(); }),
      list_(Gtk::ORIENTATION_VERTICAL, 12),
      banner_(Gtk::ORIENTATION_HORIZONTAL, 12),
      devicesBox_(Gtk::ORIENTATION_VERTICAL, 8) {
  set_name("printer-settings-screen");
  get_style_context()->add_class("screen");
  pack_start(topBar_, Gtk::PACK_SHRINK);

  loadingSpinner_.set_name("printer-settings-loading");
  loadingSpinner_.set_size_request(32, 32);
  loadingSpinner_.set_halign(Gtk::ALIGN_CENTER);
  loadingSpinner_.set_valign(Gtk::ALIGN_CENTER);
  loadingSpinner_.start();
  stack_.add(loadingSpinner_, "loading");

  list_.set_margin_start(24);
  list_.set_margin_end(24);
  list_.set_margin_top(16);
  list_.set_margin_bottom(24);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(list_);
  stack_.add(scroll_, "content");
  pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);

  packActivePrinter();
  packNetworkPrinter();
  packPrintServer();
  packUsbPrinters();

  show_all_children();
  // Each shows with a status or while a scan runs.
  for (Gtk::Widget* w :
       std::initializer_list<Gtk::Widget*>{&upperStatusLabel_, &lowerStatusLabel_, &scanSpinner_}) {
    w->hide();
  }
  stack_.set_visible_child("loading");
  spawn(load(this, guard_), "printer settings");
}

// The active printer.
void PrinterSettingsScreen::packActivePrinter() {
  banner_.set_name("printer-active-banner");
  AppTheme::paint(banner_,
                  fmt::format("box {{ background-color: {}; border: 1px solid {}; "
                              "border-radius: 8px; padding: 12px; }}",
                              AppColors::success.withOpacity(0.1).css(), AppColors::success.css()));
  auto* check = Gtk::make_managed<Gtk::Image>();
  check->set_from_icon_name("emblem-ok-symbolic", Gtk::ICON_SIZE_BUTTON);
  AppTheme::paint(*check, fmt::format("image {{ color: {}; }}", AppColors::success.css()));
  bannerText_.set_name("printer-active-text");
  bannerText_.set_xalign(0);
  bannerText_.set_line_wrap(true);
  button(clear_, "printer-clear", "Clear");
  AppTheme::paint(clear_, fmt::format("button, label {{ color: {}; }}", AppColors::error.css()));
  clear_.set_relief(Gtk::RELIEF_NONE);
  clear_.signal_clicked().connect([this] { spawn(clearAll(this, guard_), "printer clear"); });
  banner_.pack_start(*check, Gtk::PACK_SHRINK);
  banner_.pack_start(bannerText_, Gtk::PACK_EXPAND_WIDGET);
  banner_.pack_end(clear_, Gtk::PACK_SHRINK);
  list_.pack_start(banner_, Gtk::PACK_SHRINK);
}

// The network printer.
void PrinterSettingsScreen::packNetworkPrinter() {
  heading(list_, "Network Printer (TCP)");
  auto* addressRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  entry(address_, "printer-address", "Printer address", "IP Address (e.g. 192.168.1.100)",
        "printer-symbolic");
  entry(port_, "printer-port", "Port", "Port", "network-wired-symbolic");
  port_.set_text(std::to_string(kDefaultPort));
  port_.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
  port_.set_width_chars(8);
  addressRow->pack_start(address_, Gtk::PACK_EXPAND_WIDGET);
  addressRow->pack_start(port_, Gtk::PACK_SHRINK);
  list_.pack_start(*addressRow, Gtk::PACK_SHRINK);
  auto* networkButtons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  button(testPrint_, "printer-test", "Test Print");
  testPrint_.get_style_context()->add_class("outlined");
  testPrint_.signal_clicked().connect(
      [this] { spawn(testNetwork(this, guard_), "printer test print"); });
  button(save_, "printer-save", "Save");
  save_.get_style_context()->add_class("filled");
  save_.signal_clicked().connect([this] { spawn(saveNetwork(this, guard_), "printer save"); });
  networkButtons->pack_start(testPrint_, Gtk::PACK_EXPAND_WIDGET);
  networkButtons->pack_start(save_, Gtk::PACK_EXPAND_WIDGET);
  list_.pack_start(*networkButtons, Gtk::PACK_SHRINK);
  upperStatusLabel_.set_name("printer-upper-status");
  upperStatusLabel_.set_xalign(0);
  upperStatusLabel_.set_line_wrap(true);
  list_.pack_start(upperStatusLabel_, Gtk::PACK_SHRINK);
}

// The print server.
void PrinterSettingsScreen::packPrintServer() {
  list_.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  heading(list_, "Print Server (morvane-spoolark)");
  auto* explanation = Gtk::make_managed<Gtk::Label>(
      "Optional. When set, X/Z shift reports are sent as print jobs to this server; otherwise "
      "they print directly from this tablet.");
  explanation->set_xalign(0);
  explanation->set_line_wrap(true);
  AppTheme::paint(*explanation,
                  fmt::format("label {{ color: {}; }}", AppColors::textSecondary.css()));
  list_.pack_start(*explanation, Gtk::PACK_SHRINK);
  entry(printServer_, "print-server-address", "Print server address",
        "host:port (e.g. 192.168.1.50:9100)", "network-server-symbolic");
  list_.pack_start(printServer_, Gtk::PACK_SHRINK);
  button(savePrintServer_, "print-server-save", "Save Print Server");
  savePrintServer_.get_style_context()->add_class("filled");
  savePrintServer_.signal_clicked().connect(
      [this] { spawn(savePrintServer(this, guard_), "print server save"); });
  list_.pack_start(savePrintServer_, Gtk::PACK_SHRINK);
}

// Attached printers.
void PrinterSettingsScreen::packUsbPrinters() {
  list_.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  heading(list_, "USB Printer");
  nameWidget(scan_, "printer-scan", "Scan USB Devices");
  {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_halign(Gtk::ALIGN_CENTER);
    scanSpinner_.set_name("printer-scan-spinner");
    row->pack_start(scanSpinner_, Gtk::PACK_SHRINK);
    row->pack_start(*Gtk::make_managed<Gtk::Label>("Scan USB Devices"), Gtk::PACK_SHRINK);
    scan_.add(*row);
  }
  scan_.get_style_context()->add_class("outlined");
  scan_.signal_clicked().connect([this] {
    if (!scanning_) spawn(scan(this, guard_), "printer scan");
  });
  list_.pack_start(scan_, Gtk::PACK_SHRINK);
  lowerStatusLabel_.set_name("printer-lower-status");
  lowerStatusLabel_.set_xalign(0);
  lowerStatusLabel_.set_line_wrap(true);
  list_.pack_start(lowerStatusLabel_, Gtk::PACK_SHRINK);
  devicesBox_.set_name("printer-devices");
  list_.pack_start(devicesBox_, Gtk::PACK_SHRINK);
}

void PrinterSettingsScreen::showLoaded() {
  loading_ = false;
  loadingSpinner_.stop();
  stack_.set_visible_child("content");
  refreshBanner();
}

void PrinterSettingsScreen::setUpperStatus(std::string text) {
  upperStatus_ = std::move(text);
  upperStatusLabel_.set_text(upperStatus_);
  AppTheme::paint(upperStatusLabel_,
                  fmt::format("label {{ color: {}; }}", toneColor(upperTone(upperStatus_)).css()));
  upperStatusLabel_.set_visible(!upperStatus_.empty());
}

void PrinterSettingsScreen::setLowerStatus(std::string text) {
  lowerStatus_ = std::move(text);
  lowerStatusLabel_.set_text(lowerStatus_);
  AppTheme::paint(lowerStatusLabel_,
                  fmt::format("label {{ color: {}; }}", toneColor(lowerTone(lowerStatus_)).css()));
  lowerStatusLabel_.set_visible(!lowerStatus_.empty());
}

void PrinterSettingsScreen::refreshBanner() {
  const std::optional<std::string>& active = savedNetwork_ ? savedNetwork_ : savedUsbLabel_;
  if (active) bannerText_.set_text("Active printer: " + *active);
  banner_.set_visible(active.has_value());
}

void PrinterSettingsScreen::refreshScan() {
  scan_.set_sensitive(!scanning_);
  scanSpinner_.set_visible(scanning_);
  if (scanning_) {
    scanSpinner_.start();
  } else {
    scanSpinner_.stop();
  }
}

void PrinterSettingsScreen::rebuildDevices() {
  for (Gtk::Widget* child : devicesBox_.get_children()) devicesBox_.remove(*child);
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    const UsbPrinterDevice& device = devices_[i];
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    card->set_name(fmt::format("printer-device-{}", i));
    AppTheme::paint(*card, fmt::format("box {{ background-color: {}; border: 1px solid {}; "
                                       "border-radius: 8px; padding: 12px; }}",
                                       AppColors::surface.css(), AppColors::border.css()));
    auto* usbIcon = Gtk::make_managed<Gtk::Image>();
    usbIcon->set_from_icon_name("drive-removable-media-symbolic", Gtk::ICON_SIZE_DND);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* name = Gtk::make_managed<Gtk::Label>(device.name);
    name->set_name(fmt::format("printer-device-name-{}", i));
    name->set_xalign(0);
    auto* ids = Gtk::make_managed<Gtk::Label>(
        fmt::format("VID: 0x{} PID: 0x{}", hex4(device.vendorId), hex4(device.productId)));
    ids->set_name(fmt::format("printer-device-ids-{}", i));
    ids->set_xalign(0);
    AppTheme::paint(*ids, fmt::format("label {{ color: {}; font-size: 12px; }}",
                                      AppColors::textSecondary.css()));
    texts->pack_start(*name, Gtk::PACK_SHRINK);
    texts->pack_start(*ids, Gtk::PACK_SHRINK);
    auto* test = Gtk::make_managed<Gtk::Button>();
    button(*test, fmt::format("printer-device-test-{}", i).c_str(), "Test");
    test->get_style_context()->add_class("outlined");
    test->signal_clicked().connect(
        [this, device] { spawn(testDevice(this, guard_, device), "printer device test"); });
    auto* save = Gtk::make_managed<Gtk::Button>();
    button(*save, fmt::format("printer-device-save-{}", i).c_str(), "Save");
    save->get_style_context()->add_class("filled");
    save->signal_clicked().connect(
        [this, device] { spawn(saveDevice(this, guard_, device), "printer device save"); });
    card->pack_start(*usbIcon, Gtk::PACK_SHRINK);
    card->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    card->pack_end(*save, Gtk::PACK_SHRINK);
    card->pack_end(*test, Gtk::PACK_SHRINK);
    devicesBox_.pack_start(*card, Gtk::PACK_SHRINK);
  }
  devicesBox_.show_all();
}

Task<void> PrinterSettingsScreen::load(PrinterSettingsScreen* self, AliveGuard guard) {
  // Held here: the screen, and what it owns, may go while the work runs.
  auto config = self->config_;
  auto reading = attempt(config->load());
  const Attempt<PrinterConfigSnapshot> read = co_await std::move(reading);
  if (!guard.alive()) co_return;
  self->showLoaded();
  if (read.failure) {
    self->setUpperStatus("Error: " + errorText(read.failure));
    co_return;
  }
  const std::optional<PrinterConfigSnapshot>& stored = read.value;
  if (stored->hasTcp()) {
    const std::string& address = *stored->tcpAddress;
    const auto firstColon = address.find(':');
    self->address_.set_text(address.substr(0, firstColon));
    if (firstColon != std::string::npos) {
      const auto secondColon = address.find(':', firstColon + 1);
      self->port_.set_text(address.substr(firstColon + 1, secondColon == std::string::npos
                                                              ? std::string::npos
                                                              : secondColon - firstColon - 1));
    }
    self->savedNetwork_ = address;
  } else if (stored->usbVendorId && stored->usbProductId) {
    self->savedUsbLabel_ = usbLabel(stored->usbName, *stored->usbVendorId, *stored->usbProductId);
  }
  self->printServer_.set_text(stored->spoolarkAddress.value_or(""));
  self->refreshBanner();
}

Task<void> PrinterSettingsScreen::testNetwork(PrinterSettingsScreen* self, AliveGuard guard) {
  const NetworkTarget target{std::string(trimmed(self->address_.get_text().raw())),
                             portOf(self->port_.get_text())};
  if (target.address.empty()) {
    self->setUpperStatus(kEnterAddress);
    co_return;
  }
  self->setUpperStatus(kTesting);
  std::string outcome;
  try {
    TcpPrinter printer(target.hostAndPort());
    const bool reachable = co_await printer.isConnected();
    if (!reachable) {
      outcome = "Cannot reach printer at " + target.hostAndPort();
    } else {
      const bool sent = co_await printer.send(networkTestPage(target.hostAndPort()));
      // A printer that answered the probe may still refuse the page: say so.
      outcome =
          sent ? std::string(kTestSent) : "Test page could not be sent to " + target.hostAndPort();
    }
  } catch (const std::exception& e) {
    outcome = std::string("Error: ") + e.what();
  }
  if (!guard.alive()) co_return;
  self->setUpperStatus(std::move(outcome));
}

Task<void> PrinterSettingsScreen::saveNetwork(PrinterSettingsScreen* self, AliveGuard guard) {
  const NetworkTarget target{std::string(trimmed(self->address_.get_text().raw())),
                             portOf(self->port_.get_text())};
  if (target.address.empty()) {
    self->setUpperStatus(kEnterAddress);
    co_return;
  }
  auto saving =
      attempt(storeNetworkPrinter(self->config_, self->printService_, target.hostAndPort()));
  const Attempt<AppliedPrinter> saved = co_await std::move(saving);
  if (!guard.alive()) co_return;
  if (saved.failure) {
    self->setUpperStatus("Error: " + errorText(saved.failure));
    co_return;
  }
  self->savedNetwork_ = target.hostAndPort();
  self->savedUsbLabel_.reset();
  self->refreshBanner();
  self->setUpperStatus("Network printer saved. Receipts and cash drawer will use " +
                       target.hostAndPort() + ".");
}

Task<void> PrinterSettingsScreen::savePrintServer(PrinterSettingsScreen* self, AliveGuard guard) {
  const std::string address(trimmed(self->printServer_.get_text().raw()));
  auto service = self->printService_;
  auto saving = attempt(storePrintServer(self->config_, address));
  const Attempt<bool> saved = co_await std::move(saving);
  if (saved.failure) {
    if (guard.alive()) self->setUpperStatus("Error: " + errorText(saved.failure));
    co_return;
  }
  // The running service follows the stored choice even when the screen has gone meanwhile.
  service->configureSpoolark(address);
  if (!guard.alive()) co_return;
  self->setUpperStatus(address.empty() ? std::string(kPrintServerCleared)
                                       : "Print server saved \u2014 X/Z reports will print via " +
                                             address + ".");
}

Task<void> PrinterSettingsScreen::scan(PrinterSettingsScreen* self, AliveGuard guard) {
  self->scanning_ = true;
  self->refreshScan();
  self->setLowerStatus(kScanning);
  auto usb = self->usbService_;
  auto scanning = attempt(usb->discoverPrinters());
  Attempt<std::vector<UsbPrinterDevice>> found = co_await std::move(scanning);
  if (!guard.alive()) co_return;
  self->scanning_ = false;
  self->refreshScan();
  if (found.failure) {
    self->setLowerStatus("Scan error: " + errorText(found.failure));
    co_return;
  }
  self->devices_ = std::move(*found.value);
  self->rebuildDevices();
  self->setLowerStatus(self->devices_.empty()
                           ? std::string(kNoDevices)
                           : fmt::format("{} device(s) found", self->devices_.size()));
}

Task<void> PrinterSettingsScreen::testDevice(PrinterSettingsScreen* self, AliveGuard guard,
                                             UsbPrinterDevice device) {
  self->setLowerStatus("Testing " + device.name + "...");
  auto usb = self->usbService_;
  std::string outcome;
  try {
    const bool sent = co_await usb->sendBytes(device, usbTestPage(device.name));
    outcome = (sent ? "Test page sent to " : "Failed to send to ") + device.name;
  } catch (const std::exception& e) {
    outcome = std::string("Error: ") + e.what();
  }
  if (!guard.alive()) co_return;
  self->setLowerStatus(std::move(outcome));
}

Task<void> PrinterSettingsScreen::saveDevice(PrinterSettingsScreen* self, AliveGuard guard,
                                             UsbPrinterDevice device) {
  auto saving = attempt(storeDevice(self->config_, self->printService_, device));
  const Attempt<AppliedPrinter> saved = co_await std::move(saving);
  if (!guard.alive()) co_return;
  if (saved.failure) {
    self->setUpperStatus("Error: " + errorText(saved.failure));
    co_return;
  }
  self->savedNetwork_.reset();
  self->savedUsbLabel_ = usbLabel(device.name, device.vendorId, device.productId);
  self->refreshBanner();
  // Only a device found again can print: a printer unplugged since the scan must not be
  // reported as in use.
  self->setUpperStatus(
      saved.value == AppliedPrinter::usb
          ? "USB printer saved: " + device.name + ". Receipts and cash drawer will use it."
          : "USB printer " + device.name + " was not found. Connect it and save it again.");
}

Task<void> PrinterSettingsScreen::clearAll(PrinterSettingsScreen* self, AliveGuard guard) {
  auto service = self->printService_;
  auto clearing = attempt(forgetPrinters(self->config_));
  const Attempt<bool> cleared = co_await std::move(clearing);
  if (cleared.failure) {
    if (guard.alive()) self->setUpperStatus("Error: " + errorText(cleared.failure));
    co_return;
  }
  // The cleared printer stops printing now, not at the next start.
  service->configureSpoolark(std::nullopt);
  service->clearPrinter();
  if (!guard.alive()) co_return;
  self->savedNetwork_.reset();
  self->savedUsbLabel_.reset();
  self->printServer_.set_text("");
  self->refreshBanner();
  self->setUpperStatus(kCleared);
}

}  // namespace morvane
