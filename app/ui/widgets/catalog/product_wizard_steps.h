// The two steps of the product page and the cards they show. The steps only show and report:
// what a choice means is the page's (and its draft's) business.
#ifndef MORVANE_APP_UI_WIDGETS_CATALOG_PRODUCT_WIZARD_STEPS_H_
#define MORVANE_APP_UI_WIDGETS_CATALOG_PRODUCT_WIZARD_STEPS_H_

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/ui/widgets/catalog/product_form_fields.h"
#include "database/tables/categories.h"
#include "database/tables/entities.h"

namespace morvane {

class CameraScannerFactory;

// Centres its child at most kMaxWidth wide.
class WizardColumn : public Gtk::Bin {
 public:
  static constexpr int kMaxWidth = 720;
  WizardColumn();

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
};

// A wrapped secondary line of the page; named when `name` is given.
Gtk::Label& wizardNote(const std::string& text, const std::string& name = {});

// An amber box with a mark and one bold line, for the warnings of the page; `key` names the box
// and, with "-title", its line.
class WizardNoticeCard : public Gtk::Box {
 public:
  WizardNoticeCard(const std::string& key, const std::string& icon, const std::string& title);
};

// The barcode is in use already: on this tablet (which can be opened) or on the server.
class WizardDuplicateCard : public WizardNoticeCard {
 public:
  struct Handlers {
    std::function<void()> openExisting;  // null for a product of the server
    std::function<void()> continueAnyway;
    std::function<void()> back;
  };
  WizardDuplicateCard(bool local, const std::string& line, Handlers handlers);

 private:
  Handlers handlers_;
};

// Identify: the barcode and its duplicate check, and a place for the photo and its label.
class WizardIdentifyStep : public Gtk::Box {
 public:
  struct Handlers {
    std::function<void(const std::string&)> scanned;
    std::function<void()> check;  // Enter in the barcode field
    std::function<void()> skip;
    std::function<void()> next;
  };
  WizardIdentifyStep(TextHolder barcode, bool canEdit, bool editing, CameraScannerFactory& cameras,
                     Clock& clock, Handlers handlers);

  void setChecking(bool checking);
  Gtk::Box& duplicateSlot() { return duplicateSlot_; }
  Gtk::Box& photoSlot() { return photoSlot_; }
  Gtk::Box& ocrSlot() { return ocrSlot_; }

 private:
  Handlers handlers_;
  Gtk::Box checkingRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Spinner checking_;
  Gtk::Button skip_;
  Gtk::Box duplicateSlot_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label photoLabel_{"Photo (optional)"};
  Gtk::Box photoSlot_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box ocrSlot_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button next_{"Continue"};
};

// Details: every field in its section, then Create or Save.
class WizardDetailsStep : public Gtk::Box {
 public:
  struct Texts {
    TextHolder name, alternateName, cost, margin, price, sku, barcode, position, supplierCost;
  };
  struct Model {
    bool canEdit = false;
    bool editing = false;
    bool active = true;  // of the product edited
    std::vector<Category> categories;
    std::optional<std::string> categoryId;
    std::string taxClass;
    bool tracked = false;
    std::optional<double> stock;
    std::optional<std::string> customData;
    std::vector<Entity> suppliers;
    std::optional<std::string> supplierId;
    std::string priceError;
  };
  struct Handlers {
    std::function<void()> back;
    std::function<void(const std::string&)> category;
    std::function<void(const std::string&)> taxClass;
    std::function<void(bool)> tracked;
    std::function<void(std::optional<std::string>)> supplier;
    std::function<void()> save;
    std::function<void()> toggleAvailability;
    std::function<void()> archive;
  };
  WizardDetailsStep(const Texts& texts, const Model& model, CameraScannerFactory& cameras,
                    Clock& clock, Handlers handlers);

  Gtk::Box& softSlot() { return softSlot_; }
  Gtk::Box& photoSlot() { return photoSlot_; }
  ProductPricingFields& pricing() { return *pricing_; }
  void setTracked(bool tracked);
  // The main button turns into a ring while a save runs.
  void setSaving(bool saving);

 private:
  void section(const std::string& title, const std::string& icon, bool open,
               std::vector<Gtk::Widget*> children);
  void sellingSection(const Texts& texts, const Model& model);
  Gtk::Widget* supplierFields(const Texts& texts, const Model& model);
  Gtk::Widget* availabilityButtons(bool active);

  Handlers handlers_;
  bool editing_;
  Gtk::Button back_{"Back"};
  Gtk::Box softSlot_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box photoSlot_{Gtk::ORIENTATION_VERTICAL};
  ProductPricingFields* pricing_ = nullptr;
  Gtk::Label* trackedNote_ = nullptr;
  Gtk::Button* main_ = nullptr;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_CATALOG_PRODUCT_WIZARD_STEPS_H_
