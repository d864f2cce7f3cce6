// The one object through which the terminal prints.
//
// It remembers the printer (a network printer by address, or an attached USB or serial device)
// and the optional print server, turns receipts and shift reports into ESC/POS bytes, and sends
// them. Every print opens its own connection or device node; sends to one printer wait for each
// other (TcpPrinter, LinuxUsbPrinterBackend), so a drawer pulse never lands inside a receipt.
//
// Laying out a receipt or a report is not this class's business: it calls its renderers
// (ReceiptRenderer and ReportRenderer unless a test gives others) and sends what they return.
#ifndef MORVANE_APP_PRINTING_PRINT_SERVICE_H_
#define MORVANE_APP_PRINTING_PRINT_SERVICE_H_

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/core/task.h"
#include "app/printing/print_bytes.h"
#include "app/printing/usb_printer_device.h"
#include "app/printing/usb_printer_service.h"
#include "database/tables/transaction_items.h"
#include "database/tables/transaction_payments.h"
#include "database/tables/transactions.h"

namespace morvane {

enum class PrintTransport { tcp, usb };

struct ShiftReportPrintResult {
  bool success = false;
  bool viaPrintServer = false;
  std::optional<std::string> message;  // the operator text of a failure; none on success
};

// Turn a stored sale, or a shift report body as the server sent it, into printer bytes. A renderer
// may throw; the error reaches whoever asked to print.
using RenderReceipt = std::function<PrintBytes(
    const std::string& businessName, const std::vector<TransactionItem>& items,
    const std::vector<TransactionPayment>& payments, const Transaction& transaction)>;
using RenderShiftReport = std::function<PrintBytes(const nlohmann::ordered_json& reportMap)>;

struct PrintRenderers {
  RenderReceipt receipt;
  RenderShiftReport shiftReport;

  // ReceiptRenderer, and ReportRenderer over ShiftReport::fromMap.
  static PrintRenderers standard();
};

class PrintService {
 public:
  static constexpr const char* kNoPrinterMessage = "No printer configured. Set one up in Settings.";
  static constexpr const char* kPrintFailedMessage =
      "Print failed — check the printer and try again.";

  // `clock` times the print-server request (the system clock when null).
  PrintService(std::shared_ptr<UsbPrinterService> usbService,
               PrintRenderers renderers = PrintRenderers::standard(), Clock* clock = nullptr);

  // Keeps the USB device: the transport decides which one prints.
  void configurePrinter(std::string address);
  // Keeps the network address.
  void configureUsbPrinter(UsbPrinterDevice device);
  // None, or an empty text, removes the print server.
  void configureSpoolark(std::optional<std::string> address);
  // Forgets the network printer and the attached device: every print reports no printer until
  // one is configured again. The print server stays.
  void clearPrinter();

  // Whether a printer is set, by address or device, whatever the transport.
  bool hasPrinter() const { return tcpAddress_.has_value() || usbDevice_.has_value(); }

  const std::optional<std::string>& tcpAddress() const { return tcpAddress_; }
  const std::optional<UsbPrinterDevice>& usbDevice() const { return usbDevice_; }
  PrintTransport transport() const { return transport_; }
  const std::optional<std::string>& spoolarkAddress() const { return spoolarkAddress_; }
  void setSpoolarkAddress(std::optional<std::string> address) {
    spoolarkAddress_ = std::move(address);
  }

  // The receipt screen's print: renders the sale and sends it; false when no printer took it.
  // A rendering error reaches the caller.
  Task<bool> printReceipt(std::string businessName, std::vector<TransactionItem> items,
                          std::vector<TransactionPayment> payments, Transaction transaction);
  // The shift report screens' print of an X or Z report, `reportMap` being the report body
  // exactly as the server sent it (ShiftReportResult::raw). To the print server when one is set
  // (whether or not a printer is), else rendered and sent to the printer. Failures come back as
  // the result's operator text.
  Task<ShiftReportPrintResult> printShiftReport(nlohmann::ordered_json reportMap);
  // Through the current transport only; the other one is never tried as a fall-back.
  Task<bool> sendBytes(PrintBytes bytes);

 private:
  Task<ShiftReportPrintResult> submitSpoolarkJob(std::string address,
                                                 nlohmann::ordered_json reportMap);

  std::optional<std::string> tcpAddress_;
  std::optional<UsbPrinterDevice> usbDevice_;
  PrintTransport transport_ = PrintTransport::tcp;
  std::shared_ptr<UsbPrinterService> usbService_;
  std::optional<std::string> spoolarkAddress_;
  PrintRenderers renderers_;
  Clock* clock_;
};

}  // namespace morvane

#endif  // MORVANE_APP_PRINTING_PRINT_SERVICE_H_
