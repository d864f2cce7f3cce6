// The Services tab: the desk's services as cards in two columns, each 1.6 times as wide as high;
// a tap adds the service to the walk-in under way (the grid itself shows no selection).
//
// Names: "service-grid", "service-grid-scroll", "service-grid-spinner", "service-grid-error" (its
// text "service-grid-error-text", "service-grid-retry"), "service-grid-empty", cards
// "service-card-<index>" with "service-card-name-<index>", "service-card-category-<index>",
// "service-card-price-<index>" and "service-card-duration-<index>".
#ifndef MORVANE_APP_UI_WIDGETS_SERVICE_DESK_SERVICE_GRID_H_
#define MORVANE_APP_UI_WIDGETS_SERVICE_DESK_SERVICE_GRID_H_

#include <gtkmm.h>

#include <memory>

#include "app/core/async_value.h"
#include "app/core/state_notifier.h"
#include "app/providers/service_desk/service_desk_data.h"
#include "app/providers/service_desk/service_desk_ui.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/width_follower.h"

namespace morvane {

class ServiceGrid : public Gtk::Stack {
 public:
  explicit ServiceGrid(ScreenContext context);

 private:
  void show(const AsyncValue<JsonMaps>& state);
  Gtk::Widget* card(const nlohmann::json& service, std::size_t index);
  void onWidth(int width);

  std::shared_ptr<AsyncNotifier<JsonMaps>> services_;
  std::shared_ptr<ServiceDeskUiNotifier> desk_;
  Subscription changes_;
  Gtk::Spinner spinner_;
  Gtk::Label errorText_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Grid grid_;
  int cardHeight_ = 110;  // until the tab's width is known
  WidthFollower width_{*this, [this](int width) { onWidth(width); }};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_SERVICE_DESK_SERVICE_GRID_H_
