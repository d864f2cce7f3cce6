/*
 * Builds the on-device label reader behind its service interface, so readers depend only on
 * LabelOcrService.
 */
#include "app/providers/catalog/label_ocr_providers.h"

namespace morvane {

const Provider<LabelOcrService> labelOcrServiceProvider(
    "labelOcrServiceProvider", [](Ref&) -> std::shared_ptr<LabelOcrService> {
      return std::make_shared<OnDeviceLabelOcrService>();
    });

}  // namespace morvane
