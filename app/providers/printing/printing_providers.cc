/*
 * Wires the printing services together through one factory for attached-printer services. The
 * print service and the stored choice each call that factory, so an override of it reaches both,
 * yet they get separate objects. The start-up step then reads both and applies the choice to the
 * print service that the cash drawer also uses.
 */
#include "app/providers/printing/printing_providers.h"

#include "app/printing/usb_printer_backend.h"
#include "app/providers/platform/secure_store_provider.h"

namespace morvane {

const Provider<UsbPrinterServiceFactory> usbPrinterServiceFactoryProvider(
    "usbPrinterServiceFactoryProvider", [](Ref&) {
      // The backend is selected inside the inner function, so each call selects again instead of
      // reusing the first result.
      return std::make_shared<UsbPrinterServiceFactory>(
          [] { return std::make_shared<UsbPrinterService>(selectUsbBackend()); });
    });

const Provider<PrintService> printServiceProvider("printServiceProvider", [](Ref& ref) {
  return std::make_shared<PrintService>((*ref.read(usbPrinterServiceFactoryProvider))());
});

const Provider<PrinterConfig> printerConfigProvider("printerConfigProvider", [](Ref& ref) {
  return std::make_shared<PrinterConfig>(ref.read(secureStoreProvider),
                                         (*ref.read(usbPrinterServiceFactoryProvider))());
});

const Provider<CashDrawerService> cashDrawerServiceProvider(
    "cashDrawerServiceProvider",
    [](Ref& ref) { return std::make_shared<CashDrawerService>(ref.read(printServiceProvider)); });

// Both shared pointers live in the coroutine's frame, so the objects outlast the await; the
// container is not used after it.
Task<void> applyPersistedPrinterConfig(ProviderContainer* container) {
  auto config = container->read(printerConfigProvider);
  auto service = container->read(printServiceProvider);
  co_await config->applyTo(service);
}

}  // namespace morvane
