// The parts of the waste entry: the searchable ingredient list with what each has on hand, the
// fields of an entry (quantity, unit, reason, notes), the photo button, the bar above a scanned
// product and the Record button. The screen keeps the entry and decides what a tap does.
#ifndef MORVANE_APP_UI_WIDGETS_STOCK_WASTE_ENTRY_PARTS_H_
#define MORVANE_APP_UI_WIDGETS_STOCK_WASTE_ENTRY_PARTS_H_

#include <gtkmm.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "database/tables/ingredients.h"

namespace morvane {

// The top bar's end: how many entries wait for the sync, and the camera scan.
class WasteScanBar : public Gtk::Box {
 public:
  explicit WasteScanBar(std::function<void()> onScan);
  // Hidden while nothing waits.
  void setQueued(int count);

 private:
  Gtk::Label queued_;
  Gtk::Button scan_;
};

// An entry that keeps `text` up to date as the operator types.
Gtk::Entry* wasteField(const std::string& name, const std::string& placeholder, std::string& text);

// The search field over the ingredients, each a row to pick.
class WasteIngredientList : public Gtk::Box {
 public:
  struct Row {
    Ingredient ingredient;
    double onHand = 0;
    bool selected = false;
  };
  WasteIngredientList(std::function<void()> onSearch,
                      std::function<void(const Ingredient&)> onPick);
  // The rows whose name holds the search text.
  void render(const std::vector<Row>& rows);

 private:
  std::function<void(const Ingredient&)> onPick_;
  std::string query_;
  Gtk::Entry search_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL, 4};
};

// The ingredient list beside the pane that holds the chosen ingredient's form.
class WasteIngredientPanes : public Gtk::Box {
 public:
  WasteIngredientPanes(std::function<void()> onSearch,
                       std::function<void(const Ingredient&)> onPick);
  WasteIngredientList& list() { return list_; }
  Gtk::Box& form() { return form_; }

 private:
  WasteIngredientList list_;
  Gtk::Separator divider_{Gtk::ORIENTATION_VERTICAL};
  Gtk::ScrolledWindow scroll_;
  Gtk::Box form_{Gtk::ORIENTATION_VERTICAL, 10};
};

// What the body shows instead of the panes while the ingredients load, when they could not, and
// when none has synced.
Gtk::Widget* wasteLoading();
Gtk::Widget* wasteLoadFailed(const std::string& error);
Gtk::Widget* wasteNoIngredients(const std::string& text);

class WasteIngredientRow : public Gtk::Button {
 public:
  WasteIngredientRow(const Ingredient& ingredient, double onHand, bool selected);
};

class WasteUnitChoice : public Gtk::ComboBoxText {
 public:
  WasteUnitChoice(const std::string& ingredientId, const std::vector<std::string>& units,
                  const std::string& selected, std::function<void(const std::string&)> onChange);
};

// "Reason" over its choice; an empty choice reads as the first reason.
class WasteReasonChoice : public Gtk::Box {
 public:
  WasteReasonChoice(std::span<const char* const> reasons, const std::string& current,
                    std::function<void(const std::string&)> onChange);
};

// What both forms hold below the quantity, built by the screen that keeps their values.
struct WasteEntryFields {
  Gtk::Widget& reason;
  Gtk::Widget& notes;
  Gtk::Button& record;
};

// The chosen ingredient with what it has on hand, the quantity in a unit of its own, and the
// fields of the entry.
class WasteIngredientForm : public Gtk::Box {
 public:
  WasteIngredientForm(const Ingredient& ingredient, double onHand, std::string& quantityText,
                      Gtk::Widget& unit, const WasteEntryFields& fields);
};

// A scanned product: back to the ingredients, its name, the quantity in pieces, the fields of the
// entry and an optional photo with what became of it.
class WasteProductForm : public Gtk::Box {
 public:
  struct Photo {
    bool attached = false;
    const char* note = "";
    bool warning = false;  // the photo stays on this tablet
    std::function<void()> onTake;
  };
  WasteProductForm(const std::string& productName, std::function<void()> onBack,
                   std::string& quantityText, const WasteEntryFields& fields, Photo photo);
};

// A spinner and "Saving…" while an entry is stored.
class WasteRecordButton : public Gtk::Button {
 public:
  WasteRecordButton(bool saving, bool enabled, std::function<void()> onClick);
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_STOCK_WASTE_ENTRY_PARTS_H_
