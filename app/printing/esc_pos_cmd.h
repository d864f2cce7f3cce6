// The fixed ESC/POS command sequences the terminal sends. Nothing else in the app spells out a
// command byte, so what the printers receive can be read off this one table.
#ifndef MORVANE_APP_PRINTING_ESC_POS_CMD_H_
#define MORVANE_APP_PRINTING_ESC_POS_CMD_H_

#include <cstdint>

#include "app/printing/print_bytes.h"

namespace morvane {

class EscPosCmd {
 public:
  static const PrintBytes& init();              // ESC @
  static const PrintBytes& alignLeft();         // ESC a 0
  static const PrintBytes& alignCenter();       // ESC a 1
  static const PrintBytes& alignRight();        // ESC a 2
  static const PrintBytes& boldOn();            // ESC E 1
  static const PrintBytes& boldOff();           // ESC E 0
  static const PrintBytes& fontNormal();        // GS ! 0
  static const PrintBytes& fontDoubleHeight();  // GS ! 1
  static const PrintBytes& fontDoubleWidth();   // GS ! 16
  static const PrintBytes& fontDouble();        // GS ! 17
  static const PrintBytes& cutPartial();        // GS V 1
  // ESC p 0 25 250: pulse drawer pin 2 for 50 ms on, 500 ms off.
  static const PrintBytes& openDrawer();

  // ESC d n: print and feed n lines. The builder always feeds 3.
  static PrintBytes feedLines(std::uint8_t lines);
};

}  // namespace morvane

#endif  // MORVANE_APP_PRINTING_ESC_POS_CMD_H_
