/*
 * Turns a pending change to a held order into a yes-or-no answer. A column of labels is built
 * first and handed to the dialog as its body, along with two keyed actions. A small coroutine then
 * waits for the key staff picked and reduces it to a bool.
 */
#include "app/ui/widgets/transfer/replace_question.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/widgets/common/dialogs.h"

namespace morvane {
namespace {

std::vector<DialogAction> replaceOrKeepActions() {
  return {{"keep", "Keep Held Order"},
          {"replace", "Replace", DialogActionStyle::filled, ActionCommits::yes}};
}

// Takes the task by value, so the coroutine frame owns it until the answer comes. An empty answer
// compares unequal to the key and so counts as keeping the held order.
Task<bool> replaceChosen(Task<std::optional<std::string>> asked) {
  const std::optional<std::string> chosen = co_await std::move(asked);
  co_return chosen == std::string("replace");
}

}  // namespace

// Not a coroutine: the dialog is built at once, while `asking` is alive; only the answer is
// awaited.
Task<bool> askToReplaceHeldOrder(Gtk::Widget& anchor, const QrTransferToReplace& asking) {
  auto* changes = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  changes->set_name("qr-replace-changes");
  std::vector<std::string> lines = asking.changes;
  // The placeholder goes through the same loop as a real change and becomes row 0.
  if (lines.empty()) lines.push_back("Nothing staff can see changes.");
  int index = 0;
  for (const std::string& change : lines) {
    auto* row = Gtk::make_managed<Gtk::Label>("• " + change);
    row->set_name("qr-replace-change-" + std::to_string(index++));
    row->set_xalign(0);
    row->set_line_wrap(true);
    row->set_max_width_chars(48);
    changes->pack_start(*row, Gtk::PACK_SHRINK);
  }
  // GTK 3 widgets start out hidden, the rows included.
  changes->show_all();
  return replaceChosen(showDialog(anchor, "Replace the order held here?",
                                  "This code shows a newer version (revision " +
                                      std::to_string(asking.revision) +
                                      ") of an order this terminal holds. Taken, it changes:",
                                  replaceOrKeepActions(), changes, false));
}

}  // namespace morvane
