#include "app/ui/widgets/gym/member_search_area.h"

#include <exception>
#include <utility>

#include "app/providers/gym/gym_data.h"
#include "app/services/hospitality/vertical_api_service.h"
#include "app/ui/widgets/common/container_children.h"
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
  list_.set_margin_bottom(72);  // the last member clears the floating button
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(list_);
  addGymLoadPages(area_, spinner_, status_, prefix, false);
  area_.add(scroll_, "rows");
  area_.set_visible_child("status");
  pack_start(area_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
  search(std::nullopt);
}

void MemberSearchArea::textChanged() {
  pause_ = Timer::once(clock_, kPause, [this] {
    const std::string text = trimmedText(field_.get_text());
    search(text.empty() ? std::nullopt : std::optional<std::string>(text));
  });
}

void MemberSearchArea::search(std::optional<std::string> text) {
  setLoading(true);
  spawn(run(this, AliveGuard(*this), api_, ++generation_, std::move(text)), "member search");
}

Task<void> MemberSearchArea::run(MemberSearchArea* self, AliveGuard alive,
                                 std::shared_ptr<VerticalApiService> api, std::uint64_t generation,
                                 std::optional<std::string> text) {
  std::optional<std::vector<nlohmann::json>> found;
  try {
    auto asked = api->searchMembers(std::move(text));
    found = co_await std::move(asked);
  } catch (const std::exception&) {
    // A reply of the wrong shape: the members on show stay.
  }
  if (!alive.alive() || generation != self->generation_) co_return;
  if (found) self->showMembers(std::move(*found));
  self->setLoading(false);
}

void MemberSearchArea::showMembers(std::vector<nlohmann::json> members) {
  members_ = std::move(members);
  rows_.clear();
  presses_.clear();
  removeChildrenLater(list_);
  for (const nlohmann::json& member : members_) {
    auto* row = Gtk::make_managed<Gtk::Button>();
    nameWidget(*row, "member-" + memberIdText(member), memberName(member));
    row->get_style_context()->add_class("gym-card");
    row->set_relief(Gtk::RELIEF_NONE);
    auto* card = Gtk::make_managed<MemberCard>(member);
    card->get_style_context()->remove_class("gym-card");
    row->add(*card);
    row->signal_clicked().connect([this, member] {
      if (onTap_) onTap_(member);
    });
    if (onLongPress_) {
      auto press = Gtk::GestureLongPress::create(*row);
      Gtk::GestureLongPress* gesture = press.get();
      press->signal_pressed().connect([this, member, gesture](double, double) {
        // The press is the long one's: the button must not take it for a tap as well.
        gesture->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
        onLongPress_(member);
      });
      presses_.push_back(press);
    }
    list_.pack_start(*row, Gtk::PACK_SHRINK);
    rows_.push_back(row);
  }
  list_.show_all();
  applyFilter();
}

void MemberSearchArea::setFilter(std::string key) {
  filter_ = std::move(key);
  applyFilter();
}

void MemberSearchArea::applyFilter() {
  bool any = false;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const bool shown = filter_ == "all" || memberFilterStatus(members_[i]) == filter_;
    rows_[i]->set_visible(shown);
    any = any || shown;
  }
  if (!loading_) area_.set_visible_child(any ? "rows" : "status");
}

void MemberSearchArea::setLoading(bool loading) {
  loading_ = loading;
  if (loading) {
    spinner_.start();
    area_.set_visible_child("loading");
    return;
  }
  spinner_.stop();
  applyFilter();
}

}  // namespace morvane
