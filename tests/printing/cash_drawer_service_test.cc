/*
 * Checks that opening the cash drawer sends one fixed pulse through whichever printer the print
 * service is set to, and that the outcome comes back as a bool. The drawer service and the tests
 * share one print service: a test configures a printer there, asks the drawer to open, then looks
 * at what the fake USB backend or the loopback listener received.
 */
#include "app/printing/cash_drawer_service.h"

#include <gtest/gtest.h>

#include "app/core/event_loop.h"
#include "app/printing/print_service.h"
#include "tests/support/printing_doubles.h"
#include "tests/support/started_task.h"

namespace morvane {
namespace {

using testing::FakeUsbBackend;
using testing::LoopbackPrinter;

const PrintBytes kPulse{0x1B, 0x70, 0x00, 0x19, 0xFA};

class CashDrawerTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order and each is built from the one above it, so these
  // three cannot be reordered.
  std::shared_ptr<FakeUsbBackend::Shared> usb = std::make_shared<FakeUsbBackend::Shared>();
  std::shared_ptr<PrintService> printService = std::make_shared<PrintService>(
      std::make_shared<UsbPrinterService>(std::make_unique<FakeUsbBackend>(usb)));
  CashDrawerService drawer{printService};
};

TEST_F(CashDrawerTest, WithoutPrinterNothingIsSent) {
  EXPECT_FALSE(drawer.hasPrinter());
  testing::StartedTask<bool> opening(drawer.openDrawer());
  // Answered at once, without a turn of the main loop.
  ASSERT_TRUE(opening.done());
  EXPECT_FALSE(opening.get());
  EXPECT_TRUE(usb->sent.empty());
}

TEST_F(CashDrawerTest, NetworkPrinterGetsExactlyThePulseInOneConnection) {
  LoopbackPrinter network;
  printService->configurePrinter(network.address());
  EXPECT_TRUE(drawer.hasPrinter());
  EXPECT_TRUE(runUntilDone(drawer.openDrawer()));
  ASSERT_TRUE(pumpUntil([&] { return network.closedConnections().size() == 1; }));
  EXPECT_EQ(network.accepted(), 1);
  EXPECT_EQ(network.closedConnections()[0], kPulse);
}

TEST_F(CashDrawerTest, AttachedPrinterGetsThePulseAndAFailedSendIsFalse) {
  printService->configureUsbPrinter(testing::usbDevice("TM-T20", 0x04B8, 0x0202));
  EXPECT_TRUE(runUntilDone(drawer.openDrawer()));
  ASSERT_EQ(usb->sent.size(), 1u);
  EXPECT_EQ(usb->sent[0].second, kPulse);

  // The printer stays configured but its sends now fail; the network address below has no
  // listener. Both must come back as false.
  usb->sendResult = false;
  EXPECT_FALSE(runUntilDone(drawer.openDrawer()));
  printService->configurePrinter("127.0.0.1:" + std::to_string(testing::closedPort()));
  EXPECT_FALSE(runUntilDone(drawer.openDrawer()));
}

}  // namespace
}  // namespace morvane
