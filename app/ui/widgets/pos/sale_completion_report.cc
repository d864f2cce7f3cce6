/*
 * Puts the outcome of a sale completion into words and shows them as a toast, or logs them when no
 * overlay host is there. completeAndReport takes its guard and the reporter from the screen before
 * it waits, because the screen may be gone afterwards. It then reports and passes the result on.
 */
#include "app/ui/widgets/pos/sale_completion_report.h"

#include "app/core/log.h"
#include "app/ui/widgets/common/overlay_host.h"

namespace morvane {

// hostAlive_ is filled only with a host, so host_ must be tested before it is dereferenced.
CompletionReporter::CompletionReporter(Gtk::Widget& screen) : host_(OverlayHost::of(screen)) {
  if (host_) hostAlive_.emplace(*host_);
}

void CompletionReporter::transferred() const {
  if (host_ && hostAlive_->alive()) {
    host_->showToast(kTransferredOrderText, ToastKind::error);
  } else {
    logf("SALE", "{}", kTransferredOrderText);
  }
}

void CompletionReporter::report(const SaleCompletion& result) const {
  if (result.outcome == SaleCompletion::Outcome::transferred) {
    transferred();
    return;
  }
  Glib::ustring text;
  ToastKind kind = ToastKind::warning;
  if (result.outcome == SaleCompletion::Outcome::failed) {
    text = "Payment failed: " + result.error;
    kind = ToastKind::error;
  } else if (result.outcome == SaleCompletion::Outcome::kept) {
    text =
        "The sale could not be stored (" + result.error + "). The payment" + kKeptPaymentNote + ".";
  } else {
    // One warning per line; a sale without warnings leaves the text empty and shows nothing.
    for (const std::string& warning : result.warnings) {
      if (!text.empty()) text += "\n";
      text += warning;
    }
  }
  if (text.empty()) return;
  if (host_ && hostAlive_->alive()) {
    host_->showToast(text, kind);
  } else {
    logf("SALE", "{}", text.raw());
  }
}

Task<SaleCompletion> completeAndReport(Gtk::Widget& screen, ProviderContainer* container,
                                       CartPayment payment) {
  const AliveGuard alive(screen);
  const CompletionReporter reporter(screen);
  auto completing =
      completeCartSale(container, std::move(payment), [alive] { return alive.alive(); });
  SaleCompletion result = co_await std::move(completing);
  reporter.report(result);
  co_return result;
}

}  // namespace morvane
