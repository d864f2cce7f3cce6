// The home screen of a signed-in user: who is signed in where, whether the terminal is online,
// the open shift, refused sales, and the grid of action cards that lead to every area. Each
// dashboard checks once, after its first frame, for a newer release of the app.
#ifndef MORVANE_APP_UI_SCREENS_DASHBOARD_DASHBOARD_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_DASHBOARD_DASHBOARD_SCREEN_H_

#include <gtkmm.h>

#include <memory>
#include <vector>

#include "app/core/async_value.h"
#include "app/core/package_info.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/catalog/catalog_permissions.h"
#include "app/providers/platform/connectivity_providers.h"
#include "app/providers/shifts/shift_provider.h"
#include "app/services/platform/nfc_service.h"
#include "app/services/platform/update_service.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/screens/dashboard/dashboard_cards.h"
#include "app/ui/widgets/dashboard/update_offer.h"
#include "app/ui/widgets/common/alive_guard.h"

namespace morvane {

class InventoryPermissionsNotifier;

class DashboardScreen : public Gtk::Box {
 public:
  static constexpr const char* kQrSendHint = "Hold an order first, then use QR Send from the cart";
  static constexpr const char* kForcedUpdateFallback =
      "A required update is available. Please update to continue using the app.";

  explicit DashboardScreen(ScreenContext context);
  ~DashboardScreen() override;

  // The cards of the last build, the NFC entry included whether or not it is drawn.
  const std::vector<ActionCardData>& cards() const { return cards_; }
  const ActionGridLayout& gridLayout() const { return layout_; }
  // Settles when the update check begun after the first frame has finished (tests).
  bool updateCheckDone() const { return updateCheckDone_; }

 private:
  void packTopBar(ScreenContext context);
  void packBody();
  void rebuild();
  void rebuildCards();
  void placeCards();
  void onGridAllocated(Gtk::Allocation& allocation);
  void openCard(const ActionCardData& card);
  void showQrTransferChooser();
  void showNfcDialog();
  void launchUpdate();

  static Task<void> checkForUpdate(DashboardScreen* self, AliveGuard guard,
                                   std::shared_ptr<PackageInfo> packageInfo);
  static Task<void> runQrChooser(DashboardScreen* self, AliveGuard guard,
                                 Task<std::optional<std::string>> sheet);
  static Task<void> runNfcRead(DashboardScreen* self, AliveGuard guard,
                               Task<std::optional<NfcResult>> dialog);

  ProviderContainer& container_;
  AppRouter& router_;
  AliveGuard guard_;
  std::shared_ptr<AuthNotifier> auth_;
  std::shared_ptr<OnlineNotifier> online_;
  std::shared_ptr<ShiftNotifier> shift_;
  std::shared_ptr<AsyncNotifier<bool>> nfcAvailable_;
  std::shared_ptr<InventoryPermissionsNotifier> inventory_;
  std::shared_ptr<CatalogPermissionsNotifier> catalogPermissions_;
  std::vector<Subscription> subscriptions_;
  Glib::RefPtr<Gtk::CssProvider> css_;

  Gtk::Box topBar_;
  Gtk::Label brand_;
  Gtk::Label businessName_;
  Gtk::Label userName_;
  Gtk::Button settings_;
  Gtk::Button logout_;
  Gtk::Box body_;
  Gtk::EventBox shiftBanner_;
  Gtk::Box shiftContent_;
  Gtk::Label shiftText_;
  Gtk::Label shiftFloat_;
  Gtk::Label heading_;
  Gtk::ScrolledWindow gridScroll_;
  Gtk::Grid grid_;
  UpdateSnackBar snackBar_;

  std::vector<ActionCardData> cards_;
  std::vector<Gtk::Widget*> cells_;
  ActionGridLayout layout_;
  int gridWidth_ = 0;
  int gridHeight_ = 0;
  sigc::connection pendingPlace_;
  sigc::connection firstMap_;
  bool updateCheckDone_ = false;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_DASHBOARD_DASHBOARD_SCREEN_H_
