// GLib's objects and strings held by unique_ptr, so every way out of a function lets go of them.
#pragma once

#include <glib-object.h>

#include <memory>

namespace host::xdg {

struct GLibRelease {
    void operator()(GKeyFile* keys) const { g_key_file_unref(keys); }
    void operator()(gchar* text) const { g_free(text); }
    // Any other type here is a GObject.
    template <class T>
    void operator()(T* object) const {
        g_object_unref(object);
    }
};

template <class T>
using Owned = std::unique_ptr<T, GLibRelease>;

}  // namespace host::xdg
