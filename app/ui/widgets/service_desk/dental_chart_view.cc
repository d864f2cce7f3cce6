/*
 * Turns one customer's summary into a scrolling list of treatments, conditions and procedures. The
 * constructor builds the frame and three stack pages, then starts a load; the refresh button
 * starts the same load again. Each load is a coroutine that leaves its outcome in loading_, error_
 * and summary_, and show() picks the page from those fields, so they must be set before it is
 * called.
 */
#include "app/ui/widgets/service_desk/dental_chart_view.h"

#include <exception>
#include <utility>

#include "app/core/error_text.h"
#include "app/providers/hospitality/vertical_api_provider.h"
#include "app/providers/service_desk/customer_records.h"
#include "app/services/hospitality/vertical_api_service.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/cut_label.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/service_desk/service_desk_style.h"

namespace morvane {

// customerName goes into the heading and is not kept, while entityId is, because each reload asks
// with it again. The order at the end matters: a Gtk::Stack switches only to a visible child, so
// show_all_children() must run before show() picks a page.
DentalChartView::DentalChartView(ScreenContext context, std::string entityId,
                                 std::string customerName)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6), context_(context), entityId_(std::move(entityId)) {
  set_name("dental-chart");
  installServiceDeskStyle(*this);
  set_size_request(-1, kHeight);
  get_style_context()->add_class("desk-customer-card");
  auto* title = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  title->pack_start(*deskIcon("applications-science-symbolic", "desk-teal"), Gtk::PACK_SHRINK);
  auto* heading = deskLabel("Dental Chart — " + customerName, "dental-title", "desk-info-value");
  mayBeCut(*heading);
  title->pack_start(*heading, Gtk::PACK_EXPAND_WIDGET);
  auto* refresh = Gtk::make_managed<Gtk::Button>();
  nameWidget(*refresh, "dental-refresh", "Refresh");
  refresh->set_tooltip_text("Refresh");
  refresh->get_style_context()->add_class("icon");
  refresh->set_image_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON);
  refresh->signal_clicked().connect([this] { loadDentalData(); });
  title->pack_end(*refresh, Gtk::PACK_SHRINK);
  pack_start(*title, Gtk::PACK_SHRINK);
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

  spinner_.set_name("dental-spinner");
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  body_.add(spinner_, "loading");
  auto* failed = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  failed->set_name("dental-error");
  failed->set_valign(Gtk::ALIGN_CENTER);
  auto* cloud = deskIcon("network-offline-symbolic", "desk-muted");
  cloud->set_pixel_size(32);
  failed->pack_start(*cloud, Gtk::PACK_SHRINK);
  auto* unable = Gtk::make_managed<Gtk::Label>("Unable to load dental chart");
  unable->get_style_context()->add_class("desk-info-value");
  failed->pack_start(*unable, Gtk::PACK_SHRINK);
  auto* network = Gtk::make_managed<Gtk::Label>("Requires network connection");
  network->get_style_context()->add_class("desk-muted");
  failed->pack_start(*network, Gtk::PACK_SHRINK);
  body_.add(*failed, "error");
  sections_.set_name("dental-sections");
  // With sideways scrolling off, scroll_ asks for the full width of its content, so one long
  // unbroken line would widen the whole panel.
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.add(sections_);
  body_.add(scroll_, "sections");
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
  // This is the class's own show(), which hides Gtk::Widget::show(): it chooses a page and does
  // not make the panel itself visible. loading_ is still true here, so the spinner starts.
  show();
  loadDentalData();
}

// loading_ is not set back to true, so on Refresh the page already on screen stays until the
// answer replaces it.
void DentalChartView::loadDentalData() {
  spawn(load(this, AliveGuard(*this), context_, entityId_), "dental chart");
}

// Static and with its arguments by value, so that they live in the coroutine's frame and nothing
// is read through self while the request is out.
Task<void> DentalChartView::load(DentalChartView* self, AliveGuard alive, ScreenContext context,
                                 std::string entityId) {
  std::optional<nlohmann::json> summary;
  std::optional<std::string> error;
  try {
    auto api = context.container.read(verticalApiProvider);
    auto asked = api->getEntitySummary(entityId);
    summary = co_await std::move(asked);
  } catch (...) {
    // The current exception exists only inside the handler, so its text is taken here; a failure
    // then goes on below like a success, with error filled instead of summary.
    error = errorText(std::current_exception());
  }
  // The panel may have been destroyed during the wait, so self must not be touched before this
  // check.
  if (!alive.alive()) co_return;
  self->loading_ = false;
  // Assigned even when empty, which clears the message of an earlier failure. A failed load leaves
  // summary_ as it was, but show() tests error_ first and so does not draw the old list.
  self->error_ = error;
  if (!error) self->summary_ = std::move(summary);
  self->show();
}

void DentalChartView::show() {
  if (loading_) {
    spinner_.start();
    body_.set_visible_child("loading");
    return;
  }
  spinner_.stop();
  if (error_) {
    body_.set_visible_child("error");
    return;
  }
  // Every good answer rebuilds the list from nothing; without this a Refresh would add a second
  // copy below the first.
  removeChildrenLater(sections_);
  const DentalChart chart = dentalChartOf(summary_);
  sections_.pack_start(*deskSectionHeading("ACTIVE TREATMENT PLAN"), Gtk::PACK_SHRINK);
  if (chart.treatments.empty()) {
    sections_.pack_start(*deskEmptyBox("No active treatment plan", "dental-no-plan"),
                         Gtk::PACK_SHRINK);
  }
  for (std::size_t i = 0; i < chart.treatments.size(); ++i) {
    const DentalTreatment& t = chart.treatments[i];
    // Names follow the position in the list, not the record. If treatment 0 has no tooth and
    // treatment 1 has one, the only tooth label is "dental-tooth-1".
    const std::string suffix = std::to_string(i);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_name("dental-treatment-" + suffix);
    auto* dot = Gtk::make_managed<Gtk::Box>();
    dot->set_name("dental-treatment-dot-" + suffix);
    dot->get_style_context()->add_class("desk-dot");
    dot->set_valign(Gtk::ALIGN_CENTER);
    deskFill(*dot, t.dot);
    row->pack_start(*dot, Gtk::PACK_SHRINK);
    auto* words = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* name = deskLabel(t.name, "dental-treatment-name-" + suffix, "desk-info-value");
    mayBeCut(*name);
    words->pack_start(*name, Gtk::PACK_SHRINK);
    if (t.tooth) {
      words->pack_start(*deskLabel(*t.tooth, "dental-tooth-" + suffix, "desk-mono"), Gtk::PACK_SHRINK);
    }
    row->pack_start(*words, Gtk::PACK_EXPAND_WIDGET);
    if (t.date) {
      row->pack_end(*deskLabel(*t.date, "dental-treatment-date-" + suffix, "desk-muted"),
                    Gtk::PACK_SHRINK);
    }
    sections_.pack_start(*row, Gtk::PACK_SHRINK);
  }

  sections_.pack_start(*deskSectionHeading("CHART SUMMARY"), Gtk::PACK_SHRINK);
  if (chart.conditions.empty()) {
    sections_.pack_start(*deskEmptyBox("No recorded conditions", "dental-no-conditions"),
                         Gtk::PACK_SHRINK);
  } else {
    auto* chips = deskChipRow();
    for (std::size_t i = 0; i < chart.conditions.size(); ++i) {
      chips->add(*deskChip(chart.conditions[i].label, chart.conditions[i].color,
                           "dental-condition-" + std::to_string(i)));
    }
    sections_.pack_start(*chips, Gtk::PACK_SHRINK);
  }

  sections_.pack_start(*deskSectionHeading("RECENT PROCEDURES"), Gtk::PACK_SHRINK);
  if (chart.procedures.empty()) {
    sections_.pack_start(*deskEmptyBox("No recent procedures", "dental-no-procedures"),
                         Gtk::PACK_SHRINK);
  }
  for (std::size_t i = 0; i < chart.procedures.size(); ++i) {
    const DentalProcedure& p = chart.procedures[i];
    const std::string suffix = std::to_string(i);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_name("dental-procedure-" + suffix);
    // "desk-checked_in" is one of the status classes made by deskCss(), so the tick takes that
    // status's colour.
    row->pack_start(*deskIcon("emblem-ok-symbolic", "desk-checked_in"), Gtk::PACK_SHRINK);
    auto* name = deskLabel(p.name, "dental-procedure-name-" + suffix, "desk-info-value");
    mayBeCut(*name);
    row->pack_start(*name, Gtk::PACK_SHRINK);
    if (p.dentist) {
      auto* dentist = deskLabel(*p.dentist, "dental-dentist-" + suffix, "desk-muted");
      mayBeCut(*dentist);
      row->pack_start(*dentist, Gtk::PACK_SHRINK);
    }
    // "desk-mono" sets only the font and "desk-muted" only the colour, and deskLabel takes one
    // class, hence the second added below.
    auto* date = deskLabel(p.date, "dental-procedure-date-" + suffix, "desk-mono");
    date->get_style_context()->add_class("desk-muted");
    row->pack_end(*date, Gtk::PACK_SHRINK);
    sections_.pack_start(*row, Gtk::PACK_SHRINK);
  }
  // The rows were made after the constructor's show_all_children(), and new GTK widgets start
  // hidden.
  sections_.show_all();
  body_.set_visible_child("sections");
}

}  // namespace morvane
