// The products screen's actions on one product: the swipe, the row's action sheet and the review
// of a conflict, each run through the catalog notifier with its failure shown.
#include "app/ui/screens/catalog/products_screen.h"

#include <memory>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/providers/sync/managed_sync_service.h"
#include "app/providers/sync/sync_providers.h"
#include "app/ui/widgets/catalog/catalog_conflict_card.h"
#include "app/ui/widgets/catalog/product_list_row.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/sheet_entry.h"

namespace morvane {
namespace {

constexpr int kConflictDialogWidth = 480;

// `commits`: the row changes the product (its availability, archive, a queued change), at once and
// without a question, so a tap meant for the list the sheet slid over must not reach it.
Gtk::Button& productSheetAction(Gtk::Box& into, const std::string& id, const std::string& icon,
                                const std::string& label, bool commits = true) {
  Gtk::Button& entry = addSheetEntry(into, "products-action-" + id, icon, label, id);
  if (commits) PressSettle::kind(entry, PressKind::Commits);
  return entry;
}

}  // namespace

void ProductsScreen::swipe(const Product& product, bool towardsEnd) {
  if (towardsEnd) {
    act(catalog_->toggleAvailability(product), "toggle");
  } else {
    act(catalog_->setArchived(product, product.isActive), "archive");
  }
}

void ProductsScreen::act(Task<void> action, std::string label) {
  spawn(runAction(this, guard_, std::move(action)), "products " + label);
}

Task<void> ProductsScreen::runAction(ProductsScreen* self, AliveGuard guard, Task<void> action) {
  try {
    co_await std::move(action);
  } catch (...) {
    const std::string text = errorText(std::current_exception());
    logf("CATALOG", "catalog action failed: {}", text);
    if (guard.alive()) showToast(*self, text, ToastKind::error);
  }
}

Task<void> ProductsScreen::runDiscard(ProductsScreen* self, AliveGuard guard, Task<void> discard,
                                      std::shared_ptr<ManagedSyncService> sync) {
  std::optional<std::string> failure;
  try {
    co_await std::move(discard);
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  if (failure) {
    logf("CATALOG", "catalog action failed: {}", *failure);
    if (guard.alive()) showToast(*self, *failure, ToastKind::error);
    co_return;
  }
  // Offline, or refused, the run leaves the row to the next one: the same pull brings it then.
  try {
    auto running = sync->runSync();
    co_await std::move(running);
  } catch (...) {
    logf("CATALOG", "the catalog was not read again after a discard: {}",
         errorText(std::current_exception()));
  }
}

Task<void> ProductsScreen::runTakeServer(ProductsScreen* self, AliveGuard guard,
                                         Task<std::optional<std::string>> action) {
  std::optional<std::string> notice;
  std::optional<std::string> failure;
  try {
    notice = co_await std::move(action);
  } catch (...) {
    failure = errorText(std::current_exception());
    logf("CATALOG", "catalog action failed: {}", *failure);
  }
  if (!guard.alive()) co_return;
  if (failure) {
    showToast(*self, *failure, ToastKind::error);
  } else if (notice) {
    showToast(*self, *notice, ToastKind::warning);
  }
}

void ProductsScreen::showRowActions(const CatalogProductEntry& entry, Gtk::Widget& row) {
  const CatalogPermissions can = permissions();
  const bool active = entry.product.isActive;
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* title = Gtk::make_managed<Gtk::Label>(entry.product.name);
  title->set_name("products-actions-title");
  header->pack_start(*title, Gtk::PACK_SHRINK);
  if (entry.refusal) {
    // The whole of what the row's line cuts: staff choose to retry, discard or edit on it.
    auto* refusal = Gtk::make_managed<Gtk::Label>(*entry.refusal);
    refusal->set_name("products-actions-refusal");
    refusal->set_line_wrap(true);
    refusal->set_max_width_chars(60);
    refusal->set_justify(Gtk::JUSTIFY_CENTER);
    refusal->get_style_context()->add_class("warning-text");
    header->pack_start(*refusal, Gtk::PACK_SHRINK);
  }
  auto* options = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  if (can.canUpdate) {
    productSheetAction(*options, "toggle", ProductListRow::toggleIcon(active),
                active ? "86 this item" : "Un-86 (available)");
    productSheetAction(*options, "archive", ProductListRow::archiveIcon(active),
                active ? "Archive" : "Restore");
    // A change the server kept refusing is never sent again on its own: this is the staff's one
    // way to send it once more or drop it.
    if (entry.pendingOp && entry.pendingOp->status == "failed") {
      productSheetAction(*options, "retry", "view-refresh-symbolic", "Retry sync");
      productSheetAction(*options, "discard", "edit-delete-symbolic", "Discard change");
    }
  }
  productSheetAction(*options, "edit", "document-edit-symbolic", "Edit", false);
  header->show_all();
  options->show_all();
  // A long press is over before the sheet is asked for: the row is named, so the sheet rises clear
  // of it wherever it lies, and no choice is drawn where the finger still rests.
  auto sheet = showSheet(*this, *header, *options, 0.5, true, SheetHeight::content,
                         PickerRoom(row, nullptr));
  spawn(runRowActions(this, guard_, entry, std::move(sheet)), "products row actions");
}

Task<void> ProductsScreen::runRowActions(ProductsScreen* self, AliveGuard guard,
                                         CatalogProductEntry entry,
                                         Task<std::optional<std::string>> sheet) {
  const std::optional<std::string> choice = co_await std::move(sheet);
  if (!guard.alive()) co_return;
  self->dropFocusSoon();  // as after the conflict dialog
  if (!choice) co_return;
  CatalogMgmtNotifier& catalog = *self->catalog_;
  if (*choice == "toggle") {
    self->act(catalog.toggleAvailability(entry.product), "toggle");
  } else if (*choice == "archive") {
    self->act(catalog.setArchived(entry.product, entry.product.isActive), "archive");
  } else if (*choice == "retry" && entry.pendingOp) {
    self->act(catalog.retrySync(*entry.pendingOp), "retry");
  } else if (*choice == "discard" && entry.pendingOp) {
    spawn(runDiscard(self, guard, catalog.discardChange(*entry.pendingOp),
                     self->context_.container.read(syncServiceProvider)),
          "products discard");
  } else if (*choice == "edit") {
    self->openEditor(entry.product.id);
  }
}

void ProductsScreen::showConflictCard(const CatalogProductEntry& entry) {
  if (!entry.conflictOp) return;
  const PendingCatalogOp op = *entry.conflictOp;
  // The card's buttons close the dialog with their choice; the notifier is called after.
  auto slot = std::make_shared<Gtk::Widget*>(nullptr);
  auto choose = [slot](const char* choice) {
    return [slot, choice] {
      if (*slot) closeModal(**slot, std::string(choice));
    };
  };
  auto* card = Gtk::make_managed<CatalogConflictCard>(
      op, CatalogConflictCard::serverState(op.conflictServerPayload), entry.product,
      choose(CatalogConflictCard::kKeepMine), choose(CatalogConflictCard::kTakeServer));
  *slot = card;
  // The dialog is 480 wide; its own frame (24 of padding and a 1 px border a side) takes 50.
  card->holdWidth(kConflictDialogWidth - 50);
  spawn(runConflict(this, guard_, op,
                    showDialog(*this, "", "", {{"later", "Later", DialogActionStyle::text}}, card)),
        "products conflict");
}

Task<void> ProductsScreen::runConflict(ProductsScreen* self, AliveGuard guard, PendingCatalogOp op,
                                       Task<std::optional<std::string>> dialog) {
  const std::optional<std::string> choice = co_await std::move(dialog);
  if (!guard.alive()) co_return;
  // Closing, the dialog hands the focus back to the pill that opened it: a keyboard's Enter or a
  // slow scanner's late one would open the card again, and the scan would be lost.
  self->dropFocusSoon();
  if (!choice) co_return;
  if (*choice == CatalogConflictCard::kKeepMine) {
    self->act(self->catalog_->resolveKeepMine(op), "keep mine");
  } else if (*choice == CatalogConflictCard::kTakeServer) {
    spawn(runTakeServer(self, guard, self->catalog_->resolveTakeServer(op)),
          "products take server");
  }
}

}  // namespace morvane
