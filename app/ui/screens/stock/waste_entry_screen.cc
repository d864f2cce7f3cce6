/*
 * Takes a write-off of stock, for an ingredient picked from the list or a product found by a scan,
 * and hands it to the services that queue it for the sync. The entry being typed lives in the
 * fields, and rebuild() draws the body anew from them when the synced rows, a scan, a photo or a
 * save changes something. Picking an ingredient clears the product and a scanned product clears
 * the ingredient, so record() can choose its path by looking at product_ alone. saving_ marks an
 * entry under way and holds off a second record and a change of product by scan. The coroutines
 * copy guard_ before they wait, because the screen can be destroyed meanwhile.
 */
#include "app/ui/screens/stock/waste_entry_screen.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/core/log.h"
#include "app/providers/auth/auth_provider.h"
#include "app/providers/auth/device_registration_provider.h"
#include "app/providers/platform/clock_provider.h"
#include "app/providers/platform/platform_providers.h"
#include "app/providers/scanning/scanning_providers.h"
#include "app/providers/stock/material_providers.h"
#include "app/providers/stock/stock_module_providers.h"
#include "app/services/catalog/catalog_api_service.h"
#include "app/services/catalog/product_photo_capture.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/wrapped_label.h"
#include "app/ui/widgets/scanning/barcode_scanner_overlay.h"
#include "app/ui/widgets/scanning/scanner_input_listener.h"
#include "app/utils/input_bounds.h"
#include "app/utils/number_text.h"
#include "app/utils/text.h"
#include "app/utils/unit_converter.h"

namespace morvane {
namespace {

// Marks a photo reference as a path on this tablet. recordProduct() passes a reference on only in
// the uploaded state, so one with this prefix stays out of the queued entry.
constexpr const char* kLocalPhoto = "local:";
constexpr std::chrono::milliseconds kSelectedToast{1000};
}  // namespace

std::vector<std::string> WasteEntryScreen::unitOptions(const Ingredient& ingredient,
                                                       const std::string& selected) {
  // The ingredient's own dimension name is tried first; when it names no known dimension, the base
  // unit's dimension is used.
  std::optional<UnitDimension> dimension = unitDimensionFromName(ingredient.dimension);
  if (!dimension) dimension = UnitConverter::dimensionOf(ingredient.baseUnit);
  std::vector<std::string> units;
  for (const auto& unit : UnitConverter::unitsForDimension(dimension)) {
    // Sharing a dimension is not enough: a unit that does not convert to the base unit is left
    // out.
    if (UnitConverter::areCompatible(unit, ingredient.baseUnit)) units.push_back(unit);
  }
  std::sort(units.begin(), units.end());
  // Runs after the sort so that the inserted unit keeps the first place. With "g" and "kg" offered
  // and "tray" selected, the list becomes "tray", "g", "kg"; with "kg" selected it stays as
  // sorted.
  if (std::find(units.begin(), units.end(), selected) == units.end()) {
    units.insert(units.begin(), selected);
  }
  return units;
}

std::optional<double> WasteEntryScreen::positiveQuantity(const std::string& text) {
  const std::optional<double> value = readTypedField(text).orDefault(0);
  // Written as a negated "greater than" so that NaN is refused too: a comparison with NaN is
  // false, which a plain "<= 0" test would let through.
  if (!value || !(*value > 0)) return std::nullopt;
  return value;
}

// Converts the quantity to the base of its dimension and compares there, so one ceiling serves the
// units of that dimension. At 1,000 grams to the kilogram, 1,000 kg gives 1e6 and is accepted,
// while 1,001 kg gives 1,001,000 and returns the refusal text.
std::optional<std::string> WasteEntryScreen::pastCeiling(const std::string& unit, double quantity) {
  struct Ceiling {
    double base;  // in grams, millilitres or pieces
    const char* text;
  };
  constexpr Ceiling kMass{1e6, "1,000 kg"};
  constexpr Ceiling kVolume{1e6, "1,000 l"};
  constexpr Ceiling kCount{1e5, "100,000 pieces"};
  // Starting from the count ceiling covers a unit the converter cannot resolve: its quantity is
  // compared as typed, without a factor.
  Ceiling ceiling = kCount;
  double base = quantity;
  if (const auto unitDefinition = UnitConverter::resolve(unit)) {
    base = quantity * unitDefinition->factor;
    if (unitDefinition->dimension == UnitDimension::mass) ceiling = kMass;
    if (unitDefinition->dimension == UnitDimension::volume) ceiling = kVolume;
  }
  if (base <= ceiling.base) return std::nullopt;
  return fmt::format("More than {} cannot be written off in one entry — check the quantity.",
                     ceiling.text);
}

// Exactly kMaxPieces is still accepted. The text takes its number from the same constant as the
// check, so the two cannot drift apart.
std::optional<std::string> WasteEntryScreen::productPastCeiling(double pieces) {
  if (pieces <= static_cast<double>(kMaxPieces)) return std::nullopt;
  return fmt::format("More than {} pieces cannot be written off in one entry — check the quantity.",
                     boundsNumberText(static_cast<double>(kMaxPieces)));
}

WasteEntryScreen::WasteEntryScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      topBar_("Waste", [this] { context_.router.pop(); }),
      scanBar_([this] { spawn(openCamera(), "waste camera"); }),
      panes_([this] { rebuildList(); },
             [this](const Ingredient& ingredient) { selectIngredient(ingredient); }) {
  set_name("waste-entry-screen");
  get_style_context()->add_class("screen");
  topBar_.pack_end(scanBar_, Gtk::PACK_SHRINK);
  pack_start(topBar_, Gtk::PACK_SHRINK);
  body_.set_margin_start(16);
  body_.set_margin_end(16);
  body_.set_margin_top(12);
  body_.set_margin_bottom(12);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);

  ProviderContainer& container = context_.container;
  module_ = container.read(stockModuleProvider);
  materials_ = container.read(materialServiceProvider);
  ingredients_ = container.read(ingredientsStreamProvider);
  stock_ = container.read(effectiveStockProvider);
  pendingWaste_ = container.read(pendingWasteCountProvider);
  // Fresh ingredient rows or stock amounts redraw the whole body, while the waiting count touches
  // nothing but the scan bar, so a finished sync of waste does not disturb the form.
  subscriptions_.push_back(ingredients_->listen([this](const auto&) { rebuild(); }));
  subscriptions_.push_back(stock_->listen([this](const auto&) { rebuild(); }));
  subscriptions_.push_back(pendingWaste_->listen([this](const auto&) { updateQueued(); }));
  scanner_ = std::make_unique<ScannerInputListener>(
      *this, [this](const std::string& code) { handleScan(code); }, *container.read(clockProvider));
  show_all_children();
  // Draws the state the providers hold already, so that the first picture does not depend on a
  // change arriving.
  updateQueued();
  rebuild();
}

// Clears recordedShown_ because a new message replaces the success of a record. The record methods
// therefore set that flag after calling this, not before. The count goes up even when the text
// repeats, which tells two equal messages in a row apart.
void WasteEntryScreen::message(const std::string& text, ToastKind kind) {
  lastMessage_ = text;
  ++messageCount_;
  recordedShown_ = false;
  showToast(*this, text, kind);
}

// Needs three things at once: the last message was a record's success, the quantity is still
// blank, and the host's toast is up with that very text. Typing a quantity, or a toast from
// elsewhere, makes the next press an ordinary one.
bool WasteEntryScreen::recordStillShown() {
  if (!recordedShown_ || !trimmedText(quantityText_).empty()) return false;
  OverlayHost* host = OverlayHost::of(*this);
  return host != nullptr && host->toastShown() && host->toastText().raw() == lastMessage_;
}

void WasteEntryScreen::updateQueued() { scanBar_.setQueued(pendingWaste_->state()); }

// Returns a sorted copy, and an empty one while no value has loaded, so rebuild() checks the
// stream's state first to tell "loading" from "no ingredients". Names compare by their bytes:
// "Zucchini" comes before "apple".
std::vector<Ingredient> WasteEntryScreen::activeIngredients() const {
  std::vector<Ingredient> active;
  for (const auto& ingredient : ingredients_->state().value.value_or(std::vector<Ingredient>{})) {
    if (ingredient.active) active.push_back(ingredient);
  }
  std::sort(active.begin(), active.end(),
            [](const Ingredient& a, const Ingredient& b) { return a.name < b.name; });
  return active;
}

// The derived amount wins whenever the map has an entry for the ingredient, even one of 0; the
// row's currentStock serves for ingredients the map does not hold.
double WasteEntryScreen::onHand(const Ingredient& ingredient) const {
  const auto& amounts = stock_->state();
  auto it = amounts.find(ingredient.id);
  return it == amounts.end() ? ingredient.currentStock : it->second;
}

// A selected product takes the whole body, whatever the state of the ingredients. Otherwise the
// error page appears just when there is no list at all: an error that comes after a loaded list
// leaves that list in use.
void WasteEntryScreen::rebuild() {
  removeChildrenLater(body_);
  if (product_) {
    buildProductForm();
  } else {
    const auto& state = ingredients_->state();
    if (!state.hasValue() && state.hasError()) {
      body_.pack_start(*wasteLoadFailed(state.errorText()), Gtk::PACK_SHRINK);
    } else if (!state.hasValue()) {
      body_.pack_start(*wasteLoading(), Gtk::PACK_EXPAND_WIDGET);
    } else if (activeIngredients().empty()) {
      body_.pack_start(*wasteNoIngredients(kNoIngredients), Gtk::PACK_SHRINK);
    } else {
      // Only the ingredient row is refreshed. unit_ keeps the operator's choice, and unitOptions()
      // puts it first if it no longer converts to the base unit.
      if (ingredient_) {
        // Follow the row as the sync changes it; a row that left the list stays as chosen.
        for (const auto& row : activeIngredients()) {
          if (row.id == ingredient_->id) ingredient_ = row;
        }
      }
      // panes_ is a member packed again on each such rebuild, and GTK takes a widget only when it
      // has no parent, so the old children have to be removed from body_ first.
      body_.pack_start(panes_, Gtk::PACK_EXPAND_WIDGET);
      rebuildList();
      removeChildrenLater(panes_.form());
      buildIngredientForm(panes_.form());
    }
  }
  body_.show_all();
}

// Redraws the rows without the form beside them, so panes_ can ask for it through its first
// callback while an entry is being typed.
void WasteEntryScreen::rebuildList() {
  std::vector<WasteIngredientList::Row> rows;
  for (const auto& ingredient : activeIngredients()) {
    rows.push_back({.ingredient = ingredient,
                    .onHand = onHand(ingredient),
                    .selected = ingredient_ && ingredient_->id == ingredient.id});
  }
  panes_.list().render(rows);
}

void WasteEntryScreen::selectIngredient(const Ingredient& ingredient) {
  ingredient_ = ingredient;
  // Trimmed and lower-cased to match the converter's unit names: " KG" becomes "kg".
  unit_ = lowerCased(trimmedText(ingredient.unit));
  product_.reset();
  recordedShown_ = false;  // another entry begins
  rebuild();
}

// Choosing a reason stores it without a rebuild. The record methods clear the quantity and the
// notes but not reason_, so the next entry starts with the reason of the last one.
Gtk::Widget& WasteEntryScreen::reasonChoice() {
  return *Gtk::make_managed<WasteReasonChoice>(kReasons, reason_,
                                               [this](const std::string& r) { reason_ = r; });
}

Gtk::Widget& WasteEntryScreen::notesField() {
  return *wasteField("waste-notes", "Notes (optional)", notesText_);
}

Gtk::Button& WasteEntryScreen::recordButton() {
  // A photo still on its way would leave the entry without it.
  return *Gtk::make_managed<WasteRecordButton>(saving_,
                                               !saving_ && photoState_ != PhotoState::uploading,
                                               [this] { spawn(record(), "record waste"); });
}

void WasteEntryScreen::buildIngredientForm(Gtk::Box& pane) {
  if (!ingredient_) {
    pane.pack_start(
        *wrappedLabel("Select an ingredient to record waste against.", "waste-no-selection"),
        Gtk::PACK_SHRINK);
    return;
  }
  const Ingredient& ingredient = *ingredient_;
  const std::string selected = unit_.value_or("");
  auto* unit =
      Gtk::make_managed<WasteUnitChoice>(ingredient.id, unitOptions(ingredient, selected), selected,
                                         [this](const std::string& u) { unit_ = u; });
  pane.pack_start(*Gtk::make_managed<WasteIngredientForm>(
                      ingredient, onHand(ingredient), quantityText_, *unit,
                      WasteEntryFields{reasonChoice(), notesField(), recordButton()}),
                  Gtk::PACK_SHRINK);
}

void WasteEntryScreen::buildProductForm() {
  // The note follows photoState_, but "attached" follows photoFile_, which is set before the
  // upload starts, so a photo shows as attached while it is still on its way.
  const char* photoNote = kPhotoNone;
  if (photoState_ == PhotoState::uploading) photoNote = kPhotoUploading;
  if (photoState_ == PhotoState::uploaded) photoNote = kPhotoUploaded;
  if (photoState_ == PhotoState::local) photoNote = kPhotoLocal;
  WasteProductForm::Photo photo{.attached = photoFile_.has_value(),
                                .note = photoNote,
                                .warning = photoState_ == PhotoState::local,
                                .onTake = [this] { spawn(takePhoto(), "waste photo"); }};
  body_.pack_start(
      *Gtk::make_managed<WasteProductForm>(
          product_->name, [this] { dropProduct(); }, quantityText_,
          WasteEntryFields{reasonChoice(), notesField(), recordButton()}, std::move(photo)),
      Gtk::PACK_SHRINK);
}

// Clearing photoFile_ also cancels the claim of an upload still running: takePhoto() compares it
// with its own path afterwards and discards the result. Quantity and notes are kept.
void WasteEntryScreen::dropProduct() {
  product_.reset();
  photoFile_.reset();
  photoReference_.reset();
  photoState_ = PhotoState::none;
  rebuild();
}

void WasteEntryScreen::handleScan(const std::string& code) { spawn(scan(code), "waste scan"); }

Task<void> WasteEntryScreen::scan(std::string code) {
  // The guard and the module are held by the coroutine itself, as the screen can go away during
  // the lookup; members are off limits afterwards until alive() has answered.
  const AliveGuard alive = guard_;
  auto module = module_;
  const auto product = co_await module->productForScan(code);
  if (!alive.alive()) co_return;
  if (!product) {
    message("No product matches that scan (" + code + ")", ToastKind::warning);
    co_return;
  }
  if (saving_) co_return;  // the entry under way keeps its product
  // Scanning the same product again keeps its photo and the photo's state.
  if (!product_ || product_->id != product->id) {
    // Another product: a photo taken for the previous one is not this one's.
    photoFile_.reset();
    photoReference_.reset();
    photoState_ = PhotoState::none;
  }
  product_ = *product;
  ingredient_.reset();
  unit_.reset();
  // Does by hand what message() does, because message() has no way to pass the shorter display
  // time.
  lastMessage_ = "Selected: " + product->name;
  ++messageCount_;
  recordedShown_ = false;
  showToast(*this, lastMessage_, ToastKind::success, kSelectedToast);
  rebuild();
}

Task<void> WasteEntryScreen::openCamera() {
  const AliveGuard alive = guard_;
  auto factory = context_.container.read(cameraScannerProvider);
  const auto code = co_await BarcodeScannerOverlay::scanOnce(
      *this, factory->create(), *context_.container.read(clockProvider));
  // A camera code takes the same path as a wedge scan. A page closed without a code changes
  // nothing.
  if (alive.alive() && code) handleScan(*code);
}

Task<void> WasteEntryScreen::record() {
  // Whoever reaches the screen (the stock hub or the Settings tile) may record: the server
  // decides on the entry when it arrives.
  if (saving_) co_return;
  // A press on the form a record has just emptied is that record's press again (a second tap,
  // or one because the first seemed not to take): its success stays on screen, not replaced by
  // a refusal that would read as its failure and have the waste typed in twice.
  if (recordStillShown()) co_return;
  if (product_) {
    co_await recordProduct();
  } else {
    co_await recordIngredient();
  }
}

Task<void> WasteEntryScreen::recordIngredient() {
  if (!ingredient_ || !unit_) {
    message(kPickIngredient, ToastKind::warning);
    co_return;
  }
  // The checks run before saving_ is set, so a refusal leaves the form as typed and the button
  // usable.
  const auto quantity = positiveQuantity(quantityText_);
  if (!quantity) {
    message(kBadQuantity, ToastKind::warning);
    co_return;
  }
  if (const auto tooMuch = pastCeiling(*unit_, *quantity)) {
    message(*tooMuch, ToastKind::warning);
    co_return;
  }
  const AliveGuard alive = guard_;
  auto materials = materials_;
  // Copies, because another ingredient or unit can be picked while the entry is being stored; the
  // success text must name what was recorded.
  const Ingredient ingredient = *ingredient_;
  const std::string unit = *unit_;
  const std::string notes = trimmedText(notesText_);
  // Set before the first wait, so a second press finds it and returns; the rebuild then draws the
  // button in its saving state.
  saving_ = true;
  rebuild();
  std::optional<std::string> failure;
  try {
    WasteEntry entry{
        .ingredientId = ingredient.id,
        .quantity = *quantity,
        .unit = unit,
        .reason = reason_,
        .notes = notes.empty() ? std::nullopt : std::optional<std::string>(notes),
        .userId = context_.container.read(authProvider)->state().userId,
    };
    auto record = materials->recordWaste(std::move(entry));
    co_await std::move(record);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!alive.alive()) co_return;
  saving_ = false;
  // After a failure the quantity and the notes stay, ready for another press. After a success they
  // are emptied but the ingredient and unit remain chosen for a further entry.
  if (failure) {
    message("Could not record waste: " + *failure, ToastKind::error);
  } else {
    quantityText_.clear();
    notesText_.clear();
    message("Recorded " + UnitConverter::formatWithUnit(unit, *quantity) + " of " +
                ingredient.name + ". Queued for sync.",
            ToastKind::success);
    recordedShown_ = true;
  }
  rebuild();
}

// Expects product_ to be set, which record() has checked.
Task<void> WasteEntryScreen::recordProduct() {
  const auto quantity = positiveQuantity(quantityText_);
  if (!quantity) {
    message(kBadQuantity, ToastKind::warning);
    co_return;
  }
  if (const auto tooMuch = productPastCeiling(*quantity)) {
    message(*tooMuch, ToastKind::warning);
    co_return;
  }
  const AliveGuard alive = guard_;
  auto module = module_;
  const Product product = *product_;
  const std::string notes = trimmedText(notesText_);
  // Only a photo the server holds travels; a local path means nothing off this tablet.
  std::optional<std::string> photoBlobId;
  if (photoState_ == PhotoState::uploaded) photoBlobId = photoReference_;
  saving_ = true;
  rebuild();
  std::optional<std::string> failure;
  try {
    const auto registration = co_await readDeviceRegistration(context_.container);
    // A tablet without a registration sends no location. The reason goes out in lower case here,
    // "Damaged" as "damaged", whereas the ingredient path sends it as shown.
    co_await module->recordProductWaste(
        registration ? registration->locationId : std::nullopt,
        notes.empty() ? std::nullopt : std::optional<std::string>(notes), product.id,
        lowerCased(reason_), context_.container.read(authProvider)->state().userId, *quantity,
        photoBlobId);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!alive.alive()) co_return;
  saving_ = false;
  if (failure) {
    message("Could not record waste: " + *failure, ToastKind::error);
  } else {
    quantityText_.clear();
    notesText_.clear();
    // Unlike an ingredient, a recorded product is let go together with its photo, so the body
    // returns to the ingredient panes.
    product_.reset();
    photoFile_.reset();
    photoReference_.reset();
    photoState_ = PhotoState::none;
    message("Recorded " + realText(*quantity) + " of " + product.name + ". Queued for sync.",
            ToastKind::success);
    recordedShown_ = true;
  }
  rebuild();
}

Task<void> WasteEntryScreen::takePhoto() {
  // One photo per entry: once a reference exists, be it a signed id or a local path, a further
  // press does nothing until the product is dropped, changed or recorded.
  if (photoReference_ || photoState_ == PhotoState::uploading || !product_) co_return;
  const AliveGuard alive = guard_;
  auto picker = context_.container.read(imagePickerProvider);
  const ImagePickRequest request{.source = ImageSource::camera, .quality = 70, .maxWidth = {}};
  auto pick = picker->pick(request);
  const ImagePickResult picked = co_await std::move(pick);
  if (!alive.alive()) co_return;
  if (picked.kind == ImagePickResult::Kind::unavailable) {
    message(picked.message, ToastKind::warning);
    co_return;
  }
  // A picker closed without a picture ends quietly. The product is looked at again because it can
  // be dropped while the camera is open.
  if (picked.kind != ImagePickResult::Kind::picked || !product_) co_return;
  // Kept like a product photo, in a private folder of this terminal: the evidence must outlive
  // a failed upload and a restart.
  std::string path;
  try {
    auto staging = stagePickedPhoto(context_.container.read(documentsDirProvider), picked.path,
                                    kStagedWastePhotoFolder, "waste_");
    path = co_await std::move(staging);
  } catch (const std::exception& e) {
    logf("STOCK", "waste photo not kept: {}", e.what());
  }
  if (!alive.alive()) co_return;
  if (path.empty()) {
    message("The photo could not be kept on this tablet.", ToastKind::warning);
    co_return;
  }
  if (!product_) co_return;
  // The path doubles as the mark of this upload: dropping the product or scanning another one
  // clears it, and the comparison after the upload then fails.
  photoFile_ = path;
  photoState_ = PhotoState::uploading;
  rebuild();
  CatalogApiService uploads{ApiClient()};
  std::optional<std::string> signedId;
  try {
    signedId = co_await uploads.uploadImageBlob(path);
  } catch (const std::exception& e) {
    logf("STOCK", "waste photo stays on this tablet: {}", e.what());
  }
  if (!alive.alive()) co_return;
  // The product was dropped or changed meanwhile: this photo belongs to no entry.
  if (photoFile_ != path) co_return;
  // With an id the photo is uploaded and the id is the reference. Without one, "/p/waste_1.jpg"
  // becomes "local:/p/waste_1.jpg" in the state local, and the entry is queued without a photo.
  photoReference_ = signedId ? *signedId : kLocalPhoto + path;
  photoState_ = signedId ? PhotoState::uploaded : PhotoState::local;
  rebuild();
  // The server holds it now: the tablet's copy has served its purpose.
  if (signedId) {
    // Reached with a signed id alone; the file of a failed upload is left in place, being the one
    // copy.
    auto removing = deleteStagedPhoto(path);
    co_await std::move(removing);
  }
}

}  // namespace morvane
