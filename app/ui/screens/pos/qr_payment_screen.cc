/*
 * Takes one gateway payment from opening to a stored sale and then closes its own page.
 * Construction either picks up a payment already confirmed or starts the countdown and
 * initiateGateway, which fetches the code, has a polled payment kept as waiting and starts the
 * status checks. A "confirmed" answer in checkStatus and a press reaching manualConfirm both lead
 * to completeTransaction. The coroutines hold the page as a plain pointer, so after an await they
 * ask an AliveGuard before using it again, and the gateway calls also compare attempt_ to drop
 * outdated answers. The loading, failed, expired, confirmed and completing flags are the shared
 * state, and update() alone turns them into what is visible.
 */
#include "app/ui/screens/pos/qr_payment_screen.h"

#include <fmt/format.h>

#include <exception>
#include <stdexcept>
#include <utility>

#include "app/core/date_time.h"
#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/sales/payment_provider.h"
#include "app/providers/sales/sale_completion.h"
#include "app/providers/platform/database_provider.h"
#include "app/services/api/api_client.h"
#include "app/services/sales/waiting_wallet.h"
#include "app/ui/theme/app_icons.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/pos/payment_look.h"
#include "app/ui/widgets/pos/sale_completion_report.h"
#include "app/utils/app_colors.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

// A provider without a PaymentMethodInfo still gets a usable page: the generic label here and the
// primary colour from providerColor.
std::string providerLabel(const std::string& provider) {
  const PaymentMethodInfo* method = paymentMethodInfo(provider);
  return method ? std::string(method->label) : "Payment";
}

Color providerColor(const std::string& provider) {
  const PaymentMethodInfo* method = paymentMethodInfo(provider);
  return method ? Color{method->color} : AppColors::primary;
}

// A member of a gateway answer: a text, or absent (null counts as absent); any other type is a
// malformed answer.
std::optional<std::string> gatewayText(const nlohmann::json& body, const char* key) {
  // find() gives end() for JSON that is not an object, so such an answer reads as having no
  // members instead of throwing here.
  const auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  // Thrown inside initiateGateway's try block, so a malformed answer ends in the "failed" view
  // with Try Again.
  if (!it->is_string()) throw std::runtime_error(fmt::format("\"{}\" is not a text", key));
  return it->get<std::string>();
}

// The label is managed, so the box it is packed into owns it; callers must not delete it.
Gtk::Label& qrLabel(Gtk::Box& box, const std::string& text, const char* name = nullptr) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  if (name) l->set_name(name);
  l->set_line_wrap(true);
  l->set_justify(Gtk::JUSTIFY_CENTER);
  box.pack_start(*l, Gtk::PACK_SHRINK);
  return *l;
}

}  // namespace

// The bar_ initialiser reads the member provider_, not the parameter, which has been moved from by
// then. That works because provider_ is declared before bar_ in the class; keep that order.
QrPaymentScreen::QrPaymentScreen(ScreenContext context, double amount, std::string provider,
                                 std::vector<PaymentEntry> earlier)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      amount_(amount),
      provider_(std::move(provider)),
      earlier_(std::move(earlier)),
      clock_(context.container.read(clockProvider)),
      routeKey_(context.router.current().key),
      bar_(providerLabel(provider_), [this] { close(); }) {
  set_name("qr-payment-screen");
  get_style_context()->add_class("screen");
  installPaymentLook(*this);
  pack_start(bar_, Gtk::PACK_SHRINK);
  const Color color = providerColor(provider_);

  column_.set_size_request(420, -1);
  column_.set_halign(Gtk::ALIGN_CENTER);
  column_.set_valign(Gtk::ALIGN_CENTER);
  amountLabel_.set_name("qr-amount");
  amountLabel_.set_text(Formatters::currency(amount_));
  amountLabel_.get_style_context()->add_class("money-large");
  column_.pack_start(amountLabel_, Gtk::PACK_SHRINK);

  packCodeArea(color);
  packExpired(color);
  packLive(color);

  completingSpinner_.set_name("qr-completing");
  column_.pack_start(completingSpinner_, Gtk::PACK_SHRINK);
  pack_start(column_, Gtk::PACK_EXPAND_WIDGET);
  // Shows everything packed so far, even boxes that exclude each other, so it must come before the
  // first update(), which hides what does not apply. Both ways out of this constructor reach
  // update(). The stack also needs its children shown before it can switch to one.
  show_all_children();
  // The page lies over the current route and is not one itself, so navigation would not take it
  // away. A route key other than the one read at construction means the screen below has changed,
  // and the page closes itself.
  routeChanges_ = context_.router.listen([this] {
    if (context_.router.current().key != routeKey_) close();
  });

  const auto& confirmed = context_.container.read(paymentProvider)->state().confirmedWallet;
  if (confirmed && confirmed->method == provider_) {
    // Paid already, only not stored: offer the storing again, with no new gateway payment.
    confirmed_ = true;
    // The amount already confirmed replaces the one passed in, because this is the sum the sale
    // has to record.
    amount_ = confirmed->amount;
    amountLabel_.set_text(Formatters::currency(amount_));
    update();
    return;
  }
  // Started before the request, so the time spent waiting for the gateway counts too.
  // initiateGateway restarts it if the answer carries a usable expiry time.
  startCountdown(kCodeSeconds);
  spawn(initiateGateway(this), "gateway initiation");
}

// The white square of the code area.
void QrPaymentScreen::packCodeArea(Color color) {
  frame_.set_size_request(256, 256);
  frame_.set_halign(Gtk::ALIGN_CENTER);
  frame_.get_style_context()->add_class("qr-frame");
  area_.set_name("qr-area");
  loadingSpinner_.set_size_request(48, 48);
  // The names given to the stack's children ("loading", "failed", "code", "placeholder") are the
  // ones update() switches by; change them in both places.
  area_.add(loadingSpinner_, "loading");
  auto* errorIcon = Gtk::make_managed<Gtk::Image>();
  AppIcons::show(*errorIcon, "dialog-error-symbolic", 48, AppColors::error);
  failedBox_.pack_start(*errorIcon, Gtk::PACK_SHRINK);
  qrLabel(failedBox_, "Failed to initiate payment.", "qr-failed-text");
  qrLabel(failedBox_, "Check your connection.");
  nameWidget(failedTryAgain_, "qr-failed-try-again", "Try Again");
  PressSettle::kind(failedTryAgain_, PressKind::Commits);
  failedTryAgain_.get_style_context()->add_class("filled");
  // Doubled braces are fmt's escape for literal ones, so the result is a plain CSS rule such as
  // button { background-color: ...; }.
  AppTheme::paint(failedTryAgain_, fmt::format("button {{ background-color: {}; }}", color.css()));
  failedTryAgain_.set_halign(Gtk::ALIGN_CENTER);
  failedTryAgain_.set_margin_top(8);
  failedTryAgain_.signal_clicked().connect([this] { tryAgain(); });
  failedBox_.pack_start(failedTryAgain_, Gtk::PACK_SHRINK);
  failedBox_.set_valign(Gtk::ALIGN_CENTER);
  area_.add(failedBox_, "failed");
  code_.set_halign(Gtk::ALIGN_CENTER);
  code_.set_valign(Gtk::ALIGN_CENTER);
  area_.add(code_, "code");
  auto* qrIcon = Gtk::make_managed<Gtk::Image>();
  AppIcons::show(*qrIcon, AppIcons::kQrCode, 96, color);
  placeholder_.pack_start(*qrIcon, Gtk::PACK_SHRINK);
  qrLabel(placeholder_, "QR Code");
  placeholder_.set_valign(Gtk::ALIGN_CENTER);
  area_.add(placeholder_, "placeholder");
  frame_.pack_start(area_, Gtk::PACK_EXPAND_WIDGET);
  column_.pack_start(frame_, Gtk::PACK_SHRINK);
}

// The code expired: try again or cancel.
void QrPaymentScreen::packExpired(Color color) {
  auto* timerIcon = Gtk::make_managed<Gtk::Image>();
  timerIcon->set_from_icon_name("alarm-symbolic", Gtk::ICON_SIZE_DIALOG);
  timerIcon->get_style_context()->add_class("warning-text");
  expiredBox_.pack_start(*timerIcon, Gtk::PACK_SHRINK);
  qrLabel(expiredBox_, "Payment timed out", "qr-timed-out");
  auto* expiredRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  expiredRow->set_homogeneous(true);
  nameWidget(expiredTryAgain_, "qr-try-again", "Try Again");
  PressSettle::kind(expiredTryAgain_, PressKind::Commits);
  expiredTryAgain_.get_style_context()->add_class("filled");
  AppTheme::paint(expiredTryAgain_, fmt::format("button {{ background-color: {}; }}", color.css()));
  expiredTryAgain_.signal_clicked().connect([this] { tryAgain(); });
  nameWidget(expiredCancel_, "qr-expired-cancel", "Cancel");
  expiredCancel_.get_style_context()->add_class("outlined");
  expiredCancel_.signal_clicked().connect([this] { close(); });
  expiredRow->pack_start(expiredTryAgain_);
  expiredRow->pack_start(expiredCancel_);
  expiredBox_.pack_start(*expiredRow, Gtk::PACK_SHRINK);
  column_.pack_start(expiredBox_, Gtk::PACK_SHRINK);
}

// Showing the code: the hint, the countdown, the wait and the manual confirmation.
void QrPaymentScreen::packLive(Color color) {
  // Every control of the live view is packed here, whatever the provider; update() decides which
  // of them show for this provider and state.
  scanHint_.set_text("Scan with " + providerLabel(provider_) + " app to pay");
  liveBox_.pack_start(scanHint_, Gtk::PACK_SHRINK);
  timer_.set_name("qr-timer");
  liveBox_.pack_start(timer_, Gtk::PACK_SHRINK);
  auto* waitSpinner = Gtk::make_managed<Gtk::Spinner>();
  waitSpinner->start();
  AppTheme::paint(*waitSpinner, fmt::format("spinner {{ color: {}; }}", color.css()));
  waiting_.set_name("qr-waiting");
  waiting_.set_halign(Gtk::ALIGN_CENTER);
  waiting_.pack_start(*waitSpinner, Gtk::PACK_SHRINK);
  waiting_.pack_start(*Gtk::make_managed<Gtk::Label>("Waiting for payment..."), Gtk::PACK_SHRINK);
  liveBox_.pack_start(waiting_, Gtk::PACK_SHRINK);
  nameWidget(received_, "qr-payment-received", "Payment Received");
  PressSettle::kind(received_, PressKind::Commits);
  received_.get_style_context()->add_class("filled");
  AppTheme::paint(received_,
                  fmt::format("button {{ background-color: {}; }}", AppColors::success.css()));
  received_.signal_clicked().connect([this] { manualConfirm(); });
  liveBox_.pack_start(received_, Gtk::PACK_SHRINK);
  nameWidget(saveAgain_, "qr-save-again", "Save Sale Again");
  PressSettle::kind(saveAgain_, PressKind::Commits);
  saveAgain_.get_style_context()->add_class("filled");
  // Same handler as "Payment Received": manualConfirm sees that confirmed_ is set and goes
  // straight to storing the sale.
  saveAgain_.signal_clicked().connect([this] { manualConfirm(); });
  liveBox_.pack_start(saveAgain_, Gtk::PACK_SHRINK);
  nameWidget(cancel_, "qr-cancel", "Cancel");
  cancel_.get_style_context()->add_class("outlined");
  cancel_.signal_clicked().connect([this] { close(); });
  liveBox_.pack_start(cancel_, Gtk::PACK_SHRINK);
  column_.pack_start(liveBox_, Gtk::PACK_SHRINK);
}

// Covers a page destroyed without close(): the timers' callbacks hold this pointer and must be
// stopped. After close() the second leave() does no harm, since kept_ is already settled or
// deliberately left waiting.
QrPaymentScreen::~QrPaymentScreen() { leave(); }

Task<void> QrPaymentScreen::open(Gtk::Widget& anchor, ScreenContext context, double amount,
                                 std::string provider, std::vector<PaymentEntry> earlier) {
  OverlayHost* host = OverlayHost::of(anchor);
  if (!host) co_return;
  // Built only once a host is found, because the constructor itself may already open a gateway
  // payment. Without a host nothing is started.
  auto* page =
      Gtk::make_managed<QrPaymentScreen>(context, amount, std::move(provider), std::move(earlier));
  co_await host->present(*page, ModalPlacement::fill, false);
}

// Minutes are not split into hours: 125 gives "2:05" and 3600 gives "60:00".
std::string QrPaymentScreen::timerText(int seconds) {
  return fmt::format("{}:{:02d}", seconds / 60, seconds % 60);
}

namespace {

// The page's waiting payment is settled here: its sale stored, or the page left without it.
Task<void> settleKept(ProviderContainer* container, std::string reference, std::string status,
                      std::string note) {
  // Works from a container pointer and its own copies of the strings, never from the page, so it
  // can finish after the page is gone. A failure is only logged, as no caller waits for the
  // result.
  try {
    auto settling = settleWaitingWallet(*container->read(databaseProvider), std::move(reference),
                                        std::move(status), std::move(note));
    co_await std::move(settling);
  } catch (...) {
    logf("GATEWAY", "waiting payment not settled: {}", errorText(std::current_exception()));
  }
}

}  // namespace

void QrPaymentScreen::letKeptGo(const char* status, const char* note) {
  if (!kept_) return;
  // The reference is copied into the task's own parameter before kept_ is reset on the next line.
  // The reset makes a second call do nothing, so one payment is not settled twice.
  spawn(settleKept(&context_.container, *kept_, status, note), "waiting payment");
  kept_.reset();
}

void QrPaymentScreen::leave() {
  // A payment known to be made stays waiting until its sale is stored: a restart asks after it.
  if (!confirmed_) letKeptGo("left", "left by staff before it was paid");
  *left_ = true;
  countdown_.stop();
  pollTimer_.stop();
  ++attempt_;  // a gateway or status answer still on its way is ignored
}

void QrPaymentScreen::close() {
  // Left before anything else: the page may outlive its closing (a reader of the screen holds
  // it), and its timers and answers must not store a sale then.
  leave();
  // Dropped so that a later route change cannot call close() again on a page that is closed but
  // still held by someone.
  routeChanges_ = {};
  closeModal(*this, std::nullopt);
}

// Also restarts a countdown that is already running, and clears expired_, so the live view comes
// back.
void QrPaymentScreen::startCountdown(int seconds) {
  countdown_.stop();
  secondsLeft_ = seconds;
  expired_ = false;
  countdown_ = Timer::periodic(*clock_, kTick, [this] {
    // The last second is spent by the expiring tick, not by a decrement. From 3, the ticks give 2,
    // then 1, and the third one expires, so the full time passes and secondsLeft_ stays at 1.
    if (secondsLeft_ > 1) {
      --secondsLeft_;
    } else {
      countdown_.stop();
      // No new status checks start after expiry, but attempt_ is not raised here, so an answer
      // already on its way can still confirm the payment.
      pollTimer_.stop();
      expired_ = true;
    }
    update();
  });
  update();
}

void QrPaymentScreen::startPolling(std::string reference, std::string referenceNumber) {
  pollTimer_.stop();
  pollTimer_ = Timer::periodic(*clock_, kPollInterval, [this, reference, referenceNumber] {
    // Ticks do not wait for earlier answers; the completion guard keeps a late one harmless.
    if (!completing_) spawn(checkStatus(this, reference, referenceNumber), "gateway status");
  });
}

Task<void> QrPaymentScreen::initiateGateway(QrPaymentScreen* self) {
  const AliveGuard alive(*self);
  // Made while the page certainly exists; the takeover is then reported before the page is checked
  // for being alive.
  const CompletionReporter reporter(*self);
  // Taking a new number outdates every earlier call still waiting. leave() raises the same
  // counter, so one comparison covers both a retry and a page that was left.
  const std::uint64_t attempt = ++self->attempt_;
  self->loading_ = true;
  self->failed_ = false;
  self->update();
  try {
    // A taken-over order is refused before the customer is asked for any money.
    const bool transferred = co_await cartOrderTransferred(&self->context_.container);
    if (transferred) {
      reporter.transferred();
      if (alive.alive()) self->close();
      co_return;
    }
    if (!alive.alive() || attempt != self->attempt_) co_return;
    JsonBody body = JsonBody::object();
    body["provider"] = self->provider_;
    body["amount"] = self->amount_;
    body["description"] = "POS payment " + Formatters::currency(self->amount_);
    ApiClient api({.clock = self->clock_.get()});
    const auto answer = co_await api.post("/gateway/initiate", std::move(body));
    if (!alive.alive() || attempt != self->attempt_) co_return;
    // An empty answer counts as a failure just like an exception. The countdown keeps running, so
    // the page may still expire while it shows the failure.
    if (!answer) {
      self->loading_ = false;
      self->failed_ = true;
      self->update();
      co_return;
    }
    Gateway gateway{gatewayText(*answer, "qr_data"), gatewayText(*answer, "reference"),
                    gatewayText(*answer, "reference_number"), gatewayText(*answer, "expires_at")};
    // An expiry that is absent, unreadable or already past leaves the countdown from kCodeSeconds
    // running. Otherwise the remaining time is cut to whole seconds: 90.7 seconds left restarts it
    // at 90, shown as "1:30".
    if (gateway.expiresAt) {
      if (const auto until = DateTime::parseIso8601(*gateway.expiresAt)) {
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(until->toTimePoint() -
                                                                           self->clock_->now());
        if (left.count() > 0) self->startCountdown(static_cast<int>(left.count()));
      }
    }
    // A status check needs both references, so without either of them the code is shown but
    // nothing is polled or kept as waiting.
    if (usesPolling(self->provider_) && gateway.reference && gateway.referenceNumber &&
        !self->expired_) {
      // Kept before the customer sees the code, with the order it pays for: a payment made while
      // the terminal is down is asked after at the next start, never lost.
      ProviderContainer* container = &self->context_.container;
      const std::string reference = *gateway.reference;
      WaitingWallet wallet{.provider = self->provider_,
                           .reference = reference,
                           .referenceNumber = *gateway.referenceNumber,
                           .amount = self->amount_};
      auto keeping = keepWalletWaiting(container, std::move(wallet));
      co_await std::move(keeping);
      // The page may have been left or retried while the payment was being stored as waiting.
      // kept_ was not set yet, so letKeptGo could not see this payment; it is settled here
      // instead, using only locals because the page may no longer exist.
      if (!alive.alive() || attempt != self->attempt_) {
        spawn(settleKept(container, reference, "left", "left by staff before it was paid"),
              "waiting payment");
        co_return;
      }
      self->kept_ = reference;
      // The countdown can run out during the await above. The payment is then kept without being
      // polled, and tryAgain or leave settles it.
      if (!self->expired_) self->startPolling(*gateway.reference, *gateway.referenceNumber);
    }
    // The spinner stays until the waiting payment is stored, so the code never appears before
    // that. An answer without "qr_data" ends in the placeholder view.
    self->loading_ = false;
    self->qrData_ = gateway.qrData;
    self->update();
  } catch (...) {
    // Reached by network errors, malformed members and a failure to keep the payment waiting
    // alike; in each case no code is shown. An outdated attempt is logged but leaves the page's
    // state alone.
    logf("GATEWAY", "initiation failed: {}", errorText(std::current_exception()));
    if (alive.alive() && attempt == self->attempt_) {
      self->loading_ = false;
      self->failed_ = true;
      self->update();
    }
  }
}

Task<void> QrPaymentScreen::checkStatus(QrPaymentScreen* self, std::string reference,
                                        std::string referenceNumber) {
  const AliveGuard alive(*self);
  // Read, not raised: many checks belong to one opened payment, and they must not outdate each
  // other.
  const std::uint64_t attempt = self->attempt_;
  std::optional<nlohmann::json> answer;
  try {
    JsonBody body = JsonBody::object();
    body["provider"] = self->provider_;
    body["reference"] = reference;
    body["reference_number"] = referenceNumber;
    ApiClient api({.clock = self->clock_.get()});
    answer = co_await api.post("/gateway/check_status", std::move(body));
  } catch (...) {
    co_return;  // asked again on the next tick
  }
  // Checks can overlap when an answer takes longer than kPollInterval. The first "confirmed"
  // answer sets confirmed_, and the others stop here, so the payment is recorded and completed
  // once.
  if (!alive.alive() || *self->left_ || self->completing_ || self->confirmed_ ||
      attempt != self->attempt_) {
    co_return;
  }
  // value() throws on JSON that is not an object, hence the test before it. A missing "status"
  // becomes null, which differs from "confirmed".
  if (!answer || !answer->is_object() || answer->value("status", nlohmann::json()) != "confirmed") {
    co_return;  // not yet: the next tick asks again
  }
  self->pollTimer_.stop();
  // Recorded in the payment provider before the sale is stored. If storing fails and the page is
  // closed, the next page for this method finds the payment there and opens no new one.
  self->context_.container.read(paymentProvider)
      ->confirmWallet({self->provider_, self->amount_, 0.0});
  self->confirmed_ = true;
  co_await completeTransaction(self);
}

// Serves the first confirmation by the operator and every later attempt to store the sale. Only
// the first one records the payment; repeats go directly to completeTransaction.
void QrPaymentScreen::manualConfirm() {
  if (completing_ || *left_) return;
  pollTimer_.stop();
  if (!confirmed_) {
    confirmed_ = true;
    context_.container.read(paymentProvider)->confirmWallet({provider_, amount_, 0.0});
  }
  spawn(completeTransaction(this), "gateway completion");
}

void QrPaymentScreen::tryAgain() {
  if (confirmed_ || completing_ || *left_) return;  // a made payment is stored, never asked for again
  pollTimer_.stop();
  // Must come before the new attempt, because kept_ holds a single reference and the next gateway
  // answer would overwrite it.
  letKeptGo("left", "given up by staff for a new code");
  qrData_.reset();
  expired_ = false;
  failed_ = false;
  startCountdown(kCodeSeconds);
  spawn(initiateGateway(this), "gateway initiation");
}

Task<void> QrPaymentScreen::completeTransaction(QrPaymentScreen* self) {
  if (self->completing_ || *self->left_) co_return;
  const AliveGuard alive(*self);
  // Set before the first await, so a second press or a late status answer returns at the guard
  // above instead of storing the sale twice.
  self->completing_ = true;
  self->countdown_.stop();
  self->pollTimer_.stop();
  self->update();
  // The payment carries copies, and stillWanted holds the shared left_ flag rather than the page,
  // so it can still be asked after the page is destroyed.
  CartPayment wallet{.method = self->provider_,
                     .amount = self->amount_,
                     .earlier = self->earlier_,
                     .openedForDue = self->amount_,
                     .stillWanted = [left = self->left_] { return !*left; },
                     .takenOutsideTill = true};
  ProviderContainer* container = &self->context_.container;
  // Copied now because the page, and kept_ with it, may be gone when the completion returns.
  const std::optional<std::string> kept = self->kept_;
  auto completing = completeAndReport(*self, container, std::move(wallet));
  const SaleCompletion result = co_await std::move(completing);
  // Settled whether or not the page is still shown: the sale holds the payment now.
  if (kept && (result.outcome == SaleCompletion::Outcome::stored ||
               result.outcome == SaleCompletion::Outcome::kept)) {
    spawn(settleKept(container, *kept, "stored",
                     result.outcome == SaleCompletion::Outcome::kept ? "kept with its order"
                                                                     : "its sale is stored"),
          "waiting payment");
    if (alive.alive()) self->kept_.reset();
  }
  if (!alive.alive() || result.outcome == SaleCompletion::Outcome::abandoned) co_return;
  // confirmed_ stays set, so the button that comes back retries only the storing. Neither the
  // countdown nor the polling is restarted.
  if (result.outcome == SaleCompletion::Outcome::failed) {
    self->completing_ = false;
    self->update();
    co_return;
  }
  // Any remaining outcome closes the page. As confirmed_ is set, leave() does not settle a payment
  // still in kept_ as "left".
  self->close();
}

void QrPaymentScreen::update() {
  const bool polls = usesPolling(provider_);
  // The order of the tests is the priority: loading hides everything else, and a failure shows
  // only while there is no code. The placeholder takes the rest, such as a code that has expired.
  if (loading_) {
    area_.set_visible_child("loading");
    loadingSpinner_.start();
  } else if (failed_ && !qrData_) {
    area_.set_visible_child("failed");
  } else if (qrData_ && !expired_) {
    code_.setText(*qrData_);
    area_.set_visible_child("code");
  } else {
    area_.set_visible_child("placeholder");
  }
  expiredBox_.set_visible(expired_);
  liveBox_.set_visible(!expired_);
  timer_.set_text("Expires in " + timerText(secondsLeft_));
  // The warning colour starts at "0:59"; at exactly 60 seconds, "1:00", it is still off.
  setStyleClass(timer_, "warning-text", secondsLeft_ <= 59);
  // Nothing is awaited from a code that was never opened: the failure asks to try again.
  waiting_.set_visible(!completing_ && !loading_ && polls && !confirmed_ && (qrData_ || !failed_));
  // For "mmqr" this button stays after a failed storing and serves as the retry. Polled providers
  // get saveAgain_ instead, and only once the payment is confirmed.
  received_.set_visible(!completing_ && provider_ == "mmqr");
  saveAgain_.set_visible(!completing_ && confirmed_ && polls);
  // While the sale is being stored the Cancel button is hidden, but the bar's back arrow still
  // reaches close().
  cancel_.set_visible(!completing_);
  completingSpinner_.set_visible(completing_);
  completingSpinner_.property_active() = completing_;
}

}  // namespace morvane
