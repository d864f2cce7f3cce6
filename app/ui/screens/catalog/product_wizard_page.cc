/*
 * Stacks a title bar over a product wizard and feeds it the scans heard while the page is up. The
 * bar's callback closes the page with no result. When the wizard asks for an existing product, the
 * caller's callback gets the page along with the id, so it can close this page first. scanner_ is
 * declared after wizard_, so it is destroyed before the wizard it calls.
 */
#include "app/ui/screens/catalog/product_wizard_page.h"

#include <utility>

#include "app/ui/widgets/common/overlay_host.h"

namespace morvane {

ProductWizardPage::ProductWizardPage(const std::string& title, ProviderContainer& container,
                                     std::optional<Product> product,
                                     OnOpenExisting onOpenExisting, Clock& clock)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      topBar_(title, [this] { closeModal(*this, std::nullopt); }),
      wizard_(container, std::move(product),
              [this, open = std::move(onOpenExisting)](const std::string& id) { open(*this, id); },
              clock),
      scanner_(
          *this, [this](const std::string& code) { wizard_.acceptScannedBarcode(code); }, clock) {
  set_name("product-wizard-page");
  get_style_context()->add_class("screen");
  pack_start(topBar_, Gtk::PACK_SHRINK);
  pack_start(wizard_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
}

}  // namespace morvane
