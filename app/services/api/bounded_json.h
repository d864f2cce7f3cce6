// The API layer's readers of outside JSON are the app's one set, kept among the utilities so that
// the models read stored JSON with them too.
#ifndef MORVANE_APP_SERVICES_API_BOUNDED_JSON_H_
#define MORVANE_APP_SERVICES_API_BOUNDED_JSON_H_

#include "app/utils/bounded_json.h"

#endif  // MORVANE_APP_SERVICES_API_BOUNDED_JSON_H_
