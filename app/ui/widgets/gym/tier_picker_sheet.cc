/*
 * Shows the membership tiers in a sheet and yields the one tapped. TierList draws the tiers
 * provider's state when it opens and again at each change, as a loading, error, empty or rows
 * page. A tap tells the reception notifier, fills an optional shared with chosenTier() and closes
 * the sheet, and chosenTier() then hands the record to the caller. tierRow() only builds the
 * button, so its user connects the click.
 */
#include "app/ui/widgets/gym/tier_picker_sheet.h"

#include <memory>
#include <utility>
#include <vector>

#include "app/core/state_notifier.h"
#include "app/providers/gym/gym_data.h"
#include "app/providers/gym/gym_reception_ui.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/sheet_shell.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/taps_keep_scroll.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/gym/gym_style.h"
#include "app/ui/widgets/gym/member_card.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

// The list of the sheet, following the tiers provider while the sheet is open.
class TierList : public Gtk::Box {
 public:
  // Shares ownership of both notifiers and of the slot for the answer, so a tap can use them for
  // as long as the list lives.
  TierList(std::shared_ptr<AsyncNotifier<GymRecords>> tiers,
           std::shared_ptr<GymReceptionUiNotifier> gym,
           std::shared_ptr<std::optional<nlohmann::json>> chosen)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10),
        tiers_(std::move(tiers)),
        gym_(std::move(gym)),
        chosen_(std::move(chosen)) {
    set_name("tier-picker-sheet");
    installGymStyle(*this);
    set_margin_start(16);
    set_margin_end(16);
    set_margin_bottom(16);
    pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
    rows_.set_name("tier-picker-rows");
    scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroll_.add(rows_);
    tapsKeepScroll(scroll_);
    addGymLoadPages(area_, spinner_, status_, "tier-picker", false);
    area_.add(scroll_, "rows");
    area_.set_size_request(-1, 260);
    pack_start(area_, Gtk::PACK_EXPAND_WIDGET);
    show_all_children();
    // Covers later changes, while the show() below draws the state as it is now. Both need the
    // pages, so they come after the widgets are set up.
    changes_ = tiers_->listen([this](const AsyncValue<GymRecords>&) { show(); });
    show();
  }

 private:
  // The order of the checks decides what wins: an error is shown even if the state still holds
  // tiers, and a missing value means loading, whereas an empty list is an answer with its own
  // text.
  void show() {
    const AsyncValue<GymRecords>& state = tiers_->state();
    // One label serves both the error and the empty text, so the red of an earlier error is taken
    // off first; a reload that finds no tiers then reads in the muted colour.
    setStyleClass(status_, "gym-red", false);
    setStyleClass(status_, "desk-muted", true);
    if (state.error) {
      status_.set_text("Failed to load tiers");
      setStyleClass(status_, "gym-red", true);
      setStyleClass(status_, "desk-muted", false);
      area_.set_visible_child("status");
      return;
    }
    if (!state.value) {
      spinner_.start();
      area_.set_visible_child("loading");
      return;
    }
    spinner_.stop();
    if (state.value->empty()) {
      status_.set_text("No membership tiers available");
      area_.set_visible_child("status");
      return;
    }
    // The rows are rebuilt from scratch, not merged, so tiers that were removed or reordered need
    // no special care. The early returns above leave the old rows in place on a page that is not
    // visible.
    removeChildrenLater(rows_);
    for (const nlohmann::json& tier : *state.value) {
      Gtk::Button* row = tierRow(tier);
      // `tier` is copied into the handler because the loop's reference points into the provider's
      // state, which may be replaced while the row is on show.
      row->signal_clicked().connect([this, tier] {
        // The tap itself sets the tier in the reception, so a caller need not pass the result on.
        // Dismissing the sheet never gets here and leaves the reception's tier alone.
        gym_->selectTier(tier);
        *chosen_ = tier;
        // Closing comes last: it lets chosenTier() resume, and the slot must be filled by then.
        // The text only has to be there, as its value is not looked at.
        closeModal(*this, "tier");
      });
      rows_.pack_start(*row, Gtk::PACK_SHRINK);
    }
    // These rows were made after the constructor's show_all_children(), so they need showing
    // themselves.
    rows_.show_all();
    area_.set_visible_child("rows");
  }

  std::shared_ptr<AsyncNotifier<GymRecords>> tiers_;
  std::shared_ptr<GymReceptionUiNotifier> gym_;
  std::shared_ptr<std::optional<nlohmann::json>> chosen_;
  Subscription changes_;
  Gtk::Stack area_;
  Gtk::Spinner spinner_;
  Gtk::Label status_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL, 8};
};

// Waits for the sheet to end, then tells a dismissal (no result) from a choice.
Task<std::optional<nlohmann::json>> chosenTier(
    Task<std::optional<std::string>> shown, std::shared_ptr<std::optional<nlohmann::json>> tier) {
  const std::optional<std::string> result = co_await std::move(shown);
  if (!result) co_return std::nullopt;
  co_return *tier;
}

}  // namespace

// The button is managed, so the caller must put it in a container, which then owns it. A tier
// without a name is shown as "Tier".
Gtk::Button* tierRow(const nlohmann::json& tier) {
  auto* row = Gtk::make_managed<Gtk::Button>();
  const std::string name = gymText(tier, "name", "Tier");
  nameWidget(*row, "tier-" + memberIdText(tier), name);
  addGymClasses(*row, "gym-card");
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* tile = Gtk::make_managed<Gtk::Box>();
  tile->get_style_context()->add_class("gym-tile");
  auto* icon = gymIcon("starred-symbolic", "gym-accent");
  // The icon's size request makes the tile at least 40 by 40, and centring the tile keeps it from
  // growing with a taller row of text.
  icon->set_size_request(40, 40);
  tile->pack_start(*icon, Gtk::PACK_SHRINK);
  tile->set_valign(Gtk::ALIGN_CENTER);
  line->pack_start(*tile, Gtk::PACK_SHRINK);
  auto* words = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  words->set_valign(Gtk::ALIGN_CENTER);
  words->pack_start(*gymCutLabel(name, "tier-name", "desk-info-value"), Gtk::PACK_SHRINK);
  words->pack_start(*gymLabel(tierDuration(tier), "tier-duration", "desk-muted desk-small"),
                    Gtk::PACK_SHRINK);
  const std::string description = tierDescription(tier);
  // Without a description the line is left out, so the row is shorter and has no gap.
  if (!description.empty()) {
    words->pack_start(*gymCutLabel(description, "tier-description", "desk-muted desk-small"),
                      Gtk::PACK_SHRINK);
  }
  line->pack_start(*words, Gtk::PACK_EXPAND_WIDGET);
  // A tier without a price falls back to 0 and shows that amount, formatted like the others.
  auto* price = gymLabel(Formatters::currency(gymAmount(tier, "price", 0)), "tier-price",
                         "mono gym-accent desk-info-value");
  price->set_valign(Gtk::ALIGN_CENTER);
  line->pack_end(*price, Gtk::PACK_SHRINK);
  row->add(*line);
  return row;
}

Task<std::optional<nlohmann::json>> showTierPickerSheet(Gtk::Widget& anchor, ScreenContext context,
                                                        PickerRoom room) {
  // Starts empty and has two holders: the list writes it on a tap, and chosenTier() reads it once
  // the sheet has closed.
  auto chosen = std::make_shared<std::optional<nlohmann::json>>();
  auto* list = Gtk::make_managed<TierList>(context.container.read(gymTiersProvider),
                                           context.container.read(gymReceptionUiProvider), chosen);
  Gtk::Box* header =
      sheetTitleRow(*list, "starred-symbolic", "Select Membership Tier", "tier-picker-close");
  header->set_margin_start(16);  // in line with the rows, off the screen's edge
  header->set_margin_end(16);
  return chosenTier(showSheet(anchor, *header, *list, kTierPickerHeight, true, SheetHeight::share,
                              std::move(room)),
                    chosen);
}

}  // namespace morvane
