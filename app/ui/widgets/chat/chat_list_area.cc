/*
 * Keeps one Gtk::Stack page per state, so switching to one hides the rest. The caller fills list()
 * and then picks the page; each switch away from loading also stops the spinner.
 */
#include "app/ui/widgets/chat/chat_list_area.h"

namespace morvane {

ChatListArea::ChatListArea(const std::string& prefix, const std::string& listName,
                           const Glib::ustring& empty)
    : empty_(empty) {
  spinner_.set_name(prefix + "-spinner");
  spinner_.set_size_request(32, 32);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  error_.set_name(prefix + "-error");
  error_.get_style_context()->add_class("error-text");
  error_.set_line_wrap(true);
  error_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  empty_.set_name(prefix + "-empty");
  // The rule for this class is in the chat sheet, which this widget does not install itself.
  empty_.get_style_context()->add_class("chat-tile-description");
  list_.set_name(listName);
  list_.set_valign(Gtk::ALIGN_START);
  list_.set_margin_bottom(12);
  // With no horizontal scrolling, rows have to fit the width of the window.
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(list_);
  add(spinner_, "loading");
  add(error_, "error");
  add(empty_, "empty");
  add(scroll_, "list");
  show_all_children();
}

void ChatListArea::showLoading() {
  spinner_.start();
  set_visible_child("loading");
}

void ChatListArea::showError(const std::string& error) {
  spinner_.stop();
  // Set as plain text, so markup characters in an error appear literally.
  error_.set_text("Error: " + error);
  set_visible_child("error");
}

void ChatListArea::showEmpty() {
  spinner_.stop();
  set_visible_child("empty");
}

void ChatListArea::showList() {
  spinner_.stop();
  set_visible_child("list");
}

}  // namespace morvane
