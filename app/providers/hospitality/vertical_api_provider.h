// The one client of the vertical modules' REST calls, shared by every reader for the life of the
// process (service desk, gym reception, events, the customer sheets).
#ifndef MORVANE_APP_PROVIDERS_HOSPITALITY_VERTICAL_API_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_HOSPITALITY_VERTICAL_API_PROVIDER_H_

#include "app/core/provider.h"
#include "app/services/hospitality/vertical_api_service.h"

namespace morvane {

extern const Provider<VerticalApiService> verticalApiProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_HOSPITALITY_VERTICAL_API_PROVIDER_H_
