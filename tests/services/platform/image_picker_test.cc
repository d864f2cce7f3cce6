#include "app/services/platform/image_picker.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/core/event_loop.h"
#include "app/core/file_picker.h"
#include "app/services/platform/photo_encoding.h"
#include "app/services/scanning/camera_scanner.h"
#include "tests/support/label_images.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

using testing::TempDir;

// A file chooser that answers with a prepared path.
class ChosenFile : public FilePicker {
 public:
  std::optional<std::string> path;
  Task<std::optional<std::string>> openFile(std::string, std::vector<FileTypeGroup>) override {
    co_return path;
  }
};

// A camera that reports no device, or delivers one grey frame after another.
class ScriptedCamera : public CameraScanner {
 public:
  explicit ScriptedCamera(bool present) : present_(present) {}
  void start(Callbacks callbacks) override {
    if (!present_) {
      callbacks.onStatus(CameraStatus::noCamera, "No camera found");
      return;
    }
    callbacks.onStatus(CameraStatus::running, "");
    auto frame = std::make_shared<GrayFrame>();
    frame->width = 2000;
    frame->height = 100;
    frame->pixels.assign(2000 * 100, 128);
    for (int i = 0; i < 12; ++i) callbacks.onFrame(frame);
  }
  void stop() override {}
  void switchCamera() override {}
  void setTorch(bool) override {}
  bool torchOn() const override { return false; }

 private:
  bool present_;
};

class ScriptedCameras : public CameraScannerFactory {
 public:
  explicit ScriptedCameras(bool present) : present_(present) {}
  std::unique_ptr<CameraScanner> create() override {
    return std::make_unique<ScriptedCamera>(present_);
  }

 private:
  bool present_;
};

ImagePickResult pick(const std::shared_ptr<ImagePicker>& picker, ImageSource source,
                     std::optional<int> maxWidth = 1600) {
  return runUntilDone(picker->pick({.source = source, .quality = 85, .maxWidth = maxWidth}));
}

TEST(DeviceImagePickerTest, TheGalleryPictureIsReencodedNoWiderThanAsked) {
  TempDir dir;
  auto files = std::make_shared<ChosenFile>();
  files->path = dir.file("wide.png");
  testing::drawBlankImage(2400, 1200, *files->path);
  auto device = makeDeviceImagePicker(files, std::make_shared<ScriptedCameras>(false));

  const ImagePickResult scaled = pick(device, ImageSource::gallery);
  ASSERT_EQ(scaled.kind, ImagePickResult::Kind::picked) << scaled.message;
  EXPECT_EQ(imageSize(scaled.path).width, 1600);
  EXPECT_EQ(imageSize(scaled.path).height, 800);
  std::ifstream in(scaled.path, std::ios::binary);
  EXPECT_EQ(in.get(), 0xFF);  // a JPEG
  EXPECT_EQ(in.get(), 0xD8);

  EXPECT_EQ(imageSize(pick(device, ImageSource::gallery, std::nullopt).path).width, 2400);

  files->path = dir.file("not-a-picture.png");
  std::ofstream(*files->path) << "text";
  const ImagePickResult unreadable = pick(device, ImageSource::gallery);
  EXPECT_EQ(unreadable.kind, ImagePickResult::Kind::unavailable);
  EXPECT_NE(unreadable.message, "");

  files->path = std::nullopt;
  EXPECT_EQ(pick(device, ImageSource::gallery).kind, ImagePickResult::Kind::cancelled);
}

TEST(DeviceImagePickerTest, TheCameraStillComesFromTheScannerCapture) {
  auto device = makeDeviceImagePicker(std::make_shared<ChosenFile>(),
                                      std::make_shared<ScriptedCameras>(true));
  const ImagePickResult still = pick(device, ImageSource::camera);
  ASSERT_EQ(still.kind, ImagePickResult::Kind::picked) << still.message;
  EXPECT_EQ(imageSize(still.path).width, 1600);

  auto noCamera = makeDeviceImagePicker(std::make_shared<ChosenFile>(),
                                        std::make_shared<ScriptedCameras>(false));
  const ImagePickResult none = pick(noCamera, ImageSource::camera);
  EXPECT_EQ(none.kind, ImagePickResult::Kind::unavailable);
  EXPECT_EQ(none.message, ImagePicker::kNoCamera);
}

}  // namespace
}  // namespace morvane
