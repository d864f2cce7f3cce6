/*
 * Sorts a scanned code by trying the cheapest answers first: empty, then a transfer payload, and
 * only then a product lookup in the local database.
 */
#include "app/services/scanning/barcode_service.h"

#include <exception>
#include <optional>

#include "app/core/error_text.h"
#include "app/database/app_database.h"
#include "app/database/daos/product_dao.h"
#include "app/services/transfer/qr_transfer_payload.h"

namespace morvane {

Task<BarcodeScanResult> BarcodeService::processScan(std::string code) {
  if (code.empty()) co_return BarcodeScanError{"Empty scan value"};
  // A transfer code wins over a product that happens to carry the same text.
  if (parseQrTransferPayload(code)) co_return QrTransferDetected{};
  // Declared outside the try so that the found product outlives it and only the lookup's failures
  // become a database error.
  std::optional<Product> product;
  try {
    auto lookup = database_->productDao().getByBarcode(code);
    product = co_await std::move(lookup);
  } catch (...) {
    co_return BarcodeScanError{"Database error: " + errorText(std::current_exception())};
  }
  if (product) co_return ProductFound{std::move(*product)};
  co_return BarcodeNotFound{std::move(code)};
}

}  // namespace morvane
