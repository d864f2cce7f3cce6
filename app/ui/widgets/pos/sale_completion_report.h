// What the paying screens show once a completion has run: the refusal of a transferred order and
// a storing failure in red, the warnings of a stored sale in amber over the receipt.
#ifndef MORVANE_APP_UI_WIDGETS_POS_SALE_COMPLETION_REPORT_H_
#define MORVANE_APP_UI_WIDGETS_POS_SALE_COMPLETION_REPORT_H_

#include <gtkmm.h>

#include <optional>

#include "app/providers/sales/sale_completion.h"
#include "app/ui/widgets/common/alive_guard.h"

namespace morvane {

inline constexpr const char* kTransferredOrderText =
    "This order was transferred to another device and can no longer be paid here.";

class OverlayHost;

// Taken before the completion starts: the paying screen may be gone when it ends, but the host
// that shows the messages over every screen stays.
class CompletionReporter {
 public:
  explicit CompletionReporter(Gtk::Widget& screen);
  void report(const SaleCompletion& result) const;
  void transferred() const;

 private:
  OverlayHost* host_;
  std::optional<AliveGuard> hostAlive_;
};

// The completion of a paying screen: stores the sale with `payment` (the steps that follow the
// storing stop once `screen` is gone) and reports the outcome over whatever screen is shown then.
Task<SaleCompletion> completeAndReport(Gtk::Widget& screen, ProviderContainer* container,
                                       CartPayment payment);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_POS_SALE_COMPLETION_REPORT_H_
