// The file selector's dialogs under Xvfb: they open over the view's window and answer a cancel
// with null and an accept with the chosen path.
#include "file_selector/file_selector_plugin.h"

#include <gtest/gtest.h>

#include "app/core/event_loop.h"
#include "morvane_plugins/channels.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/support/temp_dir.h"

namespace morvane::testing {
namespace {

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
    pumpUntil([&] { return (dialog = findChooser(title)) != nullptr; }, 10000);
    return dialog;
  }
  // The chooser loads its folder in the background.
  static bool waitForFolder(GtkWidget* dialog, const std::string& path) {
    return pumpUntil([&] {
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

TEST_F(FileSelectorPlugin, SaveDialogSuggestsTheNameAndAcceptAnswersThePath) {
  ChannelAnswer answer;
  start(&answer, channels::kFileSelector, "getSavePath",
        {{"title", "Export report"},
         {"initialDirectory", dir.path()},
         {"suggestedName", "shift-report.csv"}});
  GtkWidget* dialog = waitForChooser("Export report");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)), GTK_FILE_CHOOSER_ACTION_SAVE);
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
