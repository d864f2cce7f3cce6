// The app library's one C entry point, called by the engine once the window is built.
#include <gtkmm.h>

#include <memory>

#include "app/core/log.h"
#include "app/core/platform_channel.h"
#include "app/ui/app_main.h"
#include "app/ui/widgets/common/defunct_states.h"
#include "morvane_engine/morvane_engine.h"

namespace morvane {
namespace {

// Owns every shared object of the app; it lives until the process ends and the view tree never
// disposes it.
std::unique_ptr<ProviderContainer>& appContainer() {
  static std::unique_ptr<ProviderContainer> container;
  return container;
}

// Follows the view without keeping it: a window closed before the start-up ends (a test that
// ends at once) frees it, and nothing may then be told to it.
class ViewWatch {
 public:
  explicit ViewWatch(MeView* view) { g_weak_ref_init(&ref_, view); }
  ~ViewWatch() { g_weak_ref_clear(&ref_); }
  ViewWatch(const ViewWatch&) = delete;
  ViewWatch& operator=(const ViewWatch&) = delete;
  // The view with a reference the caller drops, or null once it is gone.
  MeView* held() { return static_cast<MeView*>(g_weak_ref_get(&ref_)); }

 private:
  GWeakRef ref_;
};

Task<void> run(MeView* view) {
  ViewWatch watch(view);
  auto* host = Glib::wrap(GTK_CONTAINER(view));
  auto starting = startApp(host, appStartupSequence());
  appContainer() = co_await std::move(starting);
  MeView* still = watch.held();
  if (still == nullptr) co_return;
  // The root view or the start-up error screen is in place: the window may show.
  me_view_notify_first_frame(still);
  g_object_unref(still);
}

}  // namespace
}  // namespace morvane

extern "C" G_MODULE_EXPORT void morvane_app_run(MeView* view, const gchar* const* entry_arguments,
                                                MePluginRegistry* registry) {
  // The host is plain C GTK: gtkmm must wire its wrappers before the first Glib::wrap.
  Gtk::Main::init_gtkmm_internals();
  morvane::answerDefunctStates();
  morvane::setPlatformMessenger(me_view_get_messenger(view));
  // The entry arguments are accepted and deliberately not read: nothing on the command line
  // changes how the terminal behaves.
  morvane::spawn(morvane::run(view), "start-up");
}
