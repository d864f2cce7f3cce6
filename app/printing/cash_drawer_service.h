// Opens the cash drawer on the receipt printer's drawer port by sending the printer the drawer
// pulse, over whatever transport the print service uses. Whether the drawer really opened is not
// known: the answer only says whether the printer took the pulse.
#ifndef MORVANE_APP_PRINTING_CASH_DRAWER_SERVICE_H_
#define MORVANE_APP_PRINTING_CASH_DRAWER_SERVICE_H_

#include <memory>

#include "app/core/task.h"

namespace morvane {

class PrintService;

class CashDrawerService {
 public:
  explicit CashDrawerService(std::shared_ptr<PrintService> printService)
      : printService_(std::move(printService)) {}

  // A network printer or an attached device is set, whatever the transport. Callers test this
  // first and say "no printer" in their own words.
  bool hasPrinter() const;
  // True when the printer took the pulse (and nothing but the pulse: no initialisation before
  // it). False at once, with nothing sent, when there is no printer; false on any failure.
  Task<bool> openDrawer();

 private:
  std::shared_ptr<PrintService> printService_;
};

}  // namespace morvane

#endif  // MORVANE_APP_PRINTING_CASH_DRAWER_SERVICE_H_
