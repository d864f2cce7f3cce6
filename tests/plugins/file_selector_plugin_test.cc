// The file selector's dialogs under Xvfb: they open over the view's window and answer a cancel
// with null and an accept with the chosen path.
#include "file_selector/file_selector_plugin.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/core/event_loop.h"
#include "app/ui/theme/app_theme.h"
#include "morvane_plugins/channels.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/support/temp_dir.h"

namespace morvane::testing {
namespace {

// Opens real GTK file choosers through the plugin's channel and works them as a user would, by
// pressing the dialog's own buttons. The dialog tests begin with start, because call would wait
// for an answer that cannot come until the dialog is closed. They find the dialog by its title
// among the visible top-level windows, check it, click Cancel or Accept and pump the main loop
// until the answer arrives. The size test also changes screen-wide styling and a stored chooser
// setting, and puts both back at its end.
GtkWidget* findChooser(const char* title) {
  GtkWidget* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l != nullptr; l = l->next) {
    auto* w = GTK_WIDGET(l->data);
    if (GTK_IS_FILE_CHOOSER_DIALOG(w) && gtk_widget_get_visible(w) &&
        g_strcmp0(gtk_window_get_title(GTK_WINDOW(w)), title) == 0) {
      found = w;
    }
  }
  g_list_free(toplevels);
  return found;
}

class FileSelectorPlugin : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    registerPlugin(channels::kFileSelectorPlugin, file_selector_plugin_register_with_registrar);
  }
  GtkWidget* waitForChooser(const char* title) {
    GtkWidget* dialog = nullptr;
    // Each poll overwrites dialog, so if the 10 seconds run out it is null and the caller's
    // ASSERT_NE reports it.
    pumpUntil([&] { return (dialog = findChooser(title)) != nullptr; }, 10000);
    return dialog;
  }
  // The chooser loads its folder in the background.
  static bool waitForFolder(GtkWidget* dialog, const std::string& path) {
    return pumpUntil([&] {
      // GTK returns a newly allocated path, or null while no folder is set, so each poll frees its
      // own copy.
      g_autofree gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
      return folder != nullptr && path == folder;
    });
  }
  TempDir dir;
};

TEST_F(FileSelectorPlugin, OpenDialogShowsOverTheWindowAndCancelAnswersNull) {
  ChannelAnswer answer;
  start(&answer, channels::kFileSelector, "openFile",
        {{"title", "Choose a price list"},
         {"initialDirectory", dir.path()},
         {"acceptedTypeGroups", {{{"label", "Spreadsheets"}, {"extensions", {"csv", "xlsx"}}}}}});
  GtkWidget* dialog = waitForChooser("Choose a price list");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(window));
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)), GTK_FILE_CHOOSER_ACTION_OPEN);
  EXPECT_TRUE(waitForFolder(dialog, dir.path()));
  GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(dialog));
  ASSERT_EQ(g_slist_length(filters), 1u);
  EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data)), "Spreadsheets");
  // The list belongs to the caller but the filters in it stay the chooser's, so the list alone is
  // freed.
  g_slist_free(filters);
  EXPECT_FALSE(answer.answered);

  GtkWidget* cancel = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  ASSERT_NE(cancel, nullptr);
  gtk_button_clicked(GTK_BUTTON(cancel));
  ASSERT_TRUE(pumpUntil([&] { return answer.answered; }));
  EXPECT_TRUE(answer.ok());
  EXPECT_TRUE(answer.result.is_null());
  EXPECT_EQ(findChooser("Choose a price list"), nullptr);
}

// The terminal's screen is 1280 by 720: the chooser's own default size is taller, which put its
// buttons below the screen's edge, and once made smaller it stayed where the taller one had been
// placed, its title and location bar above the screen's top.
TEST_F(FileSelectorPlugin, TheDialogAndItsButtonsFitOnTheScreen) {
  // Over the terminal's window as it is shown: the whole screen.
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  gtk_widget_show_all(window);
  ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(window); }));
  // Wearing the terminal's theme, and with the size the chooser keeps from its last use on a
  // larger screen: the walk met it 822 high.
  GtkCssProvider* theme = gtk_css_provider_new();
  gtk_css_provider_load_from_data(theme, AppTheme::darkCss().c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(theme),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  GSettings* kept = g_settings_new("org.gtk.Settings.FileChooser");
  int keptWidth = -1, keptHeight = -1;
  g_settings_get(kept, "window-size", "(ii)", &keptWidth, &keptHeight);
  // At 822 this is taller than the 720 pixel screen, so a dialog that took the stored size
  // unchanged could not fit. The old values are read first so that the end of the test can restore
  // them.
  g_settings_set(kept, "window-size", "(ii)", 1096, 822);
  ChannelAnswer answer;
  start(&answer, channels::kFileSelector, "openFile",
        {{"title", "Choose a photo"}, {"initialDirectory", dir.path()}});
  GtkWidget* dialog = waitForChooser("Choose a photo");
  ASSERT_NE(dialog, nullptr);
  GdkRectangle area;
  gdk_monitor_get_geometry(gdk_display_get_monitor(gtk_widget_get_display(dialog), 0), &area);
  const int screenHeight = area.height;
  const int screenWidth = area.width;
  auto fits = [&](GtkWidget* widget) {
    // An unmapped widget has no settled place on the screen yet, so it counts as not fitting and
    // the poll goes on.
    if (!gtk_widget_get_mapped(widget)) return false;
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    // A widget without a GdkWindow of its own reports its parent's, and its allocation is relative
    // to that window. A button allocated at (900, 600) in a window whose origin is (100, 24) is
    // therefore at (1000, 624) on the screen; without the addition it would be taken to be at
    // (100, 24).
    if (gtk_widget_get_has_window(widget) == FALSE) {
      x += a.x;
      y += a.y;
    }
    return x >= 0 && y >= 0 && x + a.width <= screenWidth && y + a.height <= screenHeight;
  };
  for (int response : {GTK_RESPONSE_ACCEPT, GTK_RESPONSE_CANCEL}) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
    ASSERT_NE(button, nullptr);
    // Polled, since resizing and placing the dialog can take several turns of the main loop.
    EXPECT_TRUE(pumpUntil([&] { return fits(dialog) && fits(button); })) << response;
  }
  // Centred over the window, so its top (the location bar with it) is on the screen.
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(dialog), &x, &y);
  const int width = gtk_widget_get_allocated_width(dialog);
  const int height = gtk_widget_get_allocated_height(dialog);
  // The tolerance of 2 pixels absorbs the halves dropped by integer division: a width of 1001
  // gives 500.
  EXPECT_NEAR(x + width / 2, screenWidth / 2, 2);
  EXPECT_NEAR(y + height / 2, screenHeight / 2, 2);
  // On a 720 pixel screen the dialog may be at most 672 high.
  EXPECT_LE(height, screenHeight - 48);
  std::vector<GtkWidget*> parts{dialog};
  // Walks the widget tree breadth first while parts grows. It goes by index because push_back can
  // move the storage, which would invalidate an iterator or a reference.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (GTK_IS_CONTAINER(parts[i])) {
      GList* children = gtk_container_get_children(GTK_CONTAINER(parts[i]));
      for (GList* l = children; l != nullptr; l = l->next) parts.push_back(GTK_WIDGET(l->data));
      g_list_free(children);
    }
  }
  int pathBars = 0;
  for (GtkWidget* part : parts) {
    // GtkPathBar is private to GTK 3 and has no public type macro, so it is recognised by its type
    // name.
    if (g_strcmp0(G_OBJECT_TYPE_NAME(part), "GtkPathBar") != 0) continue;
    ++pathBars;
    EXPECT_TRUE(fits(part)) << "the location bar";
  }
  // Without this the loop above would pass when no location bar was found at all.
  EXPECT_GT(pathBars, 0);
  gtk_button_clicked(
      GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL)));
  EXPECT_TRUE(pumpUntil([&] { return answer.answered; }));
  // The provider applies to the whole screen and would otherwise style the windows of later tests
  // too.
  gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(),
                                               GTK_STYLE_PROVIDER(theme));
  g_object_unref(theme);
  g_settings_set(kept, "window-size", "(ii)", keptWidth, keptHeight);
  g_object_unref(kept);
}

// Without a folder asked for, it opens where staff keep pictures (the home folder when there is
// no pictures folder), not on the empty list of recent files.
TEST_F(FileSelectorPlugin, WithoutAFolderItOpensOnThePicturesOrHome) {
  const gchar* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
  // An unset pictures folder gives null, and a configured one may not exist on disk; either way
  // the home folder is expected.
  const std::string expected = pictures != nullptr && g_file_test(pictures, G_FILE_TEST_IS_DIR)
                                   ? std::string(pictures)
                                   : std::string(g_get_home_dir());
  ChannelAnswer answer;
  start(&answer, channels::kFileSelector, "openFile", {{"title", "Choose a photo"}});
  GtkWidget* dialog = waitForChooser("Choose a photo");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(waitForFolder(dialog, expected)) << expected;
  gtk_button_clicked(
      GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL)));
  EXPECT_TRUE(pumpUntil([&] { return answer.answered; }));
}

TEST_F(FileSelectorPlugin, SaveDialogSuggestsTheNameAndAcceptAnswersThePath) {
  ChannelAnswer answer;
  start(&answer, channels::kFileSelector, "getSavePath",
        {{"title", "Export report"},
         {"initialDirectory", dir.path()},
         {"suggestedName", "shift-report.csv"}});
  GtkWidget* dialog = waitForChooser("Export report");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)), GTK_FILE_CHOOSER_ACTION_SAVE);
  // The expected answer is this folder joined with the suggested name, so clicking Accept before
  // the folder has loaded could give another path.
  ASSERT_TRUE(waitForFolder(dialog, dir.path()));
  g_autofree gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
  EXPECT_STREQ(name, "shift-report.csv");
  GtkWidget* accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  ASSERT_NE(accept, nullptr);
  gtk_button_clicked(GTK_BUTTON(accept));
  ASSERT_TRUE(pumpUntil([&] { return answer.answered; }, 10000));
  ASSERT_TRUE(answer.ok()) << answer.message;
  EXPECT_EQ(answer.result, dir.file("shift-report.csv"));
}

TEST_F(FileSelectorPlugin, UnknownMethodIsNotImplemented) {
  EXPECT_EQ(call(channels::kFileSelector, "pickFolder").kind, ME_METHOD_RESULT_NOT_IMPLEMENTED);
}

}  // namespace
}  // namespace morvane::testing
