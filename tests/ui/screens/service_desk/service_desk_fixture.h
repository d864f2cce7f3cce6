// The running app over a signed-in spa terminal, with the fake server answering the desk's
// requests as each test scripts them, and helpers to read what the desk shows.
#ifndef MORVANE_TESTS_UI_SCREENS_SERVICE_DESK_SERVICE_DESK_FIXTURE_H_
#define MORVANE_TESTS_UI_SCREENS_SERVICE_DESK_SERVICE_DESK_FIXTURE_H_

#include <string>
#include <vector>

#include "app/core/event_loop.h"
#include "app/database/relational/connection.h"
#include "app/providers/service_desk/service_desk_ui.h"
#include "app/providers/sync/sync_providers.h"
#include "app/services/api/api_client.h"
#include "app/services/sync/initial_sync_service.h"
#include "app/services/sync/sync_service.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "tests/support/first_value_text.h"
#include "tests/ui/support/terminal_fixture.h"
#include "tools/dev_server/demo_business.h"
#include "tools/dev_server/demo_service_desk.h"

namespace morvane::testing {

class ServiceDeskFixture : public TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    registerDevice(std::nullopt);
    signIn(vertical());
  }
  // The business's vertical the terminal signs in with.
  virtual std::string vertical() const { return "spa"; }
  // GET "/api/v1/<path>" answers `reply` until told otherwise.
  void serve(const std::string& path, dev::DevReply reply) {
    server_.answerAlways("GET", "/api/v1/" + path, std::move(reply));
  }
  void serveAppointments(const nlohmann::json& items) {
    serve("appointments", dev::DevReply::json({{"data", items}}));
  }
  std::size_t requests(const std::string& method, const std::string& path) {
    return server_.count(method, "/api/v1/" + path);
  }
  void exec(std::string sql) {
    runUntilDone(db_->run([sql](Connection& c) { c.execute(sql, {}); }));
  }
  std::string text(std::string sql) {
    return runUntilDone(db_->run([sql](Connection& c) { return firstValueText(c, sql); }));
  }
  // The demo spa on the server, its catalog loaded here and today's appointments pulled (the
  // desk falls back to them offline), the terminal online.
  dev::DemoWorld loadDemoSpa() {
    dev::DemoWorld world = dev::installDemoBusiness(server_);
    storeIssuedTokens("spa-user-owner");
    InitialSyncService load(ApiClient(), db_, store_);
    runUntilDone(load.syncAll(std::string(dev::DemoSpa::kSlug)));
    runUntilDone(container_.read(syncServiceProvider)->service().pullMasterData());
    online(true);
    return world;
  }
  void openDesk() {
    app_->router().go("/service-desk");
    ASSERT_TRUE(waitFor([&] { return screenName() == "service-desk-screen"; })) << screenName();
  }
  ServiceDeskUiNotifier& desk() { return *container_.read(serviceDeskUiProvider); }
  // Names of the mapped children of the container `name`, in order.
  std::vector<std::string> shownChildren(const std::string& name) {
    std::vector<std::string> names;
    auto* box = findAs<Gtk::Container>(*app_, name);
    if (box == nullptr) return names;
    for (Gtk::Widget* child : box->get_children()) {
      if (child->get_mapped()) names.push_back(child->get_name());
    }
    return names;
  }
  bool sensitive(const std::string& name) {
    auto* widget = findByName(*app_, name);
    return widget != nullptr && widget->is_sensitive();
  }
  Glib::ustring toast() { return dynamic_cast<OverlayHost&>(*app_).toastText(); }
  // What came of the last step, as the appointment panel writes it; empty while none shows.
  Glib::ustring panelMessage() {
    auto* message = findAs<Gtk::Label>(*app_, "appointment-message");
    return message != nullptr && message->get_mapped() ? message->get_text() : Glib::ustring();
  }
  // A picture of the given size in the test's folder, as the gallery would hand it over.
  std::string picture(int width, int height, const std::string& name) {
    auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, width, height);
    pixbuf->fill(0x3366ccff);
    const std::string path = dir_.path() + "/" + name;
    pixbuf->save(path, "png");
    return path;
  }
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_UI_SCREENS_SERVICE_DESK_SERVICE_DESK_FIXTURE_H_
