/*
 * Settles what happens to the order in the cart before it is replaced or the sale screen is left.
 * Both entry points answer true when the caller may go on and false when it must stop. They try or
 * check the stored side first, and ask staff only when a choice is left. Each await is followed by
 * a check of the guard before the anchor is used, because the screen may have closed meanwhile.
 */
#include "app/ui/widgets/pos/cart_aside.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/platform/database_provider.h"
#include "app/providers/sales/cart_provider.h"
#include "app/providers/sales/held_orders.h"
#include "app/providers/sales/sale_orders.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"

namespace morvane {
namespace {

SaleSigner signerFor(ProviderContainer& container) {
  const AuthState& auth = container.read(authProvider)->state();
  return {auth.businessId, auth.userId};
}

// Built outside the coroutines that await them (braced action lists stay out of coroutines).
Task<std::optional<std::string>> askToDrop(Gtk::Widget& anchor, const std::string& what) {
  // The ids are what putCartAside compares the answer with, so both places must change together.
  std::vector<DialogAction> actions{{"keep", "Keep It"},
                                    {"drop", "Drop It", DialogActionStyle::destructive}};
  return showDialog(anchor, "Drop the order in the cart?",
                    fmt::format("The cart holds {}, which cannot be held. Dropping it loses the "
                                "changes made in the cart.",
                                what),
                    std::move(actions), nullptr, true,
                    DialogMark{"dialog-warning-symbolic", AppColors::warning});
}

// Words the question by count: 1 gives "1 item not added" and "The item ... is not stored", 3
// gives "3 items not added" and "The items ... are not stored".
Task<std::optional<std::string>> askAboutUnsent(Gtk::Widget& anchor, int units,
                                                const std::string& order) {
  std::vector<DialogAction> actions{
      {"stay", "Stay"},
      {"discard", "Discard", DialogActionStyle::destructive},
      {"store", "Add to " + order, DialogActionStyle::filled, ActionCommits::yes}};
  return showDialog(
      anchor,
      units == 1 ? std::string("1 item not added") : fmt::format("{} items not added", units),
      fmt::format("{} added on this screen {} not stored with {} yet.",
                  units == 1 ? "The item" : "The items", units == 1 ? "is" : "are", order),
      std::move(actions), nullptr, true, DialogMark{"dialog-warning-symbolic", AppColors::warning});
}

}  // namespace

// Tries to hold the cart first and turns to staff only for an order that can be neither held nor
// ignored. The guard is taken by value, so it lives as long as the coroutine does.
Task<bool> putCartAside(Gtk::Widget* anchor, AliveGuard guard, ProviderContainer* container) {
  std::shared_ptr<CartNotifier> cart = container->read(cartProvider);
  if (cart->state().isEmpty()) co_return true;
  std::shared_ptr<AppDatabase> db = container->read(databaseProvider);
  CartSetAside aside;
  std::optional<std::string> failure;
  try {
    auto setting = setCartAside(*db, *cart, signerFor(*container));
    aside = co_await std::move(setting);
  } catch (const OrderUnavailableError& refused) {
    failure = refused.what();
  } catch (...) {
    failure = "Could not hold the order in the cart: " + errorText(std::current_exception());
    logf("POS", "{}", *failure);
  }
  // A closed screen counts as a no, even if the order was held, since the caller has nowhere left
  // to show another.
  if (!guard.alive()) co_return false;
  if (failure) {
    showToast(*anchor, *failure, ToastKind::error);
    co_return false;
  }
  if (aside.outcome == CartSetAside::Outcome::held) {
    showToast(*anchor, aside.name + " held", ToastKind::success);
    co_return true;
  }
  if (aside.outcome == CartSetAside::Outcome::nothingToKeep) co_return true;
  auto asking = askToDrop(*anchor, aside.name);
  const std::optional<std::string> choice = co_await std::move(asking);
  // Only an explicit "drop" empties the cart; closing the question without an answer keeps the
  // order.
  if (!guard.alive() || choice != "drop") co_return false;
  cart->clear();
  co_return true;
}

// Leaves at once when no line is unsent. Otherwise the answer decides: discard drops the lines,
// store saves them first, and staying or giving no answer returns false.
Task<bool> settleUnsentLines(Gtk::Widget* anchor, AliveGuard guard, ProviderContainer* container) {
  std::shared_ptr<CartNotifier> cart = container->read(cartProvider);
  std::shared_ptr<AppDatabase> db = container->read(databaseProvider);
  auto checking = holdsUnsentLines(*db, *cart);
  const bool unsentLines = co_await std::move(checking);
  if (!guard.alive()) co_return false;
  if (!unsentLines) co_return true;
  const CartState& state = cart->state();
  const std::vector<CartItem> unsent = cart->unsentItems();
  // The tab's name wins over the table's, and "the order" serves when neither is set. It is a
  // copy, so the last message names the same order as the question.
  const std::string order = state.tabName     ? *state.tabName
                            : state.tableName ? *state.tableName
                                              : std::string("the order");
  // Counts units, not lines: 2 of one product and 1 of another make 3 items.
  int units = 0;
  for (const CartItem& item : unsent) units += item.quantity();
  auto asking = askAboutUnsent(*anchor, units, order);
  const std::optional<std::string> choice = co_await std::move(asking);
  if (!guard.alive() || !choice || *choice == "stay") co_return false;
  if (*choice == "discard") {
    cart->clearItemsOnly();
    co_return true;
  }
  std::optional<std::string> failure;
  try {
    auto storing = sendCartToKitchen(*db, *cart, signerFor(*container));
    co_await std::move(storing);
  } catch (...) {
    // Refusals have no branch of their own here, so they get this prefix too. The result is false,
    // which keeps staff on the screen with the message.
    failure = "Could not store the new items: " + errorText(std::current_exception());
    logf("POS", "{}", *failure);
  }
  if (!guard.alive()) co_return false;
  if (failure) {
    showToast(*anchor, *failure, ToastKind::error);
    co_return false;
  }
  showToast(*anchor, "Added to " + order, ToastKind::success);
  co_return true;
}

}  // namespace morvane
