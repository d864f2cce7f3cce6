/*
 * Ties the barcode service to the watched database, while the camera factory takes nothing from
 * its Ref and so follows no other provider.
 */
#include "app/providers/scanning/scanning_providers.h"

#include "app/database/app_database.h"

namespace morvane {

const Provider<BarcodeService> barcodeServiceProvider("barcodeServiceProvider", [](Ref& ref) {
  return std::make_shared<BarcodeService>(ref.watch(databaseProvider));
});

const Provider<CameraScannerFactory> cameraScannerProvider("cameraScannerProvider", [](Ref&) {
  return makeVideoDeviceScannerFactory();
});

}  // namespace morvane
