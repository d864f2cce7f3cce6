// Payment by a mobile wallet or a national QR code through the server's payment gateway: the
// server opens a gateway payment and gives a code for the customer to scan; the wallets' payments
// are confirmed by asking the server every 5 seconds, "mmqr" by the operator. Opened as a
// full-screen page over the payment screen, not as a route.
//
// A payment the customer has made is never asked for twice: once confirmed, a sale that failed to
// be stored is offered for storing again, never a new gateway payment; and an order that another
// terminal took over is refused before any gateway payment is opened.
#ifndef MORVANE_APP_UI_SCREENS_POS_QR_PAYMENT_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_POS_QR_PAYMENT_SCREEN_H_

#include <gtkmm.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/models/payment_state.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/qr_code_view.h"
#include "app/ui/widgets/common/top_bar.h"
#include "app/utils/app_colors.h"

namespace morvane {

class QrPaymentScreen : public Gtk::Box {
 public:
  static constexpr int kCodeSeconds = 300;
  static constexpr std::chrono::seconds kTick{1};
  static constexpr std::chrono::seconds kPollInterval{5};
  // The code with its quiet zone, square, inside the white frame of 256.
  static constexpr int kCodeSize = 220;

  QrPaymentScreen(ScreenContext context, double amount, std::string provider,
                  std::vector<PaymentEntry> earlier);
  ~QrPaymentScreen() override;

  static Task<void> open(Gtk::Widget& anchor, ScreenContext context, double amount,
                         std::string provider, std::vector<PaymentEntry> earlier);

  // "5:00", "0:59": whole minutes, then two-digit seconds.
  static std::string timerText(int seconds);

  int secondsLeft() const { return secondsLeft_; }
  bool expired() const { return expired_; }
  bool polling() const { return pollTimer_.active(); }
  const std::optional<std::string>& qrData() const { return qrData_; }

 private:
  void packCodeArea(Color color);
  void packExpired(Color color);
  void packLive(Color color);
  struct Gateway {
    std::optional<std::string> qrData, reference, referenceNumber, expiresAt;
  };
  static Task<void> initiateGateway(QrPaymentScreen* self);
  static Task<void> checkStatus(QrPaymentScreen* self, std::string reference,
                                std::string referenceNumber);
  static Task<void> completeTransaction(QrPaymentScreen* self);
  void startCountdown(int seconds);
  void startPolling(std::string reference, std::string referenceNumber);
  void manualConfirm();
  void tryAgain();
  // Every way out (back arrow, either Cancel, another page taking the router, the page's end)
  // leaves: both timers stop, and no answer or completion still running stores anything.
  void close();
  void leave();
  // Settles the page's kept waiting payment as `status` with `note`, once.
  void letKeptGo(const char* status, const char* note);
  void update();

  ScreenContext context_;
  double amount_;
  std::string provider_;
  std::vector<PaymentEntry> earlier_;
  std::shared_ptr<Clock> clock_;

  Timer countdown_;
  Timer pollTimer_;
  int secondsLeft_ = kCodeSeconds;
  bool expired_ = false;
  bool completing_ = false;
  bool loading_ = false;
  bool failed_ = false;
  // The customer's payment is known to be made (confirmed by the gateway or the operator).
  bool confirmed_ = false;
  std::optional<std::string> qrData_;
  // The reference of this page's payment kept as waiting (waiting_wallet.h) until it is settled.
  std::optional<std::string> kept_;
  // Each opening of a gateway payment; answers to an abandoned one are ignored.
  std::uint64_t attempt_ = 0;
  // Shared with the completion, which may outlast the page.
  std::shared_ptr<bool> left_ = std::make_shared<bool>(false);
  std::uint64_t routeKey_;
  Subscription routeChanges_;

  TopBar bar_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Label amountLabel_;
  Gtk::Box frame_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Stack area_;
  Gtk::Spinner loadingSpinner_;
  Gtk::Box failedBox_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Button failedTryAgain_{"Try Again"};
  QrCodeView code_{kCodeSize, QrLevel::low, QrFit::fill};
  Gtk::Box placeholder_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box expiredBox_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Button expiredTryAgain_{"Try Again"};
  Gtk::Button expiredCancel_{"Cancel"};
  Gtk::Box liveBox_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label scanHint_;
  Gtk::Label timer_;
  Gtk::Box waiting_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button received_{"Payment Received"};
  Gtk::Button saveAgain_{"Save Sale Again"};
  Gtk::Button cancel_{"Cancel"};
  Gtk::Spinner completingSpinner_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_POS_QR_PAYMENT_SCREEN_H_
