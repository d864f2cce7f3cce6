// Classifies every scanned code before a screen acts on it, from the local catalog only (so it
// works offline): a product, a code no product carries, an order transfer, or an error.
#ifndef MORVANE_APP_SERVICES_SCANNING_BARCODE_SERVICE_H_
#define MORVANE_APP_SERVICES_SCANNING_BARCODE_SERVICE_H_

#include <memory>
#include <string>
#include <variant>

#include "app/core/task.h"
#include "database/tables/products.h"

namespace morvane {

class AppDatabase;

struct ProductFound {
  Product product;
};
struct BarcodeNotFound {
  std::string code;  // as scanned
};
struct QrTransferDetected {};
struct BarcodeScanError {
  std::string message;  // for the operator
};
using BarcodeScanResult =
    std::variant<ProductFound, BarcodeNotFound, QrTransferDetected, BarcodeScanError>;

class BarcodeService {
 public:
  explicit BarcodeService(std::shared_ptr<AppDatabase> database) : database_(std::move(database)) {}

  // The code exactly as scanned (no trimming, case kept) against every product, active or not.
  // Never throws: an empty code and a failing query are error results.
  Task<BarcodeScanResult> processScan(std::string code);

 private:
  std::shared_ptr<AppDatabase> database_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_SCANNING_BARCODE_SERVICE_H_
