// Open and save dialogs through GTK's native file chooser (the desktop portal where there is one,
// GTK's own dialog elsewhere). A cancelled dialog answers null.
#include "file_selector/file_selector_plugin.h"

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
  GtkFileChooserNative* chooser;
};

void dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* open = static_cast<OpenDialog*>(data);
  nlohmann::json result;
  if (response == GTK_RESPONSE_ACCEPT) {
    g_autofree gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (path != nullptr) result = path;
  }
  morvane::plugins::respondJson(open->call, result);
  me_method_call_unref(open->call);
  gtk_native_dialog_destroy(dialog);
  g_object_unref(open->chooser);
  delete open;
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
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title ? title->c_str() : (save ? "Save File" : "Open File"), parent,
      save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  auto* chooser_iface = GTK_FILE_CHOOSER(chooser);
  if (auto directory = stringMember(*args, "initialDirectory")) {
    gtk_file_chooser_set_current_folder(chooser_iface, directory->c_str());
  }
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser_iface, TRUE);
    if (auto name = stringMember(*args, "suggestedName")) {
      gtk_file_chooser_set_current_name(chooser_iface, name->c_str());
    }
  } else {
    add_filters(chooser_iface, *args);
  }

  auto* open = new OpenDialog{me_method_call_ref(call), chooser};
  g_signal_connect(chooser, "response", G_CALLBACK(dialog_response), open);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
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
