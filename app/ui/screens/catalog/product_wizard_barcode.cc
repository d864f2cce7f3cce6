// The product page's barcode: its duplicate check, what "Continue" waits for, and the softer
// warning of a name or SKU already in use.
#include "app/ui/screens/catalog/product_wizard.h"

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/providers/catalog/catalog_dedupe_provider.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/utils/text.h"

namespace morvane {

bool ProductWizard::acceptScannedBarcode(const std::string& code) {
  const std::string scanned = trimmedText(code);
  // Blank scans and scans during a save are dropped but still reported as taken, so the barcode
  // being saved does not change under way.
  if (scanned.empty() || state_.saving) return true;
  barcode_->set_text(scanned);
  checkBarcode();
  return true;
}

void ProductWizard::checkBarcode() {
  const std::string barcode = trimmedText(barcode_->get_text().raw());
  if (barcode.empty()) {
    // An emptied field also forgets the last verdict and any waiting "Continue".
    clearDuplicate();
    showDuplicateCard();
    return;
  }
  if (state_.checkingBarcode) return;  // the running lookup's answer stands
  state_.checkingBarcode = true;
  showChecking();
  auto dedupe = container_.read(catalogDedupeServiceProvider);
  // The product's own id goes along so that the service can tell it from other products with this
  // barcode.
  std::optional<std::string> editingId;
  if (product()) editingId = product()->id;
  spawn(runCheck(this, guard_, dedupe->resolveBarcode(barcode, editingId), barcode),
        "wizard barcode check");
}

Task<void> ProductWizard::runCheck(ProductWizard* self, AliveGuard guard,
                                   Task<DuplicateResult> lookup, std::string barcode) {
  std::optional<DuplicateResult> result;
  std::string failure;
  try {
    result = co_await std::move(lookup);
  } catch (...) {
    failure = errorText(std::current_exception());
    logf("CATALOG", "barcode check failed: {}", failure);
  }
  // The page may have been closed during the wait; self must not be touched before this test.
  if (!guard.alive()) co_return;
  ProductWizardState& s = self->state_;
  // Reset before continueFromStep1() below, which passes this flag on to the draft's decision.
  s.checkingBarcode = false;
  self->showChecking();
  if (!result) {
    // Nothing judged this barcode: a "Continue" waiting for it stays on the step.
    s.continueAfterLookup = false;
    showToast(*self, "Could not check the barcode: " + failure, ToastKind::error);
    co_return;
  }
  // Stored with the barcode that was asked about, as the field may have changed since.
  s.take(std::move(barcode), std::move(*result));
  self->showDuplicateCard();
  if (s.continueAfterLookup) {
    // Cleared first, because continueFromStep1() may set it again when another lookup is needed.
    s.continueAfterLookup = false;
    self->continueFromStep1();
  }
}

void ProductWizard::continueFromStep1() {
  readTexts();
  switch (draft_.continueFromIdentify(state_, state_.checkingBarcode)) {
    case ProductDraft::Continue::lookUp:
      // Set before checkBarcode(), which clears it again for an empty field. If a lookup is
      // already running, the call returns and the flag waits for that answer.
      state_.continueAfterLookup = true;
      checkBarcode();
      return;
    case ProductDraft::Continue::blocked:
      return;  // the card tells why
    case ProductDraft::Continue::proceed:
      setStep(1);
      return;
  }
}

void ProductWizard::skipBarcode() {
  barcode_->set_text("");
  clearDuplicate();
  setStep(1);
}

void ProductWizard::queueSoftCheck() {
  // Each change replaces the timer and restarts the 400 ms wait.
  softCheckTimer_ =
      Timer::once(clock_, Clock::Duration(kSoftCheckDelayMs), [this] { runSoftCheck(); });
}

void ProductWizard::runSoftCheck() {
  const std::string name = trimmedText(name_->get_text().raw());
  const std::string sku = trimmedText(sku_->get_text().raw());
  // With nothing to compare, an earlier warning is removed without asking the service.
  if (name.empty() && sku.empty()) {
    state_.softCollision.reset();
    showSoftCollision();
    return;
  }
  auto dedupe = container_.read(catalogDedupeServiceProvider);
  std::optional<std::string> editingId;
  if (product()) editingId = product()->id;
  // An empty SKU is passed as no value, while an empty name is passed as it is.
  spawn(
      runSoftCheckTask(this, guard_,
                       dedupe->checkSoftCollision(draft_.categoryId, editingId, name,
                                                  sku.empty() ? std::nullopt : std::optional(sku))),
      "wizard soft check");
}

Task<void> ProductWizard::runSoftCheckTask(ProductWizard* self, AliveGuard guard,
                                           Task<std::optional<SoftCollision>> check) {
  std::optional<SoftCollision> collision;
  try {
    collision = co_await std::move(check);
  } catch (...) {
    logf("CATALOG", "soft check failed: {}", errorText(std::current_exception()));
    co_return;  // a warning only: nothing to tell when it cannot be made
  }
  if (!guard.alive()) co_return;
  // No collision clears an earlier warning. If Identify is showing, the result is only stored and
  // appears once Details is built.
  self->state_.softCollision = std::move(collision);
  self->showSoftCollision();
}

}  // namespace morvane
