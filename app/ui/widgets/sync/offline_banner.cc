/*
 * Shows a strip while the terminal counts as offline and leaves its space on the screen to room_.
 * A change of the online state or of the connectivity report runs the same update(), which also
 * remembers in told_ whether the outage on display was a reported one.
 */
#include "app/ui/widgets/sync/offline_banner.h"

#include <fmt/format.h>

#include "app/providers/platform/clock_provider.h"
#include "app/utils/app_colors.h"

namespace morvane {

OfflineBanner::OfflineBanner(ProviderContainer& container)
    : online_(container.read(isOnlineProvider)),
      connectivity_(container.read(connectivityProvider)),
      content_(Gtk::ORIENTATION_HORIZONTAL, 8),
      label_(kText),
      colors_(Gtk::CssProvider::create()),
      room_(*this, *container.read(clockProvider)) {
  set_name("offline-banner");
  set_hexpand(true);
  colors_->load_from_data(
      fmt::format("* {{ background-color: {}; color: {}; }}\n"
                  "box {{ padding: 6px 12px; }}\n"
                  "label {{ font-size: 13px; font-weight: 600; }}\n",
                  AppColors::error.css(), AppColors::onBackground.css()));
  for (Gtk::Widget* w : {static_cast<Gtk::Widget*>(this), static_cast<Gtk::Widget*>(&content_),
                         static_cast<Gtk::Widget*>(&icon_), static_cast<Gtk::Widget*>(&label_)}) {
    w->get_style_context()->add_provider(colors_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  icon_.set_from_icon_name("network-offline-symbolic", Gtk::ICON_SIZE_MENU);
  icon_.set_pixel_size(16);
  label_.set_name("offline-banner-text");
  content_.set_halign(Gtk::ALIGN_CENTER);
  content_.pack_start(icon_, Gtk::PACK_SHRINK);
  content_.pack_start(label_, Gtk::PACK_SHRINK);
  add(content_);
  content_.show_all();

  subscription_ = online_->listen([this](bool) { update(); });
  reports_ = connectivity_->listen([this](const AsyncValue<bool>&) { update(); });
  update();
}

void OfflineBanner::update() {
  if (!online_->state()) {
    // Once set, it stays set for the rest of the outage, even if the connectivity state goes back
    // to loading.
    told_ = told_ || !connectivity_->state().isLoading;
    room_.show(true);
  } else if (told_ || room_.keepingRoom()) {
    // Later updates while online then depend on keepingRoom() alone; once no room is kept, they
    // reach close().
    told_ = false;
    room_.show(false);
  } else {
    room_.close();
  }
}

}  // namespace morvane
