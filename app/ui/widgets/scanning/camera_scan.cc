/*
 * Joins the one-shot camera page to the providers: each call creates a scanner, which the page
 * takes over, and passes on the container's clock.
 */
#include "app/ui/widgets/scanning/camera_scan.h"

#include "app/providers/platform/clock_provider.h"
#include "app/providers/scanning/scanning_providers.h"
#include "app/ui/widgets/scanning/barcode_scanner_overlay.h"

namespace morvane {

Task<std::optional<std::string>> scanOneCode(Gtk::Widget& anchor, ProviderContainer& container) {
  return BarcodeScannerOverlay::scanOnce(anchor, container.read(cameraScannerProvider)->create(),
                                         *container.read(clockProvider));
}

}  // namespace morvane
