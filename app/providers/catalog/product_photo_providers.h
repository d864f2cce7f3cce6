// The product photo's image picker and the label reader, as the product wizard reaches them.
#ifndef MORVANE_APP_PROVIDERS_CATALOG_PRODUCT_PHOTO_PROVIDERS_H_
#define MORVANE_APP_PROVIDERS_CATALOG_PRODUCT_PHOTO_PROVIDERS_H_

#include "app/core/provider.h"
#include "app/services/catalog/label_ocr_service.h"
#include "app/services/catalog/product_photo_capture.h"

namespace morvane {

// The file chooser for the gallery and the camera scanner's capture for the camera.
extern const Provider<ImagePicker> imagePickerProvider;

// One label reader, and so one recognizer, for the life of the container.
extern const Provider<LabelOcrService> labelOcrServiceProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_CATALOG_PRODUCT_PHOTO_PROVIDERS_H_
