/*
 * Passes the page's key events to the wedge decoder, which is given canCapture() as its test and
 * hands finished codes to the owner.
 */
#include "app/ui/widgets/scanning/scanner_input_listener.h"

namespace morvane {

// The decoder's callback reads onScan_ at delivery, so setOnScan() needs no rebuild.
ScannerInputListener::ScannerInputListener(Gtk::Widget& page, OnScan onScan, Clock& clock)
    : onScan_(std::move(onScan)),
      decoder_([this](const std::string& code) { onScan_(code); },
               [this, p = &page] { return canCapture(*p); }, clock),
      keys_(page, [this](const KeyEvent& event) { return decoder_.handleEvent(event); }) {}

ScannerInputListener::~ScannerInputListener() { decoder_.dispose(); }

bool ScannerInputListener::canCapture(Gtk::Widget& page) const {
  return !textFieldHasFocus(page) || (scanField_ != nullptr && scanField_->is_focus());
}

}  // namespace morvane
