// The frame of a bottom sheet: a drag handle, the header, then the content, on the surface colour
// with rounded top corners. The sheet is only as tall as its content needs (or, asked to, exactly
// its share) and never taller than the screen's height times `maxHeightFactor`; inside that, the
// content scrolls or shrinks as it itself provides. A sheet given a room (picker_room.h) rises
// from the foot to the free band nearest it, and keeps to that band's height when it shrinks.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_SHEET_SHELL_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_SHEET_SHELL_H_

#include <gtkmm.h>

#include <functional>
#include <optional>

#include "app/ui/widgets/common/picker_room.h"

namespace morvane {

// How tall a sheet is: as its content needs (up to its share of the screen), or its whole share
// whatever its content, for sheets whose size should not jump with what they hold.
enum class SheetHeight { content, share };

class SheetShell : public Gtk::Box {
 public:
  // `header` and `child` become the sheet's (pass managed widgets).
  SheetShell(Gtk::Widget& header, Gtk::Widget& child, double maxHeightFactor,
             SheetHeight height = SheetHeight::content);
  ~SheetShell() override { areaResized_.disconnect(); }

  double maxHeightFactor() const { return maxHeightFactor_; }
  // The height limit now: the factor times the height of the screen area the sheet is shown in
  // (its overlay host, else its window); no limit while it is not in one.
  int maxHeight() const;
  // Keeps the sheet clear of what `room` names, from now on and whenever the screen area is laid
  // out again.
  void keepClear(PickerRoom room);

 protected:
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;

 private:
  const Gtk::Widget* screenArea() const;
  void clamp(int& minimum, int& natural) const;
  // Finds the sheet's band in its room: its distance from the foot and its height limit.
  void placeInRoom();

  double maxHeightFactor_;
  SheetHeight height_;
  Gtk::Box handle_;
  mutable int lastLimit_ = -1;
  std::optional<PickerRoom> room_;
  // The height of the sheet's band in its room, when it is lower than the share.
  std::optional<int> bandHeight_;
  sigc::connection areaResized_;
};

// A sheet's title row: an icon, the title and, at the end, a close button named `closeName` that
// closes the modal holding `sheet` with no result. Callers may pack more buttons at its end.
Gtk::Box* sheetTitleRow(Gtk::Widget& sheet, const char* iconName, const Glib::ustring& title,
                        const char* closeName);

// A sheet's title row that ends with a figure instead (a total, the bill), in a label named
// `figureName`.
Gtk::Box* sheetFigureRow(const char* iconName, const Glib::ustring& title, const char* figureName,
                         const Glib::ustring& figure);

// A sheet's closing row, two equal buttons: "Cancel" (named `cancelName`), which closes the modal
// holding `sheet` with no result, and `confirm`, filled, named `confirmName` with the accessible
// name `confirmText`, which runs `onConfirm`.
Gtk::Box* sheetActionRow(Gtk::Widget& sheet, const char* cancelName, Gtk::Button& confirm,
                         const char* confirmName, const char* confirmText,
                         std::function<void()> onConfirm);

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_SHEET_SHELL_H_
