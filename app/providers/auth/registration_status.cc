/*
 * Creates the notifier without a source; it stays loading until follow() or update() is called.
 */
#include "app/providers/auth/registration_status.h"

namespace morvane {

const Provider<RegistrationStatus> registrationStatusProvider(
    "registrationStatusProvider", [](Ref&) { return std::make_shared<RegistrationStatus>(); });

}  // namespace morvane
