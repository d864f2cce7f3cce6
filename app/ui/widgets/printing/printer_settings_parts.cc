/*
 * Builds the pieces of a printer settings screen: a banner for the active printer, forms for a
 * network printer and a print server, and a USB list with one card per device. None of this code
 * prints or stores anything: presses go out through the callbacks given at construction, and
 * outcomes come back in through render, setStatus, setScanning and showDevices. The small helpers
 * at the top keep names, accessible texts and status lines alike across the sections.
 */
#include "app/ui/widgets/printing/printer_settings_parts.h"

#include <fmt/format.h>

#include <utility>

#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/steady_size.h"
#include "app/ui/widgets/common/widget_names.h"

namespace morvane {

namespace {

void heading(Gtk::Box& list, const char* title) {
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->set_xalign(0);
  label->set_margin_top(8);
  AppTheme::paint(*label, "label { font-size: 16px; font-weight: 700; }");
  list.pack_start(*label, Gtk::PACK_SHRINK);
}

// The same text serves as the visible label and as the accessible one. The name is a std::string
// because the device cards put their index into it.
void button(Gtk::Button& b, const std::string& name, const char* text) {
  nameWidget(b, name, text);
  b.set_label(text);
}

// The hint disappears once something is typed, so the field also gets an accessible name that
// stays.
void entry(Gtk::Entry& e, const char* name, const char* accessible, const char* hint,
           const char* icon) {
  nameWidget(e, name, accessible);
  e.set_placeholder_text(hint);
  e.set_icon_from_icon_name(icon, Gtk::ENTRY_ICON_PRIMARY);
}

void statusLine(Gtk::Label& label, const char* name) {
  label.set_name(name);
  label.set_xalign(0);
  label.set_line_wrap(true);
}

void showStatus(Gtk::Label& label, const std::string& text, const Color& color) {
  // The line keeps its room while empty: what lies below must not move as a result comes or goes.
  label.set_text(text);
  // The colour is painted anew with the text, so an earlier result's colour does not carry over to
  // the next message.
  AppTheme::paint(label, fmt::format("label {{ color: {}; }}", color.css()));
}

}  // namespace

// Pads to four lowercase digits without a prefix: 1000 gives "03e8" and 20 gives "0014". Padding
// sets a minimum only, so 65536 would give the five digits "10000".
std::string usbIdHex(int id) { return fmt::format("{:04x}", id); }

ActivePrinterBanner::ActivePrinterBanner(std::function<void()> onClear)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12) {
  set_name("printer-active-banner");
  AppTheme::paint(*this,
                  fmt::format("box {{ background-color: {}; border: 1px solid {}; "
                              "border-radius: 8px; padding: 12px; }}",
                              AppColors::success.withOpacity(0.1).css(), AppColors::success.css()));
  auto* check = Gtk::make_managed<Gtk::Image>();
  check->set_from_icon_name("emblem-ok-symbolic", Gtk::ICON_SIZE_BUTTON);
  AppTheme::paint(*check, fmt::format("image {{ color: {}; }}", AppColors::success.css()));
  text_.set_name("printer-active-text");
  text_.set_xalign(0);
  text_.set_line_wrap(true);
  // Two lines are kept whatever it says, a long USB name among them: its height never changes.
  keepLines(text_, 2);
  button(clear_, "printer-clear", "Clear");
  PressSettle::kind(clear_, PressKind::Commits);
  // Names the label node as well as the button, since the words are drawn by a label inside it
  // that can have a colour of its own.
  AppTheme::paint(clear_, fmt::format("button, label {{ color: {}; }}", AppColors::error.css()));
  clear_.set_relief(Gtk::RELIEF_NONE);
  // The callback is moved into the signal, which keeps it for later clicks; the parameter must not
  // be used after this.
  clear_.signal_clicked().connect(std::move(onClear));
  pack_start(*check, Gtk::PACK_SHRINK);
  pack_start(text_, Gtk::PACK_EXPAND_WIDGET);
  pack_end(clear_, Gtk::PACK_SHRINK);
  show_all_children();
  // Laid out from the first frame, drawn only while a printer is stored: the first Save must not
  // push the form down from under the next press.
  set_child_visible(false);
}

// Without a printer the banner is only left undrawn: it keeps its last text and its place in the
// layout, so nothing below moves. With "Kitchen" it reads "Active printer: Kitchen".
void ActivePrinterBanner::render(const std::optional<std::string>& active) {
  if (active) text_.set_text("Active printer: " + *active);
  set_child_visible(active.has_value());
}

NetworkPrinterSection::NetworkPrinterSection(long long defaultPort, std::function<void()> onTest,
                                             std::function<void()> onSave)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12) {
  heading(*this, "Network Printer (TCP)");
  auto* addressRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  entry(address_, "printer-address", "Printer address", "IP Address (e.g. 192.168.1.100)",
        "printer-symbolic");
  entry(port_, "printer-port", "Port", "Port", "network-wired-symbolic");
  // Filled in as real text, not as a hint, so an untouched field already holds the default port.
  port_.set_text(std::to_string(defaultPort));
  // Only a hint to on-screen keyboards: letters can still be entered or pasted, so whoever reads
  // the port must check it.
  port_.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
  // Sets the width the field asks for, not a limit on how much can be typed; the address beside it
  // takes the spare room.
  port_.set_width_chars(8);
  addressRow->pack_start(address_, Gtk::PACK_EXPAND_WIDGET);
  addressRow->pack_start(port_, Gtk::PACK_SHRINK);
  pack_start(*addressRow, Gtk::PACK_SHRINK);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  button(test_, "printer-test", "Test Print");
  PressSettle::kind(test_, PressKind::Commits);
  test_.get_style_context()->add_class("outlined");
  test_.signal_clicked().connect(std::move(onTest));
  button(save_, "printer-save", "Save");
  PressSettle::kind(save_, PressKind::Commits);
  save_.get_style_context()->add_class("filled");
  save_.signal_clicked().connect(std::move(onSave));
  buttons->pack_start(test_, Gtk::PACK_EXPAND_WIDGET);
  buttons->pack_start(save_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*buttons, Gtk::PACK_SHRINK);
  statusLine(status_, "printer-upper-status");
  pack_start(status_, Gtk::PACK_SHRINK);
  // Shows what is inside the section but not the section itself, which is up to its owner.
  show_all_children();
}

void NetworkPrinterSection::setStatus(const std::string& text, const Color& color) {
  showStatus(status_, text, color);
}

PrintServerSection::PrintServerSection(std::function<void()> onSave)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12) {
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  heading(*this, "Print Server (morvane-spoolark)");
  auto* explanation = Gtk::make_managed<Gtk::Label>(
      "Optional. When set, X/Z shift reports are sent as print jobs to this server; otherwise "
      "they print directly from this tablet.");
  explanation->set_xalign(0);
  explanation->set_line_wrap(true);
  AppTheme::paint(*explanation,
                  fmt::format("label {{ color: {}; }}", AppColors::textSecondary.css()));
  pack_start(*explanation, Gtk::PACK_SHRINK);
  entry(address_, "print-server-address", "Print server address",
        "host:port (e.g. 192.168.1.50:9100)", "network-server-symbolic");
  pack_start(address_, Gtk::PACK_SHRINK);
  button(save_, "print-server-save", "Save Print Server");
  PressSettle::kind(save_, PressKind::Commits);
  save_.get_style_context()->add_class("filled");
  save_.signal_clicked().connect(std::move(onSave));
  pack_start(save_, Gtk::PACK_SHRINK);
  show_all_children();
}

// The two device actions are kept as members because cards are made later, in showDevices; the
// scan callback is needed once and goes straight to its button.
UsbPrintersSection::UsbPrintersSection(std::function<void()> onScan, DeviceAction onTest,
                                       DeviceAction onSave)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      onTest_(std::move(onTest)),
      onSave_(std::move(onSave)),
      devices_(Gtk::ORIENTATION_VERTICAL, 8) {
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  heading(*this, "USB Printer");
  // Does not use the button helper: set_label would put a label in as the button's single child,
  // where the row with spinner and words has to go.
  nameWidget(scan_, "printer-scan", "Scan USB Devices");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_name("printer-scan-spinner");
  row->pack_start(spinner_, Gtk::PACK_SHRINK);
  row->pack_start(*Gtk::make_managed<Gtk::Label>("Scan USB Devices"), Gtk::PACK_SHRINK);
  scan_.add(*row);
  scan_.get_style_context()->add_class("outlined");
  scan_.signal_clicked().connect(std::move(onScan));
  pack_start(scan_, Gtk::PACK_SHRINK);
  statusLine(status_, "printer-lower-status");
  pack_start(status_, Gtk::PACK_SHRINK);
  devices_.set_name("printer-devices");
  pack_start(devices_, Gtk::PACK_SHRINK);
  show_all_children();
}

// The button is greyed out during a scan, so a click cannot start another. The caller must pass
// false when the scan ends, on failure too, or the button stays locked.
void UsbPrintersSection::setScanning(bool scanning) {
  scan_.set_sensitive(!scanning);
  spinner_.set_visible(scanning);
  if (scanning) {
    spinner_.start();
  } else {
    spinner_.stop();
  }
}

void UsbPrintersSection::setStatus(const std::string& text, const Color& color) {
  showStatus(status_, text, color);
}

// Replaces the whole list instead of merging, so an empty vector leaves no cards, and the
// numbering in the widget names starts from 0 again.
void UsbPrintersSection::showDevices(const std::vector<UsbPrinterDevice>& devices) {
  // get_children returns a vector of its own, so removing widgets does not disturb the loop.
  for (Gtk::Widget* child : devices_.get_children()) devices_.remove(*child);
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const UsbPrinterDevice& device = devices[i];
    // The lambdas capture the device by value, since the caller's vector may be gone when a button
    // is pressed. They also use this for the stored actions; the cards sit inside this section.
    auto* card = Gtk::make_managed<PrinterDeviceCard>(
        i, device, [this, device] { onTest_(device); }, [this, device] { onSave_(device); });
    devices_.pack_start(*card, Gtk::PACK_SHRINK);
    // The card's constructor shows only its children, so without this call a card added after a
    // scan would stay hidden.
    card->show();
  }
}

// The index only makes the widget names distinct. The card keeps no device: its callbacks already
// carry the one they act on.
PrinterDeviceCard::PrinterDeviceCard(std::size_t index, const UsbPrinterDevice& device,
                                     std::function<void()> onTest, std::function<void()> onSave)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12) {
  set_name(fmt::format("printer-device-{}", index));
  AppTheme::paint(*this, fmt::format("box {{ background-color: {}; border: 1px solid {}; "
                                     "border-radius: 8px; padding: 12px; }}",
                                     AppColors::surface.css(), AppColors::border.css()));
  auto* usbIcon = Gtk::make_managed<Gtk::Image>();
  usbIcon->set_from_icon_name("drive-removable-media-symbolic", Gtk::ICON_SIZE_DND);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* name = Gtk::make_managed<Gtk::Label>(device.name);
  name->set_name(fmt::format("printer-device-name-{}", index));
  name->set_xalign(0);
  // Vendor 1000 and product 20 read "VID: 0x03e8 PID: 0x0014"; the prefix is added here because
  // usbIdHex leaves it out.
  auto* ids = Gtk::make_managed<Gtk::Label>(
      fmt::format("VID: 0x{} PID: 0x{}", usbIdHex(device.vendorId), usbIdHex(device.productId)));
  ids->set_name(fmt::format("printer-device-ids-{}", index));
  ids->set_xalign(0);
  AppTheme::paint(
      *ids, fmt::format("label {{ color: {}; font-size: 12px; }}", AppColors::textSecondary.css()));
  texts->pack_start(*name, Gtk::PACK_SHRINK);
  texts->pack_start(*ids, Gtk::PACK_SHRINK);
  auto* test = Gtk::make_managed<Gtk::Button>();
  button(*test, fmt::format("printer-device-test-{}", index), "Test");
  PressSettle::kind(*test, PressKind::Commits);
  test->get_style_context()->add_class("outlined");
  test->signal_clicked().connect(std::move(onTest));
  auto* save = Gtk::make_managed<Gtk::Button>();
  button(*save, fmt::format("printer-device-save-{}", index), "Save");
  PressSettle::kind(*save, PressKind::Commits);
  save->get_style_context()->add_class("filled");
  save->signal_clicked().connect(std::move(onSave));
  pack_start(*usbIcon, Gtk::PACK_SHRINK);
  pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  // pack_end fills from the right edge inwards, so Save, packed first, ends up outermost with Test
  // to its left.
  pack_end(*save, Gtk::PACK_SHRINK);
  pack_end(*test, Gtk::PACK_SHRINK);
  show_all_children();
}

}  // namespace morvane
