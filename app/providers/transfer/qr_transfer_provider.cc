/*
 * Builds the transfer service over the watched database and gives it a callback that reads the
 * signed-in business and user at each call.
 */
#include "app/providers/transfer/qr_transfer_provider.h"

#include "app/database/app_database.h"
#include "app/providers/auth/auth_provider.h"

namespace morvane {

const Provider<QrTransferService> qrTransferServiceProvider(
    "qrTransferServiceProvider", [](Ref& ref) {
      // Held weakly, so the callback does not keep the notifier alive.
      std::weak_ptr<AuthNotifier> auth = ref.read(authProvider);
      return std::make_shared<QrTransferService>(ref.watch(databaseProvider), [auth] {
        const auto notifier = auth.lock();
        if (!notifier) return TransferReceiver{};
        const AuthState& state = notifier->state();
        return TransferReceiver{state.businessId.value_or(""), state.userId.value_or("")};
      });
    });

}  // namespace morvane
