// The engine's project and view: where the app is found, what it is handed, when it starts, and
// what happens when it cannot start.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/core/event_loop.h"
#include "morvane_engine/morvane_engine.h"
#include "tests/runner/runner_process.h"

namespace morvane::testing {
namespace {

// Checks the engine's project and view in process, against real GTK widgets. A project takes its
// paths from the environment, and a view built on it starts the app library from the main loop
// after it is realised. The fixture's build() sets the library path, creates project, view and
// window, and counts "first-frame" signals; a test then realises or shows the view and pumps the
// loop until the outcome can be seen. ScopedEnv changes a variable for one scope and then puts
// back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const gchar* old = g_getenv(name);
    // Copied before g_setenv runs, because the pointer g_getenv returned may no longer be valid
    // after the variable changes.
    if (old != nullptr) old_ = old;
    g_setenv(name, value.c_str(), TRUE);
  }
  ~ScopedEnv() {
    if (old_) {
      g_setenv(name_, old_->c_str(), TRUE);
    } else {
      g_unsetenv(name_);
    }
  }

 private:
  // The pointer is kept, not the text, so the name must outlive the object; the callers here pass
  // string literals.
  const char* name_;
  // Empty means the variable was unset, which is not the same as set to "": the first is unset
  // again, the second restored as "".
  std::optional<std::string> old_;
};

// A null vector and an empty one both come back empty, so tests that care about the difference
// assert non-null first.
std::vector<std::string> strings(gchar** v) {
  std::vector<std::string> out;
  for (; v != nullptr && *v != nullptr; ++v) out.push_back(*v);
  return out;
}

TEST(MeProject, FindsTheAppBesideTheExecutableUnlessOverridden) {
  // Cleared first, so that the defaults are what is tested even if the calling environment sets
  // these.
  g_unsetenv("MORVANE_APP_LIBRARY");
  g_unsetenv("MORVANE_ASSETS_DIR");
  MeProject* project = me_project_new();
  // This test program sits at the top of the build tree, like morvane_pos.
  EXPECT_EQ(std::string(me_project_get_app_library_path(project)),
            buildDir() + "/lib/libmorvane_app.so");
  EXPECT_EQ(std::string(me_project_get_assets_path(project)), buildDir() + "/data");
  g_object_unref(project);

  ScopedEnv library("MORVANE_APP_LIBRARY", "/opt/app/libother.so");
  ScopedEnv assets("MORVANE_ASSETS_DIR", "/opt/app/assets");
  project = me_project_new();
  EXPECT_STREQ(me_project_get_app_library_path(project), "/opt/app/libother.so");
  EXPECT_STREQ(me_project_get_assets_path(project), "/opt/app/assets");
  g_object_unref(project);
}

TEST(MeProject, EntryArgumentsAreACopyAndNeverMissing) {
  MeProject* project = me_project_new();
  ASSERT_NE(me_project_get_entry_arguments(project), nullptr);
  EXPECT_TRUE(strings(me_project_get_entry_arguments(project)).empty());

  char a[] = "a", b[] = "--b";
  char* args[] = {a, b, nullptr};
  me_project_set_entry_arguments(project, args);
  a[0] = 'z';  // the caller's vector changes later; the project's copy must not
  EXPECT_EQ(strings(me_project_get_entry_arguments(project)),
            (std::vector<std::string>{"a", "--b"}));

  me_project_set_entry_arguments(project, nullptr);
  // Passing null drops the two earlier arguments and leaves an empty vector, not a null one.
  ASSERT_NE(me_project_get_entry_arguments(project), nullptr);
  EXPECT_TRUE(strings(me_project_get_entry_arguments(project)).empty());
  g_object_unref(project);
}

// A hidden window holding a view for a given app library.
class ViewFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
  void TearDown() override {
    // Null when SetUp failed, since TearDown still runs then, or when the test destroyed the
    // window itself. Destroying the window takes the view with it.
    if (window != nullptr) gtk_widget_destroy(window);
  }
  void build(const std::string& library, std::vector<std::string> args = {}) {
    // Lasts only until build() returns, while the app starts later from the main loop: the project
    // has to pick the path up when it is created.
    ScopedEnv env("MORVANE_APP_LIBRARY", library);
    MeProject* project = me_project_new();
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The pointers lead into this function's own strings, which are gone on return; this works
    // because the project copies them.
    me_project_set_entry_arguments(project, argv.data());
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    view = me_view_new(project);
    g_object_unref(project);
    // The container takes over the view's floating reference, so `view` is valid only as long as
    // the window keeps it.
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(view, "first-frame",
                     G_CALLBACK(+[](MeView*, gpointer count) { ++*static_cast<int*>(count); }),
                     &firstFrames);
  }
  // Runs whatever is already queued without blocking, so a wrongly repeated start or signal would
  // show up before the count is checked.
  void settle() {
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  }
  GtkWidget* window = nullptr;
  MeView* view = nullptr;
  int firstFrames = 0;
};

TEST_F(ViewFixture, StartsTheAppFromTheMainLoopAndEmitsFirstFrameOnce) {
  TempDir dir;
  ScopedEnv out("MORVANE_PROBE_OUT", dir.file("report.json"));
  ScopedEnv mode("MORVANE_PROBE_MODE", "now");  // notifies the first frame twice
  // Unlike the library path, the two probe variables must stay set until the app has run, because
  // the probe reads them on entry.
  build(probeLibrary(), {"--flag", "word"});

  gtk_widget_realize(GTK_WIDGET(view));
  // Realising only schedules the start: whoever realised the view finishes its set-up first.
  EXPECT_FALSE(g_file_test(dir.file("report.json").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(firstFrames, 0);

  ASSERT_TRUE(pumpUntil([&] { return firstFrames > 0; }));
  settle();
  EXPECT_EQ(firstFrames, 1);
  EXPECT_TRUE(me_view_has_shown_first_frame(view));
  EXPECT_EQ(me_view_get_start_error(view), nullptr);

  gchar* report = nullptr;
  // The probe writes its report before it notifies the first frame, so the file is complete by
  // now.
  ASSERT_TRUE(g_file_get_contents(dir.file("report.json").c_str(), &report, nullptr, nullptr));
  EXPECT_EQ(nlohmann::json::parse(report)["args"], nlohmann::json({"--flag", "word"}));
  g_free(report);

  // Realising again (after an unrealise) does not start the app a second time.
  gtk_widget_unrealize(GTK_WIDGET(view));
  gtk_widget_realize(GTK_WIDGET(view));
  settle();
  EXPECT_EQ(firstFrames, 1);
}

TEST_F(ViewFixture, MissingAppLibraryIsAClearStartErrorAndTheWindowStillAppears) {
  build("/nonexistent/libmorvane_app.so");
  gtk_widget_realize(GTK_WIDGET(view));
  // The signal comes although no app ever ran; a window that waits for it before showing is thus
  // shown with the error inside.
  ASSERT_TRUE(pumpUntil([&] { return firstFrames > 0; }));
  const gchar* error = me_view_get_start_error(view);
  ASSERT_NE(error, nullptr);
  EXPECT_NE(std::string(error).find("cannot load the app library /nonexistent/libmorvane_app.so"),
            std::string::npos)
      << error;
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(view));
  ASSERT_NE(child, nullptr);
  EXPECT_STREQ(gtk_widget_get_name(child), "engine-start-error");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(child)), error);
}

TEST_F(ViewFixture, LibraryWithoutEntryPointIsAClearStartError) {
  // A real shared library that is not an app.
  build(buildDir() + "/lib/libsqlite_loader_plugin.so");
  gtk_widget_realize(GTK_WIDGET(view));
  // The library itself loads; it is the lookup of the entry symbol that fails, which gives a
  // different message from a missing file.
  ASSERT_TRUE(pumpUntil([&] { return me_view_get_start_error(view) != nullptr; }));
  EXPECT_NE(std::string(me_view_get_start_error(view)).find("has no entry point morvane_app_run"),
            std::string::npos);
}

TEST_F(ViewFixture, PaintsItsBackgroundColourUnderTheApp) {
  build(probeLibrary());  // an app that draws nothing of its own
  // Starts white, so the sum below is 0 only if the getter really wrote the colour: untouched it
  // would be 3.
  GdkRGBA colour{1.0, 1.0, 1.0, 1.0};
  me_view_get_background_color(view, &colour);
  EXPECT_EQ(colour.red + colour.green + colour.blue, 0.0);  // black until told otherwise
  EXPECT_EQ(colour.alpha, 1.0);

  GdkRGBA teal{0.0, 0.5, 0.5, 1.0};
  me_view_set_background_color(view, &teal);
  gtk_window_set_default_size(GTK_WINDOW(window), 64, 48);
  gtk_widget_show_all(window);
  ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(view)) && firstFrames; }));
  const int width = gtk_widget_get_allocated_width(GTK_WIDGET(view));
  const int height = gtk_widget_get_allocated_height(GTK_WIDGET(view));
  EXPECT_EQ(width, 64);
  // RGB24 keeps each pixel in a 32-bit word whose top byte is unused, hence the stride divided by
  // 4 and the 0xFFFFFF mask below.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  // Draws straight into memory, so other windows on the display cannot affect the pixel.
  gtk_widget_draw(GTK_WIDGET(view), cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  auto* pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
  const int stride = cairo_image_surface_get_stride(surface) / 4;
  // The centre pixel: at 64 by 48 with a stride of 64 words it is index 24 * 64 + 32 = 1568. A
  // channel of 0.5 is stored as 0x80, so teal reads 0x008080.
  EXPECT_EQ(pixels[(height / 2) * stride + width / 2] & 0xFFFFFF, 0x008080u);
  cairo_surface_destroy(surface);
}

TEST_F(ViewFixture, HandsOutRegistrarsThatShareTheViewsMessenger) {
  // The path is never opened, as this test does not realise the view.
  build("/nonexistent/unused.so");
  MePluginRegistrar* registrar =
      me_plugin_registry_get_registrar_for_plugin(ME_PLUGIN_REGISTRY(view), "SomePlugin");
  ASSERT_NE(registrar, nullptr);
  EXPECT_STREQ(me_plugin_registrar_get_plugin_name(registrar), "SomePlugin");
  EXPECT_EQ(me_plugin_registrar_get_messenger(registrar), me_view_get_messenger(view));
  EXPECT_EQ(me_plugin_registrar_get_view(registrar), GTK_WIDGET(view));
  // The registrar may outlive the window; it then knows no view.
  gtk_widget_destroy(window);
  // Keeps TearDown from destroying the window a second time.
  window = nullptr;
  EXPECT_EQ(me_plugin_registrar_get_view(registrar), nullptr);
  g_object_unref(registrar);
}

}  // namespace
}  // namespace morvane::testing
