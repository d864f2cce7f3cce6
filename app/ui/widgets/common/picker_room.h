// Where a picker goes: a sheet, menu or dialog of choices that a press opened (the tier list of a
// new member, the staff to assign, a day). One rule for all of them:
//  - none of its rows lies in the box of the press that opened it, the opening widget's box grown
//    by the press rule's same spot (press_settle.h): a pick made there within the settle time is
//    judged the second tap of a double tap on the opener and held back, the picker stays open, and
//    the next press lands on whatever row it shows there;
//  - it lies over no commit button of the form beneath it (REGISTER under the tier list): the
//    press meant for that button, while the picker is still open, would pick a row instead.
// Method: the boxes to keep clear become rows of the screen area that the picker may not take
// (where they meet the picker's width); the picker goes to the free band nearest the place it
// would take (the foot for a sheet, the middle for a dialog) that holds it whole. A picker named
// by its form (PickerRoom with an opener) takes the tallest band when none holds it, and its list
// scrolls there; any other sheet stays where it was rather than be cut.
#ifndef MORVANE_APP_UI_WIDGETS_COMMON_PICKER_ROOM_H_
#define MORVANE_APP_UI_WIDGETS_COMMON_PICKER_ROOM_H_

#include <gtkmm.h>

#include <memory>
#include <vector>

namespace morvane {

// Rows [top, bottom) of a screen area.
struct RowSpan {
  int top = 0;
  int bottom = 0;
  int height() const { return bottom - top; }
  bool operator==(const RowSpan&) const = default;
};

// Where a picker `wanted` rows tall, which would lie at `preferredTop`, goes within rows
// [0, height) kept clear of `blocked`: the nearest place in a free band that holds it; else, when
// `mayShrink`, the tallest free band; else where it would lie. The same serves columns.
RowSpan pickerBand(int height, int wanted, int preferredTop, std::vector<RowSpan> blocked,
                   bool mayShrink);
// Whether `band` lies clear of every one of `blocked`.
bool bandClear(const RowSpan& band, const std::vector<RowSpan>& blocked);

class PickerRoom {
 public:
  // Opened by the press being handled now (a sheet shown from a click): its widget is the opener.
  // Without one (a picker opened from the keyboard or by the program) nothing is kept clear.
  PickerRoom();
  // Opened by `opener`, in a form whose commit button is `commit` (may be null).
  PickerRoom(Gtk::Widget& opener, Gtk::Widget* commit);
  // Keeps nothing clear: a dialog that comes in one place whichever press opened it (the same
  // form opened line after line), so that its buttons are where a practised press goes.
  static PickerRoom fixed();

  // The boxes of `area` the picker may not meet: the opener's grown by the same spot, the commit
  // button's.
  std::vector<Gdk::Rectangle> boxes(Gtk::Widget& area) const;
  // The rows of `area` the picker may not take, when it spans columns [left, right) of it.
  std::vector<RowSpan> blocked(Gtk::Widget& area, int left, int right) const;
  // Whether the picker's form named it: it may shrink to a band and scroll there.
  bool named() const { return named_; }

  // Lays a dialog (a centred modal content) of `area` in the room: moved up or down off the
  // blocked rows when it would lie on them, else aside when it is too tall for that, else where
  // the least of it lies on them.
  void placeDialog(Gtk::Widget& dialog, Gtk::Widget& area) const;

  struct Watched;

 private:
  std::shared_ptr<Watched> opener_;
  std::shared_ptr<Watched> commit_;
  bool named_ = false;
};

// The widget the press being handled now reached (the button, row or box taking it), or null when
// no pointer or touch press is being handled.
Gtk::Widget* pressedWidget();

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_COMMON_PICKER_ROOM_H_
