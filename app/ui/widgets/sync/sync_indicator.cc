/*
 * Condenses the online state, the sync state and three watched counts into one button with a mark,
 * a text and a colour. All five subscriptions run the same update(), which reads every source
 * again, merges the counts into shown_ and has lookFor() choose the look, so the order in which
 * changes arrive does not matter. The static helpers hold the rules and touch no widget. A tap
 * works from the merged shown_ and the current count of failed sales.
 */
#include "app/ui/widgets/sync/sync_indicator.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/core/date_time.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/sync/failed_sales_providers.h"
#include "app/providers/sync/pending_sync_count_provider.h"
#include "app/providers/sync/sync_providers.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/app_colors.h"
#include "app/utils/formatters.h"

namespace morvane {

namespace {
constexpr int kDotSize = 8;
}  // namespace

// The first match wins, so the order of the tests is the order of importance: with 2 failed and 5
// pending the text is "2 failed", and while offline none of the counts show.
SyncIndicator::Look SyncIndicator::lookFor(bool online, const SyncState& sync,
                                           const std::optional<std::string>& waitingSince) {
  if (!online) return {Mark::dot, "Offline", AppColors::textMuted};
  if (sync.isSyncing) return {Mark::spinner, "Syncing\u2026", AppColors::primary};
  // Before the counts: a run that stopped holds every queue until the next one gets through.
  if (sync.stoppedAt) return {Mark::warning, stoppedText(sync), AppColors::warning};
  if (sync.failedCount > 0)
    return {Mark::warning, fmt::format("{} failed", sync.failedCount), AppColors::warning};
  if (sync.pendingCount > 0) {
    if (waitingSince) {
      return {Mark::dot, fmt::format("{} pending since {}", sync.pendingCount, *waitingSince),
              AppColors::warning};
    }
    return {Mark::dot, fmt::format("{} pending", sync.pendingCount), AppColors::warning};
  }
  return {Mark::dot, "Synced", AppColors::success};
}

std::string SyncIndicator::stoppedText(const SyncState& sync) {
  // Empty when no run has stopped. The time is optional as well and is turned into local time
  // before it is formatted.
  if (!sync.stoppedAt) return {};
  std::string text = "Sync stopped at " + *sync.stoppedAt;
  if (sync.stoppedTime) text += " (" + Formatters::time(sync.stoppedTime->toLocal().toTm()) + ")";
  return text;
}

std::string SyncIndicator::sinceText(std::chrono::system_clock::time_point oldest,
                                     std::chrono::system_clock::time_point now) {
  const DateTime then = DateTime::fromTimePoint(oldest);
  // Calendar days are compared, not elapsed hours: something from 23:50 seen at 00:10 gets its
  // date although only 20 minutes have passed.
  const bool sameDay = then.startOfDay() == DateTime::fromTimePoint(now).startOfDay();
  const std::tm t = then.toTm();
  if (sameDay) return Formatters::time(t);
  return Formatters::date(t).substr(0, 6) + " " + Formatters::time(t);  // "15 Dec 18:35"
}

// Works on its own copy of the state. A watched pending count replaces the old one, while a
// watched failed count can only raise it: 3 in the state and 1 watched stays 3. A count without a
// value changes nothing.
SyncState SyncIndicator::withWatchedCounts(SyncState sync, const AsyncValue<std::int64_t>& pending,
                                           const AsyncValue<std::int64_t>& failed) {
  if (pending.value) sync.pendingCount = static_cast<int>(*pending.value);
  if (failed.value) sync.failedCount = std::max(sync.failedCount, static_cast<int>(*failed.value));
  return sync;
}

SyncIndicator::SyncIndicator(ScreenContext context)
    : router_(context.router),
      online_(context.container.read(isOnlineProvider)),
      sync_(context.container.read(syncProvider)),
      pendingSales_(context.container.read(pendingSyncCountProvider)),
      failedSales_(context.container.read(failedSyncCountProvider)),
      waiting_(context.container.read(waitingUploadsProvider)),
      clock_(context.container.read(clockProvider)),
      content_(Gtk::ORIENTATION_HORIZONTAL, 6),
      colors_(Gtk::CssProvider::create()) {
  nameWidget(*this, "sync-indicator", "Sync status");
  get_style_context()->add_class("sync-indicator");
  set_relief(Gtk::RELIEF_NONE);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_CENTER);

  dot_.set_name("sync-indicator-dot");
  spinner_.set_name("sync-indicator-spinner");
  warning_.set_name("sync-indicator-warning");
  dot_.set_size_request(kDotSize, kDotSize);
  dot_.set_valign(Gtk::ALIGN_CENTER);
  // The dot is painted by hand, so it takes its colour from look_ at draw time and not from the
  // style sheet; that is why it is left out of the provider loop below.
  dot_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    const Color c = look_.color;
    cr->set_source_rgba(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, 1.0);
    cr->arc(kDotSize / 2.0, kDotSize / 2.0, kDotSize / 2.0, 0, 2 * G_PI);
    cr->fill();
    return true;
  });
  spinner_.set_size_request(12, 12);
  warning_.set_from_icon_name("dialog-warning-symbolic", Gtk::ICON_SIZE_MENU);
  warning_.set_pixel_size(14);
  label_.set_name("sync-indicator-text");
  // "12 pending since 15 Dec 09:05" fits a tablet's top bar; on a phone-wide one it gives way
  // before the bar's other items do.
  label_.set_ellipsize(Pango::ELLIPSIZE_END);
  content_.pack_start(dot_, Gtk::PACK_SHRINK);
  content_.pack_start(spinner_, Gtk::PACK_SHRINK);
  content_.pack_start(warning_, Gtk::PACK_SHRINK);
  content_.pack_start(label_, Gtk::PACK_SHRINK);
  add(content_);
  // These two are shown one by one because show_all would bring up all three marks.
  content_.show();
  label_.show();
  // Only the mark of the current state shows; show_all of a parent must not bring the others.
  for (Gtk::Widget* mark : {static_cast<Gtk::Widget*>(&dot_), static_cast<Gtk::Widget*>(&spinner_),
                            static_cast<Gtk::Widget*>(&warning_)}) {
    // One at a time, by the state; the show_all of the screen holding it comes later.
    mark->set_no_show_all(true);
  }
  // The provider is attached once; update() only reloads its data, and the new colours reach all
  // four widgets.
  for (Gtk::Widget* w :
       {static_cast<Gtk::Widget*>(this), static_cast<Gtk::Widget*>(&label_),
        static_cast<Gtk::Widget*>(&spinner_), static_cast<Gtk::Widget*>(&warning_)}) {
    w->get_style_context()->add_provider(colors_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }

  signal_clicked().connect([this] { onTap(); });
  onlineSubscription_ = online_->listen([this](bool) { update(); });
  syncSubscription_ = sync_->listen([this](const SyncState&) { update(); });
  pendingSubscription_ = pendingSales_->listen([this](const auto&) { update(); });
  failedSubscription_ = failedSales_->listen([this](const auto&) { update(); });
  waitingSubscription_ = waiting_->listen([this](const auto&) { update(); });
  update();
}

void SyncIndicator::update() {
  // The failed count is left out of this merge because the next line sets it by a different rule.
  shown_ = withWatchedCounts(sync_->state(), pendingSales_->state(), {});
  shown_.failedCount = failedShown(shown_, failedSales_->state());
  // Cleared first, so that the time of an emptied queue does not linger in the text.
  waitingSince_.reset();
  if (const auto& waiting = waiting_->state().value) {
    // When the waiting uploads are known, their count takes the place of the pending sales merged
    // above.
    shown_.pendingCount = static_cast<int>(waiting->count);
    if (waiting->count > 0 && waiting->oldestAt) {
      // oldestAt is in seconds since the epoch, and the injected clock decides whether it still
      // counts as today.
      waitingSince_ =
          sinceText(std::chrono::system_clock::time_point(std::chrono::seconds(*waiting->oldestAt)),
                    clock_->now());
    }
  }
  look_ = lookFor(online_->state(), shown_, waitingSince_);
  const Color c = look_.color;
  colors_->load_from_data(fmt::format(
      "button {{ background-image: none; box-shadow: none; border: none; border-radius: 12px; "
      "padding: 4px 10px; min-height: 0; background-color: {}; }}\n"
      "label, spinner, image {{ color: {}; }}\n"
      "label {{ font-size: 11px; font-weight: 500; }}\n",
      c.withOpacity(0.12).css(), c.css()));
  label_.set_text(look_.text);
  dot_.set_visible(look_.mark == Mark::dot);
  spinner_.set_visible(look_.mark == Mark::spinner);
  warning_.set_visible(look_.mark == Mark::warning);
  if (look_.mark == Mark::spinner) {
    spinner_.start();
  } else {
    spinner_.stop();
  }
  // New style data does not repaint a hand-drawn dot in its new colour, so it is asked for here.
  dot_.queue_draw();
  if (auto accessible = get_accessible()) accessible->set_description(look_.text);
}

// Listed sales hide catalogue failures and are never added to them: 3 sales and 2 catalogue
// failures show 3, and with no sales listed the 2 show.
int SyncIndicator::failedShown(const SyncState& sync,
                               const AsyncValue<std::int64_t>& failedSales) {
  const int listed = failedSales.value ? static_cast<int>(*failedSales.value) : 0;
  return listed > 0 ? listed : sync.failedCatalogCount;
}

const char* SyncIndicator::reviewLocation(const SyncState& sync,
                                          const AsyncValue<std::int64_t>& failedSales) {
  // Products is the target only when catalogue failures are all there is: 2 failed of which 2 are
  // catalogue goes there, while 3 failed of which 2 are catalogue goes to the failed sales.
  const bool salesOrOthers =
      (failedSales.value && *failedSales.value > 0) || sync.failedCount > sync.failedCatalogCount;
  return sync.failedCatalogCount > 0 && !salesOrOthers ? kProductsLocation : kFailedSalesLocation;
}

void SyncIndicator::onTap() {
  // The review is reachable from any state of the pill, as long as something has failed.
  if (shown_.failedCount <= 0) return;
  const auto& listed = failedSales_->state().value;
  // shown_.failedCount comes from failedShown(), so a positive count with no sale listed means
  // catalogue failures, and those are looked at on the products page.
  router_.push(listed && *listed > 0 ? kFailedSalesLocation : kProductsLocation);
}

}  // namespace morvane
