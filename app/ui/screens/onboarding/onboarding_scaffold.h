// The frame of the four onboarding pages: back arrow and product name, a four-part progress bar,
// the title and subtitle, and the page body, which scrolls.
#ifndef MORVANE_APP_UI_SCREENS_ONBOARDING_ONBOARDING_SCAFFOLD_H_
#define MORVANE_APP_UI_SCREENS_ONBOARDING_ONBOARDING_SCAFFOLD_H_

#include <gtkmm.h>

#include <array>
#include <optional>

#include "app/ui/router/screen_context.h"

namespace morvane {

class OnboardingScaffold : public Gtk::Box {
 public:
  static constexpr int kSteps = 4;
  static constexpr int kColumnWidth = 420;

  // `body` is a managed widget. The back arrow ("onboarding-back-button") shows only when
  // `showBack` and the step is above 1; it pops the page when there is one beneath.
  OnboardingScaffold(ScreenContext context, int step, const Glib::ustring& title,
                     std::optional<Glib::ustring> subtitle, bool showBack, Gtk::Widget& body);

  // Replaces the frame's step, texts and back arrow (the done view of the account page).
  void reframe(int step, const Glib::ustring& title, std::optional<Glib::ustring> subtitle,
               bool showBack);

 private:
  ScreenContext context_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button back_;
  Gtk::Box backSpace_;
  Gtk::Box progress_{Gtk::ORIENTATION_HORIZONTAL, 6};
  std::array<Gtk::Box, kSteps> segment_;
  Gtk::Label title_;
  Gtk::Label subtitle_;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_SCREENS_ONBOARDING_ONBOARDING_SCAFFOLD_H_
