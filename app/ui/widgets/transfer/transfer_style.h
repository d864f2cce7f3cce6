// The looks of the order transfer screens: the white panel of a code, the part dots, the round
// result badges.
#ifndef MORVANE_APP_UI_WIDGETS_TRANSFER_TRANSFER_STYLE_H_
#define MORVANE_APP_UI_WIDGETS_TRANSFER_TRANSFER_STYLE_H_

#include <gtkmm.h>

namespace morvane {

// Installs the transfer sheet for the screen of `widget` (once per process). Classes:
// "qr-panel", "qr-dot" (+ "current"), "transfer-badge" with "success", "warning" or "error",
// "transfer-title", "transfer-muted", "transfer-confirm", "scan-veil", "scan-panel".
void installTransferStyle(Gtk::Widget& widget);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_TRANSFER_TRANSFER_STYLE_H_
