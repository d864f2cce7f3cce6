/*
 * Puts a MemberSearchArea in a sheet and yields the member tapped. The sheet's own task gives back
 * only a text, so the record travels beside it in a shared optional: the tap fills it and closes
 * the sheet, and chosen() reads it afterwards.
 */
#include "app/ui/widgets/gym/member_search_sheet.h"

#include <memory>
#include <utility>

#include "app/providers/hospitality/vertical_api_provider.h"
#include "app/providers/platform/clock_provider.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/sheet_shell.h"
#include "app/ui/widgets/gym/gym_style.h"
#include "app/ui/widgets/gym/member_search_area.h"

namespace morvane {
namespace {

// Only the presence of a result counts, not its text: none means the sheet was dismissed. The
// shared pointer keeps the record readable here whatever has become of the widgets.
Task<std::optional<nlohmann::json>> chosen(Task<std::optional<std::string>> shown,
                                           std::shared_ptr<std::optional<nlohmann::json>> member) {
  const std::optional<std::string> result = co_await std::move(shown);
  if (!result) co_return std::nullopt;
  co_return *member;
}

}  // namespace

Task<std::optional<nlohmann::json>> showMemberSearchSheet(Gtk::Widget& anchor,
                                                          ScreenContext context) {
  auto member = std::make_shared<std::optional<nlohmann::json>>();
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  body->set_name("member-search-sheet");
  installGymStyle(*body);
  body->set_margin_start(16);
  body->set_margin_end(16);
  body->set_margin_bottom(16);
  Gtk::Box* sheet = body;
  // No long-press handler is given, so the rows get no such gesture and a tap is the one way to
  // choose.
  auto* search = Gtk::make_managed<MemberSearchArea>(
      context.container.read(verticalApiProvider), *context.container.read(clockProvider),
      "member-sheet", "Search by name or phone...", [member, sheet](const nlohmann::json& tapped) {
        *member = tapped;
        // Must follow the assignment above, because closing lets chosen() go on to read the
        // record.
        closeModal(*sheet, "member");
      });
  // Most of the screen's height: room for a page of members under the field.
  search->set_size_request(-1, 380);
  body->pack_start(*search, Gtk::PACK_EXPAND_WIDGET);
  Gtk::Entry* field = &search->field();
  // Focus waits for the map signal, as the field is not on screen yet while the sheet is being put
  // together.
  body->signal_map().connect([field] { field->grab_focus(); });
  Gtk::Box* header =
      sheetTitleRow(*body, "system-search-symbolic", "Search Members", "member-search-close");
  header->set_margin_start(16);  // in line with the field, off the screen's edge
  header->set_margin_end(16);
  body->show_all_children();
  return chosen(
      showSheet(anchor, *header, *body, kMemberSearchSheetHeight, true, SheetHeight::share),
      member);
}

}  // namespace morvane
