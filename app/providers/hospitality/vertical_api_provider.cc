/*
 * Builds the shared VerticalApiService over a default ApiClient, ignoring the container reference
 * it receives.
 */
#include "app/providers/hospitality/vertical_api_provider.h"

#include <memory>

namespace morvane {

const Provider<VerticalApiService> verticalApiProvider("verticalApiProvider", [](Ref&) {
  return std::make_shared<VerticalApiService>(ApiClient());
});

}  // namespace morvane
