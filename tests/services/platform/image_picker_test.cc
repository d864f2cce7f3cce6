#include "app/services/platform/image_picker.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/core/documents_dir.h"
#include "app/core/event_loop.h"
#include "app/core/file_picker.h"
#include "app/services/catalog/product_photo_capture.h"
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

std::shared_ptr<const DocumentsDir> documents(const TempDir& dir) {
  return std::make_shared<FixedDocumentsDir>(dir.path());
}

// A PNG of nothing but its header, declaring `width` × `height` pixels.
void writePngHeader(std::uint32_t width, std::uint32_t height, const std::string& path) {
  std::string ihdr = "IHDR";
  for (const std::uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<char>(v >> shift));
  }
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  std::uint32_t crc = 0xFFFFFFFF;
  for (const unsigned char byte : ihdr) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xFFFFFFFF;
  std::string png = "\x89PNG\r\n\x1a\n";
  png += std::string("\x00\x00\x00\x0d", 4) + ihdr;
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<char>(crc >> shift));
  png += std::string("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12);
  std::ofstream(path, std::ios::binary) << png;
}

ImagePickResult pick(const std::shared_ptr<ImagePicker>& picker, ImageSource source,
                     std::optional<int> maxWidth = 1600) {
  return runUntilDone(picker->pick({.source = source, .quality = 85, .maxWidth = maxWidth}));
}

TEST(DeviceImagePickerTest, TheGalleryPictureIsReencodedNoWiderThanAsked) {
  TempDir dir;
  auto files = std::make_shared<ChosenFile>();
  files->path = dir.file("wide.png");
  testing::drawBlankImage(2400, 1200, *files->path);
  auto device = makeDeviceImagePicker(files, std::make_shared<ScriptedCameras>(false), documents(dir));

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

// A JPEG larger than the picture written is decoded at a fraction of its size; what is written
// still has the asked size, never a reduced decode's smaller one.
TEST(ScaledJpegTest, AReducedDecodeStillWritesTheAskedSize) {
  TempDir dir;
  struct Case {
    int width, height, maxWidth, maxHeight, wantWidth, wantHeight;
  } cases[] = {
      {4000, 3000, 1200, 1200, 1200, 900},  // read at a half
      {2401, 1201, 1200, 1200, 1200, 600},  // a half would be 1200.5: read at a half
      {9000, 1000, 1200, 1200, 1200, 133},  // an eighth would be 1125: read at a quarter
      {1000, 800, 1200, 1200, 1000, 800},   // no smaller: read whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::string png = dir.file("source.png");
    const std::string jpeg = dir.file("source.jpg");
    const std::string out = dir.file("out.jpg");
    testing::drawBlankImage(c.width, c.height, png);
    writeScaledJpeg(png, jpeg, 90, 0, 0);
    writeScaledJpeg(jpeg, out, 85, c.maxWidth, c.maxHeight);
    EXPECT_EQ(imageSize(out).width, c.wantWidth);
    EXPECT_EQ(imageSize(out).height, c.wantHeight);
  }
}

TEST(DeviceImagePickerTest, TheCameraStillComesFromTheScannerCapture) {
  TempDir dir;
  auto device = makeDeviceImagePicker(std::make_shared<ChosenFile>(),
                                      std::make_shared<ScriptedCameras>(true), documents(dir));
  const ImagePickResult still = pick(device, ImageSource::camera);
  ASSERT_EQ(still.kind, ImagePickResult::Kind::picked) << still.message;
  EXPECT_EQ(imageSize(still.path).width, 1600);

  auto noCamera = makeDeviceImagePicker(std::make_shared<ChosenFile>(),
                                        std::make_shared<ScriptedCameras>(false), documents(dir));
  const ImagePickResult none = pick(noCamera, ImageSource::camera);
  EXPECT_EQ(none.kind, ImagePickResult::Kind::unavailable);
  EXPECT_EQ(none.message, ImagePicker::kNoCamera);
}

// Decoding a picture takes all of it at once: a small file declaring 40,000 × 40,000 pixels
// asked for 6 GB. The header decides first (a decode here would end the test under the
// sanitizer's allocator).
TEST(DeviceImagePickerTest, APictureOverFiftyMegapixelsIsRefusedFromItsHeader) {
  TempDir dir;
  auto files = std::make_shared<ChosenFile>();
  files->path = dir.file("huge.png");
  writePngHeader(40000, 40000, *files->path);
  EXPECT_EQ(imageSize(*files->path).width, 40000);
  auto device = makeDeviceImagePicker(files, std::make_shared<ScriptedCameras>(false),
                                      documents(dir));
  const ImagePickResult refused = pick(device, ImageSource::gallery);
  EXPECT_EQ(refused.kind, ImagePickResult::Kind::unavailable);
  EXPECT_EQ(refused.message,
            "The image is too large (40000 × 40000 pixels); choose one of at most 50 megapixels.");
}

// A still may show a customer or the till: it is written to a private folder of the terminal,
// never the shared temporary one, and leaves that folder once staged.
TEST(DeviceImagePickerTest, AStagedProductPhotoLeavesNoStillBehind) {
  namespace fs = std::filesystem;
  const auto tempPhotos = [] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(g_get_tmp_dir())) {
      const std::string name = entry.path().filename().string();
      if (name.find("photo") != std::string::npos) names.insert(name);
    }
    return names;
  };
  const std::set<std::string> before = tempPhotos();
  TempDir dir;
  auto device = makeDeviceImagePicker(std::make_shared<ChosenFile>(),
                                      std::make_shared<ScriptedCameras>(true), documents(dir));
  const auto staged =
      runUntilDone(captureAndStageProductPhoto(device, documents(dir), ImageSource::camera));
  ASSERT_TRUE(staged);
  EXPECT_EQ(fs::path(*staged).parent_path(), fs::path(dir.path()) / kStagedPhotoFolder);
  const fs::path stills = fs::path(dir.path()) / kPhotoStillsFolder;
  EXPECT_EQ(fs::status(stills).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(stills));
  EXPECT_EQ(tempPhotos(), before);
}

}  // namespace
}  // namespace morvane
