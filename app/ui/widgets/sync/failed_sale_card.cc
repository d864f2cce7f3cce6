/*
 * Builds one card for a sale that was refused or is held for review: a toggle button carrying the
 * summary, and a revealer beneath it holding the details. Everything is laid out once in the
 * constructor, and afterwards the card's own code changes only its open state, so a changed sale
 * or running flag needs a new card. The refusal text is parsed into rejection_ first, because both
 * build steps read it. The buttons are chosen in a fixed order, payment first, then the answers to
 * a review, then the three remedies, and they report back through the callbacks the caller
 * supplied.
 */
#include "app/ui/widgets/sync/failed_sale_card.h"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/app_colors.h"
#include "app/utils/formatters.h"

namespace morvane {

namespace {

constexpr std::size_t kShortIdLength = 12;
constexpr unsigned kOpenMillis = 250;

// The label is managed, so the box it is packed into owns and deletes it; the returned reference
// is good only as long as the box keeps the label. Text starts at the left edge unless the caller
// changes xalign afterwards.
Gtk::Label& addLabel(Gtk::Box& box, const Glib::ustring& text, const char* cssClass = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  if (cssClass != nullptr) label->get_style_context()->add_class(cssClass);
  box.pack_start(*label, Gtk::PACK_SHRINK);
  return *label;
}

// An absent amount adds no row at all, while an amount of zero is still shown. The value is packed
// from the end, which puts it at the right edge opposite its name.
void amountRow(Gtk::Box& box, const char* name, std::optional<double> amount,
               bool highlighted = false) {
  if (!amount) return;
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  addLabel(*row, name);
  auto* value = Gtk::make_managed<Gtk::Label>(Formatters::currency(*amount));
  if (highlighted) value->get_style_context()->add_class("failed-sale-highlight");
  row->pack_end(*value, Gtk::PACK_SHRINK);
  box.pack_start(*row, Gtk::PACK_SHRINK);
}

void chip(Gtk::Box& row, const std::string& label, const std::string& value) {
  auto* chip = Gtk::make_managed<Gtk::Label>(label + ": " + value);
  chip->get_style_context()->add_class("failed-sale-chip");
  row.pack_start(*chip, Gtk::PACK_SHRINK);
}

std::string dateTimeOf(const DateTime& at) { return Formatters::dateTime(at.toTm()); }

}  // namespace

// The length is counted in bytes, which are characters for a plain ASCII id. An id of 12 comes
// back whole; one of 13 loses its last character and gains the ellipsis.
std::string FailedSaleCard::shortId(const std::string& id) {
  if (id.size() <= kShortIdLength) return id;
  return id.substr(0, kShortIdLength) + "\u2026";
}

std::string FailedSaleCard::attemptsText(std::int64_t attempts) {
  return fmt::format("{} attempt{}", attempts, attempts == 1 ? "" : "s");
}

// rejection_ takes the review's own words when there are any and the sale's stored error
// otherwise, so the summary can ask it for a message in both cases. handlers_ has to be filled
// before the build steps run, since they test onPay to decide what to show.
FailedSaleCard::FailedSaleCard(const Transaction& sale, Handlers handlers, bool running,
                               bool expanded, std::optional<std::string> ownReview,
                               std::optional<std::string> subject, std::vector<Answer> answers)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      rejection_(ownReview ? RejectionError::parse(*ownReview)
                           : RejectionError::parse(sale.lastSyncError)),
      ownReview_(ownReview.has_value()),
      handlers_(std::move(handlers)),
      answers_(std::move(answers)) {
  set_name("failed-sale-card-" + sale.id);
  AppTheme::installSheet(*this, "failed-sale-card", [] {
    // Numbered arguments let one colour serve several rules: {2}, the warning colour, is used for
    // the open border, the highlighted amount and the code's background.
    return fmt::format(
        ".failed-sale-card {{ border: 1px solid {0}; border-radius: 10px; background-color: {1}; "
        "}}\n"
        ".failed-sale-card.open {{ border: 2px solid {2}; }}\n"
        ".failed-sale-muted {{ color: {3}; font-size: 12px; }}\n"
        ".failed-sale-highlight {{ color: {2}; font-weight: 700; }}\n"
        ".failed-sale-chip {{ border: 1px solid {0}; border-radius: 12px; padding: 2px 8px; "
        "font-size: 12px; }}\n"
        ".failed-sale-code {{ background-color: {2}; color: black; border-radius: 4px; "
        "padding: 1px 6px; font-size: 11px; font-weight: 700; }}\n",
        AppColors::border.css(), AppColors::surface.css(), AppColors::warning.css(),
        AppColors::textSecondary.css());
  });
  get_style_context()->add_class("failed-sale-card");
  // The starting state is set in three places that must agree on `expanded`: this class, the
  // chevron in buildSummary() and the revealer below. The click handler then keeps the three in
  // step.
  setStyleClass(*this, "open", expanded);

  auto* summary = buildSummary(sale, expanded, subject);
  nameWidget(toggle_, "failed-sale-toggle-" + sale.id, "Sale " + shortId(sale.id));
  toggle_.set_relief(Gtk::RELIEF_NONE);
  toggle_.add(*summary);
  toggle_.signal_clicked().connect([this] {
    // The revealer holds the open state, and expanded() reads the same value. It gives the state
    // being moved to, not how far the slide has got, so a click during the animation turns it
    // round.
    const bool open = !revealer_.get_reveal_child();
    revealer_.set_reveal_child(open);
    setStyleClass(*this, "open", open);
    chevron_.set_from_icon_name(open ? "pan-up-symbolic" : "pan-down-symbolic",
                                Gtk::ICON_SIZE_BUTTON);
    // The caller is told last, when the card already shows its new state.
    if (handlers_.onToggle) handlers_.onToggle(open);
  });
  pack_start(toggle_, Gtk::PACK_SHRINK);

  buildDetails(sale, running);
  revealer_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  revealer_.set_transition_duration(kOpenMillis);
  revealer_.add(details_);
  // The card is not mapped yet, so one that is built open appears open without sliding.
  revealer_.set_reveal_child(expanded);
  pack_start(revealer_, Gtk::PACK_SHRINK);
}

// What the card shows closed: which sale, when, why it was refused, its total and its tries.
Gtk::Box* FailedSaleCard::buildSummary(const Transaction& sale, bool expanded,
                                       const std::optional<std::string>& subject) {
  // Managed but without a parent until the caller adds it to a container, which then owns it.
  auto* summary = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  summary->set_margin_start(12);
  summary->set_margin_end(12);
  summary->set_margin_top(10);
  summary->set_margin_bottom(10);
  auto* left = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  addLabel(*left, shortId(sale.id)).set_name("failed-sale-id");
  // A bill's review borrows the fields of a sale: createdAt is labelled as the start of the
  // review, and the attempt count further down is left out.
  const bool bill = sale.txnType == kBillUnderReview;
  std::string times = (bill ? "Under review since: " : "Sale: ") + dateTimeOf(sale.createdAt);
  if (sale.lastAttemptAt) {
    times += "   Last try: " + dateTimeOf(*sale.lastAttemptAt);
  }
  addLabel(*left, times, "failed-sale-muted");
  if (subject) {
    // Whose folio to look at: never cut, as the manager finds the folio by it.
    auto& about = addLabel(*left, *subject);
    about.set_name("failed-sale-subject");
    about.set_line_wrap(true);
    about.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    about.set_max_width_chars(70);
  }
  // The line limit only works on a label that both wraps and ellipsizes, so the three settings
  // belong together. For a server's refusal the details below carry the longer stored text.
  auto& message = addLabel(*left, rejection_.message());
  message.set_name("failed-sale-message");
  message.set_line_wrap(true);
  message.set_lines(2);
  message.set_ellipsize(Pango::ELLIPSIZE_END);
  summary->pack_start(*left, Gtk::PACK_EXPAND_WIDGET);
  auto* right = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  // addLabel() aligns to the left; the right-hand column has to override that for each of its
  // labels.
  addLabel(*right, Formatters::currency(sale.grandTotal)).set_xalign(1);
  // An unpaid order was never sent as a sale: it has no attempts of its own to count.
  if (!handlers_.onPay && !bill) {
    auto& attempts = addLabel(*right, attemptsText(sale.syncAttempts), "failed-sale-muted");
    attempts.set_name("failed-sale-attempts");
    attempts.set_xalign(1);
  }
  summary->pack_start(*right, Gtk::PACK_SHRINK);
  chevron_.set_from_icon_name(expanded ? "pan-up-symbolic" : "pan-down-symbolic",
                              Gtk::ICON_SIZE_BUTTON);
  summary->pack_start(chevron_, Gtk::PACK_SHRINK);
  return summary;
}

// Fills the details from top to bottom: refusal, breakdown, chips, buttons. Each set of buttons
// packs the `buttons` row itself before it leaves the method, so a new early return has to do the
// same or its buttons never appear.
void FailedSaleCard::buildDetails(const Transaction& sale, bool running) {
  details_.set_margin_start(12);
  details_.set_margin_end(12);
  details_.set_margin_bottom(12);
  details_.pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

  auto* refusal = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  // The badge appears only when the parsed text yielded a code.
  if (rejection_.code()) {
    auto& code = addLabel(*refusal, *rejection_.code(), "failed-sale-code");
    code.set_name("failed-sale-code");
    code.set_halign(Gtk::ALIGN_START);
  }
  // The server's text as stored can be any size; a label past the window system's limit fails.
  constexpr std::size_t kShownRaw = 2000;
  constexpr int kShownWidthChars = 80;
  const std::string& stored = rejection_.raw();
  if (!ownReview_) {
    auto& raw = addLabel(*refusal,
                         stored.size() <= kShownRaw ? stored : stored.substr(0, kShownRaw) + "…",
                         "failed-sale-muted");
    raw.set_line_wrap(true);
    // Breaks inside a run without spaces too, and asks for no more than a card's width: the text
    // is the server's and may be one long word (brackets, a token), which would widen the window.
    raw.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    raw.set_max_width_chars(kShownWidthChars);
    raw.set_selectable(true);
  }
  details_.pack_start(*refusal, Gtk::PACK_SHRINK);

  // An absent code compares unequal, so it needs no check of its own. The shortfall is read from
  // the refusal and not worked out from the two rows above it, and amountRow() skips whichever
  // amounts the refusal did not give.
  if (rejection_.code() == "totals_shortfall") {
    auto* breakdown = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    breakdown->set_name("failed-sale-breakdown");
    addLabel(*breakdown, "Amount Breakdown");
    amountRow(*breakdown, "Tendered", rejection_.tenderedTotal());
    amountRow(*breakdown, "Server total", rejection_.serverGrandTotal());
    breakdown->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
    amountRow(*breakdown, "Shortfall", rejection_.shortfallAmount(), true);
    details_.pack_start(*breakdown, Gtk::PACK_SHRINK);
  }

  auto* chips = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  chip(*chips, "Status", sale.status);
  chip(*chips, "Sync", sale.syncStatus);
  if (sale.tableId) chip(*chips, "Table", *sale.tableId);
  details_.pack_start(*chips, Gtk::PACK_SHRINK);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_homogeneous(true);
  // Makes one button of the row and returns it, so that the caller can set more on it. The lambda
  // captures locals by reference and must not be kept past this method.
  auto add = [&](const char* key, const char* label, const char* icon, const char* style,
                 const std::function<void()>& handler, bool busy) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    nameWidget(*button, std::string("failed-sale-") + key + "-" + sale.id, label);
    button->get_style_context()->add_class(style);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    content->set_halign(Gtk::ALIGN_CENTER);
    // A busy button swaps its icon and label for a spinner and gets no click handler, so the
    // action cannot be started again from this card.
    if (busy) {
      auto* spinner = Gtk::make_managed<Gtk::Spinner>();
      spinner->start();
      content->pack_start(*spinner, Gtk::PACK_SHRINK);
      button->set_sensitive(false);
    } else {
      auto* image = Gtk::make_managed<Gtk::Image>();
      image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
      content->pack_start(*image, Gtk::PACK_SHRINK);
      content->pack_start(*Gtk::make_managed<Gtk::Label>(label), Gtk::PACK_SHRINK);
      // The click slot holds its own copy of the handler, and an unset one makes the press do
      // nothing.
      button->signal_clicked().connect([handler] {
        if (handler) handler();
      });
    }
    button->add(*content);
    buttons->pack_start(*button);
    return button;
  };
  // Payment replaces all the other buttons, so it is tested first and returns early.
  if (handlers_.onPay) {
    add("pay", "Take Payment", "go-next-symbolic", "outlined", handlers_.onPay, false);
    details_.pack_start(*buttons, Gtk::PACK_SHRINK);
    return;
  }
  if (ownReview_ && !answers_.empty()) {
    // A review is answered, never retried, adjusted or reconciled: each answer is what it says,
    // and a manager's PIN then records it.
    for (const Answer& answer : answers_) {
      auto* button = Gtk::make_managed<Gtk::Button>(answer.label);
      nameWidget(*button, "failed-sale-answer-" + answer.key + "-" + sale.id, answer.label);
      button->get_style_context()->add_class(answer.filled ? "filled" : "outlined");
      PressSettle::kind(*button, PressKind::Commits);
      // During a run all the answers are disabled together, not just one of them.
      button->set_sensitive(!running);
      // onPress is copied into the slot, so the click does not depend on the loop's reference to
      // the answer.
      button->signal_clicked().connect([handler = answer.onPress] {
        if (handler) handler();
      });
      buttons->pack_start(*button);
    }
    details_.pack_start(*buttons, Gtk::PACK_SHRINK);
    return;
  }
  // Retry sends the sale again; the others ask first.
  Gtk::Button* retry =
      add("retry", "Retry", "view-refresh-symbolic", "outlined", handlers_.onRetry, running);
  PressSettle::kind(*retry, PressKind::Commits);
  add("adjust", "Adjust & Retry", "document-edit-symbolic", "outlined", handlers_.onAdjust, false);
  add("reconcile", "Void & Reconcile", "dialog-warning-symbolic", "outlined",
      handlers_.onReconcile, false);
  details_.pack_start(*buttons, Gtk::PACK_SHRINK);
}

}  // namespace morvane
