#!/usr/bin/python3
"""close_window.py TITLE [SECONDS]: waits until a top-level window titled TITLE is mapped on
$DISPLAY, then asks it to close the way a window manager would (WM_DELETE_WINDOW).

Exits 0 once the request is sent, 1 when no such window appeared in time (default 60 s).
"""

import sys
import time

from Xlib import X, display, protocol


def titled(disp, window, title):
    for name in ("_NET_WM_NAME", "WM_NAME"):
        prop = window.get_full_property(disp.intern_atom(name), X.AnyPropertyType)
        if prop is not None:
            value = prop.value
            text = value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)
            if text == title:
                return True
    return False


def find(disp, title):
    """The mapped window titled `title`, at any depth below the root, or None."""
    pending = [disp.screen().root]
    while pending:
        window = pending.pop()
        try:
            children = window.query_tree().children
            for child in children:
                if child.get_attributes().map_state == X.IsViewable and titled(disp, child, title):
                    return child
                pending.append(child)
        except Exception:  # a window may go while it is looked at
            continue
    return None


def main():
    title = sys.argv[1]
    deadline = time.monotonic() + (float(sys.argv[2]) if len(sys.argv) > 2 else 60.0)
    disp = display.Display()
    while time.monotonic() < deadline:
        window = find(disp, title)
        if window is not None:
            protocols = disp.intern_atom("WM_PROTOCOLS")
            delete = disp.intern_atom("WM_DELETE_WINDOW")
            event = protocol.event.ClientMessage(
                window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            window.send_event(event)
            disp.flush()
            print(f"close_window: asked {title!r} (window {window.id:#x}) to close")
            return 0
        time.sleep(0.2)
    print(f"close_window: no window titled {title!r} appeared", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
