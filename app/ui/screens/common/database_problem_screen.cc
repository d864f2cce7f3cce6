/*
 * Shows a database problem as five centred lines of text under a disk icon. The constructor copies
 * the texts into labels and has startupNoticeColumn build the centred column; texts() reads them
 * back from the labels.
 */
#include "app/ui/screens/common/database_problem_screen.h"

#include "app/ui/screens/common/startup_error_screen.h"

namespace morvane {

DatabaseProblemScreen::DatabaseProblemScreen(const DatabaseProblem& problem)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      title_(problem.title),
      reason_(problem.reason),
      unchanged_(problem.unchanged),
      whatToDo_(problem.whatToDo),
      details_(problem.details) {
  set_name("database-problem-screen");
  Gtk::Box& column = startupNoticeColumn(*this, icon_, "drive-harddisk-symbolic");
  title_.set_name("database-problem-title");
  title_.get_style_context()->add_class("error-title");
  reason_.set_name("database-problem-reason");
  reason_.get_style_context()->add_class("body-large");
  unchanged_.set_name("database-problem-unchanged");
  unchanged_.get_style_context()->add_class("title-medium");
  whatToDo_.set_name("database-problem-what-to-do");
  whatToDo_.get_style_context()->add_class("body-large");
  details_.set_name("database-problem-details");
  details_.get_style_context()->add_class("body-small");
  details_.set_selectable(true);  // so that it can be copied into a support request
  // The order here is the order on screen, and texts() repeats it, so change both together.
  // Wrapping needs the width limit: without it a long text would ask for its full length on one
  // line.
  for (Gtk::Label* label : {&title_, &reason_, &unchanged_, &whatToDo_, &details_}) {
    label->set_line_wrap(true);
    label->set_max_width_chars(64);
    label->set_justify(Gtk::JUSTIFY_CENTER);
    column.pack_start(*label, Gtk::PACK_SHRINK);
  }
  show_all_children();
}

std::vector<Glib::ustring> DatabaseProblemScreen::texts() const {
  return {title_.get_text(), reason_.get_text(), unchanged_.get_text(), whatToDo_.get_text(),
          details_.get_text()};
}

}  // namespace morvane
