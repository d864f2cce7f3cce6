// The page on which staff create a product or change one, online or offline, in two steps:
// Identify (the barcode and its duplicate check, a photo and what its label reads) and Details
// (every field, then Create or Save).
// Every save is local: the catalog management notifier writes the products row and queues the
// outbox op. The only server traffic the page causes is the barcode lookup, and only online.
#ifndef MORVANE_APP_UI_SCREENS_CATALOG_PRODUCT_WIZARD_H_
#define MORVANE_APP_UI_SCREENS_CATALOG_PRODUCT_WIZARD_H_

#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/core/provider.h"
#include "app/core/state_notifier.h"
#include "app/core/task.h"
#include "app/providers/catalog/product_draft.h"
#include "app/providers/catalog/supplier_options_provider.h"
#include "app/services/catalog/catalog_dedupe_service.h"
#include "app/services/catalog/label_suggestions.h"
#include "app/services/platform/image_picker.h"
#include "app/ui/widgets/catalog/product_form_fields.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "database/tables/categories.h"
#include "database/tables/entities.h"
#include "database/tables/products.h"

namespace morvane {

class CatalogMgmtNotifier;
class CatalogPermissionsNotifier;

// Where the page is besides its draft; it lives only as long as the page.
struct ProductWizardState : BarcodeLookup {
  int step = 0;  // 0 Identify, 1 Details
  bool checkingBarcode = false;
  // "Continue" was pressed while a lookup ran: it is judged when that lookup answers.
  bool continueAfterLookup = false;
  std::optional<SoftCollision> softCollision;
  std::optional<std::string> stagedPhotoPath;  // a photo no save has taken over yet
  bool capturingPhoto = false;
  bool readingLabel = false;
  std::optional<LabelSuggestions> labelSuggestions;
  bool saving = false;
  std::string priceError;  // the refusal shown under the price, empty when none
};

class WizardDetailsStep;
class WizardIdentifyStep;

class ProductWizard : public Gtk::Box {
 public:
  using OnOpenExisting = std::function<void(const std::string& productId)>;

  static constexpr const char* kNoCreateRight = "You do not have permission to create products.";
  static constexpr const char* kPriceRefused = ProductDraft::kPriceRefused;
  static constexpr int kSoftCheckDelayMs = 400;
  // A label read that takes longer counts as nothing read.
  static constexpr auto kLabelReadLimit = std::chrono::seconds(10);

  ProductWizard(ProviderContainer& container, std::optional<Product> product,
                OnOpenExisting onOpenExisting, Clock& clock = systemClock());
  ~ProductWizard() override;

  // A keyboard-wedge scan forwarded by the products screen; always taken.
  bool acceptScannedBarcode(const std::string& code);

  // A photo taken for the product, staged until a save hands it over; a photo staged before it
  // is deleted.
  void stagePhoto(std::string path);

  const ProductWizardState& state() const { return state_; }

  const ProductDraft& draft() const { return draft_; }

  static std::optional<double> parseMoney(const std::string& text) {
    return ProductDraft::parseMoney(text);
  }
  static std::string numberText(double value) { return ProductDraft::numberText(value); }
  static bool readTracked(const std::string& customData) {
    return ProductDraft::readTracked(customData);
  }
  static std::string duplicateLine(const DuplicateResult& duplicate,
                                   const std::vector<Category>& categories) {
    return ProductDraft::duplicateLine(duplicate, categories);
  }

 private:
  struct Rights {
    bool canEdit = false;
    bool formShown = false;
  };
  Rights rights() const;
  bool editing() const { return draft_.editing(); }
  const std::optional<Product>& product() const { return draft_.original(); }
  const std::vector<Category>& categories() const;
  std::vector<Entity> suppliers() const;

  void fillTexts();
  // The text fields as typed, copied into the draft before its rules are asked.
  void readTexts();
  // The page went away: nothing pending may act for it any more.
  void leave();
  void render();
  Gtk::Widget& identifyStep(bool canEdit);
  Gtk::Widget& detailsStep(bool canEdit);
  void showChecking();
  void showDuplicateCard();
  void showSoftCollision();
  void showSaving();
  void setStep(int step);

  Gtk::Widget* photoArea(bool canEdit);
  // Rebuilds the photo area and, on Identify, the label reading line or the suggestions card.
  void showPhotoArea();
  void capture(ImageSource source);
  void retakePhoto();
  void removePhoto();
  void analyzePhoto(std::string path);
  void useSuggestionName();
  void useSuggestionPrice();
  void useSuggestionBarcode();
  void useAllSuggestions();

  void checkBarcode();
  void continueFromStep1();
  void skipBarcode();
  void clearDuplicate();
  void queueSoftCheck();
  void runSoftCheck();

  // The checks every save makes first; false (with its message shown) when one refuses.
  bool validForSave();
  // Whether a save runs, as the page shows it.
  void setSaving(bool saving);
  // A save ended: no longer saving, and a failure said in a red message. Whether it succeeded.
  bool endSave(bool ok, const char* failure);
  void create();
  void saveEdit();
  void act(Task<void> action, std::string message);
  // Closes the page with `message`; `warning` when what staff asked for is waiting on them.
  void finish(const std::string& message, bool warning = false);
  // What becomes of a change saved here, as the page's closing message ends: "will sync when
  // online" only while the terminal is offline; online, the automatic sync takes it within the
  // minute.
  std::string syncNote() const;

  static Task<void> runCheck(ProductWizard* self, AliveGuard guard,
                             Task<DuplicateResult> lookup, std::string barcode);
  static Task<void> runCapture(ProductWizard* self, AliveGuard guard,
                               Task<std::optional<std::string>> capturing, bool direct);
  static Task<void> runAnalyze(ProductWizard* self, AliveGuard guard,
                               Task<std::optional<std::vector<LabelTextBox>>> reading);
  static Task<void> runSoftCheckTask(ProductWizard* self, AliveGuard guard,
                                     Task<std::optional<SoftCollision>> check);
  static Task<void> runCreate(ProductWizard* self, AliveGuard guard,
                              std::shared_ptr<CatalogMgmtNotifier> catalog, Task<std::string> create,
                              std::optional<std::string> supplierId, double supplierCost);
  static Task<void> runSave(ProductWizard* self, AliveGuard guard,
                            std::shared_ptr<CatalogMgmtNotifier> catalog, Product product,
                            std::optional<std::string> stagedPhoto, nlohmann::ordered_json changes,
                            std::optional<std::string> supplierId, double supplierCost);
  static Task<void> runAction(ProductWizard* self, AliveGuard guard,
                              std::shared_ptr<CatalogMgmtNotifier> catalog, Task<void> action,
                              std::string message);

  ProviderContainer& container_;
  Clock& clock_;
  OnOpenExisting onOpenExisting_;
  std::shared_ptr<CatalogMgmtNotifier> catalog_;
  std::shared_ptr<CatalogPermissionsNotifier> permissions_;
  std::shared_ptr<WatchedQuery<std::vector<Entity>>> suppliers_;
  std::vector<Subscription> subscriptions_;
  std::vector<sigc::connection> textListeners_;
  AliveGuard guard_{*this};
  Timer softCheckTimer_;
  bool inPage_ = false;  // shown in a page of the overlay host

  ProductDraft draft_;
  ProductWizardState state_;
  TextHolder barcode_ = Gtk::EntryBuffer::create();
  TextHolder name_ = Gtk::EntryBuffer::create();
  TextHolder alternateName_ = Gtk::EntryBuffer::create();
  TextHolder price_ = Gtk::EntryBuffer::create();
  TextHolder margin_ = Gtk::EntryBuffer::create();
  TextHolder cost_ = Gtk::EntryBuffer::create();
  TextHolder sku_ = Gtk::EntryBuffer::create();
  TextHolder position_ = Gtk::EntryBuffer::create("0");
  TextHolder supplierCost_ = Gtk::EntryBuffer::create();

  // What render() last built from, to rebuild only when it changes.
  std::optional<Rights> shownRights_;
  std::vector<Category> shownCategories_;
  std::vector<Entity> shownSuppliers_;

  Gtk::Stack content_;
  Gtk::Label denied_{kNoCreateRight};
  Gtk::ScrolledWindow scroll_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 12};
  // The step shown; one of them is null.
  WizardIdentifyStep* identify_ = nullptr;
  WizardDetailsStep* details_ = nullptr;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_CATALOG_PRODUCT_WIZARD_H_
