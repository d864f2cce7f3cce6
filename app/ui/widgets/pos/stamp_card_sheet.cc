/*
 * Lists a customer's completed reward cards and hands the chosen one to the owner. With a
 * customer, the constructor starts fetch, which stores either cards_ or failure_; a click on a
 * card stores its id in selected_. Both then call showBody, which redraws the body and sets the
 * Apply button from that state. apply finds the chosen card, closes the sheet and calls the owner
 * with the reward's data.
 */
#include "app/ui/widgets/pos/stamp_card_sheet.h"

#include <exception>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/ui/theme/app_icons.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/sheet_shell.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/pos/payment_look.h"

namespace morvane {
namespace {

// An empty name or a null class is skipped. The label is returned so that a caller can change it,
// as notice does to centre its text.
Gtk::Label& line(Gtk::Box& into, const std::string& name, const Glib::ustring& text,
                 const char* cssClass = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  if (!name.empty()) label->set_name(name);
  label->set_xalign(0);
  label->set_line_wrap(true);
  if (cssClass) label->get_style_context()->add_class(cssClass);
  into.pack_start(*label, Gtk::PACK_SHRINK);
  return *label;
}

// An icon above a line of text: the states without cards.
void notice(Gtk::Box& into, const char* icon, const std::string& name, const Glib::ustring& text) {
  into.pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_DIALOG), Gtk::PACK_SHRINK);
  line(into, name, text).set_xalign(0.5);
}

}  // namespace

StampCardSheet::StampCardSheet(std::optional<std::string> customerId,
                               std::optional<std::string> customerName, StampCardApi api,
                               OnApplied onApplied)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      customerId_(std::move(customerId)),
      api_(std::move(api)),
      onApplied_(std::move(onApplied)) {
  set_name("stamp-card-sheet");
  set_border_width(16);
  installPaymentLook(*this);

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  header->pack_start(*Gtk::make_managed<Gtk::Image>(AppIcons::kGiftCard, Gtk::ICON_SIZE_BUTTON),
                     Gtk::PACK_SHRINK);
  auto* title = Gtk::make_managed<Gtk::Label>(customerName ? "Rewards — " + *customerName
                                                           : std::string("Customer Rewards"));
  title->set_name("stamp-title");
  title->get_style_context()->add_class("title");
  header->pack_start(*title, Gtk::PACK_SHRINK);
  auto* priced = Gtk::make_managed<Gtk::Label>("Priced from the card");
  priced->get_style_context()->add_class("label-small");
  header->pack_end(*priced, Gtk::PACK_SHRINK);
  pack_start(*header, Gtk::PACK_SHRINK);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);

  pack_start(*sheetActionRow(*this, "stamp-cancel", apply_, "stamp-apply", "Apply Reward",
                             [this] { apply(); }),
             Gtk::PACK_SHRINK);

  show_all_children();
  showBody();
  // fetch dereferences customerId_, so it is started only with a customer; without one the notice
  // drawn above stays.
  if (customerId_) spawn(fetch(this), "stamp cards");
}

// 8 of 10 stamps gives "8/10", 8 with no required count gives "8 stamps", and no current count
// gives an empty text.
std::string StampCardSheet::stampsText(const StampCardSummary& card) {
  if (!card.currentStamps) return "";
  const std::string count = std::to_string(*card.currentStamps);
  return card.requiredStamps ? count + "/" + std::to_string(*card.requiredStamps)
                             : count + " stamps";
}

// Runs from the constructor and from Retry. `self` may be destroyed while the request is awaited,
// so after the wait the guard is asked before any member is touched.
Task<void> StampCardSheet::fetch(StampCardSheet* self) {
  const AliveGuard alive(*self);
  self->loading_ = true;
  self->failure_.reset();
  self->showBody();
  std::optional<StampCardFetchResult> result;
  try {
    result = co_await self->api_.fetchCompletedCards(*self->customerId_);
  } catch (...) {
    // `result` stays empty here and is turned into a failure below.
    logf("PAYMENT", "stamp cards not read: {}", errorText(std::current_exception()));
  }
  if (!alive.alive()) co_return;
  self->loading_ = false;
  if (!result) {
    // An exception becomes an ordinary failed result with the code "no_connection", so showBody
    // needs one failure branch for both.
    result = StampCardFetchResult{{}, std::string("no_connection"), kRewardsNoConnection};
  }
  if (result->failed()) {
    self->failure_ = std::move(result);
  } else {
    self->cards_ = std::move(result->cards);
  }
  self->showBody();
}

void StampCardSheet::apply() {
  if (!cards_ || !selected_) return;
  for (const StampCardSummary& card : *cards_) {
    // If the id is no longer in the list, the loop ends and the sheet stays open.
    if (card.id != *selected_) continue;
    if (!card.rewardValue) return;  // refused: said under the list
    OnApplied onApplied = onApplied_;
    // `card` refers into cards_, which goes with the sheet, so the callback gets its values from a
    // copy.
    const StampCardSummary chosen = card;
    closeModal(*this, "apply");  // last but one: closing releases the sheet
    onApplied(chosen.id, chosen.rewardText(), chosen.name, *chosen.rewardValue,
              chosen.rewardItemIds);
    return;
  }
}

// The order of the tests sets which state wins: no customer, loading, failure, no cards, then the
// list. A running fetch therefore shows the spinner whatever else is stored.
void StampCardSheet::showBody() {
  // Clicks on Retry and on a card lead here while their own button may still be in its handler, so
  // the old children are removed later.
  removeChildrenLater(body_);
  // A first value; the loop below turns it off again for a chosen card without a reward value.
  apply_.set_sensitive(selected_.has_value());
  if (!customerId_) {
    notice(body_, "avatar-default-symbolic", "stamp-no-customer",
           "Link a customer to use their rewards");
  } else if (loading_) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_name("stamp-spinner");
    spinner->start();
    body_.pack_start(*spinner, Gtk::PACK_SHRINK);
  } else if (failure_) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    box->set_name("stamp-failure");
    box->get_style_context()->add_class("tender-box");
    // Offline changes the icon and the text's style class; the hint and the Retry button depend on
    // the error code alone.
    const bool offline = failure_->isOffline();
    box->pack_start(
        *Gtk::make_managed<Gtk::Image>(
            offline ? "network-offline-symbolic" : "dialog-error-symbolic", Gtk::ICON_SIZE_BUTTON),
        Gtk::PACK_SHRINK);
    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    line(*lines, "stamp-failure-title", failure_->error.value_or("Rewards cannot be loaded"),
         offline ? "warning-text" : "error-text");
    const StampCardErrorAdvice advice = StampCardErrorAdvice::forCode(failure_->errorCode);
    line(*lines, "stamp-failure-hint", advice.hint);
    box->pack_start(*lines, Gtk::PACK_EXPAND_WIDGET);
    if (advice.retryable) {
      auto* retry = Gtk::make_managed<Gtk::Button>();
      nameWidget(*retry, "stamp-retry", "Retry");
      retry->set_tooltip_text("Retry");
      retry->set_image_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON);
      retry->signal_clicked().connect([this] { spawn(fetch(this), "stamp cards"); });
      box->pack_start(*retry, Gtk::PACK_SHRINK);
    }
    body_.pack_start(*box, Gtk::PACK_SHRINK);
  } else if (!cards_ || cards_->empty()) {
    notice(body_, AppIcons::kGiftCard, "stamp-empty", "No completed reward cards for this customer");
  } else {
    for (const StampCardSummary& card : *cards_) {
      auto* row = Gtk::make_managed<Gtk::Button>();
      nameWidget(*row, "stamp-card-" + card.id, card.name.value_or("Reward card"));
      row->set_relief(Gtk::RELIEF_NONE);
      auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
      // False for every card while nothing is selected, as an empty optional equals no string.
      const bool chosen = selected_ == card.id;
      content->pack_start(
          *Gtk::make_managed<Gtk::Image>(chosen ? "radio-checked-symbolic" : "radio-symbolic",
                                         Gtk::ICON_SIZE_BUTTON),
          Gtk::PACK_SHRINK);
      auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
      line(*text, "", card.name.value_or("Reward card"));
      line(*text, "", card.rewardDescription.value_or("Reward"), "label-small");
      content->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
      auto* stamps = Gtk::make_managed<Gtk::Label>(stampsText(card));
      stamps->set_name("stamp-count-" + card.id);
      content->pack_start(*stamps, Gtk::PACK_SHRINK);
      row->add(*content);
      // The id is captured by value, so the handler does not depend on cards_. The redraw moves
      // the radio mark.
      row->signal_clicked().connect([this, id = card.id] {
        selected_ = id;
        showBody();
      });
      body_.pack_start(*row, Gtk::PACK_SHRINK);
      // apply refuses the same case; here the button is disabled and the reason is put under the
      // chosen row.
      if (chosen && !card.rewardValue) {
        apply_.set_sensitive(false);
        line(body_, "stamp-unpriced",
             "This card names no value for its reward, so the till cannot take it off the bill. "
             "It cannot be applied here.",
             "error-text");
      }
    }
  }
  body_.show_all();
}

}  // namespace morvane
