#include "dialog.hpp"

#include <gtk/gtk.h>

#include <cctype>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

namespace host::dialog {

namespace {

using Paths = std::vector<std::string>;

// One request on its way to the main thread. Dropping it without an answer (the loop never ran
// it) breaks the promise, which the waiting command reports.
struct Request {
    std::function<GtkWindow*()> window;
    Asked asked;
    std::promise<Paths> answer;
};

bool can_take_a_modal(GtkWindow* window) {
    if (window == nullptr || !gtk_widget_get_visible(GTK_WIDGET(window))) return false;
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    return native != nullptr && (gdk_window_get_state(native) & GDK_WINDOW_STATE_ICONIFIED) == 0;
}

void put_up(std::unique_ptr<Request> request);

// Lets go of a chooser once its own response handling has unwound, not in the middle of it.
void release_later(gpointer chooser) {
    g_idle_add(
        [](gpointer object) {
            g_object_unref(object);
            return G_SOURCE_REMOVE;
        },
        chooser);
}

GtkWindow* modal_parent(const Request& request) {
    GtkWindow* parent = request.window ? request.window() : nullptr;
    return can_take_a_modal(parent) ? parent : nullptr;
}

// GTK's own question for a typed name that is taken, in GTK's words and the user's language.
void ask_to_replace(std::unique_ptr<Request> request, const std::string& path) {
    auto gtk = [](const char* text) { return g_dgettext("gtk30", text); };
    gchar* name = g_filename_display_basename(path.c_str());
    gchar* folder_path = g_path_get_dirname(path.c_str());
    gchar* folder = g_filename_display_basename(folder_path);
    gchar* question = g_strdup_printf(gtk("A file named “%s” already exists.  Do you want to replace it?"), name);
    auto flags = GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
    GtkWidget* dialog =
        gtk_message_dialog_new(modal_parent(*request), flags, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question);
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(dialog), gtk("The file already exists in “%s”.  Replacing it will overwrite its contents."), folder);
    gtk_dialog_add_button(GTK_DIALOG(dialog), gtk("_Cancel"), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), gtk("_Replace"), GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    g_free(question);
    g_free(folder);
    g_free(folder_path);
    g_free(name);

    // The dialog holds the request: one destroyed without an answer drops it, which the waiting
    // command reports as a box that never answered.
    struct Asking {
        std::unique_ptr<Request> request;
        std::string path;
    };
    auto* asking = new Asking{std::move(request), path};
    g_object_set_data_full(G_OBJECT(dialog), "asking", asking, [](gpointer data) { delete static_cast<Asking*>(data); });
    auto on_answer = +[](GtkDialog* dialog, gint response, gpointer data) {
        auto* asking = static_cast<Asking*>(data);
        std::unique_ptr<Request> request = std::move(asking->request);
        std::filesystem::path path = asking->path;
        gtk_widget_destroy(GTK_WIDGET(dialog));
        if (response == GTK_RESPONSE_ACCEPT) {
            request->answer.set_value(Paths{path.string()});
            return;
        }
        // As GTK does for a typed name: back to the panel, with the whole name in it this time.
        request->asked.start = path.parent_path().string();
        request->asked.name = path.filename().string();
        put_up(std::move(request));
    };
    g_signal_connect(dialog, "response", G_CALLBACK(on_answer), asking);
    gtk_widget_show(dialog);
}

void on_response(GtkNativeDialog* native, gint response, gpointer data) {
    std::unique_ptr<Request> request(static_cast<Request*>(data));
    release_later(native);
    Paths paths;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
        for (GSList* f = files; f; f = f->next) {
            paths.emplace_back(static_cast<char*>(f->data));
            g_free(f->data);
        }
        g_slist_free(files);
    }
    if (request->asked.save_panel && !paths.empty()) {
        Saving saving = saving_as(paths.front(), request->asked.extensions);
        if (saving.ask_first) return ask_to_replace(std::move(request), saving.path);
        paths = {saving.path};
    }
    request->answer.set_value(std::move(paths));
}

// What the main loop is handed: the request leaves it when the chooser takes it over, and
// whatever is still in it when the loop lets go is dropped, unanswered.
struct Task {
    std::unique_ptr<Request> request;
};

void drop_task(gpointer data) { delete static_cast<Task*>(data); }

void put_up(std::unique_ptr<Request> request) {
    const Asked& asked = request->asked;
    GtkWindow* parent = modal_parent(*request);

    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
    if (asked.save_panel)
        action = GTK_FILE_CHOOSER_ACTION_SAVE;
    else if (asked.folder && !asked.either)
        action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    const char* title = asked.save_panel ? "Save" : (action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER ? "Choose" : "Open");
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(title, parent, action, asked.save_panel ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_create_folders(files, TRUE);
    gtk_file_chooser_set_local_only(files, TRUE);
    if (!asked.start.empty()) gtk_file_chooser_set_current_folder(files, asked.start.c_str());
    if (asked.save_panel) {
        gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
        if (!asked.name.empty()) gtk_file_chooser_set_current_name(files, asked.name.c_str());
    } else {
        gtk_file_chooser_set_select_multiple(files, asked.multiple);
    }
    // GTK 3 has no chooser that takes both files and folders: with `either` it takes files, and
    // no type filter narrows them.
    // An empty extension names no type and narrows nothing; a filter without a single pattern
    // would hide every file.
    std::vector<std::string> extensions;
    if (!asked.folder && !asked.either)
        for (const std::string& extension : asked.extensions)
            if (!extension.empty()) extensions.push_back(extension);
    if (!extensions.empty()) {
        GtkFileFilter* filter = gtk_file_filter_new();
        std::string patterns;
        for (const std::string& extension : extensions) {
            gtk_file_filter_add_pattern(filter, extension_pattern(extension).c_str());
            patterns += (patterns.empty() ? "*." : ", *.") + extension;
        }
        gtk_file_filter_set_name(filter, asked.kind.empty() ? patterns.c_str() : asked.kind.c_str());
        gtk_file_chooser_add_filter(files, filter);  // the chooser takes the floating reference
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), parent != nullptr);
    g_signal_connect(chooser, "response", G_CALLBACK(on_response), request.release());
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

gboolean put_up_task(gpointer data) {
    put_up(std::move(static_cast<Task*>(data)->request));
    return G_SOURCE_REMOVE;
}

}  // namespace

std::string extension_pattern(const std::string& extension) {
    std::string pattern = "*.";
    for (unsigned char c : extension) {
        if (std::isalpha(c)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(c));
            pattern += static_cast<char>(std::toupper(c));
            pattern += ']';
        } else if (c == '[' || c == ']' || c == '*' || c == '?') {
            pattern += '[';
            pattern += static_cast<char>(c);
            pattern += ']';
        } else {
            pattern += static_cast<char>(c);
        }
    }
    return pattern;
}

std::string with_extension(const std::string& chosen, const std::vector<std::string>& extensions) {
    auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    std::string name = lower(chosen.substr(chosen.rfind('/') + 1));
    const std::string* first = nullptr;
    for (const std::string& extension : extensions) {
        if (extension.empty()) continue;
        if (first == nullptr) first = &extension;
        std::string ending = "." + lower(extension);
        if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            return chosen;
    }
    return first == nullptr || chosen.empty() ? chosen : chosen + "." + *first;
}

Saving saving_as(const std::string& chosen, const std::vector<std::string>& extensions) {
    Saving saving{with_extension(chosen, extensions), false};
    std::error_code ignored;
    // A link that leads nowhere is taken too: writing there would follow it.
    auto there = std::filesystem::symlink_status(saving.path, ignored).type();
    saving.ask_first = saving.path != chosen && there != std::filesystem::file_type::not_found;
    return saving;
}

plinth::Result<std::vector<std::string>> show(std::function<GtkWindow*()> window, const Asked& asked) {
    auto task = std::make_unique<Task>();
    task->request = std::make_unique<Request>();
    task->request->window = std::move(window);
    task->request->asked = asked;
    std::future<Paths> answer = task->request->answer.get_future();
    // Waiting here on the main thread would wait for ourselves.
    if (g_main_context_is_owner(g_main_context_default())) return plinth::fail("the box never answered");
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, put_up_task, task.release(), drop_task);
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return plinth::fail("the box never answered");
    }
}

plinth::Result<std::vector<std::string>> dialog_open(std::function<GtkWindow*()> window, bool folder, bool either,
                                                     bool multiple, const std::string& start, const std::string& kind,
                                                     const std::vector<std::string>& extensions) {
    Asked asked;
    asked.folder = folder;
    asked.either = either;
    asked.multiple = multiple;
    asked.start = start;
    asked.kind = kind;
    asked.extensions = extensions;
    return show(std::move(window), asked);
}

plinth::Result<std::string> dialog_save(std::function<GtkWindow*()> window, const std::string& start,
                                        const std::string& name, const std::string& kind,
                                        const std::vector<std::string>& extensions) {
    Asked asked;
    asked.save_panel = true;
    asked.start = start;
    asked.name = name;
    asked.kind = kind;
    asked.extensions = extensions;
    auto chosen = show(std::move(window), asked);
    if (!chosen) return std::move(chosen).take_error();
    return chosen->empty() ? std::string() : chosen->front();
}

}  // namespace host::dialog
