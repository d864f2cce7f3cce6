#include "app/ui/widgets/common/date_picker.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/ui/widgets/common/alive_guard.h"
#include "app/ui/widgets/common/container_children.h"
#include "app/ui/widgets/common/dialogs.h"
#include "app/ui/widgets/common/steady_size.h"
#include "app/ui/widgets/common/style_class.h"
#include "app/ui/widgets/common/widget_names.h"
#include "app/utils/number_text.h"
#include "app/utils/text.h"

namespace morvane {
namespace {

namespace chr = std::chrono;

chr::year_month_day ymd(const CalendarDay& d) {
  return chr::year{d.year} / chr::month{static_cast<unsigned>(d.month)} /
         chr::day{static_cast<unsigned>(d.day)};
}

CalendarDay fromYmd(const chr::year_month_day& d) {
  return {static_cast<int>(d.year()), static_cast<int>(static_cast<unsigned>(d.month())),
          static_cast<int>(static_cast<unsigned>(d.day()))};
}

constexpr const char* kMonthNames[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};

CalendarDay firstOfMonth(CalendarDay d) { return {d.year, d.month, 1}; }

CalendarDay plusMonths(CalendarDay month, int months) {
  const chr::year_month ym =
      chr::year{month.year} / chr::month{static_cast<unsigned>(month.month)} + chr::months{months};
  return {static_cast<int>(ym.year()), static_cast<int>(static_cast<unsigned>(ym.month())), 1};
}

Task<std::optional<CalendarDay>> dayWhenClosed(Task<std::optional<std::string>> shown,
                                               std::shared_ptr<CalendarDay> chosen) {
  const std::optional<std::string> result = co_await std::move(shown);
  if (result != "ok") co_return std::nullopt;
  co_return *chosen;
}

Task<std::optional<ClockTime>> timeWhenClosed(Task<std::optional<std::string>> shown,
                                              std::shared_ptr<ClockTime> chosen) {
  const std::optional<std::string> result = co_await std::move(shown);
  if (result != "ok") co_return std::nullopt;
  co_return *chosen;
}

std::vector<DialogAction> pickerActions() {
  return {{"cancel", "Cancel", DialogActionStyle::text}, {"ok", "OK", DialogActionStyle::filled}};
}

// The widget named `name` inside `root`, or null.
Gtk::Widget* namedInside(Gtk::Widget& root, const Glib::ustring& name) {
  if (root.get_name() == name) return &root;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (Gtk::Widget* found = namedInside(*child, name)) return found;
    }
  }
  return nullptr;
}

// What a clock box's text reads as, through the one reader of typed numbers: nothing typed (the
// box keeps the time it holds), a figure of the clock, or a refusal (letters, a sign, a fraction,
// a figure past the clock).
struct ClockTyped {
  bool refused = false;
  std::optional<int> figure;  // none while the box is empty or refused
};

ClockTyped readClockBox(const std::string& text, int upper) {
  const TypedField typed = readTypedField(text);
  if (typed.state == TypedField::State::empty) return {};
  const std::optional<std::int64_t> whole = typed.wholeOrDefault(0);
  if (!whole || *whole < 0 || *whole > upper) return {true, std::nullopt};
  return {false, static_cast<int>(*whole)};
}

// A clock box that does not read as a time is refused where it is typed, with its reason, and
// the dialog's OK waits until the boxes read a time again: OK never takes another time than the
// one typed. The box keeps what was typed, also when it is left, until staff change it.
class ClockRefusal {
 public:
  explicit ClockRefusal(Gtk::Label& reason) : reason_(reason), shown_(reason) {}
  void typed(int box, const char* unit, int upper, const std::string& text, ClockTyped typed) {
    // A box losing the focus as the dialog is taken down may outlive the line.
    if (!shown_.alive()) return;
    reasons_[box] = typed.refused ? fmt::format("{} is not {}: type {:02d} to {:02d}.",
                                                trimmedText(text), unit, 0, upper)
                                  : std::string();
    // The box typed into last says why; the other's reason comes back once this one reads.
    reason_.set_text(!reasons_[box].empty() ? reasons_[box] : reasons_[1 - box]);
    okSensitive();
  }

 private:
  void okSensitive() {
    Gtk::Widget* dialog = reason_.get_parent();
    while (dialog != nullptr && dialog->get_name() != "dialog") dialog = dialog->get_parent();
    Gtk::Widget* ok = dialog ? namedInside(*dialog, "dialog-action-ok") : nullptr;
    if (ok != nullptr) ok->set_sensitive(reasons_[0].empty() && reasons_[1].empty());
  }

  Gtk::Label& reason_;
  AliveGuard shown_;
  std::string reasons_[2];
};

// An hour or minute box with its "+" and "−". It keeps every key typed (a letter is never dropped
// to join the digits around it) and reads its text as staff type. The box is drawn wider than the
// part of it the entry takes taps on: the rest of it takes them too, so the digits typed next land
// in the box tapped and not in the one that had the focus.
Gtk::Widget* clockSpin(const char* name, const char* accessible, int upper, int value,
                       std::function<void(int)> changed,
                       std::function<void(const std::string&, ClockTyped)> typedText) {
  auto* spin =
      Gtk::make_managed<Gtk::SpinButton>(Gtk::Adjustment::create(value, 0, upper, 1, 5), 1, 0);
  nameWidget(*spin, name, accessible);
  spin->set_wrap(true);
  // A text that is not a figure of the clock is not taken: the box keeps the time it held.
  spin->set_update_policy(Gtk::UPDATE_IF_VALID);
  // While the box writes its own figures, and whether the text is the box's figure (not typed).
  auto writing = std::make_shared<bool>(false);
  auto own = std::make_shared<bool>(true);
  auto written = std::make_shared<int>(value);
  // After the class handler: the signal keeps the last handler's answer, and the default one
  // would read "9.5" as a time.
  spin->signal_input().connect(
      [spin, upper](double* newValue) {
        const ClockTyped typed = readClockBox(spin->get_text(), upper);
        if (!typed.figure) return static_cast<int>(GTK_INPUT_ERROR);
        *newValue = *typed.figure;
        return 1;
      },
      true);
  // Two digits, as a clock shows them. Shown again on leaving the box, a refused text stays as
  // typed; a step of "+" or "−" (a new time) replaces it.
  spin->signal_output().connect(
      [spin, upper, writing, own, written] {
        const int shown = spin->get_value_as_int();
        if (!*own && shown == *written && readClockBox(spin->get_text(), upper).refused) {
          return true;
        }
        *written = shown;
        *writing = true;
        spin->set_text(fmt::format("{:02d}", shown));
        *writing = false;
        *own = true;
        return true;
      },
      false);
  spin->signal_value_changed().connect([spin, changed] { changed(spin->get_value_as_int()); });
  // What is typed counts as soon as it reads as a time, so OK takes the time shown; anything else
  // is refused with its reason.
  spin->signal_changed().connect([spin, upper, changed, typedText] {
    const std::string text = spin->get_text();
    const ClockTyped typed = readClockBox(text, upper);
    typedText(text, typed);
    if (typed.figure) changed(*typed.figure);
  });
  // A digit typed into the box's own figures starts it over, as a clock's figures are typed:
  // wherever the cursor stands, and also when the window lost the display's focus since the tap,
  // as leaving the box writes its figures again and drops what was selected. Into what staff typed
  // it goes where the cursor is, as into any field.
  spin->signal_insert_text().connect(
      [spin, writing, own](const Glib::ustring&, int* position) {
        if (*writing) return;
        int start = 0, end = 0;
        const bool startOver =
            *own && spin->get_text_length() > 0 && !spin->get_selection_bounds(start, end);
        *own = false;
        if (!startOver) return;
        spin->delete_text(0, -1);
        *position = 0;
      },
      false);
  spin->signal_delete_text().connect(
      [writing, own](int, int) {
        if (!*writing) *own = false;
      },
      false);
  // The box just tapped shows its figures selected, so it reads as the one the digits go to. On
  // taking the focus rather than on the window's focus reaching it, which a window that is not the
  // display's active one never sees.
  spin->signal_grab_focus().connect(
      [spin] {
        Glib::signal_idle().connect_once(
            sigc::bind(sigc::mem_fun(*spin, &Gtk::SpinButton::select_region), 0, -1));
      },
      true);
  auto* box = Gtk::make_managed<Gtk::EventBox>();
  box->set_visible_window(false);
  box->add(*spin);
  box->signal_button_press_event().connect([spin](GdkEventButton* event) {
    if (event->button != GDK_BUTTON_PRIMARY) return false;
    spin->grab_focus();
    return true;
  });
  return box;
}

}  // namespace

CalendarDay CalendarDay::of(const DateTime& moment) {
  const DateTime::Fields f = moment.toLocal().fields();
  return {f.year, f.month, f.day};
}

CalendarDay CalendarDay::plusDays(int days) const {
  return fromYmd(chr::year_month_day{chr::sys_days{ymd(*this)} + chr::days{days}});
}

DateTime CalendarDay::localMidnight() const { return DateTime::local(year, month, day); }

std::string CalendarDay::iso() const {
  return fmt::format("{:04d}-{:02d}-{:02d}", year, month, day);
}

std::string CalendarDay::dayMonthYear() const { return fmt::format("{}/{}/{}", day, month, year); }

DatePicker::DatePicker(CalendarDay first, CalendarDay last, CalendarDay initial,
                       std::shared_ptr<CalendarDay> chosen)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      first_(first),
      last_(last),
      chosen_(std::move(chosen)) {
  set_name("date-picker");
  *chosen_ = initial < first_ || last_ < initial ? first_ : initial;
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  nameWidget(prev_, "date-prev", "Previous month");
  prev_.set_image_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  prev_.get_style_context()->add_class("icon");
  prev_.signal_clicked().connect([this] { showMonth(plusMonths(month_, -1)); });
  // Months are paged by tapping an arrow again and again.
  nameWidget(next_, "date-next", "Next month");
  next_.set_image_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
  next_.get_style_context()->add_class("icon");
  next_.signal_clicked().connect([this] { showMonth(plusMonths(month_, 1)); });
  title_.set_name("date-month");
  title_.get_style_context()->add_class("dialog-title");
  // The dialog is centred: a title that changed width with the month would move both arrows from
  // under a finger paging on.
  std::vector<Glib::ustring> titles;
  for (const int year : {first_.year, last_.year}) {
    for (const char* name : kMonthNames) titles.push_back(fmt::format("{} {}", name, year));
  }
  keepWidestOf(title_, std::move(titles));
  header->pack_start(prev_, Gtk::PACK_SHRINK);
  header->pack_start(title_, Gtk::PACK_EXPAND_WIDGET);
  header->pack_start(next_, Gtk::PACK_SHRINK);
  pack_start(*header, Gtk::PACK_SHRINK);
  days_.set_row_spacing(4);
  days_.set_column_spacing(4);
  days_.set_column_homogeneous(true);
  pack_start(days_, Gtk::PACK_SHRINK);
  show_all_children();
  showMonth(firstOfMonth(*chosen_));
}

void DatePicker::showMonth(CalendarDay month) {
  month_ = month;
  title_.set_text(fmt::format("{} {}", kMonthNames[month.month - 1], month.year));
  prev_.set_sensitive(firstOfMonth(first_) < month_);
  next_.set_sensitive(month_ < firstOfMonth(last_));
  removeChildrenLater(days_);
  buttons_.clear();
  rowHeight_ = Gtk::SizeGroup::create(Gtk::SIZE_GROUP_VERTICAL);
  constexpr const char* kWeekdays[] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
  for (int column = 0; column < 7; ++column) {
    auto* label = Gtk::make_managed<Gtk::Label>(kWeekdays[column]);
    label->get_style_context()->add_class("dialog-message");
    days_.attach(*label, column, 0);
  }
  const chr::year_month_day start = ymd(month_);
  const chr::weekday weekday{chr::sys_days{start}};
  const int offset = static_cast<int>(weekday.iso_encoding()) - 1;  // Monday first
  const auto length = static_cast<unsigned>(
      (chr::year{month_.year} / chr::month{static_cast<unsigned>(month_.month)} / chr::last).day());
  for (int d = 1; d <= static_cast<int>(length); ++d) {
    const CalendarDay day{month_.year, month_.month, d};
    auto* button = Gtk::make_managed<Gtk::Button>(std::to_string(d));
    nameWidget(*button, "date-day-" + day.iso(), day.dayMonthYear());
    button->get_style_context()->add_class("choice");
    // The chosen day is drawn semi-bold; every day keeps that width so the grid stays one width.
    keepBoldWidth(*button);
    button->set_sensitive(!(day < first_) && !(last_ < day));
    setStyleClass(*button, "selected", day == *chosen_);
    button->signal_clicked().connect([this, day] {
      *chosen_ = day;
      for (auto& [iso, b] : buttons_) setStyleClass(*b, "selected", iso == day.iso());
    });
    buttons_[day.iso()] = button;
    const int cell = offset + d - 1;
    days_.attach(*button, cell % 7, 1 + cell / 7);
    rowHeight_->add_widget(*button);
  }
  // Every month takes six weeks' room: a month of fewer rows would shrink the dialog and move its
  // arrows from under a finger paging on.
  const int rows = (offset + static_cast<int>(length) + 6) / 7;
  for (int row = rows; row < kWeekRows; ++row) {
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    rowHeight_->add_widget(*spacer);
    days_.attach(*spacer, 0, 1 + row);
  }
  days_.show_all();
}

Task<std::optional<CalendarDay>> pickDate(Gtk::Widget& anchor, const Glib::ustring& title,
                                          CalendarDay first, CalendarDay last, CalendarDay initial,
                                          PickerRoom room) {
  auto chosen = std::make_shared<CalendarDay>();
  auto* picker = Gtk::make_managed<DatePicker>(first, last, initial, chosen);
  return dayWhenClosed(
      showDialog(anchor, title, "", pickerActions(), picker, true, std::nullopt, std::move(room)),
      chosen);
}

Task<std::optional<DateTime>> pickDay(Gtk::Widget& anchor, Glib::ustring title, DateTime initial,
                                      DateTime first, DateTime last) {
  auto picking = pickDate(anchor, title, CalendarDay::of(first), CalendarDay::of(last),
                          CalendarDay::of(initial));
  const std::optional<CalendarDay> day = co_await std::move(picking);
  if (!day) co_return std::nullopt;
  co_return day->localMidnight();
}

Task<std::optional<ClockTime>> pickTime(Gtk::Widget& anchor, const Glib::ustring& title,
                                        ClockTime initial, PickerRoom room) {
  auto chosen = std::make_shared<ClockTime>(initial);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  auto* picker = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  picker->set_name("time-picker");
  picker->set_halign(Gtk::ALIGN_CENTER);
  // One line of a fixed width, kept while empty: nothing moves when a reason appears.
  auto* reason = Gtk::make_managed<Gtk::Label>();
  reason->set_name("time-refused");
  reason->get_style_context()->add_class("error-text");
  reason->set_width_chars(38);
  reason->set_max_width_chars(38);
  auto refusal = std::make_shared<ClockRefusal>(*reason);
  picker->pack_start(
      *clockSpin(
          "time-hour", "Hour", 23, initial.hour, [chosen](int hour) { chosen->hour = hour; },
          [refusal](const std::string& text, ClockTyped typed) {
            refusal->typed(0, "an hour", 23, text, typed);
          }),
      Gtk::PACK_SHRINK);
  auto* colon = Gtk::make_managed<Gtk::Label>(":");
  colon->get_style_context()->add_class("dialog-title");
  picker->pack_start(*colon, Gtk::PACK_SHRINK);
  picker->pack_start(
      *clockSpin(
          "time-minute", "Minute", 59, initial.minute,
          [chosen](int minute) { chosen->minute = minute; },
          [refusal](const std::string& text, ClockTyped typed) {
            refusal->typed(1, "a minute", 59, text, typed);
          }),
      Gtk::PACK_SHRINK);
  content->pack_start(*picker, Gtk::PACK_SHRINK);
  content->pack_start(*reason, Gtk::PACK_SHRINK);
  content->show_all_children();
  return timeWhenClosed(
      showDialog(anchor, title, "", pickerActions(), content, true, std::nullopt, std::move(room)),
      chosen);
}

}  // namespace morvane
