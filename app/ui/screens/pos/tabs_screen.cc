/*
 * Lists the open tabs and lets staff start a new one, add to one or close one for payment. Two
 * listeners, on the open tabs and on the kept orders, lead to showTabs(), which picks one of four
 * stack pages and rebuilds the tiles from the current state. The buttons spawn coroutines that
 * share one rule: the order already in the cart is put aside before another takes its place.
 * addTo() and closeTab() therefore only prepare their work as a task and pass it to takeUp(),
 * which awaits it once the cart is clear and then changes the route.
 */
#include "app/ui/screens/pos/tabs_screen.h"

#include <functional>
#include <optional>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/platform/database_provider.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/held_orders.h"
#include "app/providers/sales/stored_order.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/empty_state_panel.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/taps_keep_scroll.h"
#include "app/ui/widgets/common/top_bar.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/pos/cart_aside.h"
#include "app/ui/widgets/pos/customer_search_panel.h"
#include "app/ui/widgets/pos/held_orders_panel.h"
#include "app/utils/formatters.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

// Teal, blue, amber, green, purple, pink, orange.
constexpr const char* kColours[TabsScreen::kAvatarColours] = {
    "#14b8a6", "#3b82f6", "#f59e0b", "#22c55e", "#a855f7", "#ec4899", "#f97316"};

// Callers put the tab's id in the name, so the same button on two tiles can be told apart. The
// button is managed and belongs to the row it is packed into.
Gtk::Button& tabAction(const std::string& name, const char* label, const char* cssClass) {
  auto* button = Gtk::make_managed<Gtk::Button>(label);
  nameWidget(*button, name, label);
  button->get_style_context()->add_class("tab-action");
  button->get_style_context()->add_class(cssClass);
  return *button;
}

}  // namespace

// A tab without a name is treated as one with an empty name, here and in avatarColour().
std::string TabsScreen::avatarText(const std::optional<std::string>& name) {
  return CustomerSearchPanel::initial(name.value_or(""));
}

// The same name gets the same colour on each redraw, and unnamed tabs share one. With seven
// colours a hash of 23 gives 23 % 7 = 2, the amber. The remainder is taken before the cast: a
// large hash cast to int first could turn negative and index outside kColours. std::hash is not
// promised to give equal values from one run of the program to the next, so the number is not for
// storing.
int TabsScreen::avatarColour(const std::optional<std::string>& name) {
  return static_cast<int>(std::hash<std::string>{}(name.value_or("")) % kAvatarColours);
}

// The age runs from createdAt to the `now` passed in and is plain text: it moves on when
// showTabs() builds the tiles again, not by itself.
std::string TabsScreen::subtitle(const Transaction& tab, Clock::TimePoint now) {
  return Formatters::currency(tab.grandTotal) + "  ·  " +
         Formatters::minutesAge(minutesBetween(tab.createdAt, now)) + " open";
}

// Adds the pages to the stack before the first showTabs(), which chooses among them by name, and
// connects the listeners before it as well.
TabsScreen::TabsScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), context_(context),
      tabs_(context.container.read(openTabsProvider)) {
  set_name("tabs-screen");
  get_style_context()->add_class("screen");
  pack_start(*Gtk::make_managed<TopBar>("Open Tabs", [this] { context_.router.go("/dashboard"); }),
             Gtk::PACK_SHRINK);
  spinner_.set_name("tabs-spinner");
  status_.set_name("tabs-status");
  status_.get_style_context()->add_class("error-text");
  status_.set_line_wrap(true);
  auto* emptyPanel = Gtk::make_managed<EmptyStatePanel>("view-list-symbolic", "No open tabs",
                                                        "Create a new tab to start");
  emptyPanel->set_name("tabs-empty");
  list_.set_margin_start(16);
  list_.set_margin_end(16);
  list_.set_margin_top(16);
  // The "New Tab" button floats over the list's lower corner, 24 from the edge. This larger margin
  // lets the last tile scroll up clear of it.
  list_.set_margin_bottom(80);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(list_);
  tapsKeepScroll(scroll_);
  area_.add(spinner_, "loading");
  area_.add(status_, "status");
  area_.add(*emptyPanel, "empty");
  area_.add(scroll_, "list");
  overlay_.add(area_);
  nameWidget(new_, "tabs-new", "New Tab");
  auto* newContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  newContent->pack_start(*Gtk::make_managed<Gtk::Image>("list-add-symbolic",
                                                        Gtk::ICON_SIZE_BUTTON),
                         Gtk::PACK_SHRINK);
  newContent->pack_start(*Gtk::make_managed<Gtk::Label>("New Tab"), Gtk::PACK_SHRINK);
  new_.add(*newContent);
  new_.get_style_context()->add_class("filled");
  new_.set_halign(Gtk::ALIGN_END);
  new_.set_valign(Gtk::ALIGN_END);
  new_.set_margin_end(24);
  new_.set_margin_bottom(24);
  new_.signal_clicked().connect([this] { spawn(newTab(), "new tab"); });
  overlay_.add_overlay(new_);
  pack_start(overlay_, Gtk::PACK_EXPAND_WIDGET);
  tabsChanges_ = tabs_->listen([this](const auto&) { showTabs(); });
  kept_ = context_.container.read(keptOrdersProvider);
  // The tiles also show money from the kept orders, so a change there redraws them even when the
  // tabs stay the same.
  keptChanges_ = kept_->listen([this](const auto&) { showTabs(); });
  show_all_children();
  // Draws the state the provider already holds, without waiting for its next change.
  showTabs();
}

// The tests run in a fixed order: an error comes before a value, a missing value means still
// loading, and an empty list has a page of its own. Tiles are rebuilt in the last case; the other
// cases leave the old ones in the list, out of sight behind another page.
void TabsScreen::showTabs() {
  const auto& state = tabs_->state();
  if (state.error) {
    status_.set_text("Error: " + state.errorText());
    area_.set_visible_child("status");
  } else if (!state.value) {
    spinner_.start();
    area_.set_visible_child("loading");
  } else if (state.value->empty()) {
    area_.set_visible_child("empty");
  } else {
    removeChildrenLater(list_);
    // Read once, so the ages on all tiles are counted to the same instant.
    const Clock::TimePoint now = context_.container.read(clockProvider)->now();
    for (const Transaction& tab : *state.value) list_.pack_start(tile(tab, now), Gtk::PACK_SHRINK);
    // Tiles made after the constructor's show_all_children() start hidden, as new GTK 3 widgets
    // do.
    list_.show_all();
    area_.set_visible_child("list");
  }
}

// Builds the card for one tab from scratch. Nothing in it is updated later; a change comes as a
// new tile through showTabs().
Gtk::Widget& TabsScreen::tile(const Transaction& tab, Clock::TimePoint now) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->get_style_context()->add_class("card");
  row->get_style_context()->add_class("tab-tile");
  PressSettle::subject(*row, "order " + tab.id);
  auto* avatar = Gtk::make_managed<Gtk::Label>(avatarText(tab.tabName));
  avatar->set_name("tab-avatar-" + tab.id);
  avatar->set_size_request(40, 40);
  // The colour depends on the tab, so the avatar has its own provider. Added to this label's style
  // context it reaches no other widget, although its selector is a bare "label". A radius of 20 on
  // a 40 by 40 label makes it round.
  auto css = Gtk::CssProvider::create();
  css->load_from_data(std::string("label { border-radius: 20px; color: white; font-weight: 600; "
                                  "background-color: ") +
                      kColours[avatarColour(tab.tabName)] + "; }");
  avatar->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  row->pack_start(*avatar, Gtk::PACK_SHRINK);
  auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* title = Gtk::make_managed<Gtk::Label>(tab.tabName.value_or("Unnamed Tab"));
  title->set_name("tab-title-" + tab.id);
  title->set_xalign(0);
  title->get_style_context()->add_class("title-medium");
  mayBeCut(*title);
  text->pack_start(*title, Gtk::PACK_SHRINK);
  auto* sub = Gtk::make_managed<Gtk::Label>(subtitle(tab, now));
  sub->set_name("tab-subtitle-" + tab.id);
  sub->set_xalign(0);
  sub->get_style_context()->add_class("body-medium");
  text->pack_start(*sub, Gtk::PACK_SHRINK);
  // The constructor sets kept_ after it starts listening to the tabs, so a tile drawn in between
  // goes without this line.
  if (kept_) packKeptMoney(*text, kept_->state().value, tab.id, "tab-kept-" + tab.id);
  text->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  Gtk::Button& close = tabAction("tab-close-" + tab.id, "Close", "green");
  PressSettle::kind(close, PressKind::Commits);
  // The handler holds a copy of the tab. The reference points into the provider's list, which may
  // have been replaced by the time the button is pressed.
  close.signal_clicked().connect([this, tab] { spawn(closeTab(tab), "close tab"); });
  close.set_valign(Gtk::ALIGN_CENTER);
  // Packed from the end first, so "Close" sits at the outer edge and "Add to" stands before it.
  row->pack_end(close, Gtk::PACK_SHRINK);
  Gtk::Button& add = tabAction("tab-add-" + tab.id, "Add to", "teal");
  PressSettle::kind(add, PressKind::Commits);
  add.signal_clicked().connect([this, tab] { spawn(addTo(tab), "add to tab"); });
  add.set_valign(Gtk::ALIGN_CENTER);
  row->pack_end(add, Gtk::PACK_SHRINK);
  return *row;
}

// Asks for a name, puts the current cart aside and then starts the tab in the cart. Without an
// overlay host there is nowhere to show the dialog, so it ends before building one.
Task<void> TabsScreen::newTab() {
  if (OverlayHost::of(*this) == nullptr) co_return;
  const AliveGuard alive(*this);
  auto* dialog = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  dialog->get_style_context()->add_class("dialog");
  auto* heading = Gtk::make_managed<Gtk::Label>("New Tab");
  heading->get_style_context()->add_class("title");
  heading->set_xalign(0);
  dialog->pack_start(*heading, Gtk::PACK_SHRINK);
  auto* field = Gtk::make_managed<Gtk::Entry>();
  nameWidget(*field, "new-tab-name", "Tab name");
  field->set_placeholder_text("Enter tab name (e.g., Patio, Table 5)");
  field->set_width_chars(36);  // the whole hint shows
  dialog->pack_start(*field, Gtk::PACK_SHRINK);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_halign(Gtk::ALIGN_END);
  auto* cancel = Gtk::make_managed<Gtk::Button>("Cancel");
  nameWidget(*cancel, "new-tab-cancel", "Cancel");
  cancel->get_style_context()->add_class("text");
  // Closing with an empty value is what the code after the wait reads as cancelled.
  cancel->signal_clicked().connect([dialog] { closeModal(*dialog, std::nullopt); });
  auto* create = Gtk::make_managed<Gtk::Button>("Create");
  nameWidget(*create, "new-tab-create", "Create");
  PressSettle::kind(*create, PressKind::Commits);
  create->get_style_context()->add_class("filled");
  // Serves both the "Create" button and Enter in the field. The name is trimmed: "  Patio " closes
  // the dialog with "Patio".
  auto submit = [dialog, field] {
    std::string name = trimmedText(field->get_text());
    if (!name.empty()) closeModal(*dialog, std::move(name));  // a blank name keeps the dialog
  };
  create->signal_clicked().connect(submit);
  field->signal_activate().connect(submit);
  buttons->pack_start(*cancel, Gtk::PACK_SHRINK);
  buttons->pack_start(*create, Gtk::PACK_SHRINK);
  dialog->pack_start(*buttons, Gtk::PACK_SHRINK);
  dialog->show_all_children();
  auto shown = showModal(*this, *dialog);
  const std::optional<std::string> name = co_await std::move(shown);
  // Either the dialog gave no name or the screen went away while it was open. The cart has not
  // been touched yet, so leaving here changes nothing.
  if (!name || !alive.alive()) co_return;
  auto aside = putCartAside(this, alive, &context_.container);
  // Asked after the name, so that cancelling the dialog leaves the order in the cart alone. If the
  // cart does not come clear, no tab is started.
  const bool clear = co_await std::move(aside);
  if (!clear || !alive.alive()) co_return;
  startNewTab(*context_.container.read(cartProvider), *name);
  context_.router.go("/pos");
}

Task<void> TabsScreen::addTo(Transaction tab) {
  // These locals keep the database and the cart alive for the task, which is given references to
  // them; they last until takeUp() has finished.
  auto db = context_.container.read(databaseProvider);
  auto cart = context_.container.read(cartProvider);
  auto add = addToTab(*db, *cart, std::move(tab));
  auto taken = takeUp(std::move(add), false);
  co_await std::move(taken);
}

// Takes the tab up as addTo() does, but with a signer made from the business and user signed in at
// the press, and with the payment screen as its goal.
Task<void> TabsScreen::closeTab(Transaction tab) {
  auto db = context_.container.read(databaseProvider);
  auto cart = context_.container.read(cartProvider);
  const AuthState& auth = context_.container.read(authProvider)->state();
  const SaleSigner signer{auth.businessId, auth.userId};
  // The namespace must be spelled out: a bare closeTab here would find this member function and
  // not the free one.
  auto close = morvane::closeTab(*db, *cart, std::move(tab), signer);
  auto taken = takeUp(std::move(close), true);
  co_await std::move(taken);
}

// Runs the prepared work behind one gate for both buttons. `work` comes as a task not yet awaited;
// if the cart does not come clear it is dropped without being awaited. `toPayment` chooses the
// next screen, and a failure stays on this one with a toast.
Task<void> TabsScreen::takeUp(Task<void> work, bool toPayment) {
  const AliveGuard alive(*this);
  // The order in the cart is held first (and said so), never replaced without a word.
  auto aside = putCartAside(this, alive, &context_.container);
  const bool clear = co_await std::move(aside);
  if (!clear || !alive.alive()) co_return;
  // Kept as text and shown later, because the toast needs the screen and the screen may have
  // closed during the wait.
  std::optional<std::string> failure;
  try {
    co_await std::move(work);
  } catch (const OrderUnavailableError& refused) {
    // A refusal brings its own wording and is shown as it stands, without a log entry. Any other
    // exception gets a prefix and is logged as well.
    failure = refused.what();
  } catch (...) {
    failure = "Could not open the tab: " + errorText(std::current_exception());
    logf("POS", "tab failed: {}", *failure);
  }
  if (!alive.alive()) co_return;
  if (failure) {
    showToast(*this, *failure, ToastKind::error);
  } else if (toPayment) {
    // A tab whose code was shown to another terminal is paid here only when staff say so, as
    // from the sale screen's Pay.
    std::shared_ptr<CartNotifier> cart = context_.container.read(cartProvider);
    // The held id is read after the work has run and not before, since until then the cart does
    // not yet stand for the tab being closed.
    auto asking = askBeforePayingShownOrder(*this, context_.container, cart->state().heldTxnId);
    const bool pay = co_await std::move(asking);
    // On a no the payment screen is not opened and the list stays in view.
    if (!pay || !alive.alive()) co_return;
    context_.router.push("/pos/payment");
  } else {
    context_.router.go("/pos");
  }
}

}  // namespace morvane
