// One refused sale on the failed-sales review: its id, times, the server's reason in operator
// words, its total and attempts; opened, the stored refusal whole, the shortfall breakdown, its
// states and the three remedies.
#ifndef MORVANE_APP_UI_WIDGETS_SYNC_FAILED_SALE_CARD_H_
#define MORVANE_APP_UI_WIDGETS_SYNC_FAILED_SALE_CARD_H_

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/services/sync/rejection_error.h"
#include "database/tables/transactions.h"

namespace morvane {

class FailedSaleCard : public Gtk::Box {
 public:
  struct Handlers {
    std::function<void()> onRetry;
    std::function<void()> onAdjust;
    std::function<void()> onReconcile;
    std::function<void(bool expanded)> onToggle;
    // Set for an unpaid order whose room charge was refused: its one remedy, taking its payment
    // another way, in place of the three that send a sale again.
    std::function<void()> onPay;
  };
  // One answer to this terminal's own review of a sale ("Give back 4,025 K", "Taken off the
  // folio"): offered on its card in place of the remedies of a refused sale.
  struct Answer {
    std::string key;  // named "failed-sale-answer-<key>-<id>"
    std::string label;
    bool filled = false;
    std::function<void()> onPress;
  };

  // The kind of a KTV bill's review standing in the list in place of a sale: never sent, so no
  // attempts, and dated by when the review was raised.
  static constexpr const char* kBillUnderReview = "ktv_bill";

  // The first 12 characters and "…" for a longer id.
  static std::string shortId(const std::string& id);
  // "1 attempt", "10 attempts".
  static std::string attemptsText(std::int64_t attempts);

  // Widget names end in "-" + the sale's id: "failed-sale-toggle-<id>", "failed-sale-retry-<id>",
  // "failed-sale-adjust-<id>", "failed-sale-reconcile-<id>".
  // `ownReview`: this terminal's own words for a sale it holds for review, shown in place of a
  // server's refusal (and never read as one), with the review's `answers` as its buttons.
  // `subject`: whose folio and which lines a room charge's card is about ("failed-sale-subject"),
  // shown whole above the words. With onPay the one button is "failed-sale-pay-<id>".
  FailedSaleCard(const Transaction& sale, Handlers handlers, bool running, bool expanded,
                 std::optional<std::string> ownReview = std::nullopt,
                 std::optional<std::string> subject = std::nullopt,
                 std::vector<Answer> answers = {});

  bool expanded() const { return revealer_.get_reveal_child(); }

 private:
  Gtk::Box* buildSummary(const Transaction& sale, bool expanded,
                         const std::optional<std::string>& subject);
  void buildDetails(const Transaction& sale, bool running);

  RejectionError rejection_;
  bool ownReview_ = false;  // this terminal's words: no server text to show beneath them
  Handlers handlers_;
  std::vector<Answer> answers_;
  Gtk::Button toggle_;
  Gtk::Image chevron_;
  Gtk::Revealer revealer_;
  Gtk::Box details_{Gtk::ORIENTATION_VERTICAL, 10};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SYNC_FAILED_SALE_CARD_H_
