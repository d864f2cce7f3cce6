/*
 * Prints by two routes: as rendered bytes to the configured printer, or, for shift reports while a
 * print server is set, as a JSON job posted over HTTP. Each printer configure call fills its own
 * slot and switches the transport with it, so whenever a printer is set the current transport has
 * its target. Receipts and locally printed reports pass through a renderer and then sendBytes,
 * which reports success as a bool. The print-server route leaves the printer slots alone and turns
 * the HTTP reply into a ShiftReportPrintResult.
 */
#include "app/printing/print_service.h"

#include <fmt/format.h>

#include <stdexcept>

#include "app/models/shift_report.h"
#include "app/printing/printer_address.h"
#include "app/printing/receipt_renderer.h"
#include "app/printing/report_renderer.h"
#include "app/printing/tcp_printer.h"
#include "app/services/api/http_transport.h"
#include "app/utils/bounded_json.h"

namespace morvane {

namespace {

constexpr auto kPrintServerLimit = std::chrono::seconds(10);
constexpr const char* kJobsPath = "/api/v1/jobs";

// Hosts are names or IPv4 literals. Anything else ("a/b", "a?b", "user@host") would let a stored
// address reshape the request URL, so it is refused before any request is built.
bool plainHost(const std::string& host) {
  // ":8080" parses to an empty host with port 8080, which would leave the URL with no host at all.
  if (host.empty()) return false;
  for (char c : host) {
    // Plain range checks keep the locale out of it, and a non-ASCII byte is refused whether char
    // is signed or not.
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

// Built outside the coroutine: GCC 12 cannot hold a braced JSON literal in a coroutine body.
std::string jobBody(const nlohmann::ordered_json& reportMap) {
  nlohmann::ordered_json job;
  job["job_type"] = "shift_report";
  job["template"] = "shift-report";
  job["data"] = reportMap;
  return job.dump();
}

// Gives a suffix for the failure text, or nothing when the body is not a JSON object with a text
// "error". A 503 with {"error":"queue full"} reads "(HTTP 503): queue full — try again."; with an
// HTML body it reads "(HTTP 503) — try again."
std::string rejectionReason(const std::string& body) {
  const auto parsed = parseBoundedJson(body);
  if (parsed.is_discarded() || !parsed.is_object()) return {};
  const auto error = parsed.find("error");
  if (error == parsed.end() || !error->is_string()) return {};
  return ": " + error->get<std::string>();
}

// The second field marks the result as coming from the print server, so the caller can tell it
// from a printer failure.
ShiftReportPrintResult printServerFailure(std::string message) {
  return ShiftReportPrintResult{false, true, std::move(message)};
}

}  // namespace

PrintRenderers PrintRenderers::standard() {
  return PrintRenderers{&ReceiptRenderer::render, [](const nlohmann::ordered_json& reportMap) {
                          return ReportRenderer::render(ShiftReport::fromMap(reportMap));
                        }};
}

PrintService::PrintService(std::shared_ptr<UsbPrinterService> usbService, PrintRenderers renderers,
                           Clock* clock)
    : usbService_(std::move(usbService)), renderers_(std::move(renderers)), clock_(clock) {}

void PrintService::configurePrinter(std::string address) {
  tcpAddress_ = std::move(address);
  transport_ = PrintTransport::tcp;
}

void PrintService::configureUsbPrinter(UsbPrinterDevice device) {
  usbDevice_ = std::move(device);
  transport_ = PrintTransport::usb;
}

// With both slots empty and the transport back at its initial tcp, sendBytes stops at the missing
// address and returns false.
void PrintService::clearPrinter() {
  tcpAddress_.reset();
  usbDevice_.reset();
  transport_ = PrintTransport::tcp;
}

void PrintService::configureSpoolark(std::optional<std::string> address) {
  // printShiftReport only asks whether a value is there, so an empty text kept here would send
  // every report down the print-server route, where the host check refuses it.
  if (address && address->empty()) address.reset();
  spoolarkAddress_ = std::move(address);
}

Task<bool> PrintService::sendBytes(PrintBytes bytes) {
  // The choice is read before the first suspension: a reconfiguration while this send is under
  // way affects the next send only.
  if (transport_ == PrintTransport::usb) {
    if (!usbDevice_) co_return false;
    co_return co_await usbService_->sendBytes(*usbDevice_, std::move(bytes));
  }
  if (!tcpAddress_) co_return false;
  // The printer object lives in this coroutine's frame and so outlasts the awaited send.
  TcpPrinter printer(*tcpAddress_);
  co_return co_await printer.send(std::move(bytes));
}

Task<bool> PrintService::printReceipt(std::string businessName, std::vector<TransactionItem> items,
                                      std::vector<TransactionPayment> payments,
                                      Transaction transaction) {
  if (!renderers_.receipt) throw std::logic_error("No receipt renderer is installed");
  // The whole receipt is rendered before anything is sent, so a renderer that throws leaves no
  // partial receipt on paper.
  PrintBytes bytes = renderers_.receipt(businessName, items, payments, transaction);
  co_return co_await sendBytes(std::move(bytes));
}

Task<ShiftReportPrintResult> PrintService::printShiftReport(nlohmann::ordered_json reportMap) {
  // A set print server takes the report alone: when the job fails, its failure is returned and the
  // printer is not tried.
  if (spoolarkAddress_) {
    co_return co_await submitSpoolarkJob(*spoolarkAddress_, std::move(reportMap));
  }
  // Checked here because sendBytes answers false both for no printer and for a failed send, and
  // the operator needs a different text for each.
  if (!hasPrinter()) co_return ShiftReportPrintResult{false, false, kNoPrinterMessage};
  if (!renderers_.shiftReport) throw std::logic_error("No shift report renderer is installed");
  PrintBytes bytes = renderers_.shiftReport(reportMap);
  const bool sent = co_await sendBytes(std::move(bytes));
  if (sent) co_return ShiftReportPrintResult{true, false, {}};
  co_return ShiftReportPrintResult{false, false, kPrintFailedMessage};
}

// The address is taken by value, so changing the print server while the request is under way does
// not affect this job.
Task<ShiftReportPrintResult> PrintService::submitSpoolarkJob(std::string address,
                                                             nlohmann::ordered_json reportMap) {
  const PrinterAddress target = PrinterAddress::parse(address);
  // "print01" goes to port 9100 by default and "print01:8080" to 8080, while "print01:0" fails
  // here without a request.
  if (!plainHost(target.host) || !target.validPort()) {
    co_return printServerFailure("Could not reach the print server — try again.");
  }
  HttpRequest request;
  request.method = "POST";
  request.url = fmt::format("http://{}:{}{}", target.host, target.port, kJobsPath);
  request.body = jobBody(reportMap);
  request.contentType = "application/json; charset=utf-8";
  // The print server is not the API server: its connection is not kept for later requests.
  request.headers.emplace_back("Connection", "close");
  request.limits = HttpLimits{kPrintServerLimit, kPrintServerLimit, kPrintServerLimit};
  request.clock = clock_;

  HttpReply reply = co_await HttpTransport::send(std::move(request));
  // A status means the server answered, so it is judged before any failure kind. Everything
  // outside 200 to 299 is a rejection, a redirect included.
  if (reply.status) {
    const int status = *reply.status;
    if (status >= 200 && status <= 299) co_return ShiftReportPrintResult{true, true, {}};
    co_return printServerFailure(
        fmt::format("Print server rejected the report (HTTP {}){} — try again.", status,
                    rejectionReason(reply.body)));
  }
  // A reply with neither status nor failure counts as "other" and ends in the general message at
  // the bottom.
  const ApiErrorKind kind = reply.failure.value_or(ApiErrorKind::other);
  if (isTimeout(kind)) co_return printServerFailure("Print server did not respond — try again.");
  if (kind == ApiErrorKind::connectionError) {
    co_return printServerFailure("Print server unreachable — check it and try again.");
  }
  co_return printServerFailure("Could not reach the print server — try again.");
}

}  // namespace morvane
