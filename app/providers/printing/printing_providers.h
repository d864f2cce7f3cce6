// The shared print service and the stored printer choice, the cash drawer, and the start-up step
// that joins them.
#ifndef MORVANE_APP_PROVIDERS_PRINTING_PRINTING_PROVIDERS_H_
#define MORVANE_APP_PROVIDERS_PRINTING_PRINTING_PROVIDERS_H_

#include <functional>
#include <memory>

#include "app/core/provider.h"
#include "app/core/task.h"
#include "app/printing/cash_drawer_service.h"
#include "app/printing/print_service.h"
#include "app/printing/printer_config.h"
#include "app/printing/usb_printer_service.h"

namespace morvane {

// Makes a new attached-printer service over this machine's devices (selectUsbBackend) each time
// it is called: the print service, the stored choice and each printer settings screen keep their
// own and share nothing. Tests point it at a temporary device tree.
using UsbPrinterServiceFactory = std::function<std::shared_ptr<UsbPrinterService>()>;
extern const Provider<UsbPrinterServiceFactory> usbPrinterServiceFactoryProvider;

// The one PrintService: network transport, no printer, no print server, the receipt and shift
// report layouts, and its own attached-printer service. Never disposed.
extern const Provider<PrintService> printServiceProvider;

// The printer choice in the process's secure key store, with its own attached-printer service.
extern const Provider<PrinterConfig> printerConfigProvider;

// The drawer on the printer of printServiceProvider.
extern const Provider<CashDrawerService> cashDrawerServiceProvider;

// The start-up step: applies the stored choice to the shared PrintService. Key-store errors
// propagate; a stored USB printer that cannot be found is passed over.
Task<void> applyPersistedPrinterConfig(ProviderContainer* container);

}  // namespace morvane

#endif  // MORVANE_APP_PROVIDERS_PRINTING_PRINTING_PROVIDERS_H_
