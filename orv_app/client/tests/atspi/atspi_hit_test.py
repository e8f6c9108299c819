#!/usr/bin/python3
"""The client under AT-SPI: starts it with Qt's AT-SPI bridge on, finds its
main window on the accessibility bus, and asks GetAccessibleAtPoint at the
centre of every button that shows, expecting that button back (the window's
safe hit test), then at points over nothing; the client must still run.

Run inside dbus-run-session with DISPLAY set. Exit 0 pass, 1 fail, 77 skip.
"""
import os
import subprocess
import sys
import time

try:
    import pyatspi
    from gi.repository import GLib
except ImportError:
    print("pyatspi is not installed")
    sys.exit(77)


def children(node):
    # The client builds and drops controls while a test walks its tree: an
    # object gone from the bus meanwhile has no children and is no match.
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            c = node.getChildAtIndex(i)
        except Exception:
            continue
        if c is not None:
            yield c


def role_of(node):
    """The node's role name, or None once it is gone from the bus."""
    try:
        return node.getRoleName()
    except Exception:
        return None


def name_of(node):
    try:
        return node.name
    except Exception:
        return None


def is_showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def extents(node):
    try:
        return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except Exception:
        return None


def buttons(node, depth=0):
    if depth > 6:
        return
    for c in children(node):
        if role_of(c) == "push button":
            yield c
        yield from buttons(c, depth + 1)


def wait_for(what, condition, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            value = condition()
        except GLib.GError as e:
            # A client busy on its GUI thread misses the bus's reply deadline;
            # the question is asked again.
            print("no answer yet:", e.message)
            value = None
        if value:
            return value
        time.sleep(0.5)
    print("timed out waiting for", what)
    return None


def client_app(proc):
    """The client's application on the accessibility bus while it runs."""
    if proc.poll() is not None:
        return None
    for a in children(pyatspi.Registry.getDesktop(0)):
        if name_of(a) == "OrvProClient":
            return a
    return None


def main():
    client = sys.argv[1]
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1", QT_QPA_PLATFORM="xcb",
               LIBGL_ALWAYS_SOFTWARE="1")
    proc = subprocess.Popen([client, "-smoke", "-swrender"], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        app = wait_for("the client on the accessibility bus", lambda: client_app(proc), 120)
        if app is None:
            return 1

        # The main window: the one with most buttons once its document is in.
        def main_window():
            best = None
            for w in children(app):
                n = sum(1 for _ in buttons(w))
                if n >= 5 and (best is None or n > best[1]):
                    best = (w, n)
            return best

        found = wait_for("the main window's buttons", main_window, 120)
        if found is None:
            return 1
        window = found[0]
        component = window.queryComponent()
        checked = matched = 0
        for b in buttons(window):
            e = extents(b)
            if not b.name or e is None or e.width <= 0 or e.height <= 0:
                continue
            checked += 1
            hit = component.getAccessibleAtPoint(e.x + e.width // 2, e.y + e.height // 2, pyatspi.DESKTOP_COORDS)
            same = hit is not None and hit.name == b.name and hit.getRoleName() == b.getRoleName()
            matched += same
            print("button %-20r at %s -> %s" % (b.name, (e.x, e.y, e.width, e.height),
                                                 hit and (hit.getRoleName(), hit.name)))
        # Far outside the window and over its empty middle: an answer, no crash.
        w = extents(window)
        component.getAccessibleAtPoint(w.x + w.width + 500, w.y + w.height + 500, pyatspi.DESKTOP_COORDS)
        component.getAccessibleAtPoint(w.x + w.width // 2, w.y + w.height // 2, pyatspi.DESKTOP_COORDS)
        print("buttons checked", checked, "found by hit test", matched)
        if proc.poll() is not None:
            print("the client ended during the hit tests")
            return 1
        if checked == 0 or matched * 2 < checked:
            return 1
        return 0
    finally:
        proc.terminate()
        try:
            proc.wait(60)
        except subprocess.TimeoutExpired:
            proc.kill()


if __name__ == "__main__":
    sys.exit(main())
