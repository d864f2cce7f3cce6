// Uploads a file by the server's direct-upload protocol and gives the signed blob id that a
// record then refers to. The announce goes to the server root (the API base without "/api/v1")
// with the client's bearer token; the bytes go to the address the server returned, with exactly
// the headers it returned and no token. Nothing is retried here: every failure (a refusal of
// either request, no answer, an answer without the expected fields) throws DirectUploadError,
// and the caller keeps its record queued.
#ifndef MORVANE_APP_SERVICES_DIRECT_UPLOAD_H_
#define MORVANE_APP_SERVICES_DIRECT_UPLOAD_H_

#include <stdexcept>
#include <string>

#include "app/core/task.h"
#include "app/services/api_client.h"

namespace morvane {

class DirectUploadError : public std::runtime_error {
 public:
  DirectUploadError(const std::string& what, bool answered)
      : std::runtime_error(what), answered_(answered) {}
  // False when a request got no answer at all (the server could not be reached).
  bool answered() const { return answered_; }

 private:
  bool answered_;
};

// The standard Base64 text of the MD5 digest of `bytes`, as the protocol's checksum.
std::string directUploadChecksum(const std::string& bytes);

// The announce address for a client whose API base is `apiBaseUrl`.
std::string directUploadAddress(const std::string& apiBaseUrl);

Task<std::string> directUpload(ApiClient client, std::string bytes, std::string filename,
                               std::string contentType);

}  // namespace morvane

#endif  // MORVANE_APP_SERVICES_DIRECT_UPLOAD_H_
