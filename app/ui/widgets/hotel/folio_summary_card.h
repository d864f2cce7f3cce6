// One stay's folio on the hotel screen: the guest and room, the charges grouped by outlet with
// each outlet's subtotal, the total, what was paid, and the balance due or settled.
//
// Names: "folio-card", "folio-guest", "folio-room", "folio-empty", per outlet "folio-outlet-<key>"
// with "folio-outlet-label-<key>" and "folio-subtotal-<key>", per line (1, 2, ... in folio order)
// "folio-line-<n>" with "folio-line-desc-<n>", "folio-line-qty-<n>", "folio-line-amount-<n>";
// "folio-total", "folio-paid", "folio-balance-label", "folio-balance".
#ifndef MORVANE_APP_UI_WIDGETS_HOTEL_FOLIO_SUMMARY_CARD_H_
#define MORVANE_APP_UI_WIDGETS_HOTEL_FOLIO_SUMMARY_CARD_H_

#include <gtkmm.h>

#include <string>

#include "app/models/folio.h"
#include "app/utils/app_colors.h"

namespace morvane {

class FolioSummaryCard : public Gtk::Box {
 public:
  static constexpr Color kDue{0xFFC2703E};
  static constexpr Color kSettled{0xFF22C55E};

  explicit FolioSummaryCard(const FolioData& folio);

  // A quantity as a decimal number: 1 reads "1.0", 2.5 "2.5".
  static std::string quantityText(double quantity);

 private:
  Gtk::Widget& buildHeader(const FolioData& folio);
  void addOutlets(const FolioData& folio);
  Gtk::Widget& outletHeading(const std::string& outlet, double subtotal);
  Gtk::Widget& lineRow(const FolioLineItem& line, int n);
  void addTotals(const FolioData& folio);
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_HOTEL_FOLIO_SUMMARY_CARD_H_
