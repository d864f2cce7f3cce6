// The body of both chat screens: a spinner while the rows load, "Error: " and the query's error in
// red, a line when there are no rows, else the rows in a scrolled list.
//
// Names: `prefix`-spinner, `prefix`-error, `prefix`-empty, and `listName` for the list.
#ifndef MORVANE_APP_UI_WIDGETS_CHAT_CHAT_LIST_AREA_H_
#define MORVANE_APP_UI_WIDGETS_CHAT_CHAT_LIST_AREA_H_

#include <gtkmm.h>

#include <string>

namespace morvane {

class ChatListArea : public Gtk::Stack {
 public:
  ChatListArea(const std::string& prefix, const std::string& listName, const Glib::ustring& empty);

  Gtk::Box& list() { return list_; }
  Gtk::ScrolledWindow& scroll() { return scroll_; }

  void showLoading();
  void showError(const std::string& error);
  void showEmpty();
  void showList();

 private:
  Gtk::Spinner spinner_;
  Gtk::Label error_;
  Gtk::Label empty_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL, 0};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_CHAT_CHAT_LIST_AREA_H_
