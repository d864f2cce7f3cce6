// The catalog's REST calls outside the outbox requests: the barcode lookup, the category reorder,
// and the upload of a file by the server's direct-upload protocol.
//
// A direct upload announces the file (name, size, Base64 MD5, type) to the server root's
// "/rails/active_storage/direct_uploads" with the bearer token, then PUTs the bytes to the address
// the server returns with exactly the headers it returns (no token goes to that address). The
// signed blob id it gives back is attached to a record by the caller's own request.
#ifndef MORVANE_APP_SERVICES_CATALOG_CATALOG_API_SERVICE_H_
#define MORVANE_APP_SERVICES_CATALOG_CATALOG_API_SERVICE_H_

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/core/task.h"
#include "app/services/api/api_client.h"
#include "app/services/api/api_response.h"

namespace morvane {

// A direct upload whose request got no answer at all (the server could not be reached), as
// opposed to one the server refused: callers that count refusals leave such a record alone.
class DirectUploadUnanswered : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What an upload announces besides the bytes.
struct DirectUploadFile {
  std::string filename;
  std::string contentType;
};

class CatalogApiService {
 public:
  explicit CatalogApiService(ApiClient api) : api_(std::move(api)) {}

  ApiClient& api() { return api_; }

  // GET "/products/lookup?barcode=<text>"; an empty text sends no query.
  Task<ApiResponse> lookupProduct(std::string barcode);
  // PUT "/categories/<id>/reorder" {"position", "base_data_version" only when given}.
  Task<ApiResponse> reorderCategory(std::string categoryId, std::int64_t position,
                                    std::optional<std::int64_t> baseDataVersion);

  // Uploads a product photo ("product_<ms>.jpg", "image/jpeg") and gives its signed blob id.
  // Throws std::runtime_error for an unreadable file, a refused or failed request, or a reply
  // without the expected fields (DirectUploadUnanswered when a request got no answer); nothing
  // is retried.
  Task<std::string> uploadImageBlob(std::string path);
  // The same protocol for any file, under the name and type given.
  Task<std::string> uploadBlob(std::string path, DirectUploadFile file);

  // The server root: the API base URL without its "/api/v1".
  std::string serverRoot() const;
  // The standard Base64 text of the MD5 digest of the bytes.
  static std::string md5Base64(const std::string& bytes);

 private:
  ApiClient api_;
};

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_CATALOG_CATALOG_API_SERVICE_H_
