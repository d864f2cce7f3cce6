// The product page's photo and the suggestions read from its label: capture, retake, remove,
// reading the label within its time limit, and taking the suggestions over.
#include "app/ui/screens/catalog/product_wizard.h"

#include "app/core/deadline.h"
#include "app/core/error_text.h"
#include "app/core/log.h"
#include "app/providers/catalog/label_ocr_providers.h"
#include "app/providers/platform/platform_providers.h"
#include "app/services/catalog/label_field_parser.h"
#include "app/services/catalog/product_photo_capture.h"
#include "app/ui/widgets/catalog/label_suggestions_card.h"
#include "app/ui/widgets/catalog/product_photo_area.h"
#include "app/ui/widgets/catalog/product_photo_capture_sheet.h"
#include "app/ui/widgets/catalog/product_wizard_steps.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/utils/text.h"

namespace morvane {

namespace {
// A field holding only spaces counts as blank too, so useAllSuggestions may fill it.
bool blank(const TextHolder& holder) { return trimmedText(holder->get_text().raw()).empty(); }
}  // namespace

// Builds a new area from the current state on each call. Nothing here updates an area already on
// screen, so showPhotoArea has to run again after a change to the state read here.
Gtk::Widget* ProductWizard::photoArea(bool canEdit) {
  PhotoAreaModel model;
  model.canEdit = canEdit;
  model.capturing = state_.capturingPhoto;
  model.hasCamera = container_.read(imagePickerProvider)->hasCamera();
  // The first picture found wins: the photo staged on this page, then the product's local file,
  // then its image URL. A product with both a local file and a URL therefore shows the file. An
  // empty path or URL counts as none, and with no picture at all the form keeps the model's
  // default.
  if (state_.stagedPhotoPath) {
    model.form = PhotoAreaForm::staged;
    model.imagePath = *state_.stagedPhotoPath;
  } else if (product() && product()->localImagePath && !product()->localImagePath->empty()) {
    model.form = PhotoAreaForm::local;
    model.imagePath = *product()->localImagePath;
  } else if (product() && product()->imageUrl && !product()->imageUrl->empty()) {
    model.form = PhotoAreaForm::remote;
  }
  PhotoAreaActions actions;
  actions.takePhoto = [this] { capture(ImageSource::camera); };
  actions.fromGallery = [this] { capture(ImageSource::gallery); };
  actions.retake = [this] { retakePhoto(); };
  actions.remove = [this] { removePhoto(); };
  return Gtk::make_managed<ProductPhotoArea>(std::move(model), std::move(actions));
}

// Replaces the photo area on the step that is built, identify_ before details_, and then the
// label's progress row or suggestions card, for which only identify_ has a slot. With neither step
// built it changes nothing, so the coroutines may call it after a wait without asking which step
// is up.
void ProductWizard::showPhotoArea() {
  const bool canEdit = shownRights_.value_or(rights()).canEdit;
  Gtk::Box* photoSlot = identify_ ? &identify_->photoSlot()
                        : details_ ? &details_->photoSlot()
                                   : nullptr;
  if (photoSlot) {
    // This can run inside a click on the area being replaced, as when removePhoto calls it.
    // Destroying the old widgets on the spot would pull them from under their own handler.
    removeChildrenLater(*photoSlot);
    Gtk::Widget* area = photoArea(canEdit);
    photoSlot->pack_start(*area, Gtk::PACK_SHRINK);
    area->show();
  }
  if (!identify_) return;
  Gtk::Box& ocrSlot = identify_->ocrSlot();
  removeChildrenLater(ocrSlot);
  if (state_.readingLabel) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_name("wizard-ocr-analyzing");
    auto* ring = Gtk::make_managed<Gtk::Spinner>();
    ring->start();
    row->pack_start(*ring, Gtk::PACK_SHRINK);
    row->pack_start(*Gtk::make_managed<Gtk::Label>("Reading label…"), Gtk::PACK_SHRINK);
    ocrSlot.pack_start(*row, Gtk::PACK_SHRINK);
  } else if (state_.labelSuggestions) {
    LabelSuggestionActions actions;
    actions.useName = [this] { useSuggestionName(); };
    actions.usePrice = [this] { useSuggestionPrice(); };
    actions.useBarcode = [this] { useSuggestionBarcode(); };
    actions.useAll = [this] { useAllSuggestions(); };
    actions.dismiss = [this] {
      state_.labelSuggestions.reset();
      showPhotoArea();
    };
    ocrSlot.pack_start(
        *Gtk::make_managed<LabelSuggestionsCard>(*state_.labelSuggestions, std::move(actions)),
        Gtk::PACK_SHRINK);
  }
  ocrSlot.show_all();
}

// The flag goes up before the task starts, so a second tap during the capture returns at once, and
// the redraw passes the capturing state to the area. runCapture takes the flag down again.
void ProductWizard::capture(ImageSource source) {
  if (state_.capturingPhoto) return;
  state_.capturingPhoto = true;
  showPhotoArea();
  spawn(runCapture(this, guard_,
                   captureAndStageProductPhoto(container_.read(imagePickerProvider),
                                               container_.read(documentsDirProvider), source),
                   true),
        "wizard photo");
}

// This route never raises capturingPhoto, hence the false handed to runCapture, which then leaves
// the flag alone.
void ProductWizard::retakePhoto() {
  spawn(runCapture(this, guard_,
                   showProductPhotoCaptureSheet(*this, container_.read(imagePickerProvider),
                                                container_.read(documentsDirProvider)),
                   false),
        "wizard photo retake");
}

// Static, with the page as a plain pointer: the page can be destroyed during the wait, so self may
// be touched only once guard.alive() has answered true. An empty path means no photo came back,
// and a photo staged earlier then stays in place.
Task<void> ProductWizard::runCapture(ProductWizard* self, AliveGuard guard,
                                     Task<std::optional<std::string>> capturing, bool direct) {
  const std::optional<std::string> path = co_await std::move(capturing);
  if (!guard.alive()) {
    // The page went while the photo was taken: nobody holds the new file.
    if (path) co_await deleteStagedPhoto(*path);
    co_return;
  }
  if (direct) self->state_.capturingPhoto = false;
  if (path) {
    self->stagePhoto(*path);
    self->analyzePhoto(*path);
  }
  // Redraws also when no photo came back, or when analyzePhoto returned early because of a save.
  // Otherwise the area would go on showing the capture as running.
  self->showPhotoArea();
}

// The deletion is given the path before the state forgets it. Only the staged file goes: a picture
// the product already had shows again in the redrawn area.
void ProductWizard::removePhoto() {
  if (state_.stagedPhotoPath) spawn(deleteStagedPhoto(*state_.stagedPhotoPath), "photo removal");
  state_.stagedPhotoPath.reset();
  state_.labelSuggestions.reset();
  showPhotoArea();
}

// Suggestions from an earlier photo are dropped before the reading starts, so the card cannot
// offer values from a label that has been replaced.
void ProductWizard::analyzePhoto(std::string path) {
  if (state_.saving) return;
  state_.readingLabel = true;
  state_.labelSuggestions.reset();
  showPhotoArea();
  auto reader = container_.read(labelOcrServiceProvider);
  spawn(runAnalyze(this, guard_,
                   withinDeadline(clock_, kLabelReadLimit, reader->recognize(std::move(path)))),
        "wizard label reading");
}

// A missed time limit, an exception and a label that yields no fields all end alike, with found
// empty. The flag is cleared after the catch block, so none of them leaves the progress row
// standing while the page lives.
Task<void> ProductWizard::runAnalyze(ProductWizard* self, AliveGuard guard,
                                     Task<std::optional<std::vector<LabelTextBox>>> reading) {
  std::optional<LabelSuggestions> found;
  try {
    // A reading that missed its time limit counts as nothing read.
    const std::optional<std::vector<LabelTextBox>> boxes = co_await std::move(reading);
    if (!boxes) logf("CATALOG", "the label was not read within {} s", kLabelReadLimit.count());
    const LabelSuggestions parsed =
        LabelFieldParser::parse(boxes.value_or(std::vector<LabelTextBox>{}));
    if (!parsed.empty()) found = parsed;
  } catch (...) {
    logf("CATALOG", "label reading failed: {}", errorText(std::current_exception()));
  }
  if (!guard.alive()) co_return;
  self->state_.readingLabel = false;
  self->state_.labelSuggestions = std::move(found);
  self->showPhotoArea();
}

// The single-field actions overwrite what is typed, whereas useAllSuggestions fills only blank
// fields.
void ProductWizard::useSuggestionName() {
  if (state_.labelSuggestions && state_.labelSuggestions->name) {
    name_->set_text(*state_.labelSuggestions->name);
  }
}

void ProductWizard::useSuggestionPrice() {
  if (state_.labelSuggestions && state_.labelSuggestions->price) {
    price_->set_text(*state_.labelSuggestions->price);
  }
}

void ProductWizard::useSuggestionBarcode() {
  if (state_.labelSuggestions && state_.labelSuggestions->barcode) {
    barcode_->set_text(*state_.labelSuggestions->barcode);
    // Setting the text alone is not relied on to check the code, so the check is asked for here.
    checkBarcode();
  }
}

// Fills the blanks and moves on from the first step. With "Milk" typed, no price, and a label
// reading "Whole milk" at "2.49", the name stays "Milk" and the price becomes "2.49".
void ProductWizard::useAllSuggestions() {
  if (state_.saving || !state_.labelSuggestions) return;
  const LabelSuggestions& s = *state_.labelSuggestions;
  if (s.name && blank(name_)) name_->set_text(*s.name);
  if (s.price && blank(price_)) price_->set_text(*s.price);
  if (s.barcode && blank(barcode_)) barcode_->set_text(*s.barcode);
  continueFromStep1();
}

}  // namespace morvane
