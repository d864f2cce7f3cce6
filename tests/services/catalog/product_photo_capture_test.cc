#include "app/services/catalog/product_photo_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "app/core/documents_dir.h"
#include "app/core/event_loop.h"
#include "app/core/file_picker.h"
#include "app/services/catalog/device_image_picker.h"
#include "app/services/catalog/photo_encoding.h"
#include "app/services/scanning/camera_scanner.h"
#include "tests/support/fake_product_photo.h"
#include "tests/support/label_images.h"
#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using testing::FakeImagePicker;
using testing::TempDir;

class ProductPhotoCaptureTest : public ::testing::Test {
 protected:
  std::optional<std::string> capture(std::shared_ptr<ImagePicker> p,
                                     PhotoSource source = PhotoSource::gallery) {
    return runUntilDone(captureAndStageProductPhoto(std::move(p), documents, source));
  }
  fs::path folder() const { return fs::path(dir.path()) / "pending_product_images"; }

  TempDir dir;
  TempDir pickedDir;
  std::shared_ptr<const DocumentsDir> documents = std::make_shared<FixedDocumentsDir>(dir.path());
  std::shared_ptr<FakeImagePicker> picker = std::make_shared<FakeImagePicker>();
};

TEST_F(ProductPhotoCaptureTest, EachPhotoIsStagedAsItsOwnCopy) {
  const std::string picked = pickedDir.file("picked.jpg");
  testing::drawBlankImage(40, 30, picked);
  picker->willPick(picked);
  picker->willPick(picked);

  const auto first = capture(picker, PhotoSource::camera);
  const auto second = capture(picker);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  const std::regex name(
      "product_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.jpg");
  for (const std::string& path : {*first, *second}) {
    EXPECT_EQ(fs::path(path).parent_path(), folder());
    EXPECT_TRUE(std::regex_match(fs::path(path).filename().string(), name)) << path;
    EXPECT_EQ(fs::file_size(path), fs::file_size(picked));
  }
  EXPECT_TRUE(fs::exists(picked));  // the picker's own file stays
  EXPECT_EQ(picker->asked, (std::vector<PhotoSource>{PhotoSource::camera, PhotoSource::gallery}));
  EXPECT_EQ(picker->quality, 85);
  EXPECT_EQ(picker->maxWidth, 1600);
}

TEST_F(ProductPhotoCaptureTest, ACancelledOrFailedPickStagesNothing) {
  picker->willCancel();
  picker->willFail();
  picker->willPick(pickedDir.file("vanished.jpg"));  // the copy fails
  for (int i = 0; i < 3; ++i) EXPECT_EQ(capture(picker), std::nullopt) << i;
  EXPECT_FALSE(fs::exists(folder()) && !fs::is_empty(folder()));
}

TEST_F(ProductPhotoCaptureTest, DeletingAStagedPhotoIgnoresAMissingFile) {
  const std::string picked = pickedDir.file("picked.jpg");
  testing::drawBlankImage(40, 30, picked);
  picker->willPick(picked);
  const auto staged = capture(picker);
  ASSERT_TRUE(staged);
  runUntilDone(deleteStagedPhoto(*staged));
  EXPECT_FALSE(fs::exists(*staged));
  runUntilDone(deleteStagedPhoto(*staged));
}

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

TEST_F(ProductPhotoCaptureTest, TheGalleryPhotoIsReencodedNoWiderThan1600Pixels) {
  auto files = std::make_shared<ChosenFile>();
  files->path = pickedDir.file("wide.png");
  testing::drawBlankImage(2400, 1200, *files->path);
  auto device = makeDeviceImagePicker(files, std::make_shared<ScriptedCameras>(false));

  const auto staged = capture(device);
  ASSERT_TRUE(staged);
  const ImageSize size = imageSize(*staged);
  EXPECT_EQ(size.width, 1600);
  EXPECT_EQ(size.height, 800);
  std::ifstream in(*staged, std::ios::binary);
  EXPECT_EQ(in.get(), 0xFF);  // a JPEG
  EXPECT_EQ(in.get(), 0xD8);

  files->path = std::nullopt;
  EXPECT_EQ(capture(device), std::nullopt);
}

TEST_F(ProductPhotoCaptureTest, TheCameraStillComesFromTheScannerCapture) {
  auto device = makeDeviceImagePicker(std::make_shared<ChosenFile>(),
                                      std::make_shared<ScriptedCameras>(true));
  const auto staged = capture(device, PhotoSource::camera);
  ASSERT_TRUE(staged);
  EXPECT_EQ(imageSize(*staged).width, 1600);

  auto noCamera = makeDeviceImagePicker(std::make_shared<ChosenFile>(),
                                        std::make_shared<ScriptedCameras>(false));
  EXPECT_EQ(capture(noCamera, PhotoSource::camera), std::nullopt);
}

}  // namespace
}  // namespace morvane
