// The pair of choice buttons that switches a till's sheet between two ways of doing its job (a
// percentage or a fixed discount, an equal split or one by item).
#ifndef MORVANE_APP_UI_WIDGETS_POS_CHOICE_PAIR_H_
#define MORVANE_APP_UI_WIDGETS_POS_CHOICE_PAIR_H_

#include <gtkmm.h>

#include <functional>

namespace morvane {

// Two equal buttons of which one is marked selected. A tap runs `onChoose` with true for the
// first; the owner marks the choice with select().
class ChoicePair : public Gtk::Box {
 public:
  struct Option {
    const char* name;
    Glib::ustring label;
    const char* icon = nullptr;  // shown before the label when given
  };

  ChoicePair(Option first, Option second, std::function<void(bool first)> onChoose);

  void select(bool first);

 private:
  Gtk::Button first_;
  Gtk::Button second_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_POS_CHOICE_PAIR_H_
