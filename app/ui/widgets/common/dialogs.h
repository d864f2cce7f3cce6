// The shared dialogs and bottom sheets. Each shows over the screen holding `anchor` and completes
// with the id of the action chosen, or nothing when dismissed by a tap outside. A screen awaits
// the result and then checks that it is still shown before it acts on it.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_DIALOGS_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_DIALOGS_H_

#include <gtkmm.h>

#include <optional>
#include <string>
#include <vector>

#include "app/core/task.h"
#include "app/ui/widgets/common/picker_room.h"
#include "app/ui/widgets/common/sheet_shell.h"
#include "app/utils/app_colors.h"

namespace morvane {

enum class DialogActionStyle { text, filled, destructive };

// Whether the caller, on this answer, sends, pays, ends, saves or deletes something stored. Such a
// button takes a press only once it has stood still (press_settle.h): the second tap of the press
// that opened the question cannot answer it.
enum class ActionCommits { no, yes };

struct DialogAction {
  std::string id;  // the result when chosen; the button is named "dialog-action-<id>"
  Glib::ustring label;
  DialogActionStyle style = DialogActionStyle::text;
  ActionCommits commits = ActionCommits::no;
};

// Action lists for the dialogs that coroutines await, built in ordinary functions: GCC 12 cannot
// compile a braced list of actions with string literals inside a coroutine.
// "Cancel" (id "cancel"), then the filled confirming action.
std::vector<DialogAction> cancelAndConfirm(std::string confirmId, Glib::ustring confirmLabel,
                                           ActionCommits commits = ActionCommits::no);
std::vector<DialogAction> singleAction(std::string id, Glib::ustring label,
                                       DialogActionStyle style);

// The mark above a dialog's title that says at a glance how something ended (done, failed).
struct DialogMark {
  std::string icon;
  Color color;
};

// A dialog with an optional mark, a title, an optional message, optional content (a managed
// widget) between them and the actions, and a row of action buttons. It is laid clear of the
// press that opened it (its question's buttons are never where that press's second tap lands); a
// picker's dialog (a day, a time) gives its own room.
Task<std::optional<std::string>> showDialog(Gtk::Widget& anchor, const Glib::ustring& title,
                                            const Glib::ustring& message,
                                            std::vector<DialogAction> actions,
                                            Gtk::Widget* content = nullptr, bool dismissible = true,
                                            std::optional<DialogMark> mark = std::nullopt,
                                            std::optional<PickerRoom> room = std::nullopt);

// The button of the action `id` in the dialog showDialog built around `content`; null when
// `content` is in no such dialog. For content whose fields decide whether the action may be taken.
Gtk::Button* dialogAction(Gtk::Widget& content, const std::string& id);

// A dialog that brings its own frame and buttons (a keypad, a form, a list of tiles): `content`, a
// managed widget, shown over the screen holding `anchor` and laid clear of `room` as every dialog
// is. It completes with what its own buttons close it with (closeModal). Every dialog a screen
// builds itself is shown this way: none is placed by hand.
Task<std::optional<std::string>> showModal(Gtk::Widget& anchor, Gtk::Widget& content,
                                           bool dismissible = true, PickerRoom room = PickerRoom());

// "Cancel" and a confirming action; true only when the confirming action was chosen. The caller
// acts on it, so the confirming action commits.
Task<bool> showConfirmDialog(Gtk::Widget& anchor, const Glib::ustring& title,
                             const Glib::ustring& message, const Glib::ustring& confirmLabel,
                             bool destructive = false);

// A bottom sheet framed by SheetShell; `header` and `child` are managed widgets. Content inside
// closes it with closeModal(widget, result). It keeps clear of `room` (picker_room.h): by default
// of the widget whose press is being handled, which opened it.
Task<std::optional<std::string>> showSheet(Gtk::Widget& anchor, Gtk::Widget& header,
                                           Gtk::Widget& child, double maxHeightFactor,
                                           bool dismissible = true,
                                           SheetHeight height = SheetHeight::content,
                                           PickerRoom room = PickerRoom());

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_DIALOGS_H_
