/*
 * Builds two equal-width buttons and reports a tap through one callback, leaving the selected mark
 * to the owner's calls to select().
 */
#include "app/ui/widgets/pos/choice_pair.h"

#include <utility>

#include "app/ui/widgets/common/steady_size.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"

namespace morvane {

ChoicePair::ChoicePair(Option first, Option second, std::function<void(bool first)> onChoose)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8) {
  set_homogeneous(true);
  // Runs the same setup for both buttons by pairing each with its option, first then second, which
  // is also their order from the start edge.
  for (auto [button, option] : {std::pair{&first_, &first}, {&second_, &second}}) {
    nameWidget(*button, option->name, option->label);
    button->set_label(option->label);
    if (option->icon != nullptr) {
      button->set_image_from_icon_name(option->icon, Gtk::ICON_SIZE_BUTTON);
      button->set_always_show_image(true);
    }
    button->get_style_context()->add_class("choice");
    keepBoldWidth(*button);
    pack_start(*button);
  }
  // A tap only reports; the mark stays where it was until select() runs, and neither button is
  // marked before the first such call.
  first_.signal_clicked().connect([onChoose] { onChoose(true); });
  second_.signal_clicked().connect([onChoose] { onChoose(false); });
  show_all_children();
}

void ChoicePair::select(bool first) {
  // Both buttons are written on each call, so the old mark goes as the new one comes.
  setStyleClass(first_, "selected", first);
  setStyleClass(second_, "selected", !first);
}

}  // namespace morvane
