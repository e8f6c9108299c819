#!/usr/bin/python3
"""Window state across three real runs of the client with one home folder,
each signed in to the simulator through a launch URL.

First run: the quick-start tour is closed for good with its own box and close
button, the window is made windowed (its maximised state dropped as a
window manager would), moved and resized through the X server, the right
panel (hidden at a first start) is shown with a click on the top panel's
notifications button, and the window is closed the way a window manager closes it
(WM_DELETE_WINDOW). Second run: the window opens at the same place and size,
windowed, with the right panel shown; the same button hides it, the top
panel's full-screen control enters full screen (the script, as a window
manager would, marks the window full screen and gives it the whole screen),
and the window is closed. Third run: the window opens full screen with its
top panel out of sight; the pointer at the top edge slides the panel in, its
control leaves full screen, the panels come back, and the close stores the
windowed state at the rectangle of the first run.

Every click is a real pointer click (XTest) at the place AT-SPI gives.
Run inside dbus-run-session with DISPLAY set; argv: client, data folder,
launch URL (written to a private file for each run).
Exit 0 pass, 1 fail, 77 skip.
"""
import ctypes
import ctypes.util
import os
import sqlite3
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
except ImportError:
    print("pyatspi is not installed")
    sys.exit(77)

from atspi_hit_test import children, client_app, is_showing, name_of, role_of, wait_for  # noqa: E402  (beside this script)

# x, y, width, height: above the 1024 x 720 minimum, and wide enough for the
# top panel's buttons (they show from 1200 pixels on).
WANTED = (30, 60, 1220, 860)  # inside a 1280 x 1024 screen


class X:
    """The few Xlib calls a window manager would make, through ctypes."""

    def __init__(self):
        name = ctypes.util.find_library("X11")
        if not name:
            raise RuntimeError("libX11 not found")
        x = ctypes.CDLL(name)
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                         ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_void_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + \
            [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
        x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                            ctypes.c_int, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_ulong)]
        x.XMoveResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                        ctypes.c_uint, ctypes.c_uint]
        x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                      ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XDefaultScreen.argtypes = [ctypes.c_void_p]
        x.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x = x
        tst = ctypes.util.find_library("Xtst")
        if not tst:
            raise RuntimeError("libXtst not found")
        self.tst = ctypes.CDLL(tst)
        self.tst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                  ctypes.c_ulong]
        self.tst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        # The client's windows come and go (splash, dialogs) while the tree is
        # walked: a window gone between XQueryTree and a later call is an X
        # error, which Xlib's default handler answers by ending the process.
        # Such calls fail (the callers read None) instead.
        handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self._ignore_errors = handler(lambda dpy, event: 0)
        x.XSetErrorHandler.argtypes = [handler]
        x.XSetErrorHandler.restype = ctypes.c_void_p
        x.XSetErrorHandler(self._ignore_errors)
        self.dpy = x.XOpenDisplay(None)
        if not self.dpy:
            raise RuntimeError("cannot open the display")
        self.root = x.XDefaultRootWindow(self.dpy)

    def atom(self, name):
        return self.x.XInternAtom(self.dpy, name.encode(), 0)

    def children(self, window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.dpy, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(kids),
                                 ctypes.byref(n)):
            return []
        out = [kids[i] for i in range(n.value)]
        if kids:
            self.x.XFree(kids)
        return out

    def cardinal(self, window, name):
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if self.x.XGetWindowProperty(self.dpy, window, self.atom(name), 0, 1, 0, 0, ctypes.byref(kind),
                                     ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
                                     ctypes.byref(data)) != 0 or not data.value:
            return None
        value = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if count.value else None
        self.x.XFree(data)
        return value

    def states(self, window):
        """The atoms of the window's _NET_WM_STATE list."""
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if self.x.XGetWindowProperty(self.dpy, window, self.atom("_NET_WM_STATE"), 0, 32, 0, 4, ctypes.byref(kind),
                                     ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
                                     ctypes.byref(data)) != 0 or not data.value:
            return []
        values = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))
        out = [values[i] for i in range(count.value)]
        self.x.XFree(data)
        return out

    def screen_rect(self):
        n = self.x.XDefaultScreen(self.dpy)
        return (0, 0, self.x.XDisplayWidth(self.dpy, n), self.x.XDisplayHeight(self.dpy, n))

    def geometry(self, window):
        """Position on the root window and size."""
        root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        if not self.x.XGetGeometry(self.dpy, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                                   ctypes.byref(w), ctypes.byref(h), ctypes.byref(border), ctypes.byref(depth)):
            return None
        rx, ry, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        if not self.x.XTranslateCoordinates(self.dpy, window, self.root, 0, 0, ctypes.byref(rx), ctypes.byref(ry),
                                            ctypes.byref(child)):
            return None
        return (rx.value, ry.value, w.value, h.value)

    def largest_window_of(self, pid):
        best = None
        for w in self.children(self.root):
            if self.cardinal(w, "_NET_WM_PID") != pid:
                continue
            g = self.geometry(w)
            if g and g[2] >= 1024 and (best is None or g[2] * g[3] > best[1][2] * best[1][3]):
                best = (w, g)
        return best[0] if best else None

    def make_windowed(self, window):
        # A window manager leaving the maximised state: the state list empties.
        xa_atom, replace = 4, 0
        self.x.XChangeProperty(self.dpy, window, self.atom("_NET_WM_STATE"), xa_atom, 32, replace, None, 0)
        self.x.XSync(self.dpy, 0)

    def make_fullscreen(self, window):
        # A window manager granting full screen: the state and the whole screen.
        xa_atom, replace = 4, 0
        state = (ctypes.c_ulong * 1)(self.atom("_NET_WM_STATE_FULLSCREEN"))
        self.x.XChangeProperty(self.dpy, window, self.atom("_NET_WM_STATE"), xa_atom, 32, replace, state, 1)
        self.move_resize(window, self.screen_rect())

    def pointer_to(self, px, py):
        self.tst.XTestFakeMotionEvent(self.dpy, -1, px, py, 0)
        self.x.XSync(self.dpy, 0)

    def move_resize(self, window, rect):
        self.x.XMoveResizeWindow(self.dpy, window, *rect)
        self.x.XSync(self.dpy, 0)

    def click(self, px, py):
        self.tst.XTestFakeMotionEvent(self.dpy, -1, px, py, 0)
        self.x.XSync(self.dpy, 0)
        time.sleep(0.2)  # a pointer that rests before the press, as a hand's does
        self.tst.XTestFakeButtonEvent(self.dpy, 1, 1, 0)
        self.tst.XTestFakeButtonEvent(self.dpy, 1, 0, 0)
        self.x.XSync(self.dpy, 0)

    def close(self, window):
        # XClientMessageEvent on a 64-bit Xlib: type, serial, send_event,
        # display, window, message_type, format, data (five longs).
        class Event(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 24)]
        e = Event()
        e.type = 33  # ClientMessage
        e.window = window
        e.message_type = self.atom("WM_PROTOCOLS")
        e.format = 32
        e.data[0] = self.atom("WM_DELETE_WINDOW")
        e.data[1] = 0  # CurrentTime
        self.x.XSendEvent(self.dpy, window, 0, 0, ctypes.byref(e))
        self.x.XSync(self.dpy, 0)


def extents(node):
    try:
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except Exception:
        return None
    return e if e.width > 0 and e.height > 0 else None


def shows(node):
    """On screen: not hidden by its item (or a parent) and with extents."""
    return is_showing(node) and extents(node) is not None


def find_button(node, name, role="push button", depth=0, showing=True):
    """The first control of that name and role that shows (has extents), or
    with showing False one that exists at all."""
    if depth > 8:
        return None
    for c in children(node):
        if role_of(c) == role and name_of(c) == name and (not showing or shows(c)):
            return c
        found = find_button(c, name, role, depth + 1, showing)
        if found:
            return found
    return None


def click_button(x, button):
    """A click at the button's centre; False when it shows nowhere."""
    e = extents(button)
    if e is None:
        return False
    x.click(e.x + e.width // 2, e.y + e.height // 2)
    return True


def steady_extents(button):
    """The button's place once it has stopped moving (a panel sliding in)."""
    last = [None]

    def settled():
        e = extents(button) if shows(button) else None
        now = (e.x, e.y, e.width, e.height) if e else None
        before, last[0] = last[0], now
        return now if now is not None and now == before else None
    return wait_for("the button to come to rest", settled, 30)


def stored_settings(data):
    db = sqlite3.connect("file:%s?mode=ro" % os.path.join(data, "appData.db"), uri=True, timeout=10)
    try:
        return dict(db.execute("SELECT key, value FROM setting"))
    finally:
        db.close()


class Run:
    def __init__(self, client, x, url, folder):
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1", QT_QPA_PLATFORM="xcb",
                   LIBGL_ALWAYS_SOFTWARE="1", DISABLE_HANG_DETECT="1")
        self.x = x
        launch = os.path.join(folder, "launch.url")
        fd = os.open(launch, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        os.write(fd, url.encode())
        os.close(fd)
        self.proc = subprocess.Popen([client, "-launchurl-file=" + launch], env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)

    def button(self, name, role="push button", showing=True):
        app = client_app(self.proc)
        if app is None:
            return None
        for w in children(app):
            # Hidden dialogs keep their controls on the bus; only a shown
            # window's count.
            if not is_showing(w):
                continue
            b = find_button(w, name, role, showing=showing)
            if b:
                return b
        return None

    def window(self):
        return self.x.largest_window_of(self.proc.pid) if self.proc.poll() is None else None

    def close_and_wait(self, window):
        self.x.close(window)
        try:
            return self.proc.wait(120)
        except subprocess.TimeoutExpired:
            print("the client did not end after its window was closed")
            return None

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(60)
            except subprocess.TimeoutExpired:
                self.proc.kill()


def close_quick_start(x, run):
    """Ticks the tour's "Do not show this message again." and closes it."""
    box = run.button("Do not show this message again.", "check box")
    close = run.button("\u2715")
    if box is None or close is None or not click_button(x, box):
        return False
    if not wait_for("the tick", lambda: box.getState().contains(pyatspi.STATE_CHECKED), 30):
        return False
    return click_button(x, close) and wait_for("the tour to close", lambda: run.button("Next") is None, 30)


def main():
    client, data, url = sys.argv[1], sys.argv[2], sys.argv[3]
    # Answers of a client that is still loading its documents on a loaded
    # machine may take long.
    pyatspi.setTimeout(20000, 60000)
    folder = tempfile.mkdtemp()  # the launch files, outside the client's home
    x = X()
    expected = {"clientPosX": str(WANTED[0]), "clientPosY": str(WANTED[1]), "clientWidth": str(WANTED[2]),
                "clientHeight": str(WANTED[3]), "isWindowMaximized": "0", "fullscreen": "0", "showRightPanel": "1"}

    first = Run(client, x, url, folder)
    try:
        # Signed in: the top panel's buttons show, with the tour over them.
        if not wait_for("the first run's tour", lambda: first.button("Next"), 180):
            return 1
        if not close_quick_start(x, first):
            print("the tour did not close")
            return 1
        window = wait_for("the main window", first.window, 60)
        if window is None:
            return 1
        x.make_windowed(window)
        x.move_resize(window, WANTED)
        if not wait_for("the window at %s" % (WANTED,), lambda: x.geometry(window) == WANTED, 30):
            print("window at", x.geometry(window))
            return 1
        notifications = wait_for("the notifications button in the moved window",
                                 lambda: first.button("Notifications"), 30)
        # The X server hands the click and the close below to the client in
        # this order, and the client handles its window events in order.
        if notifications is None or not click_button(x, notifications):
            print("the notifications button shows nowhere")
            return 1
        code = first.close_and_wait(window)
        if code is None:
            return 1
        print("first run ended with", code)
    finally:
        first.stop()
    saved = stored_settings(data)
    print("saved:", {k: saved.get(k) for k in expected})
    if any(saved.get(k) != v for k, v in expected.items()):
        print("the first run did not store its window state")
        return 1

    second = Run(client, x, url, folder)
    try:
        notifications = wait_for("the second run's notifications button", lambda: second.button("Notifications"), 180)
        window = wait_for("the second run's main window", second.window, 60)
        if notifications is None or window is None:
            return 1
        if not wait_for("the window back at %s" % (WANTED,), lambda: x.geometry(window) == WANTED, 30):
            print("second run's window at", x.geometry(window))
            return 1
        print("second run opened at", x.geometry(window))
        if second.button("Next") is not None:
            print("the tour closed for good showed again")
            return 1
        if not wait_for("the right panel as the first run left it", lambda: second.button("Right Panel", "panel"), 30):
            return 1
        # Hide the panel, then full screen from the top panel's control.
        if not click_button(x, notifications):
            print("the second run's notifications button shows nowhere")
            return 1
        if not wait_for("the right panel to hide", lambda: second.button("Right Panel", "panel") is None, 30):
            return 1
        full = second.button("Full Screen")
        if full is None or not click_button(x, full):
            print("the full-screen control shows nowhere")
            return 1
        # Off the panel, which would otherwise stay slid in under the pointer.
        x.pointer_to(WANTED[0] + WANTED[2] // 2, WANTED[1] + WANTED[3] // 2)
        if not wait_for("the top panel to leave for full screen",
                        lambda: second.button("Notifications") is None and second.button("Full Screen") is None, 30):
            return 1
        x.make_fullscreen(window)
        if not wait_for("the window on the whole screen", lambda: x.geometry(window) == x.screen_rect(), 30):
            print("full-screen window at", x.geometry(window))
            return 1
        if second.close_and_wait(window) is None:
            return 1
    finally:
        second.stop()
    saved = stored_settings(data)
    # The windowed rectangle it returns to, not the screen it covered.
    expected.update(fullscreen="1", showRightPanel="0")
    if any(saved.get(k) != v for k, v in expected.items()):
        print("the second run did not store its full screen:", {k: saved.get(k) for k in expected})
        return 1

    third = Run(client, x, url, folder)
    try:
        window = wait_for("the third run's main window", third.window, 180)
        if window is None:
            return 1
        fullscreen = x.atom("_NET_WM_STATE_FULLSCREEN")
        if not wait_for("the window shown full screen", lambda: fullscreen in x.states(window), 60):
            print("third run's window states", x.states(window))
            return 1
        x.move_resize(window, x.screen_rect())  # as a window manager grants it
        # The frame is there, its top panel out of sight.
        x.pointer_to(WANTED[0] + 400, WANTED[1] + 400)
        if not wait_for("the third run's frame", lambda: third.button("Exit Full Screen", showing=False), 180):
            return 1
        # (It slides out of sight as full screen begins.)
        if not wait_for("the top panel out of sight", lambda: third.button("Notifications") is None and
                        third.button("Exit Full Screen") is None, 30):
            print("the top panel shows in full screen; window states", x.states(window),
                  "at", x.geometry(window))
            return 1
        # The pointer at the top edge slides the panel in; its control leaves
        # full screen. Each try moves the pointer, so that hover is felt anew.
        left, top, width, _ = x.geometry(window)
        leave = None
        deadline = time.time() + 120
        tries = 0
        while leave is None and time.time() < deadline:
            x.pointer_to(left + width // 2 + tries % 2 * 20, top + 2 + tries % 2 * 4)
            tries += 1
            leave = wait_for("the panel sliding in", lambda: third.button("Exit Full Screen"), 10)
        place = steady_extents(leave) if leave else None
        if place is None:
            print("the exit control did not show at the top edge")
            return 1
        x.click(place[0] + place[2] // 2, place[1] + place[3] // 2)
        if not wait_for("the panels back", lambda: third.button("Full Screen") and third.button("Notifications"), 30):
            return 1
        # A window manager puts back the windowed state and rectangle.
        x.make_windowed(window)
        x.move_resize(window, WANTED)
        if not wait_for("the window at %s" % (WANTED,), lambda: x.geometry(window) == WANTED, 30):
            return 1
        if third.button("Right Panel", "panel") is not None:
            print("leaving full screen showed the right panel")
            return 1
        if third.close_and_wait(window) is None:
            return 1
    finally:
        third.stop()
    again = stored_settings(data)
    expected["fullscreen"] = "0"
    if any(again.get(k) != v for k, v in expected.items()):
        print("the third run did not leave full screen:", {k: again.get(k) for k in expected})
        return 1
    print("window state restored")
    return 0


if __name__ == "__main__":
    sys.exit(main())
