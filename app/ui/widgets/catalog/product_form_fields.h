// The controls the product wizard builds its form from. None holds product data of its own: text
// controls edit text buffers that their owner creates and reads at save time, pickers and the
// switch report each new value to an owner callback. Only the section keeps state (open or
// closed), and the pricing trio a guard against recomputing its own writes.
#ifndef MORVANE_APP_UI_WIDGETS_CATALOG_PRODUCT_FORM_FIELDS_H_
#define MORVANE_APP_UI_WIDGETS_CATALOG_PRODUCT_FORM_FIELDS_H_

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/clock.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "database/tables/categories.h"

namespace morvane {

class CameraScannerFactory;

using TextHolder = Glib::RefPtr<Gtk::EntryBuffer>;

// A collapsible group: a header that toggles it, then its children while open.
class ProductFormSection : public Gtk::Box {
 public:
  // `children` are managed widgets, owned by the section from now on.
  ProductFormSection(const std::string& title, const std::string& iconName, bool initiallyOpen,
                     std::vector<Gtk::Widget*> children);

  bool expanded() const { return expanded_; }
  Gtk::Button& header() { return header_; }

 private:
  void toggle();

  bool expanded_;
  Gtk::Button header_;
  Gtk::Label count_;
  Gtk::Image arrow_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 10};
};

// A small grey label over a one-line text field on `text`.
class ProductLabeledField : public Gtk::Box {
 public:
  ProductLabeledField(const std::string& label, TextHolder text, bool enabled,
                      const std::string& key,
                      Gtk::InputPurpose purpose = Gtk::INPUT_PURPOSE_FREE_FORM);

  Gtk::Entry& entry() { return entry_; }

 private:
  Gtk::Label label_;
  Gtk::Entry entry_;
};

// Cost, margin (a markup on cost, in percent) and price, kept in step while on screen: a cost or a
// margin typed recomputes the price, a price typed recomputes the margin.
class ProductPricingFields : public Gtk::Box {
 public:
  struct Keys {
    std::string cost;
    std::string margin;
    std::string price;
  };

  ProductPricingFields(TextHolder cost, TextHolder margin, TextHolder price, bool enabled,
                       Keys keys);
  ~ProductPricingFields() override;

  // The text read as a decimal number (trimmed); nothing for anything else.
  static std::optional<double> parse(const Glib::ustring& text);
  // Rounded to 6 decimals (half away from zero), then as a whole number or its shortest decimal.
  static std::string trimDouble(double x);
  // Rounded to one decimal (half away from zero), written as trimDouble writes.
  static std::string formatMargin(double x);

  // Below the price, for the owner's refusal of what was typed there; empty hides it.
  void setPriceError(const std::string& text);

 private:
  void applyMarkup();
  void onPriceChanged();

  TextHolder cost_;
  TextHolder margin_;
  TextHolder price_;
  bool guard_ = false;
  std::vector<sigc::connection> listening_;
  Gtk::Label priceError_;
};

// A drop-down of the top categories, each followed by its direct children as "Parent › Child".
class ProductCategoryPicker : public Gtk::Box {
 public:
  using Entry = std::pair<std::string, std::string>;  // id, label

  ProductCategoryPicker(const std::vector<Category>& categories,
                        const std::optional<std::string>& selected, bool enabled,
                        std::function<void(const std::string&)> onChange, const std::string& key);

  // The offered entries in order; a selected id no entry carries is added at the end as itself.
  static std::vector<Entry> entries(const std::vector<Category>& categories,
                                    const std::optional<std::string>& selected);

  Gtk::ComboBoxText& combo() { return combo_; }

 private:
  Gtk::Label label_{"Category"};
  Gtk::ComboBoxText combo_;
};

class ProductTaxClassPicker : public Gtk::Box {
 public:
  static const std::vector<std::string>& taxClasses();
  // The seven classes; a selected value outside them is appended as an eighth.
  static std::vector<std::string> options(const std::optional<std::string>& selected);

  ProductTaxClassPicker(const std::optional<std::string>& selected, bool enabled,
                        std::function<void(const std::string&)> onChange, const std::string& key);

  Gtk::ComboBoxText& combo() { return combo_; }

 private:
  Gtk::Label label_{"Tax class"};
  Gtk::ComboBoxText combo_;
};

class ProductTrackedToggle : public Gtk::Box {
 public:
  ProductTrackedToggle(bool value, bool enabled, std::function<void(bool)> onChange,
                       const std::string& key);

  Gtk::Switch& toggle() { return switch_; }

 private:
  Gtk::Switch switch_;
  Gtk::Label text_{"Track stock for this product"};
};

// The barcode field with a camera button at its end; a code read by the camera replaces the
// text and goes to `onScanned`.
class ProductBarcodeField : public Gtk::Box {
 public:
  ProductBarcodeField(TextHolder barcode, bool enabled, const std::string& fieldKey,
                      const std::string& scanKey, CameraScannerFactory& cameras, Clock& clock,
                      std::function<void(const std::string&)> onScanned);

  Gtk::Entry& entry() { return entry_; }

 private:
  void scan();

  TextHolder barcode_;
  CameraScannerFactory& cameras_;
  Clock& clock_;
  std::function<void(const std::string&)> onScanned_;
  AliveGuard guard_{*this};
  Gtk::Label label_{"Barcode"};
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Entry entry_;
  Gtk::Button scan_;
};

// Whether the product has modifier groups; they are managed elsewhere and not listed here.
class ProductModifierGroupsNote : public Gtk::Box {
 public:
  explicit ProductModifierGroupsNote(const std::optional<std::string>& customData);

  static std::string text(const std::optional<std::string>& customData);

 private:
  Gtk::Image icon_;
  Gtk::Label text_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_CATALOG_PRODUCT_FORM_FIELDS_H_
