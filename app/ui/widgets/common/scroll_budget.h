// How much of a long list to build: a list of hundreds of cards opens as quickly as one of twenty
// when only the cards near what is shown exist. The budget starts at one batch of rows; when the
// list is scrolled near the end of what is built, or grows taller than what is built, it rises by
// a batch and `grow` builds up to it, after the frame that moved the list (building inside its
// layout would lay it out twice). A quarter screen stays built below the one shown, so scrolling
// never reaches a row that is not there yet.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_SCROLL_BUDGET_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_SCROLL_BUDGET_H_

#include <gtkmm.h>

#include <cstddef>
#include <functional>

namespace morvane {

class ScrollBudget {
 public:
  // `hasMore` tells whether rows are still unbuilt; `grow` builds rows up to `rows()`.
  ScrollBudget(Gtk::ScrolledWindow& scroll, std::size_t batch, std::function<bool()> hasMore,
               std::function<void()> grow);
  ~ScrollBudget();
  ScrollBudget(const ScrollBudget&) = delete;
  ScrollBudget& operator=(const ScrollBudget&) = delete;

  // Rows to have built, counted from the top of the list.
  std::size_t rows() const { return rows_; }
  // Rows built beyond the budget (a block that must be whole) raise it.
  void cover(std::size_t built);

 private:
  void growSoon();
  void growIfNear();

  Gtk::ScrolledWindow& scroll_;
  std::size_t batch_;
  std::size_t rows_;
  std::function<bool()> hasMore_;
  std::function<void()> grow_;
  sigc::connection idle_;
  sigc::connection changed_;
  sigc::connection moved_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_SCROLL_BUDGET_H_
