// Shown instead of the first screen when the terminal's database cannot be opened: what is wrong,
// that nothing was changed, and what to do. No button leads on: every other screen needs the
// database, and onboarding or activation would enrol a terminal whose data is still in the file.
#ifndef MORVANE_APP_UI_SCREENS_COMMON_DATABASE_PROBLEM_SCREEN_H_
#define MORVANE_APP_UI_SCREENS_COMMON_DATABASE_PROBLEM_SCREEN_H_

#include <gtkmm.h>

#include "app/providers/startup/database_problem.h"

namespace morvane {

class DatabaseProblemScreen : public Gtk::Box {
 public:
  explicit DatabaseProblemScreen(const DatabaseProblem& problem);

  // The texts shown, top to bottom.
  std::vector<Glib::ustring> texts() const;

 private:
  Gtk::Image icon_;
  Gtk::Label title_;
  Gtk::Label reason_;
  Gtk::Label unchanged_;
  Gtk::Label whatToDo_;
  Gtk::Label details_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_COMMON_DATABASE_PROBLEM_SCREEN_H_
