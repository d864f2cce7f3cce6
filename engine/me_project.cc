/*
 * Works out, once per project object, where the app library and its assets lie, and keeps the
 * arguments for the app's entry point. Each path comes from its environment variable if that is
 * set and not empty, and otherwise from the directory of the running executable. When neither is
 * available the path is an empty string, which the view refuses to load. The getters lend out the
 * project's own strings.
 */
#include <gio/gio.h>

#include "morvane_engine/morvane_engine.h"

struct _MeProject {
  GObject parent_instance;
  gchar* app_library_path;
  gchar* assets_path;
  gchar** entry_arguments;
};

G_DEFINE_TYPE(MeProject, me_project, G_TYPE_OBJECT)

namespace {

constexpr const char* kAppLibraryName = "libmorvane_app.so";

// The directory of the running executable. An installed copy and a build tree look alike: the
// program at the top, its libraries in lib/ and its assets in data/ beside it.
gchar* executable_directory() {
  g_autoptr(GError) error = nullptr;
  g_autofree gchar* exe = g_file_read_link("/proc/self/exe", &error);
  if (exe == nullptr) {
    // Never the working directory instead: whoever wrote there would choose the app's code.
    g_printerr("[ENGINE] cannot resolve the executable's path: %s\n", error->message);
    return nullptr;
  }
  return g_path_get_dirname(exe);
}

// With the directory /opt/demo, the parts "lib" and "libmorvane_app.so" give
// /opt/demo/lib/libmorvane_app.so. A null second part ends the list early, so "data" alone gives
// /opt/demo/data. The result is always newly allocated, and the caller frees it.
gchar* path_from_env_or(const char* variable, const gchar* directory, const gchar* first,
                        const gchar* second) {
  const gchar* overridden = g_getenv(variable);
  if (overridden != nullptr && overridden[0] != '\0') return g_strdup(overridden);
  if (directory == nullptr) return g_strdup("");
  return g_build_filename(directory, first, second, nullptr);
}

void me_project_finalize(GObject* object) {
  MeProject* self = ME_PROJECT(object);
  g_free(self->app_library_path);
  g_free(self->assets_path);
  g_strfreev(self->entry_arguments);
  G_OBJECT_CLASS(me_project_parent_class)->finalize(object);
}

}  // namespace

static void me_project_class_init(MeProjectClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = me_project_finalize;
}

static void me_project_init(MeProject* self) {
  g_autofree gchar* directory = executable_directory();
  self->app_library_path =
      path_from_env_or("MORVANE_APP_LIBRARY", directory, "lib", kAppLibraryName);
  self->assets_path = path_from_env_or("MORVANE_ASSETS_DIR", directory, "data", nullptr);
  // One zeroed slot is an empty NULL-terminated vector, so readers can loop over it without a null
  // check.
  self->entry_arguments = g_new0(gchar*, 1);
}

MeProject* me_project_new(void) { return ME_PROJECT(g_object_new(ME_TYPE_PROJECT, nullptr)); }

const gchar* me_project_get_app_library_path(MeProject* project) {
  g_return_val_if_fail(ME_IS_PROJECT(project), nullptr);
  return project->app_library_path;
}

const gchar* me_project_get_assets_path(MeProject* project) {
  g_return_val_if_fail(ME_IS_PROJECT(project), nullptr);
  return project->assets_path;
}

void me_project_set_entry_arguments(MeProject* project, char** arguments) {
  g_return_if_fail(ME_IS_PROJECT(project));
  // The copy is made before the old vector is freed, so passing in the project's own vector works
  // too.
  gchar** copy = arguments != nullptr ? g_strdupv(arguments) : g_new0(gchar*, 1);
  g_strfreev(project->entry_arguments);
  project->entry_arguments = copy;
}

gchar** me_project_get_entry_arguments(MeProject* project) {
  g_return_val_if_fail(ME_IS_PROJECT(project), nullptr);
  return project->entry_arguments;
}
