// The modal NFC read: asks for a card, reads once for up to 30 seconds, and offers "Retry" and
// "Close" when the read did not give a tag. Tapping outside does not close it.
#ifndef MORVANE_APP_UI_WIDGETS_NFC_NFC_READ_DIALOG_H_
#define MORVANE_APP_UI_WIDGETS_NFC_NFC_READ_DIALOG_H_

#include <gtkmm.h>

#include <chrono>
#include <memory>
#include <optional>

#include "app/core/task.h"
#include "app/services/platform/nfc_service.h"

namespace morvane {

class NfcReadDialog {
 public:
  static constexpr std::chrono::seconds kReadTimeout{30};
  static constexpr const char* kPrompt = "Hold card near device";
  static constexpr const char* kHint = "Place the NFC card on the back of the device";
  static constexpr const char* kTimedOut = "Timed out — no card detected";
  static constexpr const char* kUnavailable = "NFC not available on this device";

  // The tag read, or nothing when the dialog was closed without one. The dialog's parts are named
  // "nfc-dialog-icon", "nfc-dialog-status", "nfc-dialog-hint", "nfc-dialog-cancel",
  // "nfc-dialog-close" and "nfc-dialog-retry".
  static Task<std::optional<NfcResult>> show(Gtk::Widget& anchor,
                                             std::shared_ptr<NfcService> service);
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_NFC_NFC_READ_DIALOG_H_
