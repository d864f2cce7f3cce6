// The server's X or Z report of one shift, read leniently: a missing or mistyped value reads as
// zero, an empty text, an empty list or nothing, and no reader ever throws. Numbers may come as
// JSON numbers or numeric texts; integers must be written without a fraction (12.0 reads as 0).
#ifndef MORVANE_APP_MODELS_SHIFT_REPORT_H_
#define MORVANE_APP_MODELS_SHIFT_REPORT_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/date_time.h"

namespace morvane {

struct ShiftReportShift {
  std::string id;
  std::optional<std::string> deviceName;
  std::optional<std::string> cashier;
  std::optional<std::string> locationName;
  std::optional<DateTime> openedAt;
  std::optional<DateTime> closedAt;
  static ShiftReportShift fromMap(const nlohmann::ordered_json& map);
};

struct ReportSales {
  double total = 0;
  long long transactionCount = 0;
  double subtotal = 0;
  double taxTotal = 0;
  double serviceCharge = 0;
  double tipTotal = 0;
  // Paid for this shift's sales on another terminal (the order was received from it): in that
  // terminal's drawer, so in no method of the breakdown; the breakdown and this add up to the total.
  double paidOnOtherTerminals = 0;
  static ReportSales fromMap(const nlohmann::ordered_json& map);
};

struct CashMovement {
  std::string type;
  double amount = 0;
  std::optional<std::string> reason;
  static CashMovement fromMap(const nlohmann::ordered_json& map);
};

struct ReportCash {
  double cashSales = 0;
  double cashInTotal = 0;
  double cashOutTotal = 0;
  double expectedCash = 0;
  std::vector<CashMovement> movements;
  static ReportCash fromMap(const nlohmann::ordered_json& map);
};

struct ReportDiscounts {
  double total = 0;
  double itemDiscounts = 0;
  double cartDiscounts = 0;
  double membershipDiscounts = 0;
  double voucherDiscounts = 0;
  double stampDiscounts = 0;
  static ReportDiscounts fromMap(const nlohmann::ordered_json& map);
};

struct ReportTxnLine {
  std::string txnNumber;
  std::optional<std::string> reason;
  double total = 0;
  static ReportTxnLine fromMap(const nlohmann::ordered_json& map);
};

// "voids" and "refunds".
struct ReportTxnGroup {
  long long count = 0;
  double total = 0;
  std::vector<ReportTxnLine> transactions;
  static ReportTxnGroup fromMap(const nlohmann::ordered_json& map);
};

struct ReportCounted {
  std::optional<double> closingBalance;
  std::optional<double> variance;
  static ReportCounted fromMap(const nlohmann::ordered_json& map);
};

struct ShiftReport {
  std::string kind = "x";
  std::optional<DateTime> generatedAt;
  ShiftReportShift shift;
  double openingFloat = 0;
  ReportSales sales;
  // Payment method id to amount, in the order the server sent them.
  std::vector<std::pair<std::string, double>> paymentBreakdown;
  ReportCash cash;
  ReportDiscounts discounts;
  ReportTxnGroup voids;
  ReportTxnGroup refunds;
  std::optional<ReportCounted> counted;  // absent when the server sent none

  // Exactly "z"; any other kind, "Z" included, is an X report.
  bool isZ() const { return kind == "z"; }

  static ShiftReport fromMap(const nlohmann::ordered_json& map);
};

}  // namespace morvane

#endif  // MORVANE_APP_MODELS_SHIFT_REPORT_H_
