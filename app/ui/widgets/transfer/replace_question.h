// The question asked before a code's newer version of an order replaces the copy this terminal
// holds: what it changes, line by line, and "Keep Held Order" or "Replace".
//
// Names: "qr-replace-changes", each change "qr-replace-change-<n>"; the actions
// "dialog-action-keep" and "dialog-action-replace".
#ifndef MORVANE_APP_UI_WIDGETS_TRANSFER_REPLACE_QUESTION_H_
#define MORVANE_APP_UI_WIDGETS_TRANSFER_REPLACE_QUESTION_H_

#include <gtkmm.h>

#include "app/core/task.h"
#include "app/services/transfer/qr_transfer_codes.h"

namespace morvane {

// Shown over the screen holding `anchor`; true only when staff chose Replace.
Task<bool> askToReplaceHeldOrder(Gtk::Widget& anchor, const QrTransferToReplace& asking);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_TRANSFER_REPLACE_QUESTION_H_
