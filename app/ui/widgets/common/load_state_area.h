// A stack that shows what an async read has so far: a "loading" page with its spinner until a
// value is there, a "status" page with the error when the read failed. The caller shows the value.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_LOAD_STATE_AREA_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_LOAD_STATE_AREA_H_

#include <gtkmm.h>

#include "app/core/async_value.h"

namespace morvane {

// True when `state` holds a value to show (the spinner is then stopped); otherwise the stack shows
// the error or the spinner. `waitForFresh` also keeps the spinner while a newer read runs.
template <typename T>
bool showLoadState(const AsyncValue<T>& state, Gtk::Stack& area, Gtk::Spinner& spinner,
                   Gtk::Label& status, bool waitForFresh = false) {
  if (state.error) {
    status.set_text("Error: " + state.errorText());
    area.set_visible_child("status");
    return false;
  }
  if (!state.value || (waitForFresh && state.isLoading)) {
    spinner.start();
    area.set_visible_child("loading");
    return false;
  }
  spinner.stop();
  return true;
}

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_LOAD_STATE_AREA_H_
