/*
 * Draws a column of class cards inside a single widget and turns pointer and key input into a
 * chosen class. The constructor copies the texts of each record into a Card, measure() reads
 * fonts, colours and frame from the style context, and placeCards() gives each card its top and
 * height. Size requests, painting and hit tests call ensureMeasured() first, because those places
 * are zero until then. hovered_, pressed_ and focused_ are indexes into cards_, with -1 for none,
 * and a change to one repaints the cards it touches. Releasing on the pressed card and pressing
 * Enter or Space both end in choose(), which runs the callback.
 */
#include "app/ui/widgets/gym/timetable_day.h"

#include <algorithm>
#include <utility>

#include "app/ui/widgets/gym/gym_style.h"
#include "app/ui/widgets/gym/member_card.h"

namespace morvane {
namespace {

using nlohmann::json;

// The style classes of each line, as the labels of a card built of widgets would wear them.
constexpr const char* kLineClasses[] = {"gym-accent desk-info-value", "mono desk-small",
                                        "desk-muted desk-small", "mono desk-small gym-grey",
                                        "mono desk-small gym-amber"};

// Clamping find()'s npos to the length lets the last word end with the string; start then passes
// the end and the loop stops. Two spaces in a row give end == start and add nothing.
void addClasses(const Glib::RefPtr<Gtk::StyleContext>& style, const std::string& classes) {
  std::size_t start = 0;
  while (start < classes.size()) {
    const std::size_t end = std::min(classes.find(' ', start), classes.size());
    if (end > start) style->add_class(classes.substr(start, end - start));
    start = end + 1;
  }
}

// Without hover or press: those belong to one card, not to the whole day.
Gtk::StateFlags restingState(const Glib::RefPtr<Gtk::StyleContext>& style) {
  constexpr unsigned kOneCard =
      static_cast<unsigned>(Gtk::STATE_FLAG_PRELIGHT) | static_cast<unsigned>(Gtk::STATE_FLAG_ACTIVE);
  return static_cast<Gtk::StateFlags>(static_cast<unsigned>(style->get_state()) & ~kOneCard);
}

}  // namespace

TimetableDay::TimetableDay(GymRecords classes, std::function<void(const json&)> onTap)
    : onTap_(std::move(onTap)) {
  installGymStyle(*this);
  get_style_context()->add_class("gym-day");
  set_can_focus(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK |
             Gdk::LEAVE_NOTIFY_MASK | Gdk::KEY_PRESS_MASK);
  cards_.reserve(classes.size());
  for (json& schedule : classes) {
    const std::int64_t enrolled = gymCount(schedule, "enrolled_count", 0);
    const std::int64_t capacity = gymCount(schedule, "capacity", 20);
    // Braced initialisers are evaluated left to right, so the texts are read from schedule before
    // the last one moves it away. Full begins at equality: 20/20 is full, 19/20 is not.
    cards_.push_back({memberIdText(schedule), scheduleName(schedule),
                      gymText(schedule, "start_time"), gymText(schedule, "instructor_name"),
                      std::to_string(enrolled) + "/" + std::to_string(capacity),
                      enrolled >= capacity, std::move(schedule)});
  }
}

std::optional<Gdk::Rectangle> TimetableDay::cardArea(const std::string& id) const {
  ensureMeasured();
  for (const Card& card : cards_) {
    if (card.id == id) return Gdk::Rectangle(0, card.y, get_allocated_width(), card.height);
  }
  return std::nullopt;
}

// A card's bottom edge is not part of it. With cards at 0 to 60 and 66 to 126, y = 59 gives 0, y =
// 60 gives 1, and y = 126 gives 2, one past the end.
int TimetableDay::firstReaching(double y) const {
  // The cards run down in order, so their bottoms do too.
  auto below = std::upper_bound(cards_.begin(), cards_.end(), y, [](double at, const Card& card) {
    return at < card.y + card.height;
  });
  return static_cast<int>(below - cards_.begin());
}

int TimetableDay::cardAt(double x, double y) const {
  ensureMeasured();
  if (x < 0 || x >= get_allocated_width()) return -1;
  const int index = firstReaching(y);
  // firstReaching() also answers for a point in the gap above a card: with a top at 66, y = 63
  // finds that card but lies above it, so nothing is hit.
  if (index >= static_cast<int>(cards_.size()) || y < cards_[index].y) return -1;
  return index;
}

void TimetableDay::ensureMeasured() const {
  // Measuring sets what the size and the cards' places read from; it changes nothing they show.
  if (!measured_) const_cast<TimetableDay*>(this)->measure();
}

bool TimetableDay::measure() {
  measured_ = true;
  const int before = height_;
  auto style = get_style_context();
  for (int kind = 0; kind < kLineKinds; ++kind) {
    // The save and restore around each kind keep its classes off the widget's own context and off
    // the next kind, so font and colour must be read in between.
    style->context_save();
    addClasses(style, kLineClasses[kind]);
    const Gtk::StateFlags state = restingState(style);
    PangoFontDescription* font = nullptr;
    gtk_style_context_get(style->gobj(), static_cast<GtkStateFlags>(state),
                          GTK_STYLE_PROPERTY_FONT, &font, nullptr);
    LineLook& look = looks_[kind];
    look.colour = style->get_color(state);
    style->context_restore();
    look.layout = create_pango_layout("Ag");
    // gtk_style_context_get() returns a newly allocated description; passing false makes the
    // wrapper take it over without a copy and free it.
    look.layout->set_font_description(Pango::FontDescription(font, false));
    look.layout->set_ellipsize(Pango::ELLIPSIZE_END);
    int width = 0;
    look.layout->get_pixel_size(width, look.height);
  }
  style->context_save();
  style->add_class("gym-card");
  padding_ = style->get_padding(restingState(style));
  border_ = style->get_border(restingState(style));
  style->context_restore();
  placeCards();
  // Compares the total height, by which on_style_updated() decides between asking for a new size
  // and just repainting.
  return height_ != before;
}

// With a frame of 20, lines of 18 and spacing_ 2, a card without an instructor is 20 + 3 * 18 + 2
// * 2 = 78 high, and one with an instructor 98. Placed in that order they start at 0 and 84, and
// height_ is 188 - 6 = 182, as no gap follows the last card. A full card is sized with kCountOpen
// too, so both count styles need the same line height.
void TimetableDay::placeCards() {
  const int frame = padding_.get_top() + padding_.get_bottom() + border_.get_top() +
                    border_.get_bottom();
  int y = 0;
  for (Card& card : cards_) {
    const bool instructor = !card.instructor.empty();
    card.y = y;
    card.height = frame + looks_[kName].height + looks_[kTime].height +
                  (instructor ? looks_[kInstructor].height + spacing_ : 0) +
                  looks_[kCountOpen].height + 2 * spacing_;
    y += card.height + kCardGap;
  }
  height_ = cards_.empty() ? 0 : y - kCardGap;
}

void TimetableDay::on_style_updated() {
  Gtk::DrawingArea::on_style_updated();
  // Before the first measure there is nothing to update; a state of the whole day (hovered,
  // focused) changes no size.
  if (!measured_) return;
  if (measure()) {
    queue_resize();
  } else {
    queue_draw();
  }
}

void TimetableDay::get_preferred_width_vfunc(int& minimum, int& natural) const {
  ensureMeasured();
  // The column gives the width; the texts are cut to it.
  minimum = natural = padding_.get_left() + padding_.get_right() + border_.get_left() +
                      border_.get_right();
}

void TimetableDay::get_preferred_height_vfunc(int& minimum, int& natural) const {
  ensureMeasured();
  minimum = natural = height_;
}

void TimetableDay::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  ensureMeasured();
  minimum = natural = height_;
}

bool TimetableDay::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  ensureMeasured();
  double left = 0, top = 0, right = 0, bottom = 0;
  cr->get_clip_extents(left, top, right, bottom);
  const int width = get_allocated_width();
  // Begins at the first card reaching below the top of the clip and stops at the first one
  // starting at or past its bottom.
  for (int i = firstReaching(top); i < static_cast<int>(cards_.size()) && cards_[i].y < bottom;
       ++i) {
    paintCard(cr, i, width);
  }
  return true;
}

void TimetableDay::paintCard(const Cairo::RefPtr<Cairo::Context>& cr, int index, int width) {
  const Card& card = cards_[index];
  auto style = get_style_context();
  style->context_save();
  style->add_class("gym-card");
  Gtk::StateFlags state = restingState(style);
  if (index == hovered_) state |= Gtk::STATE_FLAG_PRELIGHT;
  // The pressed look needs the pointer over the card as well, so it goes away while a held press
  // is dragged off and returns when it comes back, matching what a release would choose.
  if (index == pressed_ && index == hovered_) state |= Gtk::STATE_FLAG_ACTIVE;
  style->set_state(state);
  style->render_background(cr, 0, card.y, width, card.height);
  style->render_frame(cr, 0, card.y, width, card.height);
  if (index == focused_ && has_focus()) {
    style->render_focus(cr, border_.get_left() + 2, card.y + border_.get_top() + 2,
                        width - border_.get_left() - border_.get_right() - 4,
                        card.height - border_.get_top() - border_.get_bottom() - 4);
  }
  style->context_restore();

  const int x = border_.get_left() + padding_.get_left();
  const int textWidth = std::max(0, width - x - border_.get_right() - padding_.get_right());
  int y = card.y + border_.get_top() + padding_.get_top();
  auto line = [&](Line kind, const std::string& text) {
    LineLook& look = looks_[kind];
    // Pango widths are in 1/PANGO_SCALE of a pixel. The layout is shared by the cards, so width
    // and text are set again before each line is shown.
    look.layout->set_width(textWidth * PANGO_SCALE);
    look.layout->set_text(text);
    Gdk::Cairo::set_source_rgba(cr, look.colour);
    cr->move_to(x, y);
    look.layout->show_in_cairo_context(cr);
    y += look.height + spacing_;
  };
  line(kName, card.name);
  line(kTime, card.time);
  if (!card.instructor.empty()) line(kInstructor, card.instructor);
  line(card.full ? kCountFull : kCountOpen, card.count);
}

void TimetableDay::redrawCard(int index) {
  if (index < 0 || index >= static_cast<int>(cards_.size())) return;
  queue_draw_area(0, cards_[index].y, get_allocated_width(), cards_[index].height);
}

void TimetableDay::setHovered(int index) {
  if (index == hovered_) return;
  redrawCard(hovered_);
  hovered_ = index;
  redrawCard(hovered_);
}

// Unlike setHovered() this does not stop at an unchanged index: on_focus_in_event() passes the
// current one back to have the ring painted and the card scrolled into view.
void TimetableDay::setFocused(int index) {
  redrawCard(focused_);
  focused_ = index;
  redrawCard(focused_);
  scrollToFocused();
}

// Keeps the ringed card in view as the arrow keys move down a day longer than the screen.
void TimetableDay::scrollToFocused() {
  if (focused_ < 0) return;
  for (Gtk::Widget* above = get_parent(); above != nullptr; above = above->get_parent()) {
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(above);
    if (scroller == nullptr || scroller->get_child() == nullptr) continue;
    int x = 0, y = 0;
    if (!translate_coordinates(*scroller->get_child(), 0, cards_[focused_].y, x, y)) return;
    auto shown = scroller->get_vadjustment();
    // Translated coordinates are relative to the visible part, so the scroll offset is added to
    // get the place in the whole content: scrolled by 300 with the card showing at 450, its top is
    // 750. clamp_page() then moves the view only if the card is not fully within it.
    const double top = shown->get_value() + y;
    shown->clamp_page(top, top + cards_[focused_].height);
    return;
  }
}

void TimetableDay::choose(int index) {
  if (index < 0 || index >= static_cast<int>(cards_.size())) return;
  // The choice may replace this timetable; nothing of it is used after.
  const auto onTap = onTap_;
  const json schedule = cards_[index].schedule;
  onTap(schedule);
}

bool TimetableDay::on_button_press_event(GdkEventButton* event) {
  // GTK sends a double click as extra events besides the plain presses; skipping their types keeps
  // one press from being handled twice.
  if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return false;
  pressed_ = cardAt(event->x, event->y);
  setHovered(pressed_);
  redrawCard(pressed_);
  // A press in a gap gives -1 and is left unhandled, so it passes on to the widgets above.
  return pressed_ >= 0;
}

bool TimetableDay::on_button_release_event(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY || pressed_ < 0) return false;
  // Cleared before choose(), since the callback may destroy this widget and no member may be
  // touched after it.
  const int pressed = std::exchange(pressed_, -1);
  redrawCard(pressed);
  if (cardAt(event->x, event->y) == pressed) choose(pressed);
  return true;
}

bool TimetableDay::on_motion_notify_event(GdkEventMotion* event) {
  setHovered(cardAt(event->x, event->y));
  return false;
}

bool TimetableDay::on_leave_notify_event(GdkEventCrossing*) {
  // pressed_ is kept, so a press dragged out of the widget and back can still be released on its
  // card.
  setHovered(-1);
  return false;
}

bool TimetableDay::on_key_press_event(GdkEventKey* event) {
  const int last = static_cast<int>(cards_.size()) - 1;
  if (last < 0) return false;
  // With no card ringed yet, -1 is clamped to 0 and the keys act as if the first card had the
  // ring.
  const int at = std::clamp(focused_, 0, last);
  switch (event->keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      if (at == 0) return false;  // on to what lies above
      setFocused(at - 1);
      return true;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      // Unhandled at the last card, as Up is at the first, so that GTK can move the focus on to
      // another widget.
      if (at == last) return false;
      setFocused(at + 1);
      return true;
    case GDK_KEY_Home:
      setFocused(0);
      return true;
    case GDK_KEY_End:
      setFocused(last);
      return true;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_space:
      choose(at);
      return true;
    default:
      return false;
  }
}

bool TimetableDay::on_focus_in_event(GdkEventFocus* event) {
  // A day focused for the first time rings its first card; later it returns to the card it had,
  // because focus-out leaves focused_ alone.
  if (focused_ < 0 && !cards_.empty()) focused_ = 0;
  setFocused(focused_);
  return Gtk::DrawingArea::on_focus_in_event(event);
}

bool TimetableDay::on_focus_out_event(GdkEventFocus* event) {
  redrawCard(focused_);
  return Gtk::DrawingArea::on_focus_out_event(event);
}

}  // namespace morvane
