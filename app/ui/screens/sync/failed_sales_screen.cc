/*
 * Lists the sales the server refused, together with KTV bills under review and unpaid orders whose
 * room charge was refused, and runs the action staff choose for one of them. showList() rebuilds
 * the cards from the three watched lists and the cached review cases; a button spawns a handler,
 * which sets running_, redraws, does its work and redraws again. Reviews take a second path:
 * readReviewCase() loads a case into reviewCases_, reviewChoices() turns it into words and
 * answers, and settleReview() stores the answer under a manager's id. The handlers get the screen
 * as a pointer with an AliveGuard beside it, and that guard has to be asked after a wait before
 * the pointer is used.
 */
#include "app/ui/screens/sync/failed_sales_screen.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/models/shift_span.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/auth/sign_in_providers.h"
#include "app/providers/hospitality/charge_to_room_provider.h"
#include "app/providers/platform/database_provider.h"
#include "app/providers/router/app_router.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/held_orders.h"
#include "app/providers/sales/sale_orders.h"
#include "app/providers/shifts/shift_provider.h"
#include "app/providers/sync/failed_sales_providers.h"
#include "app/providers/sync/sync_providers.h"
#include "app/services/auth/manager_authorizer.h"
#include "app/services/sync/rejection_error.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/auth/manager_pin_entry.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/taps_keep_scroll.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/pos/cart_aside.h"
#include "app/ui/widgets/sync/failed_sale_card.h"
#include "app/utils/app_colors.h"
#include "app/utils/formatters.h"

namespace morvane {

namespace {

constexpr std::size_t kShownIdLength = 8;
// Shortens the id to its first eight characters: "3f2a9c1b-77d0" reads "Sale 3f2a9c1b…". An id
// that ktvBillOf() recognises is named by its session instead. A shorter id is shown whole, as
// substr() stops at the end.
std::string saleRef(const std::string& id) {
  if (const std::optional<std::string> session = ktvBillOf(id)) {
    return "KTV bill " + session->substr(0, kShownIdLength) + "\u2026";
  }
  return "Sale " + id.substr(0, kShownIdLength) + "\u2026";
}

// A KTV bill closed with Pay Now records no sale: its review stands in the list as the bill,
// under the review's target, amount and time, answered through the same card as a sale's.
Transaction billUnderReview(const RoomChargeReview& review) {
  Transaction bill;
  // showList() finds the review of a row by this id, so the bill has to carry the review's
  // transaction id unchanged.
  bill.id = review.transactionId;
  bill.txnType = FailedSaleCard::kBillUnderReview;
  bill.status = "paid with Pay Now";
  // Not "failed", which matters in handleRetry(): if the review has been answered meanwhile, the
  // bill is reported as no longer under review and is not queued as a sale.
  bill.syncStatus = "under review";
  bill.grandTotal = review.amount;
  bill.createdAt = review.raisedAt;
  return bill;
}

// Returns the label so that a caller can paint it, as the heading of the adjust dialog does; the
// box owns it as a managed widget.
Gtk::Label& line(Gtk::Box& box, const Glib::ustring& text, const char* name = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  if (name != nullptr) label->set_name(name);
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_max_width_chars(44);
  box.pack_start(*label, Gtk::PACK_SHRINK);
  return *label;
}

void amountLine(Gtk::Box& box, const char* name, double amount, bool highlighted = false) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->pack_start(*Gtk::make_managed<Gtk::Label>(name), Gtk::PACK_SHRINK);
  auto* value = Gtk::make_managed<Gtk::Label>(Formatters::currency(amount));
  if (highlighted) AppTheme::paint(*value, "label { font-weight: 700; color: #F59E0B; }");
  row->pack_end(*value, Gtk::PACK_SHRINK);
  box.pack_start(*row, Gtk::PACK_SHRINK);
}

// What the adjust dialog says about a refusal. The detail is missing when the refusal does not
// carry the figure or name it would quote.
struct AdjustExplanation {
  std::string heading;
  std::optional<std::string> detail;
  std::string advice;
};

// Picks the words by the server's code. A refusal without a code is read as an empty one and, like
// an unknown code, falls through to the general text with the server's own message as the detail.
AdjustExplanation explain(const RejectionError& rejection) {
  const std::string code = rejection.code().value_or("");
  if (code == "totals_shortfall") {
    const auto shortfall = rejection.shortfallAmount();
    return {"Payment Shortfall",
            shortfall ? std::optional<std::string>("The payment is short by " +
                                                   Formatters::currency(*shortfall) + ".")
                      : std::nullopt,
            "You can add a payment to cover the shortfall, or remove items to reduce the total. "
            "The sale will be re-queued after editing."};
  }
  if (code == "discount_over_ceiling") {
    const auto percent = rejection.maxDiscountPercent();
    return {"Discount Exceeds Limit",
            percent ? std::optional<std::string>(fmt::format("The maximum discount allowed is {}%.",
                                                             std::llround(*percent)))
                    : std::nullopt,
            "Reduce the discount to within the allowed limit. The sale will be re-queued after "
            "editing."};
  }
  if (code == "voucher_spent") {
    const auto voucher = rejection.spentVoucherCode();
    return {"Voucher Already Used",
            voucher ? std::optional<std::string>("Voucher \"" + *voucher +
                                                 "\" has already been redeemed.")
                    : std::nullopt,
            "Remove the voucher from the sale, or pay the difference that the voucher would have "
            "covered."};
  }
  if (code == "product_not_found") {
    const auto product = rejection.notFoundProduct();
    return {"Product Not Found",
            product ? std::optional<std::string>("\"" + *product +
                                                 "\" no longer exists in the product catalog.")
                    : std::nullopt,
            "Remove this product from the sale. The total will be recalculated automatically."};
  }
  return {"Server Rejection", rejection.message(),
          "Review the sale details and make any necessary corrections before re-queuing."};
}

// This terminal's own words for a review: what it saw in its rows, and what staff are to do.
std::string reviewWords(const RoomChargeReview& review) {
  const std::string amount = Formatters::currency(review.amount);
  // Only a charge booked late gets the "paid twice" wording; any other kind falls through to the
  // request to check the folio, which claims no double payment.
  if (review.kind == kReviewBookedLate) {
    const char* paid = ktvBillOf(review.transactionId) ? "this KTV bill was paid with Pay Now"
                                                       : "this sale was paid another way";
    return "Paid twice (this terminal's review): the server booked the room charge of " + amount +
           " after it was cancelled here, and " + paid + ". Give the guest " +
           amount +
           " back from the drawer, or have the front desk take the charge off the folio; a "
           "manager records which here.";
  }
  return "Check the guest's folio (this terminal's review): after the room charge of " + amount +
         " was cancelled here, the folio shows a charge like it that this terminal's charges do "
         "not account for. It may be that charge, booked late, or another till's. A manager "
         "looks at the folio and records here what it shows.";
}

// Whose folio to look at, and what for: the guest, the room and the lines of the charge.
std::string reviewSubject(const PendingRoomCharge& charge) {
  std::string subject = charge.guestName.value_or("the guest");
  if (charge.roomName && !charge.roomName->empty()) {
    subject += ", Room " + *charge.roomName;
  }
  std::string lines;
  // Parsed with exceptions switched off: text that is not valid JSON gives a discarded value,
  // which is not an array, so the subject simply goes without its lines.
  const nlohmann::json items = nlohmann::json::parse(charge.items, nullptr, false);
  if (items.is_array()) {
    for (const nlohmann::json& item : items) {
      if (!item.is_object() || !item.contains("description") || !item["description"].is_string()) {
        continue;
      }
      // A missing quantity counts as 1, and a count of 1 is not printed. Beer with quantity 2
      // followed by Nuts without one reads "Beer ×2, Nuts".
      const nlohmann::json quantity = item.value("quantity", nlohmann::json(1));
      if (!lines.empty()) lines += ", ";
      lines += item["description"].get<std::string>();
      if (quantity.is_number_integer() && quantity.get<long long>() != 1) {
        lines += " \u00d7" + std::to_string(quantity.get<long long>());
      }
    }
  }
  return "Folio of " + subject + (lines.empty() ? "" : ": " + lines) + ".";
}

// A KTV bill's card names the KTV room and the session as well as the folio.
std::string reviewSubject(const PendingRoomCharge& charge, const std::optional<KtvSession>& bill) {
  std::string subject = reviewSubject(charge);
  // Without a bill the folio part stands alone. That is the case for an ordinary sale, and for a
  // KTV bill whose review rows have not been read yet.
  if (!bill) return subject;
  subject += " KTV bill of " + bill->roomName.value_or("a KTV room") + ", session started " +
             Formatters::dateTime(bill->startedAt.toLocal().toTm()) + ", " +
             Formatters::currency(bill->grandTotal) + " paid with Pay Now.";
  return subject;
}

// A review's answers, from this terminal's rows alone ("Give back" only for the sale's own charge,
// cancelled here and then seen booked, at the charge's amount and no more than the sale took in
// cash), and its words with what each answer does.
struct ReviewChoices {
  // The action ids are the keys that answerOf() and keyOf() translate, so an answer added here
  // needs its key in both.
  std::vector<DialogAction> answers;
  std::string text;
};

// A stored answer in the words of the button that gave it.
std::string answerWords(const std::string& verdict) {
  // Stored verdicts are spelled differently from the button keys, "taken_off_folio" against
  // "taken-off". One that is not known here is shown as it was stored.
  if (verdict == "taken_off_folio") return "Taken off the folio";
  if (verdict == "other_till") return "It is another till's";
  if (verdict == "handed_back") return "Given back from the drawer";
  return verdict;
}

// Works out the answers and the text from the case and the shift's opening time alone, without
// changing anything. The card, the dialog and the check before settling all call it, so they offer
// the same answers for the same case.
ReviewChoices reviewChoices(const ReviewCase& open, std::optional<DateTime> shiftOpenedAt) {
  // Empty when nothing may be handed back, and that one value decides both whether the button is
  // offered and which paragraph explains it.
  const std::optional<double> back = giveBackOf(open);
  const bool unclear = open.review.kind == kReviewFolioUnclear;
  const std::string amount = Formatters::currency(back.value_or(open.charge.totalAmount));
  ReviewChoices choices;
  // Offered for each review. A late booking that can be given back yields "taken-off" and
  // "hand-back"; an unclear folio with nothing to give back yields "taken-off" and "other-till".
  choices.answers.push_back(
      {"taken-off", "Taken off the folio", DialogActionStyle::text, ActionCommits::yes});
  if (unclear) {
    choices.answers.push_back(
        {"other-till", "It is another till's", DialogActionStyle::text, ActionCommits::yes});
  }
  if (back) {
    choices.answers.push_back(
        {"hand-back", "Give back " + amount, DialogActionStyle::filled, ActionCommits::yes});
  }
  choices.text = reviewWords(open.review);
  // Earlier answers are repeated so that a manager sees what was already decided before adding
  // another.
  for (const RoomChargeSettlement& earlier : open.earlierAnswers) {
    choices.text += "\n\nAnswered before, " + Formatters::dateTime(earlier.settledAt.toLocal().toTm()) +
                    ": \u201c" + answerWords(earlier.verdict) + "\u201d.";
  }
  // A sale of a shift already closed stays in it: the money leaves this shift's drawer.
  const bool earlierShift = !shiftOpenedAt || !open.sale.completedAt ||
                            completedBeforeShift(open.sale.completedAt, *shiftOpenedAt);
  // The order of the cases matters: bills come first because no sale is voided or recorded for
  // them, then a sale from an earlier shift, then one of the current shift. With no shift open, or
  // no completion time on the sale, earlierShift is true, so the text does not announce that the
  // sale is voided.
  if (back && open.bill) {
    choices.text += "\n\nGive back " + amount +
                    ": it is handed to the guest from this drawer, once, as the room charge pays "
                    "the bill that Pay Now took in cash; no sale records that cash, so the "
                    "manager's answer is what records it.";
  } else if (open.bill) {
    choices.text +=
        "\n\nNothing is given back from the drawer for this bill: it was handed back already, "
        "its room charge is more than the bill, or it was not cancelled here and then seen "
        "booked.";
  } else if (back && earlierShift) {
    choices.text += "\n\nGive back " + amount +
                    ": it is handed to the guest from this drawer and recorded in this shift, paid "
                    "by the room charge; the sale stays in the shift that took its cash, so each "
                    "drawer and the server's books agree.";
  } else if (back) {
    choices.text += "\n\nGive back " + amount +
                    ": it is handed to the guest from this drawer; this sale is voided and sold "
                    "again as paid by the room charge, so the server's books and this drawer "
                    "agree.";
  } else {
    choices.text +=
        "\n\nNothing is given back from the drawer for this sale: its cash went back to the "
        "guest already (a void or a refund of it), its room charge is more than the cash it "
        "took, or it was not cancelled here and then seen booked.";
  }
  // Added after whichever paragraph was chosen, since taking the charge off the folio is possible
  // in all these cases.
  choices.text += std::string(" Taken off the folio: the front desk removed the charge, and the ") +
                  (open.bill ? "bill" : "sale") + " stands as paid.";
  if (unclear) choices.text += " It is another till's: the line on the folio is not this charge.";
  return choices;
}

// Any key other than the first two counts as the other till's, so "not-now" must be filtered out
// before this is called, as handleReview() does.
ReviewAnswer answerOf(const std::string& key) {
  return key == "hand-back"   ? ReviewAnswer::giveBack
         : key == "taken-off" ? ReviewAnswer::takenOffFolio
                              : ReviewAnswer::otherTill;
}

// The reverse of answerOf(). Used to look up a chosen answer among those offered by a freshly read
// case.
const char* keyOf(ReviewAnswer answer) {
  switch (answer) {
    case ReviewAnswer::giveBack:
      return "hand-back";
    case ReviewAnswer::takenOffFolio:
      return "taken-off";
    case ReviewAnswer::otherTill:
      break;
  }
  return "other-till";
}

// This terminal's words for an unpaid order whose room charge will not be booked.
std::string refusedChargeWords(const PendingRoomCharge& charge) {
  return "Room charge of " + Formatters::currency(charge.totalAmount) +
         " not booked: " + charge.lastSyncError.value_or("refused by the server") +
         ". The order is unpaid: take its payment another way.";
}

// Turns a dialog's result into yes or no: just the key "accepted" is a yes, so Cancel and a dialog
// closed without any key both come out as false. The task is taken by value, which keeps it alive
// in this coroutine while it is awaited.
Task<bool> accepted(Task<std::optional<std::string>> closing) {
  const auto result = co_await std::move(closing);
  co_return result == "accepted";
}

}  // namespace

FailedSalesScreen::FailedSalesScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      guard_(*this),
      list_(context.container.read(failedSalesListProvider)),
      reviews_(context.container.read(roomChargeReviewsProvider)),
      charges_(context.container.read(failedSaleChargesProvider)),
      topBar_("Failed Sales", [router = &context.router] { router->back(); }) {
  set_name("failed-sales-screen");
  auto* warning = Gtk::make_managed<Gtk::Image>();
  warning->set_name("failed-sales-warning");
  warning->set_from_icon_name("dialog-warning-symbolic", Gtk::ICON_SIZE_BUTTON);
  warning->get_style_context()->add_class("warning-text");
  topBar_.pack_start(*warning, Gtk::PACK_SHRINK);
  topBar_.reorder_child(*warning, 1);  // between the back arrow and the title
  warning->show();
  count_.set_name("failed-sales-count");
  AppTheme::paint(count_,
                  "label { background-color: #F59E0B; color: black; border-radius: 10px; "
                  "padding: 0 8px; font-weight: 700; }");
  topBar_.pack_start(count_, Gtk::PACK_SHRINK);
  total_.set_name("failed-sales-total");
  topBar_.pack_end(total_, Gtk::PACK_SHRINK);
  pack_start(topBar_, Gtk::PACK_SHRINK);

  spinner_.start();
  // The stack's page names are what showList() switches between: "loading", "error", "empty" and
  // "list".
  stack_.add(spinner_, "loading");
  error_.set_name("failed-sales-error");
  stack_.add(error_, "error");
  auto* check = Gtk::make_managed<Gtk::Image>();
  check->set_from_icon_name("emblem-ok-symbolic", Gtk::ICON_SIZE_DIALOG);
  empty_.pack_start(*check, Gtk::PACK_SHRINK);
  auto* none = Gtk::make_managed<Gtk::Label>("No Failed Sales");
  none->set_name("failed-sales-empty");
  AppTheme::paint(*none, "label { font-size: 20px; font-weight: 700; }");
  empty_.pack_start(*none, Gtk::PACK_SHRINK);
  auto* calm =
      Gtk::make_managed<Gtk::Label>("All transactions are synced or pending.\nNo money is stuck.");
  calm->set_justify(Gtk::JUSTIFY_CENTER);
  empty_.pack_start(*calm, Gtk::PACK_SHRINK);
  empty_.set_valign(Gtk::ALIGN_CENTER);
  stack_.add(empty_, "empty");
  cards_.set_margin_start(16);
  cards_.set_margin_end(16);
  cards_.set_margin_top(12);
  cards_.set_margin_bottom(12);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(cards_);
  tapsKeepScroll(scroll_);
  stack_.add(scroll_, "list");
  pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);

  // Has to come before the first showList(), which hides the count and the total when there is
  // nothing to count; showing all children afterwards would bring them back.
  show_all_children();
  // A review's answers are read again whenever the sales or the reviews change (its card shows
  // the last ones read until then).
  auto readAgain = [this] {
    // The ids are copied out first because readReviewCase() inserts into and erases from
    // reviewCases_; a read that finished at once would change the map under the loop.
    std::vector<std::string> cached;
    for (const auto& [saleId, open] : reviewCases_) cached.push_back(saleId);
    for (const std::string& saleId : cached) {
      // readingReviews_ holds the sales whose rows are being read. The insert succeeds for the
      // first request alone, so a burst of changes does not start several reads for one sale.
      if (readingReviews_.insert(saleId).second) {
        spawn(readReviewCase(this, guard_, saleId), "review rows");
      }
    }
  };
  subscription_ = list_->listen([this, readAgain](const auto&) {
    readAgain();
    showList();
  });
  reviewsSubscription_ = reviews_->listen([this, readAgain](const auto&) {
    readAgain();
    showList();
  });
  // Charges supply just the words about whose folio it is, so a change there redraws the cards
  // without reading the reviews again.
  chargesSubscription_ = charges_->listen([this](const auto&) { showList(); });
  showList();
}

// Draws the whole page from the current state and may be called at any time on a living screen.
// The cards are built anew on each call, so whatever must outlast a redraw, such as an opened card
// or a running action, is kept in the screen's fields.
void FailedSalesScreen::showList() {
  const AsyncValue<std::vector<Transaction>>& state = list_->state();
  const std::vector<Transaction>* sales = state.value ? &*state.value : nullptr;
  // KTV bills under review stand beside the sales, counted as the sync pill counts them.
  std::vector<Transaction> listed = sales ? *sales : std::vector<Transaction>{};
  // Bills are added once the sales have loaded; until then the page shows loading or the error,
  // even if reviews are already known.
  if (sales && reviews_->state().value) {
    for (const RoomChargeReview& review : *reviews_->state().value) {
      if (ktvBillOf(review.transactionId)) listed.push_back(billUnderReview(review));
    }
  }
  const std::size_t count = listed.size();
  // Hidden while the list reports an error, even when older sales are still shown below, as the
  // figures may be out of date by then.
  count_.set_visible(!state.error && count > 0);
  count_.set_text(std::to_string(count));
  double sum = 0;
  if (sales) {
    // Covers the added bills too: sales of 40.00 and 25.00 with a bill of 35.00 give a count of 3
    // and a total of 100.00.
    for (const Transaction& sale : listed) sum += sale.grandTotal;
  }
  total_.set_visible(!state.error && count > 0);
  total_.set_text("Total: " + Formatters::currency(sum));

  // An error replaces the page only when no list was ever loaded; otherwise the last known sales
  // stay on view.
  if (state.error && !sales) {
    error_.set_text("Failed to load: " + state.errorText());
    stack_.set_visible_child("error");
    return;
  }
  if (!sales) {
    stack_.set_visible_child("loading");
    return;
  }
  removeChildrenLater(cards_);
  if (listed.empty()) {
    stack_.set_visible_child("empty");
    return;
  }
  for (const Transaction& sale : listed) {
    FailedSaleCard::Handlers handlers;
    // The handlers capture copies of the sale, because "listed" is a local that is gone by the
    // time a button is pressed. They act on the sale as it was drawn, which is why handlers for
    // reviews read the case again.
    handlers.onRetry = [this, sale] { retry(sale); };
    handlers.onAdjust = [this, sale] { adjust(sale); };
    handlers.onReconcile = [this, sale] { reconcile(sale); };
    // Remembers the opened cards by id, so that the next redraw can build the same card opened.
    handlers.onToggle = [this, id = sale.id](bool open) {
      if (open) {
        expanded_.insert(id);
      } else {
        expanded_.erase(id);
      }
    };
    const std::vector<PendingRoomCharge>* charges =
        charges_->state().value ? &*charges_->state().value : nullptr;
    // Finds the first charge that satisfies the test. Gives null both when none does and while the
    // charges have not loaded, so callers need a text for that case. The pointer refers into the
    // provider's state and is used within this call.
    const auto chargeWhere = [charges](const auto& matches) -> const PendingRoomCharge* {
      if (charges == nullptr) return nullptr;
      for (const PendingRoomCharge& charge : *charges) {
        if (matches(charge)) return &charge;
      }
      return nullptr;
    };
    std::optional<std::string> ownReview;
    std::optional<std::string> subject;
    if (const auto& reviews = reviews_->state().value) {
      for (const RoomChargeReview& review : *reviews) {
        if (review.transactionId != sale.id) continue;
        // The short words from the review alone, shown until its case is read; then the fuller
        // text of reviewChoices() takes their place.
        ownReview = reviewWords(review);
        const PendingRoomCharge* charge =
            chargeWhere([&](const PendingRoomCharge& c) { return c.id == review.chargeId; });
        const auto read = reviewCases_.find(sale.id);
        if (charge != nullptr) {
          subject = reviewSubject(*charge, read != reviewCases_.end() ? read->second.bill
                                                                      : std::nullopt);
        }
      }
    }
    std::vector<FailedSaleCard::Answer> answers;
    if (ownReview) {
      // Under this terminal's review the sale is neither sent again, edited nor reconciled: its
      // card offers the review's own answers, once the review's rows are read.
      handlers.onAdjust = handlers.onRetry;
      // Whatever the card's button, it now leads to handleRetry(), which finds the open review and
      // shows its dialog instead of queueing the sale.
      handlers.onReconcile = handlers.onRetry;
      if (const auto found = reviewCases_.find(sale.id); found != reviewCases_.end()) {
        const ReviewChoices choices =
            reviewChoices(found->second, context_.container.read(shiftProvider)->state().openedAt);
        ownReview = choices.text;
        for (const DialogAction& answer : choices.answers) {
          // The filled style marks the suggested answer, which here is the one that gives money
          // back. The choice is translated to its enum now, as "choices" does not outlive this
          // block.
          answers.push_back({answer.id, answer.label, answer.style == DialogActionStyle::filled,
                             [this, sale, chosen = answerOf(answer.id)] {
                               spawn(handleAnswer(this, guard_, sale, chosen), "review answer");
                             }});
        }
      } else if (readingReviews_.insert(sale.id).second) {
        // First sight of this review: its rows are read in the background, and readReviewCase()
        // redraws the list with the answers when they arrive.
        spawn(readReviewCase(this, guard_, sale.id), "review rows");
      }
    } else if (sale.syncStatus != "failed" && sale.status != "completed" &&
               sale.status != "voided") {
      // An unpaid order listed for its refused room charge: it was never sent, so nothing is
      // retried or reconciled; it is paid another way.
      const PendingRoomCharge* refused = chargeWhere([&](const PendingRoomCharge& c) {
        // A charge raised for an unpaid order names it in paidFor as the word "order", a space and
        // the order's id; for an id of "42" that is "order 42".
        return c.syncStatus == "failed" && c.paidFor == "order " + sale.id;
      });
      if (refused != nullptr) {
        ownReview = refusedChargeWords(*refused);
        subject = reviewSubject(*refused);
      } else {
        // Stands in when the charge cannot be found, for instance while the charges are still
        // loading; a later change to them redraws the card with the amount and the reason.
        ownReview = "Room charge not booked. The order is unpaid: take its payment another way.";
      }
      handlers.onPay = [this, sale] { takePayment(sale); };
    }
    // running_ holds the id of the sale being worked on, so one card is drawn as busy.
    auto* card = Gtk::make_managed<FailedSaleCard>(sale, std::move(handlers), running_ == sale.id,
                                                   expanded_.count(sale.id), ownReview, subject,
                                                   std::move(answers));
    cards_.pack_start(*card, Gtk::PACK_SHRINK);
  }
  cards_.show_all();
  stack_.set_visible_child("list");
}

// The list is redrawn while an action runs; its cards are released only on the loop's next turn,
// so the button whose handler started the action outlives that handler.
void FailedSalesScreen::retry(const Transaction& sale) {
  spawn(handleRetry(this, guard_, sale), "failed sale retry");
}
void FailedSalesScreen::takePayment(const Transaction& order) {
  spawn(handleTakePayment(this, guard_, order), "refused charge payment");
}
void FailedSalesScreen::adjust(const Transaction& sale) {
  spawn(handleAdjustAndRetry(this, guard_, sale), "failed sale adjust");
}
void FailedSalesScreen::reconcile(const Transaction& sale) {
  spawn(handleVoidAndReconcile(this, guard_, sale), "failed sale reconcile");
}

Task<void> FailedSalesScreen::handleRetry(FailedSalesScreen* self, AliveGuard guard,
                                          Transaction sale) {
  // A sale under this terminal's review of its room charge is not sent again: a manager answers
  // the review, and the answer makes the correction. A server's refusal, whatever its code, is
  // never one of these reviews.
  auto reading = readRoomChargeReview(self->context_.container, sale.id);
  std::optional<ReviewCase> open = co_await std::move(reading);
  if (!guard.alive()) co_return;
  if (open) {
    co_await handleReview(self, std::move(guard), std::move(sale), std::move(*open));
    co_return;
  }
  // Reached without an open review. A sale that is not "failed" was listed for its review alone,
  // so there is nothing left to send again.
  if (sale.syncStatus != "failed") {
    showToast(*self, saleRef(sale.id) + " is no longer under review", ToastKind::info);
    co_return;
  }
  // Marks the card busy before the wait and is taken back below for success and failure alike;
  // leaving it set would keep the card busy for good.
  self->running_ = sale.id;
  self->showList();
  std::shared_ptr<ReconcileService> service =
      self->context_.container.read(reconcileServiceProvider);
  std::optional<std::string> failure;
  try {
    auto queueing = service->queueForRetry(sale.id);
    co_await std::move(queueing);
    if (guard.alive()) {
      // Started without waiting for it: the sale is queued by then, and the toast promises no more
      // than that. A sale refused again comes back through the watched list.
      spawn(self->context_.container.read(syncServiceProvider)->runSync(), "retry sync");
      showToast(*self, saleRef(sale.id) + " queued for retry", ToastKind::success);
    }
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  if (!guard.alive()) co_return;
  if (failure) showToast(*self, "Retry failed: " + *failure, ToastKind::error);
  self->running_.reset();
  self->showList();
}

// Loads the rows behind one review and caches them for its card. A failed read is logged and
// treated like a review that is not there, which drops an old cached case.
Task<void> FailedSalesScreen::readReviewCase(FailedSalesScreen* self, AliveGuard guard,
                                             std::string saleId) {
  std::optional<ReviewCase> open;
  try {
    auto reading = readRoomChargeReview(self->context_.container, saleId);
    open = co_await std::move(reading);
  } catch (...) {
    logf("SYNC", "review of {} not read: {}", saleId, errorText(std::current_exception()));
  }
  if (!guard.alive()) co_return;
  // Released before the redraw, since showList() can ask for a new read of this sale only when its
  // id is no longer in the set.
  self->readingReviews_.erase(saleId);
  if (open) {
    self->reviewCases_.insert_or_assign(saleId, std::move(*open));
  } else if (self->reviewCases_.erase(saleId) == 0) {
    // Nothing was cached and nothing was read, so there is no redraw: showList() would find the
    // review still unread and start the same read again, without end.
    co_return;
  }
  self->showList();
}

// Shows the review as a dialog with the same answers as its card and settles it with the chosen
// one. This is the way in from the card's ordinary buttons.
Task<void> FailedSalesScreen::handleReview(FailedSalesScreen* self, AliveGuard guard,
                                           Transaction sale, ReviewCase open) {
  const ReviewChoices choices =
      reviewChoices(open, self->context_.container.read(shiftProvider)->state().openedAt);
  const bool unclear = open.review.kind == kReviewFolioUnclear;
  // Each answer but Not Now settles the sale.
  std::vector<DialogAction> actions = {{"not-now", "Not Now", DialogActionStyle::text}};
  actions.insert(actions.end(), choices.answers.begin(), choices.answers.end());
  const std::string text = reviewSubject(open.charge, open.bill) + "\n\n" + choices.text;
  auto asking = showDialog(*self, unclear ? "Check the folio" : "Paid twice", text, actions);
  const std::optional<std::string> answer = co_await std::move(asking);
  // A dialog closed without an answer counts as Not Now: the review stays open.
  if (!guard.alive() || !answer || *answer == "not-now") co_return;
  auto settling = settleReview(self, guard, std::move(sale), answerOf(*answer),
                               "Enter manager PIN to settle this sale.");
  co_await std::move(settling);
}

// Settles a review with an answer pressed on its card. The case is read and its choices are worked
// out again, and the answer goes ahead only if it is still among them.
Task<void> FailedSalesScreen::handleAnswer(FailedSalesScreen* self, AliveGuard guard,
                                           Transaction sale, ReviewAnswer chosen) {
  // The review as it stands now: answered meanwhile, or its give-back no longer offered, it is
  // not answered from a card drawn before.
  auto reading = readRoomChargeReview(self->context_.container, sale.id);
  const std::optional<ReviewCase> open = co_await std::move(reading);
  if (!guard.alive()) co_return;
  std::optional<DialogAction> offered;
  if (open) {
    const std::optional<DateTime> opened =
        self->context_.container.read(shiftProvider)->state().openedAt;
    for (const DialogAction& answer : reviewChoices(*open, opened).answers) {
      // The label is taken from the fresh case, so the PIN prompt names the amount as it is now
      // and not as the card showed it.
      if (answer.id == keyOf(chosen)) offered = answer;
    }
  }
  if (!offered) {
    showToast(*self, saleRef(sale.id) + " is no longer under review", ToastKind::info);
    // Drops all cached cases, not just this one; the redraw then reads afresh those whose reviews
    // are still listed.
    self->reviewCases_.clear();
    self->showList();
    co_return;
  }
  // Cuts the amount out of the label: "Give back $20.00" without its first ten characters leaves
  // "$20.00". It relies on reviewChoices() building the label with that same prefix, so the two
  // must be changed together.
  const std::string why = chosen == ReviewAnswer::giveBack
                              ? "Enter manager PIN to give back " +
                                    offered->label.substr(std::string("Give back ").size()) +
                                    " from the drawer."
                              : "Enter manager PIN to record \"" + offered->label + "\".";
  auto settling = settleReview(self, guard, std::move(sale), chosen, why);
  co_await std::move(settling);
}

// The common end of both review paths: finds the manager who answers, stores the answer, starts a
// sync and says what came of it. "why" is the text of the PIN prompt.
Task<void> FailedSalesScreen::settleReview(FailedSalesScreen* self, AliveGuard guard,
                                           Transaction sale, ReviewAnswer chosen, std::string why) {
  const AuthState auth = self->context_.container.read(authProvider)->state();
  std::optional<std::string> manager;
  // A signed-in manager answers in their own name without a PIN. A manager role without a user id
  // goes through the PIN as well, because the answer has to be stored with an id.
  if (isManagerRole(auth.userRole) && auth.userId) {
    manager = auth.userId;
  } else {
    const std::shared_ptr<ManagerAuthorizer> authorizer =
        self->context_.container.read(managerAuthorizerProvider);
    auto approving = askManagerPin(*self, authorizer, why);
    const bool approved = co_await std::move(approving);
    if (!approved || !guard.alive()) co_return;
    // Read right after the approval, as the authorizer keeps just the last approver. If it names
    // nobody, the answer is not stored.
    manager = authorizer->lastApprover();
  }
  if (!manager) co_return;
  self->running_ = sale.id;
  self->showList();
  std::optional<std::string> failure;
  ReviewSettled settled;
  try {
    auto settling = answerRoomChargeReview(self->context_.container, sale.id, chosen, *manager);
    settled = co_await std::move(settling);
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  if (!guard.alive()) co_return;
  self->running_.reset();
  self->showList();
  // Two ways to fail: an exception, or a result that says the review was not settled and why. In
  // both the toast gives the reason and no sync is started.
  if (failure || !settled.settled) {
    showToast(*self, "Not settled: " + failure.value_or(settled.refusal), ToastKind::error);
    co_return;
  }
  spawn(self->context_.container.read(syncServiceProvider)->runSync(), "review sync");
  // The words follow what was done. After a give-back of 20.00, a KTV bill is paid by the room
  // charge, a sale of an earlier shift stands with the payment recorded in this one, and a sale of
  // this shift was voided and sold again. The other two answers leave the sale as it was paid.
  showToast(*self,
            chosen == ReviewAnswer::giveBack
                ? Formatters::currency(settled.givenBack) +
                      " given back from the drawer: " + saleRef(sale.id) +
                      (ktvBillOf(sale.id)
                           ? " is paid by the room charge"
                       : settled.earlierShift
                           ? " stands in its shift; the room charge pays it, recorded in this one"
                           : " voided, its items sold again as paid by room")
                : saleRef(sale.id) + " stands as it was paid",
            ToastKind::success);
}

Task<void> FailedSalesScreen::handleTakePayment(FailedSalesScreen* self, AliveGuard guard,
                                                Transaction order) {
  // Only a held order can be recalled into the cart; any other is pointed to the place where it is
  // open.
  if (order.status != "held") {
    // Open at a table or a tab, or already in a cart: paid from there.
    showToast(*self, heldOrderTitle(order) + " is open: take its payment from its table or tab",
              ToastKind::info);
    co_return;
  }
  // The order in the cart is held first (and said so), never replaced without a word.
  auto aside = putCartAside(self, guard, &self->context_.container);
  const bool clear = co_await std::move(aside);
  // Unless the cart has been cleared, the recall must not start, since it would replace what is in
  // there.
  if (!clear || !guard.alive()) co_return;
  std::shared_ptr<AppDatabase> db = self->context_.container.read(databaseProvider);
  std::shared_ptr<CartNotifier> cart = self->context_.container.read(cartProvider);
  std::optional<std::string> failure;
  try {
    auto reading = heldOrderLines(*db, order.id);
    std::optional<std::vector<TransactionItem>> items = co_await std::move(reading);
    // No lines means that the order cannot be recalled any more; throwing here gives it the same
    // text as a refusal from recallHeldOrder().
    if (!items) throw OrderUnavailableError();
    auto recalling = recallHeldOrder(*db, *cart, order, std::move(*items));
    co_await std::move(recalling);
  } catch (const OrderUnavailableError& refused) {
    // This refusal is meant for the operator and is shown as it is, while an unexpected error gets
    // a lead-in and a line in the log.
    failure = refused.what();
  } catch (...) {
    failure = "Could not recall the order: " + errorText(std::current_exception());
    logf("POS", "refused charge's order {}: {}", order.id, *failure);
  }
  if (!guard.alive()) co_return;
  if (failure) {
    showToast(*self, *failure, ToastKind::error);
    co_return;
  }
  // The sale screen opened next continues this order, not a fresh one.
  cart->keepForNextSale();
  self->context_.router.go("/pos");
}

// Explains the refusal, then opens the sale for editing in the cart. It sets neither running_ nor
// a sync going, as the sale is only sent again once it has been paid in its corrected form.
Task<void> FailedSalesScreen::handleAdjustAndRetry(FailedSalesScreen* self, AliveGuard guard,
                                                   Transaction sale) {
  const RejectionError rejection = RejectionError::parse(sale.lastSyncError);
  const bool open = co_await showAdjustDialog(*self, rejection);
  // Asked before the cart is touched: cancelling here leaves the current order where it is.
  if (!open || !guard.alive()) co_return;
  // The order in the cart is held first (and said so), never replaced without a word.
  auto aside = putCartAside(self, guard, &self->context_.container);
  const bool clear = co_await std::move(aside);
  if (!clear || !guard.alive()) co_return;
  try {
    // Nothing is queued here: the sale stays refused until its corrected version is paid.
    std::shared_ptr<AppDatabase> db = self->context_.container.read(databaseProvider);
    std::shared_ptr<CartNotifier> cart = self->context_.container.read(cartProvider);
    co_await openRefusedSaleForEditing(*db, *cart, sale);
    if (!guard.alive()) co_return;
    // The id in the route tells the sale screen which sale is being corrected. It comes after the
    // sale has been loaded, so the screen opens on a filled cart.
    self->context_.router.go("/pos?txn_id=" + sale.id);
  } catch (...) {
    logf("SYNC", "Adjust & Retry of {} failed: {}", sale.id, errorText(std::current_exception()));
  }
}

Task<void> FailedSalesScreen::handleVoidAndReconcile(FailedSalesScreen* self, AliveGuard guard,
                                                     Transaction sale) {
  const AuthState& auth = self->context_.container.read(authProvider)->state();
  // The role is enough here, unlike in settleReview(): no manager's id is passed to the
  // reconciliation, so the approver's name is not read either.
  if (!isManagerRole(auth.userRole)) {
    const bool approved =
        co_await askManagerPin(*self, self->context_.container.read(managerAuthorizerProvider),
                               "Enter manager PIN to void and reconcile this sale.");
    if (!approved || !guard.alive()) co_return;
  }
  const RejectionError rejection = RejectionError::parse(sale.lastSyncError);
  const bool confirmed = co_await showReconcileConfirm(*self, sale, rejection);
  // The PIN comes first and the confirmation second, so nothing is marked as running until both
  // have been given.
  if (!confirmed || !guard.alive()) co_return;
  self->running_ = sale.id;
  self->showList();
  std::shared_ptr<ReconcileService> service =
      self->context_.container.read(reconcileServiceProvider);
  std::optional<std::pair<std::string, ToastKind>> message;
  try {
    // Sends the total taken here beside the server's. With 50.00 taken and 48.00 in the refusal,
    // both figures go out; when the refusal names no total, 50.00 is sent for both.
    auto reconciling = service->reconcile(sale.id, sale.grandTotal,
                                          rejection.serverGrandTotal().value_or(sale.grandTotal),
                                          kReasonPrefix + rejection.message());
    const ApiResponse answer = co_await std::move(reconciling);
    if (!guard.alive()) co_return;
    // Three outcomes: accepted, no status code at all (no answer came, so it is a warning and not
    // a refusal), or a refusal with the server's own text. The card is freed below whichever it
    // was.
    if (answer.isSuccess()) {
      message = std::make_pair(saleRef(sale.id) + " reconciled", ToastKind::success);
    } else if (!answer.statusCode) {
      message = std::make_pair(std::string(kUnreachable), ToastKind::warning);
    } else {
      message = std::make_pair(
          "Server rejected reconciliation: " + answer.errorMessage().value_or("unknown error"),
          ToastKind::error);
    }
  } catch (...) {
    message = std::make_pair("Reconciliation error: " + errorText(std::current_exception()),
                             ToastKind::error);
  }
  // Asked again because the exception path arrives here without having passed the check inside the
  // try block.
  if (!guard.alive()) co_return;
  if (message) showToast(*self, message->first, message->second);
  self->running_.reset();
  self->showList();
}

Task<bool> FailedSalesScreen::showAdjustDialog(Gtk::Widget& anchor,
                                               const RejectionError& rejection) {
  const AdjustExplanation explanation = explain(rejection);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  box->set_name("adjust-explanation");
  AppTheme::paint(line(*box, explanation.heading, "adjust-heading"),
                  "label { font-weight: 700; color: #F59E0B; }");
  // Left out when the refusal gave no figure to quote, so that no empty line appears between
  // heading and advice.
  if (explanation.detail) line(*box, *explanation.detail, "adjust-detail");
  line(*box, explanation.advice, "adjust-advice");
  box->show_all_children();
  return accepted(showDialog(anchor, "Adjust & Retry", "",
                             {{"cancel", "Cancel", DialogActionStyle::text},
                              {"accepted", "Open for Editing", DialogActionStyle::filled}},
                             box, true));
}

Task<bool> FailedSalesScreen::showReconcileConfirm(Gtk::Widget& anchor, const Transaction& sale,
                                                   const RejectionError& rejection) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  box->set_name("reconcile-details");
  line(*box,
       "This action records that the money was collected and reconciles the difference with the "
       "server.");
  amountLine(*box, "Tendered total", sale.grandTotal);
  // These figures appear only when the refusal carries them. The discrepancy is the shortfall
  // stated in the refusal, not a difference worked out from the two totals above.
  if (const auto server = rejection.serverGrandTotal()) amountLine(*box, "Server total", *server);
  if (const auto shortfall = rejection.shortfallAmount()) {
    box->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
    amountLine(*box, "Discrepancy", *shortfall, true);
  }
  line(*box,
       "This cannot be undone. The server will record that this sale was reconciled with a "
       "known discrepancy.");
  box->show_all_children();
  return accepted(
      showDialog(anchor, "Void & Reconcile", "",
                 {{"cancel", "Cancel", DialogActionStyle::text},
                  {"accepted", "Reconcile", DialogActionStyle::destructive, ActionCommits::yes}},
                 box, false));
}

}  // namespace morvane
