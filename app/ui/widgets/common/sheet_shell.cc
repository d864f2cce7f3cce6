/*
 * Frames a sheet at the foot of its screen area and limits its height. Both height requests of the
 * box pass through one clamp, which takes the limit from the area's height, the share factor and,
 * when a room was given, the free band found in it. Each new allocation of the area places the
 * sheet again and asks for a new layout if the limit has moved. The free functions at the end
 * build the usual title and button rows.
 */
#include "app/ui/widgets/common/sheet_shell.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "app/ui/widgets/common/overlay_host.h"
#include "app/ui/widgets/common/widget_names.h"

namespace morvane {

SheetShell::SheetShell(Gtk::Widget& header, Gtk::Widget& child, double maxHeightFactor,
                       SheetHeight height)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), maxHeightFactor_(maxHeightFactor), height_(height) {
  set_name("sheet-shell");
  get_style_context()->add_class("sheet");
  set_hexpand(true);
  set_valign(Gtk::ALIGN_END);

  handle_.get_style_context()->add_class("drag-handle");
  handle_.set_size_request(40, 4);
  handle_.set_halign(Gtk::ALIGN_CENTER);
  handle_.set_margin_top(12);
  handle_.set_margin_bottom(8);
  pack_start(handle_, Gtk::PACK_SHRINK);
  pack_start(header, Gtk::PACK_SHRINK);
  // Handle and header keep their own height; what is left over, as in a sheet of fixed share, goes
  // to the child.
  child.set_vexpand(true);
  pack_start(child, Gtk::PACK_EXPAND_WIDGET);
  // The header and the child show their own parts; the host shows the shell.
  for (Gtk::Widget* part : {static_cast<Gtk::Widget*>(&handle_), &header, &child}) part->show();
}

// Climbs to the nearest overlay host, else takes the window. GTK's get_toplevel gives the topmost
// ancestor even when it is no window, and the widget itself when it has no parent, so both cases
// are ruled out and yield null.
const Gtk::Widget* SheetShell::screenArea() const {
  for (auto* w = get_parent(); w != nullptr; w = w->get_parent()) {
    if (dynamic_cast<const OverlayHost*>(w) != nullptr) return w;
  }
  const Gtk::Widget* top = get_toplevel();
  return top != nullptr && top != this && top->get_is_toplevel() ? top : nullptr;
}

int SheetShell::maxHeight() const {
  const Gtk::Widget* area = screenArea();
  if (area == nullptr || area->get_allocated_height() <= 1) return INT_MAX;  // not laid out yet
  const int share = static_cast<int>(area->get_allocated_height() * maxHeightFactor_);
  // In an area 800 high with a factor of 0.75 the limit is 600, or 450 when the band is only 450
  // high.
  return bandHeight_ ? std::min(share, *bandHeight_) : share;
}

void SheetShell::keepClear(PickerRoom room) {
  room_ = std::move(room);
  placeInRoom();
}

// Works out how far to lift the sheet and how far to cut it. Without a room or a laid out area
// nothing changes.
void SheetShell::placeInRoom() {
  auto* area = const_cast<Gtk::Widget*>(screenArea());
  if (!room_ || area == nullptr || area->get_allocated_height() <= 1) return;
  const int width = area->get_allocated_width();
  const int height = area->get_allocated_height();
  // The height the sheet takes at the foot, as its share and content give it.
  const int share = static_cast<int>(height * maxHeightFactor_);
  int minimum = 0, natural = 0;
  // The box is measured directly, not through the override: the override's clamp applies the
  // previous band, and a sheet once cut could then not grow back when the room frees up.
  Gtk::Box::get_preferred_height_for_width_vfunc(width, minimum, natural);
  const int wanted = height_ == SheetHeight::share ? share : std::min(natural, share);
  const RowSpan band =
      pickerBand(height, wanted, height - wanted, room_->blocked(*area, 0, width), room_->named());
  // For an area 800 high and content of 500 under a share of 600, 500 is wanted. A band 400 high
  // that ends at 700 gives a limit of 400 and a lift of 100; a band of 500 or more sets no limit.
  const std::optional<int> limit =
      band.height() < wanted ? std::optional<int>(band.height()) : std::nullopt;
  const int lift = height - band.bottom;
  // This runs inside the area's own allocation, so an unchanged result must not queue another
  // resize, or layout would never settle.
  if (limit == bandHeight_ && lift == get_margin_bottom()) return;
  bandHeight_ = limit;
  set_margin_bottom(lift);
  if (lift > 0) {
    get_style_context()->add_class("risen");
  } else {
    get_style_context()->remove_class("risen");
  }
  queue_resize();
}

void SheetShell::on_hierarchy_changed(Gtk::Widget* previousToplevel) {
  Gtk::Box::on_hierarchy_changed(previousToplevel);
  // The limit follows the screen area's height, which is known only once it is laid out and
  // changes with the window.
  areaResized_.disconnect();
  // The previous area's handler is dropped first, as the sheet may have moved to another host or
  // left the screen.
  auto* area = const_cast<Gtk::Widget*>(screenArea());
  if (area == nullptr) return;
  areaResized_ = area->signal_size_allocate().connect([this](Gtk::Allocation&) {
    placeInRoom();
    // Compared with the limit used at the last measuring, so a resize is queued only when that one
    // is out of date.
    if (maxHeight() != lastLimit_) queue_resize();
  });
}

// Records the limit used, then cuts both heights to it. With a limit of 600 and a natural height
// of 300, a content sheet asks for 300 and a share sheet for 600. Before layout the limit is
// INT_MAX, which a share sheet must not take as its height, so it asks for its natural one.
void SheetShell::clamp(int& minimum, int& natural) const {
  const int limit = maxHeight();
  lastLimit_ = limit;
  minimum = std::min(minimum, limit);
  natural = height_ == SheetHeight::share && limit != INT_MAX ? limit : std::min(natural, limit);
}

void SheetShell::get_preferred_height_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_height_vfunc(minimum, natural);
  clamp(minimum, natural);
}

void SheetShell::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  Gtk::Box::get_preferred_height_for_width_vfunc(width, minimum, natural);
  clamp(minimum, natural);
}

namespace {

// The start of a sheet's title row: the icon and the title.
Gtk::Box* iconAndTitle(const char* iconName, const Glib::ustring& title) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->pack_start(*Gtk::make_managed<Gtk::Image>(iconName, Gtk::ICON_SIZE_BUTTON),
                  Gtk::PACK_SHRINK);
  auto* heading = Gtk::make_managed<Gtk::Label>(title);
  heading->get_style_context()->add_class("title");
  row->pack_start(*heading, Gtk::PACK_SHRINK);
  return row;
}

}  // namespace

// The close handler holds a reference to the sheet, which must therefore live as long as the
// button can be clicked. Only the row's children are shown here; the row itself is shown by the
// shell when passed as its header.
Gtk::Box* sheetTitleRow(Gtk::Widget& sheet, const char* iconName, const Glib::ustring& title,
                        const char* closeName) {
  auto* row = iconAndTitle(iconName, title);
  auto* close = Gtk::make_managed<Gtk::Button>();
  nameWidget(*close, closeName, "Close");
  close->set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  close->signal_clicked().connect([&sheet] { closeModal(sheet, std::nullopt); });
  row->pack_end(*close, Gtk::PACK_SHRINK);
  for (Gtk::Widget* part : row->get_children()) part->show();
  return row;
}

Gtk::Box* sheetFigureRow(const char* iconName, const Glib::ustring& title, const char* figureName,
                         const Glib::ustring& figure) {
  auto* row = iconAndTitle(iconName, title);
  auto* figureLabel = Gtk::make_managed<Gtk::Label>(figure);
  figureLabel->set_name(figureName);
  row->pack_end(*figureLabel, Gtk::PACK_SHRINK);
  return row;
}

// The confirm button belongs to the caller and gets its name, style and handler here, so it should
// be passed once: a second call would connect a second handler. Confirming closes nothing by
// itself; that is left to onConfirm.
Gtk::Box* sheetActionRow(Gtk::Widget& sheet, const char* cancelName, Gtk::Button& confirm,
                         const char* confirmName, const char* confirmText,
                         std::function<void()> onConfirm) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_homogeneous(true);
  auto* cancel = Gtk::make_managed<Gtk::Button>("Cancel");
  nameWidget(*cancel, cancelName, "Cancel");
  cancel->get_style_context()->add_class("outlined");
  cancel->signal_clicked().connect([&sheet] { closeModal(sheet, std::nullopt); });
  nameWidget(confirm, confirmName, confirmText);
  confirm.get_style_context()->add_class("filled");
  confirm.signal_clicked().connect(std::move(onConfirm));
  row->pack_start(*cancel);
  row->pack_start(confirm);
  for (Gtk::Widget* part : row->get_children()) part->show();
  return row;
}

}  // namespace morvane
