/*
 * Implements the object a plugin receives to reach the messenger and the view, and the interface
 * call that hands it out. A registrar keeps the messenger alive with a counted reference but only
 * watches the view, so its view pointer turns null once the view is disposed. The registry
 * function does no work of its own: it passes the request to whichever object implements the
 * interface.
 */
#include "me_plugin_registrar_private.h"

struct _MePluginRegistrar {
  GObject parent_instance;
  gchar* plugin_name;
  MeMessenger* messenger;
  // Weak: a plugin may keep its registrar longer than the window lives.
  GtkWidget* view;
};

G_DEFINE_TYPE(MePluginRegistrar, me_plugin_registrar, G_TYPE_OBJECT)

G_DEFINE_INTERFACE(MePluginRegistry, me_plugin_registry, G_TYPE_OBJECT)

static void me_plugin_registry_default_init(MePluginRegistryInterface* iface) {}

namespace {

void me_plugin_registrar_dispose(GObject* object) {
  MePluginRegistrar* self = ME_PLUGIN_REGISTRAR(object);
  // The weak pointer must be withdrawn while the view still lives; otherwise GObject would later
  // write null into the memory of a freed registrar.
  if (self->view != nullptr) {
    g_object_remove_weak_pointer(G_OBJECT(self->view), reinterpret_cast<gpointer*>(&self->view));
    self->view = nullptr;
  }
  g_clear_object(&self->messenger);
  G_OBJECT_CLASS(me_plugin_registrar_parent_class)->dispose(object);
}

// The name is freed here and not in dispose, so it stays readable until the last reference is
// gone.
void me_plugin_registrar_finalize(GObject* object) {
  g_free(ME_PLUGIN_REGISTRAR(object)->plugin_name);
  G_OBJECT_CLASS(me_plugin_registrar_parent_class)->finalize(object);
}

}  // namespace

static void me_plugin_registrar_class_init(MePluginRegistrarClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = me_plugin_registrar_dispose;
  G_OBJECT_CLASS(klass)->finalize = me_plugin_registrar_finalize;
}

static void me_plugin_registrar_init(MePluginRegistrar* self) {}

MePluginRegistrar* me_plugin_registrar_new(const gchar* plugin_name, MeMessenger* messenger,
                                           GtkWidget* view) {
  g_return_val_if_fail(plugin_name != nullptr && ME_IS_MESSENGER(messenger), nullptr);
  auto* self = ME_PLUGIN_REGISTRAR(g_object_new(ME_TYPE_PLUGIN_REGISTRAR, nullptr));
  self->plugin_name = g_strdup(plugin_name);
  self->messenger = ME_MESSENGER(g_object_ref(messenger));
  self->view = view;
  if (view != nullptr) {
    // GObject keeps the address of this field and sets it to null when the view is disposed, so
    // the field must not be moved or reused.
    g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&self->view));
  }
  return self;
}

// The pointer is borrowed: a caller that keeps it beyond the registrar's life needs its own
// reference.
MeMessenger* me_plugin_registrar_get_messenger(MePluginRegistrar* registrar) {
  g_return_val_if_fail(ME_IS_PLUGIN_REGISTRAR(registrar), nullptr);
  return registrar->messenger;
}

const gchar* me_plugin_registrar_get_plugin_name(MePluginRegistrar* registrar) {
  g_return_val_if_fail(ME_IS_PLUGIN_REGISTRAR(registrar), nullptr);
  return registrar->plugin_name;
}

// Callers must be ready for null, either because no view was given or because it has since gone.
GtkWidget* me_plugin_registrar_get_view(MePluginRegistrar* registrar) {
  g_return_val_if_fail(ME_IS_PLUGIN_REGISTRAR(registrar), nullptr);
  return registrar->view;
}

MePluginRegistrar* me_plugin_registry_get_registrar_for_plugin(MePluginRegistry* registry,
                                                               const gchar* name) {
  g_return_val_if_fail(ME_IS_PLUGIN_REGISTRY(registry), nullptr);
  return ME_PLUGIN_REGISTRY_GET_IFACE(registry)->get_registrar_for_plugin(registry, name);
}
