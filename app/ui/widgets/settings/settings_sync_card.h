// The settings card of the sync: its state, the failed sales, the server address and the manual
// sync.
#ifndef MORVANE_APP_UI_WIDGETS_SETTINGS_SETTINGS_SYNC_CARD_H_
#define MORVANE_APP_UI_WIDGETS_SETTINGS_SETTINGS_SYNC_CARD_H_

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/providers/platform/connectivity_providers.h"
#include "app/providers/sync/sync_notifier.h"
#include "app/ui/widgets/settings/settings_cards.h"

namespace morvane {

// The sync state, the failed sales, the server address and the manual sync.
class SettingsSyncCard : public SettingsCard {
 public:
  struct Handlers {
    std::function<void(std::string location)> openFailed;  // the route of what failed
    std::function<void()> editServer;
    std::function<void()> syncNow;
  };
  SettingsSyncCard(ProviderContainer& container, Handlers handlers);

  // A sync started from this page runs: the card shows it whatever the sync state says.
  void setRunning(bool running);
  void setServer(const std::string& text) { serverValue_.set_text(text); }
  bool serverShown() const { return !serverValue_.get_text().empty(); }

 private:
  void render();
  void buildFailedRow();
  void buildServerRow();
  void buildSyncNow();

  Handlers handlers_;
  std::shared_ptr<SyncNotifier> sync_;
  std::shared_ptr<OnlineNotifier> online_;
  std::shared_ptr<AsyncNotifier<std::int64_t>> pendingSales_;
  std::shared_ptr<AsyncNotifier<std::int64_t>> pendingUploads_;  // of every queue
  std::shared_ptr<AsyncNotifier<std::int64_t>> failedSales_;
  std::vector<Subscription> subscriptions_;
  bool running_ = false;

  SettingsBusyMark statusMark_;
  Gtk::Label statusText_;
  Gtk::Label pullNotice_;
  Gtk::Label lastSync_;
  Gtk::Label pending_;
  Gtk::Button failedRow_;
  Gtk::Label failedText_;
  Gtk::Label failedError_;
  Gtk::Button serverRow_;
  Gtk::Label serverValue_;
  Gtk::Button syncNow_;
  SettingsBusyMark syncNowMark_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SETTINGS_SETTINGS_SYNC_CARD_H_
