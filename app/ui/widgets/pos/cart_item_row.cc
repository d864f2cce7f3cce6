/*
 * Draws one cart line as a swipeable row and passes what the user does to callbacks supplied by
 * its owner. The row formats its texts once from the item and hands them to Body, which measures
 * them, caches the result and paints them. Sizing, button placement, painting and the tooltip
 * share those measurements, so their sums must stay in step. A drag changes one offset, applied
 * when the row is allocated and read again when the red band is painted. On release an animation
 * carries the offset home or off the row, and then the removal callback runs.
 */
#include "app/ui/widgets/pos/cart_item_row.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "app/ui/widgets/common/widget_names.h"
#include "app/ui/widgets/pos/cart_summary.h"
#include "app/utils/formatters.h"
#include "app/utils/number_text.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

// Joins the modifier names with ", ". An item without modifiers gives an empty text, and Body then
// leaves the whole modifiers line out.
std::string modifierText(const CartItem& item) {
  std::string text;
  for (const SelectedModifier& modifier : item.selectedModifiers()) {
    if (!text.empty()) text += ", ";
    text += modifier.contains("name") ? jsonValueText(modifier["name"]) : "";
  }
  return text;
}

// One symbolic icon of the theme at `size` in the colour that `style` gives its icons.
Cairo::RefPtr<Cairo::Surface> iconSurface(const char* name, Gtk::IconSize size, int scale,
                                          const Glib::RefPtr<Gtk::StyleContext>& style) {
  // These stand if the theme has no size for `size`, since a failed lookup leaves them alone.
  int width = 16;
  int height = 16;
  Gtk::IconSize::lookup(size, width, height);
  // The pixbuf comes in device pixels and the surface carries the same scale, so at scale 2 a 16
  // unit icon is loaded at 32 pixels and still paints 16 units wide.
  Gtk::IconInfo info = Gtk::IconTheme::get_default()->lookup_icon(
      name, width, scale, Gtk::ICON_LOOKUP_FORCE_SIZE);
  // An icon that is not found gives an empty surface; the painting code tests for that and draws
  // nothing.
  if (!info) return {};
  bool symbolic = false;
  const Glib::RefPtr<Gdk::Pixbuf> pixbuf = info.load_symbolic(style, symbolic);
  if (!pixbuf) return {};
  // `true` hands the new surface's one reference to the wrapper; without it the wrapper would add
  // its own and the surface would leak.
  return Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(
      gdk_cairo_surface_create_from_pixbuf(pixbuf->gobj(), scale, nullptr), true));
}

}  // namespace

CartRowIcons::CartRowIcons(int scale) {
  // An unattached icon button of a row: the rule for "button.icon" gives the colour.
  Gtk::Button button;
  button.get_style_context()->add_class("icon");
  // The colour is baked into the surfaces here, so the button may go away at the end of the
  // constructor.
  const auto style = button.get_style_context();
  minus = iconSurface("list-remove-symbolic", Gtk::ICON_SIZE_BUTTON, scale, style);
  plus = iconSurface("list-add-symbolic", Gtk::ICON_SIZE_BUTTON, scale, style);
  remove = iconSurface("user-trash-symbolic", Gtk::ICON_SIZE_BUTTON, scale, style);
  edit = iconSurface("document-edit-symbolic", Gtk::ICON_SIZE_BUTTON, scale, style);
  Gtk::Label label;
  notes = iconSurface("document-edit-symbolic", Gtk::ICON_SIZE_MENU, scale,
                      label.get_style_context());
}

std::optional<std::string> CartItemRow::discountMark(const CartItem& item) {
  // The computed discount decides, not the type or value: a line whose discount comes to 0 gets no
  // mark even if a type is set.
  if (item.itemDiscount() <= 0) return std::nullopt;
  const double value = item.discountValue().value_or(0);
  if (item.discountType() == kPercentageDiscount) return CartSummary::trimPercent(value) + "%";
  return Formatters::currency(value);
}

// Compares the inputs of the drawn texts, and also the index, because the widget names and the
// editor's callbacks are tied to it. Anything newly drawn from the item must be compared here too,
// or the owner would keep a row showing the old value.
bool CartItemRow::shows(const CartItem& item, int index, bool narrow) const {
  return index == index_ && narrow == narrow_ && item.rowId() == item_.rowId() &&
         item.product() == item_.product() && item.quantity() == item_.quantity() &&
         item.selectedModifiers() == item_.selectedModifiers() && item.notes() == item_.notes() &&
         item.discountType() == item_.discountType() &&
         item.discountValue() == item_.discountValue();
}

// The drawn part of a row: the line's texts and icons laid out as rows of a stacked list would
// be (margins 8 and 4, lines 2 apart, texts 6 apart, the stepper's parts 4 apart), and the row's
// buttons placed in it. Its size depends on its texts only, so a new row never re-measures the
// others.
class CartItemRow::Body : public Gtk::Fixed {
 public:
  // Ready for display: `mark` already has its "-". An empty `notes`, `modifiers` or `mark` means
  // that part takes no room.
  struct Texts {
    std::string name, notes, modifiers, unit, mark, quantity, total;
  };

  // `icons` is kept by reference and must outlive the row.
  Body(Texts texts, bool narrow, const CartRowIcons& icons)
      : texts_(std::move(texts)), narrow_(narrow), icons_(icons) {
    set_name(narrow ? "cart-row-stacked" : "cart-row-wide");
    if (!texts_.notes.empty()) {
      signal_query_tooltip().connect(sigc::mem_fun(*this, &Body::notesTooltip), false);
      set_has_tooltip(true);
    }
  }

  const Texts& texts() const { return texts_; }

  // Minus, plus, remove and edit, left to right, each showing `icon`.
  void addButton(Gtk::Button& button, const Cairo::RefPtr<Cairo::Surface>& icon) {
    // Call order is screen order, and on_size_allocate relies on the first button being minus. Add
    // buttons before the first measurement: the cached metrics include their sizes and are not
    // dropped here.
    buttons_.push_back({&button, icon});
    put(button, 0, 0);
  }

 protected:
  // Texts are cut with an ellipsis, never wrapped, so height does not depend on width and the two
  // "for" variants below can ignore their argument.
  Gtk::SizeRequestMode get_request_mode_vfunc() const override {
    return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
  }

  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    const Metrics& m = metrics();
    // The stepper and the figure beside it always fit; the name gives way.
    minimum = kMargin * 2 + m.stepperWidth + kTextSpacing +
              (narrow_ ? m.width(m.unit) : m.width(m.total));
    natural = std::max(minimum, kMargin * 2 + m.width(m.name) + m.notesWidth() +
                                    (narrow_ ? kTextSpacing + m.width(m.total) : 0));
  }

  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    const Metrics& m = metrics();
    // One kMargin covers the half margins above and below. With a line height of 17, buttons 32
    // high and neither notes nor modifiers, a wide row is 8 + 17 + 19 + 2 + 32 = 78; a narrow one
    // without a discount has no price line and is 59. on_draw steps down by the same amounts, so
    // change both together.
    minimum = natural = kMargin + m.firstHeight() +
                        (m.modifiers ? kLineSpacing + m.lineHeight : 0) +
                        (m.priceLine() ? kLineSpacing + m.lineHeight : 0) + kLineSpacing +
                        m.stepperHeight();
  }

  void get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const override {
    get_preferred_width_vfunc(minimum, natural);
  }

  void get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const override {
    get_preferred_height_vfunc(minimum, natural);
  }

  void on_size_allocate(Gtk::Allocation& allocation) override {
    set_allocation(allocation);
    const Metrics& m = metrics();
    // Counted up from the bottom, while on_draw counts down from the top. Both give 42 for a 78
    // high row with a 32 high stepper; they coincide when the row gets the height it asked for.
    const int stepperTop = allocation.get_y() + allocation.get_height() - kMargin / 2 -
                           m.stepperHeight();
    // Child allocations use the same coordinates as this one, hence the start at its origin rather
    // than at 0.
    int x = allocation.get_x() + kMargin;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
      Gtk::Allocation at(x, stepperTop + (m.stepperHeight() - m.buttonHeight) / 2, m.buttonWidth,
                         m.buttonHeight);
      buttons_[i].button->size_allocate(at);
      x += m.buttonWidth + kStepperSpacing;
      // The quantity sits between minus and plus.
      if (i == 0) x += m.width(m.quantity) + kStepperSpacing;
    }
  }

  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const Metrics& m = metrics();
    const int width = get_allocated_width();
    const int left = kMargin;
    const int right = width - kMargin;
    Gdk::RGBA color = get_style_context()->get_color(get_state_flags());
    // Draws a layout centred in a band of `height`; one taller than the band starts at its top.
    // Whole pixel positions keep the text sharp. The layout must not be null, so optional ones are
    // tested before the call.
    auto text = [&](const Glib::RefPtr<Pango::Layout>& layout, double x, int top, int height,
                    double alpha = 1.0) {
      Pango::Rectangle ink, logical;
      layout->get_pixel_extents(ink, logical);
      cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(),
                          color.get_alpha() * alpha);
      cr->move_to(std::floor(x - logical.get_x()),
                  std::floor(top + std::max((height - logical.get_height()) * 0.5, 0.0)));
      layout->show_in_cairo_context(cr);
    };
    auto icon = [&](const Cairo::RefPtr<Cairo::Surface>& surface, double x, double y) {
      if (!surface) return;
      cr->set_source(surface, x, y);
      cr->paint();
    };

    // The name, its notes mark, and in the stacked layout the line total.
    int top = kMargin / 2;
    const int first = m.firstHeight();
    // The first line is filled from the right and the name gets what is left. In a narrow row 300
    // wide with a total of 60, the name's end moves from 292 to 226, then to 204 for the notes
    // mark, which is drawn at 210.
    int nameEnd = right;
    if (narrow_) {
      nameEnd -= m.width(m.total) + kTextSpacing;
      text(m.total, right - m.width(m.total), top, first);
    }
    if (m.notes) {
      nameEnd -= kIconSize + kTextSpacing;
      icon(icons_.notes, nameEnd + kTextSpacing, top + (first - kIconSize) / 2);
    }
    // Pango takes a negative width as no limit, which would let the name run over its neighbours,
    // so it is held at 0.
    m.name->set_width(std::max(nameEnd - left, 0) * PANGO_SCALE);
    text(m.name, left, top, first);
    top += first + kLineSpacing;

    if (m.modifiers) {
      m.modifiers->set_width(std::max(right - left, 0) * PANGO_SCALE);
      text(m.modifiers, left, top, m.lineHeight, kDimmed);
      top += m.lineHeight + kLineSpacing;
    }
    // The unit price and the discount mark.
    if (m.priceLine()) {
      if (narrow_) {
        // In the stacked layout this text already holds the unit price as well as the mark, see
        // measure(). The line exists there only with a discount, so `mark` is set.
        text(m.mark, left, top, m.lineHeight);
      } else {
        text(m.unit, left, top, m.lineHeight);
        if (m.mark) text(m.mark, left + m.width(m.unit) + kTextSpacing, top, m.lineHeight);
      }
      top += m.lineHeight + kLineSpacing;
    }

    // The stepper's quantity and icons, and the figure at its end.
    const int stepper = m.stepperHeight();
    text(m.quantity, left + m.buttonWidth + kStepperSpacing, top, stepper);
    const auto& end = narrow_ ? m.unit : m.total;
    text(end, right - m.width(end), top, stepper);
    // Paints the child buttons. The icons follow, since a button's background would otherwise
    // cover them.
    Gtk::Fixed::on_draw(cr);
    for (const auto& [button, surface] : buttons_) {
      const Gtk::Allocation at = button->get_allocation();
      const Gtk::Allocation self = get_allocation();
      // Allocations share the parent's coordinates but drawing starts at this widget's corner, so
      // its own origin is taken off.
      icon(surface, at.get_x() - self.get_x() + (at.get_width() - kIconSize) / 2,
           at.get_y() - self.get_y() + (at.get_height() - kIconSize) / 2);
    }
    return false;
  }

  void on_style_updated() override {
    Gtk::Fixed::on_style_updated();
    metrics_.reset();  // the font may have changed
  }

  // The notes, over their mark.
  bool notesTooltip(int x, int y, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
    const Metrics& m = metrics();
    if (!m.notes) return false;
    // Must give the place where on_draw puts the mark: 300 - 8 - 16 - 66 = 210 in the example
    // there.
    const int iconX = get_allocated_width() - kMargin - kIconSize -
                      (narrow_ ? m.width(m.total) + kTextSpacing : 0);
    if (x < iconX || x >= iconX + kIconSize || y < kMargin / 2 ||
        y >= kMargin / 2 + m.firstHeight()) {
      return false;
    }
    tooltip->set_text(texts_.notes);
    return true;
  }

 private:
  static constexpr int kMargin = 8;  // left and right; half of it above and below
  static constexpr int kLineSpacing = 2;
  static constexpr int kTextSpacing = 6;
  static constexpr int kStepperSpacing = 4;
  static constexpr int kIconSize = 16;
  static constexpr double kDimmed = 0.55;  // as a dimmed label

  struct Button {
    Gtk::Button* button;
    Cairo::RefPtr<Cairo::Surface> icon;
  };

  // The row's texts set in its font, and the sizes they give the rows.
  struct Metrics {
    // `modifiers` and `mark` stay null when there is nothing to show; width() counts a null layout
    // as 0.
    Glib::RefPtr<Pango::Layout> name, modifiers, unit, mark, quantity, total;
    bool notes = false;
    bool narrow = false;
    int lineHeight = 0;
    int buttonWidth = 0;
    int buttonHeight = 0;
    int stepperWidth = 0;

    static int width(const Glib::RefPtr<Pango::Layout>& layout) {
      if (!layout) return 0;
      Pango::Rectangle ink, logical;
      layout->get_pixel_extents(ink, logical);
      return logical.get_width();
    }
    int notesWidth() const { return notes ? kTextSpacing + kIconSize : 0; }
    int firstHeight() const { return std::max(lineHeight, notes ? kIconSize : 0); }
    // A wide row always shows its unit price here. A narrow one has it beside the stepper and
    // needs this line just for a discount.
    bool priceLine() const { return !narrow || mark; }
    int stepperHeight() const { return std::max(buttonHeight, lineHeight); }
  };

  // Measured on first use and kept until the style changes. The texts are fixed for the life of
  // the widget, so nothing else has to reset it.
  const Metrics& metrics() const {
    if (!metrics_) metrics_ = measure();
    return *metrics_;
  }

  Metrics measure() const {
    auto* self = const_cast<Body*>(this);
    Metrics m;
    m.narrow = narrow_;
    m.notes = !texts_.notes.empty();
    auto layout = [self](const std::string& text, bool ellipsize) {
      Glib::RefPtr<Pango::Layout> layout = self->create_pango_layout(text);
      if (ellipsize) layout->set_ellipsize(Pango::ELLIPSIZE_END);
      return layout;
    };
    m.name = layout(texts_.name, true);
    if (!texts_.modifiers.empty()) m.modifiers = layout(texts_.modifiers, true);
    m.unit = layout(texts_.unit, false);
    if (!texts_.mark.empty()) {
      m.mark = layout(narrow_ ? texts_.unit + "  " + texts_.mark : texts_.mark, false);
    }
    m.quantity = layout(texts_.quantity, false);
    m.total = layout(texts_.total, false);
    Pango::Rectangle ink, logical;
    m.quantity->get_pixel_extents(ink, logical);
    // The quantity stands for all the texts: they share one font, and its layout is always
    // present.
    m.lineHeight = logical.get_height();
    for (const Button& b : buttons_) {
      int minimum = 0, natural = 0;
      b.button->get_preferred_width(minimum, natural);
      // Buttons share the largest natural size, so the stepper's cells are equal whatever each
      // asks for.
      m.buttonWidth = std::max(m.buttonWidth, natural);
      b.button->get_preferred_height(minimum, natural);
      m.buttonHeight = std::max(m.buttonHeight, natural);
    }
    const int count = static_cast<int>(buttons_.size());
    // Two buttons with the quantity between them leave two gaps, as many as there are buttons: 2 ×
    // 32 + 10 + 2 × 4 = 82.
    m.stepperWidth = count * m.buttonWidth + Metrics::width(m.quantity) + count * kStepperSpacing;
    return m;
  }

  Texts texts_;
  bool narrow_;
  const CartRowIcons& icons_;
  std::vector<Button> buttons_;
  mutable std::optional<Metrics> metrics_;
};

namespace {

// The button gets no image or label child, as Body paints its icon. It is managed, so the
// container it is put in owns it.
Gtk::Button& iconButton(const Glib::ustring& name, const Glib::ustring& label) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  nameWidget(*button, name, label);
  // Sized as a button showing only an icon: GTK gives such a button this class itself.
  button->get_style_context()->add_class("icon");
  button->get_style_context()->add_class("image-button");
  return *button;
}

}  // namespace

CartItemRow::CartItemRow(const CartItem& item, int index, bool narrow, const CartRowIcons& icons,
                         CartRowActions actions)
    : item_(item), index_(index), narrow_(narrow), actions_(std::move(actions)), icons_(icons) {
  set_name(fmt::format("cart-row-{}", index));
  // Only for the long press and the swipe: the drawn part and the buttons paint the row.
  set_visible_window(false);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK |
             Gdk::TOUCH_MASK);
  const auto mark = discountMark(item);
  body_ = Gtk::make_managed<Body>(
      Body::Texts{item.product().name, item.notes().value_or(""), modifierText(item),
                  Formatters::currency(item.unitPrice()), mark ? "-" + *mark : std::string(),
                  std::to_string(item.quantity()), Formatters::currency(item.lineTotal())},
      narrow, icons);
  auto& minus = iconButton(fmt::format("cart-row-minus-{}", index), "Less");
  // The callbacks are called without a test, and an empty std::function throws, so the owner must
  // set increment, decrement and remove.
  minus.signal_clicked().connect([this] { actions_.onDecrement(); });
  auto& plus = iconButton(fmt::format("cart-row-plus-{}", index), "More");
  plus.signal_clicked().connect([this] { actions_.onIncrement(); });
  body_->addButton(minus, icons.minus);
  body_->addButton(plus, icons.plus);
  if (auto accessible = body_->get_accessible()) {
    const Body::Texts& texts = body_->texts();
    accessible->set_name(texts.name);
    accessible->set_description(fmt::format("{} × {} {}, {}", texts.quantity, texts.unit,
                                            texts.mark, texts.total));
  }
  add(*body_);
  // The swipe's band is painted beneath the line as it slides away.
  signal_draw().connect(sigc::mem_fun(*this, &CartItemRow::drawBand), false);

  longPress_ = Gtk::GestureLongPress::create(*this);
  longPress_->signal_pressed().connect([this](double, double) { openEditor(); });
  swipe_ = Gtk::GestureDrag::create(*this);
  swipe_->signal_drag_update().connect([this](double dx, double) { follow(dx); });
  swipe_->signal_drag_end().connect([this](double dx, double) { letGo(dx); });
  show_all_children();
}

void CartItemRow::on_size_allocate(Gtk::Allocation& allocation) {
  // The base class records the row's own place and puts the line at rest; the line is then
  // allocated again, shifted. Because the row itself stays put, its width remains a steady measure
  // for the swipe.
  Gtk::EventBox::on_size_allocate(allocation);
  // The line slides left with the finger; the row keeps its place.
  Gtk::Allocation moved = allocation;
  moved.set_x(allocation.get_x() + static_cast<int>(std::lround(offset_)));
  body_->size_allocate(moved);
}

// Runs ahead of the default draw handler, and returning false lets that handler paint the line on
// top. At a width of 300 and an offset of -60 the band covers 240 to 300.
bool CartItemRow::drawBand(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (offset_ >= 0) return false;
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  const double bandLeft = std::max(0.0, width + offset_);
  cr->save();
  cr->rectangle(bandLeft, 0, width - bandLeft, height);
  cr->set_source_rgb(0xEF / 255.0, 0x44 / 255.0, 0x44 / 255.0);
  cr->fill();
  if (icons_.remove) {
    // The delete mark at the band's right end.
    cr->set_source(icons_.remove, width - kBandIconInset - kBandIcon,
                   (height - kBandIcon) / 2.0);
    // Clipping to the band uncovers the mark gradually: at an offset of -20 the band starts at
    // 280, so just the last 4 pixels of a mark spanning 268 to 284 show.
    cr->rectangle(bandLeft, 0, width - bandLeft, height);
    cr->clip();
    cr->paint();
  }
  cr->restore();
  return false;
}

void CartItemRow::follow(double dx) {
  if (settling_) return;
  // Only from the trailing edge towards the leading one; a finger that wanders back closes it.
  offset_ = std::min(0.0, dx);
  // Claimed only once the line really moves left, so a still press can become a long press and a
  // tap can reach a button. From then on GTK denies the touch to competing gestures.
  if (offset_ < 0) swipe_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
  // The offset takes effect in on_size_allocate, so a new allocation is needed although the
  // requested size is the same.
  queue_resize_no_redraw();
  queue_draw();
}

void CartItemRow::letGo(double dx) {
  if (settling_) return;
  // At least 1, because a width of 0 would make the threshold 0 and a release without movement
  // would count as a removal.
  const double width = std::max(1, get_allocated_width());
  // A swipe across 40 % of the row (at most 160 px) completes; a shorter one slides back.
  const bool removes = -dx >= std::min(width * 0.4, 160.0);
  settleTo(removes ? -width : 0.0, removes);
}

// Callers check `settling_` first, so one animation runs at a time and `settleTick_` names the
// running one.
void CartItemRow::settleTo(double target, bool removes) {
  settling_ = true;
  const double from = offset_;
  const gint64 start = g_get_monotonic_time();
  settleTick_ = add_tick_callback([this, from, target, start, removes](
                                      const Glib::RefPtr<Gdk::FrameClock>& clock) {
    // Both clocks count microseconds: 100 ms after the start this is 0.5.
    const double done =
        std::min(1.0, (clock->get_frame_time() - start) / 1000.0 / kSettleMs);
    // Eases out: halfway in time is three quarters of the distance, so from -60 to -300 the line
    // is then at -240.
    offset_ = from + (target - from) * (1 - (1 - done) * (1 - done));
    queue_resize_no_redraw();
    queue_draw();
    if (done < 1.0) return true;
    // Returning false ends the callback, so its id is cleared first. With all state settled before
    // onRemove, a slideBack() made from inside it can start a new animation whose id is not
    // overwritten.
    settleTick_ = 0;
    settling_ = false;
    offset_ = target;
    // Last: the cart may drop this row at once.
    if (removes) actions_.onRemove();
    return false;
  });
}

void CartItemRow::slideBack() {
  // The panel calls this on all its rows, so those at rest ignore it, as does one still sliding.
  if (settling_ || offset_ >= 0) return;
  settleTo(0.0, false);
}

// The tick callback captures `this`, so one still running must be removed before the members go.
CartItemRow::~CartItemRow() {
  // A row freed with its page while it slides is gone from GTK already, which dropped its tick.
  if (settleTick_ != 0 && gobj() != nullptr) remove_tick_callback(settleTick_);
}

const std::string& CartItemRow::quantityText() const { return body_->texts().quantity; }

const std::string& CartItemRow::totalText() const { return body_->texts().total; }

}  // namespace morvane
