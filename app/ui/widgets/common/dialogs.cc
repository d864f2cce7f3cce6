/*
 * Builds dialogs and sheets and hands them to the overlay host found from the anchor widget.
 * showDialog stacks mark, title, message, content and a row of answers in one box and passes it to
 * showModal, which presents it in the centre; showSheet wraps its two widgets in a shell presented
 * at the bottom. A tapped answer closes the dialog with its id, and callers learn of it through
 * the task handed back. With no host, that task ends with no result and the widgets passed in are
 * freed.
 */
#include "app/ui/widgets/common/dialogs.h"

#include <memory>
#include <utility>

#include "app/core/log.h"
#include "app/ui/theme/app_icons.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/sheet_shell.h"
#include "app/ui/widgets/common/widget_names.h"

namespace morvane {

// Cancel is packed first and keeps the default style and commits of DialogAction; `commits` marks
// the confirming answer alone.
std::vector<DialogAction> cancelAndConfirm(std::string confirmId, Glib::ustring confirmLabel,
                                           ActionCommits commits) {
  return {{"cancel", "Cancel"},
          {std::move(confirmId), std::move(confirmLabel), DialogActionStyle::filled, commits}};
}

std::vector<DialogAction> singleAction(std::string id, Glib::ustring label,
                                       DialogActionStyle style) {
  return {{std::move(id), std::move(label), style}};
}
namespace {

constexpr int kDialogWidth = 400;

Task<std::optional<std::string>> nothing() { co_return std::nullopt; }

// No result equals no id, so a dialog that could not be shown counts as not chosen, just as
// "cancel" does. The id is held by value because the coroutine goes on after its caller's
// temporary is gone.
Task<bool> chose(Task<std::optional<std::string>> dialog, std::string id) {
  auto result = co_await std::move(dialog);
  co_return result == id;
}

// Without a host nothing can be shown. The caller's widgets never got a parent to own them, so
// they are released here.
Task<std::optional<std::string>> notShown(const Glib::ustring& what,
                                          std::initializer_list<Gtk::Widget*> orphans) {
  logf("UI", "{} with no screen to show it", what.raw());
  // Each pointer ends with its turn of the loop and deletes its widget. A null one, as from a
  // dialog without content, deletes nothing.
  for (auto* orphan : orphans) std::unique_ptr<Gtk::Widget> release(orphan);
  return nothing();
}

}  // namespace

Task<std::optional<std::string>> showDialog(Gtk::Widget& anchor, const Glib::ustring& title,
                                            const Glib::ustring& message,
                                            std::vector<DialogAction> actions, Gtk::Widget* content,
                                            bool dismissible, std::optional<DialogMark> mark,
                                            std::optional<PickerRoom> room) {
  auto* host = OverlayHost::of(anchor);
  // Asked before the box is built, while `content` is still the only widget to release.
  if (host == nullptr) return notShown("dialog \"" + title + "\"", {content});
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  box->set_name("dialog");
  box->get_style_context()->add_class("dialog");
  // This is a least width: wider content still widens the box, and -1 leaves the height to what it
  // holds.
  box->set_size_request(kDialogWidth, -1);
  if (mark) {
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_name("dialog-mark");
    AppIcons::show(*image, mark->icon, 48, mark->color);
    image->set_halign(Gtk::ALIGN_START);
    box->pack_start(*image, Gtk::PACK_SHRINK);
  }

  // Content that carries its own title gets no empty band above it.
  if (!title.empty()) {
    auto* heading = Gtk::make_managed<Gtk::Label>(title);
    heading->set_name("dialog-title");
    heading->get_style_context()->add_class("dialog-title");
    heading->set_halign(Gtk::ALIGN_START);
    heading->set_line_wrap(true);
    box->pack_start(*heading, Gtk::PACK_SHRINK);
  }
  if (!message.empty()) {
    auto* text = Gtk::make_managed<Gtk::Label>(message);
    text->set_name("dialog-message");
    text->get_style_context()->add_class("dialog-message");
    // It wraps at the dialog's width: a row of answers wider than its lines would otherwise leave
    // a long question in a narrow column beside an empty half.
    text->set_halign(Gtk::ALIGN_FILL);
    text->set_xalign(0);
    text->set_line_wrap(true);
    // Caps the width the label asks for, so a long message wraps instead of widening the dialog.
    text->set_max_width_chars(40);
    box->pack_start(*text, Gtk::PACK_SHRINK);
  }
  // Content takes the spare height, which keeps the answers at the foot of the box.
  if (content != nullptr) box->pack_start(*content, Gtk::PACK_EXPAND_WIDGET);

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_halign(Gtk::ALIGN_END);
  for (const auto& action : actions) {
    auto* button = Gtk::make_managed<Gtk::Button>(action.label);
    nameWidget(*button, "dialog-action-" + action.id, action.label);
    if (action.commits == ActionCommits::yes) PressSettle::kind(*button, PressKind::Commits);
    auto style = button->get_style_context();
    // A destructive answer gets both "filled" and "destructive".
    style->add_class(action.style == DialogActionStyle::text ? "text" : "filled");
    if (action.style == DialogActionStyle::destructive) style->add_class("destructive");
    // The id is copied, as `actions` is gone by the time a button is tapped.
    button->signal_clicked().connect([button, id = action.id] { closeModal(*button, id); });
    row->pack_start(*button, Gtk::PACK_SHRINK);
    // The loop below shows the box's direct children only, and the buttons sit one level deeper,
    // in the row.
    button->show();
  }
  box->pack_start(*row, Gtk::PACK_SHRINK);
  // The caller's content shows its own parts; the host shows the box.
  for (Gtk::Widget* part : box->get_children()) part->show();

  // Taken before it is shown: the press that opened it is the one being handled now.
  PickerRoom placed = room ? *room : PickerRoom();
  return showModal(anchor, *box, dismissible, std::move(placed));
}

// Works for a widget that showDialog packed straight into its box; one without a parent, or whose
// parent is not named "dialog", gets null. The id "ok" is looked up as "dialog-action-ok".
Gtk::Button* dialogAction(Gtk::Widget& content, const std::string& id) {
  Gtk::Container* dialog = content.get_parent();
  if (dialog == nullptr || dialog->get_name() != "dialog") return nullptr;
  const std::string name = "dialog-action-" + id;
  for (Gtk::Widget* part : dialog->get_children()) {
    auto* row = dynamic_cast<Gtk::Box*>(part);
    // Content may be a box too; it is passed over so that a button of its own is not taken for an
    // answer.
    if (row == nullptr || part == &content) continue;
    for (Gtk::Widget* child : row->get_children()) {
      auto* button = dynamic_cast<Gtk::Button*>(child);
      if (button != nullptr && button->get_name() == name) return button;
    }
  }
  return nullptr;
}

Task<std::optional<std::string>> showModal(Gtk::Widget& anchor, Gtk::Widget& content,
                                           bool dismissible, PickerRoom room) {
  auto* host = OverlayHost::of(anchor);
  if (host == nullptr) return notShown("dialog", {&content});
  // The task is kept, not awaited, so the dialog is placed now and not after it has closed.
  auto shown = host->present(content, ModalPlacement::center, dismissible);
  room.placeDialog(content, *host);
  return shown;
}

Task<bool> showConfirmDialog(Gtk::Widget& anchor, const Glib::ustring& title,
                             const Glib::ustring& message, const Glib::ustring& confirmLabel,
                             bool destructive) {
  // `destructive` changes only the look: the confirming answer commits either way.
  std::vector<DialogAction> actions = {
      {"cancel", "Cancel", DialogActionStyle::text},
      {"confirm", confirmLabel,
       destructive ? DialogActionStyle::destructive : DialogActionStyle::filled,
       ActionCommits::yes},
  };
  return chose(showDialog(anchor, title, message, std::move(actions)), "confirm");
}

Task<std::optional<std::string>> showSheet(Gtk::Widget& anchor, Gtk::Widget& header,
                                           Gtk::Widget& child, double maxHeightFactor,
                                           bool dismissible, SheetHeight height, PickerRoom room) {
  auto* host = OverlayHost::of(anchor);
  // No shell holds the two yet, so each is released by itself.
  if (host == nullptr) return notShown("sheet", {&header, &child});
  auto* sheet = Gtk::make_managed<SheetShell>(header, child, maxHeightFactor, height);
  auto shown = host->present(*sheet, ModalPlacement::bottom, dismissible);
  sheet->keepClear(std::move(room));
  return shown;
}

}  // namespace morvane
