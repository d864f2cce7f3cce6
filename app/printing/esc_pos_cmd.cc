/*
 * Holds the printer command bytes that the ESC/POS builder copies into its output. Fixed sequences
 * are handed out as references to constants that live until the process exits, while the line feed
 * command is built per call because its count varies.
 */
#include "app/printing/esc_pos_cmd.h"

namespace morvane {

namespace {
constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kGs = 0x1D;
}  // namespace

// Function-local statics: each sequence is built once, on first use, thread-safely.
const PrintBytes& EscPosCmd::init() {
  static const PrintBytes bytes{kEsc, 0x40};
  return bytes;
}
const PrintBytes& EscPosCmd::alignLeft() {
  static const PrintBytes bytes{kEsc, 0x61, 0x00};
  return bytes;
}
const PrintBytes& EscPosCmd::alignCenter() {
  static const PrintBytes bytes{kEsc, 0x61, 0x01};
  return bytes;
}
const PrintBytes& EscPosCmd::alignRight() {
  static const PrintBytes bytes{kEsc, 0x61, 0x02};
  return bytes;
}
const PrintBytes& EscPosCmd::boldOn() {
  static const PrintBytes bytes{kEsc, 0x45, 0x01};
  return bytes;
}
const PrintBytes& EscPosCmd::boldOff() {
  static const PrintBytes bytes{kEsc, 0x45, 0x00};
  return bytes;
}
const PrintBytes& EscPosCmd::fontNormal() {
  static const PrintBytes bytes{kGs, 0x21, 0x00};
  return bytes;
}
const PrintBytes& EscPosCmd::fontDoubleHeight() {
  static const PrintBytes bytes{kGs, 0x21, 0x01};
  return bytes;
}
const PrintBytes& EscPosCmd::fontDoubleWidth() {
  static const PrintBytes bytes{kGs, 0x21, 0x10};
  return bytes;
}
// Width sits in the high half of the size byte and height in the low half, so 0x10 and 0x01
// combine to 0x11.
const PrintBytes& EscPosCmd::fontDouble() {
  static const PrintBytes bytes{kGs, 0x21, 0x11};
  return bytes;
}
const PrintBytes& EscPosCmd::cutPartial() {
  static const PrintBytes bytes{kGs, 0x56, 0x01};
  return bytes;
}
const PrintBytes& EscPosCmd::openDrawer() {
  // The two times count in units of 2 ms: 0x19 is 25, giving 50 ms, and 0xFA is 250, giving 500
  // ms.
  static const PrintBytes bytes{kEsc, 0x70, 0x00, 0x19, 0xFA};
  return bytes;
}

PrintBytes EscPosCmd::feedLines(std::uint8_t lines) { return PrintBytes{kEsc, 0x64, lines}; }

}  // namespace morvane
