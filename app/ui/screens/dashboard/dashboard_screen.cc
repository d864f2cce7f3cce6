/*
 * Builds the home page and keeps it in step with the providers it listens to. Changes of sign-in
 * or shift run rebuild(), which ends in rebuildCards(); changes of NFC availability or permissions
 * go straight to rebuildCards(). That method replaces the cells and calls placeCards(), which also
 * runs from an idle callback when the scroll area gets a new size. A click passes through
 * openCard() to the router or to a dialog. Work that waits runs in static coroutines, which test
 * an AliveGuard after waiting and before they touch the screen.
 */
#include "app/ui/screens/dashboard/dashboard_screen.h"

#include <fmt/format.h>

#include <cmath>
#include <ctime>
#include <string>
#include <utility>

#include "app/core/log.h"
#include "app/providers/platform/nfc_providers.h"
#include "app/providers/platform/platform_providers.h"
#include "app/providers/stock/stock_module_providers.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/taps_keep_scroll.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/dashboard/update_offer.h"
#include "app/ui/widgets/nfc/nfc_read_dialog.h"
#include "app/ui/widgets/notifications/notification_bell.h"
#include "app/ui/widgets/sync/failed_count_badge.h"
#include "app/ui/widgets/sync/offline_banner.h"
#include "app/ui/widgets/sync/sync_indicator.h"
#include "app/utils/app_colors.h"
#include "app/utils/formatters.h"

namespace morvane {

namespace {

constexpr const char* kMono = "JetBrains Mono";
constexpr int kNfcTextLimit = 40;

// The button is managed, so the container it is packed into owns it; the caller must pack it.
Gtk::Button& iconButton(const char* icon, const char* name, const char* accessible) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_image_from_icon_name(icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
  button->set_relief(Gtk::RELIEF_NONE);
  nameWidget(*button, name, accessible);
  return *button;
}

// The first 40 characters (not bytes) of the read's text form.
Glib::ustring firstCharacters(const std::string& text, std::size_t count) {
  Glib::ustring u(text);
  // Glib::ustring counts UTF-8 characters, so the cut cannot split a multi-byte one. A shorter
  // text comes back whole.
  return u.size() > count ? u.substr(0, count) : u;
}

}  // namespace

DashboardScreen::DashboardScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(context.container),
      router_(context.router),
      guard_(*this),
      auth_(context.container.read(authProvider)),
      online_(context.container.read(isOnlineProvider)),
      shift_(context.container.read(shiftProvider)),
      nfcAvailable_(context.container.read(nfcAvailableProvider)),
      inventory_(context.container.read(inventoryPermissionsProvider)),
      catalogPermissions_(context.container.read(catalogPermissionsProvider)),
      topBar_(Gtk::ORIENTATION_HORIZONTAL, 12),
      body_(Gtk::ORIENTATION_VERTICAL, 12),
      shiftContent_(Gtk::ORIENTATION_HORIZONTAL, 8),
      snackBar_([this] { launchUpdate(); }) {
  set_name("dashboard-screen");
  get_style_context()->add_class("screen");

  // Packing comes before the subscriptions and the first rebuild(), which write to the labels and
  // the grid set up here.
  packTopBar(context);
  packBody();
  pack_end(snackBar_, Gtk::PACK_SHRINK);

  // Sign-in and shift feed both the texts and the choice of cards, so they need the full
  // rebuild(). The three listeners after them affect the cards alone.
  subscriptions_.push_back(auth_->listen([this](const AuthState&) { rebuild(); }));
  subscriptions_.push_back(shift_->listen([this](const ShiftState&) { rebuild(); }));
  subscriptions_.push_back(nfcAvailable_->listen([this](const auto&) { rebuildCards(); }));
  subscriptions_.push_back(inventory_->listen([this](const auto&) { rebuildCards(); }));
  subscriptions_.push_back(catalogPermissions_->listen([this](const auto&) { rebuildCards(); }));
  show_all_children();
  // Fills the page from the state the providers hold now, so it does not wait for a first change.
  // It follows show_all_children(), so rebuildCards() has to show its new cells itself.
  rebuild();

  // Once per created dashboard, after it is first shown.
  firstMap_ = signal_map().connect([this] {
    // Dropping the handler on its first call keeps a later map, after the screen was hidden, from
    // starting a second check.
    firstMap_.disconnect();
    spawn(checkForUpdate(this, guard_, container_.read(packageInfoProvider)), "update check");
  });
}

// Top bar: brand, business, then the sync pill, the user and the two actions.
void DashboardScreen::packTopBar(ScreenContext context) {
  topBar_.set_name("dashboard-top-bar");
  topBar_.set_margin_start(16);
  topBar_.set_margin_end(8);
  topBar_.set_margin_top(8);
  topBar_.set_margin_bottom(8);
  brand_.set_text("MORVANE");
  brand_.set_name("dashboard-brand");
  // fmt prints doubled braces as single ones, so the CSS block survives formatting; a single brace
  // would be read as a placeholder. Style strings that do not go through fmt use single braces.
  AppTheme::paint(brand_, fmt::format("label {{ color: {}; font-family: \"{}\"; font-weight: 700; "
                                      "letter-spacing: 2px; }}",
                                      AppColors::primary.css(), kMono));
  businessName_.set_name("dashboard-business-name");
  // An ellipsized label can shrink below its text width, so a long business name is cut instead of
  // widening the window.
  businessName_.set_ellipsize(Pango::ELLIPSIZE_END);
  businessName_.set_single_line_mode(true);
  businessName_.set_halign(Gtk::ALIGN_START);
  userName_.set_name("dashboard-user-name");
  auto& settingsButton = iconButton("emblem-system-symbolic", "dashboard-settings", "Settings");
  auto& logoutButton = iconButton("system-log-out-symbolic", "dashboard-logout", "Sign out");
  // Pushed, so the dashboard stays underneath. The Settings card in the grid has push = false and
  // navigates with go() instead.
  settingsButton.signal_clicked().connect([this] { router_.push("/settings"); });
  logoutButton.signal_clicked().connect([this] { auth_->logout(); });
  topBar_.pack_start(brand_, Gtk::PACK_SHRINK);
  // The one widget in the bar that expands: it takes the spare width and so holds the widgets
  // after it at the right edge.
  topBar_.pack_start(businessName_, Gtk::PACK_EXPAND_WIDGET);
  topBar_.pack_start(*Gtk::make_managed<SyncIndicator>(context), Gtk::PACK_SHRINK);
  topBar_.pack_start(userName_, Gtk::PACK_SHRINK);
  topBar_.pack_start(*Gtk::make_managed<NotificationBell>(context), Gtk::PACK_SHRINK);
  topBar_.pack_start(settingsButton, Gtk::PACK_SHRINK);
  topBar_.pack_start(logoutButton, Gtk::PACK_SHRINK);
  pack_start(topBar_, Gtk::PACK_SHRINK);
}

// Body: the banners, the failed-sales badge, the heading and the grid.
void DashboardScreen::packBody() {
  body_.set_margin_start(16);
  body_.set_margin_end(16);
  body_.set_margin_bottom(16);
  body_.pack_start(*Gtk::make_managed<OfflineBanner>(container_), Gtk::PACK_SHRINK);
  shiftBanner_.set_name("dashboard-shift-banner");
  AppTheme::paint(shiftBanner_, fmt::format("* {{ background-color: {}; border-radius: 8px; }}",
                                            AppColors::primary.withOpacity(0.15).css()));
  shiftText_.set_name("dashboard-shift-text");
  shiftFloat_.set_name("dashboard-shift-float");
  AppTheme::paint(shiftText_, fmt::format("label {{ color: {}; }}", AppColors::primary.css()));
  AppTheme::paint(shiftFloat_, fmt::format("label {{ color: {}; font-family: \"{}\"; }}",
                                           AppColors::primary.css(), kMono));
  auto* clock = Gtk::make_managed<Gtk::Image>();
  clock->set_from_icon_name("alarm-symbolic", Gtk::ICON_SIZE_MENU);
  shiftContent_.set_margin_start(12);
  shiftContent_.set_margin_end(12);
  shiftContent_.set_margin_top(8);
  shiftContent_.set_margin_bottom(8);
  shiftContent_.pack_start(*clock, Gtk::PACK_SHRINK);
  shiftContent_.pack_start(shiftText_, Gtk::PACK_SHRINK);
  shiftContent_.pack_end(shiftFloat_, Gtk::PACK_SHRINK);
  shiftBanner_.add(shiftContent_);
  // The shift line, the failed-sales badge and the update offer arrive after the screen does (the
  // shift read, the failed count, the release check): each has its room from the first frame, so
  // that the tiles below never move, nor change size, from under a finger already on its way.
  shiftBanner_.set_child_visible(false);
  body_.pack_start(shiftBanner_, Gtk::PACK_SHRINK);
  auto* headingRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  heading_.set_text("Quick Actions");
  heading_.set_name("dashboard-heading");
  heading_.set_halign(Gtk::ALIGN_START);
  AppTheme::paint(heading_, "label { font-size: 18px; font-weight: 600; }");
  headingRow->pack_start(heading_, Gtk::PACK_SHRINK);
  auto* badge = Gtk::make_managed<FailedCountBadge>(
      container_, [this] { router_.go(SyncIndicator::kFailedSalesLocation); });
  badge->set_valign(Gtk::ALIGN_CENTER);
  headingRow->pack_end(*badge, Gtk::PACK_SHRINK);
  body_.pack_start(*headingRow, Gtk::PACK_SHRINK);
  grid_.set_name("dashboard-grid");
  grid_.set_row_spacing(ActionGridLayout::kGap);
  grid_.set_column_spacing(ActionGridLayout::kGap);
  // Without horizontal scrolling the scrolled window asks for at least its child's width. Cells
  // wider than the area would therefore widen the whole screen, which is why placeCards() fits
  // them to the width.
  gridScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  gridScroll_.set_name("dashboard-grid-scroll");
  gridScroll_.add(grid_);
  tapsKeepScroll(gridScroll_);
  // The size is taken from the scroll area and not from the grid, so a grid taller than the view
  // does not feed its own height back into the layout.
  gridScroll_.signal_size_allocate().connect(
      sigc::mem_fun(*this, &DashboardScreen::onGridAllocated));
  body_.pack_start(gridScroll_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
}

// Both handlers capture this. A pending idle callback would otherwise run from the main loop after
// the screen is gone and call placeCards() on it.
DashboardScreen::~DashboardScreen() {
  pendingPlace_.disconnect();
  firstMap_.disconnect();
}

// Refreshes the texts drawn from sign-in and shift, then the cards, since the vertical and the
// open shift also decide which cards appear. Missing names show as empty text.
void DashboardScreen::rebuild() {
  const AuthState& auth = auth_->state();
  businessName_.set_text(auth.businessName.value_or(""));
  userName_.set_text(auth.userName.value_or(""));

  const ShiftState& shift = shift_->state();
  // Unlike hide(), this stops the drawing but keeps the banner's space, so the tiles below stay
  // put. While the shift is closed the labels may hold old text, which is not seen.
  shiftBanner_.set_child_visible(shift.isOpen);
  if (shift.isOpen) {
    // The opening time is optional; without it the banner says just "Shift open". When present, it
    // is converted to local time first.
    shiftText_.set_text(shift.openedAt ? "Shift open since " +
                                             Formatters::time(shift.openedAt->toLocal().toTm())
                                       : std::string("Shift open"));
    // A missing opening balance is shown as zero.
    shiftFloat_.set_text("Float: " + Formatters::currency(shift.openingBalance.value_or(0)));
  }
  rebuildCards();
}

// Replaces all cells instead of updating them, so a change in one input cannot leave an outdated
// card behind. It reads the current state of the providers itself, which lets the listeners ignore
// the value they are given.
void DashboardScreen::rebuildCards() {
  const AuthState& auth = auth_->state();
  // Rights still loading, or failing to load, count as none: "Products" and "Stock" stay hidden.
  const auto& catalog = catalogPermissions_->state();
  // The error is tested first, so a failed state gives no rights even if it also carries a value.
  const CatalogPermissions catalogRights =
      catalog.hasError() ? CatalogPermissions{} : catalog.value.value_or(CatalogPermissions{});
  // Either right alone is enough to show "Products".
  const bool canManageCatalog = catalogRights.canCreate || catalogRights.canUpdate;
  const auto& inventory = inventory_->state();
  const bool canSeeInventory = inventory.value && inventory.value->canOpenHub();
  cards_ = getActionCards(auth.vertical, shift_->state().isOpen, canManageCatalog, canSeeInventory);
  const auto& nfc = nfcAvailable_->state();
  // While availability is loading, the value is absent and counts as false.
  const bool nfcShown = nfc.value.value_or(false) && !nfc.hasError();

  // Taking a managed widget out of its container destroys it, so the pointers in cells_ are stale
  // after this loop and are cleared at once.
  for (Gtk::Widget* cell : cells_) grid_.remove(*cell);
  cells_.clear();
  for (const auto& card : cards_) {
    // An empty box keeps the NFC slot, so the card after it does not move when availability
    // becomes known. With 13 cells in 4 columns, NFC at index 11 is in row 2, column 3 and
    // Settings at index 12 starts row 3; without the box Settings would slip into index 11 and the
    // grid would lose a row.
    if (card.target == ActionCardData::kNfc && !nfcShown) {
      auto* empty = Gtk::make_managed<Gtk::Box>();
      empty->set_name("action-card-nfc-empty");
      cells_.push_back(empty);
      continue;
    }
    auto* button = Gtk::make_managed<Gtk::Button>();
    nameWidget(*button, card.widgetName(), card.title);
    button->get_style_context()->add_class("action-card");
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    content->set_valign(Gtk::ALIGN_CENTER);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(card.icon, Gtk::ICON_SIZE_DIALOG);
    icon->set_pixel_size(36);
    AppTheme::paint(*icon, fmt::format("image {{ color: {}; }}", card.color.css()));
    auto* title = Gtk::make_managed<Gtk::Label>(card.title);
    title->set_justify(Gtk::JUSTIFY_CENTER);
    title->set_line_wrap(true);
    content->pack_start(*icon, Gtk::PACK_SHRINK);
    content->pack_start(*title, Gtk::PACK_SHRINK);
    button->add(*content);
    // The click handler needs its own copy: cards_ is reassigned on the next rebuild, which would
    // leave a captured reference dangling.
    const ActionCardData data = card;
    button->signal_clicked().connect([this, data] { openCard(data); });
    cells_.push_back(button);
  }
  // New GTK widgets start hidden, and the constructor's show_all_children() does not cover cells
  // made later.
  for (Gtk::Widget* cell : cells_) cell->show_all();
  placeCards();
}

void DashboardScreen::onGridAllocated(Gtk::Allocation& allocation) {
  // An unchanged size ends the cycle: placeCards() alters size requests, which brings another
  // allocation, and without this test that one would schedule placeCards() again.
  if (allocation.get_width() == gridWidth_ && allocation.get_height() == gridHeight_) return;
  gridWidth_ = allocation.get_width();
  gridHeight_ = allocation.get_height();
  // Not inside the allocation pass: size requests change, which needs another layout round.
  pendingPlace_.disconnect();
  // Returning false makes the idle callback run once. As a callback still waiting is disconnected
  // first, several allocations in a row lead to a single placement with the latest size.
  pendingPlace_ = Glib::signal_idle().connect([this] {
    placeCards();
    return false;
  });
}

// Computes the layout, then puts each cell i in column i % columns and row i / columns. It serves
// both newly made cells and those already in the grid, whose column count may have changed with
// the width.
void DashboardScreen::placeCards() {
  // Outside a window, get_toplevel() returns the topmost ancestor, which may be this widget
  // itself. The get_is_toplevel() test catches that, and the grid's width stands in for the
  // window's.
  const auto* window = get_toplevel();
  const double windowWidth =
      window != nullptr && window->get_is_toplevel() ? window->get_allocated_width() : gridWidth_;
  layout_ = ActionGridLayout::compute(static_cast<int>(cells_.size()), gridWidth_, gridHeight_,
                                      windowWidth);
  // Whole pixels, rounded down so that the row never asks for more than the width it has.
  const int cellWidth = std::max(1, static_cast<int>(std::floor(layout_.cellWidth)));
  const int cellHeight = static_cast<int>(std::floor(layout_.cellHeight));
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    Gtk::Widget* cell = cells_[i];
    // Cells fresh from rebuildCards() have no parent yet and are attached; after a resize they
    // already sit in the grid.
    if (cell->get_parent() == nullptr) {
      grid_.attach(*cell, static_cast<int>(i) % layout_.columns,
                   static_cast<int>(i) / layout_.columns);
    } else {
      // Moves the cell in place, because remove() would destroy a managed widget. Going from 4
      // columns to 3, cell 7 moves from column 3, row 1 to column 1, row 2.
      grid_.child_property_left_attach(*cell) = static_cast<int>(i) % layout_.columns;
      grid_.child_property_top_attach(*cell) = static_cast<int>(i) / layout_.columns;
    }
    // Before the first allocation gridWidth_ is 0 and the computed width means nothing, so -1
    // leaves the cell its natural width. The height is usable even then, as compute() keeps it at
    // 120 or more.
    cell->set_size_request(gridWidth_ > 0 ? cellWidth : -1, cellHeight);
  }
}

// The two marker targets are not routes, so they are tested before the push flag; otherwise they
// would reach the router as paths.
void DashboardScreen::openCard(const ActionCardData& card) {
  if (card.target == ActionCardData::kQrTransfer) {
    showQrTransferChooser();
  } else if (card.target == ActionCardData::kNfc) {
    showNfcDialog();
  } else if (card.push) {
    router_.push(card.target);
  } else {
    router_.go(card.target);
  }
}

// Builds the two choices and opens them as a sheet. A click closes the sheet with the option's id,
// and runQrChooser() receives that id as the sheet's result, so the ids here must match the
// strings compared there.
void DashboardScreen::showQrTransferChooser() {
  auto* header = Gtk::make_managed<Gtk::Label>("QR Transfer");
  header->set_name("qr-transfer-title");
  AppTheme::paint(*header, "label { font-size: 18px; font-weight: 600; }");
  auto* options = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  options->set_homogeneous(true);
  options->set_margin_start(16);
  options->set_margin_end(16);
  options->set_margin_bottom(16);
  struct Option {
    const char* id;
    const char* icon;
    const char* title;
    const char* subtitle;
    Color color;
  };
  for (const Option& o : {Option{"send", "view-grid-symbolic", "Send",
                                 "Transfer order to another device", Color{0xFF14B8A6}},
                          Option{"receive", "camera-photo-symbolic", "Receive",
                                 "Scan QR from another device", Color{0xFF3B82F6}}}) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    nameWidget(*button, std::string("qr-transfer-") + o.id, o.title);
    AppTheme::paint(*button, fmt::format("button {{ background-image: none; background-color: {}; "
                                         "border-radius: 12px; padding: 16px; }}",
                                         AppColors::scaffold.css()));
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(o.icon, Gtk::ICON_SIZE_DIALOG);
    AppTheme::paint(*icon, fmt::format("image {{ color: {}; }}", o.color.css()));
    auto* title = Gtk::make_managed<Gtk::Label>(o.title);
    auto* subtitle = Gtk::make_managed<Gtk::Label>(o.subtitle);
    AppTheme::paint(*subtitle, fmt::format("label {{ color: {}; font-size: 12px; }}",
                                           AppColors::textSecondary.css()));
    content->pack_start(*icon, Gtk::PACK_SHRINK);
    content->pack_start(*title, Gtk::PACK_SHRINK);
    content->pack_start(*subtitle, Gtk::PACK_SHRINK);
    button->add(*content);
    // The id is copied into a string and the button captured by pointer, because the loop's locals
    // are gone by the time of a click.
    button->signal_clicked().connect([button, id = std::string(o.id)] { closeModal(*button, id); });
    options->pack_start(*button, Gtk::PACK_EXPAND_WIDGET);
  }
  header->show();
  options->show_all_children();
  spawn(runQrChooser(this, guard_, showSheet(*this, *header, *options, 0.5)), "qr chooser");
}

// Waits for the sheet and acts on the chosen id. The screen may be destroyed while the sheet is
// open, so it is reached through self only after the guard has been tested.
Task<void> DashboardScreen::runQrChooser(DashboardScreen* self, AliveGuard guard,
                                         Task<std::optional<std::string>> sheet) {
  const std::optional<std::string> choice = co_await std::move(sheet);
  // An empty result means that no option was chosen, and nothing happens.
  if (!guard.alive() || !choice) co_return;
  if (*choice == "send") {
    // "send" opens no page: it tells the user where sending starts, which is the cart, with a held
    // order.
    showToast(*self, kQrSendHint);
  } else if (*choice == "receive") {
    self->router_.push("/qr-transfer/receive");
  }
}

void DashboardScreen::showNfcDialog() {
  spawn(runNfcRead(this, guard_, NfcReadDialog::show(*this, container_.read(nfcServiceProvider))),
        "nfc read");
}

// Waits for the read dialog, stores the result in lastNfcReadProvider and then confirms it with a
// toast. Without a result, or with the screen gone, the stored read is left as it was.
Task<void> DashboardScreen::runNfcRead(DashboardScreen* self, AliveGuard guard,
                                       Task<std::optional<NfcResult>> dialog) {
  std::optional<NfcResult> result = co_await std::move(dialog);
  if (!result || !guard.alive()) co_return;
  const std::string text = result->toString();
  self->container_.read(lastNfcReadProvider)->set(*result);
  showToast(*self, "NFC tag read: " + firstCharacters(text, kNfcTextLimit) + "...",
            ToastKind::success);
}

// Reads the installed version, asks the service for a release and then shows what it found. The
// coroutine owns its share of packageInfo, so it does not use self until the guard has been tested
// after both waits.
Task<void> DashboardScreen::checkForUpdate(DashboardScreen* self, AliveGuard guard,
                                           std::shared_ptr<PackageInfo> packageInfo) {
  std::optional<UpdateInfo> info;
  // Covers both waits: a failure in reading the version or in the request ends with an empty info,
  // which is handled below like having nothing to offer.
  try {
    const PackageVersion installed = co_await packageInfo->read();
    UpdateService service(ApiClient(), installed.version);
    info = co_await service.checkForUpdate();
  } catch (const std::exception& e) {
    // The dashboard never reports a failed check.
    logf("UPDATE", "update check ended: {}", e.what());
    info.reset();
  }
  if (!guard.alive()) co_return;
  // Set before the result is judged, so a failed check or one that finds nothing newer also counts
  // as done.
  self->updateCheckDone_ = true;
  if (!info || !info->isNewer) co_return;
  // A forced update gets a dialog. Any other goes to the snack bar, whose callback from the
  // constructor leads to launchUpdate().
  if (info->forceUpdate) {
    showRequiredUpdateDialog(*self, *info, kForcedUpdateFallback,
                             self->container_.read(urlLauncherProvider));
  } else {
    self->snackBar_.offer(info->versionName);
  }
}

// The task is given the launcher and not this screen, so it needs no guard.
void DashboardScreen::launchUpdate() {
  spawn(UpdateService::launchUpdate(container_.read(urlLauncherProvider)), "open download page");
}

}  // namespace morvane
