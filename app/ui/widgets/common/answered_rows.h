// Rows that answer a search field. While the field's text is newer than the rows on show (the
// pause before the search, and the search itself), the rows are an answer to something else: a
// tap on the top row 0.3 s after the last key would open the first of the previous list. So they
// take no press and look it (greyed) until the rows for the field's text are drawn; typing the
// text back to what the rows answer makes them live again at once.
//
// A screen makes one beside its field, and says which text the rows now drawn answer each time it
// draws them (answered). A list filtered in place on every key answers the field at once.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_ANSWERED_ROWS_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_ANSWERED_ROWS_H_

#include <gtkmm.h>

namespace morvane {

class AnsweredRows {
 public:
  // `rows` is what takes the presses (the list, or the area holding it); both outlive this (members
  // of the same screen, declared before it).
  AnsweredRows(Gtk::Entry& field, Gtk::Widget& rows);
  ~AnsweredRows();
  AnsweredRows(const AnsweredRows&) = delete;
  AnsweredRows& operator=(const AnsweredRows&) = delete;

  // The rows now drawn answer the field's text `text` (as it was when their search was asked).
  void answered(const Glib::ustring& text);
  // The field has moved on from what the rows answer.
  bool stale() const { return stale_; }

 private:
  void follow();

  Gtk::Entry& field_;
  Gtk::Widget& rows_;
  Glib::ustring answered_;
  bool stale_ = false;
  sigc::connection changed_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_ANSWERED_ROWS_H_
