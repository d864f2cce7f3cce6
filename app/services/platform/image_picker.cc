#include "app/services/platform/image_picker.h"

namespace morvane {

Task<ImagePickResult> NoCameraImagePicker::pick(ImagePickRequest) {
  co_return ImagePickResult::unavailable(kNoCamera);
}

}  // namespace morvane
