/*
 * Drives the real GTK panels. Each command runs on its own thread through in_pool, while the test
 * thread spins the main loop with spin_until, finds the shown chooser or question among the
 * top-level windows, and answers it with gtk_dialog_response. The pure helpers, extension_pattern,
 * with_extension and saving_as, are checked directly against tables of cases. A Pending that is
 * dropped before its answer was taken cancels whatever is still up, so a failed assertion never
 * leaves a command thread blocked.
 */
#include "dialog.hpp"

#include <gtk/gtk.h>

#include <testing/display.hpp>

#include <gtest/gtest.h>
#include <testing/testing.hpp>

#include <filesystem>
#include <fstream>
#include <future>
#include <unistd.h>

using namespace host;

namespace fs = std::filesystem;
using testing_display::spin_until;

namespace {

// The last shown top-level window of a GType, once one is up.
gpointer shown_window_of(GType type) {
    // Found is overwritten on each match, so the last visible window of the type in the list is
    // the one returned.
    gpointer found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
        if (G_TYPE_CHECK_INSTANCE_TYPE(w->data, type) && gtk_widget_get_visible(GTK_WIDGET(w->data))) found = w->data;
    g_list_free(windows);
    return found;
}

// The chooser's own dialog, once it is up.
GtkFileChooserDialog* up() {
    return static_cast<GtkFileChooserDialog*>(shown_window_of(GTK_TYPE_FILE_CHOOSER_DIALOG));
}

// The question asked before a file is replaced, once it is up.
GtkMessageDialog* question() { return static_cast<GtkMessageDialog*>(shown_window_of(GTK_TYPE_MESSAGE_DIALOG)); }

std::string text_of(GtkMessageDialog* dialog) {
    gchar* text = nullptr;
    // g_object_get hands back a newly allocated copy of the property, which is freed once it is
    // copied into the string.
    g_object_get(dialog, "text", &text, nullptr);
    std::string copy = text ? text : "";
    g_free(text);
    return copy;
}

// Runs a command on a pool-like thread while this, the main thread, runs the loop.
template <class T>
struct Pending {
    std::future<T> answer;
    // A zero wait polls the future without blocking the loop that has to produce the answer.
    bool ready() { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    // A test that stopped early still gets its command back, by cancelling whatever is up.
    ~Pending() {
        // get() leaves the future invalid, so a test that already took its answer skips the
        // cleanup.
        if (!answer.valid()) return;
        spin_until([&] {
            // The question is cancelled before any chooser, because cancelling it puts the panel
            // back up, which a later spin then cancels.
            if (GtkMessageDialog* asked = question()) gtk_dialog_response(GTK_DIALOG(asked), GTK_RESPONSE_CANCEL);
            else if (GtkFileChooserDialog* dialog = up()) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
            return ready();
        });
    }
};

template <class Work>
auto in_pool(Work work) {
    // launch::async gives the command a thread of its own, as the pool does; run on this thread,
    // show would refuse instead of waiting.
    return Pending<decltype(work())>{std::async(std::launch::async, std::move(work))};
}

struct Folder {
    fs::path path;
    // Two torrent files that differ only in the case of the extension, a file of another type, and
    // one subfolder.
    Folder() {
        path = testing_support::fresh_folder("dialog");
        std::ofstream(path / "a.torrent") << "a";
        std::ofstream(path / "b.TORRENT") << "b";
        std::ofstream(path / "c.txt") << "c";
        fs::create_directory(path / "sub");
    }
    ~Folder() { fs::remove_all(path); }
};

struct Window {
    // Created but never shown unless a test shows it, so the panels can be checked both with and
    // without a parent that takes a modal.
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    ~Window() { gtk_widget_destroy(widget); }
    std::function<GtkWindow*()> handle() {
        // Captures the widget pointer, so the getter stays valid only while this Window lives.
        return [w = widget] { return GTK_WINDOW(w); };
    }
};

TEST(Dialog, ExtensionPatternsIgnoreCase) {
    // Letters become a bracket holding both cases; a digit passes through unchanged, and a star is
    // bracketed so it matches only itself.
    EXPECT_EQ(dialog::extension_pattern("torrent"), "*.[tT][oO][rR][rR][eE][nN][tT]");
    EXPECT_EQ(dialog::extension_pattern("mp4"), "*.[mM][pP]4");
    EXPECT_EQ(dialog::extension_pattern("a*b"), "*.[aA][*][bB]");
}

TEST(Dialog, CancellingAnswersTheEmptyListAndTheEmptyText) {
    Window window;
    // The window was never shown, so this chooser gets no parent.
    auto opening = in_pool([&] { return dialog::dialog_open(window.handle(), false, false, false, "", "", {}); });
    ASSERT_TRUE(spin_until([] { return up() != nullptr; }));
    gtk_dialog_response(GTK_DIALOG(up()), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(spin_until([&] { return opening.ready(); }));
    auto opened = opening.answer.get();
    ASSERT_TRUE(opened.ok());
    EXPECT_TRUE(opened->empty());

    auto saving = in_pool([&] { return dialog::dialog_save(window.handle(), "", "new.torrent", "", {"torrent"}); });
    ASSERT_TRUE(spin_until([] { return up() != nullptr; }));
    // Closing the panel counts as cancelling: the response is not ACCEPT, the list stays empty,
    // and dialog_save turns an empty list into an empty string.
    gtk_dialog_response(GTK_DIALOG(up()), GTK_RESPONSE_DELETE_EVENT);
    ASSERT_TRUE(spin_until([&] { return saving.ready(); }));
    auto saved = saving.answer.get();
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(*saved, "");
}

TEST(Dialog, OpenWithExtensionsFiltersByTypeAndAnswersTheChosenPaths) {
    Folder folder;
    Window window;
    gtk_widget_show(window.widget);
    // The window must be mapped first, since the parent check needs it visible and with a native
    // window that is not minimized.
    ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(window.widget); }));

    auto opening = in_pool([&] {
        return dialog::dialog_open(window.handle(), false, false, true, folder.path.string(), "Torrent files",
                                   {"torrent"});
    });
    ASSERT_TRUE(spin_until([] { return up() != nullptr; }));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(up());
    // Modal for the visible window.
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(up())), GTK_WINDOW(window.widget));
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_OPEN);
    EXPECT_TRUE(gtk_file_chooser_get_select_multiple(chooser));
    GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
    ASSERT_NE(filter, nullptr);
    EXPECT_STREQ(gtk_file_filter_get_name(filter), "Torrent files");
    // The filter is tried on a display name alone, which is all its patterns look at.
    auto passes = [&](const char* name) {
        std::string display = name;
        GtkFileFilterInfo info{};
        info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
        info.display_name = display.c_str();
        return gtk_file_filter_filter(filter, &info) != FALSE;
    };
    EXPECT_TRUE(passes("a.torrent"));
    EXPECT_TRUE(passes("b.TORRENT"));
    EXPECT_FALSE(passes("c.txt"));

    // GTK's chooser takes one file at a time from code; the folder loads in the background.
    ASSERT_TRUE(spin_until([&] {
        gtk_file_chooser_select_filename(chooser, (folder.path / "b.TORRENT").c_str());
        GSList* chosen = gtk_file_chooser_get_filenames(chooser);
        guint n = g_slist_length(chosen);
        g_slist_free_full(chosen, g_free);
        return n == 1;
    }));
    gtk_dialog_response(GTK_DIALOG(up()), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(spin_until([&] { return opening.ready(); }));
    auto opened = opening.answer.get();
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(*opened, std::vector<std::string>{(folder.path / "b.TORRENT").string()});
}

// Folder without either chooses folders only; the torrent extension is dropped because folder is
// set, and the hidden window gives no parent.
TEST(Dialog, FoldersOnlyStandFreeOfAHiddenWindowWithoutAFilter) {
    Folder folder;
    Window window;  // never shown
    auto opening = in_pool([&] {
        return dialog::dialog_open(window.handle(), true, false, false, folder.path.string(), "", {"torrent"});
    });
    ASSERT_TRUE(spin_until([] { return up() != nullptr; }));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(up());
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(up())), nullptr);
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    EXPECT_EQ(gtk_file_chooser_get_filter(chooser), nullptr);
    // Multiple was passed false, so only one folder can be picked.
    EXPECT_FALSE(gtk_file_chooser_get_select_multiple(chooser));
    ASSERT_TRUE(spin_until([&] {
        gtk_file_chooser_select_filename(chooser, (folder.path / "sub").c_str());
        char* chosen = gtk_file_chooser_get_filename(chooser);
        bool ok = chosen && folder.path / "sub" == chosen;
        g_free(chosen);
        return ok;
    }));
    gtk_dialog_response(GTK_DIALOG(up()), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(spin_until([&] { return opening.ready(); }));
    auto opened = opening.answer.get();
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(*opened, std::vector<std::string>{(folder.path / "sub").string()});
}

TEST(Dialog, ExtensionsThatNameNoTypeNarrowNothing) {
    struct Case {
        bool save;
        std::vector<std::string> extensions;
    };
    // No extensions, one empty extension, and two empty ones in a save panel: each leaves the list
    // of patterns empty after the empty ones are skipped, so no filter is added despite the kind
    // name.
    for (const Case& c : {Case{false, {}}, Case{false, {""}}, Case{true, {"", ""}}}) {
        SCOPED_TRACE(testing::Message() << "save " << c.save << ", " << c.extensions.size() << " extensions");
        Window window;
        auto asking = in_pool([&] {
            // Both branches return ok(), a bool, so the lambda has one return type for in_pool.
            if (c.save) return dialog::dialog_save(window.handle(), "", "x", "Torrent files", c.extensions).ok();
            return dialog::dialog_open(window.handle(), false, false, false, "", "Torrent files", c.extensions).ok();
        });
        ASSERT_TRUE(spin_until([] { return up() != nullptr; }));
        // Without a filter every file can be chosen; an empty filter would show none.
        EXPECT_EQ(gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(up())), nullptr);
        gtk_dialog_response(GTK_DIALOG(up()), GTK_RESPONSE_CANCEL);
        ASSERT_TRUE(spin_until([&] { return asking.ready(); }));
        EXPECT_TRUE(asking.answer.get());
        // Waiting for the chooser to go keeps up() from finding the previous case's panel in the
        // next round.
        ASSERT_TRUE(spin_until([] { return up() == nullptr; }));
    }
}

TEST(Dialog, SaveProposesTheNameAndAnswersThePath) {
    Folder folder;
    Window window;
    auto saving = in_pool([&] {
        return dialog::dialog_save(window.handle(), folder.path.string(), "new.torrent", "", {"torrent"});
    });
    ASSERT_TRUE(spin_until([] { return up() != nullptr; }));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(up());
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
    char* name = gtk_file_chooser_get_current_name(chooser);
    EXPECT_STREQ(name, "new.torrent");
    g_free(name);
    EXPECT_TRUE(gtk_file_chooser_get_create_folders(chooser));
    // The start folder is applied in the background, so the test waits until the chooser reports
    // it.
    ASSERT_TRUE(spin_until([&] {
        char* current = gtk_file_chooser_get_current_folder(chooser);
        bool ok = current && folder.path == current;
        g_free(current);
        return ok;
    }));
    gtk_dialog_response(GTK_DIALOG(up()), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(spin_until([&] { return saving.ready(); }));
    auto saved = saving.answer.get();
    ASSERT_TRUE(saved.ok());
    // The proposed name already ends in .torrent, so it is answered unchanged.
    EXPECT_EQ(*saved, (folder.path / "new.torrent").string());
}

TEST(Dialog, SaveKeepsTheUserToTheRequestedType) {
    Folder folder;
    Window window;
    auto saving = in_pool([&] {
        return dialog::dialog_save(window.handle(), folder.path.string(), "new.torrent", "", {"torrent"});
    });
    ASSERT_TRUE(spin_until([] { return up() != nullptr; }));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(up());
    ASSERT_TRUE(spin_until([&] {
        char* current = gtk_file_chooser_get_current_folder(chooser);
        bool ok = current && folder.path == current;
        g_free(current);
        return ok;
    }));
    // This name ends in none of the requested extensions, so the first one, torrent, is appended.
    gtk_file_chooser_set_current_name(chooser, "notes.txt");  // as the user types it
    gtk_dialog_response(GTK_DIALOG(up()), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(spin_until([&] { return saving.ready(); }));
    auto saved = saving.answer.get();
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(*saved, (folder.path / "notes.txt.torrent").string());

    struct Case {
        const char* chosen;
        std::vector<std::string> extensions;
        const char* answer;
    };
    // Each row is a chosen path, the requested extensions, and the path it becomes. Only the part
    // after the last slash is compared, so a dot in the folder name counts for nothing. A name
    // that equals the ending exactly, as .torrent does, is not longer than it, so it counts as
    // having no extension. Empty extensions are skipped, and the first non-empty one is the one
    // added. An empty path, a cancel, stays empty.
    const Case cases[] = {
        {"/d/a.torrent", {"torrent"}, "/d/a.torrent"},
        {"/d/a.TORRENT", {"torrent"}, "/d/a.TORRENT"},
        {"/d/a", {"torrent"}, "/d/a.torrent"},
        {"/d/a.txt", {"torrent", "tolvane"}, "/d/a.txt.torrent"},
        {"/d/a.tolvane", {"torrent", "tolvane"}, "/d/a.tolvane"},
        {"/d/.torrent", {"torrent"}, "/d/.torrent.torrent"},  // a hidden name, not an extension
        {"/d.torrent/a", {"torrent"}, "/d.torrent/a.torrent"},
        {"/d/a", {"", "toml"}, "/d/a.toml"},
        {"/d/a.txt", {}, "/d/a.txt"},
        {"/d/a.txt", {""}, "/d/a.txt"},
        {"", {"torrent"}, ""},  // cancelled
    };
    for (const auto& c : cases) EXPECT_EQ(dialog::with_extension(c.chosen, c.extensions), c.answer) << c.chosen;
}

TEST(Dialog, OnlyANameTheExtensionMadeThatIsTakenNeedsAQuestion) {
    Folder folder;
    std::ofstream(folder.path / "notes.torrent") << "precious";
    // A link to a file that does not exist: symlink_status still reports something there, so it
    // counts as taken.
    fs::create_symlink(folder.path / "nowhere", folder.path / "link.torrent");
    struct Case {
        const char* chosen;
        std::vector<std::string> extensions;
        const char* path;
        bool ask_first;
    };
    // notes becomes notes.torrent, which exists and differs from the chosen path, so the user is
    // asked. notes.torrent is unchanged, so GTK's own check has already covered it. fresh.torrent
    // is not found, and with no extensions notes is left unchanged.
    const Case cases[] = {
        {"notes", {"torrent"}, "notes.torrent", true},
        {"link", {"torrent"}, "link.torrent", true},  // writing there would follow the link
        {"notes.torrent", {"torrent"}, "notes.torrent", false},  // typed so, GTK has asked already
        {"a.torrent", {"torrent"}, "a.torrent", false},
        {"fresh", {"torrent"}, "fresh.torrent", false},
        {"notes", {}, "notes", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        auto saving = dialog::saving_as((folder.path / c.chosen).string(), c.extensions);
        EXPECT_EQ(saving.path, (folder.path / c.path).string());
        EXPECT_EQ(saving.ask_first, c.ask_first);
    }
}

// The first typed notes raises the question, and declining goes back to the panel; the second
// typed notes is accepted at the question; a third request closes the question and then cancels
// the panel it returns to.
TEST(Dialog, SaveAsksBeforeAnsweringAFileOnlyTheAddedExtensionNames) {
    Folder folder;
    std::ofstream(folder.path / "notes.torrent") << "precious";
    Window window;
    gtk_widget_show(window.widget);
    ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(window.widget); }));
    auto saving = in_pool([&] {
        return dialog::dialog_save(window.handle(), folder.path.string(), "new.torrent", "", {"torrent"});
    });
    // Types `name` into the panel once its folder is shown, and saves.
    auto type_and_save = [&](const char* name) {
        ASSERT_TRUE(spin_until([] { return up() != nullptr; }));
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(up());
        ASSERT_TRUE(spin_until([&] {
            char* current = gtk_file_chooser_get_current_folder(chooser);
            bool ok = current && folder.path == current;
            g_free(current);
            return ok;
        }));
        gtk_file_chooser_set_current_name(chooser, name);
        gtk_dialog_response(GTK_DIALOG(up()), GTK_RESPONSE_ACCEPT);
    };

    type_and_save("notes");
    ASSERT_TRUE(spin_until([] { return question() != nullptr; }));
    EXPECT_EQ(text_of(question()), "A file named “notes.torrent” already exists.  Do you want to replace it?");
    // The question is modal for the visible window, as the chooser was.
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(question())), GTK_WINDOW(window.widget));
    // The command is still waiting: the chooser has answered, but the request now belongs to the
    // question.
    EXPECT_FALSE(saving.ready());
    // Declining goes back to the panel, with the whole name in it and GTK's own question for it.
    gtk_dialog_response(GTK_DIALOG(question()), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(spin_until([] { return up() != nullptr; }));
    char* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(up()));
    EXPECT_STREQ(name, "notes.torrent");
    g_free(name);
    // The panel that comes back still asks GTK's question itself when the full name is confirmed.
    EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(GTK_FILE_CHOOSER(up())));
    EXPECT_FALSE(saving.ready());

    type_and_save("notes");
    ASSERT_TRUE(spin_until([] { return question() != nullptr; }));
    gtk_dialog_response(GTK_DIALOG(question()), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(spin_until([&] { return saving.ready(); }));
    auto saved = saving.answer.get();
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(*saved, (folder.path / "notes.torrent").string());
    // Answering destroyed the question before the path was handed back.
    EXPECT_EQ(question(), nullptr);

    // Cancelling the panel it went back to answers no choice, as any cancel does.
    auto again = in_pool([&] {
        return dialog::dialog_save(window.handle(), folder.path.string(), "new.torrent", "", {"torrent"});
    });
    type_and_save("notes");
    ASSERT_TRUE(spin_until([] { return question() != nullptr; }));
    // Any response other than ACCEPT, closing included, goes back to the panel instead of
    // answering.
    gtk_dialog_response(GTK_DIALOG(question()), GTK_RESPONSE_DELETE_EVENT);
    ASSERT_TRUE(spin_until([] { return up() != nullptr; }));
    gtk_dialog_response(GTK_DIALOG(up()), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(spin_until([&] { return again.ready(); }));
    auto cancelled = again.answer.get();
    ASSERT_TRUE(cancelled.ok());
    EXPECT_EQ(*cancelled, "");
    // The panels only answer paths and write nothing, so the existing file keeps its text through
    // every step.
    EXPECT_EQ(testing_support::read_file(folder.path / "notes.torrent"), "precious");
}

// The idle callback runs on the thread that owns the default main context, so show refuses at once
// instead of waiting on a chooser that only this thread could put up; the null window is never
// called.
TEST(Dialog, CalledOnTheMainLoopsOwnThreadItRefusesInsteadOfWaitingForItself) {
    bool ran = false;
    g_idle_add(
        [](gpointer data) {
            auto answer = dialog::dialog_open(nullptr, false, false, false, "", "", {});
            *static_cast<bool*>(data) = !answer.ok() && answer.error() == "the box never answered";
            return G_SOURCE_REMOVE;
        },
        &ran);
    ASSERT_TRUE(spin_until([&] { return ran; }));
}

}  // namespace
