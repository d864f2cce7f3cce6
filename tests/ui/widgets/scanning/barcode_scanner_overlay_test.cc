/*
 * Runs the camera scanner page in a test window, with a scripted camera and a clock moved by hand.
 * A code read by the camera reaches the caller's callback only after it has settled for 500 ms;
 * the callback then closes the page, and the closing value becomes the result of the task. Closing
 * the page earlier ends the task with no value. The tests feed reads through the camera's callback
 * and pump the main loop after each change, since the page's reactions run there.
 */
#include "app/ui/widgets/scanning/barcode_scanner_overlay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scripted_camera.h"
#include "tests/support/started_task.h"
#include "tests/ui/support/ui_test_support.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::findAs;
using testing::findByName;
using testing::pump;
using testing::StartedTask;

using testing::ScriptedCamera;
using testing::ScriptedScanner;

class BarcodeScannerOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppTheme::install(Gdk::Screen::get_default());
    window.show(host);
  }
  // Opens the page as the sale screen does: the callback closes it with the code.
  void open(std::unique_ptr<CameraScanner> scanner = nullptr) {
    // Without a scanner of its own, a test gets one that reports to the shared camera, so it can
    // feed reads and look at the torch, the switches and the stop.
    if (!scanner) scanner = std::make_unique<ScriptedScanner>(camera);
    result = std::make_unique<StartedTask<std::optional<std::string>>>(BarcodeScannerOverlay::show(
        host, std::move(scanner),
        [this](BarcodeScannerOverlay& page, const std::string& code) {
          delivered.push_back(code);
          // Closing with the code is what completes result, so the delivered code and the task's
          // value must agree.
          closeModal(page, code);
        },
        clock));
    pump();
  }
  void detect(const std::string& code) {
    // A read with no callback set is dropped.
    if (camera->callbacks.onDetect) camera->callbacks.onDetect(CameraDetection{{code}});
    pump();
  }
  Gtk::Widget* page() { return findByName(host, "barcode-scanner"); }
  bool torchLit() {
    auto* torch = findAs<Gtk::Button>(host, "scanner-torch");
    return torch->get_image()->get_style_context()->has_class("torch-on");
  }

  FakeClock clock;
  testing::TestWindow window;
  // Built from clock, so clock must be declared before it. As the last member, result is destroyed
  // first, while the host and camera still exist.
  OverlayHost host{clock};
  std::shared_ptr<ScriptedCamera> camera = std::make_shared<ScriptedCamera>();
  std::vector<std::string> delivered;
  std::unique_ptr<StartedTask<std::optional<std::string>>> result;
};

TEST_F(BarcodeScannerOverlayTest, DeliversTheSettledCodeOnceAndTheCallerClosesIt) {
  open();
  ASSERT_NE(page(), nullptr);
  EXPECT_EQ(findAs<Gtk::Label>(*page(), "scanner-hint")->get_text(),
            "Point camera at barcode or QR code");
  EXPECT_TRUE(camera->started);
  detect("4006381333931");
  // The second read of the same code at 499 ms must not restart the wait: 1 ms later the 500 ms
  // since the first read are full and the code is delivered once.
  clock.advance(499ms);
  detect("4006381333931");
  EXPECT_TRUE(delivered.empty());
  clock.advance(1ms);
  pump();
  EXPECT_EQ(delivered, (std::vector<std::string>{"4006381333931"}));
  ASSERT_TRUE(result->done());
  EXPECT_EQ(result->get(), "4006381333931");
  EXPECT_TRUE(camera->stopped);
  EXPECT_EQ(host.modalCount(), 0u);
}

TEST_F(BarcodeScannerOverlayTest, ClosingWithin500MsDeliversNothing) {
  open();
  detect("4006381333931");
  clock.advance(300ms);
  testing::click(host, "scanner-close");
  // 300 ms plus 1 s is well past the settling time, so a wait left running after the close would
  // show up here.
  clock.advance(1s);
  pump();
  EXPECT_TRUE(delivered.empty());
  ASSERT_TRUE(result->done());
  EXPECT_EQ(result->get(), std::nullopt);
  EXPECT_TRUE(camera->stopped);
}

TEST_F(BarcodeScannerOverlayTest, TorchAndCameraButtons) {
  open();
  EXPECT_FALSE(torchLit());
  testing::click(host, "scanner-torch");
  EXPECT_TRUE(camera->torch);
  EXPECT_TRUE(torchLit());
  testing::click(host, "scanner-torch");
  EXPECT_FALSE(torchLit());
  testing::click(host, "scanner-switch-camera");
  EXPECT_EQ(camera->switches, 1);
  testing::click(host, "scanner-close");
}

TEST_F(BarcodeScannerOverlayTest, ReadsCountOnlyWhileThePageIsOnTop) {
  open();
  StartedTask<std::optional<std::string>> dialog(
      showDialog(*page(), "Help", "", {DialogAction{"ok", "OK", DialogActionStyle::text}}));
  pump();
  // Read while the dialog covers the page. It must not be kept for later either: once the dialog
  // is gone, a new read has to settle for its own 500 ms, and only that one is counted.
  detect("4006381333931");
  clock.advance(1s);
  pump();
  EXPECT_TRUE(delivered.empty());
  host.closeTop(std::nullopt);
  pump();
  detect("4006381333931");
  clock.advance(500ms);
  pump();
  EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(BarcodeScannerOverlayTest, AMachineWithoutACameraSaysSo) {
  // This machine's own cameras: none here, so the page shows the camera's "no camera" state.
  if (std::filesystem::exists("/dev/video0")) GTEST_SKIP() << "this machine has a camera";
  // Uses the real device scanner in place of the scripted one, so the outcome depends on the
  // machine running the test.
  open(makeVideoDeviceScannerFactory()->create());
  auto* state = findAs<Gtk::Label>(host, "scanner-camera-state");
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(state->get_mapped());
  EXPECT_EQ(state->get_text(), "No camera found");
  testing::click(host, "scanner-close");
  EXPECT_EQ(host.modalCount(), 0u);
}

}  // namespace
}  // namespace morvane
