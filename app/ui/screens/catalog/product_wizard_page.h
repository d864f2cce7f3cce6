// The page a product wizard is pushed in over the products screen: its title bar and, since only
// the top page hears the keyboard, its own wedge listener, whose scans go to the wizard.
#ifndef MORVANE_APP_UI_SCREENS_CATALOG_PRODUCT_WIZARD_PAGE_H_
#define MORVANE_APP_UI_SCREENS_CATALOG_PRODUCT_WIZARD_PAGE_H_

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "app/core/clock.h"
#include "app/core/provider.h"
#include "app/ui/screens/catalog/product_wizard.h"
#include "app/ui/widgets/common/top_bar.h"
#include "app/ui/widgets/scanning/scanner_input_listener.h"

namespace morvane {

class ProductWizardPage : public Gtk::Box {
 public:
  using OnOpenExisting = std::function<void(Gtk::Widget& page, const std::string& id)>;

  ProductWizardPage(const std::string& title, ProviderContainer& container,
                    std::optional<Product> product, OnOpenExisting onOpenExisting, Clock& clock);

  ProductWizard& wizard() { return wizard_; }

 private:
  TopBar topBar_;
  ProductWizard wizard_;
  ScannerInputListener scanner_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_CATALOG_PRODUCT_WIZARD_PAGE_H_
