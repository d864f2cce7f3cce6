// The imaging library is found beside the app's code and loaded on first use; a missing or broken
// one is a clear result, never a crash.
#include "app/services/platform/imaging_library.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace morvane {
namespace {

TEST(ImagingLibraryTest, TheBuildTreesLibraryIsFoundAndLoads) {
  const std::string path = imagingLibraryPath();
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
  const ImagingLibraryLoad& load = imagingLibrary();
  ASSERT_TRUE(load.library.has_value()) << load.error;
  int width = -1, height = -1;
  EXPECT_NE(load.library->imageSize("/nonexistent/picture.png", &width, &height), 0);
}

TEST(ImagingLibraryTest, AMissingOrBrokenLibraryIsAResultThatSaysWhy) {
  testing::TempDir dir;
  const ImagingLibraryLoad missing = loadImagingLibrary(dir.file(kImagingLibraryName));
  EXPECT_FALSE(missing.library.has_value());
  EXPECT_NE(missing.error.find("is not installed"), std::string::npos) << missing.error;
  EXPECT_NE(missing.error.find(dir.path()), std::string::npos) << missing.error;

  const ImagingLibraryLoad broken =
      loadImagingLibrary(dir.write(kImagingLibraryName, "not a library"));
  EXPECT_FALSE(broken.library.has_value());
  EXPECT_NE(broken.error.find("could not be loaded"), std::string::npos) << broken.error;
}

}  // namespace
}  // namespace morvane
