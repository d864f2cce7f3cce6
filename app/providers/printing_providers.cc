/*
 * Builds the print service and the stored printer choice, each with its own attached-printer
 * service, and joins them in the start-up step. The choice needs the key store of ApiClient, so
 * that store must be set before printerConfigProvider is first read, which
 * applyPersistedPrinterConfig does.
 */
#include "app/providers/printing_providers.h"

#include <stdexcept>

#include "app/printing/usb_printer_backend.h"
#include "app/services/api_client.h"

namespace morvane {

const Provider<PrintService> printServiceProvider("printServiceProvider", [](Ref&) {
  // The receipt and shift report layouts plug in here.
  return std::make_shared<PrintService>(std::make_shared<UsbPrinterService>(selectUsbBackend()),
                                        PrintRenderers{});
});

const Provider<PrinterConfig> printerConfigProvider("printerConfigProvider", [](Ref&) {
  auto store = ApiClient::secureStore();
  // Without a store the build stops here with a logic_error, rather than handing PrinterConfig a
  // null pointer.
  if (!store) throw std::logic_error("The secure key store is not set up");
  return std::make_shared<PrinterConfig>(std::move(store),
                                         std::make_shared<UsbPrinterService>(selectUsbBackend()));
});

Task<void> applyPersistedPrinterConfig(ProviderContainer* container) {
  auto config = container->read(printerConfigProvider);
  auto service = container->read(printServiceProvider);
  co_await config->applyTo(service);
}

}  // namespace morvane
