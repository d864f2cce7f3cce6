// What the member list and the member search sheet share: a search field whose text, after a
// pause of 300 ms in typing, asks the server for members (no "q" for an empty or blank text), and
// the list of the last reply as member cards. Created, it searches at once with no text.
//
// While the field's text is newer than the list on show (the pause, then the search), the cards
// take no press and look it (AnsweredRows): a tap 0.3 s after the last key opens no one of the
// previous list. Searches may overlap; only the reply to the latest one is shown. A request that failed lists no
// one; a reply of the wrong shape leaves the list as it was, live, and says so. A card is built when the list first
// reaches it (a screenful and a little beyond what is shown, ScrollBudget) and kept for the rest of
// the reply: a filter shows and hides the cards built, and builds only those it newly reaches, so a
// reply of a thousand members filters as quickly as one of twenty.
//
// Names: "<prefix>-search" (the field), "<prefix>-spinner", "<prefix>-status" ("No members
// found"), "<prefix>-rows", and one button per member "member-<id>" holding its MemberCard.
#ifndef MORVANE_APP_UI_WIDGETS_GYM_MEMBER_SEARCH_AREA_H_
#define MORVANE_APP_UI_WIDGETS_GYM_MEMBER_SEARCH_AREA_H_

#include <gtkmm.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/core/task.h"
#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/answered_rows.h"
#include "app/ui/widgets/common/scroll_budget.h"

namespace morvane {

class VerticalApiService;

class MemberSearchArea : public Gtk::Box {
 public:
  static constexpr std::chrono::milliseconds kPause{300};
  static constexpr const char* kUnreadableMembers =
      "The server's answer could not be read — the members shown are from the search before.";
  // Cards built at a time: more than a screenful.
  static constexpr std::size_t kCardsAtOnce = 16;
  using MemberHandler = std::function<void(const nlohmann::json& member)>;

  MemberSearchArea(std::shared_ptr<VerticalApiService> api, Clock& clock, const std::string& prefix,
                   const Glib::ustring& hint, MemberHandler onTap,
                   MemberHandler onLongPress = nullptr);

  Gtk::Entry& field() { return field_; }
  // The members whose status is `key` ("all": every one); the list is not asked for again.
  void setFilter(std::string key);
  // Puts the members of a reply on show, as a finished search does.
  void showMembers(std::vector<nlohmann::json> members);
  const std::vector<nlohmann::json>& members() const { return members_; }
  bool loading() const { return loading_; }

 private:
  void textChanged();
  // `typed`: the field's text as it was when the search was asked.
  void search(Glib::ustring typed);
  void applyFilter();
  // Shows the members the filter lets through, down to the budget, building the cards missing.
  void fill();
  Gtk::Widget& rowFor(std::size_t index);
  void showPage();
  void setLoading(bool loading);
  static Task<void> run(MemberSearchArea* self, AliveGuard alive,
                        std::shared_ptr<VerticalApiService> api, std::uint64_t generation,
                        Glib::ustring typed);

  std::shared_ptr<VerticalApiService> api_;
  Clock& clock_;
  MemberHandler onTap_;
  MemberHandler onLongPress_;
  Timer pause_;
  std::uint64_t generation_ = 0;
  bool loading_ = false;
  std::string filter_ = "all";
  std::vector<nlohmann::json> members_;
  std::vector<Gtk::Widget*> rows_;     // one per member, in the same order; null until built
  std::vector<std::size_t> matching_;  // the members the filter lets through, by index
  std::vector<Gtk::Widget*> onShow_;   // the cards of the first of `matching_`, shown
  std::vector<Glib::RefPtr<Gtk::GestureLongPress>> presses_;
  Gtk::Entry field_;
  Gtk::Stack area_;
  Gtk::Spinner spinner_;
  Gtk::Label status_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL, 6};
  // Made again for each reply and filter: a list scrolled far once does not build as far again.
  std::unique_ptr<ScrollBudget> budget_;
  AnsweredRows answered_{field_, area_};
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_GYM_MEMBER_SEARCH_AREA_H_
