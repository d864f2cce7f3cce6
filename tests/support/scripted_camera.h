// The camera as a test scripts it: the test sends detections, pictures and states through the
// callbacks of the scanner a page started, and sees whether the page started and released it.
#ifndef MORVANE_TESTS_SUPPORT_SCRIPTED_CAMERA_H_
#define MORVANE_TESTS_SUPPORT_SCRIPTED_CAMERA_H_

#include <memory>
#include <string>
#include <utility>

#include "app/services/scanning/camera_scanner.h"

namespace morvane::testing {

struct ScriptedCamera {
  CameraScanner::Callbacks callbacks;
  bool started = false;
  bool stopped = false;
  bool torch = false;
  int switches = 0;
  // What start() reports: running, or the machine's "no camera".
  CameraStatus status = CameraStatus::running;
  std::string statusMessage;

  // One frame in which the decoder read `code`; nothing once the page released the camera.
  void detect(const std::string& code) {
    if (callbacks.onDetect) callbacks.onDetect(CameraDetection{{code}});
  }
};

class ScriptedScanner : public CameraScanner {
 public:
  explicit ScriptedScanner(std::shared_ptr<ScriptedCamera> camera) : camera_(std::move(camera)) {}
  void start(Callbacks callbacks) override {
    camera_->callbacks = std::move(callbacks);
    camera_->started = true;
    camera_->stopped = false;
    camera_->callbacks.onStatus(camera_->status, camera_->statusMessage);
  }
  void stop() override {
    camera_->stopped = true;
    camera_->callbacks = {};
  }
  void switchCamera() override { ++camera_->switches; }
  void setTorch(bool on) override {
    camera_->torch = on;
    camera_->callbacks.onTorch(on);
  }
  bool torchOn() const override { return camera_->torch; }

 private:
  std::shared_ptr<ScriptedCamera> camera_;
};

// Every page gets a scanner over the same scripted camera.
class ScriptedScannerFactory : public CameraScannerFactory {
 public:
  explicit ScriptedScannerFactory(std::shared_ptr<ScriptedCamera> camera)
      : camera_(std::move(camera)) {}
  std::unique_ptr<CameraScanner> create() override {
    return std::make_unique<ScriptedScanner>(camera_);
  }

 private:
  std::shared_ptr<ScriptedCamera> camera_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SUPPORT_SCRIPTED_CAMERA_H_
