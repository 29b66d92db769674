"""A private X display (Xvfb) and D-Bus session bus for the end-to-end tests,
and the X11 facts about a window that the tests read back."""

import argparse
import ctypes
import os
import re
import shutil
import subprocess
import sys
import unittest

SCREEN_WIDTH, SCREEN_HEIGHT = 1280, 1024


def missing_tools():
    """Names of the programs the window tests cannot run without."""
    needed = ("WebKitWebDriver", "Xvfb", "dbus-daemon", "xwininfo", "xprop")
    return [t for t in needed if shutil.which(t) is None]


SKIP_STATUS = 77  # CTest's SKIP_RETURN_CODE for these tests


def run_tests(configure, options=(), tools=()):
    """Entry of a window test script: takes --program (and `options`, pairs of
    flag and default), skips when a needed program is missing, hands the parsed
    arguments to `configure`, then runs the unittest cases."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    for flag, default in options:
        parser.add_argument(flag, default=default)
    args, rest = parser.parse_known_args()
    args.program = os.path.abspath(args.program)
    missing = missing_tools() + [t for t in tools if shutil.which(t) is None]
    if missing:
        print(f"skipped: not installed: {', '.join(missing)}", file=sys.stderr)
        sys.exit(SKIP_STATUS)
    if not os.access(args.program, os.X_OK):
        sys.exit(f"{args.program} is not an executable")
    configure(args)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


class Desktop:
    """Xvfb on a display number it picks itself, plus a session bus."""

    def __init__(self):
        self._procs = []
        if getattr(self, "_bus_out", None) is not None:
            self._bus_out.close()
            self._bus_out = None
        read_fd, write_fd = os.pipe()
        # -noreset: by default the server starts itself over whenever its last
        # client has gone, as between two programs a test starts one after the
        # other; a connection made meanwhile (slow on a loaded machine) fails.
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
             f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._procs.append(xvfb)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            self.close()
            raise RuntimeError("Xvfb did not report a display number")
        self.display = f":{number}"
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self._procs.append(bus)
        self._bus_out = bus.stdout
        self.bus_address = bus.stdout.readline().strip()
        if not self.bus_address:
            self.close()
            raise RuntimeError("dbus-daemon did not report an address")

    def environment(self, base=None):
        env = dict(base if base is not None else os.environ)
        env["DISPLAY"] = self.display
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        env.pop("WAYLAND_DISPLAY", None)
        env["GDK_BACKEND"] = "x11"
        return env

    def close(self):
        for proc in reversed(self._procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        self._procs = []
        if getattr(self, "_bus_out", None) is not None:
            self._bus_out.close()
            self._bus_out = None

    # X11 read-back.
    def _run(self, *cmd):
        env = self.environment()
        return subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=10).stdout

    def window_id(self, title):
        """The mapped top-level window with this title. GTK also names its
        hidden client-leader window after the application, so the name alone
        is not enough."""
        found = self.window_ids(title)
        return found[0] if found else None

    def window_ids(self, title):
        """Every mapped top-level window with this title."""
        tree = self._run("xwininfo", "-root", "-children")
        return [window_id
                for window_id in re.findall(rf'^\s+(0x[0-9a-f]+) "{re.escape(title)}":', tree, re.M)
                if "Map State: IsViewable" in self._run("xwininfo", "-id", window_id)]

    def geometry(self, window_id):
        """(x, y, width, height) of the window as the X server has it."""
        out = self._run("xwininfo", "-id", window_id)
        def value(label):
            return int(re.search(rf"{label}:\s+(-?\d+)", out).group(1))
        return (value("Absolute upper-left X"), value("Absolute upper-left Y"),
                value("Width"), value("Height"))

    def size_hints(self, window_id):
        """The WM_NORMAL_HINTS the program set, as {"minimum": (w, h), "maximum": (w, h)}."""
        out = self._run("xprop", "-id", window_id, "WM_NORMAL_HINTS")
        hints = {}
        for key, label in (("minimum", "minimum size"), ("maximum", "maximum size")):
            m = re.search(rf"program specified {label}: (\d+) by (\d+)", out)
            if m:
                hints[key] = (int(m.group(1)), int(m.group(2)))
        return hints

    def wm_class(self, window_id):
        """The (instance, class) pair of WM_CLASS, which docks match to a desktop file."""
        out = self._run("xprop", "-id", window_id, "WM_CLASS")
        return tuple(re.findall(r'"([^"]*)"', out))

    def window_pid(self, window_id):
        """The process that owns the window (_NET_WM_PID, which GTK sets), or None."""
        out = self._run("xprop", "-id", window_id, "_NET_WM_PID")
        m = re.search(r"= (\d+)", out)
        return int(m.group(1)) if m else None

    def popup_windows(self):
        """Ids of the mapped override-redirect windows: menus and tooltips."""
        tree = self._run("xwininfo", "-root", "-children")
        found = []
        for window_id in re.findall(r"^\s+(0x[0-9a-f]+) ", tree, re.M):
            info = self._run("xwininfo", "-id", window_id)
            if "Override Redirect State: yes" in info and "Map State: IsViewable" in info:
                found.append(window_id)
        return found

    def move(self, x, y):
        """Moves the pointer to screen coordinates (XTEST)."""
        self.click(x, y, button=None)

    def _xtest(self, send):
        """Runs send(x11, xtst, display) on a connection of its own, through the
        XTEST extension (libXtst comes with x11-utils): real input events."""
        x11 = ctypes.CDLL("libX11.so.6")
        xtst = ctypes.CDLL("libXtst.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XStringToKeysym.restype = ctypes.c_ulong
        x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                              ctypes.c_int, ctypes.c_ulong]
        xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                              ctypes.c_ulong]
        xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                           ctypes.c_ulong]
        display = x11.XOpenDisplay(self.display.encode())
        if not display:
            raise RuntimeError(f"cannot open display {self.display}")
        try:
            send(x11, xtst, display)
            x11.XSync(display, 0)
        finally:
            x11.XCloseDisplay(display)

    def click(self, x, y, button=1):
        """A real pointer click at screen coordinates."""
        def send(x11, xtst, display):
            xtst.XTestFakeMotionEvent(display, -1, int(x), int(y), 0)
            if button is not None:
                xtst.XTestFakeButtonEvent(display, button, 1, 0)
                xtst.XTestFakeButtonEvent(display, button, 0, 0)
        self._xtest(send)

    def drag(self, start, end, steps=20, pause=0.03):
        """A real drag with the left button from one screen point to another,
        in steps, as a hand moves: GTK starts a drag only after some motion."""
        import time
        (x0, y0), (x1, y1) = start, end
        self._xtest(lambda x11, xtst, display: (
            xtst.XTestFakeMotionEvent(display, -1, int(x0), int(y0), 0),
            xtst.XTestFakeButtonEvent(display, 1, 1, 0)))
        for i in range(1, steps + 1):
            time.sleep(pause)
            x, y = x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps
            self._xtest(lambda x11, xtst, display: xtst.XTestFakeMotionEvent(
                display, -1, int(x), int(y), 0))
        time.sleep(0.3)
        self._xtest(lambda x11, xtst, display: xtst.XTestFakeButtonEvent(display, 1, 0, 0))

    def press_keys(self, *chords):
        """Real key presses, each chord X keysym names joined by "+" ("a",
        "Control_L+w"): the modifiers held while the last key goes down and up."""
        def send(x11, xtst, display):
            for chord in chords:
                codes = [x11.XKeysymToKeycode(display, x11.XStringToKeysym(name.encode()))
                         for name in chord.split("+")]
                if 0 in codes:
                    raise ValueError(f"no key for {chord!r} on this display")
                for code in codes:
                    xtst.XTestFakeKeyEvent(display, code, 1, 0)
                for code in reversed(codes):
                    xtst.XTestFakeKeyEvent(display, code, 0, 0)
                x11.XSync(display, 0)
        self._xtest(send)


class _XImage(ctypes.Structure):
    # The leading members of Xlib's XImage, as far as the pixels need them.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class Frame:
    """Pixels of a screen rectangle as the X server holds them: rows of (r, g, b)."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def crop(self, x, y, width, height):
        rows = [self.rgb[((y + r) * self.width + x) * 3:((y + r) * self.width + x + width) * 3]
                for r in range(height)]
        return Frame(width, height, b"".join(rows))

    def colours(self):
        """{(r, g, b): number of pixels}."""
        counts = {}
        for i in range(0, len(self.rgb), 3):
            key = self.rgb[i:i + 3]
            counts[key] = counts.get(key, 0) + 1
        return {tuple(k): v for k, v in counts.items()}

    def save_png(self, path):
        import struct
        import zlib
        raw = b"".join(b"\0" + self.rgb[r * self.width * 3:(r + 1) * self.width * 3]
                       for r in range(self.height))
        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data
                    + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n"
                    + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


class Screen:
    """One connection to the display for reading pixels and sending window
    messages, independent of the program (which may be busy)."""

    def __init__(self, display):
        self._x11 = ctypes.CDLL("libX11.so.6")
        x = self._x11
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(_XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XCreateSimpleWindow.restype = ctypes.c_ulong
        x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
            [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
        x.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        x.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_int)]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + \
            [ctypes.POINTER(ctypes.c_ulong)] * 2 + \
            [ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)), ctypes.POINTER(ctypes.c_uint)]
        x.XFree.argtypes = [ctypes.c_void_p]
        self._display = x.XOpenDisplay(display.encode())
        if not self._display:
            raise RuntimeError(f"cannot open display {display}")
        self._root = x.XDefaultRootWindow(self._display)

    def grab(self, x, y, width, height):
        """The rectangle of the root window (what is on screen) as a Frame."""
        all_planes, z_pixmap = 0xffffffff, 2
        image = self._x11.XGetImage(self._display, self._root, int(x), int(y), int(width),
                                    int(height), all_planes, z_pixmap)
        if not image:
            raise RuntimeError("XGetImage failed")
        try:
            im = image.contents
            if im.bits_per_pixel != 32:
                raise RuntimeError(f"{im.bits_per_pixel} bits per pixel; expected 32")
            data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
            out = bytearray(width * height * 3)
            for row in range(height):
                line = data[row * im.bytes_per_line:row * im.bytes_per_line + width * 4]
                out[row * width * 3 + 0:(row + 1) * width * 3:3] = line[2::4]
                out[row * width * 3 + 1:(row + 1) * width * 3:3] = line[1::4]
                out[row * width * 3 + 2:(row + 1) * width * 3:3] = line[0::4]
            return Frame(width, height, bytes(out))
        finally:
            self._x11.XDestroyImage(image)

    def cover(self, x, y, width, height):
        """Maps a plain window of this connection on top at the rectangle and
        gives it the keyboard focus: another program's window over the
        program's. It lives as long as this Screen. Answers its id."""
        window = self._x11.XCreateSimpleWindow(self._display, self._root, int(x), int(y),
                                               int(width), int(height), 0, 0, 0)
        self._x11.XMapRaised(self._display, window)
        self._x11.XSync(self._display, 0)
        revert_to_parent, current_time = 2, 0
        self._x11.XSetInputFocus(self._display, window, revert_to_parent, current_time)
        self._x11.XSync(self._display, 0)
        return window

    def stacking(self):
        """The top-level windows, bottom first (X11's stacking order)."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self._x11.XQueryTree(self._display, self._root, ctypes.byref(root),
                                    ctypes.byref(parent), ctypes.byref(children),
                                    ctypes.byref(count)):
            raise RuntimeError("XQueryTree failed")
        try:
            return [children[i] for i in range(count.value)]
        finally:
            if children:
                self._x11.XFree(children)

    def focus(self):
        """The window that has the keyboard focus."""
        window, revert = ctypes.c_ulong(), ctypes.c_int()
        self._x11.XGetInputFocus(self._display, ctypes.byref(window), ctypes.byref(revert))
        return window.value

    def request_close(self, window_id):
        """What a window manager's close button sends: WM_DELETE_WINDOW."""
        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                        ("pad", ctypes.c_long * 12)]
        event = ClientMessage()
        event.type = 33  # ClientMessage
        event.window = int(window_id, 16)
        event.message_type = self._x11.XInternAtom(self._display, b"WM_PROTOCOLS", 0)
        event.format = 32
        event.data[0] = self._x11.XInternAtom(self._display, b"WM_DELETE_WINDOW", 0)
        self._x11.XSendEvent(self._display, event.window, 0, 0, ctypes.byref(event))
        self._x11.XSync(self._display, 0)

    def close(self):
        if self._display:
            self._x11.XCloseDisplay(self._display)
            self._display = None
