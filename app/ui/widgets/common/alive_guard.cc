#include "app/ui/widgets/common/alive_guard.h"

namespace morvane {
namespace {

using Flag = std::shared_ptr<bool>;

void onDestroy(GtkWidget*, gpointer data) { **static_cast<Flag*>(data) = false; }
void releaseFlag(gpointer data, GClosure*) { delete static_cast<Flag*>(data); }

}  // namespace

AliveGuard::AliveGuard(Gtk::Widget& widget) {
  // Connected on the C object so that it also fires when the C++ wrapper is the one being torn
  // down; the flag copy lives as long as the connection.
  g_signal_connect_data(widget.gobj(), "destroy", G_CALLBACK(onDestroy), new Flag(alive_),
                        releaseFlag, GConnectFlags(0));
}

}  // namespace morvane
