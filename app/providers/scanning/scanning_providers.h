// The scan classifier and the camera, as the screens reach them.
#ifndef MORVANE_APP_PROVIDERS_SCANNING_SCANNING_PROVIDERS_H_
#define MORVANE_APP_PROVIDERS_SCANNING_SCANNING_PROVIDERS_H_

#include "app/core/provider.h"
#include "app/services/scanning/barcode_service.h"
#include "app/services/scanning/camera_scanner.h"

namespace morvane {

// One service over the database of databaseProvider; rebuilt if that database is replaced.
extern const Provider<BarcodeService> barcodeServiceProvider;

// Makes the scanner of each camera page: the machine's video devices; tests script it.
extern const Provider<CameraScannerFactory> cameraScannerProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_SCANNING_SCANNING_PROVIDERS_H_
