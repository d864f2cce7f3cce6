/*
 * Assembles the identify and details steps from GTK widgets and turns their signals into calls on
 * the Handlers struct that each step keeps. Typed text travels through the TextHolder objects
 * passed in rather than through those handlers. A step reads its state once, in its constructor;
 * afterwards the page changes it through a few setters and by packing content into its slots. The
 * signal lambdas capture this, which holds because the controls are children of the widget they
 * call back into.
 */
#include "app/ui/widgets/catalog/product_wizard_steps.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "app/ui/theme/app_theme.h"
#include "app/ui/widgets/common/press_settle.h"
#include "app/ui/widgets/common/wheel_scrolls_page.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/app_colors.h"
#include "app/utils/formatters.h"

namespace morvane {
namespace {

// The button is managed, so the caller has to pack it into a container, which then owns it.
Gtk::Button& stepButton(const std::string& key, const std::string& label) {
  auto* b = Gtk::make_managed<Gtk::Button>(label);
  nameWidget(*b, key, label);
  return *b;
}

}  // namespace

// Without a window of its own the column shares its parent's, so allocations are in the parent
// window's coordinates. That is why on_size_allocate adds the column's own x and y to the child's
// position.
WizardColumn::WizardColumn() { set_has_window(false); }

// Wrapped text grows taller as it gets narrower, so GTK has to settle the width before it asks for
// a height.
Gtk::SizeRequestMode WizardColumn::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

// Caps only the natural width. A child with minimum 300 and natural 1000 reports 300 and 720; one
// with minimum 800 reports 800 for both, since GTK requires the natural size to be no smaller than
// the minimum.
void WizardColumn::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child()) child->get_preferred_width(minimum, natural);
  natural = std::max(minimum, std::min(natural, kMaxWidth));
}

// Measures the child at the width on_size_allocate will really give it. At a width of 1000 the
// child is asked about 720; asking about 1000 would miss the extra wrapped lines and come out too
// short.
void WizardColumn::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                        int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child()) {
    child->get_preferred_height_for_width(std::min(width, kMaxWidth), minimum, natural);
  }
}

// With no width to go by, assumes the widest the child can get.
void WizardColumn::get_preferred_height_vfunc(int& minimum, int& natural) const {
  get_preferred_height_for_width_vfunc(kMaxWidth, minimum, natural);
}

// Replaces the base class handler, so it has to record the allocation itself. With x 0 and width
// 1000 the child gets 720 and starts at (1000 - 720) / 2 = 140; at 500 the offset is 0 and the
// child fills the column.
void WizardColumn::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  Gtk::Widget* child = get_child();
  // A hidden child takes no part in layout and must not be given a size.
  if (!child || !child->get_visible()) return;
  const int width = std::min(allocation.get_width(), kMaxWidth);
  Gtk::Allocation inner(allocation.get_x() + (allocation.get_width() - width) / 2,
                        allocation.get_y(), width, allocation.get_height());
  child->size_allocate(inner);
}

// Returns a managed label, so the caller has to pack it. The name is set only when given, which
// leaves unnamed notes with GTK's default.
Gtk::Label& wizardNote(const std::string& text, const std::string& name) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  if (!name.empty()) label->set_name(name);
  label->set_xalign(0);
  label->set_line_wrap(true);
  // Doubled braces are fmt's escape for the literal braces of the CSS; the single pair takes the
  // colour.
  AppTheme::paint(*label, fmt::format("label {{ color: {}; font-size: 0.9em; }}",
                                      AppColors::textSecondary.css()));
  return *label;
}

// Lays out its icon and title as the first row of a vertical box, so that a derived card can pack
// its own rows below them.
WizardNoticeCard::WizardNoticeCard(const std::string& key, const std::string& icon,
                                   const std::string& title)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6) {
  set_name(key);
  AppTheme::paint(
      *this, fmt::format("box {{ background-color: {}; border: 1px solid {}; "
                         "border-radius: 10px; padding: 10px 12px; }}",
                         AppColors::warning.withOpacity(0.15).css(), AppColors::warning.css()));
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  auto* text = Gtk::make_managed<Gtk::Label>(title);
  text->set_name(key + "-title");
  text->set_xalign(0);
  // Lets a long title break within the card instead of forcing the page wider.
  text->set_line_wrap(true);
  AppTheme::paint(
      *text, fmt::format("label {{ color: {}; font-weight: bold; }}", AppColors::warning.css()));
  row->pack_start(*image, Gtk::PACK_SHRINK);
  row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*row, Gtk::PACK_SHRINK);
  show_all_children();
}

// The local flag picks only the title. Whether the existing product can be opened depends on the
// openExisting handler alone, so the caller has to keep the two in step.
WizardDuplicateCard::WizardDuplicateCard(bool local, const std::string& line, Handlers handlers)
    : WizardNoticeCard(
          "wizard-duplicate-card", "dialog-warning-symbolic",
          local ? "Barcode already in use on this tablet" : "Barcode already on the server"),
      handlers_(std::move(handlers)) {
  auto* text = Gtk::make_managed<Gtk::Label>(line);
  text->set_name("wizard-duplicate-line");
  text->set_xalign(0);
  pack_start(*text, Gtk::PACK_SHRINK);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  // Calling an empty std::function throws, so without this handler the button is not made at all.
  // The other two handlers are called unchecked and must be set.
  if (handlers_.openExisting) {
    Gtk::Button& open = stepButton("wizard-duplicate-open", "Open existing");
    open.signal_clicked().connect([this] { handlers_.openExisting(); });
    buttons->pack_start(open, Gtk::PACK_SHRINK);
  }
  Gtk::Button& anyway = stepButton("wizard-duplicate-continue", "Continue anyway");
  anyway.signal_clicked().connect([this] { handlers_.continueAnyway(); });
  Gtk::Button& back = stepButton("wizard-duplicate-back", "Back");
  back.signal_clicked().connect([this] { handlers_.back(); });
  buttons->pack_start(anyway, Gtk::PACK_SHRINK);
  buttons->pack_start(back, Gtk::PACK_SHRINK);
  pack_start(*buttons, Gtk::PACK_SHRINK);
  // Needed again although the base constructor made the same call, because that one ran before
  // these rows were added.
  show_all_children();
}

// Stacks the barcode field, the check note, the skip button, the slots and Continue from top to
// bottom. Only the field and the skip button follow canEdit; Continue stays usable, so a read-only
// visitor can still move on. All four handlers are called unchecked and must be set.
WizardIdentifyStep::WizardIdentifyStep(TextHolder barcode, bool canEdit, bool editing,
                                       CameraScannerFactory& cameras, Clock& clock,
                                       Handlers handlers)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), handlers_(std::move(handlers)) {
  // A scanned code is reported with its text, while Enter only asks for a check and leaves the
  // page to get the text from its holder.
  auto* field = Gtk::make_managed<ProductBarcodeField>(
      std::move(barcode), canEdit, "wizard-barcode", "wizard-barcode-scan", cameras, clock,
      [this](const std::string& code) { handlers_.scanned(code); });
  field->entry().signal_activate().connect([this] { handlers_.check(); });
  pack_start(*field, Gtk::PACK_SHRINK);

  checking_.set_name("wizard-checking");
  // Shown only while a check runs: a spinner at rest would still take its room before the note.
  checking_.set_no_show_all(true);
  checkingRow_.pack_start(checking_, Gtk::PACK_SHRINK);
  checkingRow_.pack_start(
      wizardNote(
          "Duplicates are checked against this tablet; the server is asked too when online."),
      Gtk::PACK_EXPAND_WIDGET);
  pack_start(checkingRow_, Gtk::PACK_SHRINK);

  // The same text goes to the label and to nameWidget, so the two cannot drift apart.
  const std::string skipText = editing ? "No barcode — clear" : "No barcode — skip";
  skip_.set_label(skipText);
  nameWidget(skip_, "wizard-skip-barcode", skipText);
  skip_.set_relief(Gtk::RELIEF_NONE);
  skip_.set_halign(Gtk::ALIGN_START);
  skip_.set_sensitive(canEdit);
  skip_.signal_clicked().connect([this] { handlers_.skip(); });
  pack_start(skip_, Gtk::PACK_SHRINK);

  // The slots start empty and the page fills them through their accessors. This packing order
  // fixes where that content appears: the duplicate card above the photo, and the ocr slot under
  // it.
  pack_start(duplicateSlot_, Gtk::PACK_SHRINK);
  photoLabel_.set_xalign(0);
  pack_start(photoLabel_, Gtk::PACK_SHRINK);
  pack_start(photoSlot_, Gtk::PACK_SHRINK);
  pack_start(ocrSlot_, Gtk::PACK_SHRINK);

  nameWidget(next_, "wizard-continue", "Continue");
  next_.get_style_context()->add_class("suggested-action");
  next_.signal_clicked().connect([this] { handlers_.next(); });
  pack_start(next_, Gtk::PACK_SHRINK);
  // Passes over checking_, which is marked no-show-all and so stays hidden until
  // setChecking(true). The empty slots are shown, so content packed later only has to show itself.
  show_all_children();
}

// Visibility and animation are separate in GTK: a spinner that is shown but not started stands
// still, and one that is only hidden has not been stopped.
void WizardIdentifyStep::setChecking(bool checking) {
  checking_.set_visible(checking);
  if (checking) {
    checking_.start();
  } else {
    checking_.stop();
  }
}

// The order of calls matters here. sellingSection creates pricing_ and trackedNote_, which the
// last lines of this constructor use, and main_ stays null unless the product can be edited.
WizardDetailsStep::WizardDetailsStep(const Texts& texts, const Model& model,
                                     CameraScannerFactory& cameras, Clock& clock, Handlers handlers)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      handlers_(std::move(handlers)),
      editing_(model.editing) {
  const bool canEdit = model.canEdit;
  nameWidget(back_, "wizard-back", "Back");
  back_.set_image_from_icon_name("go-previous-symbolic");
  back_.set_always_show_image(true);
  back_.set_relief(Gtk::RELIEF_NONE);
  back_.set_halign(Gtk::ALIGN_START);
  back_.signal_clicked().connect([this] { handlers_.back(); });
  pack_start(back_, Gtk::PACK_SHRINK);
  pack_start(softSlot_, Gtk::PACK_SHRINK);

  // The flag after the icon is passed on as open; it is true for Essentials and Selling, and false
  // for the other sections.
  section("Essentials", "document-properties-symbolic", true,
          {Gtk::make_managed<ProductLabeledField>("Name", texts.name, canEdit, "wizard-name"),
           Gtk::make_managed<ProductCategoryPicker>(
               model.categories, model.categoryId, canEdit,
               [this](const std::string& id) { handlers_.category(id); }, "wizard-category")});

  sellingSection(texts, model);

  auto* identification = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  // Gives the SKU and the barcode equal widths whatever their content.
  identification->set_homogeneous(true);
  identification->pack_start(
      *Gtk::make_managed<ProductLabeledField>("SKU", texts.sku, canEdit, "wizard-sku"));
  // Passes nullptr where the identify step passes its scan callback, so this step hears nothing of
  // a scan and has no duplicate check of its own.
  identification->pack_start(*Gtk::make_managed<ProductBarcodeField>(
      texts.barcode, canEdit, "wizard-barcode", "wizard-barcode-scan", cameras, clock, nullptr));
  section("Identification", "view-list-symbolic", false, {identification});

  // photoSlot_ is a member and not a managed widget: the section shows it, but the step owns it,
  // so photoSlot() stays valid for the step's whole life.
  section("Presentation", "image-x-generic-symbolic", false,
          {&photoSlot_,
           Gtk::make_managed<ProductLabeledField>("Position (menu order)", texts.position, canEdit,
                                                  "wizard-position", Gtk::INPUT_PURPOSE_DIGITS)});
  section("Modifiers", "preferences-system-symbolic", false,
          {Gtk::make_managed<ProductModifierGroupsNote>(model.customData)});
  section("Supplier (optional)", "system-users-symbolic", false, {supplierFields(texts, model)});

  // A read-only step gets no main button, so main_ stays null and setSaving does nothing.
  if (canEdit) {
    const char* label = editing_ ? "Save" : "Create";
    main_ = &stepButton(editing_ ? "wizard-save" : "wizard-create", label);
    PressSettle::kind(*main_, PressKind::Commits);
    main_->get_style_context()->add_class("suggested-action");
    main_->signal_clicked().connect([this] { handlers_.save(); });
    pack_start(*main_, Gtk::PACK_SHRINK);
  }
  pack_start(wizardNote("Saving works offline — changes sync when the tablet is online."),
             Gtk::PACK_SHRINK);
  // Left out while creating, when there is no stored product yet to archive or to take off sale.
  if (editing_ && canEdit) {
    section("Availability", "dialog-information-symbolic", false,
            {availabilityButtons(model.active)});
  }
  // Can run only after sellingSection has created pricing_.
  pricing_->setPriceError(model.priceError);
  show_all_children();
  // Must come after show_all_children, which would otherwise reveal the stock note of an untracked
  // product again.
  setTracked(model.tracked);
}

// Creates the two widgets the step keeps pointers to, pricing_ and trackedNote_. Both are managed
// and belong to the section they are packed into, so the pointers are not to be deleted.
void WizardDetailsStep::sellingSection(const Texts& texts, const Model& model) {
  pricing_ = Gtk::make_managed<ProductPricingFields>(
      texts.cost, texts.margin, texts.price, model.canEdit,
      ProductPricingFields::Keys{"wizard-cost", "wizard-margin", "wizard-price"});
  trackedNote_ = &wizardNote("", "wizard-stock-note");
  // A missing stock value is reported as unknown and not as zero, since a real zero means that
  // none is left.
  trackedNote_->set_text(model.stock ? "Stock on hand: " + Formatters::trim(*model.stock) +
                                           " (managed by stock operations)"
                                     : "Stock on hand: unknown (syncs from the server)");
  section("Selling", "morvane-banknotes-symbolic", true,
          {pricing_,
           Gtk::make_managed<ProductTaxClassPicker>(
               model.taxClass, model.canEdit,
               [this](const std::string& taxClass) { handlers_.taxClass(taxClass); },
               "wizard-tax-class"),
           Gtk::make_managed<ProductTrackedToggle>(
               model.tracked, model.canEdit,
               [this](bool on) {
                 // Tells the page first, then updates the note, so the stock line follows the
                 // switch without the step being rebuilt.
                 handlers_.tracked(on);
                 setTracked(on);
               },
               "wizard-tracked-switch"),
           trackedNote_,
           Gtk::make_managed<ProductLabeledField>("Alternate name", texts.alternateName,
                                                  model.canEdit, "wizard-alternate-name")});
}

// Accepts managed widgets and members alike, since the children are only pointers; a managed child
// passes to the section that holds it.
void WizardDetailsStep::section(const std::string& title, const std::string& icon, bool open,
                                std::vector<Gtk::Widget*> children) {
  pack_start(*Gtk::make_managed<ProductFormSection>(title, icon, open, std::move(children)),
             Gtk::PACK_SHRINK);
}

// With no suppliers the section holds just the note, so the supplier cost cannot be entered
// either.
Gtk::Widget* WizardDetailsStep::supplierFields(const Texts& texts, const Model& model) {
  if (model.suppliers.empty()) {
    return &wizardNote("No suppliers yet — add them in the back office.", "wizard-no-suppliers");
  }
  const bool canEdit = model.canEdit;
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  box->pack_start(wizardNote("Supplier"), Gtk::PACK_SHRINK);
  auto* combo = Gtk::make_managed<Gtk::ComboBoxText>();
  nameWidget(*combo, "wizard-supplier", "Supplier");
  // The "None" row carries the empty id, which stands for no supplier: a missing supplierId
  // selects it below, and the change handler turns it back into nullopt.
  combo->append("", "None");
  for (const Entity& supplier : model.suppliers) combo->append(supplier.id, supplier.name);
  // Runs before signal_changed is connected, so the initial selection is not reported as the
  // user's choice. An id that is not in the list selects no row.
  combo->set_active_id(model.supplierId.value_or(""));
  combo->set_sensitive(canEdit);
  opensBelowOrAbove(*combo);
  wheelScrollsPage(*combo);
  combo->signal_changed().connect([this, combo, canEdit] {
    // An insensitive combo ignores the user, but a change made from code would still emit the
    // signal.
    if (!canEdit) return;
    const std::string id = combo->get_active_id().raw();
    handlers_.supplier(id.empty() ? std::nullopt : std::optional<std::string>(id));
  });
  box->pack_start(*combo, Gtk::PACK_SHRINK);
  box->pack_start(
      *Gtk::make_managed<ProductLabeledField>("Supplier cost", texts.supplierCost, canEdit,
                                              "wizard-supplier-cost", Gtk::INPUT_PURPOSE_NUMBER),
      Gtk::PACK_SHRINK);
  return box;
}

// The active flag chooses the labels only; each button calls the same handler in both states, so
// the page decides the direction. The buttons are not kept, so a changed state needs a new step to
// show it.
Gtk::Widget* WizardDetailsStep::availabilityButtons(bool active) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  Gtk::Button& toggle =
      stepButton("wizard-toggle-86", active ? "86 this item" : "Un-86 (available)");
  PressSettle::kind(toggle, PressKind::Commits);
  toggle.signal_clicked().connect([this] { handlers_.toggleAvailability(); });
  Gtk::Button& archive = stepButton("wizard-archive", active ? "Archive" : "Restore");
  PressSettle::kind(archive, PressKind::Commits);
  archive.signal_clicked().connect([this] { handlers_.archive(); });
  box->pack_start(toggle, Gtk::PACK_SHRINK);
  box->pack_start(archive, Gtk::PACK_SHRINK);
  return box;
}

// Depends on trackedNote_, so it is valid only once sellingSection has run.
void WizardDetailsStep::setTracked(bool tracked) { trackedNote_->set_visible(tracked); }

void WizardDetailsStep::setSaving(bool saving) {
  if (!main_) return;
  // Blocks a second press while the first save is still running.
  main_->set_sensitive(!saving);
  if (saving) {
    auto* ring = Gtk::make_managed<Gtk::Spinner>();
    ring->start();
    // A button holds a single child, so the label has to go before the ring can be added. The ring
    // then needs its own show, as adding a widget does not reveal it.
    main_->remove();
    main_->add(*ring);
    ring->show();
  } else {
    // Setting a label makes the button drop its current child, here the ring, and build a fresh
    // label. The texts have to match those in the constructor.
    main_->set_label(editing_ ? "Save" : "Create");
  }
}

}  // namespace morvane
