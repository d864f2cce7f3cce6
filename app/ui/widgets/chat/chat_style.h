// The look of the chat screens and their voice notes, installed once per window.
#ifndef MORVANE_APP_UI_WIDGETS_CHAT_CHAT_STYLE_H_
#define MORVANE_APP_UI_WIDGETS_CHAT_CHAT_STYLE_H_

#include <gtkmm.h>

namespace morvane {

void installChatStyle(Gtk::Widget& widget);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_CHAT_CHAT_STYLE_H_
