/*
 * Searches customers as staff type and hands the tapped one to the owner. Each edit writes the
 * text to the query provider, and the results notifier triggers a redraw when its state changes.
 * Both paths end in showResults(), which picks one view from the text and the results state: hint,
 * loading, error, nothing found or rows. Choosing a row or Clear closes the panel first and then
 * runs the owner's callback.
 */
#include "app/ui/widgets/pos/customer_search_panel.h"

#include <glib.h>

#include <utility>

#include "app/providers/sales/customer_search_providers.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/escape_closes.h"
#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/sheet_list_area.h"
#include "app/ui/widgets/common/sheet_shell.h"
#include "app/ui/widgets/common/widget_names.h"

namespace morvane {

// Gives the upper-cased first character for an avatar badge, or "?" for an empty name.
std::string CustomerSearchPanel::initial(const std::string& name) {
  if (name.empty()) return "?";
  // One character, which may take several bytes.
  const char* next = g_utf8_find_next_char(name.c_str(), nullptr);
  // The length is the byte distance to the next character: for "élan" with a precomposed é that is
  // 2, so the character is not cut in half.
  const std::string first(name.c_str(), next ? next - name.c_str() : name.size());
  // The result is newly allocated and may be longer than its input ("ß" becomes "SS"), so it is
  // copied into a string before being freed.
  gchar* upper = g_utf8_strup(first.c_str(), -1);
  std::string result(upper);
  g_free(upper);
  return result;
}

// A phone that is present wins over the e-mail; with neither, the empty result tells showResults()
// to add no second line.
std::string CustomerSearchPanel::detail(const Entity& entity) {
  if (entity.phone) return *entity.phone;
  return entity.email.value_or("");
}

CustomerSearchPanel::CustomerSearchPanel(ProviderContainer& container,
                                         std::function<void(Entity)> onSelect,
                                         std::function<void()> onClear)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      onSelect_(std::move(onSelect)),
      onClear_(std::move(onClear)),
      query_(container.read(customerSearchQueryProvider)),
      results_(container.read(customerSearchResultsProvider)) {
  set_name("customer-search-panel");
  closeOnEscape(*this);
  set_margin_start(16);
  set_margin_end(16);
  set_margin_bottom(16);
  auto* header = sheetTitleRow(*this, "avatar-default-symbolic", "Link Customer", "customer-close");
  // Without a clear callback the button is left out altogether.
  if (onClear_) {
    auto* clear = Gtk::make_managed<Gtk::Button>("Clear");
    nameWidget(*clear, "customer-clear", "Clear");
    clear->get_style_context()->add_class("text");
    clear->get_style_context()->add_class("destructive");
    clear->signal_clicked().connect([this] {
      // The callback is copied to a local because closing can release the panel, and with it
      // onClear_, before the call below.
      auto clearCustomer = onClear_;
      closeModal(*this, "clear");
      clearCustomer();
    });
    header->pack_end(*clear, Gtk::PACK_SHRINK);
  }
  pack_start(*header, Gtk::PACK_SHRINK);

  nameWidget(search_, "customer-search", "Search customers");
  search_.set_placeholder_text("Search by name, phone, or email...");
  search_.set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  search_.signal_changed().connect([this] {
    // The query is set before the redraw, which is also asked for directly because showResults()
    // reads the entry itself: emptying it must bring back the hint even if the results report no
    // change.
    query_->set(search_.get_text());
    showResults();
  });
  pack_start(search_, Gtk::PACK_SHRINK);

  pack_start(area_, Gtk::PACK_EXPAND_WIDGET);
  resultsChanges_ = results_->listen([this](const auto&) { showResults(); });
  show_all_children();
  // Draws the first view without waiting for a change; the entry starts empty, so this is the
  // hint, whatever results the provider still holds.
  showResults();
}

void CustomerSearchPanel::showResults() {
  const auto& state = results_->state();
  // The order of the tests matters: empty text hides results left from an earlier search, loading
  // comes before any older error or value, and an error is told before it could read as "No
  // customers found".
  if (search_.get_text().empty()) {
    area_.showStatus("Type to search customers");
  } else if (state.isLoading) {
    area_.showLoading();
  } else if (state.error) {
    area_.showStatus("Error: " + state.errorText());
  } else if (!state.value || state.value->empty()) {
    area_.showStatus("No customers found");
  } else {
    area_.clearRows();
    for (const Entity& entity : *state.value) {
      auto* row = Gtk::make_managed<Gtk::Button>();
      // The id keeps the names of two customers called the same apart.
      nameWidget(*row, "customer-row-" + entity.id, entity.name);
      row->set_relief(Gtk::RELIEF_NONE);
      auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
      auto* badge = Gtk::make_managed<Gtk::Label>(initial(entity.name));
      badge->set_name("customer-initial-" + entity.id);
      badge->get_style_context()->add_class("avatar");
      content->pack_start(*badge, Gtk::PACK_SHRINK);
      auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
      auto* name = Gtk::make_managed<Gtk::Label>(entity.name);
      name->set_xalign(0);
      text->pack_start(*name, Gtk::PACK_SHRINK);
      // Nothing under the name when there is neither phone nor e-mail: the name then sits
      // level with its initial.
      if (const std::string line = detail(entity); !line.empty()) {
        auto* detailLabel = Gtk::make_managed<Gtk::Label>(line);
        detailLabel->set_name("customer-detail-" + entity.id);
        detailLabel->set_xalign(0);
        detailLabel->get_style_context()->add_class("body-medium");
        text->pack_start(*detailLabel, Gtk::PACK_SHRINK);
      }
      text->set_valign(Gtk::ALIGN_CENTER);
      content->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
      row->add(*content);
      // Each row captures its own copy of the customer, so it does not depend on the results list,
      // which the next search may replace.
      row->signal_clicked().connect([this, entity] {
        auto select = onSelect_;
        closeModal(*this, "select");
        select(entity);
      });
      area_.addRow(*row);
    }
    area_.showRows();
  }
  // The results follow the query at once: settled, they answer the text typed.
  if (search_.get_text().empty() || !state.isLoading) answered_.answered(search_.get_text());
}

}  // namespace morvane
