// The looks the payment pages share: coloured texts, large money digits, the white QR frame.
#ifndef MORVANE_APP_UI_WIDGETS_POS_PAYMENT_LOOK_H_
#define MORVANE_APP_UI_WIDGETS_POS_PAYMENT_LOOK_H_

#include <gtkmm.h>

namespace morvane {

// Style classes: "success-text", "warning-text", "error-text", "money-large", "qr-frame",
// "chip".
void installPaymentLook(Gtk::Widget& widget);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_POS_PAYMENT_LOOK_H_
