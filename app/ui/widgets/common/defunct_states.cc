#include "app/ui/widgets/common/defunct_states.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <array>
#include <cstddef>
#include <utility>

namespace morvane {
namespace {

using RefStateSet = AtkStateSet* (*)(AtkObject*);

// Parents before their kinds: a kind that does not answer for itself asks its parent's answer,
// and a kind first readied here takes its parent's answer as it is then.
constexpr std::array kAnsweringNone = {
    &gtk_label_accessible_get_type,           &gtk_entry_accessible_get_type,
    &gtk_spin_button_accessible_get_type,     &gtk_button_accessible_get_type,
    &gtk_toggle_button_accessible_get_type,   &gtk_radio_button_accessible_get_type,
    &gtk_menu_button_accessible_get_type,     &gtk_link_button_accessible_get_type,
    &gtk_lock_button_accessible_get_type,     &gtk_scale_button_accessible_get_type,
    &gtk_expander_accessible_get_type,        &gtk_window_accessible_get_type,
    &gtk_check_menu_item_accessible_get_type, &gtk_radio_menu_item_accessible_get_type,
};

// Each kind's own answer, which its replacement asks first.
std::array<RefStateSet, kAnsweringNone.size()> ownAnswers{};

template <std::size_t kKind>
AtkStateSet* refStateSet(AtkObject* accessible) {
  if (AtkStateSet* states = ownAnswers[kKind](accessible)) return states;
  AtkStateSet* gone = atk_state_set_new();
  atk_state_set_add_state(gone, ATK_STATE_DEFUNCT);
  return gone;
}

template <std::size_t... kKinds>
void replaceAnswers(std::index_sequence<kKinds...>) {
  (
      [] {
        // Held for the life of the process, as GTK holds every class it made.
        auto* kind = ATK_OBJECT_CLASS(g_type_class_ref(kAnsweringNone[kKinds]()));
        ownAnswers[kKinds] = kind->ref_state_set;
        kind->ref_state_set = &refStateSet<kKinds>;
      }(),
      ...);
}

}  // namespace

void answerDefunctStates() {
  static const bool replaced = [] {
    replaceAnswers(std::make_index_sequence<kAnsweringNone.size()>());
    return true;
  }();
  (void)replaced;
}

}  // namespace morvane
