// Route "/qr-transfer/receive": reads the codes of another terminal's order with the camera,
// collects its chunks, and imports it as a held order of this terminal. Every detection counts
// (no settle time): the sender cycles its parts every 3 seconds. Texts that are not transfer codes
// (a product barcode, another protocol) change nothing; an import that fails shows its reason.
// An order that carries payments taken on the sender, or lines for products this terminal does not
// know, is shown first: a manager's PIN accepts them and the order is imported with them (the
// manager is stored with them), or they are refused and nothing is imported.
//
// Names: "qr-receive-screen", "back-button", "qr-receive-body" (a stack: "scanner", "result"),
// "qr-camera-preview", "qr-camera-state", "qr-import-veil", "qr-scan-hint", "qr-progress-text",
// "qr-progress", "qr-result-title", "qr-result-line", "qr-result-note", "qr-scan-another",
// "qr-result-done"; the "payments" view: "qr-payments-title", "qr-payments-list" (rows
// "qr-payment-N", "qr-unknown-line-N"), "qr-payments-refuse", "qr-payments-accept".
#ifndef MORVANE_APP_UI_SCREENS_TRANSFER_QR_RECEIVE_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_TRANSFER_QR_RECEIVE_SCREEN_H_

#include <gtkmm.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/task.h"
#include "app/services/scanning/camera_scanner.h"
#include "app/services/transfer/qr_transfer_service.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/scanning/camera_preview_paint.h"

namespace morvane {

class QrReceiveScreen : public Gtk::Box {
 public:
  static constexpr int kFrameSize = 280;

  explicit QrReceiveScreen(ScreenContext context);
  ~QrReceiveScreen() override;

  const std::optional<QrTransferResult>& result() const { return result_; }
  // The payments and unknown products waiting for a manager, shown before anything is imported.
  const std::optional<QrTransferToApprove>& paymentsToApprove() const {
    return approval_;
  }
  bool importing() const { return importing_; }

 private:
  void onDetect(const CameraDetection& detection);
  void onStatus(CameraStatus status, const std::string& message);
  void processScannedValue(const std::string& text);
  void handleChunk(const nlohmann::json& chunk, const std::string& text);
  Task<void> assembleAndImport();
  // `joined`: the payload was joined from chunks.
  Task<void> importTransaction(std::string payload, bool joined);
  void showResult(QrTransferResult result);
  // An approval waits for a manager; any other result is shown.
  void waitOrShow(QrTransferResult result, std::string payload);
  static Task<void> confirmReplacement(QrReceiveScreen* self, AliveGuard guard, std::string payload,
                                       QrTransferToReplace asking);
  static Task<void> acceptPayments(QrReceiveScreen* self, AliveGuard guard);
  void refusePayments();
  void reset();
  void release();
  void buildScanner();
  void buildResult();
  void buildPayments();
  void showState();

  ScreenContext context_;
  std::shared_ptr<QrTransferService> service_;
  std::unique_ptr<CameraScanner> scanner_;
  bool released_ = false;
  std::set<std::int64_t> receivedIndices_;
  std::vector<std::string> receivedChunks_;
  std::int64_t totalChunks_ = 0;
  bool importing_ = false;
  std::optional<QrTransferResult> result_;
  // The title of a refusal staff made ("Payments Refused", or "Order Refused" for unknown lines).
  std::optional<std::string> refusedTitle_;
  std::optional<QrTransferToApprove> approval_;
  std::string approvalPayload_;
  bool approving_ = false;
  // Staff said the code's newer version replaces the copy held here (kept for a manager's
  // acceptance that follows).
  bool replaceConfirmed_ = false;
  bool replacing_ = false;  // staff are asked whether the code's version replaces the held one
  AliveGuard guard_{*this};
  std::optional<std::string> lastValue_;

  Gtk::Stack body_;
  CameraPreview preview_;
  Gtk::Label cameraState_;
  Gtk::Box veil_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Spinner veilSpinner_;
  Gtk::Box hint_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box progressBox_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label progressText_;
  Gtk::ProgressBar progress_;
  Gtk::Image resultBadge_;
  Gtk::Label resultTitle_;
  Gtk::Label resultLine_;
  Gtk::Label resultNote_;
  Gtk::Label approvalTitle_;
  Gtk::Label approvalNote_;
  Gtk::Box paymentsList_{Gtk::ORIENTATION_VERTICAL, 6};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_TRANSFER_QR_RECEIVE_SCREEN_H_
