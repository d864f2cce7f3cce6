// What a screen does with the order in the cart before it puts another order there, and before
// staff leave the sale screen with lines that are not stored yet: nothing staff entered is
// dropped without a word.
//
// Names: the question's actions "dialog-action-keep" and "dialog-action-drop"; the leaving
// question's "dialog-action-stay", "dialog-action-discard" and "dialog-action-store".
#ifndef MORVANE_APP_UI_WIDGETS_POS_CART_ASIDE_H_
#define MORVANE_APP_UI_WIDGETS_POS_CART_ASIDE_H_

#include <gtkmm.h>

#include "app/core/provider.h"
#include "app/core/task.h"
#include "app/ui/widgets/common/alive_guard.h"

namespace morvane {

// Holds the order in the cart and says so ("Order #3 held"), or asks before dropping one that
// cannot be held. Completes with whether the route may put its order into the cart: not when
// staff keep the order, nor when holding it failed (said in a message). An empty cart goes on at
// once without a word. `guard` watches `anchor`, where the messages and the question show.
Task<bool> putCartAside(Gtk::Widget* anchor, AliveGuard guard, ProviderContainer* container);

// Before staff leave the sale screen: a cart bound to a stored order (a tab, a table) that holds
// lines not stored with it asks whether to store them with the order, drop them, or stay.
// Completes with whether staff may leave; the lines are stored first when they chose so.
Task<bool> settleUnsentLines(Gtk::Widget* anchor, AliveGuard guard, ProviderContainer* container);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_POS_CART_ASIDE_H_
