// Hands each keyboard-wedge scan made while its page is on top to its owner. A screen keeps one
// as a member, built with any widget of its page; it adds nothing to the screen. Scans are not
// captured while a text field has the focus: then the scanner's keys are typing in that field;
// unless it is a field the screen names as one a scan may be typed into (a search for what the
// scanned code finds), where the burst still counts as a scan and its Enter is the scan's.
#ifndef MORVANE_APP_UI_WIDGETS_SCANNING_SCANNER_INPUT_LISTENER_H_
#define MORVANE_APP_UI_WIDGETS_SCANNING_SCANNER_INPUT_LISTENER_H_

#include <gtkmm.h>

#include <functional>
#include <string>

#include "app/core/clock.h"
#include "app/services/scanning/scanner_input_service.h"
#include "app/ui/widgets/common/page_keys.h"

namespace morvane {

class ScannerInputListener {
 public:
  using OnScan = std::function<void(const std::string& code)>;

  ScannerInputListener(Gtk::Widget& page, OnScan onScan, Clock& clock = systemClock());
  ~ScannerInputListener();

  // Later scans go to `onScan`; a burst under way is kept.
  void setOnScan(OnScan onScan) { onScan_ = std::move(onScan); }
  // A scan typed into `field` while it has the focus is taken as a scan too (its characters have
  // gone into the field: the owner empties it). `field` must outlive the listener.
  void takeScansTypedInto(Gtk::Widget& field) { scanField_ = &field; }

 private:
  bool canCapture(Gtk::Widget& page) const;

  OnScan onScan_;
  Gtk::Widget* scanField_ = nullptr;
  ScannerInputService decoder_;
  PageKeyListener keys_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SCANNING_SCANNER_INPUT_LISTENER_H_
