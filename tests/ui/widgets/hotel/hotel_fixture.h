// The running app over a terminal enrolled in the demo hotel and synced once against the fake
// server, and a host that shows every room as a card and every open housekeeping task, as the
// hotel screen will.
#ifndef MORVANE_TESTS_UI_WIDGETS_HOTEL_HOTEL_FIXTURE_H_
#define MORVANE_TESTS_UI_WIDGETS_HOTEL_HOTEL_FIXTURE_H_

#include <memory>
#include <string>
#include <vector>

#include "app/providers/hospitality/hotel_providers.h"
#include "app/providers/hospitality/room_map.h"
#include "app/providers/sync/managed_sync_service.h"
#include "app/providers/sync/sync_providers.h"
#include "app/services/api/api_client.h"
#include "app/services/sync/initial_sync_service.h"
#include "app/services/sync/sync_service.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/hotel/housekeeping_card.h"
#include "app/ui/widgets/hotel/room_card.h"
#include "tests/ui/screens/floor/floor_fixture.h"
#include "tools/dev_server/demo_business.h"
#include "tools/dev_server/demo_hotel.h"

namespace morvane::testing {

// Rooms three to a row, then the open housekeeping tasks, then any task a test adds; rebuilt on
// every change of the lists.
class HotelCardHost : public Gtk::ScrolledWindow {
 public:
  explicit HotelCardHost(ScreenContext context)
      : context_(context),
        rooms_(context.container.read(hotelRoomsProvider)),
        tasks_(context.container.read(hotelHousekeepingProvider)) {
    set_name("hotel-card-host");
    get_style_context()->add_class("screen");
    set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    column_.set_margin_start(16);
    column_.set_margin_end(16);
    column_.set_margin_top(16);
    add(column_);
    roomChanges_ = rooms_->listen([this](const auto&) { rebuild(); });
    taskChanges_ = tasks_->listen([this](const auto&) { rebuild(); });
    rebuild();
    show_all();
  }
  // A card of its own for `task`, below the list (a completed task leaves the list).
  void addTask(HousekeepingTask task) {
    extra_.push_back(std::move(task));
    rebuild();
  }

 private:
  void rebuild() {
    removeChildrenLater(column_);
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_row_spacing(8);
    grid->set_column_spacing(8);
    grid->set_column_homogeneous(true);
    int i = 0;
    for (const Room& room : rooms_->state().value.value_or(std::vector<Room>{})) {
      auto* card = Gtk::make_managed<RoomCard>(roomMapOf(room), context_);
      card->set_size_request(-1, 120);
      grid->attach(*card, i % 3, i / 3);
      ++i;
    }
    column_.pack_start(*grid, Gtk::PACK_SHRINK);
    auto* tasks = Gtk::make_managed<Gtk::Grid>();
    tasks->set_row_spacing(8);
    tasks->set_column_spacing(8);
    tasks->set_column_homogeneous(true);
    std::vector<HousekeepingTask> shown = tasks_->state().value.value_or(
        std::vector<HousekeepingTask>{});
    shown.insert(shown.end(), extra_.begin(), extra_.end());
    i = 0;
    for (const HousekeepingTask& task : shown) {
      tasks->attach(*Gtk::make_managed<HousekeepingCard>(task, context_), i % 3, i / 3);
      ++i;
    }
    column_.pack_start(*tasks, Gtk::PACK_SHRINK);
    column_.show_all();
  }

  ScreenContext context_;
  std::shared_ptr<AsyncNotifier<std::vector<Room>>> rooms_;
  std::shared_ptr<AsyncNotifier<std::vector<HousekeepingTask>>> tasks_;
  std::vector<HousekeepingTask> extra_;
  Subscription roomChanges_;
  Subscription taskChanges_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 16};
};

class HotelFixture : public FloorFixture {
 protected:
  void SetUp() override {
    FloorFixture::SetUp();
    world_ = dev::installDemoBusiness(server_, {.now = clock_->now()});
    hotel_ = world_.hotel;
    signIn(std::string("hotel"));
    storeIssuedTokens("hotel-user-owner");
    InitialSyncService load(ApiClient(), db_, store_);
    runUntilDone(load.syncAll(std::string(dev::DemoHotel::kSlug)));
    online(true);
    syncNow();
  }
  void syncNow() { runUntilDone(container_.read(syncServiceProvider)->service().fullSync()); }
  ScreenContext context() { return {container_, app_->router()}; }
  // The card host over the screen shown, as a page of its own.
  HotelCardHost& showHost() {
    auto* host = Gtk::make_managed<HotelCardHost>(context());
    spawn(discard(dynamic_cast<OverlayHost&>(*app_).present(*host, ModalPlacement::fill, false)),
          "card host");
    pump();
    return *host;
  }
  bool toastIs(const std::string& text, const char* kind) {
    return waitFor([&] {
      auto* toastBox = findByName(*app_, "toast");
      return toast() == text && toastBox != nullptr && toastBox->get_visible() &&
             toastBox->get_style_context()->has_class(kind);
    });
  }

  static Task<void> discard(Task<std::optional<std::string>> shown) { co_await std::move(shown); }

  dev::DemoWorld world_;
  std::shared_ptr<dev::DemoHotelDesk> hotel_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_UI_WIDGETS_HOTEL_HOTEL_FIXTURE_H_
