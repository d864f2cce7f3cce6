// The running app over a signed-in gym terminal, with the demo gym on the fake server, and helpers
// to drive and read the reception.
#ifndef MORVANE_TESTS_UI_SCREENS_GYM_GYM_FIXTURE_H_
#define MORVANE_TESTS_UI_SCREENS_GYM_GYM_FIXTURE_H_

#include <string>
#include <string_view>
#include <vector>

#include "app/providers/gym/gym_reception_ui.h"
#include "app/providers/hospitality/vertical_api_provider.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/gym/timetable_day.h"
#include "tests/ui/support/terminal_fixture.h"
#include "tools/dev_server/demo_business.h"
#include "tools/dev_server/demo_gym.h"

namespace morvane::testing {

class GymFixture : public TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    // One attempt per request: a test counts the requests the reception makes, and an unanswered
    // read ends at once instead of after the client's pauses between tries.
    ApiClientOptions options;
    options.baseUrl = server_.apiUrl();
    options.store = store_;
    options.retryDelays = {};
    container_.overrideWithValue(verticalApiProvider,
                                 std::make_shared<VerticalApiService>(ApiClient(options)));
    world_ = dev::installDemoBusiness(server_);
    registerDevice(std::nullopt);
    signIn(std::string("gym"));
    storeIssuedTokens("gym-user-owner");
    online(true);
  }
  void openReception() {
    app_->router().go("/gym/reception");
    ASSERT_TRUE(waitFor([&] { return screenName() == "gym-reception-screen"; })) << screenName();
  }
  GymReceptionUiNotifier& gym() { return *container_.read(gymReceptionUiProvider); }
  dev::DemoGymReception& demo() { return *world_.gym; }
  std::size_t requests(const std::string& method, const std::string& path) {
    return server_.count(method, "/api/v1/" + path);
  }
  std::vector<dev::DevRequest> sent(const std::string& method, const std::string& path) {
    return server_.received(method, "/api/v1/" + path);
  }
  Glib::ustring toast() { return dynamic_cast<OverlayHost&>(*app_).toastText(); }
  bool toastReads(const Glib::ustring& text) {
    return waitFor([&] { return toast() == text; });
  }
  bool hasClass(const std::string& name, const std::string& styleClass) {
    auto* widget = findByName(*app_, name);
    return widget != nullptr && widget->get_style_context()->has_class(styleClass);
  }
  bool sensitive(const std::string& name) {
    auto* widget = findByName(*app_, name);
    return widget != nullptr && widget->is_sensitive();
  }
  void clickWhenShown(const std::string& name) {
    ASSERT_TRUE(shows(name)) << name;
    clickOn(name);
  }
  // Types into the entry named `name`, as the keyboard would (its changed signal runs).
  void typeInto(const std::string& name, const std::string& text) {
    enterText(*app_, name, text);
  }
  // Scrolls the scrolled area holding the widget named `name` to its end, as a finger would.
  void scrollToEnd(const std::string& name) {
    for (Gtk::Widget* w = findByName(*app_, name); w != nullptr; w = w->get_parent()) {
      if (auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(w)) {
        const auto shown = scroll->get_vadjustment();
        shown->set_value(shown->get_upper() - shown->get_page_size());
        return;
      }
    }
  }
  // Whether the widgets named `a` and `b` are both drawn and share any pixel of the window.
  bool overlap(const std::string& a, const std::string& b) {
    Gtk::Widget* first = findByName(*app_, a);
    Gtk::Widget* second = findByName(*app_, b);
    if (first == nullptr || second == nullptr || !first->get_mapped() || !second->get_mapped()) {
      return false;
    }
    int ax = 0, ay = 0, bx = 0, by = 0;
    Gtk::Widget& top = *app_->get_toplevel();
    first->translate_coordinates(top, 0, 0, ax, ay);
    second->translate_coordinates(top, 0, 0, bx, by);
    return ax < bx + second->get_allocated_width() && bx < ax + first->get_allocated_width() &&
           ay < by + second->get_allocated_height() && by < ay + first->get_allocated_height();
  }
  // The painted day of the timetable that holds the class `id`, or null.
  TimetableDay* dayOf(const std::string& id) {
    for (std::string_view day : kGymWeekdays) {
      auto* cards = findAs<TimetableDay>(*app_, "timetable-classes-" + std::string(day));
      if (cards != nullptr && cards->cardArea(id)) return cards;
    }
    return nullptr;
  }
  // Until the timetable shows the card of the class `id`.
  bool showsClass(const std::string& id) {
    return waitFor([&] {
      TimetableDay* day = dayOf(id);
      return day != nullptr && day->get_mapped();
    });
  }
  // Presses the card of the class `id` where it is painted, scrolling to it as a person would.
  void pressClass(const std::string& id) {
    ASSERT_TRUE(showsClass(id)) << id;
    TimetableDay* day = dayOf(id);
    // Scrolled to and read before it is pressed.
    testing::scrollAreaIntoView(*day, *day->cardArea(id));
    testing::letItBeRead(*day);
    pressAt(*day, *day->cardArea(id), "the class " + id);
  }
  // The ids of the classes of `day` ("monday" ...), top to bottom.
  std::vector<std::string> classesOn(const std::string& day) {
    std::vector<std::string> ids;
    auto* cards = findAs<TimetableDay>(*app_, "timetable-classes-" + day);
    if (cards == nullptr) return ids;
    for (const TimetableDay::Card& card : cards->cards()) ids.push_back(card.id);
    return ids;
  }
  // What the card of the class `id` shows; null when no day holds it.
  const TimetableDay::Card* classCard(const std::string& id) {
    TimetableDay* day = dayOf(id);
    if (day == nullptr) return nullptr;
    for (const TimetableDay::Card& card : day->cards()) {
      if (card.id == id) return &card;
    }
    return nullptr;
  }
  nlohmann::json demoMember(const std::string& id) {
    for (const auto& m : demo().members) {
      if (m["id"] == id) return m;
    }
    return nullptr;
  }
  nlohmann::json demoSchedule(const std::string& id) {
    for (const auto& s : demo().schedules) {
      if (s["id"] == id) return s;
    }
    return nullptr;
  }

  dev::DemoWorld world_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_UI_SCREENS_GYM_GYM_FIXTURE_H_
