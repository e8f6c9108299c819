#!/usr/bin/python3
"""A password typed into the login dialog reaches no file.

The client starts plainly; its first-start prompt is dismissed, the login
fields get the simulator's address and port, a user and a password typed key
by key (XTest), and "Log in" is clicked. Once signed in (quick data in the
debug log) the client is made to crash, so that a crash dump is written too.
Then no file below the home folder may hold the password (plain, Base64 or
percent-encoded) or the session the simulator issued to the user.

Run inside dbus-run-session with DISPLAY set; argv: client, home folder,
simulator HTTP port, simulator control port, user, password.
Exit 0 pass, 1 fail, 77 skip.
"""
import base64
import ctypes
import glob
import json
import os
import signal
import subprocess
import sys
import time
import urllib.parse
import urllib.request

try:
    import pyatspi
except ImportError:
    print("pyatspi is not installed")
    sys.exit(77)

from atspi_hit_test import children, client_app, is_showing, name_of, role_of, wait_for  # noqa: E402  (beside this script)
from window_restore_test import X, click_button, extents  # noqa: E402

KEY_NAMES = {".": "period", "#": "numbersign", "!": "exclam", "-": "minus", "_": "underscore", "@": "at"}


def shown_controls(app, role):
    out = []

    def walk(node, depth):
        for c in children(node):
            if role_of(c) == role and extents(c):
                out.append(c)
            if depth < 10:
                walk(c, depth + 1)

    for w in children(app):
        if is_showing(w):
            walk(w, 0)
    return out


def key_calls(x):
    x.x.XStringToKeysym.restype = ctypes.c_ulong
    x.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x.x.XKeysymToKeycode.restype = ctypes.c_ubyte
    x.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.x.XKeycodeToKeysym.restype = ctypes.c_ulong
    x.x.XKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int]
    x.tst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


def type_text(x, text):
    """Each character as a key press, with Shift where the key needs it."""
    shift = x.x.XKeysymToKeycode(x.dpy, x.x.XStringToKeysym(b"Shift_L"))
    for ch in text:
        sym = x.x.XStringToKeysym(KEY_NAMES.get(ch, ch).encode())
        code = x.x.XKeysymToKeycode(x.dpy, sym)
        if not sym or not code:
            raise RuntimeError("no key for %r" % ch)
        shifted = x.x.XKeycodeToKeysym(x.dpy, code, 0) != sym
        if shifted:
            x.tst.XTestFakeKeyEvent(x.dpy, shift, 1, 0)
        x.tst.XTestFakeKeyEvent(x.dpy, code, 1, 0)
        x.tst.XTestFakeKeyEvent(x.dpy, code, 0, 0)
        if shifted:
            x.tst.XTestFakeKeyEvent(x.dpy, shift, 0, 0)
        x.x.XSync(x.dpy, 0)


def press_key(x, name, times=1):
    code = x.x.XKeysymToKeycode(x.dpy, x.x.XStringToKeysym(name.encode()))
    for _ in range(times):
        x.tst.XTestFakeKeyEvent(x.dpy, code, 1, 0)
        x.tst.XTestFakeKeyEvent(x.dpy, code, 0, 0)
    x.x.XSync(x.dpy, 0)


def text_of(node):
    try:
        t = node.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        return None


def main():
    client, home, http_port, control_port, user, password = sys.argv[1:7]
    data = os.path.join(home, "data", "ZOLT", "OrvProClient")
    # Answers of a client that is still loading its documents on a loaded
    # machine may take long.
    pyatspi.setTimeout(20000, 60000)
    x = X()
    key_calls(x)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1", QT_QPA_PLATFORM="xcb",
               LIBGL_ALWAYS_SOFTWARE="1", DISABLE_HANG_DETECT="1")
    proc = subprocess.Popen([client], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        def app():
            return client_app(proc)

        def button(name):
            a = app()
            return next((b for b in shown_controls(a, "push button") if name_of(b) == name), None) if a else None

        # The first-start prompt over the login dialog.
        not_now = wait_for("the first-start prompt", lambda: button("Not Now"), 180)
        if not_now is None or not click_button(x, not_now):
            return 1
        if not wait_for("the prompt to close", lambda: button("Not Now") is None, 30):
            return 1

        def fields():
            a = app()
            if a is None:
                return None
            texts = [(t, extents(t)) for t in shown_controls(a, "text")]
            secret = [(t, extents(t)) for t in shown_controls(a, "password text")]
            if not secret or any(e is None for _, e in texts + secret):
                return None
            # Address and port share a row, the user name is the row below it,
            # the password the row below that.
            y = secret[0][1].y
            row = sorted((p for p in texts if p[1].y == y - 96), key=lambda p: p[1].x)
            below = [p for p in texts if p[1].y == y - 48]
            if len(row) < 2 or len(below) != 1:
                return None
            return row[0][0], row[1][0], below[0][0], secret[0][0]

        found = wait_for("the login fields", fields, 60)
        if found is None:
            return 1
        address, port, user_field, password_field = found
        for field, text, clear in ((address, "127.0.0.1", False), (port, http_port, True), (user_field, user, False),
                                   (password_field, password, False)):
            click_button(x, field)
            if clear:
                press_key(x, "End")
                press_key(x, "BackSpace", 8)
            type_text(x, text)
        for field, text in ((address, "127.0.0.1"), (port, http_port), (user_field, user)):
            if not wait_for("%r in its field" % text, lambda f=field, t=text: text_of(f) == t, 30):
                print("field holds", repr(text_of(field)))
                return 1
        sign_in = button("Log in")
        if sign_in is None or not click_button(x, sign_in):
            print("no Log in button")
            return 1

        def signed_in():
            for path in glob.glob(os.path.join(data, "log", "*.log")):
                with open(path, "rb") as f:
                    if b"(after quickDataReady)" in f.read():
                        return True
            return False

        if not wait_for("the sign-in", signed_in, 120):
            return 1
        with urllib.request.urlopen("http://127.0.0.1:%s/sessions" % control_port, timeout=30) as r:
            sessions = json.loads(r.read())
        sids = [s["credential"] for s in sessions if s.get("user") == user]
        if not sids:
            print("the simulator issued no session to", user)
            return 1

        # A crash after sign-in: the handler writes its dump, then the process
        # ends by the signal.
        proc.send_signal(signal.SIGABRT)
        try:
            proc.wait(180)
        except subprocess.TimeoutExpired:
            print("the crashed client did not end")
            return 1
        if not glob.glob(os.path.join(data, "Dmp", "*_crash.dmp")):
            print("no crash dump")
            return 1
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait(30)

    forms = {password.encode(), base64.b64encode(password.encode()),
             urllib.parse.quote(password, safe="").encode()} | {s.encode() for s in sids}
    scanned, hits = 0, []
    for root, _, files in os.walk(home):
        for name in files:
            path = os.path.join(root, name)
            try:
                with open(path, "rb") as f:
                    content = f.read()
            except OSError:
                continue
            scanned += 1
            hits += ["%s holds %r" % (path, s) for s in forms if s in content]
    print("files scanned", scanned)
    if hits:
        print("\n".join(hits))
        return 1
    if scanned < 3:
        return 1
    print("no secret in any file")
    return 0


if __name__ == "__main__":
    sys.exit(main())
