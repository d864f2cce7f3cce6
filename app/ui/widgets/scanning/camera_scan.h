// One code read with the camera: the full-screen scanner page opens over `anchor` and closes on
// the first code it reads. Completes with that code, or nothing when the operator closes the page.
// The camera and the clock are the container's.
#ifndef MORVANE_APP_UI_WIDGETS_SCANNING_CAMERA_SCAN_H_
#define MORVANE_APP_UI_WIDGETS_SCANNING_CAMERA_SCAN_H_

#include <gtkmm.h>

#include <optional>
#include <string>

#include "app/core/provider.h"
#include "app/core/task.h"

namespace morvane {

Task<std::optional<std::string>> scanOneCode(Gtk::Widget& anchor, ProviderContainer& container);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SCANNING_CAMERA_SCAN_H_
