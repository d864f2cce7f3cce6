#include "app/ui/widgets/common/answered_rows.h"

#include "app/ui/widgets/common/press_settle.h"

namespace morvane {

namespace {

// Faint enough to read as "not this list", clear enough to read the names through.
constexpr double kStaleOpacity = 0.45;

}  // namespace

AnsweredRows::AnsweredRows(Gtk::Entry& field, Gtk::Widget& rows)
    : field_(field), rows_(rows), answered_(field.get_text()) {
  changed_ = field_.signal_changed().connect([this] { follow(); });
}

AnsweredRows::~AnsweredRows() { changed_.disconnect(); }

void AnsweredRows::answered(const Glib::ustring& text) {
  answered_ = text;
  follow();
  // The rows for the text typed are what the person asked for: a press on them is aimed.
  if (!stale_) PressSettle::asked(rows_);
}

void AnsweredRows::follow() {
  stale_ = field_.get_text() != answered_;
  rows_.set_sensitive(!stale_);
  rows_.set_opacity(stale_ ? kStaleOpacity : 1.0);
}

}  // namespace morvane
