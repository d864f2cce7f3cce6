// Route "/qr-transfer/send?txn_id=…": shows one stored order as a QR code, or as a cycle of chunk
// codes every 3 seconds, for another terminal of the business to read; the operator then confirms
// that the other terminal imported it, and this terminal's copy is marked transferred. Leaving
// without confirming changes nothing.
//
// The code is drawn as large as the screen allows, in whole pixels per module with its quiet
// zone, so a camera across the counter reads even a full version-40 code.
//
// Names: "qr-send-screen", "back-button", "qr-send-body" (a stack: "loading", "error",
// "confirming", "codes", "done"), "qr-code", "qr-send-hint", "qr-part" (caption), "qr-dots"
// holding "qr-dot-<n>", "qr-cycle-note", "qr-txn", "qr-confirm", "qr-error-text", "qr-retry",
// "qr-transferred-title", "qr-done".
#ifndef MORVANE_APP_UI_SCREENS_TRANSFER_QR_SEND_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_TRANSFER_QR_SEND_SCREEN_H_

#include <gtkmm.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/core/task.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/qr_code_view.h"

namespace morvane {

class QrTransferService;

class QrSendScreen : public Gtk::Box {
 public:
  static constexpr std::chrono::seconds kCycleInterval{3};
  // The side of the code, whatever its version: the code with its quiet zone fills the square.
  static constexpr int kCodeSize = 280;

  QrSendScreen(ScreenContext context, std::string transactionId);

  const std::vector<std::string>& codes() const { return codes_; }
  std::size_t currentIndex() const { return current_; }
  // Makes code `index` current and starts the 3-second count again (a tap on its dot).
  void showCode(std::size_t index);

 private:
  Task<void> generatePayload();
  void startAutoCycle();
  Task<void> confirmTransfer();
  void showState();
  void buildQrDisplay();
  void buildError();
  void buildTransferredSuccess();
  void buildDots();

  ScreenContext context_;
  std::string transactionId_;
  std::shared_ptr<QrTransferService> service_;
  Clock& clock_;
  std::vector<std::string> codes_;
  // The revision the codes name: confirmed only while the order is still as they show it.
  std::optional<std::int64_t> revision_;
  std::size_t current_ = 0;
  bool loading_ = true;
  bool confirming_ = false;
  bool transferred_ = false;
  std::optional<std::string> error_;
  Timer cycle_;

  Gtk::Stack body_;
  QrCodeView code_{kCodeSize, QrLevel::medium, QrFit::fill};
  Gtk::Label part_;
  Gtk::Box dots_{Gtk::ORIENTATION_HORIZONTAL, 10};
  Gtk::Label cycleNote_;
  Gtk::Label errorText_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_TRANSFER_QR_SEND_SCREEN_H_
