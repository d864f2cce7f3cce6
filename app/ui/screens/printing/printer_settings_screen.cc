/*
 * Lets the operator choose, test, store and forget the receipt printer and the print server,
 * writing outcomes to two status lines. Each button spawns a static coroutine that copies what it
 * needs out of the screen, awaits the work, and after that touches the screen only if its guard
 * still reports it alive. The store, load and scan steps run through attempt, which turns an
 * exception into a value to check after the await. A successful save or clear also updates the
 * banner's two fields, of which at most one is set. Colours are derived from the status wording,
 * so texts and tone checks must change together.
 */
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
#include "app/utils/app_colors.h"
#include "app/utils/text.h"

namespace morvane {

namespace {

constexpr Color kBlue{0xFF3B82F6};
// Serves two places: it is handed to the network section, and portOf returns it when the port text
// cannot be used.
constexpr long long kDefaultPort = 9100;

// Grey leaves the switch and shares the final return, so a tone without a case of its own is drawn
// in the secondary text colour.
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

// What an awaited step came to: its value, or the error the screen shows in its place.
template <typename T>
struct Attempt {
  // After attempt returns, exactly one of the two is set, so callers must check failure before
  // they dereference value.
  std::optional<T> value;
  std::exception_ptr failure;
};

// Awaits the work inside a try block and keeps the exception as a pointer, so callers can handle a
// failure in ordinary code; co_await is not allowed inside a catch handler. The value sits in a
// std::optional, so T cannot be void, and steps with nothing to report return a bool instead.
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
  // The save comes first: if it throws, applyTo is never reached and the running service is not
  // asked to change. The shared pointers and the address are taken by value, so they live in the
  // coroutine frame even if the screen goes while this is suspended.
  co_await config->saveTcp(std::move(address));
  auto applying = config->applyTo(std::move(service));
  const AppliedPrinter applied = co_await std::move(applying);
  co_return applied;
}

Task<AppliedPrinter> storeDevice(std::shared_ptr<PrinterConfig> config,
                                 std::shared_ptr<PrintService> service, UsbPrinterDevice device) {
  // Same order as for a network printer: store, then apply. The returned AppliedPrinter tells
  // saveDevice whether the USB printer really came into use.
  co_await config->saveUsb(std::move(device));
  auto applying = config->applyTo(std::move(service));
  const AppliedPrinter applied = co_await std::move(applying);
  co_return applied;
}

Task<bool> storePrintServer(std::shared_ptr<PrinterConfig> config, std::string address) {
  // An empty field means the operator wants no print server, so the stored one is removed rather
  // than replaced by an empty address.
  if (address.empty()) {
    co_await config->clearPrintServer();
  } else {
    co_await config->savePrintServer(std::move(address));
  }
  // The value carries no information; failure is reported by exception, and the bool only gives
  // attempt something to hold.
  co_return true;
}

Task<bool> forgetPrinters(std::shared_ptr<PrinterConfig> config) {
  // The two choices are stored separately and need a call each. If the first throws, the second is
  // skipped and clearAll reports the failure.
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
  // The match is case-sensitive and works on the whole text. "Network printer saved. ..." is
  // green, "Testing..." is blue, and "Cannot reach printer at ..." falls through to red.
  if (contains(status, "OK") || contains(status, "Connected") || contains(status, "saved")) {
    return Tone::green;
  }
  return contains(status, "Testing") ? Tone::blue : Tone::red;
}

PrinterSettingsScreen::Tone PrinterSettingsScreen::lowerTone(const std::string& status) {
  // "2 device(s) found" is green, while the no-devices text holds both "found" and "No" and ends
  // up grey. "Scanning..." is blue, but "Scan error: ..." is grey because of the second check on
  // the next line.
  if (contains(status, "found") && !contains(status, "No")) return Tone::green;
  if (contains(status, "Scan") && !contains(status, "error")) return Tone::blue;
  return Tone::grey;
}

std::string PrinterSettingsScreen::usbLabel(const std::optional<std::string>& name, int vendorId,
                                            int productId) {
  // Only a missing name takes the fallback; a name that is present but empty is printed as it
  // stands.
  return fmt::format("{} (VID 0x{} PID 0x{})", name.value_or("USB Printer"), usbIdHex(vendorId),
                     usbIdHex(productId));
}

long long PrinterSettingsScreen::portOf(const std::string& text) {
  const std::string_view digits = trimmed(text);
  long long port = 0;
  // from_chars reads no locale, skips no blanks and accepts no plus sign, hence the trimming
  // before it.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // The end check demands that the whole text was consumed: " 9101 " gives 9101, while "9101x"
  // stops at the x and gives 9100. Empty text and a number too large for long long also give 9100.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return kDefaultPort;
  }
  return port;
}

PrintBytes PrinterSettingsScreen::networkTestPage(const std::string& hostAndPort) {
  EscPosBuilder b;
  b.init().alignCenter().bold(true).text("MORVANE\n").bold(false).text("Printer Test Page\n");
  // The "Connection: OK" line holds because testNetwork sends this page only after the printer has
  // answered its probe.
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

// Builds the widgets, then starts load. The section callbacks capture this, but the coroutines
// they spawn get the pointer together with a guard, since the work may outlast the screen.
PrinterSettingsScreen::PrinterSettingsScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      guard_(*this),
      config_(context.container.read(printerConfigProvider)),
      printService_(context.container.read(printServiceProvider)),
      usbService_((*context.container.read(usbPrinterServiceFactoryProvider))()),
      topBar_("Printer Settings", [router = &context.router] { router->back(); }),
      list_(Gtk::ORIENTATION_VERTICAL, 12),
      banner_([this] { spawn(clearAll(this, guard_), "printer clear"); }),
      network_(
          kDefaultPort, [this] { spawn(testNetwork(this, guard_), "printer test print"); },
          [this] { spawn(saveNetwork(this, guard_), "printer save"); }),
      printServer_([this] { spawn(savePrintServer(this, guard_), "print server save"); }),
      usb_(
          [this] {
            // scan sets the flag as it starts and clears it when the result is in, so a second
            // press during a running scan does nothing.
            if (!scanning_) spawn(scan(this, guard_), "printer scan");
          },
          [this](const UsbPrinterDevice& device) {
            // The coroutine takes the device by value, because the reference passed to this
            // callback need not outlive the first suspension.
            spawn(testDevice(this, guard_, device), "printer device test");
          },
          [this](const UsbPrinterDevice& device) {
            spawn(saveDevice(this, guard_, device), "printer device save");
          }) {
  set_name("printer-settings-screen");
  get_style_context()->add_class("screen");
  pack_start(topBar_, Gtk::PACK_SHRINK);
  packLoading();
  list_.set_margin_start(24);
  list_.set_margin_end(24);
  list_.set_margin_top(16);
  list_.set_margin_bottom(24);
  for (Gtk::Widget* section :
       std::initializer_list<Gtk::Widget*>{&banner_, &network_, &printServer_, &usb_}) {
    list_.pack_start(*section, Gtk::PACK_SHRINK);
  }
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(list_);
  stack_.add(scroll_, "content");
  pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);

  // This must come before the status and scan setters, as it would show again whatever they hide.
  // A Gtk::Stack also switches only to a child that is visible, so the loading page is selected
  // after it.
  show_all_children();
  // Each status line shows with a status, the spinner while a scan runs.
  setUpperStatus("");
  setLowerStatus("");
  refreshScan();
  stack_.set_visible_child("loading");
  // Started last, because load writes into the sections and switches the stack page.
  spawn(load(this, guard_), "printer settings");
}

void PrinterSettingsScreen::packLoading() {
  loadingSpinner_.set_name("printer-settings-loading");
  loadingSpinner_.set_size_request(32, 32);
  loadingSpinner_.set_halign(Gtk::ALIGN_CENTER);
  loadingSpinner_.set_valign(Gtk::ALIGN_CENTER);
  loadingSpinner_.start();
  stack_.add(loadingSpinner_, "loading");
}

void PrinterSettingsScreen::showLoaded() {
  // Runs whether or not the read succeeded, so that a failed read leaves the spinner and its error
  // can be seen on the content page.
  loading_ = false;
  loadingSpinner_.stop();
  stack_.set_visible_child("content");
  refreshBanner();
}

void PrinterSettingsScreen::setUpperStatus(std::string text) {
  upperStatus_ = std::move(text);
  // The tone is taken from the field, as text has already been moved from.
  network_.setStatus(upperStatus_, toneColor(upperTone(upperStatus_)));
}

void PrinterSettingsScreen::setLowerStatus(std::string text) {
  lowerStatus_ = std::move(text);
  usb_.setStatus(lowerStatus_, toneColor(lowerTone(lowerStatus_)));
}

void PrinterSettingsScreen::refreshBanner() {
  // The network address wins if both are set; with neither, the banner is given an empty optional.
  banner_.render(savedNetwork_ ? savedNetwork_ : savedUsbLabel_);
}

void PrinterSettingsScreen::refreshScan() { usb_.setScanning(scanning_); }

Task<void> PrinterSettingsScreen::load(PrinterSettingsScreen* self, AliveGuard guard) {
  // Held here: the screen, and what it owns, may go while the work runs.
  auto config = self->config_;
  auto reading = attempt(config->load());
  const Attempt<PrinterConfigSnapshot> read = co_await std::move(reading);
  // From here on self may dangle, so the guard is asked before any use of it.
  if (!guard.alive()) co_return;
  self->showLoaded();
  if (read.failure) {
    self->setUpperStatus("Error: " + errorText(read.failure));
    co_return;
  }
  const std::optional<PrinterConfigSnapshot>& stored = read.value;
  // A stored network address takes precedence; the USB ids are looked at only without one, and
  // both must be present.
  if (stored->hasTcp()) {
    const std::string& address = *stored->tcpAddress;
    const auto firstColon = address.find(':');
    self->network_.address().set_text(address.substr(0, firstColon));
    if (firstColon != std::string::npos) {
      const auto secondColon = address.find(':', firstColon + 1);
      self->network_.port().set_text(address.substr(
          firstColon + 1,
          secondColon == std::string::npos ? std::string::npos : secondColon - firstColon - 1));
    }
    self->savedNetwork_ = address;
  } else if (stored->usbVendorId && stored->usbProductId) {
    self->savedUsbLabel_ = usbLabel(stored->usbName, *stored->usbVendorId, *stored->usbProductId);
  }
  self->printServer_.address().set_text(stored->spoolarkAddress.value_or(""));
  self->refreshBanner();
}

Task<void> PrinterSettingsScreen::testNetwork(PrinterSettingsScreen* self, AliveGuard guard) {
  // Copies the trimmed text into a std::string at once, because the entry's text is a temporary
  // that ends with this statement. The copy also stays valid across the awaits below.
  const NetworkTarget target{std::string(trimmed(self->network_.address().get_text().raw())),
                             portOf(self->network_.port().get_text())};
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
  // The outcome was collected in a local, so the try block never touches the screen and one check
  // here covers success, refusal and error alike.
  if (!guard.alive()) co_return;
  self->setUpperStatus(std::move(outcome));
}

Task<void> PrinterSettingsScreen::saveNetwork(PrinterSettingsScreen* self, AliveGuard guard) {
  const NetworkTarget target{std::string(trimmed(self->network_.address().get_text().raw())),
                             portOf(self->network_.port().get_text())};
  if (target.address.empty()) {
    self->setUpperStatus(kEnterAddress);
    co_return;
  }
  // Arguments are copied out of the screen before the await, so the store and apply steps can
  // finish even when the screen has gone.
  auto saving =
      attempt(storeNetworkPrinter(self->config_, self->printService_, target.hostAndPort()));
  const Attempt<AppliedPrinter> saved = co_await std::move(saving);
  if (!guard.alive()) co_return;
  if (saved.failure) {
    self->setUpperStatus("Error: " + errorText(saved.failure));
    co_return;
  }
  // Banner fields change only after a successful save, and setting one resets the other, since a
  // single receipt printer is in use.
  self->savedNetwork_ = target.hostAndPort();
  self->savedUsbLabel_.reset();
  self->refreshBanner();
  self->setUpperStatus("Network printer saved. Receipts and cash drawer will use " +
                       target.hostAndPort() + ".");
}

Task<void> PrinterSettingsScreen::savePrintServer(PrinterSettingsScreen* self, AliveGuard guard) {
  const std::string address(trimmed(self->printServer_.address().get_text().raw()));
  // Held in a local because the service is still needed after the await, when self may be gone.
  auto service = self->printService_;
  auto saving = attempt(storePrintServer(self->config_, address));
  const Attempt<bool> saved = co_await std::move(saving);
  // On failure the running service keeps its print server, in step with the store, whether or not
  // anyone is left to read the error.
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
  // Reset before the failure check, so that a failed scan can be started again too.
  self->scanning_ = false;
  self->refreshScan();
  if (found.failure) {
    self->setLowerStatus("Scan error: " + errorText(found.failure));
    co_return;
  }
  // The screen keeps the list, and both the section and the count in the status are fed from it.
  // An empty result replaces the earlier devices as well.
  self->devices_ = std::move(*found.value);
  self->usb_.showDevices(self->devices_);
  self->setLowerStatus(self->devices_.empty()
                           ? std::string(kNoDevices)
                           : fmt::format("{} device(s) found", self->devices_.size()));
}

Task<void> PrinterSettingsScreen::testDevice(PrinterSettingsScreen* self, AliveGuard guard,
                                             UsbPrinterDevice device) {
  self->setLowerStatus("Testing " + device.name + "...");
  // The local copy keeps the service alive for the whole transfer, even if the screen that owns it
  // closes.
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
  // The device is copied into the call because its name and ids are needed again below.
  auto saving = attempt(storeDevice(self->config_, self->printService_, device));
  const Attempt<AppliedPrinter> saved = co_await std::move(saving);
  if (!guard.alive()) co_return;
  if (saved.failure) {
    self->setUpperStatus("Error: " + errorText(saved.failure));
    co_return;
  }
  // The choice is already stored here even if the printer was not found, so the banner names it in
  // both cases and only the status text differs.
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
  // If forgetting the stored choice fails, the service is left running as before and the banner
  // keeps its text.
  if (cleared.failure) {
    if (guard.alive()) self->setUpperStatus("Error: " + errorText(cleared.failure));
    co_return;
  }
  // The cleared printer stops printing now, not at the next start.
  service->configureSpoolark(std::nullopt);
  service->clearPrinter();
  if (!guard.alive()) co_return;
  // The service was cleared above regardless of the screen; from here on only the display is
  // brought into line.
  self->savedNetwork_.reset();
  self->savedUsbLabel_.reset();
  self->printServer_.address().set_text("");
  self->refreshBanner();
  self->setUpperStatus(kCleared);
}

}  // namespace morvane
