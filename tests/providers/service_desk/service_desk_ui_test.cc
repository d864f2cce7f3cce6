// The desk's state: what each operation keeps and what it empties.
#include "app/providers/service_desk/service_desk_ui.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using nlohmann::json;

// Drives the desk's notifier on its own, with no database or server: operations are called in
// sequence and state() is read after them, so later expectations depend on what earlier calls left
// behind. The last test goes below the notifier, to the copyWith that derives one state from
// another.
TEST(ServiceDeskUiTest, ServicesAreKeptInOrderWithRepeatsAndRemovedByPosition) {
  ServiceDeskUiNotifier desk;
  const json massage = {{"id", "svc-1"}, {"name", "Massage"}};
  const json facial = {{"id", "svc-2"}, {"name", "Facial"}};
  desk.addService(massage);
  desk.addService(facial);
  desk.addService(massage);
  EXPECT_EQ(desk.state().selectedServices, (std::vector<json>{massage, facial, massage}));
  // Position decides, not equality: of massage, facial, massage only the first goes, while
  // removing by value would leave facial alone.
  desk.removeService(0);
  EXPECT_EQ(desk.state().selectedServices, (std::vector<json>{facial, massage}));
  desk.removeService(5);  // no such entry
  EXPECT_EQ(desk.state().selectedServices.size(), 2u);
}

TEST(ServiceDeskUiTest, PanelsKeepOrEmptyWhatWasPicked) {
  ServiceDeskUiNotifier desk;
  const json customer = {{"id", "cust-1"}, {"name", "Hnin Wai"}};
  const json appointment = {{"id", "appt-1"}};
  desk.setTab(ServiceDeskTab::crm);
  desk.selectCustomer(customer);
  desk.addService({{"id", "svc-1"}});
  desk.startCheckIn(appointment);
  EXPECT_EQ(desk.state().activeContext, ServiceDeskContext::checkIn);
  EXPECT_EQ(desk.state().sessionSource, appointment);
  EXPECT_EQ(desk.state().selectedServices.size(), 1u);  // kept
  EXPECT_EQ(desk.state().selectedCustomer, customer);
  EXPECT_EQ(desk.state().activeTab, ServiceDeskTab::crm);

  // Runs on the state the check-in left filled, so the empty fields below prove clearing and not a
  // fresh start.
  desk.startWalkIn();
  EXPECT_EQ(desk.state().activeContext, ServiceDeskContext::walkIn);
  EXPECT_TRUE(desk.state().selectedServices.empty());
  EXPECT_FALSE(desk.state().selectedCustomer);
  EXPECT_FALSE(desk.state().sessionSource);
  EXPECT_EQ(desk.state().activeTab, ServiceDeskTab::crm);

  desk.viewCrm(customer);
  EXPECT_EQ(desk.state().activeContext, ServiceDeskContext::crmView);
  desk.clearCustomer();
  EXPECT_EQ(desk.state().activeContext, ServiceDeskContext::crmView);
  EXPECT_FALSE(desk.state().selectedCustomer);

  // Picks a customer again so reset has one to drop; comparing with a default state also covers
  // the tab set to crm earlier.
  desk.viewCrm(customer);
  desk.reset();
  EXPECT_EQ(desk.state(), ServiceDeskUiState{});
}

TEST(ServiceDeskUiTest, CopyWithEmptiesTheMapsOnlyThroughItsFlags) {
  const ServiceDeskUiState full = ServiceDeskUiState{}.copyWith(
      {.selectedCustomer = json{{"id", "c"}}, .sessionSource = json{{"id", "a"}}});
  EXPECT_EQ(full.copyWith({}), full);
  // A clear flag beats a value given in the same call: the customer with id other is discarded,
  // not stored.
  const ServiceDeskUiState cleared = full.copyWith(
      {.selectedCustomer = json{{"id", "other"}}, .clearCustomer = true, .clearSession = true});
  EXPECT_FALSE(cleared.selectedCustomer);
  EXPECT_FALSE(cleared.sessionSource);
}

}  // namespace
}  // namespace morvane
