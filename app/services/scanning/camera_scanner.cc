// ZXing's texts as UTF-8 std::string (its own switch, for this file only).
#define ZX_USE_UTF8

#include "app/services/scanning/camera_scanner.h"

#include <ZXing/ReadBarcode.h>
#include <fcntl.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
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

namespace morvane {

std::vector<std::string> decodeCodes(const GrayFrame& frame) {
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.pixels.size() < static_cast<std::size_t>(frame.width) * frame.height) {
    return {};
  }
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::EAN13);
  hints.setTryHarder(true);
  hints.setTryRotate(true);
  const ZXing::ImageView image(frame.pixels.data(), frame.width, frame.height,
                               ZXing::ImageFormat::Lum);
  std::vector<std::string> codes;
  for (const ZXing::Result& result : ZXing::ReadBarcodes(image, hints)) {
    if (result.isValid()) codes.push_back(result.text());
  }
  return codes;
}

namespace {

constexpr const char* kNoCamera = "No camera found";
constexpr const char* kCameraFailed = "The camera could not be started";

std::vector<std::string> videoDevices() {
  std::vector<std::string> devices;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("video", 0) == 0) devices.push_back(entry.path().string());
  }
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
    if (capture_) capture_->stopped = true;
    capture_.reset();
    callbacks_ = {};
  }

  void switchCamera() override {
    if (devices_.size() < 2 || !capture_) return;
    capture_->stopped = true;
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
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
      logf("CAMERA", "GStreamer unavailable: {}", error ? error->message : "unknown");
      if (error) g_error_free(error);
      report(CameraStatus::failed, kCameraFailed);
      return;
    }
    capture_ = std::make_shared<Capture>();
    std::thread(capture, devices_[index_], capture_, callbacks_).detach();
  }

  void report(CameraStatus status, const std::string& message) {
    if (callbacks_.onStatus) callbacks_.onStatus(status, message);
  }

  static void capture(std::string device, std::shared_ptr<Capture> state, Callbacks callbacks) {
    auto post = [state](std::function<void()> fn) {
      postToMain([state, fn = std::move(fn)] {
        if (!state->stopped) fn();
      });
    };
    const std::string description = "v4l2src device=\"" + device +
                                    "\" ! videoconvert ! video/x-raw,format=GRAY8 ! "
                                    "appsink name=sink max-buffers=1 drop=true sync=false";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (error != nullptr) {
      logf("CAMERA", "pipeline for {}: {}", device, error->message);
      g_error_free(error);
      if (pipeline) gst_object_unref(pipeline);
      post([callbacks] { callbacks.onStatus(CameraStatus::failed, kCameraFailed); });
      return;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    bool running = false;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
      while (!state->stopped) {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 100 * GST_MSECOND);
        if (sample == nullptr) {
          if (gst_app_sink_is_eos(GST_APP_SINK(sink))) break;
          continue;
        }
        if (!running) {
          running = true;
          post([callbacks] { callbacks.onStatus(CameraStatus::running, ""); });
        }
        auto frame = std::make_shared<GrayFrame>();
        grayOf(sample, *frame);
        gst_sample_unref(sample);
        CameraDetection detection;
        for (auto& code : decodeCodes(*frame)) detection.codes.emplace_back(std::move(code));
        std::shared_ptr<const GrayFrame> shown = frame;
        post([callbacks, shown, detection] {
          if (callbacks.onFrame) callbacks.onFrame(shown);
          if (!detection.codes.empty() && callbacks.onDetect) callbacks.onDetect(detection);
        });
      }
    }
    if (!running && !state->stopped) {
      logf("CAMERA", "{} gave no picture", device);
      post([callbacks] { callbacks.onStatus(CameraStatus::failed, kCameraFailed); });
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
  }

  // The sample's caps give the size; rows may be padded to four bytes.
  static void grayOf(GstSample* sample, GrayFrame& frame) {
    GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    gst_structure_get_int(caps, "width", &frame.width);
    gst_structure_get_int(caps, "height", &frame.height);
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (frame.width <= 0 || frame.height <= 0 || !gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      frame = {};
      return;
    }
    const std::size_t stride = (static_cast<std::size_t>(frame.width) + 3) & ~std::size_t{3};
    frame.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height);
    for (std::size_t row = 0; row < static_cast<std::size_t>(frame.height); ++row) {
      if (row * stride + frame.width > map.size) break;
      std::copy_n(map.data + row * stride, frame.width, frame.pixels.data() + row * frame.width);
    }
    gst_buffer_unmap(buffer, &map);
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
