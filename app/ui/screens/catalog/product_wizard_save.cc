// The product page's saves: the checks before one, a new product or the changes of one written
// locally (with its supplier's price), availability and archiving, and the page's close after.
#include "app/ui/screens/catalog/product_wizard.h"

#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/catalog/catalog_mgmt_provider.h"
#include "app/providers/platform/connectivity_providers.h"
#include "app/ui/widgets/catalog/product_wizard_steps.h"
#include "app/ui/widgets/common/overlay_host.h"

namespace morvane {

// Reads the fields into the draft before asking it for a refusal. A missing name is reported first
// and alone, leaving the price error as it was. After that the price error is refreshed even when
// nothing is refused, which clears one shown by an earlier attempt.
bool ProductWizard::validForSave() {
  readTexts();
  const std::optional<std::string> refusal = draft_.saveRefusal();
  if (refusal == ProductDraft::kNameRequired) {
    showToast(*this, *refusal);
    return false;
  }
  state_.priceError = draft_.priceError();
  if (details_) details_->pricing().setPriceError(state_.priceError);
  if (!refusal) return true;
  // A refusal that is the price error itself already stands at the price field, so it gets no
  // toast. Without a price error the comparison holds, and the refusal is shown as a toast.
  if (*refusal != state_.priceError) showToast(*this, *refusal);  // the price shows its own
  return false;
}

void ProductWizard::setSaving(bool saving) {
  state_.saving = saving;
  showSaving();
}

// Lifts the saving state on success and failure alike, so the page can be used again. It hands ok
// back so that a coroutine can test the guard and the outcome in one condition, the guard first.
bool ProductWizard::endSave(bool ok, const char* failure) {
  setSaving(false);
  if (!ok) showToast(*this, failure, ToastKind::error);
  return ok;
}

// The staged path is copied into the new product and stays in the state until runCreate succeeds,
// so a failed attempt still has its photo for the next one.
void ProductWizard::create() {
  if (state_.saving || !validForSave()) return;
  CatalogMgmtNotifier::NewProduct p = draft_.newProduct(
      container_.read(authProvider)->state().businessId.value_or(""), state_.stagedPhotoPath);
  setSaving(true);
  spawn(runCreate(this, guard_, catalog_, catalog_->createProduct(std::move(p)), draft_.supplierId,
                  draft_.supplierCost()),
        "wizard create");
}

// Holds its own reference to the catalog notifier, so the writes run to their end even if the page
// is closed meanwhile. The guard is therefore asked only after them, before anything of the page
// is touched.
Task<void> ProductWizard::runCreate(ProductWizard* self, AliveGuard guard,
                                    std::shared_ptr<CatalogMgmtNotifier> catalog,
                                    Task<std::string> create, std::optional<std::string> supplierId,
                                    double supplierCost) {
  bool ok = false;
  try {
    const std::string id = co_await std::move(create);
    // The supplier's price needs the id the create returned, so it can only follow it. A negative
    // cost means there is none to write, while a cost of 0 is written.
    if (supplierId && supplierCost >= 0) {
      auto link = catalog->queueSupplierPriceList(id, *supplierId, supplierCost);
      co_await std::move(link);
    }
    ok = true;
  } catch (...) {
    logf("CATALOG", "product create failed: {}", errorText(std::current_exception()));
  }
  if (!guard.alive() || !self->endSave(ok, "Could not create product")) co_return;
  self->state_.stagedPhotoPath.reset();  // the product row holds the file now
  self->finish("Product created — " + self->syncNote());
}

void ProductWizard::saveEdit() {
  if (state_.saving || !validForSave()) return;
  setSaving(true);
  // The path is moved out of the state, so from here on the coroutine alone holds it.
  std::optional<std::string> photo = std::exchange(state_.stagedPhotoPath, std::nullopt);
  spawn(runSave(this, guard_, catalog_, *product(), std::move(photo), draft_.changedFields(),
                draft_.supplierId, draft_.supplierCost()),
        "wizard save");
}

// Writes up to three things in order: the photo, the changed fields and the supplier's price, each
// skipped when there is nothing for it. The product and the changes are the coroutine's own
// copies, so they outlast the page.
Task<void> ProductWizard::runSave(ProductWizard* self, AliveGuard guard,
                                  std::shared_ptr<CatalogMgmtNotifier> catalog, Product product,
                                  std::optional<std::string> stagedPhoto,
                                  nlohmann::ordered_json changes,
                                  std::optional<std::string> supplierId, double supplierCost) {
  bool ok = false;
  auto outcome = CatalogMgmtNotifier::SaveOutcome::queued;
  try {
    if (stagedPhoto) {
      auto stage = catalog->stageProductImage(product, *stagedPhoto);
      co_await std::move(stage);
    }
    if (!changes.empty()) {
      auto save = catalog->saveProduct(changes, product);
      outcome = co_await std::move(save);
    }
    if (supplierId && supplierCost >= 0) {
      auto link = catalog->queueSupplierPriceList(product.id, *supplierId, supplierCost);
      co_await std::move(link);
    }
    ok = true;
  } catch (...) {
    logf("CATALOG", "product save failed: {}", errorText(std::current_exception()));
  }
  if (!guard.alive() || !self->endSave(ok, "Could not save product")) co_return;
  // With only a photo staged, changes is empty and saveProduct is skipped, so outcome keeps its
  // starting value queued. The photo still makes nothing false, and the message is "Saved" with
  // the sync note.
  const bool nothing = changes.empty() && !supplierId && !stagedPhoto;
  if (outcome == CatalogMgmtNotifier::SaveOutcome::heldAsConflict) {
    self->finish(product.name +
                     " was changed on another device while you edited it. Nothing was sent: choose "
                     "on its conflict card.",
                 true);
    co_return;
  }
  self->finish(nothing ? "Nothing to change" : "Saved — " + self->syncNote());
}

// Takes an action the caller has already made, and the message to show if it succeeds.
void ProductWizard::act(Task<void> action, std::string message) {
  spawn(runAction(this, guard_, catalog_, std::move(action), std::move(message)), "wizard action");
}

// The body never reads catalog: the parameter keeps the notifier alive for as long as the action
// runs. On failure the page stays open and shows the error's own text, not a fixed phrase as the
// saves do.
Task<void> ProductWizard::runAction(ProductWizard* self, AliveGuard guard,
                                    std::shared_ptr<CatalogMgmtNotifier> catalog, Task<void> action,
                                    std::string message) {
  try {
    co_await std::move(action);
  } catch (...) {
    const std::string text = errorText(std::current_exception());
    logf("CATALOG", "product availability change failed: {}", text);
    if (guard.alive()) showToast(*self, text, ToastKind::error);
    co_return;
  }
  if (guard.alive()) self->finish(message);
}

// Read when a save has finished, so the note tells the connection at that moment and not at the
// tap.
std::string ProductWizard::syncNote() const {
  return container_.read(isOnlineProvider)->state() ? "syncing in the background"
                                                    : "will sync when online";
}

// The toast is raised while the page is still in place, then the page closes. Each coroutine here
// makes this its last use of self, and a new caller should do the same.
void ProductWizard::finish(const std::string& message, bool warning) {
  showToast(*this, message, warning ? ToastKind::warning : ToastKind::success);
  closeModal(*this, std::nullopt);
}

}  // namespace morvane
