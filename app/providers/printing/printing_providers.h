// The shared print service and the stored printer choice, and the start-up step that joins them.
#ifndef MORVANE_APP_PROVIDERS_PRINTING_PRINTING_PROVIDERS_H_
#define MORVANE_APP_PROVIDERS_PRINTING_PRINTING_PROVIDERS_H_

#include "app/core/provider.h"
#include "app/core/task.h"
#include "app/printing/print_service.h"
#include "app/printing/printer_config.h"

namespace morvane {

// The one PrintService: network transport, no printer, no print server, and its own attached-
// printer service. Never disposed.
extern const Provider<PrintService> printServiceProvider;

// The printer choice in the process's secure key store, with its own attached-printer service.
extern const Provider<PrinterConfig> printerConfigProvider;

// The start-up step: applies the stored choice to the shared PrintService. Key-store errors
// propagate; a stored USB printer that cannot be found is passed over.
Task<void> applyPersistedPrinterConfig(ProviderContainer* container);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_PRINTING_PRINTING_PROVIDERS_H_
