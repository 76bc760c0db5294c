#!/usr/bin/python3
"""Another program on the test's desktop, for handing things to tolvane the way a person does:

    other_program.py drag URI     a window titled "other program" whose button drags URI (a
                                  text/uri-list, as a file manager drags a file)
    other_program.py copy TEXT    puts TEXT on the clipboard and keeps it there

Prints "ready" once it is, and runs until it is ended.
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def drag(uri):
    window = Gtk.Window(title="other program")
    window.move(0, 0)
    window.set_default_size(160, 120)
    button = Gtk.Button(label="drag me")
    button.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    button.drag_source_add_uri_targets()
    button.connect("drag-data-get", lambda _w, _c, data, _i, _t: data.set_uris([uri]))
    window.add(button)
    window.show_all()


def copy(text):
    Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).set_text(text, -1)


if __name__ == "__main__":
    {"drag": drag, "copy": copy}[sys.argv[1]](sys.argv[2])
    print("ready", flush=True)
    Gtk.main()
