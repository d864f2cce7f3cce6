/*
 * Takes the opening cash, counted in notes or typed as a total, and opens the shift on the server
 * with it. Currency and notes arrive through notifiers; the note, key and mode handlers do nothing
 * until ready() holds or while busy_ is set. Handlers change fields, and refresh() redraws the
 * whole screen from them. openShift() raises busy_, waits for the answer, has confirmOpening()
 * judge it, stores the shift and moves on to next_. A currency change during that wait is parked
 * and applied only if the opening fails.
 */
#include "app/ui/screens/shifts/shift_open_screen.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/core/log.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/router/after_shift_open.h"
#include "app/providers/shifts/cash_count_providers.h"
#include "app/providers/shifts/shift_provider.h"
#include "app/providers/shifts/shift_service_providers.h"
#include "app/services/shifts/cash_keys.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/steady_size.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/shifts/cash_count_look.h"
#include "app/utils/input_bounds.h"
#include "app/utils/number_text.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

// Held against width and height separately: a 480 by 900 screen is narrow but not low.
constexpr int kCompactSide = 500;
// In a narrow window the footer stacks from this text scale up: at 1.5 it does, at 1.4 it does
// not.
constexpr double kLargeTextScale = 1.5;

// Refresh() asks this only after ready() has said no, to tell a failed load from one still
// running.
template <typename T>
bool failed(const std::shared_ptr<AsyncNotifier<T>>& notifier) {
  return static_cast<bool>(notifier->state().error);
}

}  // namespace

// Turns the server's answer into the shift to store, or nullopt when it does not show that one was
// opened. A missing or null balance or time falls back to the amount sent or to now, but one that
// is present and unreadable refuses the whole answer.
std::optional<ShiftOpenScreen::Confirmation> ShiftOpenScreen::confirmOpening(
    const nlohmann::json& answer, double amountSent, DateTime now) {
  if (!answer.is_object()) return std::nullopt;
  // The shift may be wrapped, {"shift": {...}}, or be the answer itself. A "shift" that is null is
  // refused by the next check.
  const nlohmann::json& shift = answer.contains("shift") ? answer["shift"] : answer;
  if (!shift.is_object()) return std::nullopt;
  const auto id = shift.find("id");
  if (id == shift.end()) return std::nullopt;
  const std::optional<std::string> shiftId = boundedIdOf(*id);
  // Trimming only tests for a blank id; the id is kept as it came.
  if (!shiftId || trimmed(*shiftId).empty()) return std::nullopt;
  Confirmation confirmed;
  confirmed.shiftId = *shiftId;

  const auto balance = shift.find("opening_balance");
  if (balance == shift.end() || balance->is_null()) {
    confirmed.openingBalance = amountSent;
  } else {
    const auto value = parseNumberText(jsonValueText(nlohmann::ordered_json(*balance)));
    // The same bound openShift() puts on the amount before sending it.
    if (!value || !isBoundedAmount(*value)) return std::nullopt;
    confirmed.openingBalance = *value;
  }

  const auto openedAt = shift.find("opened_at");
  if (openedAt == shift.end() || openedAt->is_null()) {
    confirmed.openedAt = now;
  } else {
    const auto at = DateTime::parseIso8601(jsonValueText(nlohmann::ordered_json(*openedAt)));
    if (!at) return std::nullopt;
    // The shift's sales are told from the ones before by this till's own clock: a server whose
    // clock runs ahead would otherwise put the first sales of the shift before its opening, and
    // a void of one would be taken for a correction of the shift before.
    confirmed.openedAt = at->isAfter(now) ? now : *at;
  }
  confirmed.openedAt = confirmed.openedAt.toLocal();
  return confirmed;
}

ShiftOpenScreen::ShiftOpenScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      next_(context.container.read(afterShiftOpenProvider)->take().value_or("/dashboard")),
      topBar_([this] {
        // No leaving while a request runs: openShift() stops when the screen is gone, and a shift
        // opened on the server would then not be stored here.
        if (!busy_) context_.router.go("/dashboard");
      }),
      modeSelector_([this](CashCountMode mode) { changeMode(mode); }),
      workspace_(
          "open-shift-table", "open-shift-keypad", [this](int d) { selectNote(d); },
          [this](const std::string& key) { onKey(key); }, [this] { nextNote(); }) {
  set_name("shift-open-screen");
  get_style_context()->add_class("screen");
  CashCountLook::install(*this);

  pack_start(topBar_, Gtk::PACK_SHRINK);
  packBody();
  pack_start(footer_, Gtk::PACK_SHRINK);

  // selectNote() does not redraw by itself; it relies on this listener.
  countSubscription_ = count_.addListener([this] { refresh(); });
  auto auth = context_.container.read(authProvider);
  // Must be the first entry in subscriptions_: retryCurrency() keeps index 0 and drops the rest.
  subscriptions_.push_back(auth->listen([this](const AuthState&) { refresh(); }));
  signal_size_allocate().connect([this](Gtk::Allocation& a) { onAllocated(a); }, false);
  subscribeCurrency();
  show_all_children();
  // Drawn again now that the children are shown: a Gtk::Stack does not switch to a page that is
  // still hidden, so the page picked during subscribeCurrency() may not have held.
  refresh();
}

// Notice, mode, and the count (or why there is none yet).
void ShiftOpenScreen::packBody() {
  noticeLabel_.set_name("open-shift-notice");
  noticeLabel_.set_xalign(0);
  // Its line is there while empty: a refusal appearing (no answer, past the ceiling) must not
  // push the mode toggles and the keypad down under a finger already on its way to a key.
  keepRefusalLine(noticeLabel_, 1);
  // The alert role lets a screen reader announce a refusal without the focus moving to it.
  if (auto accessible = noticeLabel_.get_accessible()) accessible->set_role(Atk::ROLE_ALERT);
  body_.pack_start(noticeLabel_, Gtk::PACK_SHRINK);
  body_.pack_start(modeSelector_, Gtk::PACK_SHRINK);

  loading_.set_name("open-shift-loading");
  loading_.set_halign(Gtk::ALIGN_CENTER);
  loading_.set_valign(Gtk::ALIGN_CENTER);
  loadingSpinner_.start();
  loading_.pack_start(loadingSpinner_, Gtk::PACK_SHRINK);
  loading_.pack_start(*Gtk::make_managed<Gtk::Label>("Loading currency…"), Gtk::PACK_SHRINK);
  failed_.set_name("open-shift-failed");
  failed_.set_halign(Gtk::ALIGN_CENTER);
  failed_.set_valign(Gtk::ALIGN_CENTER);
  failed_.pack_start(*Gtk::make_managed<Gtk::Label>("Could not load the configured currency."),
                     Gtk::PACK_SHRINK);
  nameWidget(retry_, "open-shift-retry", "Retry");
  retry_.get_style_context()->add_class("outlined");
  retry_.signal_clicked().connect([this] { retryCurrency(); });
  failed_.pack_start(retry_, Gtk::PACK_SHRINK);
  // One page shows at a time; refresh() picks it by these names.
  content_.add(workspace_, "ready");
  content_.add(loading_, "loading");
  content_.add(failed_, "failed");
  content_.set_vexpand(true);
  body_.pack_start(content_, Gtk::PACK_EXPAND_WIDGET);
  body_.set_margin_start(16);
  body_.set_margin_end(16);
  body_.set_margin_top(12);
  bodyScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  bodyScroll_.add(body_);
  pack_start(bodyScroll_, Gtk::PACK_EXPAND_WIDGET);
}

// The pending idle call holds a bare this, so it must not outlive the screen.
ShiftOpenScreen::~ShiftOpenScreen() { pendingScroll_.disconnect(); }

void ShiftOpenScreen::subscribeCurrency() {
  ProviderContainer& container = context_.container;
  // The notes follow the currency: reading them first lets them settle before the screen hears.
  notes_ = container.read(denominationListProvider);
  currency_ = container.read(businessCurrencyProvider);
  subscriptions_.push_back(notes_->listen([this](const auto&) { refresh(); }));
  subscriptions_.push_back(currency_->listen([this](const auto&) { onCurrency(); }));
  // Takes up a currency that is already settled, without waiting for its next change.
  onCurrency();
}

void ShiftOpenScreen::retryCurrency() {
  reloadBusinessCurrency(context_.container);
  // The old notifiers are gone from the container; follow the new ones (the auth listener stays).
  subscriptions_.resize(1);
  subscribeCurrency();
}

// True only when the count on screen can be trusted to match its currency. If EUR is applied and
// the notifier already says USD, as when a change is parked, this is false; an empty note list
// also makes it false. Callers may dereference appliedCurrency_ and the notes once it holds.
bool ShiftOpenScreen::ready() const {
  return settledValue(currency_) && settledValue(notes_) &&
         currency_->state().value == appliedCurrency_ && !notes_->state().value->empty();
}

void ShiftOpenScreen::onCurrency() {
  if (settledValue(currency_)) {
    const std::string code = *currency_->state().value;
    if (!appliedCurrency_) {
      appliedCurrency_ = code;  // the first currency is no change
      freshCount_ = true;
      hint_.reset();
    } else {
      applyCurrency(code);
    }
  }
  refresh();
}

void ShiftOpenScreen::applyCurrency(const std::string& code) {
  // Comes before the equality test so that the latest code replaces a parked one. If EUR goes to
  // USD and back to EUR during a request, EUR is parked last, matches the applied currency
  // afterwards, and the count survives.
  if (busy_) {
    pendingCurrency_ = code;
    return;
  }
  if (code == appliedCurrency_) return;
  if (appliedCurrency_) {
    // Counts in the old currency mean nothing in the new one.
    count_.clearAll();
    amountText_ = "0";
    // An error outranks the notice in refresh() and would hide it.
    error_.reset();
    notice_ = "Currency changed to " + code + ". Recount cash.";
    scrollToTopSoon();
  }
  appliedCurrency_ = code;
  freshCount_ = true;
  hint_.reset();
}

void ShiftOpenScreen::changeMode(CashCountMode mode) {
  if (busy_ || !ready() || mode == mode_) return;
  // Two 50s and one 20 carry over as "120". Going back to notes carries nothing: the note counts
  // are still as they were left.
  if (mode == CashCountMode::total) {
    // A note total is whole in every currency.
    amountText_ = fmt::format("{:.0f}", count_.total());
  }
  mode_ = mode;
  hint_.reset();
  refresh();
}

void ShiftOpenScreen::selectNote(int denomination) {
  if (busy_ || !ready()) return;
  // Both fields are set before select(), so that the redraw it brings about sees them.
  freshCount_ = true;
  hint_.reset();
  count_.select(denomination);
}

void ShiftOpenScreen::nextNote() {
  if (busy_ || !ready()) return;
  // With no next note the selection stays where it is.
  if (const auto next = nextNoteAfter(*notes_->state().value, count_.selected())) selectNote(*next);
}

void ShiftOpenScreen::onKey(const std::string& key) {
  if (busy_ || !ready()) return;
  // Each key replaces the hint, so an old one goes when the new key gives none. Typed text and
  // hint have no listener, hence the refresh() below.
  hint_ = mode_ == CashCountMode::notes
              ? applyNoteKey(count_, freshCount_, key)
              : applyTotalKey(amountText_, key, cashDecimalDigits(*appliedCurrency_));
  refresh();
}

// Feeds both the footer and the request, so the amount shown is the amount sent. Typed text that
// does not parse counts as 0.
double ShiftOpenScreen::currentAmount() const {
  if (mode_ == CashCountMode::notes) return count_.total();
  return parseTypedNumber(amountText_).value_or(0.0);
}

void ShiftOpenScreen::scrollToTopSoon() {
  // Keeps at most one scroll pending, which is also the one the destructor cancels.
  pendingScroll_.disconnect();
  pendingScroll_ = Glib::signal_idle().connect(
      [this] {
        bodyScroll_.get_vadjustment()->set_value(0);
        return false;
      },
      Glib::PRIORITY_LOW);
}

void ShiftOpenScreen::onAllocated(Gtk::Allocation& allocation) {
  // Refresh() can itself cause another allocation; stopping at an unchanged size keeps the two
  // from chasing each other.
  if (allocation.get_width() == width_ && allocation.get_height() == height_) return;
  width_ = allocation.get_width();
  height_ = allocation.get_height();
  // Layout-dependent texts change after the toolkit has finished this layout pass.
  Glib::signal_idle().connect_once([guard = AliveGuard(*this), this] {
    if (guard.alive()) refresh();
  });
}

void ShiftOpenScreen::refresh() {
  const bool isReady = ready();
  const bool enabled = canSubmit();
  const double scale = CashCountLook::textScale();
  // A size of 0 means nothing is allocated yet and counts as roomy.
  const bool narrow = width_ > 0 && width_ < kCompactSide;
  const bool low = height_ > 0 && height_ < kCompactSide;

  const auto& auth = context_.container.read(authProvider)->state();
  topBar_.render(auth.businessName.value_or("Prepare your cash drawer"), scale < kLargeTextScale,
                 busy_, appliedCurrency_);

  // notice_ stays set behind an error and shows again once the error is cleared.
  const auto& notice = error_ ? error_ : notice_;
  noticeLabel_.set_text(notice.value_or(""));
  setStyleClass(noticeLabel_, "cash-error", error_.has_value());
  setStyleClass(noticeLabel_, "cash-amber", !error_ && notice_);

  modeSelector_.update(mode_, enabled, width_ > 0 ? width_ : 1280, scale);

  if (isReady) {
    ShiftCashWorkspace::Inputs inputs;
    inputs.table = {*notes_->state().value, count_.counts(), count_.selected(), *appliedCurrency_,
                    enabled};
    inputs.notesMode = mode_ == CashCountMode::notes;
    inputs.amountText = amountText_;
    inputs.hasDecimals = cashDecimalDigits(*appliedCurrency_) >= 1;
    inputs.hint = hint_;
    workspace_.update(inputs);
    content_.set_visible_child("ready");
  } else if (failed(currency_) || failed(notes_)) {
    content_.set_visible_child("failed");
  } else {
    content_.set_visible_child("loading");
  }

  std::string detail = "Loading currency…";
  if (isReady) {
    detail = mode_ == CashCountMode::notes ? std::to_string(count_.noteCount()) + " notes counted"
                                           : "Entered manually";
  }
  // The amount needs only an applied currency, not ready(), so it can stay visible while the body
  // shows another page.
  footer_.render({.caption = narrow ? "CASH" : "OPENING CASH",
                  .amount = appliedCurrency_
                                ? formatCashAmount(currentAmount(), *appliedCurrency_)
                                : std::string("—"),
                  .detail = detail,
                  .low = low,
                  .stacked = narrow && scale >= kLargeTextScale,
                  .enabled = enabled,
                  .busy = busy_});
}

Task<void> ShiftOpenScreen::openShift() {
  if (!canSubmit()) co_return;
  AliveGuard alive(*this);
  // Fixed before the wait: the same figure is sent and later used if the answer names no balance.
  const double amount = currentAmount();
  if (!isBoundedAmount(amount)) {
    // Ten typed digits or a pile of large notes: no drawer opens with that, so it is a slip.
    error_ = kPastCeiling;
    scrollToTopSoon();
    refresh();
    co_return;
  }
  DenominationCounts counts;
  // Left empty in total mode, so notes counted earlier are not sent along with a typed total.
  if (mode_ == CashCountMode::notes) counts = count_.counts();
  // Raised before the first wait, so keys, mode changes and currency changes cannot alter the
  // count under the request.
  busy_ = true;
  error_.reset();
  refresh();

  ProviderContainer& container = context_.container;
  auto service = container.read(openShiftServiceProvider);
  auto shift = container.read(shiftProvider);
  auto clock = container.read(clockProvider);
  std::optional<nlohmann::json> answer;
  bool raised = false;
  try {
    auto request = service->openShift(counts, amount);
    answer = co_await std::move(request);
  } catch (const std::exception& e) {
    logf("SHIFT", "opening the shift failed: {}", e.what());
    raised = true;
  }
  if (!alive.alive()) co_return;

  std::optional<Confirmation> confirmed;
  if (!raised && answer) {
    // The clock is read after the answer has come, so the opening time is capped at its arrival
    // and not at the tap.
    confirmed = confirmOpening(*answer, amount, DateTime::fromTimePoint(clock->now()));
  }
  if (confirmed) {
    // C++ allows no co_await inside a catch block, so the error text is carried out to the dialog
    // below.
    std::optional<std::string> notSaved;
    try {
      auto persist =
          shift->setShiftOpen(confirmed->shiftId, confirmed->openingBalance, confirmed->openedAt);
      co_await std::move(persist);
    } catch (const std::exception& e) {
      notSaved = e.what();
    }
    if (!alive.alive()) co_return;
    if (notSaved) {
      auto tell = rememberFailed(*notSaved);
      co_await std::move(tell);
      if (!alive.alive()) co_return;
    }
    // busy_ stays set on this path, which keeps input locked while the screen is left.
    context_.router.go(next_);
    co_return;
  }

  // An empty answer and a thrown error read differently; an answer that confirmOpening() refuses
  // shares the text of the thrown error.
  error_ = !raised && !answer ? kNoAnswer : kNotConfirmed;
  scrollToTopSoon();
  busy_ = false;
  // busy_ must be down by now, or applyCurrency() would only park the code again.
  if (auto pending = std::exchange(pendingCurrency_, std::nullopt)) applyCurrency(*pending);
  refresh();
}

// The server opened the shift but the key store refused it: the shift is open for this session
// only. The operator hears of it and may try again before moving on.
Task<void> ShiftOpenScreen::rememberFailed(std::string detail) {
  AliveGuard alive(*this);
  auto shift = context_.container.read(shiftProvider);
  logf("SHIFT", "the open shift could not be stored: {}", detail);
  // Asks again after each failed save; ends once a save succeeds, the screen is gone or the choice
  // is not "retry".
  while (true) {
    auto dialog = showDialog(
        *this, "Shift not saved on this terminal",
        std::string(kNotRemembered) +
            " Retry saving it; if the terminal restarts before then, the shift will not be "
            "restored.",
        {{"continue", "Continue", DialogActionStyle::text},
         {"retry", "Retry", DialogActionStyle::filled, ActionCommits::yes}},
        nullptr, false);
    const auto choice = co_await std::move(dialog);
    if (!alive.alive() || choice != "retry") co_return;
    bool saved = true;
    try {
      // Takes no arguments: the provider already has the shift from setShiftOpen(), so only the
      // storing is repeated and the server is not asked again.
      auto persist = shift->persistOpenShift();
      co_await std::move(persist);
    } catch (const std::exception& e) {
      logf("SHIFT", "the open shift could not be stored: {}", e.what());
      saved = false;
    }
    if (saved || !alive.alive()) co_return;
  }
}

}  // namespace morvane
