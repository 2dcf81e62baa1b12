// The GTK backend on a real display (run under xvfb-run): each test queues
// the steps a user would take, run from a GTK timeout while the backend's
// dialog is up, then checks what the backend returned.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/ui/filedialog.h"
#include "tools/ui/gtkbackend.h"

namespace {

// A step returns true when it is done; false to be tried again on the next tick.
using Step = std::function<bool()>;

class Driver {
 public:
  explicit Driver(std::deque<Step> steps) : steps_(std::move(steps)) {
    source_ = g_timeout_add(50, tick, this);
  }
  ~Driver() { g_source_remove(source_); }
  bool finished() const { return steps_.empty(); }

 private:
  // Runs until the test ends, so that a dialog still up after the last step
  // is closed too: after about 20 s everything up is cancelled.
  static gboolean tick(gpointer self) {
    Driver* d = static_cast<Driver*>(self);
    if (++d->ticks_ > 400) {
      GList* all = gtk_window_list_toplevels();
      for (GList* w = all; w; w = w->next) {
        if (GTK_IS_DIALOG(w->data)) gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
      }
      g_list_free(all);
      return G_SOURCE_CONTINUE;
    }
    if (!d->steps_.empty() && d->steps_.front()()) d->steps_.pop_front();
    return G_SOURCE_CONTINUE;
  }

  std::deque<Step> steps_;
  guint source_ = 0;
  int ticks_ = 0;
};

// The visible dialog of the type, or null.
template <typename Test>
GtkWidget* shown(Test isType) {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* w = all; w; w = w->next) {
    GtkWidget* widget = GTK_WIDGET(w->data);
    if (isType(widget) && gtk_widget_get_mapped(widget)) found = widget;
  }
  g_list_free(all);
  return found;
}

GtkWidget* chooser() {
  return shown([](GtkWidget* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); });
}
GtkWidget* messageBox() {
  return shown([](GtkWidget* w) { return GTK_IS_MESSAGE_DIALOG(w); });
}

// Saves the screen to a PNG when TSY_UI_SHOTS names a folder (to look at the
// dialogs; not a check).
void screenshot(char const* name) {
  char const* dir = std::getenv("TSY_UI_SHOTS");
  if (!dir) return;
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                               gdk_window_get_height(root));
  if (!shot) return;
  std::string const path = std::string(dir) + "/" + name + ".png";
  gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
}

// A step that lets the newest window draw itself for a few ticks, then saves
// the screen when asked to.
Step shot(char const* name) {
  auto ticks = std::make_shared<int>(0);
  return [ticks, name] {
    if (std::getenv("TSY_UI_SHOTS") && ++*ticks < 6) return false;
    screenshot(name);
    return true;
  };
}

void click(GtkWidget* dialog, int response) {
  GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
  ASSERT_NE(button, nullptr);
  gtk_button_clicked(GTK_BUTTON(button));
}

std::string boxText(GtkWidget* box) {
  gchar* text = nullptr;
  g_object_get(box, "text", &text, nullptr);
  std::string s = text ? text : "";
  g_free(text);
  return s;
}

std::string chosenFile(GtkFileChooser* c) {
  gchar* file = gtk_file_chooser_get_filename(c);
  std::string s = file ? file : "";
  g_free(file);
  return s;
}

std::vector<std::string> selected(GtkWidget* dialog) {
  std::vector<std::string> names;
  GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
  for (GSList* f = files; f; f = f->next) names.push_back(static_cast<char*>(f->data));
  g_slist_free_full(files, g_free);
  return names;
}

class GtkBackendTest : public testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    dir_ = std::string(cwd) + "/gtk_" + std::to_string(getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str()), 0);
  }
  void touch(char const* name) {
    std::FILE* f = std::fopen(path(name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  std::string path(char const* name) const { return dir_ + "/" + name; }

  // Types a name into the save dialog, in the test's folder, and accepts
  // once the dialog shows that folder and the name. The chooser may check
  // the name in the background before it lets the answer through, so the
  // answer is repeated until the dialog is gone or a question is up.
  Step saveAs(char const* name) {
    auto phase = std::make_shared<int>(0);
    auto answered = std::make_shared<GtkWidget*>(nullptr);
    return [this, name, phase, answered] {
      GtkWidget* d = chooser();
      if (*answered && (d != *answered || messageBox())) return true;
      if (!d) return false;
      GtkFileChooser* c = GTK_FILE_CHOOSER(d);
      gchar* folder = gtk_file_chooser_get_current_folder(c);
      bool const there = folder && dir_ == folder;
      g_free(folder);
      if (*phase == 0) gtk_file_chooser_set_current_folder(c, dir_.c_str());
      if (*phase == 1 && there) gtk_file_chooser_set_current_name(c, name);
      if (*phase == 2 && there && chosenFile(c) == path(name)) {
        *answered = d;
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
      }
      if (*phase < 2) ++*phase;
      return false;
    };
  }

  std::string dir_;
  GtkBackend ui_{"gtkbackend_test"};
};

TEST_F(GtkBackendTest, OpenDialogReturnsTheChosenFilesAsAbsolutePaths) {
  touch("a.tsy");
  touch("b.tsy");
  touch("c.rib");
  std::vector<std::string> const want = {path("a.tsy"), path("b.tsy")};
  FileDialogOptions options;
  options.title = "Open one or more TSY Files";
  options.filter = "Tessaly Files (*.tsy)|*.tsy|All Files (*.*)|*.*||";
  options.defaultExt = ".tsy";
  options.mustExist = true;
  options.multiSelect = true;
  std::vector<std::string> filterNames;
  Driver driver({[&] {
    GtkWidget* d = chooser();
    if (!d) return false;
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d)), "Open one or more TSY Files");
    GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(d));
    for (GSList* f = filters; f; f = f->next)
      filterNames.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
    g_slist_free(filters);
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(d), dir_.c_str());
    return true;
  },
                 [&] {
                   // The folder loads in the background: select all until the
                   // two files that the first filter shows are selected.
                   GtkWidget* d = chooser();
                   if (!d) return false;
                   gtk_file_chooser_select_all(GTK_FILE_CHOOSER(d));
                   return selected(d).size() == want.size();
                 },
                 shot("open_tsy"), [&] {
                   GtkWidget* d = chooser();
                   if (!d) return false;
                   gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
                   return true;
                 }});
  DialogResult const r = ui_.openDialog(options);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(filterNames, (std::vector<std::string>{"Tessaly Files (*.tsy)", "All Files (*.*)"}));
  ASSERT_EQ(r.outcome, DialogOutcome::Accepted);
  std::vector<std::string> got = r.files;
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
  EXPECT_EQ(chooser(), nullptr);  // gone from the screen
}

TEST_F(GtkBackendTest, CancelReturnsNothing) {
  FileDialogOptions options;
  options.title = "Open RIB File";
  options.filter = "RIB Files (*.rib)|*.rib|All Files (*.*)|*.*||";
  Driver driver({[] { return chooser() != nullptr; }, shot("open_rib"), [&] {
                   click(chooser(), GTK_RESPONSE_CANCEL);
                   return true;
                 }});
  DialogResult const r = ui_.openDialog(options);
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(r.outcome, DialogOutcome::Cancelled);
  EXPECT_TRUE(r.files.empty());
}

TEST_F(GtkBackendTest, SaveDialogAddsTheExtensionAndAsksBeforeReplacing) {
  touch("kept.tsy");
  FileDialogOptions options;
  options.title = "Save TSY File";
  options.filter = "TSY Files (*.tsy)|*.tsy|All Files (*.*)|*.*||";
  options.defaultExt = ".tsy";
  options.overwritePrompt = true;
  std::string question;
  Driver driver({saveAs("kept"), [] { return messageBox() != nullptr; }, shot("save_question"),
                 [&] {
                   // "kept" becomes kept.tsy, which exists: our question, No.
                   GtkWidget* box = messageBox();
                   question = boxText(box);
                   click(box, GTK_RESPONSE_NO);
                   return true;
                 },
                 [] { return !messageBox() && chooser(); }, shot("save_tsy"), saveAs("fresh")});
  DialogResult const r = ui_.saveDialog(options);
  EXPECT_EQ(question, overwriteQuestion(path("kept.tsy")));
  ASSERT_EQ(r.outcome, DialogOutcome::Accepted);
  EXPECT_EQ(r.files, std::vector<std::string>{path("fresh.tsy")});

  // Yes replaces; a name with an extension keeps it.
  Driver again({saveAs("kept"), [&] {
                  GtkWidget* box = messageBox();
                  if (!box) return false;
                  click(box, GTK_RESPONSE_YES);
                  return true;
                }});
  DialogResult const replaced = ui_.saveDialog(options);
  EXPECT_EQ(replaced.files, std::vector<std::string>{path("kept.tsy")});

  Driver dotted({saveAs("scene.rib")});
  DialogResult const kept = ui_.saveDialog(options);
  EXPECT_EQ(kept.files, std::vector<std::string>{path("scene.rib")});
}

TEST_F(GtkBackendTest, MessageBoxClosesOnOk) {
  std::string text;
  Driver driver({[] { return messageBox() != nullptr; }, shot("message"), [&] {
                   GtkWidget* box = messageBox();
                   text = boxText(box);
                   click(box, GTK_RESPONSE_OK);
                   return true;
                 }});
  ui_.messageBox("Unable to exec tsyrun console app");
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(text, "Unable to exec tsyrun console app");
  EXPECT_EQ(messageBox(), nullptr);
}

}  // namespace
