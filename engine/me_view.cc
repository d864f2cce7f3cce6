/*
 * Implements the widget that hosts the app and starts it. The first realise queues start_app on
 * the main loop, which loads the library named by the project and calls its entry point with the
 * view, the arguments and the view itself as plugin registry. The app, or fail_start when loading
 * fails, then calls me_view_notify_first_frame, which queues the single "first-frame" signal. Both
 * queued steps hold a plain pointer to the view, so their source ids are kept and dispose removes
 * whatever is still pending.
 */
#include <gmodule.h>

#include "me_plugin_registrar_private.h"
#include "morvane_engine/morvane_engine.h"

struct _MeView {
  GtkBin parent_instance;
  MeProject* project;
  MeMessenger* messenger;
  GdkRGBA background;
  // The ids of the two idle sources; 0 means that none is pending.
  guint start_source;
  guint first_frame_source;
  // Stays set after the start has run, unlike start_source, and so blocks a second start.
  gboolean start_scheduled;
  // Set when the signal is asked for, while first_frame_emitted follows only when it is sent.
  // Between the two, me_view_has_shown_first_frame still answers FALSE.
  gboolean first_frame_requested;
  gboolean first_frame_emitted;
  gchar* start_error;
};

namespace {

enum { kSignalFirstFrame, kSignalCount };
guint view_signals[kSignalCount];

void me_view_registry_iface_init(MePluginRegistryInterface* iface);

}  // namespace

G_DEFINE_TYPE_WITH_CODE(MeView, me_view, GTK_TYPE_BIN,
                        G_IMPLEMENT_INTERFACE(ME_TYPE_PLUGIN_REGISTRY, me_view_registry_iface_init))

namespace {

// Each request makes a new registrar, even for a name used before; all of them share the view's
// one messenger.
MePluginRegistrar* me_view_get_registrar_for_plugin(MePluginRegistry* registry, const gchar* name) {
  MeView* self = ME_VIEW(registry);
  return me_plugin_registrar_new(name, self->messenger, GTK_WIDGET(self));
}

void me_view_registry_iface_init(MePluginRegistryInterface* iface) {
  iface->get_registrar_for_plugin = me_view_get_registrar_for_plugin;
}

gboolean emit_first_frame(gpointer data) {
  MeView* self = ME_VIEW(data);
  // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first; dispose must not
  // remove an id that no longer exists.
  self->first_frame_source = 0;
  // Set before the signal goes out, so its handlers already see the frame as shown.
  self->first_frame_emitted = TRUE;
  g_signal_emit(self, view_signals[kSignalFirstFrame], 0);
  return G_SOURCE_REMOVE;
}

// A start that fails must not leave an invisible process behind: the view shows why and lets the
// window appear.
void fail_start(MeView* self, gchar* message) {
  g_free(self->start_error);
  // Takes ownership of the message, which me_view_finalize frees.
  self->start_error = message;
  g_printerr("[ENGINE] %s\n", message);

  // A GtkBin holds a single child, so whatever is there must go before the label can be added.
  GtkWidget* old_child = gtk_bin_get_child(GTK_BIN(self));
  if (old_child != nullptr) gtk_container_remove(GTK_CONTAINER(self), old_child);
  GtkWidget* label = gtk_label_new(nullptr);
  // The message can contain a path or loader text; escaping keeps characters such as < or & from
  // being read as markup.
  g_autofree gchar* markup =
      g_markup_printf_escaped("<span foreground=\"#FFFFFF\">%s</span>", message);
  gtk_label_set_markup(GTK_LABEL(label), markup);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_selectable(GTK_LABEL(label), TRUE);
  gtk_widget_set_name(label, "engine-start-error");
  gtk_widget_show(label);
  gtk_container_add(GTK_CONTAINER(self), label);
  me_view_notify_first_frame(self);
}

gboolean start_app(gpointer data) {
  MeView* self = ME_VIEW(data);
  self->start_source = 0;

  const gchar* path = me_project_get_app_library_path(self->project);
  // By its full path only: GModule would complete a bare or relative name from the working
  // directory (and read a libtool archive there that names any library).
  if (path == nullptr || !g_path_is_absolute(path)) {
    fail_start(self, g_strdup_printf("the app library's path \"%s\" is not a full path",
                                     path != nullptr ? path : ""));
    return G_SOURCE_REMOVE;
  }
  // Local binding keeps the app library's symbols from being used to resolve those of libraries
  // loaded later.
  GModule* module = g_module_open(path, static_cast<GModuleFlags>(G_MODULE_BIND_LOCAL));
  if (module == nullptr) {
    fail_start(self, g_strdup_printf("cannot load the app library %s: %s", path, g_module_error()));
    return G_SOURCE_REMOVE;
  }
  gpointer symbol = nullptr;
  if (!g_module_symbol(module, ME_APP_ENTRY_POINT_NAME, &symbol) || symbol == nullptr) {
    // The message is built before the module is closed.
    fail_start(self, g_strdup_printf("the app library %s has no entry point %s", path,
                                     ME_APP_ENTRY_POINT_NAME));
    g_module_close(module);
    return G_SOURCE_REMOVE;
  }
  // The app's widgets and callbacks live as long as the process; its code must never be unmapped
  // under them.
  g_module_make_resident(module);
  auto entry = reinterpret_cast<MeAppEntryPoint>(symbol);
  // The view plays two parts here: the widget to fill and the registry for plugins. The arguments
  // are lent from the project.
  entry(self, const_cast<const gchar* const*>(me_project_get_entry_arguments(self->project)),
        ME_PLUGIN_REGISTRY(self));
  return G_SOURCE_REMOVE;
}

void me_view_realize(GtkWidget* widget) {
  GTK_WIDGET_CLASS(me_view_parent_class)->realize(widget);
  MeView* self = ME_VIEW(widget);
  // Started from the main loop, so that the runner finishes building the window and registering
  // the plugins before the app's first line runs. A later re-realise starts nothing again.
  if (!self->start_scheduled) {
    self->start_scheduled = TRUE;
    self->start_source = g_idle_add(start_app, self);
  }
}

gboolean me_view_draw(GtkWidget* widget, cairo_t* cr) {
  MeView* self = ME_VIEW(widget);
  // The background colour is painted first and the parent class then draws the child over it. Save
  // and restore keep the colour from leaking into the child's drawing.
  cairo_save(cr);
  gdk_cairo_set_source_rgba(cr, &self->background);
  cairo_paint(cr);
  cairo_restore(cr);
  return GTK_WIDGET_CLASS(me_view_parent_class)->draw(widget, cr);
}

// The child gets the view's whole allocation unchanged. This fits because the view has no window
// of its own, so both use the coordinates of the same parent window.
void me_view_size_allocate(GtkWidget* widget, GtkAllocation* allocation) {
  gtk_widget_set_allocation(widget, allocation);
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  if (child != nullptr && gtk_widget_get_visible(child)) {
    gtk_widget_size_allocate(child, allocation);
  }
}

void me_view_dispose(GObject* object) {
  MeView* self = ME_VIEW(object);
  // A pending idle source would otherwise call back with a pointer to a freed view. The ids are
  // zeroed because dispose can run again.
  if (self->start_source != 0) {
    g_source_remove(self->start_source);
    self->start_source = 0;
  }
  if (self->first_frame_source != 0) {
    g_source_remove(self->first_frame_source);
    self->first_frame_source = 0;
  }
  // From here on the project and messenger getters return null, while the start error stays
  // readable until finalize.
  g_clear_object(&self->project);
  g_clear_object(&self->messenger);
  G_OBJECT_CLASS(me_view_parent_class)->dispose(object);
}

void me_view_finalize(GObject* object) {
  g_free(ME_VIEW(object)->start_error);
  G_OBJECT_CLASS(me_view_parent_class)->finalize(object);
}

}  // namespace

static void me_view_class_init(MeViewClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = me_view_dispose;
  G_OBJECT_CLASS(klass)->finalize = me_view_finalize;
  GTK_WIDGET_CLASS(klass)->realize = me_view_realize;
  GTK_WIDGET_CLASS(klass)->draw = me_view_draw;
  GTK_WIDGET_CLASS(klass)->size_allocate = me_view_size_allocate;
  view_signals[kSignalFirstFrame] =
      g_signal_new("first-frame", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                   nullptr, G_TYPE_NONE, 0);
}

static void me_view_init(MeView* self) {
  // Without its own window the view draws on its parent's.
  gtk_widget_set_has_window(GTK_WIDGET(self), FALSE);
  gtk_widget_set_can_focus(GTK_WIDGET(self), TRUE);
  // Made with the view and not at the start of the app, so plugins can register their handlers
  // before the entry point runs.
  self->messenger = me_messenger_new();
  self->background = GdkRGBA{0.0, 0.0, 0.0, 1.0};
}

MeView* me_view_new(MeProject* project) {
  g_return_val_if_fail(ME_IS_PROJECT(project), nullptr);
  MeView* self = ME_VIEW(g_object_new(ME_TYPE_VIEW, nullptr));
  self->project = ME_PROJECT(g_object_ref(project));
  return self;
}

MeProject* me_view_get_project(MeView* view) {
  g_return_val_if_fail(ME_IS_VIEW(view), nullptr);
  return view->project;
}

void me_view_set_background_color(MeView* view, const GdkRGBA* color) {
  g_return_if_fail(ME_IS_VIEW(view) && color != nullptr);
  // The colour is copied, so the caller's value need not outlive the call; the queued redraw makes
  // it visible.
  view->background = *color;
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

void me_view_get_background_color(MeView* view, GdkRGBA* color) {
  g_return_if_fail(ME_IS_VIEW(view) && color != nullptr);
  *color = view->background;
}

MeMessenger* me_view_get_messenger(MeView* view) {
  g_return_val_if_fail(ME_IS_VIEW(view), nullptr);
  return view->messenger;
}

void me_view_notify_first_frame(MeView* view) {
  g_return_if_fail(ME_IS_VIEW(view));
  // The request flag, not the source id, guards this: the id returns to 0 after the signal, and a
  // late call would then send it again.
  if (view->first_frame_requested) return;
  view->first_frame_requested = TRUE;
  view->first_frame_source = g_idle_add(emit_first_frame, view);
}

gboolean me_view_has_shown_first_frame(MeView* view) {
  g_return_val_if_fail(ME_IS_VIEW(view), FALSE);
  return view->first_frame_emitted;
}

const gchar* me_view_get_start_error(MeView* view) {
  g_return_val_if_fail(ME_IS_VIEW(view), nullptr);
  return view->start_error;
}
