// The sheet in which the operator attaches one of the linked customer's completed reward cards.
//
// Names: "stamp-title", "stamp-no-customer", "stamp-spinner", "stamp-failure" with
// "stamp-failure-title", "stamp-failure-hint" and "stamp-retry", "stamp-empty", rows
// "stamp-card-<id>" with "stamp-count-<id>", "stamp-unpriced", "stamp-cancel", "stamp-apply".
//
// The till takes the reward off what it asks, priced from the value the card names; a card that
// names none cannot be applied (the customer would pay in full what the server books as free).
#ifndef MORVANE_APP_UI_WIDGETS_POS_STAMP_CARD_SHEET_H_
#define MORVANE_APP_UI_WIDGETS_POS_STAMP_CARD_SHEET_H_

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/task.h"
#include "app/services/payments/stamp_card_api.h"

namespace morvane {

class StampCardSheet : public Gtk::Box {
 public:
  // `value`: what the reward is worth at most, as the card names it; `itemIds`: the products it
  // gives one of, none when any line may take it.
  using OnApplied = std::function<void(std::string cardId, std::string rewardText,
                                       std::optional<std::string> name, double value,
                                       std::vector<std::string> itemIds)>;

  StampCardSheet(std::optional<std::string> customerId, std::optional<std::string> customerName,
                 StampCardApi api, OnApplied onApplied);

  // "10/10", "10 stamps", or nothing without a count.
  static std::string stampsText(const StampCardSummary& card);

 private:
  static Task<void> fetch(StampCardSheet* self);
  void apply();
  void showBody();

  std::optional<std::string> customerId_;
  StampCardApi api_;
  OnApplied onApplied_;
  std::optional<std::vector<StampCardSummary>> cards_;
  bool loading_ = false;
  std::optional<StampCardFetchResult> failure_;
  std::optional<std::string> selected_;

  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Button apply_{"Apply Reward"};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_POS_STAMP_CARD_SHEET_H_
