// An accessible object that outlives its widget (the accessibility bridge holds some for a while)
// is read as an object that is gone, whatever kind of widget it stood for.
#include "app/ui/widgets/common/defunct_states.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <functional>

#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

struct Kind {
  const char* name;
  std::function<GtkWidget*()> make;
};

TEST(DefunctStatesTest, EveryKindOfWidgetGoneReadsAsDefunct) {
  const Kind kinds[] = {
      {"label", [] { return gtk_label_new("Total"); }},
      {"entry", [] { return gtk_entry_new(); }},
      {"spin button", [] { return gtk_spin_button_new_with_range(0, 23, 1); }},
      {"button", [] { return gtk_button_new_with_label("Pay"); }},
      {"toggle button", [] { return gtk_toggle_button_new_with_label("Cash"); }},
      {"check button", [] { return gtk_check_button_new_with_label("Print"); }},
      {"radio button", [] { return gtk_radio_button_new_with_label(nullptr, "Card"); }},
      {"menu button", [] { return gtk_menu_button_new(); }},
      {"link button", [] { return gtk_link_button_new("https://example.com"); }},
      {"expander", [] { return gtk_expander_new("More"); }},
      {"window", [] { return gtk_window_new(GTK_WINDOW_TOPLEVEL); }},
      {"check menu item", [] { return gtk_check_menu_item_new_with_label("Sound"); }},
      {"box", [] { return gtk_box_new(GTK_ORIENTATION_VERTICAL, 0); }},
  };
  for (const Kind& kind : kinds) {
    GtkWidget* widget = kind.make();
    g_object_ref_sink(widget);
    // Held past the widget, as the bridge holds it.
    AtkObject* accessible = ATK_OBJECT(g_object_ref(gtk_widget_get_accessible(widget)));
    gtk_widget_destroy(widget);
    g_object_unref(widget);
    AtkStateSet* states = atk_object_ref_state_set(accessible);
    EXPECT_NE(states, nullptr) << kind.name;
    if (states != nullptr) {
      EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_DEFUNCT)) << kind.name;
      g_object_unref(states);
    }
    g_object_unref(accessible);
  }
}

// A kind still shown answers for itself, its states untouched.
TEST(DefunctStatesTest, AWidgetStillThereReadsAsItself) {
  testing::TestWindow window;
  Gtk::Button pay("Pay");
  window.show(pay);
  AtkStateSet* states = atk_object_ref_state_set(pay.get_accessible()->gobj());
  ASSERT_NE(states, nullptr);
  EXPECT_FALSE(atk_state_set_contains_state(states, ATK_STATE_DEFUNCT));
  EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_SHOWING));
  g_object_unref(states);
}

}  // namespace
}  // namespace morvane
