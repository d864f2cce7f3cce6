/*
 * Holds the product page together: the draft, the page state and the text buffers live here, while
 * the widgets of a step are thrown away and built anew by setStep(). render() listens to catalog,
 * permissions and suppliers and calls setStep() only when something shown has changed. Typed text
 * survives a rebuild because the entries work on the page's own buffers; other choices come back
 * through handlers into the draft. After each build the show methods put the current state back
 * onto the new widgets. Leaving the page stops the pending check and deletes a photo that no save
 * has taken.
 */
#include "app/ui/screens/catalog/product_wizard.h"

#include <utility>

#include "app/providers/catalog/catalog_mgmt_provider.h"
#include "app/providers/catalog/catalog_permissions.h"
#include "app/providers/scanning/scanning_providers.h"
#include "app/services/catalog/product_photo_capture.h"
#include "app/ui/widgets/catalog/product_wizard_steps.h"
#include "app/ui/widgets/common/overlay_host.h"

namespace morvane {
namespace {

void clear(Gtk::Box& box) {
  // get_children() returns a separate list, so removing children does not disturb the loop.
  // Managed children are freed here, and pointers to them must be dropped first.
  for (Gtk::Widget* child : box.get_children()) box.remove(*child);
}

void dropStagedPhoto(const std::optional<std::string>& path) {
  // The deletion runs as its own task, so it can finish after the page is gone.
  if (path) spawn(deleteStagedPhoto(*path), "staged photo removal");
}

}  // namespace

ProductWizard::ProductWizard(ProviderContainer& container, std::optional<Product> product,
                             OnOpenExisting onOpenExisting, Clock& clock)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      clock_(clock),
      onOpenExisting_(std::move(onOpenExisting)),
      catalog_(container.read(catalogMgmtProvider)),
      permissions_(container.read(catalogPermissionsProvider)),
      suppliers_(container.read(supplierOptionsProvider)),
      draft_(std::move(product)) {
  set_name("product-wizard");
  denied_.set_name("wizard-no-permission");
  denied_.set_line_wrap(true);
  denied_.set_justify(Gtk::JUSTIFY_CENTER);
  auto* capped = Gtk::make_managed<WizardColumn>();
  column_.set_margin_top(12);
  column_.set_margin_bottom(24);
  column_.set_margin_start(16);
  column_.set_margin_end(16);
  capped->add(column_);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(*capped);
  content_.add(denied_, "denied");
  content_.add(scroll_, "form");
  pack_start(content_, Gtk::PACK_EXPAND_WIDGET);

  // The connections are kept because the callbacks capture this page, while a buffer is
  // reference-counted and may outlive it; the destructor cuts them.
  textListeners_.push_back(
      name_->property_text().signal_changed().connect([this] { queueSoftCheck(); }));
  textListeners_.push_back(
      sku_->property_text().signal_changed().connect([this] { queueSoftCheck(); }));
  // A refused price's note goes once what is typed reads as a price; it is not put back while
  // staff type, only by the next save.
  textListeners_.push_back(price_->property_text().signal_changed().connect([this] {
    // With no refusal shown there is nothing to take back, which spares ordinary typing from
    // copying every field.
    if (state_.priceError.empty()) return;
    readTexts();
    if (!draft_.priceError().empty()) return;
    state_.priceError.clear();
    // On Identify there is no details widget; the cleared state is then handed over when Details
    // is next built.
    if (details_) details_->pricing().setPriceError(state_.priceError);
  }));
  // Runs after the listeners are connected, so loading a product's name or SKU already queues a
  // soft check.
  fillTexts();
  // A closed page leaves the overlay host at once, while its widgets may be freed only later.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    const bool inPage = OverlayHost::of(*this) != nullptr;
    // Only the change from inside to outside counts. Before the page is first placed in the host,
    // inPage_ is false and nothing is torn down.
    if (inPage_ && !inPage) leave();
    inPage_ = inPage;
  });

  subscriptions_.push_back(catalog_->listen([this](const auto&) { render(); }));
  subscriptions_.push_back(permissions_->listen([this](const auto&) { render(); }));
  subscriptions_.push_back(suppliers_->listen([this](const auto&) { render(); }));
  // Must come before render(): a Gtk::Stack switches only to a child that is itself visible.
  show_all_children();
  // No rights have been recorded yet, so this first call always builds the step.
  render();
}

// An existing product's values, in the fields as they would have been typed.
void ProductWizard::fillTexts() {
  const std::optional<Product>& p = draft_.original();
  if (!p) return;
  const ProductDraftText& text = draft_.text;
  // Pairs each buffer with its draft text. The supplier cost is not among them and stays empty
  // until typed.
  for (auto [holder, value] : {std::pair{&barcode_, &text.barcode},
                               {&name_, &text.name},
                               {&alternateName_, &text.alternateName},
                               {&price_, &text.price},
                               {&cost_, &text.cost},
                               {&sku_, &text.sku},
                               {&position_, &text.position}}) {
    (*holder)->set_text(*value);
  }
  // The margin is a markup on cost: price 15 and cost 10 give (15 / 10 - 1) * 100 = 50. A missing
  // or zero cost leaves it blank, which also avoids dividing by zero.
  margin_->set_text(p->costPrice && *p->costPrice > 0 && p->price > 0
                        ? ProductPricingFields::formatMargin((p->price / *p->costPrice - 1) * 100)
                        : "");
}

ProductWizard::~ProductWizard() {
  for (sigc::connection& c : textListeners_) c.disconnect();
  // May be the second call, after the page left the host. The photo path was emptied by the first,
  // so the file is not deleted twice.
  leave();
}

void ProductWizard::leave() {
  // The timer's callback captures this page and must not fire once it is gone.
  softCheckTimer_.stop();
  // A photo no save took over; one handed to a running save belongs to the product row.
  if (!state_.saving) dropStagedPhoto(std::exchange(state_.stagedPhotoPath, std::nullopt));
}

void ProductWizard::readTexts() {
  ProductDraftText& text = draft_.text;
  text.barcode = barcode_->get_text();
  text.name = name_->get_text();
  text.alternateName = alternateName_->get_text();
  text.price = price_->get_text();
  text.cost = cost_->get_text();
  text.sku = sku_->get_text();
  text.position = position_->get_text();
  text.supplierCost = supplierCost_->get_text();
}

ProductWizard::Rights ProductWizard::rights() const {
  const auto& s = permissions_->state();
  // While permissions load or have failed, a default CatalogPermissions decides.
  CatalogPermissions can;
  if (!s.isLoading && !s.hasError() && s.value) can = *s.value;
  // A new product needs the create right even to see the form. An existing one is always shown,
  // and the update right only decides whether it can be changed.
  if (!editing()) return {can.canCreate, can.canCreate};
  return {can.canUpdate, true};
}

const std::vector<Category>& ProductWizard::categories() const {
  return catalog_->state().categories;
}

std::vector<Entity> ProductWizard::suppliers() const {
  const auto& value = suppliers_->state().value;
  return value ? *value : std::vector<Entity>{};
}

void ProductWizard::render() {
  // The catalog state changes with every product saved anywhere: only what this page shows of it
  // (rights, categories, suppliers) rebuilds it, so typing and focus survive.
  const Rights now = rights();
  const std::vector<Entity> suppliersNow = suppliers();
  // Unset rights, as on the first call, compare as different and force a build.
  const bool same = shownRights_ && shownRights_->canEdit == now.canEdit &&
                    shownRights_->formShown == now.formShown && shownCategories_ == categories() &&
                    shownSuppliers_ == suppliersNow;
  if (same) return;
  shownRights_ = now;
  shownCategories_ = categories();
  shownSuppliers_ = suppliersNow;
  setStep(state_.step);
}

// Rebuilds the whole column even for the step already shown; render() relies on this, and the
// scroll position then stays.
void ProductWizard::setStep(int step) {
  // Another step starts at its top, not at the scroll position the last one was left at.
  if (step != state_.step) scroll_.get_vadjustment()->set_value(0);
  state_.step = step;
  const Rights can = shownRights_.value_or(rights());
  content_.set_visible_child(can.formShown ? static_cast<Gtk::Widget&>(scroll_) : denied_);
  // Both pointers are reset before their widgets are freed; the show methods test them and would
  // otherwise reach into freed memory.
  identify_ = nullptr;
  details_ = nullptr;
  clear(column_);
  if (!can.formShown) return;

  auto* heading = Gtk::make_managed<Gtk::Label>();
  heading->set_name("wizard-heading");
  heading->set_xalign(0);
  heading->set_markup(std::string("<span size='x-large'><b>") +
                      (editing() ? "Edit Product" : "New Product") + "</b></span>");
  column_.pack_start(*heading, Gtk::PACK_SHRINK);
  column_.pack_start(
      wizardNote(step == 0 ? "Step 1 of 2 — Identify" : "Step 2 of 2 — Details", "wizard-step"),
      Gtk::PACK_SHRINK);
  column_.pack_start(step == 0 ? identifyStep(can.canEdit) : detailsStep(can.canEdit),
                     Gtk::PACK_SHRINK);
  column_.show_all();
  // The new widgets start blank, so lookup, warning and saving state are applied again. Those for
  // the other step return at once because its pointer is null.
  showChecking();
  showDuplicateCard();
  showPhotoArea();
  showSoftCollision();
  showSaving();
}

Gtk::Widget& ProductWizard::identifyStep(bool canEdit) {
  WizardIdentifyStep::Handlers on;
  on.scanned = [this](const std::string& code) { acceptScannedBarcode(code); };
  on.check = [this] { checkBarcode(); };
  on.skip = [this] { skipBarcode(); };
  on.next = [this] { continueFromStep1(); };
  identify_ = Gtk::make_managed<WizardIdentifyStep>(
      barcode_, canEdit, editing(), *container_.read(cameraScannerProvider), clock_, std::move(on));
  return *identify_;
}

Gtk::Widget& ProductWizard::detailsStep(bool canEdit) {
  WizardDetailsStep::Model model;
  model.canEdit = canEdit;
  model.editing = editing();
  // A product not yet created counts as active.
  model.active = !product() || product()->isActive;
  model.categories = categories();
  model.categoryId = draft_.categoryId;
  model.taxClass = draft_.taxClass;
  model.tracked = draft_.tracked;
  // Only an existing product has stock and custom data to show; a new one keeps the model's
  // defaults.
  if (product()) model.stock = product()->stockQuantity;
  if (product()) model.customData = product()->customData;
  model.suppliers = shownSuppliers_;
  model.supplierId = draft_.supplierId;
  model.priceError = state_.priceError;

  WizardDetailsStep::Handlers on;
  on.back = [this] { setStep(0); };
  // The name check is made within a category, so changing the category calls for a new one.
  on.category = [this](const std::string& id) {
    draft_.categoryId = id;
    queueSoftCheck();
  };
  on.taxClass = [this](const std::string& taxClass) { draft_.taxClass = taxClass; };
  on.tracked = [this](bool tracked) { draft_.tracked = tracked; };
  on.supplier = [this](std::optional<std::string> id) { draft_.supplierId = std::move(id); };
  on.save = [this] { editing() ? saveEdit() : create(); };
  // This handler and the archive one dereference the product and must not run for a new one. The
  // message is chosen from the state before the change: an active product gives "86'd", an
  // inactive one "Available again".
  on.toggleAvailability = [this] {
    act(catalog_->toggleAvailability(*product()),
        product()->isActive ? "86'd — " + syncNote() : std::string("Available again"));
  };
  on.archive = [this] {
    const bool archiving = product()->isActive;
    act(catalog_->setArchived(*product(), archiving),
        (archiving ? "Archived — " : "Restored — ") + syncNote());
  };
  // Filled by position: two buffers swapped here would put their texts into each other's fields.
  const WizardDetailsStep::Texts texts{name_, alternateName_, cost_,     margin_,      price_,
                                       sku_,  barcode_,       position_, supplierCost_};
  details_ = Gtk::make_managed<WizardDetailsStep>(
      texts, model, *container_.read(cameraScannerProvider), clock_, std::move(on));
  return *details_;
}

void ProductWizard::showChecking() {
  if (identify_) identify_->setChecking(state_.checkingBarcode);
}

void ProductWizard::showDuplicateCard() {
  if (!identify_) return;
  Gtk::Box& slot = identify_->duplicateSlot();
  clear(slot);
  const std::optional<DuplicateResult>& duplicate = state_.duplicate;
  if (!duplicate || std::holds_alternative<NoDuplicate>(*duplicate)) return;
  // Only a duplicate in the local catalog has a product to open; for another kind openExisting
  // stays unset.
  const auto* local = std::get_if<LocalDuplicate>(&*duplicate);
  WizardDuplicateCard::Handlers on;
  if (local) {
    // The id is copied, since the stored result may be replaced while the card is still up.
    on.openExisting = [this, id = local->product.id] {
      if (onOpenExisting_) onOpenExisting_(id);
    };
  }
  on.continueAnyway = [this] {
    // The result itself is kept, so going back to Identify shows the card again.
    state_.duplicateAcknowledged = true;
    setStep(1);
  };
  on.back = [this] {
    barcode_->set_text("");
    clearDuplicate();
    showDuplicateCard();
  };
  slot.pack_start(
      *Gtk::make_managed<WizardDuplicateCard>(
          local != nullptr, ProductDraft::duplicateLine(*duplicate, categories()), std::move(on)),
      Gtk::PACK_SHRINK);
  slot.show_all();
}

void ProductWizard::showSoftCollision() {
  if (!details_) return;
  Gtk::Box& slot = details_->softSlot();
  clear(slot);
  if (!state_.softCollision) return;
  std::string text;
  if (const auto* sku = std::get_if<SkuCollision>(&*state_.softCollision)) {
    // For example: SKU A-1 already belongs to "Latte".
    text = "SKU " + sku->product.sku.value_or("") + " already belongs to \"" + sku->product.name +
           "\".";
  } else {
    text = "A product named \"" + std::get<NameCollision>(*state_.softCollision).product.name +
           "\" already exists in this category.";
  }
  slot.pack_start(*Gtk::make_managed<WizardNoticeCard>("wizard-soft-collision",
                                                       "dialog-information-symbolic", text),
                  Gtk::PACK_SHRINK);
  slot.show_all();
}

void ProductWizard::showSaving() {
  if (!details_) return;
  details_->setTracked(draft_.tracked);
  details_->setSaving(state_.saving);
}

void ProductWizard::clearDuplicate() {
  state_.clear();
  // A lookup still running will then not move the page on when it answers.
  state_.continueAfterLookup = false;
}

void ProductWizard::stagePhoto(std::string path) {
  // Staging the same path again must not delete the file that is about to be kept.
  if (state_.stagedPhotoPath != path) dropStagedPhoto(state_.stagedPhotoPath);
  state_.stagedPhotoPath = std::move(path);
}

}  // namespace morvane
