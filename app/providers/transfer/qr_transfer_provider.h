// The order transfer as the screens reach it.
#ifndef MORVANE_APP_PROVIDERS_TRANSFER_QR_TRANSFER_PROVIDER_H_
#define MORVANE_APP_PROVIDERS_TRANSFER_QR_TRANSFER_PROVIDER_H_

#include "app/core/provider.h"
#include "app/services/transfer/qr_transfer_service.h"

namespace morvane {

// One service over the database of databaseProvider, rebuilt when that database is replaced; it
// asks the sign-in state for the business at each import.
extern const Provider<QrTransferService> qrTransferServiceProvider;

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_TRANSFER_QR_TRANSFER_PROVIDER_H_
