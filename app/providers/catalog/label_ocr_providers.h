// The label reader, as the product wizard reaches it.
#ifndef MORVANE_APP_PROVIDERS_CATALOG_LABEL_OCR_PROVIDERS_H_
#define MORVANE_APP_PROVIDERS_CATALOG_LABEL_OCR_PROVIDERS_H_

#include "app/core/provider.h"
#include "app/services/catalog/label_ocr_service.h"

namespace morvane {

// One label reader, and so one recognizer, for the life of the container.
extern const Provider<LabelOcrService> labelOcrServiceProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_CATALOG_LABEL_OCR_PROVIDERS_H_
