/*
 * Shows a customer in two stages. The constructor draws the header from the record handed in and
 * puts up a spinner, then load fetches the rest and passes it to show, which fills content_ and
 * turns the stack to it. show only appends, so it must run once per sheet; a second run would
 * repeat each section. Visits, allergies and medical flags are worked out from the fetched summary
 * together with the original record, which is why customer_ is kept.
 */
#include "app/ui/widgets/service_desk/customer_detail_sheet.h"

#include <fmt/format.h>

#include <utility>

#include "app/providers/auth/auth_provider.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/service_desk/dental_chart_view.h"
#include "app/ui/widgets/service_desk/service_desk_style.h"

namespace morvane {
namespace {

// Waits for the sheet to close and drops its result, which turns the task into the void one handed
// to spawn. The task is taken by value so that it lives in this coroutine's frame while it is
// awaited.
Task<void> detailClosed(Task<std::optional<std::string>> shown) { co_await std::move(shown); }

// The index serves only to make the widget names distinct. The sessions left, the bar's fraction
// and the colour all come from one packageLook result, so the three agree.
Gtk::Widget* packageCard(const CustomerPackage& package, std::size_t index) {
  const std::string suffix = std::to_string(index);
  const PackageLook look = packageLook(package);
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  card->set_name("detail-package-" + suffix);
  card->get_style_context()->add_class("desk-plain-row");
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  top->pack_start(*deskIcon("package-x-generic-symbolic", "desk-teal"), Gtk::PACK_SHRINK);
  auto* name = deskLabel(package.packageName.value_or("Package"), "", "desk-info-value");
  mayBeCut(*name);
  top->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
  // No style class is given here because the colour depends on the package; it is added just below
  // from look.color.
  auto* left =
      deskLabel(std::to_string(look.left) + " left", "detail-package-left-" + suffix, nullptr);
  left->get_style_context()->add_class(deskColourClass(look.color));
  AppTheme::paintText(*left, look.color);
  top->pack_end(*left, Gtk::PACK_SHRINK);
  card->pack_start(*top, Gtk::PACK_SHRINK);
  auto* bar = Gtk::make_managed<Gtk::ProgressBar>();
  bar->get_style_context()->add_class("desk-progress");
  bar->set_fraction(look.fraction);
  card->pack_start(*bar, Gtk::PACK_SHRINK);
  card->pack_start(*deskLabel(fmt::format("{} / {} sessions used", package.sessionsUsed,
                                          package.sessionsPurchased),
                              "", "desk-muted"),
                   Gtk::PACK_SHRINK);
  return card;
}

}  // namespace

// Returns without waiting for the sheet to close. The height of 0.85 is passed as a share, not as
// pixels.
void openCustomerDetailSheet(Gtk::Widget& anchor, ScreenContext context, nlohmann::json customer) {
  auto* sheet = Gtk::make_managed<CustomerDetailSheet>(context, std::move(customer));
  spawn(detailClosed(showSheet(anchor, *Gtk::make_managed<Gtk::Box>(), *sheet,
                               CustomerDetailSheet::kHeight, true, SheetHeight::share)),
        "customer detail");
}

// The record and the practice's vertical are stored before the body runs, as header() reads both.
// The vertical is read once, so a later change of login state does not alter an open sheet.
CustomerDetailSheet::CustomerDetailSheet(ScreenContext context, nlohmann::json customer)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      context_(context),
      customer_(std::move(customer)),
      vertical_(context.container.read(authProvider)->state().vertical) {
  set_name("customer-detail-sheet");
  installServiceDeskStyle(*this);
  set_margin_start(16);
  set_margin_end(16);
  set_margin_bottom(16);
  // A width of -1 sets no minimum; the height is at least 480 pixels, also while only the spinner
  // is there.
  set_size_request(-1, 480);
  header();
  spinner_.set_name("detail-spinner");
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  spinner_.start();
  body_.add(spinner_, "loading");
  content_.set_name("detail-body");
  // With no sideways scrolling, a long line would widen the sheet instead, so long texts inside
  // have to wrap or be cut.
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(content_);
  body_.add(scroll_, "content");
  body_.set_visible_child("loading");
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
  // The load starts last, when the widgets that show fills are in place. The guard goes along
  // because the task can outlive the sheet.
  if (const auto id = mapText(customer_, "id")) {
    spawn(load(this, AliveGuard(*this), context_, *id), "customer detail");
  }
}

void CustomerDetailSheet::header() {
  // The "spa" fallback picks a colour only; vertical_ itself stays empty, so the test for the
  // dental chart is not affected.
  const Color accent = AppColors::getVerticalAccent(vertical_.value_or("spa"));
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* avatar = deskAvatar(mapText(customer_, "name").value_or(""));
  avatar->set_name("detail-avatar");
  // Doubled braces are fmt's escape for a literal one, so the rule reads "label { color: ...; }".
  // The text has the full accent and the background the same accent at 15 percent. The selector
  // has to be the GTK node name of the widget painted: label here, box and image in timelineEntry.
  AppTheme::paint(*avatar, fmt::format("label {{ color: {}; background-color: {}; }}", accent.css(),
                                       accent.withOpacity(0.15).css()));
  row->pack_start(*avatar, Gtk::PACK_SHRINK);
  auto* words = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  words->set_valign(Gtk::ALIGN_CENTER);
  auto* name =
      deskLabel(mapText(customer_, "name").value_or("Unknown"), "detail-name", "desk-heading");
  mayBeCut(*name);
  words->pack_start(*name, Gtk::PACK_SHRINK);
  if (const auto phone = mapText(customer_, "phone")) {
    words->pack_start(*deskLabel(*phone, "detail-phone", "desk-muted"), Gtk::PACK_SHRINK);
  }
  if (const auto email = mapText(customer_, "email")) {
    auto* mail = deskLabel(*email, "detail-email", "desk-muted");
    mayBeCut(*mail);
    words->pack_start(*mail, Gtk::PACK_SHRINK);
  }
  row->pack_start(*words, Gtk::PACK_EXPAND_WIDGET);
  visits_.set_name("detail-visits");
  // A first count from the record alone, with no summary yet. show writes it again once the
  // summary is there, which is why this label is a member and the others are local.
  visits_.set_text(std::to_string(customerVisitCount(std::nullopt, customer_)) + " visits");
  visits_.get_style_context()->add_class("desk-pill");
  AppTheme::paint(visits_, fmt::format("label {{ color: {}; background-color: {}; }}", accent.css(),
                                       accent.withOpacity(0.15).css()));
  visits_.set_valign(Gtk::ALIGN_CENTER);
  row->pack_end(visits_, Gtk::PACK_SHRINK);
  pack_start(*row, Gtk::PACK_SHRINK);
}

// A static coroutine whose arguments are all held by value in its frame, so that nothing it needs
// while waiting belongs to the sheet.
Task<void> CustomerDetailSheet::load(CustomerDetailSheet* self, AliveGuard alive,
                                     ScreenContext context, std::string id) {
  auto loading = loadCustomerDetail(context.container, std::move(id));
  const CustomerDetailData data = co_await std::move(loading);
  // The sheet may have been closed during the wait, leaving self dangling, so the guard is asked
  // before self is used.
  if (!alive.alive()) co_return;
  self->show(data);
}

// Sections are packed in the order they are read on screen. Allergies, flags and the no-show row
// are left out when there is nothing to tell, while packages and activity keep their heading and
// show an empty box.
void CustomerDetailSheet::show(const CustomerDetailData& data) {
  visits_.set_text(std::to_string(customerVisitCount(data.summary, customer_)) + " visits");
  const std::vector<std::string> allergies = extractAllergies(data.summary, customer_);
  if (!allergies.empty()) {
    auto* banner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    banner->set_name("detail-allergies");
    banner->get_style_context()->add_class("desk-banner-red");
    auto* title = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    title->pack_start(*deskIcon("dialog-warning-symbolic", "desk-red"), Gtk::PACK_SHRINK);
    title->pack_start(*deskLabel("ALLERGIES", "", "desk-red"), Gtk::PACK_SHRINK);
    banner->pack_start(*title, Gtk::PACK_SHRINK);
    auto* chips = deskChipRow();
    for (std::size_t i = 0; i < allergies.size(); ++i) {
      chips->add(*deskChip(allergies[i], AppColors::error, "detail-allergy-" + std::to_string(i)));
    }
    banner->pack_start(*chips, Gtk::PACK_SHRINK);
    content_.pack_start(*banner, Gtk::PACK_SHRINK);
  }
  const std::vector<std::string> flags = extractMedicalFlags(data.summary, customer_);
  if (!flags.empty()) {
    auto* chips = deskChipRow();
    chips->set_name("detail-flags");
    for (std::size_t i = 0; i < flags.size(); ++i) {
      chips->add(
          *deskChip("✚ " + flags[i], AppColors::warning, "detail-flag-" + std::to_string(i)));
    }
    content_.pack_start(*chips, Gtk::PACK_SHRINK);
  }
  if (const auto rate = noShowRate(data.summary)) {
    // Strictly above the limit: a rate equal to kNoShowWarningRate still gets the muted look.
    const bool warn = *rate > kNoShowWarningRate;
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_name("detail-no-show");
    row->get_style_context()->add_class(warn ? "desk-amber-row" : "desk-plain-row");
    const char* tone = warn ? "desk-amber" : "desk-muted";
    row->pack_start(*deskIcon("appointment-missed-symbolic", tone), Gtk::PACK_SHRINK);
    row->pack_start(*deskLabel(noShowText(*rate), "detail-no-show-text", tone), Gtk::PACK_SHRINK);
    content_.pack_start(*row, Gtk::PACK_SHRINK);
  }

  content_.pack_start(*deskSectionHeading("Active Packages"), Gtk::PACK_SHRINK);
  // An absent list and an empty one show the same box. The absent case is tested first, so the
  // list is not dereferenced when there is none.
  if (!data.packages || data.packages->empty()) {
    content_.pack_start(*deskEmptyBox("No active packages", "detail-no-packages"),
                        Gtk::PACK_SHRINK);
  } else {
    for (std::size_t i = 0; i < data.packages->size(); ++i) {
      content_.pack_start(*packageCard((*data.packages)[i], i), Gtk::PACK_SHRINK);
    }
  }

  // An empty vertical_ does not equal "dental", so an unknown practice gets no chart. The id is
  // present here, since load is started only for a record that has one.
  if (vertical_ == std::optional<std::string>("dental")) {
    content_.pack_start(*deskSectionHeading("Dental Chart"), Gtk::PACK_SHRINK);
    content_.pack_start(
        *Gtk::make_managed<DentalChartView>(context_, mapText(customer_, "id").value_or(""),
                                            mapText(customer_, "name").value_or("Unknown")),
        Gtk::PACK_SHRINK);
  }

  content_.pack_start(*deskSectionHeading("Recent Activity"), Gtk::PACK_SHRINK);
  const JsonMaps recent = recentTimeline(data.timeline);
  if (recent.empty()) {
    content_.pack_start(*deskEmptyBox("No recent activity", "detail-no-activity"),
                        Gtk::PACK_SHRINK);
  }
  for (std::size_t i = 0; i < recent.size(); ++i) {
    content_.pack_start(*timelineEntry(recent[i], i), Gtk::PACK_SHRINK);
  }
  // The new widgets start hidden in GTK 3, so they are shown before the stack turns from the
  // spinner to them.
  content_.show_all();
  spinner_.stop();
  body_.set_visible_child("content");
}

// An entry without a type is treated as a "visit". One look supplies the icon, the label and the
// colour of the border, icon and text. A missing date leaves an empty label, a missing staff name
// no line at all.
Gtk::Widget* CustomerDetailSheet::timelineEntry(const nlohmann::json& entry, std::size_t index) {
  const std::string suffix = std::to_string(index);
  const TimelineLook look = timelineLook(mapText(entry, "type").value_or("visit"));
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  card->set_name("detail-timeline-" + suffix);
  card->get_style_context()->add_class("desk-timeline");
  AppTheme::paint(*card, fmt::format("box {{ border-left: 3px solid {}; }}", look.color.css()));
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* image = deskIcon(look.icon);
  AppTheme::paint(*image, fmt::format("image {{ color: {}; }}", look.color.css()));
  top->pack_start(*image, Gtk::PACK_SHRINK);
  auto* label = deskLabel(look.label, "detail-timeline-label-" + suffix, nullptr);
  label->get_style_context()->add_class(deskColourClass(look.color));
  AppTheme::paintText(*label, look.color);
  top->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  top->pack_end(*deskLabel(mapText(entry, "date").value_or(""), "", "desk-muted"),
                Gtk::PACK_SHRINK);
  card->pack_start(*top, Gtk::PACK_SHRINK);
  const std::string description = mapText(entry, "description").value_or("");
  // An empty description counts as a missing one, so no blank line is packed.
  if (!description.empty()) {
    auto* text = deskLabel(description, "", "desk-info-value");
    text->set_line_wrap(true);
    card->pack_start(*text, Gtk::PACK_SHRINK);
  }
  if (const auto staff = mapText(entry, "staff_name")) {
    auto* by = deskLabel("by " + *staff, "", "desk-muted");
    by->get_style_context()->add_class("desk-italic");
    card->pack_start(*by, Gtk::PACK_SHRINK);
  }
  return card;
}

}  // namespace morvane
