/*
 * Turns typed text into a list of member cards. A change in the field starts a pause, its end
 * starts a search, and the reply goes through showMembers() to applyFilter(), which picks the
 * matching members; fill() then shows as many as the scroll budget allows and rowFor() builds the
 * cards still missing. The indexes in matching_ and the slots of rows_ refer to members_, so a new
 * reply must reset them all together.
 */
#include "app/ui/widgets/gym/member_search_area.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/providers/gym/gym_data.h"
#include "app/services/hospitality/vertical_api_service.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/taps_keep_scroll.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/gym/gym_style.h"
#include "app/ui/widgets/gym/member_card.h"
#include "app/utils/text.h"

namespace morvane {

MemberSearchArea::MemberSearchArea(std::shared_ptr<VerticalApiService> api, Clock& clock,
                                   const std::string& prefix, const Glib::ustring& hint,
                                   MemberHandler onTap, MemberHandler onLongPress)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10),
      api_(std::move(api)),
      clock_(clock),
      onTap_(std::move(onTap)),
      onLongPress_(std::move(onLongPress)) {
  installGymStyle(*this);
  nameWidget(field_, prefix + "-search", hint);
  field_.set_placeholder_text(hint);
  field_.set_icon_from_icon_name("system-search-symbolic");
  field_.signal_changed().connect([this] { textChanged(); });
  pack_start(field_, Gtk::PACK_SHRINK);

  status_.set_text("No members found");
  list_.set_name(prefix + "-rows");
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(list_);
  tapsKeepScroll(scroll_);
  // Adds the "loading" and "status" pages that showPage() and setLoading() switch to by name.
  addGymLoadPages(area_, spinner_, status_, prefix, false);
  area_.add(scroll_, "rows");
  area_.set_visible_child("status");
  pack_start(area_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
  search(field_.get_text());
}

// Each change replaces the pending timer: three keys 100 ms apart lead to one search, 300 ms after
// the last. The field is read when the timer ends, not when it is set.
void MemberSearchArea::textChanged() {
  pause_ = Timer::once(clock_, kPause, [this] { search(field_.get_text()); });
}

void MemberSearchArea::search(Glib::ustring typed) {
  setLoading(true);
  spawn(run(this, AliveGuard(*this), api_, ++generation_, std::move(typed)), "member search");
}

// Static and given its arguments by value, so the coroutine holds what it needs even if the area
// goes while it waits. After the wait, `self` may be touched only once the guard has been asked.
Task<void> MemberSearchArea::run(MemberSearchArea* self, AliveGuard alive,
                                 std::shared_ptr<VerticalApiService> api, std::uint64_t generation,
                                 Glib::ustring typed) {
  const std::string query = trimmedText(typed);
  std::optional<std::string> text;
  if (!query.empty()) text = query;
  std::optional<std::vector<nlohmann::json>> found;
  try {
    auto asked = loadGymMembers(api, std::move(text));
    found = co_await std::move(asked);
  } catch (const std::exception&) {
    // A reply of the wrong shape: the members on show stay.
  }
  // The guard is asked first, since generation_ belongs to the area. If search 5 began while 4 was
  // waiting, reply 4 stops here and leaves the loading page alone, as search 5 will end it.
  if (!alive.alive() || generation != self->generation_) co_return;
  // Runs while loading_ is still true, so the page does not change until setLoading(false) picks
  // it from the new matches.
  if (found) self->showMembers(std::move(*found));
  self->setLoading(false);
  // A reply of the wrong shape leaves the list of an earlier text, still inert.
  if (found) self->answered_.answered(typed);
}

// The pointers to the old cards are dropped before applyFilter() runs, which would otherwise hide
// cards already handed over for removal.
void MemberSearchArea::showMembers(std::vector<nlohmann::json> members) {
  members_ = std::move(members);
  onShow_.clear();
  matching_.clear();
  presses_.clear();
  removeChildrenLater(list_);
  rows_.assign(members_.size(), nullptr);
  applyFilter();
}

void MemberSearchArea::setFilter(std::string key) {
  filter_ = std::move(key);
  applyFilter();
}

// Keeps the order of the reply: with members active, expired, active, the filter "active" gives
// the indexes 0 and 2.
void MemberSearchArea::applyFilter() {
  for (Gtk::Widget* row : onShow_) row->hide();
  onShow_.clear();
  matching_.clear();
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (filter_ == "all" || memberFilterStatus(members_[i]) == filter_) matching_.push_back(i);
  }
  budget_ = std::make_unique<ScrollBudget>(
      scroll_, kCardsAtOnce, [this] { return onShow_.size() < matching_.size(); },
      [this] { fill(); });
  fill();
  showPage();
}

// Carries on from the cards already shown, so it can be called again whenever the budget grows.
// With 40 matches and a budget of 16 it shows 16; at 32 it adds only the next 16.
void MemberSearchArea::fill() {
  const std::size_t wanted = std::min(budget_->rows(), matching_.size());
  while (onShow_.size() < wanted) {
    Gtk::Widget& row = rowFor(matching_[onShow_.size()]);
    row.show();
    onShow_.push_back(&row);
  }
}

Gtk::Widget& MemberSearchArea::rowFor(std::size_t index) {
  if (rows_[index] != nullptr) return *rows_[index];
  const nlohmann::json& member = members_[index];
  auto* row = Gtk::make_managed<Gtk::Button>();
  nameWidget(*row, "member-" + memberIdText(member), memberName(member));
  row->get_style_context()->add_class("gym-card");
  row->set_relief(Gtk::RELIEF_NONE);
  row->set_no_show_all(true);  // shown and hidden by the filter alone, never by a show_all above
  auto* card = Gtk::make_managed<MemberCard>(member, false);
  card->show();
  row->add(*card);
  // The handler holds its own copy of the record, so it does not depend on members_, which the
  // next reply replaces.
  row->signal_clicked().connect([this, member] {
    if (onTap_) onTap_(member);
  });
  if (onLongPress_) {
    auto press = Gtk::GestureLongPress::create(*row);
    // A raw pointer, because a RefPtr held by the gesture's own handler would keep the gesture
    // alive for good.
    Gtk::GestureLongPress* gesture = press.get();
    press->signal_pressed().connect([this, member, gesture](double, double) {
      // The press is the long one's: the button must not take it for a tap as well.
      gesture->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
      onLongPress_(member);
    });
    // The widget does not own its gesture in GTK 3; without this reference it would be destroyed
    // and long presses would stop working.
    presses_.push_back(press);
  }
  // In the list's order among the cards built so far, whichever filter built them.
  const int before = static_cast<int>(
      std::count_if(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(index),
                    [](const Gtk::Widget* built) { return built != nullptr; }));
  // Packed at the end, then moved: with cards 0, 1 and 5 built, card 3 counts two before it and
  // lands between 1 and 5.
  list_.pack_start(*row, Gtk::PACK_SHRINK);
  list_.reorder_child(*row, before);
  rows_[index] = row;
  return *row;
}

// During a search the loading page stays, even if a chip changes the filter; setLoading(false)
// calls this again.
void MemberSearchArea::showPage() {
  if (!loading_) area_.set_visible_child(matching_.empty() ? "status" : "rows");
}

void MemberSearchArea::setLoading(bool loading) {
  loading_ = loading;
  if (loading) {
    spinner_.start();
    area_.set_visible_child("loading");
    return;
  }
  spinner_.stop();
  showPage();
}

}  // namespace morvane
