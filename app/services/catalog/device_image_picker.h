// The machine's image picker: the gallery through the file chooser, the camera through the same
// video capture that scans barcodes.
#ifndef MORVANE_APP_SERVICES_CATALOG_DEVICE_IMAGE_PICKER_H_
#define MORVANE_APP_SERVICES_CATALOG_DEVICE_IMAGE_PICKER_H_

#include <memory>

#include "app/services/catalog/product_photo_capture.h"

namespace morvane {

class FilePicker;
class CameraScannerFactory;

// The re-encoded image is written to the temporary folder and left there for its owner. The
// camera's still is the grey picture its capture delivers, taken once the exposure has settled.
std::shared_ptr<ImagePicker> makeDeviceImagePicker(std::shared_ptr<FilePicker> files,
                                                   std::shared_ptr<CameraScannerFactory> cameras);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_CATALOG_DEVICE_IMAGE_PICKER_H_
