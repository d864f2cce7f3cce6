// How the dashboard offers a newer version: a bar that stays until it is acted on or dismissed,
// or, for a required update, a dialog that cannot be dismissed.
#ifndef MORVANE_APP_UI_WIDGETS_DASHBOARD_UPDATE_OFFER_H_
#define MORVANE_APP_UI_WIDGETS_DASHBOARD_UPDATE_OFFER_H_

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

#include "app/core/url_launcher.h"
#include "app/services/platform/update_service.h"

namespace morvane {

// Drawn from offer() on, its room kept while it is not; Update hides it and runs `onUpdate`.
class UpdateSnackBar : public Gtk::Box {
 public:
  explicit UpdateSnackBar(std::function<void()> onUpdate);
  void offer(const std::string& versionName);

 private:
  std::function<void()> onUpdate_;
  Gtk::Label text_;
  Gtk::Button action_;
  Gtk::Button dismiss_;
};

// The release notes (or `fallback` without them) and one action, which opens the download page and
// leaves the dialog standing. It holds the launcher, not the screen: it may outlive the screen.
void showRequiredUpdateDialog(Gtk::Widget& anchor, const UpdateInfo& info, const char* fallback,
                              std::shared_ptr<UrlLauncher> launcher);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_DASHBOARD_UPDATE_OFFER_H_
