/*
 * Offers a newer version in one of two ways. The bar is built once, hidden, and each offer() fills
 * in the version and shows it until one of its buttons hides it again. The required update builds
 * a dialog whose button row is made here, and its button starts the launch without closing the
 * dialog.
 */
#include "app/ui/widgets/dashboard/update_offer.h"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/app_colors.h"

namespace morvane {

UpdateSnackBar::UpdateSnackBar(std::function<void()> onUpdate)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12), onUpdate_(std::move(onUpdate)) {
  set_name("update-snackbar");
  // The doubled braces come out of fmt as single ones; only the plain {} takes the colour.
  AppTheme::paint(*this, fmt::format("* {{ background-color: {}; padding: 8px 16px; }}",
                                     AppColors::surfaceVariant.css()));
  text_.set_name("update-snackbar-text");
  action_.set_label("Update");
  nameWidget(action_, "update-snackbar-action", "Update");
  nameWidget(dismiss_, "update-snackbar-dismiss", "Dismiss");
  dismiss_.set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_MENU);
  dismiss_.set_relief(Gtk::RELIEF_NONE);
  action_.set_relief(Gtk::RELIEF_NONE);
  pack_start(text_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(action_, Gtk::PACK_SHRINK);
  pack_start(dismiss_, Gtk::PACK_SHRINK);
  text_.set_halign(Gtk::ALIGN_START);
  action_.signal_clicked().connect([this] {
    // Hidden before the callback runs, so an offer() made from within it stays on screen.
    set_child_visible(false);
    onUpdate_();
  });
  dismiss_.signal_clicked().connect([this] { set_child_visible(false); });
  show_all_children();
  // Laid out from the first frame, drawn once offered: an offer arriving after the screen moves
  // nothing above it.
  set_child_visible(false);
}

void UpdateSnackBar::offer(const std::string& versionName) {
  text_.set_text("New version " + versionName + " available");
  set_child_visible(true);
}

void showRequiredUpdateDialog(Gtk::Widget& anchor, const UpdateInfo& info, const char* fallback,
                              std::shared_ptr<UrlLauncher> launcher) {
  // Notes that are present but empty count as none. The fallback must not be null in that case,
  // since a std::string is built from it.
  const std::string body = info.releaseNotes && !info.releaseNotes->empty()
                               ? *info.releaseNotes
                               : std::string(fallback);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  row->set_halign(Gtk::ALIGN_END);
  auto* open = Gtk::make_managed<Gtk::Button>("Open download page");
  nameWidget(*open, "dialog-action-open-download-page", "Open download page");
  open->get_style_context()->add_class("filled");
  // The handler owns a share of the launcher, which keeps it usable for as long as the button can
  // be pressed.
  open->signal_clicked().connect([launcher = std::move(launcher)] {
    spawn(UpdateService::launchUpdate(launcher), "open download page");
  });
  row->pack_start(*open, Gtk::PACK_SHRINK);
  row->show_all_children();
  // The dialog's task is passed as a parameter, not captured: a coroutine keeps its parameters in
  // its own frame, while the captures of this temporary lambda would be gone once the statement
  // ends. The dialog's answer is dropped.
  spawn(
      [](Task<std::optional<std::string>> dialog) -> Task<void> {
        co_await std::move(dialog);
      }(showDialog(anchor, "Update Required", body, {}, row, false)),
      "update dialog");
}

}  // namespace morvane
