// Open and save dialogs through GTK's file chooser dialog, kept within the screen the terminal
// shows (its own default size is taller than a 720-line screen, which hid its buttons). A
// cancelled dialog answers null.
#include "file_selector/file_selector_plugin.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "morvane_plugins/channels.h"
#include "morvane_plugins/plugin_call.h"

namespace {

using morvane::plugins::stringMember;

// Holds the view weakly: the messenger that owns this outlives the window during shutdown.
struct FileSelector {
  GtkWidget* view;
};

struct OpenDialog {
  MeMethodCall* call;
};

void dialog_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* open = static_cast<OpenDialog*>(data);
  nlohmann::json result;
  if (response == GTK_RESPONSE_ACCEPT) {
    g_autofree gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (path != nullptr) result = path;
  }
  morvane::plugins::respondJson(open->call, result);
  me_method_call_unref(open->call);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  delete open;
}

// The room the dialog may take: the terminal's window, else the monitor it is on, less a margin
// on each side; in screen coordinates.
GdkRectangle room_for(GtkWindow* dialog, GtkWindow* parent) {
  constexpr int kMargin = 24;
  GdkRectangle room{0, 0, 1280, 720};
  if (parent != nullptr && gtk_widget_get_realized(GTK_WIDGET(parent))) {
    gtk_window_get_position(parent, &room.x, &room.y);
    gtk_window_get_size(parent, &room.width, &room.height);
  } else {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(dialog));
    if (GdkMonitor* monitor = gdk_display_get_primary_monitor(display)) {
      gdk_monitor_get_workarea(monitor, &room);
    } else if (gdk_display_get_n_monitors(display) > 0) {
      gdk_monitor_get_workarea(gdk_display_get_monitor(display, 0), &room);
    }
  }
  room.x += kMargin;
  room.y += kMargin;
  room.width = std::max(room.width - 2 * kMargin, 320);
  room.height = std::max(room.height - 2 * kMargin, 240);
  return room;
}

// The toolkit places a dialog over its parent at the size it has when first shown, and clamps
// nothing that is taller than the screen: a chooser that remembered a size of 822 lines sat 51
// above a 720-line screen, its title and location bar out of sight, even once it was made
// smaller. So the limit is set before it is shown, and after each bounding it is centred again.
void bound(GtkWindow* dialog, GtkWindow* parent) {
  const GdkRectangle room = room_for(dialog, parent);
  GdkGeometry limits{};
  limits.max_width = room.width;
  limits.max_height = room.height;
  gtk_window_set_geometry_hints(dialog, nullptr, &limits, GDK_HINT_MAX_SIZE);
}

void centre(GtkWindow* dialog, GtkWindow* parent) {
  const GdkRectangle room = room_for(dialog, parent);
  int width = 0, height = 0;
  gtk_window_get_size(dialog, &width, &height);
  width = std::min(width, room.width);
  height = std::min(height, room.height);
  gtk_window_resize(dialog, width, height);
  gtk_window_move(dialog, room.x + (room.width - width) / 2, room.y + (room.height - height) / 2);
}

// The chooser sizes itself when it is realised and mapped (from its saved size, else from the
// font); bounded again after it, and by the window's own limits, which the toolkit applies to
// every resize.
void fit_on_map(GtkWidget* widget, gpointer parent) {
  auto* dialog = GTK_WINDOW(widget);
  bound(dialog, static_cast<GtkWindow*>(parent));
  centre(dialog, static_cast<GtkWindow*>(parent));
}

void add_filters(GtkFileChooser* chooser, const nlohmann::json& args) {
  auto groups = args.find("acceptedTypeGroups");
  if (groups == args.end() || !groups->is_array()) return;
  for (const auto& group : *groups) {
    if (!group.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    auto label = stringMember(group, "label");
    gtk_file_filter_set_name(filter, label ? label->c_str() : "Files");
    bool any = false;
    auto extensions = group.find("extensions");
    if (extensions != group.end() && extensions->is_array()) {
      for (const auto& extension : *extensions) {
        if (!extension.is_string()) continue;
        std::string pattern = "*." + extension.get<std::string>();
        gtk_file_filter_add_pattern(filter, pattern.c_str());
        any = true;
      }
    }
    if (!any) gtk_file_filter_add_pattern(filter, "*");
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

void handle_call(MeMethodCall* call, gpointer user_data) {
  auto* self = static_cast<FileSelector*>(user_data);
  const gchar* method = me_method_call_get_method(call);
  const bool save = strcmp(method, "getSavePath") == 0;
  if (!save && strcmp(method, "openFile") != 0) {
    me_method_call_respond_not_implemented(call);
    return;
  }
  auto args = morvane::plugins::objectArguments(call);
  if (!args) return;

  GtkWindow* parent = nullptr;
  if (self->view != nullptr) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(self->view);
    if (GTK_IS_WINDOW(toplevel)) parent = GTK_WINDOW(toplevel);
  }
  auto title = stringMember(*args, "title");
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      title ? title->c_str() : (save ? "Save File" : "Open File"), parent,
      save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
      GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  bound(GTK_WINDOW(dialog), parent);
  g_signal_connect_after(dialog, "map", G_CALLBACK(fit_on_map), parent);
  auto* chooser_iface = GTK_FILE_CHOOSER(dialog);
  if (auto directory = stringMember(*args, "initialDirectory")) {
    gtk_file_chooser_set_current_folder(chooser_iface, directory->c_str());
  } else {
    // Left alone it opens on "Recent", which is empty on a till: staff had to find their way
    // to the pictures from there.
    const gchar* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
    const bool havePictures = pictures != nullptr && g_file_test(pictures, G_FILE_TEST_IS_DIR);
    gtk_file_chooser_set_current_folder(chooser_iface, havePictures ? pictures : g_get_home_dir());
  }
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser_iface, TRUE);
    if (auto name = stringMember(*args, "suggestedName")) {
      gtk_file_chooser_set_current_name(chooser_iface, name->c_str());
    }
  } else {
    add_filters(chooser_iface, *args);
  }

  auto* open = new OpenDialog{me_method_call_ref(call)};
  g_signal_connect(dialog, "response", G_CALLBACK(dialog_response), open);
  gtk_widget_show(dialog);
}

void free_selector(gpointer data) {
  auto* self = static_cast<FileSelector*>(data);
  if (self->view != nullptr) {
    g_object_remove_weak_pointer(G_OBJECT(self->view), reinterpret_cast<gpointer*>(&self->view));
  }
  delete self;
}

}  // namespace

void file_selector_plugin_register_with_registrar(MePluginRegistrar* registrar) {
  auto* self = new FileSelector{me_plugin_registrar_get_view(registrar)};
  if (self->view != nullptr) {
    g_object_add_weak_pointer(G_OBJECT(self->view), reinterpret_cast<gpointer*>(&self->view));
  }
  me_messenger_set_method_handler(me_plugin_registrar_get_messenger(registrar),
                                  morvane::channels::kFileSelector, handle_call, self,
                                  free_selector);
}
