// The handle of the terminal's database as screens pass it on to providers and services, without
// the tables and stores behind it: a screen reads or writes only through those.
#ifndef MORVANE_APP_PROVIDERS_PLATFORM_DATABASE_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_PLATFORM_DATABASE_PROVIDER_H_

#include "app/core/provider.h"

namespace morvane {

class AppDatabase;

// The one AppDatabase of the process (defined beside it); closed when the provider is disposed.
extern const Provider<AppDatabase> databaseProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_PLATFORM_DATABASE_PROVIDER_H_
