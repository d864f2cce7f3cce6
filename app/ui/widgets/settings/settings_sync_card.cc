/*
 * Shows the sync's state on one card, joined from five providers: the sync state, the connection,
 * and the counts of pending sales, of all pending uploads and of failed sales. The constructor
 * builds the rows once and subscribes to all five, and every change leads to render(), which works
 * the whole card out again. The page adds `running_` through setRunning for a sync it started
 * itself. Taps leave through the handlers, so nothing here starts a sync or edits the server
 * address.
 */
#include "app/ui/widgets/settings/settings_sync_card.h"

#include <fmt/format.h>

#include <utility>

#include "app/providers/sync/pending_sync_count_provider.h"
#include "app/providers/sync/sync_providers.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/catalog/catalog_style.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/sync/sync_indicator.h"
#include "app/utils/app_colors.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

constexpr const char* kMono = "JetBrains Mono";

}  // namespace

// Rows are packed from the top down, and each build method appends its own row at the end, so the
// order of these calls is the order on screen.
SettingsSyncCard::SettingsSyncCard(ProviderContainer& container, Handlers handlers)
    : handlers_(std::move(handlers)),
      sync_(container.read(syncProvider)),
      online_(container.read(isOnlineProvider)),
      pendingSales_(container.read(pendingSyncCountProvider)),
      pendingUploads_(container.read(pendingUploadsCountProvider)),
      failedSales_(container.read(failedSyncCountProvider)) {
  auto* status = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  statusText_.set_name("settings-sync-status");
  statusMark_.spinner().set_name("settings-sync-status-spinner");
  status->pack_start(statusMark_, Gtk::PACK_SHRINK);
  status->pack_start(statusText_, Gtk::PACK_SHRINK);
  pack_start(*status, Gtk::PACK_SHRINK);
  pullNotice_.set_name("settings-pull-notice");
  pullNotice_.set_xalign(0);
  pullNotice_.set_line_wrap(true);
  pullNotice_.set_no_show_all(true);  // only with a notice
  AppTheme::paint(pullNotice_, fmt::format("label {{ color: {}; font-size: 12px; }}",
                                           AppColors::textMuted.css()));
  pack_start(pullNotice_, Gtk::PACK_SHRINK);
  pack_start(settingsDivider(), Gtk::PACK_SHRINK);
  lastSync_.set_name("settings-last-sync");
  pending_.set_name("settings-pending");
  pack_start(settingsInfoRow("Last sync", lastSync_), Gtk::PACK_SHRINK);
  pack_start(settingsInfoRow("Pending uploads", pending_), Gtk::PACK_SHRINK);
  buildFailedRow();
  pack_start(settingsDivider(), Gtk::PACK_SHRINK);
  buildServerRow();
  buildSyncNow();
  // Each listener redraws everything, because single lines mix several sources: the status needs
  // the sync state and the connection, the failed row the sync state and the counts.
  subscriptions_.push_back(sync_->listen([this](const SyncState&) { render(); }));
  subscriptions_.push_back(online_->listen([this](bool) { render(); }));
  subscriptions_.push_back(pendingSales_->listen([this](const auto&) { render(); }));
  subscriptions_.push_back(pendingUploads_->listen([this](const auto&) { render(); }));
  subscriptions_.push_back(failedSales_->listen([this](const auto&) { render(); }));
  show_all_children();
  // Comes last: render() sets the visibility of the notice and the failed row, which
  // show_all_children has just passed over.
  render();
}

void SettingsSyncCard::buildFailedRow() {
  nameWidget(failedRow_, "settings-failed-row", "Failed");
  failedRow_.set_relief(Gtk::RELIEF_NONE);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  Gtk::Label& label = settingsRowName("Failed");
  label.set_valign(Gtk::ALIGN_START);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  failedText_.set_name("settings-failed-text");
  failedText_.set_xalign(0);
  AppTheme::paint(failedText_, settingsColorCss(AppColors::error));
  failedError_.set_name("settings-failed-error");
  failedError_.set_xalign(0);
  failedError_.set_line_wrap(true);
  // The limit of two lines works only together with wrapping and ellipsizing; without them GTK
  // ignores it and a long server message would not be cut.
  failedError_.set_lines(2);
  failedError_.set_ellipsize(Pango::ELLIPSIZE_END);
  failedError_.set_no_show_all(true);  // only with a message
  AppTheme::paint(failedError_, fmt::format("label {{ color: {}; font-size: 12px; }}",
                                            AppColors::textMuted.css()));
  texts->pack_start(failedText_, Gtk::PACK_SHRINK);
  texts->pack_start(failedError_, Gtk::PACK_SHRINK);
  row->pack_start(label, Gtk::PACK_SHRINK);
  row->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  row->pack_end(settingsIcon("go-next-symbolic"), Gtk::PACK_SHRINK);
  failedRow_.add(*row);
  failedRow_.set_no_show_all(true);  // only while sales failed
  // The route is worked out at the tap from the state of that moment, with the same two calls
  // render() uses for the text, so the tap opens what the row names.
  failedRow_.signal_clicked().connect([this] {
    const SyncState shown = SyncIndicator::withWatchedCounts(sync_->state(), pendingSales_->state(),
                                                             failedSales_->state());
    handlers_.openFailed(SyncIndicator::reviewLocation(shown, failedSales_->state()));
  });
  pack_start(failedRow_, Gtk::PACK_SHRINK);
}

// The value label starts empty and is filled by setServer; serverShown() reports whether that has
// happened by looking at the label's text.
void SettingsSyncCard::buildServerRow() {
  nameWidget(serverRow_, "settings-server-row", "Server");
  serverRow_.set_relief(Gtk::RELIEF_NONE);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  serverValue_.set_name("settings-server-value");
  serverValue_.set_xalign(0);
  // A long address is cut with an ellipsis on its one line, so it can't widen the card.
  serverValue_.set_ellipsize(Pango::ELLIPSIZE_END);
  serverValue_.set_single_line_mode(true);
  // The family name contains spaces, hence the quotes around it in the CSS.
  AppTheme::paint(serverValue_, fmt::format("label {{ font-family: \"{}\"; }}", kMono));
  row->pack_start(settingsRowName("Server"), Gtk::PACK_SHRINK);
  row->pack_start(serverValue_, Gtk::PACK_EXPAND_WIDGET);
  row->pack_end(settingsIcon("document-edit-symbolic"), Gtk::PACK_SHRINK);
  serverRow_.add(*row);
  serverRow_.signal_clicked().connect([this] { handlers_.editServer(); });
  pack_start(serverRow_, Gtk::PACK_SHRINK);
}

void SettingsSyncCard::buildSyncNow() {
  nameWidget(syncNow_, "settings-sync-now", "Sync Now");
  PressSettle::kind(syncNow_, PressKind::Commits);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_halign(Gtk::ALIGN_CENTER);
  syncNowMark_.mark().set_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON);
  row->pack_start(syncNowMark_, Gtk::PACK_SHRINK);
  row->pack_start(*Gtk::make_managed<Gtk::Label>("Sync Now"), Gtk::PACK_SHRINK);
  syncNow_.add(*row);
  syncNow_.get_style_context()->add_class("outlined");
  syncNow_.signal_clicked().connect([this] {
    // render() also makes the button insensitive while `running_` is set; this check covers a
    // click that still gets through. Only the page's own run counts, not a sync that the sync
    // state alone reports.
    if (!running_) handlers_.syncNow();
  });
  pack_start(syncNow_, Gtk::PACK_SHRINK);
}

void SettingsSyncCard::setRunning(bool running) {
  running_ = running;
  render();
}

// Everything is set on every pass, in both directions, so no line keeps a trace of the previous
// state. The counts come from their own providers and are joined to the sync state first, so that
// the lines below read one picture.
void SettingsSyncCard::render() {
  const SyncState shown = SyncIndicator::withWatchedCounts(sync_->state(), pendingSales_->state(),
                                                           failedSales_->state());
  const bool online = online_->state();
  // Either source is enough: a sync reported by the state, or one the page has announced before
  // the state says so.
  const bool syncing = shown.isSyncing || running_;
  // Where the last run stopped stands here until a run gets through: the queues wait meanwhile.
  const bool stopped = online && !syncing && shown.stoppedAt.has_value();
  statusMark_.setBusy(syncing);
  // A running sync comes first, then a stopped run, then the connection. Offline with `stoppedAt`
  // set, `stopped` is false, so the line reads as offline and not as stopped. While syncing, the
  // mark keeps its old icon, hidden behind the spinner.
  if (syncing) {
    statusText_.set_text("Syncing\u2026");
  } else if (stopped) {
    statusText_.set_text(SyncIndicator::stoppedText(shown));
    statusMark_.mark().set_from_icon_name("dialog-warning-symbolic", Gtk::ICON_SIZE_BUTTON);
  } else {
    statusText_.set_text(online ? "Online" : "Offline \u2014 changes queue locally");
    statusMark_.mark().set_from_icon_name(
        online ? "emblem-ok-symbolic" : "network-offline-symbolic", Gtk::ICON_SIZE_BUTTON);
  }
  // Classes rather than painted sheets: a colour once painted would outlast the state it marked
  // (amber "Online" after a spell offline), and every redraw would add a sheet.
  setStyleClass(statusMark_.mark(), "success-text", online && !stopped);
  // This condition is the exact opposite of the one for "success-text", so the mark carries one of
  // the two classes and never both. The text takes only the warning and otherwise keeps its normal
  // colour.
  setStyleClass(statusMark_.mark(), "warning-text", !online || stopped);
  setStyleClass(statusText_, "warning-text", !online || stopped);
  pullNotice_.set_text(shown.pullNotice.value_or(""));
  pullNotice_.set_visible(shown.pullNotice.has_value());
  lastSync_.set_text(shown.lastSyncTime ? Formatters::time(shown.lastSyncTime->toLocal().toTm())
                                        : std::string("Never"));
  // Everything still to go up, not only the sales: waste, stock and catalog work wait here too.
  const auto& uploads = pendingUploads_->state();
  // Until the count over every queue has been read, the sync state's own count stands in, so a
  // number is always shown. With 7 uploads and a pendingCount of 3 it reads "7"; with no upload
  // count yet, "3".
  pending_.set_text(std::to_string(uploads.value ? *uploads.value : shown.pendingCount));
  failedRow_.set_visible(shown.failedCount > 0);
  if (shown.failedCount > 0) {
    // Named as what the tap opens: catalog changes are reviewed on their products.
    const bool catalog = std::string(SyncIndicator::reviewLocation(shown, failedSales_->state())) ==
                         SyncIndicator::kProductsLocation;
    // One catalog change reads "1 catalog change refused", three read "3 catalog changes refused",
    // and three failed sales just "3", each followed by the invitation to tap.
    failedText_.set_text(catalog ? fmt::format("{} catalog change{} refused \u2014 tap to review",
                                               shown.failedCount, shown.failedCount == 1 ? "" : "s")
                                 : fmt::format("{} \u2014 tap to review", shown.failedCount));
    failedText_.show();
    const bool hasMessage = shown.lastErrorMessage && !shown.lastErrorMessage->empty();
    // An empty message counts as none, so the row does not keep a blank second line.
    failedError_.set_text(hasMessage ? *shown.lastErrorMessage : "");
    failedError_.set_visible(hasMessage);
    // The button's no_show_all also kept the constructor's show_all_children from reaching inside
    // it, so its contents are still hidden the first time the row appears.
    failedRow_.get_child()->show_all();
    if (!hasMessage) failedError_.hide();
  }
  // Both follow `running_` and not `syncing`: during a sync started elsewhere the status spins,
  // but this button stays usable.
  syncNow_.set_sensitive(!running_);
  syncNowMark_.setBusy(running_);
}

}  // namespace morvane
