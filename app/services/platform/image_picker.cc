/*
 * Gets a photo from the camera or from a file the user chooses, and writes it as a scaled JPEG
 * into the app's own photo folder. pick wraps pickAndEncode and turns exceptions into an
 * unavailable result. The camera path waits in takeStill for a settled frame, while the file path
 * awaits the file dialog. Both then encode on a background worker and return the path of the new
 * file.
 */
#include "app/services/platform/image_picker.h"

#include <glib.h>

#include <coroutine>
#include <filesystem>
#include <stdexcept>

#include "app/core/documents_dir.h"
#include "app/core/error_text.h"
#include "app/core/event_loop.h"
#include "app/core/file_picker.h"
#include "app/services/platform/photo_encoding.h"
#include "app/services/scanning/camera_scanner.h"
#include "app/utils/uuid.h"

namespace morvane {

namespace {

// A camera's first frames come before its exposure settles; the still is taken after them.
constexpr int kSettleFrames = 10;

// What the camera callbacks and the waiting coroutine share. The callbacks hold it by shared
// pointer, so a late one still finds it in place.
struct StillState {
  std::shared_ptr<const GrayFrame> frame;
  bool noCamera = false;
  std::string failure;
  int frames = 0;
  bool done = false;
  std::coroutine_handle<> waiter;

  void finish() {
    // Further frames or a status can arrive after the end; resuming the same coroutine twice would
    // be undefined behaviour.
    if (done) return;
    done = true;
    // Posted to the loop because finish runs inside a camera callback, and the resumed coroutine
    // goes on to stop that camera.
    if (waiter) postToMain([h = waiter] { h.resume(); });
  }
};

struct StillAwaiter {
  std::shared_ptr<StillState> state;
  // The camera may report its status during start, before anything waits; the coroutine then goes
  // straight on.
  bool await_ready() const noexcept { return state->done; }
  void await_suspend(std::coroutine_handle<> h) { state->waiter = h; }
  void await_resume() const noexcept {}
};

// The settled frame; none when the machine has no camera. Throws when the camera fails.
Task<std::shared_ptr<const GrayFrame>> takeStill(std::shared_ptr<CameraScannerFactory> cameras) {
  auto state = std::make_shared<StillState>();
  std::unique_ptr<CameraScanner> camera = cameras->create();
  CameraScanner::Callbacks callbacks;
  callbacks.onFrame = [state](std::shared_ptr<const GrayFrame> frame) {
    // Each frame replaces the one before, so with ten to settle, frames one to nine are dropped
    // and the tenth ends the wait.
    state->frame = std::move(frame);
    if (++state->frames >= kSettleFrames) state->finish();
  };
  callbacks.onStatus = [state](CameraStatus status, const std::string& message) {
    // Other statuses are passed over, and the wait goes on.
    if (status == CameraStatus::noCamera || status == CameraStatus::failed) {
      state->noCamera = status == CameraStatus::noCamera;
      state->failure = message;
      state->finish();
    }
  };
  camera->start(std::move(callbacks));
  StillAwaiter still{state};
  co_await still;
  // Stopped before the outcome is looked at, so the device is let go on the failing paths too.
  camera->stop();
  if (state->noCamera) co_return nullptr;
  // Reached without a frame only after a failure. A camera that fails after giving some frames
  // still yields the last of them.
  if (!state->frame) {
    throw std::runtime_error(state->failure.empty() ? "The camera gave no picture"
                                                    : state->failure);
  }
  co_return state->frame;
}

// Built outside the coroutine: GCC 12 cannot hold a braced list in a coroutine body.
std::vector<FileTypeGroup> imageTypes() {
  return {FileTypeGroup{"Images", {"jpg", "jpeg", "png", "webp", "bmp", "gif", "tif", "tiff"}}};
}

// Made on the worker that writes the picture.
std::string stillPath(const DocumentsDir& documents) {
  // A random name for each picture keeps a new one from overwriting an earlier one.
  return (privateFolder(documents.path() / kPhotoStillsFolder) / ("photo-" + newUuidV4() + ".jpg"))
      .string();
}

class DeviceImagePicker : public ImagePicker {
 public:
  DeviceImagePicker(std::shared_ptr<FilePicker> files,
                    std::shared_ptr<CameraScannerFactory> cameras,
                    std::shared_ptr<const DocumentsDir> documents)
      : files_(std::move(files)), cameras_(std::move(cameras)), documents_(std::move(documents)) {}

  bool hasCamera() const override { return hasVideoDevice(); }

  Task<ImagePickResult> pick(ImagePickRequest request) override {
    try {
      // Awaited inside the try, so errors from the camera, the dialog or the encoding are caught
      // here and the caller gets their text as a result.
      co_return co_await pickAndEncode(request);
    } catch (...) {
      co_return ImagePickResult::unavailable(errorText(std::current_exception()));
    }
  }

 private:
  Task<ImagePickResult> pickAndEncode(ImagePickRequest request) {
    // The jobs below capture this copy and plain values rather than the picker, so they do not
    // depend on it while they run on the worker.
    std::shared_ptr<const DocumentsDir> documents = documents_;
    const int quality = request.quality;
    // A limit that was not given is passed on as 0.
    const int maxWidth = request.maxWidth.value_or(0);
    const int maxHeight = request.maxHeight.value_or(0);
    if (request.source == ImageSource::camera) {
      std::shared_ptr<const GrayFrame> still = co_await takeStill(cameras_);
      // An empty still means there is no camera; a camera that failed has already thrown.
      if (!still) co_return ImagePickResult::unavailable(kNoCamera);
      auto job = background([still, documents, quality, maxWidth, maxHeight] {
        const std::string target = stillPath(*documents);
        writeScaledJpeg(*still, target, quality, maxWidth, maxHeight);
        return target;
      });
      std::string written = co_await std::move(job);
      co_return ImagePickResult::picked(std::move(written));
    }
    const std::optional<std::string> chosen =
        co_await files_->openFile("Choose a photo", imageTypes());
    // Closing the dialog without a choice is a result of its own, apart from unavailable.
    if (!chosen) co_return ImagePickResult::cancelled();
    const std::string from = *chosen;
    auto job2 = background([from, documents, quality, maxWidth, maxHeight] {
      const std::string target = stillPath(*documents);
      // The chosen picture is encoded into a new file, so the path returned is that of the app's
      // copy and not the user's original.
      writeScaledJpeg(from, target, quality, maxWidth, maxHeight);
      return target;
    });
    std::string written = co_await std::move(job2);
    co_return ImagePickResult::picked(std::move(written));
  }

  std::shared_ptr<FilePicker> files_;
  std::shared_ptr<CameraScannerFactory> cameras_;
  std::shared_ptr<const DocumentsDir> documents_;
};

}  // namespace

std::shared_ptr<ImagePicker> makeDeviceImagePicker(std::shared_ptr<FilePicker> files,
                                                   std::shared_ptr<CameraScannerFactory> cameras,
                                                   std::shared_ptr<const DocumentsDir> documents) {
  return std::make_shared<DeviceImagePicker>(std::move(files), std::move(cameras),
                                             std::move(documents));
}

}  // namespace morvane
