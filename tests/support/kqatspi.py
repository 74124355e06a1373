"""Drives the program's windows as a user would, through the accessibility interface (AT-SPI).

Used by the end-to-end tests: they run the real program under a virtual X server on a private
D-Bus session with Qt's accessibility bridge on (see run_e2e.sh), find controls by role and
accessible name (a control's caption; an edit's label; repeated buttons with their line in
front, "第一行 固定显示"), press buttons, type into edits, read table cells and wait for
conditions with deadlines, never with fixed sleeps.

    import kqatspi as ui
    prog = ui.Program([bin + "/ledconf"])          # starts it, finds its application
    window = prog.window("Orvel显示屏配置工具v20210518.1.0")
    ui.press(ui.find(window, "push button", "查找"))
    table = ui.find(window, "tree table", "设备列表")
    ui.wait_for(lambda: len(ui.table_rows(table)) == 2, what="two rows")

The interface's language: KQ_E2E_LANG (zh or en, which kq_add_e2e_test sets) is given to
ledconf and camdemo as --lang; T("查找") is a text as that interface shows it (the English
translation from src/i18n/*_en.ts for en, the text itself for zh).
"""

import contextlib
import glob
import json
import os
import signal
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

import pyatspi

DEFAULT_TIMEOUT = float(os.environ.get("KQ_E2E_TIMEOUT", "20"))


LANG = os.environ.get("KQ_E2E_LANG", "")
_translations = None


def _english():
    global _translations
    if _translations is None:
        _translations = {}
        folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "i18n")
        for path in sorted(glob.glob(os.path.join(folder, "*_en.ts"))):
            for message in ET.parse(path).getroot().iter("message"):
                source = message.findtext("source") or ""
                translation = message.findtext("translation")
                if translation:
                    _translations.setdefault(source, translation)
    return _translations


def T(text, *args):
    """The text as the interface of the test's language shows it; %1, %2, ... become args.
    A text the translations do not hold whole (a name the window composes, "第一行 固定显示")
    is translated part by part between blanks."""
    if LANG == "en":
        table = _english()
        if text in table:
            text = table[text]
        else:
            text = " ".join(table.get(part, part) for part in text.split(" "))
    for i, arg in enumerate(args, 1):
        text = text.replace("%%%d" % i, str(arg))
    return text


class E2EError(AssertionError):
    """A control that did not appear, a condition that did not come true in time."""


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


def wait_for(condition, timeout=DEFAULT_TIMEOUT, interval=0.05, what="condition"):
    """Calls condition() until it returns something true; returns that value.
    Raises E2EError after timeout seconds. Errors of the accessibility bus while the tree
    changes count as 'not yet'."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except Exception as error:  # objects vanish while windows change
            last_error = error
        if time.monotonic() > deadline:
            raise E2EError("timed out waiting for %s%s" % (
                what, " (last error: %s)" % last_error if last_error else ""))
        time.sleep(interval)


def role_name(acc):
    return acc.getRoleName()


def children(acc):
    try:
        return [acc.getChildAtIndex(i) for i in range(acc.childCount)]
    except Exception:
        return []


def walk(root, max_depth=40):
    """Every accessible below root (root included), depth first."""
    stack = [(root, 0)]
    while stack:
        acc, depth = stack.pop()
        if acc is None:
            continue
        yield acc
        if depth < max_depth:
            stack.extend((c, depth + 1) for c in reversed(children(acc)))


def matches(acc, role, name):
    try:
        return (role is None or role_name(acc) == role) and (name is None or acc.name == name)
    except Exception:
        return False


def find_now(root, role=None, name=None, showing=False):
    """The first accessible below root with that role name ("push button", "text",
    "tree table", "combo box", "dialog", ...) and accessible name, or None."""
    for acc in walk(root):
        if matches(acc, role, name) and (not showing or is_showing(acc)):
            return acc
    return None


def find(root, role=None, name=None, timeout=DEFAULT_TIMEOUT, showing=True):
    """Waits for a control (showing on screen, unless showing=False) and returns it."""
    return wait_for(lambda: find_now(root, role, name, showing), timeout,
                    what="%s %r" % (role or "control", name))


def find_all(root, role=None, name=None):
    return [acc for acc in walk(root) if matches(acc, role, name)]


def is_showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def is_enabled(acc):
    return acc.getState().contains(pyatspi.STATE_ENABLED)


def press(acc):
    """Presses a button (its "Press"/"click" action)."""
    action = acc.queryAction()
    names = [action.getName(i).lower() for i in range(action.nActions)]
    for wanted in ("press", "click", "activate", "toggle", "setfocus"):
        if wanted in names:
            action.doAction(names.index(wanted))
            return
    if action.nActions:
        action.doAction(0)
        return
    raise E2EError("%r has no action to press" % acc.name)


def set_text(acc, text):
    """Replaces the text of an edit."""
    acc.queryEditableText().setTextContents(text)


def text_of(acc):
    t = acc.queryText()
    return t.getText(0, t.characterCount)


def select_item(combo, item):
    """Chooses an entry of a combo box by its text."""
    menu = combo.getChildAtIndex(0) if combo.childCount else None
    for acc in walk(menu or combo):
        if role_name(acc) in ("menu item", "list item") and acc.name == item:
            selection = (menu or combo).querySelection()
            selection.selectChild(acc.getIndexInParent())
            return
    raise E2EError("combo box %r has no item %r" % (combo.name, item))


def table_header(acc):
    table = acc.queryTable()
    return [table.getColumnDescription(c) or
            (table.getColumnHeader(c).name if table.getColumnHeader(c) else "")
            for c in range(table.nColumns)]


def table_rows(acc):
    """The cell texts of a table or tree table, row by row."""
    table = acc.queryTable()
    rows = []
    for r in range(table.nRows):
        row = []
        for c in range(table.nColumns):
            cell = table.getAccessibleAt(r, c)
            row.append(cell.name if cell is not None else "")
        rows.append(row)
    return rows


def select_row(acc, row):
    """Selects a row of a table as a click on it would."""
    acc.queryTable().addRowSelection(row)


class Program:
    """The program under test: started with its arguments, found on the accessibility bus by
    its process id, stopped at the end (SIGTERM, then SIGKILL)."""

    def __init__(self, argv, env=None, timeout=DEFAULT_TIMEOUT):
        run_env = dict(os.environ)
        run_env.update({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1",
                        "QT_QPA_PLATFORM": "xcb"})
        run_env.update(env or {})
        if LANG and os.path.basename(argv[0]) in ("ledconf", "camdemo", "004"):
            argv = list(argv) + ["--lang", LANG]
        log("starting", " ".join(argv))
        self.process = subprocess.Popen(argv, env=run_env)
        self.app = wait_for(self._find_app, timeout, what="application of %s" % argv[0])

    def _find_app(self):
        if self.process.poll() is not None:
            raise E2EError("program ended with status %s" % self.process.returncode)
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            try:
                if app is not None and app.get_process_id() == self.process.pid:
                    return app
            except Exception:
                continue
        return None

    def window(self, name=None, role=None, timeout=DEFAULT_TIMEOUT):
        """A top-level window of the program by its title (any when None)."""
        def top():
            for acc in children(self.app):
                if matches(acc, role, name) and is_showing(acc):
                    return acc
            return None
        return wait_for(top, timeout, what="window %r" % name)

    def running(self):
        return self.process.poll() is None

    def stop(self, timeout=10):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode


class ParkSim:
    """parksim as the peer: started with its arguments and a state file, read through it."""

    def __init__(self, bin_dir, args, state_dir, netns=None, name="park"):
        """netns: the name of a network namespace (ip netns) to run it in."""
        self.state_file = os.path.join(state_dir, name + ".json")
        argv = [os.path.join(bin_dir, "parksim"), "--exit-with-parent", "--no-stdin",
                "--state", self.state_file] + list(args)
        if netns:
            argv = ["ip", "netns", "exec", netns] + argv
        log("starting", " ".join(argv))
        self.process = subprocess.Popen(argv, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("ready"):
            raise E2EError("parksim did not start: %r" % line)

    def state(self):
        with open(self.state_file, encoding="utf-8") as f:
            return json.load(f)

    def boards(self):
        return self.state().get("boards", [])

    def board(self, address):
        for b in self.boards():
            if b.get("address") == address:
                return b
        return {}

    def camera(self, address):
        """A simulated camera's state ("board" is the display board behind it)."""
        for c in self.state().get("cameras", []):
            if c.get("address") == address:
                return c
        return {}

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)


def extents(acc):
    """(x, y, width, height) of a control or window on the screen."""
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def screenshot(acc, path):
    """Saves a PNG of what the control or window shows (kqshot from the build)."""
    x, y, w, h = extents(acc)
    subprocess.run([os.path.join(bin_dir(), "kqshot"), path, str(x), str(y), str(w), str(h)],
                   check=True)


def key(keysym_name):
    """Presses and releases a key by its X keysym name ("Menu", "Return", "Escape") on the
    control that has the focus."""
    keysyms = {"Menu": 0xFF67, "Return": 0xFF0D, "Escape": 0xFF1B, "Down": 0xFF54,
               "Up": 0xFF52, "Tab": 0xFF09}
    pyatspi.Registry.generateKeyboardEvent(keysyms[keysym_name], None, pyatspi.KEY_SYM)


def bin_dir():
    return os.environ["KQ_BIN_DIR"]


class Pixels:
    """A picture of a rectangle of the screen, read pixel by pixel: pixel(x, y) = (r, g, b)."""

    def __init__(self, x, y, width, height):
        path = os.path.join(os.environ.get("KQ_E2E_TMP", "/tmp"), "shot-%d.ppm" % os.getpid())
        subprocess.run([os.path.join(bin_dir(), "kqshot"), path, str(x), str(y), str(width),
                        str(height)], check=True)
        with open(path, "rb") as f:
            data = f.read()
        os.unlink(path)
        # P6 header: magic, width, height, maximum value, one blank, then the pixels.
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        if fields[0] != b"P6" or int(fields[3]) != 255:
            raise E2EError("kqshot wrote no 8-bit PPM picture")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.data = data[pos + 1:]

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def colours(self, inset=0):
        """How often each colour occurs, inside a margin of inset pixels."""
        counts = {}
        for y in range(inset, self.height - inset):
            for x in range(inset, self.width - inset):
                p = self.pixel(x, y)
                counts[p] = counts.get(p, 0) + 1
        return counts


def pixels(acc):
    """The picture of what a control shows (see Pixels)."""
    return Pixels(*extents(acc))


def luminance(rgb):
    r, g, b = rgb
    return 0.299 * r + 0.587 * g + 0.114 * b


def xdotool(*args):
    """Runs xdotool (real pointer and key events through the X server); returns its output."""
    return subprocess.run(["xdotool"] + [str(a) for a in args], check=True,
                          capture_output=True, text=True).stdout


def drag(start, distance, steps=10):
    """Presses the left button at start (x, y), moves the pointer by distance (dx, dy) in steps
    and releases it there: real pointer events, as a hand on the mouse makes them."""
    x, y = start
    dx, dy = distance
    xdotool("mousemove", "--sync", x, y)
    xdotool("mousedown", 1)
    for i in range(1, steps + 1):
        xdotool("mousemove", "--sync", x + dx * i // steps, y + dy * i // steps)
        time.sleep(0.02)
    xdotool("mouseup", 1)


def x_window_of(pid, title):
    """The X window id of a program's top-level window with that title (as the X server and the
    window manager see it, not as the program reports it)."""
    def find():
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid),
                              "--name", "^%s$" % title], capture_output=True, text=True).stdout
        ids = out.split()
        return ids[0] if ids else None
    return wait_for(find, what="X window %r" % title)


def x_position(window_id):
    """(x, y) of an X window's top-left corner on the screen, asked of the X server."""
    out = xdotool("getwindowgeometry", "--shell", window_id)
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"])


class WindowManager:
    """A window manager on the test's X server ("openbox", "fluxbox"), stopped at the end."""

    def __init__(self, name):
        self.name = name
        argv = {"openbox": ["openbox", "--sm-disable"], "fluxbox": ["fluxbox"]}[name]
        log("starting", " ".join(argv))
        self.process = subprocess.Popen(argv, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        wait_for(self._managing, what="%s to manage the screen" % name)

    def _managing(self):
        if self.process.poll() is not None:
            raise E2EError("%s ended with status %s" % (self.name, self.process.returncode))
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                             capture_output=True, text=True).stdout
        return "window id" in out

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        # The next window manager must not take the old one's check window for its own.
        subprocess.run(["xprop", "-root", "-remove", "_NET_SUPPORTING_WM_CHECK"], check=False)


def tmp_dir():
    """The script's private folder (also HOME and the programs' settings folders)."""
    return os.environ["KQ_E2E_TMP"]


LEDCONF_TITLE = "Orvel显示屏配置工具v20210518.1.0"
CAMDEMO_TITLE = "车牌识别一体机Kolt示例"


@contextlib.contextmanager
def session(park_args, argv, title, env=None):
    """What every script starts with: parksim with park_args (state file in the script's folder),
    then the program (argv[0] a program of the build, or a full command when it holds a path),
    then its window titled title (in the run's language, T(title)). Yields (park, program, window); both are stopped at the end,
    however the script leaves."""
    park = ParkSim(bin_dir(), park_args, tmp_dir())
    prog = None
    try:
        command = list(argv)
        if os.sep not in command[0]:
            command[0] = os.path.join(bin_dir(), command[0])
        prog = Program(command, env=env)
        yield park, prog, prog.window(T(title))
    finally:
        if prog is not None:
            prog.stop()
        park.stop()


def run(main):
    """The script's entry: its main's status is the exit status."""
    sys.exit(main())
