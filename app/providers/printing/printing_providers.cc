#include "app/providers/printing/printing_providers.h"

#include <stdexcept>

#include "app/printing/usb_printer_backend.h"
#include "app/providers/platform/secure_store_provider.h"

namespace morvane {

const Provider<PrintService> printServiceProvider("printServiceProvider", [](Ref&) {
  // The receipt and shift report layouts plug in here.
  return std::make_shared<PrintService>(std::make_shared<UsbPrinterService>(selectUsbBackend()),
                                        PrintRenderers{});
});

const Provider<PrinterConfig> printerConfigProvider("printerConfigProvider", [](Ref& ref) {
  return std::make_shared<PrinterConfig>(ref.read(secureStoreProvider),
                                         std::make_shared<UsbPrinterService>(selectUsbBackend()));
});

Task<void> applyPersistedPrinterConfig(ProviderContainer* container) {
  auto config = container->read(printerConfigProvider);
  auto service = container->read(printServiceProvider);
  co_await config->applyTo(service);
}

}  // namespace morvane
