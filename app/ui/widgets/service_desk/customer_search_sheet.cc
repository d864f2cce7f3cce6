/*
 * Turns typing into searches and shows one answer at a time. Each change of the field raises
 * generation_ and sets a timer; the timer calls search, which starts run, and run stores its
 * answer only if the generation is still its own. showResults draws whatever results_ and loading_
 * say, so both are set before it is called. answered_ is told which field text the rows belong to.
 */
#include "app/ui/widgets/service_desk/customer_search_sheet.h"

#include <utility>

#include "app/providers/platform/clock_provider.h"
#include "app/providers/service_desk/customer_records.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/escape_closes.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/service_desk/service_desk_style.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

Task<void> searchClosed(Task<std::optional<std::string>> shown) { co_await std::move(shown); }

}  // namespace

void openCustomerSearchSheet(Gtk::Widget& anchor, ScreenContext context,
                             std::function<void(nlohmann::json)> onSelected) {
  auto* sheet = Gtk::make_managed<CustomerSearchSheet>(context, std::move(onSelected));
  spawn(searchClosed(showSheet(anchor, *Gtk::make_managed<Gtk::Box>(), *sheet,
                               CustomerSearchSheet::kHeight, true, SheetHeight::share)),
        "customer search");
}

CustomerSearchSheet::CustomerSearchSheet(ScreenContext context,
                                         std::function<void(nlohmann::json)> onSelected)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10),
      context_(context),
      onSelected_(std::move(onSelected)) {
  set_name("customer-search-sheet");
  closeOnEscape(*this);
  installServiceDeskStyle(*this);
  set_margin_start(16);
  set_margin_end(16);
  set_margin_bottom(16);
  set_size_request(-1, 360);
  auto* title = Gtk::make_managed<Gtk::Label>("Search Customers");
  title->get_style_context()->add_class("desk-heading");
  pack_start(*title, Gtk::PACK_SHRINK);
  nameWidget(field_, "customer-search-field", "Search customers");
  field_.set_placeholder_text("Search by name, phone, or email...");
  field_.set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  field_.signal_changed().connect([this] { onSearch(); });
  pack_start(field_, Gtk::PACK_SHRINK);
  pack_start(area_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
  showResults();
}

void CustomerSearchSheet::onSearch() {
  ++generation_;  // whatever is still on its way answers an older text
  // The text is captured at the key press. With a pause of 300 ms, a last key at 200 ms is
  // searched for at 500 ms.
  pause_ = Timer::once(*context_.container.read(clockProvider), kPause,
                       [this, text = std::string(field_.get_text())] { search(text); });
}

void CustomerSearchSheet::search(std::string text) {
  const std::string query = trimmedText(text);
  // The text is kept as typed, spaces included, because answered_ works with the field itself;
  // only the query is trimmed.
  asked_ = text;
  if (query.empty()) {
    results_.clear();
    loading_ = false;  // an older search may still be running: its answer is dropped
    showResults();
    answered_.answered(text);
    return;
  }
  loading_ = true;
  showResults();
  spawn(run(this, AliveGuard(*this), context_, generation_, query), "customer search");
}

Task<void> CustomerSearchSheet::run(CustomerSearchSheet* self, AliveGuard alive,
                                    ScreenContext context, std::uint64_t generation,
                                    std::string text) {
  auto finding = findCustomers(context.container, std::move(text));
  std::optional<JsonMaps> found = co_await std::move(finding);
  // The guard comes first, since reading generation_ through self needs a living sheet. A stale
  // answer leaves loading_ alone: it belongs to the newer text.
  if (!alive.alive() || generation != self->generation_) co_return;
  if (found) self->results_ = std::move(*found);
  self->loading_ = false;
  self->showResults();
  // asked_ is still this run's text: only search changes it, and a newer search follows a key that
  // raised generation_. Without a result the earlier rows stay and are not reported as answering
  // the new text.
  if (found) self->answered_.answered(self->asked_);
}

void CustomerSearchSheet::showResults() {
  // Loading is tested first, so rows of an earlier search are not drawn as the answer while a new
  // one runs.
  if (loading_) {
    area_.showLoading();
    return;
  }
  if (results_.empty()) {
    area_.showStatus(field_.get_text().empty() ? "Type to search" : "No customers found");
    return;
  }
  area_.clearRows();
  for (std::size_t i = 0; i < results_.size(); ++i) {
    const nlohmann::json& record = results_[i];
    const std::string suffix = std::to_string(i);
    const std::string name = mapText(record, "name").value_or("Unknown");
    // The phone is preferred, then the e-mail; with neither, the detail is empty.
    const auto detail =
        mapText(record, "phone") ? mapText(record, "phone") : mapText(record, "email");
    auto* row =
        deskPersonRow("customer-result-" + suffix, mapText(record, "name").value_or(""), name,
                      "customer-result-name-" + suffix, detail, "customer-result-detail-" + suffix);
    // The record is captured by value, as results_ may be replaced while the row exists.
    row->signal_clicked().connect([this, record] {
      // Copied out first because closing may destroy the sheet and onSelected_ with it; no member
      // is read after closeModal.
      auto selected = onSelected_;
      closeModal(*this, "selected");
      selected(record);
    });
    area_.addRow(*row);
  }
  area_.showRows();
}

}  // namespace morvane
