// What every sub-panel of the gym's session panel shares: a header whose cross resets the
// reception, the content, and a footer with the main button, whose action runs once at a time
// (freeze excepted). Only an answer the server took counts: the provider it changes is read again,
// the reception returns to its start and, for a registration or renewal, the sale screen opens. A
// refusal or no answer shows "<Action> failed: " with the reason and leaves everything as it was.
// An action the server may have recorded (no answer came) is not offered again on the same panel:
// its button stays held until staff choose the record again, after checking. An answer that comes
// after the panel was replaced or its screen left is said where staff now are (the app's overlay
// host), with the fee a registration or renewal leaves to collect, and the reception, if it still
// shows that action, returns to its start so the same action is not offered again.
//
// Names: the panel's own name, "<name>-close" on the header's cross, "<name>-missing" when its
// record is missing.
#ifndef MORVANE_APP_UI_WIDGETS_GYM_GYM_SUB_PANEL_H_
#define MORVANE_APP_UI_WIDGETS_GYM_GYM_SUB_PANEL_H_

#include <gtkmm.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/core/task.h"
#include "app/providers/gym/gym_actions.h"
#include "app/providers/gym/gym_reception_ui.h"
#include "app/ui/router/screen_context.h"
#include "app/ui/widgets/common/alive_guard.h"

namespace morvane {

class GymSubPanel : public Gtk::Box {
 public:
  GymSubPanel(ScreenContext context, const char* name);

  // Shows `state`'s records; the panel's own flag and fields stay.
  virtual void update(const GymReceptionUiState& state) = 0;

 protected:
  // Empties the panel and starts it again under its header.
  void begin(const char* icon, const char* title);
  // The placeholder of a panel whose record is missing.
  void missing(const char* title, const char* message);
  void clear();
  Gtk::Box& content() { return *content_; }
  Gtk::Box& footer() { return *footer_; }

  // The footer's main button: an icon (a spinner while busy) and the label. It sends the panel's
  // step (a registration, check-in, enrollment or renewal), so it commits.
  Gtk::Button* mainButton(const char* name, const char* label, const char* icon);
  // Whether the main action may run now (besides not being busy).
  virtual bool ready() const { return true; }
  // What a done action says in place of its usual message (a registration or renewal names the
  // fee to collect at the sale screen); none for the usual one.
  virtual std::optional<std::string> doneMessage() const { return std::nullopt; }
  // What an action that may have been recorded adds to its message (the fee, if it was).
  virtual std::optional<std::string> feeIfRecorded() const { return std::nullopt; }
  void refreshMain();

  // Sends `action` unless one is under way (freeze is never held back).
  void perform(GymAction action, JsonBody body, std::string memberName);

  // An icon, a caption 72 wide and the value.
  static void infoRow(Gtk::Box& into, const char* icon, const char* caption,
                      const std::string& value, const char* name);

  ScreenContext context_;
  std::shared_ptr<GymReceptionUiNotifier> gym_;
  std::string name_;
  bool busy_ = false;

 private:
  static void readAgain(ProviderContainer& container, GymAction action);
  static Task<void> run(GymSubPanel* self, AliveGuard alive, ScreenContext context,
                        GymAction action, JsonBody body, std::string memberName);

  bool held_ = false;  // the last action may have been recorded: not offered again blindly
  Gtk::Box* content_ = nullptr;
  Gtk::Box* footer_ = nullptr;
  Gtk::Button* main_ = nullptr;
  Gtk::Image* mainIcon_ = nullptr;
  Gtk::Spinner* mainSpinner_ = nullptr;
};

}  // namespace morvane

#endif  // MORVANE_APP_UI_WIDGETS_GYM_GYM_SUB_PANEL_H_
