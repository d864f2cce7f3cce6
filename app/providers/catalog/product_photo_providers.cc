/*
 * Wires the product photo's sources together: the image picker is assembled from the platform's
 * file picker and the camera scanner, so the wizard needs to know neither of them.
 */
#include "app/providers/catalog/product_photo_providers.h"

#include "app/providers/platform/platform_providers.h"
#include "app/providers/scanning/scanning_providers.h"
#include "app/services/catalog/device_image_picker.h"

namespace morvane {

const Provider<ImagePicker> imagePickerProvider("imagePickerProvider", [](Ref& ref) {
  return makeDeviceImagePicker(ref.read(filePickerProvider), ref.read(cameraScannerProvider));
});

const Provider<LabelOcrService> labelOcrServiceProvider(
    "labelOcrServiceProvider", [](Ref&) -> std::shared_ptr<LabelOcrService> {
      return std::make_shared<OnDeviceLabelOcrService>();
    });

}  // namespace morvane
