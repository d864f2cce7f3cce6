/*
 * Lists the shifts recorded as closed on this terminal, one card each, and sends a tapped card to
 * its report route. The constructor draws the loading state and starts the read; when that
 * settles, the entries are stored, the loading flag drops and the list is drawn again from those
 * two fields. A failed read is only logged and ends as an empty list, so the operator sees the
 * empty panel and not an error.
 */
#include "app/ui/screens/shifts/shift_history_screen.h"

#include <utility>

#include "app/core/log.h"
#include "app/ui/theme/app_icons.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/empty_state_panel.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/shifts/cash_count_look.h"
#include "app/utils/formatters.h"
#include "app/utils/location.h"

namespace morvane {
namespace {

// Moves the time to local time before formatting, so a card reads like the clock on the wall.
std::string shownTime(const DateTime& at) { return Formatters::dateTime(at.toLocal().toTm()); }

}  // namespace

ShiftHistoryScreen::ShiftHistoryScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      topBar_("Shift History", [this] { context_.router.back(); }) {
  set_name("shift-history-screen");
  get_style_context()->add_class("screen");
  CashCountLook::install(*this);
  pack_start(topBar_, Gtk::PACK_SHRINK);
  content_.set_name("shift-history-list");
  content_.set_margin_start(16);
  content_.set_margin_end(16);
  content_.set_margin_top(12);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(content_);
  pack_start(scroll_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
  // loading_ starts true, so this first pass draws the spinner; load() draws again once the read
  // has settled.
  render();
  spawn(load(), "load shift history");
}

std::string ShiftHistoryScreen::subtitle(const ShiftHistoryEntry& entry) {
  std::string text = entry.closedAt ? "Closed " + shownTime(*entry.closedAt) : "Closed";
  // An entry with only an opening time reads "Closed · Opened <time>".
  if (entry.openedAt) text += " · Opened " + shownTime(*entry.openedAt);
  return text;
}

Task<void> ShiftHistoryScreen::load() {
  AliveGuard alive(*this);
  std::vector<ShiftHistoryEntry> entries;
  try {
    auto reading = context_.container.read(shiftProvider)->historyStore().load();
    entries = co_await std::move(reading);
  } catch (const std::exception& e) {
    // A key store that cannot be read shows as no history; the reports stay on the server.
    logf("SHIFT", "the shift history could not be read: {}", e.what());
  }
  // The screen may be gone after the wait. Until here only locals were written; its fields may be
  // touched only past this check.
  if (!alive.alive()) co_return;
  entries_ = std::move(entries);
  loading_ = false;
  render();
}

// Rebuilds the whole list from loading_ and entries_, ending with the spinner, the empty panel or
// the cards. Old children go first, or a second pass would add to them.
void ShiftHistoryScreen::render() {
  removeChildrenLater(content_);
  if (loading_) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_name("shift-history-loading");
    spinner->start();
    content_.pack_start(*spinner, Gtk::PACK_SHRINK);
  } else if (entries_.empty()) {
    auto* empty = Gtk::make_managed<EmptyStatePanel>(
        "document-open-recent-symbolic", "No closed shifts yet on this device",
        "Closing a shift records it here so its Z-report can be viewed and reprinted later.");
    empty->set_name("shift-history-empty");
    content_.pack_start(*empty, Gtk::PACK_EXPAND_WIDGET);
  }
  // Needs no branch of its own: entries_ is empty both while loading and beside the empty panel.
  // Cards keep the order of the store, as nothing is sorted here.
  for (const auto& entry : entries_) {
    auto* card = Gtk::make_managed<Gtk::Button>();
    nameWidget(*card, "shift-history-row-" + entry.shiftId, "Shift " + entry.shiftId);
    card->get_style_context()->add_class("card");
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto* lock = Gtk::make_managed<Gtk::Image>();
    AppIcons::show(*lock, AppIcons::kClockLock, 24, AppColors::error);
    row->pack_start(*lock, Gtk::PACK_SHRINK);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* title = Gtk::make_managed<Gtk::Label>("Shift " + entry.shiftId);
    title->set_name("shift-history-title-" + entry.shiftId);
    title->set_xalign(0);
    title->get_style_context()->add_class("cash-strong");
    auto* sub = Gtk::make_managed<Gtk::Label>(subtitle(entry));
    sub->set_name("shift-history-subtitle-" + entry.shiftId);
    sub->set_xalign(0);
    sub->get_style_context()->add_class("cash-muted");
    texts->pack_start(*title, Gtk::PACK_SHRINK);
    texts->pack_start(*sub, Gtk::PACK_SHRINK);
    row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    row->pack_end(*Gtk::make_managed<Gtk::Image>("document-page-setup-symbolic",
                                                 Gtk::ICON_SIZE_LARGE_TOOLBAR),
                  Gtk::PACK_SHRINK);
    card->add(*row);
    // The click comes long after this loop, so the handler keeps its own copy of the id and not
    // the loop's reference.
    const std::string id = entry.shiftId;
    card->signal_clicked().connect([this, id] {
      // Encoded because a raw "&" in an id would end the shift_id parameter early.
      context_.router.push("/shift/report?shift_id=" + percentEncode(id) + "&kind=z");
    });
    content_.pack_start(*card, Gtk::PACK_SHRINK);
  }
  // New GTK widgets start hidden, and the constructor's show_all_children() ran before these
  // existed.
  content_.show_all();
}

}  // namespace morvane
