#include "app/ui/screens/catalog/product_wizard.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <utility>

#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/catalog/catalog_dedupe_provider.h"
#include "app/providers/catalog/catalog_mgmt_provider.h"
#include "app/providers/catalog/catalog_permissions.h"
#include "app/providers/catalog/supplier_options_provider.h"
#include "app/providers/scanning/scanning_providers.h"
#include "app/services/catalog/product_photo_capture.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/app_colors.h"
#include "app/utils/formatters.h"
#include "app/utils/number_text.h"
#include "app/utils/text.h"
#include "app/services/api/bounded_json.h"

namespace morvane {
namespace {

constexpr int kMaxContentWidth = 720;

// Centres its child at most kMaxContentWidth wide.
class CappedColumn : public Gtk::Bin {
 public:
  CappedColumn() { set_has_window(false); }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override {
    return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
  }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    minimum = natural = 0;
    if (const Gtk::Widget* child = get_child()) child->get_preferred_width(minimum, natural);
    natural = std::max(minimum, std::min(natural, kMaxContentWidth));
  }
  void get_preferred_height_for_width_vfunc(int width, int& minimum,
                                            int& natural) const override {
    minimum = natural = 0;
    if (const Gtk::Widget* child = get_child()) {
      child->get_preferred_height_for_width(std::min(width, kMaxContentWidth), minimum, natural);
    }
  }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    get_preferred_height_for_width_vfunc(kMaxContentWidth, minimum, natural);
  }
  void on_size_allocate(Gtk::Allocation& allocation) override {
    set_allocation(allocation);
    Gtk::Widget* child = get_child();
    if (!child || !child->get_visible()) return;
    const int width = std::min(allocation.get_width(), kMaxContentWidth);
    Gtk::Allocation inner(allocation.get_x() + (allocation.get_width() - width) / 2,
                          allocation.get_y(), width, allocation.get_height());
    child->size_allocate(inner);
  }
};

std::string trimmedOf(const TextHolder& holder) { return trimmedText(holder->get_text().raw()); }

std::optional<std::string> nonEmpty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// The integer the whole trimmed text spells; nothing for anything else.
std::optional<std::int64_t> parseInteger(const std::string& text) {
  std::string_view digits = trimmed(text);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
    return std::nullopt;
  }
  return value;
}

std::string wireCurrency(const nlohmann::json& price) {
  if (price.is_number()) return Formatters::currency(price.get<double>());
  if (price.is_string()) {
    if (auto value = parseNumberText(price.get<std::string>()); value && std::isfinite(*value)) {
      return Formatters::currency(*value);
    }
  }
  return "—";
}

std::optional<std::string> wireCategoryName(const nlohmann::json& product) {
  const auto category = product.find("category");
  if (category == product.end() || !category->is_object()) return std::nullopt;
  const auto name = category->find("name");
  if (name == category->end() || !name->is_string() || name->get<std::string>().empty()) {
    return std::nullopt;
  }
  return name->get<std::string>();
}

Gtk::Label& smallNote(const std::string& text, const std::string& name = {}) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  if (!name.empty()) label->set_name(name);
  label->set_xalign(0);
  label->set_line_wrap(true);
  AppTheme::paint(*label, fmt::format("label {{ color: {}; font-size: 0.9em; }}",
                                      AppColors::textSecondary.css()));
  return *label;
}

Gtk::Button& button(const std::string& key, const std::string& label) {
  auto* b = Gtk::make_managed<Gtk::Button>(label);
  nameWidget(*b, key, label);
  return *b;
}

// An amber box with a mark and one bold line, for the warnings of the page.
Gtk::Box& amberCard(const std::string& key, const std::string& icon, const std::string& title) {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  card->set_name(key);
  AppTheme::paint(*card, fmt::format("box {{ background-color: {}; border: 1px solid {}; "
                                     "border-radius: 10px; padding: 10px 12px; }}",
                                     AppColors::warning.withOpacity(0.15).css(),
                                     AppColors::warning.css()));
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  auto* text = Gtk::make_managed<Gtk::Label>(title);
  text->set_name(key + "-title");
  text->set_xalign(0);
  text->set_line_wrap(true);
  AppTheme::paint(*text, fmt::format("label {{ color: {}; font-weight: bold; }}",
                                     AppColors::warning.css()));
  row->pack_start(*image, Gtk::PACK_SHRINK);
  row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  card->pack_start(*row, Gtk::PACK_SHRINK);
  return *card;
}

void clear(Gtk::Box& box) {
  for (Gtk::Widget* child : box.get_children()) box.remove(*child);
}

void dropStagedPhoto(const std::optional<std::string>& path) {
  if (path) spawn(deleteStagedPhoto(*path), "staged photo removal");
}

}  // namespace

std::optional<double> ProductWizard::parseMoney(const std::string& text) {
  return ProductPricingFields::parse(text);
}

std::string ProductWizard::numberText(double value) { return Formatters::trim(value); }

bool ProductWizard::readTracked(const std::string& customData) {
  const auto custom = parseBoundedJson(customData);
  if (!custom.is_object()) return false;
  const auto tracked = custom.find("is_trackable");
  return tracked != custom.end() && tracked->is_boolean() && tracked->get<bool>();
}

std::string ProductWizard::duplicateLine(const DuplicateResult& duplicate,
                                         const std::vector<Category>& categories) {
  std::string name;
  std::string price;
  std::optional<std::string> category;
  if (const auto* local = std::get_if<LocalDuplicate>(&duplicate)) {
    name = local->product.name;
    price = Formatters::currency(local->product.price);
    for (const Category& c : categories) {
      if (local->product.categoryId == c.id) category = c.name;
    }
  } else if (const auto* server = std::get_if<ServerDuplicate>(&duplicate)) {
    const nlohmann::json& p = server->product;
    const auto n = p.is_object() ? p.find("name") : p.end();
    name = (n == p.end() || n->is_null()) ? "—" : jsonValueText(*n);
    const auto pr = p.is_object() ? p.find("price") : p.end();
    price = pr == p.end() ? "—" : wireCurrency(*pr);
    if (p.is_object()) category = wireCategoryName(p);
  } else {
    return {};
  }
  std::string line = name + " · " + price;
  if (category) line += " · " + *category;
  return line;
}

ProductWizard::ProductWizard(ProviderContainer& container, std::optional<Product> product,
                             OnOpenExisting onOpenExisting, Clock& clock)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      clock_(clock),
      product_(std::move(product)),
      onOpenExisting_(std::move(onOpenExisting)),
      catalog_(container.read(catalogMgmtProvider)),
      permissions_(container.read(catalogPermissionsProvider)),
      suppliers_(container.read(supplierOptionsProvider)) {
  set_name("product-wizard");
  denied_.set_name("wizard-no-permission");
  denied_.set_line_wrap(true);
  denied_.set_justify(Gtk::JUSTIFY_CENTER);
  auto* capped = Gtk::make_managed<CappedColumn>();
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

  textListeners_.push_back(
      name_->property_text().signal_changed().connect([this] { queueSoftCheck(); }));
  textListeners_.push_back(
      sku_->property_text().signal_changed().connect([this] { queueSoftCheck(); }));
  if (product_) seedFromProduct();
  // A closed page leaves the overlay host at once, while its widgets may be freed only later.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    const bool inPage = OverlayHost::of(*this) != nullptr;
    if (inPage_ && !inPage) leave();
    inPage_ = inPage;
  });

  subscriptions_.push_back(catalog_->listen([this](const auto&) { render(); }));
  subscriptions_.push_back(permissions_->listen([this](const auto&) { render(); }));
  subscriptions_.push_back(suppliers_->listen([this](const auto&) { render(); }));
  show_all();
  render();
}

ProductWizard::~ProductWizard() {
  for (sigc::connection& c : textListeners_) c.disconnect();
  leave();
}

void ProductWizard::leave() {
  softCheckTimer_.stop();
  // A photo no save took over; one handed to a running save belongs to the product row.
  if (!state_.saving) dropStagedPhoto(std::exchange(state_.stagedPhotoPath, std::nullopt));
}

void ProductWizard::seedFromProduct() {
  const Product& p = *product_;
  barcode_->set_text(p.barcode.value_or(""));
  name_->set_text(p.name);
  alternateName_->set_text(p.alternateName.value_or(""));
  price_->set_text(numberText(p.price));
  cost_->set_text(p.costPrice ? numberText(*p.costPrice) : "");
  margin_->set_text(p.costPrice && *p.costPrice > 0 && p.price > 0
                        ? ProductPricingFields::formatMargin((p.price / *p.costPrice - 1) * 100)
                        : "");
  sku_->set_text(p.sku.value_or(""));
  position_->set_text(std::to_string(p.position));
  state_.categoryId = p.categoryId;
  state_.taxClass = p.taxClass.value_or("standard");
  state_.tracked = readTracked(p.customData);
}

ProductWizard::Rights ProductWizard::rights() const {
  const auto& s = permissions_->state();
  CatalogPermissions can;
  if (!s.isLoading && !s.hasError() && s.value) can = *s.value;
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
  const bool same = shownRights_ && shownRights_->canEdit == now.canEdit &&
                    shownRights_->formShown == now.formShown &&
                    shownCategories_ == categories() && shownSuppliers_ == suppliersNow;
  if (same) return;
  shownRights_ = now;
  shownCategories_ = categories();
  shownSuppliers_ = suppliersNow;
  setStep(state_.step);
}

void ProductWizard::setStep(int step) {
  state_.step = step;
  const Rights can = shownRights_.value_or(rights());
  content_.set_visible_child(can.formShown ? static_cast<Gtk::Widget&>(scroll_) : denied_);
  checking_ = nullptr;
  duplicateSlot_ = nullptr;
  photoSlot_ = nullptr;
  ocrSlot_ = nullptr;
  softSlot_ = nullptr;
  trackedNote_ = nullptr;
  mainButton_ = nullptr;
  pricing_ = nullptr;
  clear(column_);
  if (!can.formShown) return;

  auto* heading = Gtk::make_managed<Gtk::Label>();
  heading->set_name("wizard-heading");
  heading->set_xalign(0);
  heading->set_markup(std::string("<span size='x-large'><b>") +
                      (editing() ? "Edit Product" : "New Product") + "</b></span>");
  column_.pack_start(*heading, Gtk::PACK_SHRINK);
  column_.pack_start(smallNote(step == 0 ? "Step 1 of 2 — Identify" : "Step 2 of 2 — Details",
                               "wizard-step"),
                     Gtk::PACK_SHRINK);
  if (step == 0) {
    renderIdentify(column_, can.canEdit);
  } else {
    renderDetails(column_, can.canEdit);
  }
  column_.show_all();
  showChecking();
  showDuplicateCard();
  showPhotoArea();
  showSoftCollision();
  showSaving();
}

void ProductWizard::renderIdentify(Gtk::Box& into, bool canEdit) {
  auto* field = Gtk::make_managed<ProductBarcodeField>(
      barcode_, canEdit, "wizard-barcode", "wizard-barcode-scan",
      *container_.read(cameraScannerProvider), clock_,
      [this](const std::string& code) { acceptScannedBarcode(code); });
  field->entry().signal_activate().connect([this] { checkBarcode(); });
  into.pack_start(*field, Gtk::PACK_SHRINK);

  auto* checkingRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  checking_ = Gtk::make_managed<Gtk::Spinner>();
  checking_->set_name("wizard-checking");
  checkingRow->pack_start(*checking_, Gtk::PACK_SHRINK);
  checkingRow->pack_start(
      smallNote("Duplicates are checked against this tablet; the server is asked too when online."),
      Gtk::PACK_EXPAND_WIDGET);
  into.pack_start(*checkingRow, Gtk::PACK_SHRINK);

  Gtk::Button& skip =
      button("wizard-skip-barcode", editing() ? "No barcode — clear" : "No barcode — skip");
  skip.set_relief(Gtk::RELIEF_NONE);
  skip.set_halign(Gtk::ALIGN_START);
  skip.set_sensitive(canEdit);
  skip.signal_clicked().connect([this] { skipBarcode(); });
  into.pack_start(skip, Gtk::PACK_SHRINK);

  duplicateSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  into.pack_start(*duplicateSlot_, Gtk::PACK_SHRINK);

  auto* photoLabel = Gtk::make_managed<Gtk::Label>("Photo (optional)");
  photoLabel->set_xalign(0);
  into.pack_start(*photoLabel, Gtk::PACK_SHRINK);
  photoSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  into.pack_start(*photoSlot_, Gtk::PACK_SHRINK);
  ocrSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  into.pack_start(*ocrSlot_, Gtk::PACK_SHRINK);

  Gtk::Button& next = button("wizard-continue", "Continue");
  next.get_style_context()->add_class("suggested-action");
  next.signal_clicked().connect([this] { continueFromStep1(); });
  into.pack_start(next, Gtk::PACK_SHRINK);
}

void ProductWizard::renderDetails(Gtk::Box& into, bool canEdit) {
  Gtk::Button& back = button("wizard-back", "Back");
  back.set_image_from_icon_name("go-previous-symbolic");
  back.set_always_show_image(true);
  back.set_relief(Gtk::RELIEF_NONE);
  back.set_halign(Gtk::ALIGN_START);
  back.signal_clicked().connect([this] { setStep(0); });
  into.pack_start(back, Gtk::PACK_SHRINK);

  softSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  into.pack_start(*softSlot_, Gtk::PACK_SHRINK);

  auto section = [&into](const std::string& title, const std::string& icon, bool open,
                         std::vector<Gtk::Widget*> children) {
    into.pack_start(*Gtk::make_managed<ProductFormSection>(title, icon, open, std::move(children)),
                    Gtk::PACK_SHRINK);
  };

  section("Essentials", "document-properties-symbolic", true,
          {Gtk::make_managed<ProductLabeledField>("Name", name_, canEdit, "wizard-name"),
           Gtk::make_managed<ProductCategoryPicker>(
               categories(), state_.categoryId, canEdit,
               [this](const std::string& id) {
                 state_.categoryId = id;
                 queueSoftCheck();
               },
               "wizard-category")});

  pricing_ = Gtk::make_managed<ProductPricingFields>(
      cost_, margin_, price_, canEdit,
      ProductPricingFields::Keys{"wizard-cost", "wizard-margin", "wizard-price"});
  trackedNote_ = &smallNote("", "wizard-stock-note");
  const std::optional<double> stock = product_ ? product_->stockQuantity : std::nullopt;
  trackedNote_->set_text(stock ? "Stock on hand: " + numberText(*stock) +
                                     " (managed by stock operations)"
                               : "Stock on hand: unknown (syncs from the server)");
  section("Selling", "morvane-banknotes-symbolic", true,
          {pricing_,
           Gtk::make_managed<ProductTaxClassPicker>(
               state_.taxClass, canEdit,
               [this](const std::string& taxClass) { state_.taxClass = taxClass; },
               "wizard-tax-class"),
           Gtk::make_managed<ProductTrackedToggle>(
               state_.tracked, canEdit,
               [this](bool on) {
                 state_.tracked = on;
                 if (trackedNote_) trackedNote_->set_visible(on);
               },
               "wizard-tracked-switch"),
           trackedNote_,
           Gtk::make_managed<ProductLabeledField>("Alternate name", alternateName_, canEdit,
                                                  "wizard-alternate-name")});

  auto* identification = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  identification->set_homogeneous(true);
  identification->pack_start(
      *Gtk::make_managed<ProductLabeledField>("SKU", sku_, canEdit, "wizard-sku"));
  identification->pack_start(*Gtk::make_managed<ProductBarcodeField>(
      barcode_, canEdit, "wizard-barcode", "wizard-barcode-scan",
      *container_.read(cameraScannerProvider), clock_, nullptr));
  section("Identification", "view-list-symbolic", false, {identification});

  photoSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  section("Presentation", "image-x-generic-symbolic", false,
          {photoSlot_, Gtk::make_managed<ProductLabeledField>("Position (menu order)", position_, canEdit,
                                                  "wizard-position", Gtk::INPUT_PURPOSE_DIGITS)});
  section("Modifiers", "preferences-system-symbolic", false,
          {Gtk::make_managed<ProductModifierGroupsNote>(
              product_ ? std::optional<std::string>(product_->customData) : std::nullopt)});
  section("Supplier (optional)", "system-users-symbolic", false, {supplierFields(canEdit)});

  if (canEdit) {
    mainButton_ = &button(editing() ? "wizard-save" : "wizard-create", editing() ? "Save" : "Create");
    mainButton_->get_style_context()->add_class("suggested-action");
    mainButton_->signal_clicked().connect([this] { editing() ? saveEdit() : create(); });
    into.pack_start(*mainButton_, Gtk::PACK_SHRINK);
  }
  into.pack_start(smallNote("Saving works offline — changes sync when the tablet is online."),
                  Gtk::PACK_SHRINK);
  if (editing() && canEdit) {
    section("Availability", "dialog-information-symbolic", false, {availabilityButtons()});
  }
  pricing_->setPriceError(state_.priceError);
}

Gtk::Widget* ProductWizard::supplierFields(bool canEdit) {
  const std::vector<Entity>& list = shownSuppliers_;
  if (list.empty()) {
    return &smallNote("No suppliers yet — add them in the back office.", "wizard-no-suppliers");
  }
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  box->pack_start(smallNote("Supplier"), Gtk::PACK_SHRINK);
  auto* combo = Gtk::make_managed<Gtk::ComboBoxText>();
  nameWidget(*combo, "wizard-supplier", "Supplier");
  combo->append("", "None");
  for (const Entity& supplier : list) combo->append(supplier.id, supplier.name);
  combo->set_active_id(state_.supplierId.value_or(""));
  combo->set_sensitive(canEdit);
  combo->signal_changed().connect([this, combo, canEdit] {
    if (!canEdit) return;
    state_.supplierId = nonEmpty(combo->get_active_id().raw());
  });
  box->pack_start(*combo, Gtk::PACK_SHRINK);
  box->pack_start(*Gtk::make_managed<ProductLabeledField>("Supplier cost", supplierCost_, canEdit,
                                                          "wizard-supplier-cost",
                                                          Gtk::INPUT_PURPOSE_NUMBER),
                  Gtk::PACK_SHRINK);
  return box;
}

Gtk::Widget* ProductWizard::availabilityButtons() {
  const Product& p = *product_;
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  Gtk::Button& toggle = button("wizard-toggle-86", p.isActive ? "86 this item" : "Un-86 (available)");
  toggle.signal_clicked().connect([this] {
    act(catalog_->toggleAvailability(*product_),
        product_->isActive ? "86'd — will sync when online" : "Available again");
  });
  Gtk::Button& archive = button("wizard-archive", p.isActive ? "Archive" : "Restore");
  archive.signal_clicked().connect([this] {
    const bool archiving = product_->isActive;
    act(catalog_->setArchived(*product_, archiving),
        archiving ? "Archived — will sync when online" : "Restored — will sync when online");
  });
  box->pack_start(toggle, Gtk::PACK_SHRINK);
  box->pack_start(archive, Gtk::PACK_SHRINK);
  return box;
}

void ProductWizard::showChecking() {
  if (!checking_) return;
  checking_->set_visible(state_.checkingBarcode);
  if (state_.checkingBarcode) {
    checking_->start();
  } else {
    checking_->stop();
  }
}

void ProductWizard::showDuplicateCard() {
  if (!duplicateSlot_) return;
  clear(*duplicateSlot_);
  if (!state_.duplicate || std::holds_alternative<NoDuplicate>(*state_.duplicate)) return;
  const auto* local = std::get_if<LocalDuplicate>(&*state_.duplicate);
  Gtk::Box& card = amberCard("wizard-duplicate-card", "dialog-warning-symbolic",
                             local ? "Barcode already in use on this tablet"
                                   : "Barcode already on the server");
  auto* line = Gtk::make_managed<Gtk::Label>(duplicateLine(*state_.duplicate, categories()));
  line->set_name("wizard-duplicate-line");
  line->set_xalign(0);
  card.pack_start(*line, Gtk::PACK_SHRINK);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  if (local) {
    Gtk::Button& open = button("wizard-duplicate-open", "Open existing");
    open.signal_clicked().connect([this, id = local->product.id] {
      if (onOpenExisting_) onOpenExisting_(id);
    });
    buttons->pack_start(open, Gtk::PACK_SHRINK);
  }
  Gtk::Button& anyway = button("wizard-duplicate-continue", "Continue anyway");
  anyway.signal_clicked().connect([this] {
    state_.duplicateAcknowledged = true;
    setStep(1);
  });
  Gtk::Button& back = button("wizard-duplicate-back", "Back");
  back.signal_clicked().connect([this] {
    barcode_->set_text("");
    clearDuplicate();
    showDuplicateCard();
  });
  buttons->pack_start(anyway, Gtk::PACK_SHRINK);
  buttons->pack_start(back, Gtk::PACK_SHRINK);
  card.pack_start(*buttons, Gtk::PACK_SHRINK);
  duplicateSlot_->pack_start(card, Gtk::PACK_SHRINK);
  duplicateSlot_->show_all();
}

void ProductWizard::showSoftCollision() {
  if (!softSlot_) return;
  clear(*softSlot_);
  if (!state_.softCollision) return;
  std::string text;
  if (const auto* sku = std::get_if<SkuCollision>(&*state_.softCollision)) {
    text = "SKU " + sku->product.sku.value_or("") + " already belongs to \"" + sku->product.name +
           "\".";
  } else {
    text = "A product named \"" + std::get<NameCollision>(*state_.softCollision).product.name +
           "\" already exists in this category.";
  }
  softSlot_->pack_start(amberCard("wizard-soft-collision", "dialog-information-symbolic", text),
                        Gtk::PACK_SHRINK);
  softSlot_->show_all();
}

void ProductWizard::showSaving() {
  if (trackedNote_) trackedNote_->set_visible(state_.tracked);
  if (!mainButton_) return;
  mainButton_->set_sensitive(!state_.saving);
  if (state_.saving) {
    auto* ring = Gtk::make_managed<Gtk::Spinner>();
    ring->start();
    mainButton_->remove();
    mainButton_->add(*ring);
    ring->show();
  } else {
    mainButton_->set_label(editing() ? "Save" : "Create");
  }
}

void ProductWizard::clearDuplicate() {
  state_.duplicate.reset();
  state_.lastLookedUpBarcode.reset();
  state_.duplicateAcknowledged = false;
  state_.continueAfterLookup = false;
}

void ProductWizard::stagePhoto(std::string path) {
  if (state_.stagedPhotoPath != path) dropStagedPhoto(state_.stagedPhotoPath);
  state_.stagedPhotoPath = std::move(path);
}

bool ProductWizard::acceptScannedBarcode(const std::string& code) {
  const std::string scanned = trimmedText(code);
  if (scanned.empty() || state_.saving) return true;
  barcode_->set_text(scanned);
  checkBarcode();
  return true;
}

void ProductWizard::checkBarcode() {
  const std::string barcode = trimmedOf(barcode_);
  if (barcode.empty()) {
    clearDuplicate();
    showDuplicateCard();
    return;
  }
  if (state_.checkingBarcode) return;  // the running lookup's answer stands
  state_.checkingBarcode = true;
  showChecking();
  auto dedupe = container_.read(catalogDedupeServiceProvider);
  std::optional<std::string> editingId;
  if (product_) editingId = product_->id;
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
  if (!guard.alive()) co_return;
  ProductWizardState& s = self->state_;
  s.checkingBarcode = false;
  self->showChecking();
  if (!result) {
    // Nothing judged this barcode: a "Continue" waiting for it stays on the step.
    s.continueAfterLookup = false;
    showToast(*self, "Could not check the barcode: " + failure, ToastKind::error);
    co_return;
  }
  s.duplicate = std::move(result);
  s.lastLookedUpBarcode = barcode;
  s.duplicateAcknowledged = false;
  self->showDuplicateCard();
  if (s.continueAfterLookup) {
    s.continueAfterLookup = false;
    self->continueFromStep1();
  }
}

void ProductWizard::continueFromStep1() {
  const std::string barcode = trimmedOf(barcode_);
  if (!barcode.empty()) {
    if (state_.checkingBarcode || barcode != state_.lastLookedUpBarcode || !state_.duplicate) {
      // Judged once a lookup of this very text has answered, never on an older result.
      state_.continueAfterLookup = true;
      checkBarcode();
      return;
    }
    const bool duplicate = !std::holds_alternative<NoDuplicate>(*state_.duplicate);
    if (duplicate && !state_.duplicateAcknowledged) return;  // the card tells why
  }
  setStep(1);
}

void ProductWizard::skipBarcode() {
  barcode_->set_text("");
  clearDuplicate();
  setStep(1);
}

void ProductWizard::queueSoftCheck() {
  softCheckTimer_ = Timer::once(clock_, Clock::Duration(kSoftCheckDelayMs), [this] {
    runSoftCheck();
  });
}

void ProductWizard::runSoftCheck() {
  const std::string name = trimmedOf(name_);
  const std::string sku = trimmedOf(sku_);
  if (name.empty() && sku.empty()) {
    state_.softCollision.reset();
    showSoftCollision();
    return;
  }
  auto dedupe = container_.read(catalogDedupeServiceProvider);
  std::optional<std::string> editingId;
  if (product_) editingId = product_->id;
  spawn(runSoftCheckTask(
            this, guard_,
            dedupe->checkSoftCollision(state_.categoryId, editingId, name, nonEmpty(sku))),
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
  self->state_.softCollision = std::move(collision);
  self->showSoftCollision();
}

bool ProductWizard::validForSave() {
  if (trimmedOf(name_).empty()) {
    showToast(*this, "A name is required");
    return false;
  }
  // A price that is not one would put the product on sale free or below nothing at once; the
  // server's later refusal would not undo the local row. An empty price stays allowed.
  const std::string price = trimmedOf(price_);
  const std::optional<double> parsed = parseMoney(price);
  state_.priceError = !price.empty() && (!parsed || *parsed < 0) ? kPriceRefused : "";
  if (pricing_) pricing_->setPriceError(state_.priceError);
  if (!state_.priceError.empty()) return false;
  return supplierChoiceValid();
}

bool ProductWizard::supplierChoiceValid() {
  if (!state_.supplierId) return true;
  const std::optional<double> cost = parseMoney(supplierCost_->get_text());
  if (cost && *cost >= 0) return true;
  showToast(*this, "A supplier cost is required when a supplier is chosen");
  return false;
}

nlohmann::ordered_json ProductWizard::changedFields() const {
  const Product& p = *product_;
  nlohmann::ordered_json changes = nlohmann::ordered_json::object();
  auto optionalText = [](const std::optional<std::string>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
  };
  const std::string name = trimmedOf(name_);
  if (name != p.name) changes["name"] = name;
  const auto alternate = nonEmpty(trimmedOf(alternateName_));
  if (alternate != p.alternateName) changes["alternate_name"] = optionalText(alternate);
  if (state_.categoryId != p.categoryId) changes["category_id"] = optionalText(state_.categoryId);
  const double price = parseMoney(price_->get_text()).value_or(p.price);
  if (price != p.price) changes["price"] = price;
  const std::optional<double> cost = parseMoney(cost_->get_text());
  if (cost != p.costPrice) {
    changes["cost_price"] = cost ? nlohmann::ordered_json(*cost) : nlohmann::ordered_json(nullptr);
  }
  if (std::optional<std::string>(state_.taxClass) != p.taxClass) {
    changes["tax_class"] = state_.taxClass;
  }
  const auto barcode = nonEmpty(trimmedOf(barcode_));
  if (barcode != p.barcode) changes["barcode"] = optionalText(barcode);
  const auto sku = nonEmpty(trimmedOf(sku_));
  if (sku != p.sku) changes["sku"] = optionalText(sku);
  const std::int64_t position = parseInteger(position_->get_text()).value_or(p.position);
  if (position != p.position) changes["position"] = position;
  if (state_.tracked != readTracked(p.customData)) changes["is_trackable"] = state_.tracked;
  return changes;
}

void ProductWizard::create() {
  if (state_.saving || !validForSave()) return;
  CatalogMgmtNotifier::NewProduct p;
  p.name = trimmedOf(name_);
  p.alternateName = nonEmpty(trimmedOf(alternateName_));
  p.barcode = nonEmpty(trimmedOf(barcode_));
  p.businessId = container_.read(authProvider)->state().businessId.value_or("");
  p.categoryId = state_.categoryId;
  p.costPrice = parseMoney(cost_->get_text());
  p.price = parseMoney(price_->get_text()).value_or(0);
  p.localImagePath = state_.stagedPhotoPath;
  p.position = parseInteger(position_->get_text()).value_or(0);
  p.sku = nonEmpty(trimmedOf(sku_));
  p.taxClass = state_.taxClass;
  p.trackable = state_.tracked;
  state_.saving = true;
  showSaving();
  spawn(runCreate(this, guard_, catalog_, catalog_->createProduct(std::move(p)), state_.supplierId,
                  parseMoney(supplierCost_->get_text()).value_or(-1)),
        "wizard create");
}

Task<void> ProductWizard::runCreate(ProductWizard* self, AliveGuard guard,
                                    std::shared_ptr<CatalogMgmtNotifier> catalog,
                                    Task<std::string> create, std::optional<std::string> supplierId,
                                    double supplierCost) {
  bool ok = false;
  try {
    const std::string id = co_await std::move(create);
    if (supplierId && supplierCost >= 0) {
      auto link = catalog->queueSupplierPriceList(id, *supplierId, supplierCost);
      co_await std::move(link);
    }
    ok = true;
  } catch (...) {
    logf("CATALOG", "product create failed: {}", errorText(std::current_exception()));
  }
  if (!guard.alive()) co_return;
  self->state_.saving = false;
  self->showSaving();
  if (!ok) {
    showToast(*self, "Could not create product", ToastKind::error);
    co_return;
  }
  self->state_.stagedPhotoPath.reset();  // the product row holds the file now
  self->finish("Product created — will sync when online");
}

void ProductWizard::saveEdit() {
  if (state_.saving || !validForSave()) return;
  state_.saving = true;
  showSaving();
  std::optional<std::string> photo = std::exchange(state_.stagedPhotoPath, std::nullopt);
  spawn(runSave(this, guard_, catalog_, *product_, std::move(photo), changedFields(),
                state_.supplierId, parseMoney(supplierCost_->get_text()).value_or(-1)),
        "wizard save");
}

Task<void> ProductWizard::runSave(ProductWizard* self, AliveGuard guard,
                                  std::shared_ptr<CatalogMgmtNotifier> catalog, Product product,
                                  std::optional<std::string> stagedPhoto,
                                  nlohmann::ordered_json changes,
                                  std::optional<std::string> supplierId, double supplierCost) {
  bool ok = false;
  try {
    if (stagedPhoto) {
      auto stage = catalog->stageProductImage(product, *stagedPhoto);
      co_await std::move(stage);
    }
    if (!changes.empty()) {
      auto save = catalog->saveProduct(changes, product);
      co_await std::move(save);
    }
    if (supplierId && supplierCost >= 0) {
      auto link = catalog->queueSupplierPriceList(product.id, *supplierId, supplierCost);
      co_await std::move(link);
    }
    ok = true;
  } catch (...) {
    logf("CATALOG", "product save failed: {}", errorText(std::current_exception()));
  }
  if (!guard.alive()) co_return;
  self->state_.saving = false;
  self->showSaving();
  if (!ok) {
    showToast(*self, "Could not save product", ToastKind::error);
    co_return;
  }
  const bool nothing = changes.empty() && !supplierId && !stagedPhoto;
  self->finish(nothing ? "Nothing to change" : "Saved — will sync when online");
}

void ProductWizard::act(Task<void> action, std::string message) {
  spawn(runAction(this, guard_, catalog_, std::move(action), std::move(message)), "wizard action");
}

Task<void> ProductWizard::runAction(ProductWizard* self, AliveGuard guard,
                                    std::shared_ptr<CatalogMgmtNotifier> catalog,
                                    Task<void> action, std::string message) {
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

void ProductWizard::finish(const std::string& message) {
  showToast(*this, message, ToastKind::success);
  closeModal(*this, std::nullopt);
}

}  // namespace morvane
