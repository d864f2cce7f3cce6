// One product of the products list: its name with the sync pills, the sub-line and the price. A
// tap opens it, a long press asks for the row's actions, and, where the user may edit products,
// a sideways swipe switches its availability (towards the end) or archives / restores it
// (towards the start). The row never removes itself: it shows whatever the catalog state holds.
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
  struct Actions {
    std::function<void()> open;
    std::function<void()> showActions;
    std::function<void()> showConflict;
    // `towardsEnd` true: left to right (86 / un-86); false: right to left (archive / restore).
    std::function<void(bool towardsEnd)> swiped;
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

  ProductListRow(const CatalogProductEntry& entry, bool canSwipe, Actions actions);

  // What the gestures do; public so a test can act as the finger does.
  void swipe(bool towardsEnd);
  void longPress();
  void onDragUpdate(double offsetX);
  void onDragEnd(double offsetX);

 private:
  void buildSwipeBackground();
  void buildCard(const CatalogProductEntry& entry);
  Gtk::Widget& titleLine(const CatalogProductEntry& entry);
  void installGestures();

  bool canSwipe_;
  bool active_;
  Actions actions_;
  Gtk::Revealer swipeArea_;
  Gtk::Box background_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box swipeContent_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Image swipeIcon_;
  Gtk::Label swipeHint_;
  Gtk::Overlay layers_;
  Gtk::Button card_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  Glib::RefPtr<Gtk::GestureLongPress> hold_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_CATALOG_PRODUCT_LIST_ROW_H_
