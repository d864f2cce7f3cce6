/*
 * Builds the pieces that surround the transfer cards and hands the operator's input back to the
 * caller in three ways: through callbacks for the bar, through a shared string for the received
 * quantity, and through the dialog's closing result for the destination. The widgets made here are
 * managed, so the container they are packed into owns them. Nothing here changes a transfer.
 */
#include "app/ui/widgets/stock/transfer_parts.h"

#include <utility>

#include "app/services/stock/stock_lines.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/number_entry.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/steady_size.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/common/wrapped_label.h"
#include "app/utils/app_colors.h"

namespace morvane {

// Number and status are read once, so a transfer whose status changes needs a new bar. The title
// expands, which pushes the scan button and the status to the far end.
TransferDetailBar::TransferDetailBar(const StockTransfer& transfer, std::function<void()> onBack,
                                     std::function<void()> onScan)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8) {
  auto* back = Gtk::make_managed<Gtk::Button>();
  nameWidget(*back, "transfer-back", "Back to the list");
  back->set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  back->signal_clicked().connect(std::move(onBack));
  pack_start(*back, Gtk::PACK_SHRINK);
  auto* title = wrappedLabel(transfer.transferNumber.value_or(transfer.id), "transfer-title");
  title->get_style_context()->add_class("title");
  pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  auto* scan = Gtk::make_managed<Gtk::Button>();
  nameWidget(*scan, "transfer-scan", "Scan with the camera");
  scan->set_image_from_icon_name("camera-photo-symbolic", Gtk::ICON_SIZE_BUTTON);
  scan->signal_clicked().connect(std::move(onScan));
  pack_start(*scan, Gtk::PACK_SHRINK);
  pack_start(*wrappedLabel(transfer.status, "transfer-status"), Gtk::PACK_SHRINK);
  show_all_children();
}

// The handler holds its own share of `text`, so the string lives as long as the entry even if the
// caller lets go of it first.
TransferReceiveContent makeTransferReceiveContent(std::shared_ptr<std::string> text) {
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  content->pack_start(*wrappedLabel("Received quantity"), Gtk::PACK_SHRINK);
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->set_name("transfer-receive-quantity");
  entry->set_text("1");
  auto* word = wrappedLabel("", "transfer-receive-quantity-error");
  word->get_style_context()->add_class("error-text");
  keepRefusalLine(*word, 1);
  asNumberField(*entry, *word);
  // Connected after the "1" is set, so `*text` is first written on an edit. The caller's string
  // has to start out as "1" too, or an untouched field and the string disagree.
  entry->signal_changed().connect([entry, text] { *text = entry->get_text(); });
  content->pack_start(*entry, Gtk::PACK_SHRINK);
  content->pack_start(*word, Gtk::PACK_SHRINK);
  auto* hint = wrappedLabel("Anything the van took away shows as shrinkage");
  AppTheme::paintText(*hint, AppColors::textSecondary);
  content->pack_start(*hint, Gtk::PACK_SHRINK);
  content->show_all_children();
  // The entry is returned beside the box so that the caller can reach it without searching the
  // children.
  return {content, entry};
}

Gtk::Box* makeTransferDestinationList(const std::vector<nlohmann::ordered_json>& options) {
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  for (std::size_t i = 0; i < options.size(); ++i) {
    // A location without a name shows its id; one with neither gives a button with no text, which
    // still closes with its index.
    const std::string id = stockLineText(options[i], "id").value_or("");
    const std::string text = stockLineText(options[i], "name").value_or(id);
    auto* option = Gtk::make_managed<Gtk::Button>(text);
    nameWidget(*option, "destination-" + id, text);
    // The result is the position in `options` as text, so the third button closes with "2". The
    // caller has to look it up in a list of the same order.
    option->signal_clicked().connect([option, i] { closeModal(*option, std::to_string(i)); });
    list->pack_start(*option, Gtk::PACK_SHRINK);
  }
  list->show_all_children();
  return list;
}

}  // namespace morvane
