/*
 * Checks that the printing providers share one print service and that start-up configures that
 * same object from the key store. The tests read from a fresh container, change the service or the
 * fake store, and look at the result through another provider or a later read. The store has to be
 * filled before applyPersistedPrinterConfig runs, because that step reads it.
 */
#include "app/providers/printing/printing_providers.h"

#include <gtest/gtest.h>

#include "app/core/event_loop.h"
#include "app/services/api/api_client.h"
#include "tests/support/fake_secure_store.h"

namespace morvane {
namespace {

using testing::FakeSecureStore;

class PrintingProvidersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ApiClient holds its store in static state, so the earlier one is kept here and put back in
    // TearDown; otherwise the fake would stay in place for later tests.
    previous = ApiClient::secureStore();
    ApiClient::setSecureStore(store);
  }
  void TearDown() override { ApiClient::setSecureStore(previous); }

  std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
  std::shared_ptr<SecureStore> previous;
};

TEST_F(PrintingProvidersTest, OneSharedServiceStartsWithoutPrinter) {
  ProviderContainer container;
  auto service = container.read(printServiceProvider);
  EXPECT_EQ(service, container.read(printServiceProvider));
  EXPECT_EQ(service->transport(), PrintTransport::tcp);
  EXPECT_FALSE(service->hasPrinter());
  EXPECT_FALSE(service->spoolarkAddress().has_value());
}

TEST_F(PrintingProvidersTest, TheDrawerOpensThroughTheSharedService) {
  ProviderContainer container;
  auto drawer = container.read(cashDrawerServiceProvider);
  EXPECT_FALSE(drawer->hasPrinter());
  // The drawer was read before this call and still sees the printer, so it must consult the shared
  // service and not a copy taken when it was created.
  container.read(printServiceProvider)->configurePrinter("127.0.0.1:9100");
  EXPECT_TRUE(drawer->hasPrinter());
  // Each caller of the factory gets an attached-printer service of its own.
  auto factory = container.read(usbPrinterServiceFactoryProvider);
  EXPECT_NE((*factory)(), (*factory)());
}

TEST_F(PrintingProvidersTest, StartUpAppliesTheStoredChoiceToTheSharedService) {
  store->values = {{"printer_tcp_addr", "127.0.0.1:9100"}, {"spoolark_addr", "127.0.0.1:8080"}};
  ProviderContainer container;
  runUntilDone(applyPersistedPrinterConfig(&container));
  auto service = container.read(printServiceProvider);
  EXPECT_EQ(service->tcpAddress(), "127.0.0.1:9100");
  EXPECT_EQ(service->spoolarkAddress(), "127.0.0.1:8080");
  EXPECT_EQ(service->transport(), PrintTransport::tcp);
}

TEST_F(PrintingProvidersTest, StartUpWithNothingStoredKeepsTheInitialService) {
  ProviderContainer container;
  runUntilDone(applyPersistedPrinterConfig(&container));
  EXPECT_FALSE(container.read(printServiceProvider)->hasPrinter());
}

TEST_F(PrintingProvidersTest, AnUnreadableKeyStoreFailsTheStep) {
  // A failed read has to surface from the task. Treating it as an empty store would look the same
  // as a terminal with no printer chosen.
  store->failWith("Cannot create an item in a locked collection");
  ProviderContainer container;
  EXPECT_THROW(runUntilDone(applyPersistedPrinterConfig(&container)), std::exception);
}

}  // namespace
}  // namespace morvane
