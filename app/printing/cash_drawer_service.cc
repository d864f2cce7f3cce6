/*
 * Builds a drawer pulse with a fresh builder and hands it to the print service, but only once a
 * printer is known to be set. A thrown send is logged, not passed on.
 */
#include "app/printing/cash_drawer_service.h"

#include <exception>

#include "app/core/log.h"
#include "app/printing/esc_pos_builder.h"
#include "app/printing/print_service.h"

namespace morvane {

bool CashDrawerService::hasPrinter() const { return printService_->hasPrinter(); }

Task<bool> CashDrawerService::openDrawer() {
  if (!hasPrinter()) co_return false;
  PrintBytes pulse = EscPosBuilder().openDrawer().build();
  // Stays false when the send throws, so the caller gets an answer either way.
  bool sent = false;
  try {
    sent = co_await printService_->sendBytes(std::move(pulse));
  } catch (const std::exception& e) {
    logf("PRINTER", "the drawer pulse failed: {}", e.what());
  }
  co_return sent;
}

}  // namespace morvane
