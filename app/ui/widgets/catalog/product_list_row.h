// One product of the products list: its name with the sync pills, the sub-line and the price. A
// tap opens it, a long press asks for the row's actions, a tap on its CONFLICT pill opens the
// review of the conflict, and, where the user may edit products, a sideways swipe switches its
// availability (towards the end) or archives / restores it (towards the start). The row never
// removes itself: it shows whatever the catalog state holds.
//
// A row is made once and bound to one product after another: the list makes rows only for what is
// on screen and binds them again as it scrolls or filters.
#ifndef MORVANE_APP_UI_WIDGETS_CATALOG_PRODUCT_LIST_ROW_H_
#define MORVANE_APP_UI_WIDGETS_CATALOG_PRODUCT_LIST_ROW_H_

#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

#include "app/providers/catalog/catalog_mgmt_provider.h"

namespace morvane {

class ProductListRow : public Gtk::EventBox {
 public:
  // Each action is given the entry the row shows when it is taken.
  struct Actions {
    std::function<void(const CatalogProductEntry&)> open;
    // A long press: `row` is the row pressed, which the sheet of actions keeps clear of.
    std::function<void(const CatalogProductEntry&, Gtk::Widget& row)> showActions;
    std::function<void(const CatalogProductEntry&)> showConflict;
    // `towardsEnd` true: left to right (86 / un-86); false: right to left (archive / restore).
    std::function<void(const CatalogProductEntry&, bool towardsEnd)> swiped;
  };

  // How far a swipe must travel before releasing it acts.
  static constexpr double kSwipeThreshold = 96;
  // The icons of the row's actions, shared by the swipe and the row's action sheet.
  static const char* toggleIcon(bool active) {
    return active ? "action-unavailable-symbolic" : "edit-undo-symbolic";
  }
  static const char* archiveIcon(bool active) {
    return active ? "package-x-generic-symbolic" : "document-revert-symbolic";
  }

  // The pills of an entry, in their order: "NEW", "CONFLICT", "SYNC FAILED" or "PENDING", "86'D".
  static std::vector<std::string> pills(const CatalogProductEntry& entry);
  // Alternate name, "SKU …" and "Stock …" joined by "  ·  "; "—" when there is none of them.
  static std::string subLine(const Product& product);

  explicit ProductListRow(Actions actions);
  ProductListRow(const CatalogProductEntry& entry, bool canSwipe, Actions actions);

  // Shows `entry`; `canSwipe` whether the user may swipe it.
  void bind(const CatalogProductEntry& entry, bool canSwipe);
  const CatalogProductEntry& entry() const { return entry_; }
  // Hidden for now: answers to no product's name until bound again.
  void unbind();

  // What the gestures do; public so a test can act as the finger does.
  void swipe(bool towardsEnd);
  void longPress();
  void onDragUpdate(double offsetX);
  void onDragEnd(double offsetX);

 private:
  void buildSwipeStrip();
  void buildCard();
  void installGestures();
  void raisePill();

  bool canSwipe_ = false;
  CatalogProductEntry entry_;
  Actions actions_;
  bool held_ = false;  // a long press took this press: its release opens nothing
  // The row is the strip and the card side by side: the strip takes room only while swiped, and
  // nothing lies over the card to take its presses.
  Gtk::Box layers_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Revealer swipeArea_;
  Gtk::Box background_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box swipeContent_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Image swipeIcon_;
  Gtk::Label swipeHint_;
  Gtk::Button card_;
  Gtk::Box content_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Box text_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Box title_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Label name_;
  Gtk::Label newPill_{"NEW"};
  Gtk::Button conflictPill_{"CONFLICT"};
  Gtk::Label statePill_;
  Gtk::Label inactivePill_{"86'D"};
  Gtk::Label sub_;
  Gtk::Label price_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  Glib::RefPtr<Gtk::GestureLongPress> hold_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_CATALOG_PRODUCT_LIST_ROW_H_
