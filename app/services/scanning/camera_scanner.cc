/*
 * Runs a video device on a detached thread that pulls grey frames, decodes them and posts status,
 * picture and codes to the main loop. The scanner object stays on the main loop; the thread works
 * on copies of the device path and callbacks and shares only the Capture with it. Each posted call
 * checks the stop flag again when it runs, so a stop or a camera switch also silences what is
 * still queued. Torch changes bypass the thread and set a control on the device directly.
 */
#include "app/services/scanning/camera_scanner.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <utility>

#include "app/core/event_loop.h"
#include "app/core/log.h"
#include "app/services/platform/media_library.h"

namespace morvane {

std::vector<std::string> decodeCodes(const GrayFrame& frame) {
  // The library gets only a pointer with width and height, so a buffer shorter than those promise
  // must not reach it. The cast comes before the product, which keeps a large picture from
  // overflowing int.
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.pixels.size() < static_cast<std::size_t>(frame.width) * frame.height) {
    return {};
  }
  const MediaLibraryLoad& media = mediaLibrary();
  if (!media.library) {
    logf("CAMERA", "no code reader: {}", media.error);
    return {};
  }
  std::vector<std::string> codes;
  // The lambda captures nothing, so it can convert to a plain function pointer; the vector reaches
  // it through the last argument instead.
  media.library->decodeCodes(
      frame.pixels.data(), frame.width, frame.height,
      [](void* codes, const char* text) {
        static_cast<std::vector<std::string>*>(codes)->emplace_back(text);
      },
      &codes);
  return codes;
}

namespace {

constexpr const char* kNoCamera = "No camera found";
constexpr const char* kCameraFailed = "The camera could not be started";

std::vector<std::string> videoDevices() {
  std::vector<std::string> devices;
  std::error_code error;
  // With the error_code, a /dev that cannot be opened gives an empty list instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("video", 0) == 0) devices.push_back(entry.path().string());
  }
  // Directory order is unspecified, so sorting settles which device an index means. It goes by
  // text: video10 comes before video2.
  std::sort(devices.begin(), devices.end());
  return devices;
}

// The torch is the flash LED in torch mode, on devices that have one. Controls may be set
// beside a running capture.
bool setFlashTorch(const std::string& device, bool on) {
  const int fd = ::open(device.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  v4l2_control control{};
  control.id = V4L2_CID_FLASH_LED_MODE;
  control.value = on ? V4L2_FLASH_LED_MODE_TORCH : V4L2_FLASH_LED_MODE_NONE;
  const bool done = ::ioctl(fd, VIDIOC_S_CTRL, &control) == 0;
  ::close(fd);
  return done;
}

// One capture of one device on a thread of its own: frames are pulled, decoded there, and their
// results posted to the main loop while the capture is wanted.
struct Capture {
  // Set on the main loop and read by the capture thread too, hence atomic. It is never set back to
  // false: every run gets a Capture of its own.
  std::atomic<bool> stopped{false};
};

class VideoDeviceScanner : public CameraScanner {
 public:
  ~VideoDeviceScanner() override { stop(); }

  void start(Callbacks callbacks) override {
    callbacks_ = std::move(callbacks);
    devices_ = videoDevices();
    run();
  }

  void stop() override {
    // The flag goes up before the pointer is dropped, as the thread holds its own reference and
    // learns of the stop only through it. Nothing here waits for the thread to end.
    if (capture_) capture_->stopped = true;
    capture_.reset();
    callbacks_ = {};
  }

  void switchCamera() override {
    if (devices_.size() < 2 || !capture_) return;
    capture_->stopped = true;
    // Wraps round the list: with two devices, index 1 goes back to 0. The old capture is stopped
    // first, so its late frames cannot mix with those of the new one.
    index_ = (index_ + 1) % devices_.size();
    torch_ = false;
    if (callbacks_.onTorch) callbacks_.onTorch(false);
    run();
  }

  void setTorch(bool on) override {
    torch_ = on && !devices_.empty() && setFlashTorch(devices_[index_], on);
    if (callbacks_.onTorch) callbacks_.onTorch(torch_);
  }

  bool torchOn() const override { return torch_; }

 private:
  void run() {
    if (devices_.empty()) {
      report(CameraStatus::noCamera, kNoCamera);
      return;
    }
    report(CameraStatus::starting, "");
    capture_ = std::make_shared<Capture>();
    // Detached, so the thread may outlive the scanner; that is why capture is static and takes
    // everything by value.
    std::thread(capture, devices_[index_], capture_, callbacks_).detach();
  }

  void report(CameraStatus status, const std::string& message) {
    if (callbacks_.onStatus) callbacks_.onStatus(status, message);
  }

  // The camera library is loaded, and GStreamer started, here rather than on the main loop.
  static void capture(std::string device, std::shared_ptr<Capture> state, Callbacks callbacks) {
    auto post = [state](std::function<void()> fn) {
      // The flag is read on the main loop, where stop() sets it, so no callback can slip in after
      // a stop.
      postToMain([state, fn = std::move(fn)] {
        if (!state->stopped) fn();
      });
    };
    // The precise reason goes to the log; the screen gets one general message.
    auto fail = [&](const std::string& why) {
      logf("CAMERA", "{}: {}", device, why);
      post([callbacks] { callbacks.onStatus(CameraStatus::failed, kCameraFailed); });
    };
    const MediaLibraryLoad& media = mediaLibrary();
    if (!media.library) return fail(media.error);
    char error[256] = "";
    if (media.library->init(error, sizeof error) != 0) return fail(error);
    MorvaneCamera* camera = media.library->cameraOpen(device.c_str(), error, sizeof error);
    if (camera == nullptr) return fail(error);
    bool running = false;
    while (!state->stopped) {
      auto frame = std::make_shared<GrayFrame>();
      const int pulled = media.library->cameraPull(camera, 100, copyGray, frame.get());
      if (pulled < 0) break;
      // No frame this time; going back to the loop's head lets a stop be noticed.
      if (pulled == 0) continue;
      // The status stays at starting until a first picture has really arrived, and running is told
      // once per capture.
      if (!running) {
        running = true;
        post([callbacks] { callbacks.onStatus(CameraStatus::running, ""); });
      }
      CameraDetection detection;
      for (auto& code : decodeCodes(*frame)) detection.codes.emplace_back(std::move(code));
      // The preview shares these pixels without a copy. Each pass allocates a new frame, so one
      // already handed out is not written again.
      std::shared_ptr<const GrayFrame> shown = frame;
      post([callbacks, shown, detection] {
        if (callbacks.onFrame) callbacks.onFrame(shown);
        if (!detection.codes.empty() && callbacks.onDetect) callbacks.onDetect(detection);
      });
    }
    if (!running && !state->stopped) fail("gave no picture");
    media.library->cameraClose(camera);
  }

  // Rows come padded to four bytes.
  static void copyGray(void* target, const unsigned char* pixels, std::size_t size, int width,
                       int height) {
    GrayFrame& frame = *static_cast<GrayFrame*>(target);
    if (pixels == nullptr || width <= 0 || height <= 0) {
      frame = {};
      return;
    }
    frame.width = width;
    frame.height = height;
    // Rounds the width up to a multiple of four: 5 gives (5 + 3) & ~3 = 8, while 640 stays 640.
    const std::size_t stride = (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
    frame.pixels.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t row = 0; row < static_cast<std::size_t>(height); ++row) {
      // Only the width is required, not the stride, so a last row without padding still counts.
      // Rows missing from a short buffer stay zero in a new frame.
      if (row * stride + width > size) break;
      std::copy_n(pixels + row * stride, width, frame.pixels.data() + row * width);
    }
  }

  Callbacks callbacks_;
  std::vector<std::string> devices_;
  std::size_t index_ = 0;
  std::shared_ptr<Capture> capture_;
  bool torch_ = false;
};

class VideoDeviceScannerFactory : public CameraScannerFactory {
 public:
  std::unique_ptr<CameraScanner> create() override {
    return std::make_unique<VideoDeviceScanner>();
  }
};

}  // namespace

bool hasVideoDevice() { return !videoDevices().empty(); }

std::shared_ptr<CameraScannerFactory> makeVideoDeviceScannerFactory() {
  return std::make_shared<VideoDeviceScannerFactory>();
}

}  // namespace morvane
