"""Reads Brenvik's window the way a screen reader does: over AT-SPI, from another process.

Usage: window_over_atspi.py PROGRAM VERSION

The roles, names and key bindings a screen reader reads, and the events it acts on, exist
only on the accessibility bus, so an in-process test cannot see them. The script checks
what Orca relies on: the window's role, the menus' keys, the labels' and the status bar's
names, the radio buttons' groups; then it works the window with the keyboard (xdotool) and
checks where the focus goes after each box and each start of a run, that entering the file
list names its current row, and that the end of a run comes as a notification that appears.
Everything it starts (an X server, a D-Bus session, the accessibility bus and registry that
D-Bus activates, the program and its stand-in tools) is ended before it exits, however it
exits.
"""

import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Long enough for an AddressSanitizer build on a busy machine; CTest's own limit is longer,
# so the clean-up below always gets to run.
STARTUP_SECONDS = 30
# How long a key may take to move the focus on such a machine.
KEY_SECONDS = 10
PR_SET_CHILD_SUBREAPER = 36


class Stopped(Exception):
    pass


def stop_on_signal(signum, _frame):
    raise Stopped(f"stopped by signal {signum}")


def read_line_from(fd, what, process):
    deadline = time.monotonic() + STARTUP_SECONDS
    data = b""
    while not data.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise RuntimeError(f"{what} did not start within {STARTUP_SECONDS} s")
        ready, _, _ = select.select([fd], [], [], remaining)
        if ready:
            chunk = os.read(fd, 256)
            if not chunk:
                raise RuntimeError(f"{what} exited with status {process.wait()} before it started")
            data += chunk
    os.close(fd)
    return data.decode().strip()


# Xvfb and dbus-daemon choose a free display and address themselves and report it on a
# descriptor, so that runs side by side never collide.
def start_reporting(command, what, env):
    read_end, write_end = os.pipe()
    command = [part.replace("{fd}", str(write_end)) for part in command]
    process = subprocess.Popen(command, env=env, pass_fds=(write_end,),
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    os.close(write_end)
    return read_line_from(read_end, what, process)


def living_descendants():
    # As the subreaper this process is the parent of every orphan below it, so it reaps them.
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            break
        if pid == 0:
            break
    by_parent = {}
    running = set()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat_file:
                fields = stat_file.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        by_parent.setdefault(int(fields[1]), []).append(int(entry))
        if fields[0] != "Z":
            running.add(int(entry))
    found = []
    pending = [os.getpid()]
    while pending:
        for child in by_parent.get(pending.pop(), []):
            found.append(child)
            pending.append(child)
    return [pid for pid in found if pid in running]


# The daemons that D-Bus activation starts detach from the bus that started them; as the
# subreaper this process still finds them among its descendants.
def end_everything_started():
    signalled = set()
    deadline = time.monotonic() + 10
    while True:
        pids = living_descendants()
        if not pids:
            return
        force = time.monotonic() > deadline
        for pid in pids:
            if force or pid not in signalled:
                try:
                    os.kill(pid, signal.SIGKILL if force else signal.SIGTERM)
                except ProcessLookupError:
                    pass
                signalled.add(pid)
        time.sleep(0.1)


def children(accessible):
    return [child for child in accessible if child is not None]


def describe(accessible):
    return f"{accessible.getRoleName()} {accessible.name!r}"


def wait_for_application(pyatspi, program):
    # The application is on the bus a little before its window answers there.
    desktop = pyatspi.Registry.getDesktop(0)
    deadline = time.monotonic() + STARTUP_SECONDS
    while time.monotonic() < deadline:
        if program.poll() is not None:
            raise RuntimeError(f"brenvik exited with status {program.returncode} before it "
                               "appeared on the accessibility bus")
        for application in children(desktop):
            if application.name == "brenvik" and application.childCount > 0:
                return application
        time.sleep(0.2)
    seen = [application.name for application in children(desktop)]
    raise RuntimeError(f"brenvik did not appear with a window on the accessibility bus within "
                       f"{STARTUP_SECONDS} s; applications there: {seen}")


# Searched for rather than taken from a fixed place, so that a window built differently is
# still examined and its faults reported.
def find_below(accessible, matches):
    found = []
    pending = children(accessible)
    while pending:
        current = pending.pop(0)
        if matches(current):
            found.append(current)
        pending.extend(children(current))
    return found


def check_window(pyatspi, application, title):
    faults = []
    windows = children(application)
    print("top-level windows:", ", ".join(describe(window) for window in windows))
    if len(windows) != 1:
        return [f"expected one top-level window, found {len(windows)}"]
    window = windows[0]
    if window.getRoleName() != "frame":
        faults.append(f"the window's role is {window.getRoleName()!r}, expected 'frame'")
    if window.name != title:
        faults.append(f"the window's name is {window.name!r}, expected {title!r}")

    menu_bars = find_below(window, lambda item: item.getRole() == pyatspi.ROLE_MENU_BAR)
    if not menu_bars:
        return faults + ["the window has no menu bar"]
    menus = [item for item in children(menu_bars[0]) if item.name == "File"]
    print("menu bar:", ", ".join(describe(item) for item in children(menu_bars[0])))
    if not menus:
        return faults + ["the menu bar has no File menu"]
    entries = find_below(menus[0], lambda item: item.getRole() == pyatspi.ROLE_MENU_ITEM)
    print("File menu:", ", ".join(describe(entry) for entry in entries))
    # A name with the shortcut appended after a tab is still the Quit entry, named wrongly.
    quits = [entry for entry in entries if entry.name.split("\t")[0] == "Quit"]
    if len(quits) != 1:
        return faults + [f"expected one Quit entry in the File menu, found {len(quits)}"]
    quit_entry = quits[0]
    if quit_entry.name != "Quit":
        faults.append(f"the Quit entry's name is {quit_entry.name!r}, expected 'Quit'")

    action = quit_entry.queryAction()
    if action.nActions == 0:
        return faults + ["the Quit entry has no action"]
    binding = action.getKeyBinding(0)
    print(f"Quit entry: action {action.getName(0)!r}, key binding {binding!r}")
    if binding != "Ctrl+Q":
        faults.append(f"the Quit entry's key binding is {binding!r}, expected 'Ctrl+Q'")
    return faults + check_menu_keys(menu_bars[0]) + check_names(pyatspi, window)


# Alt with a menu's initial opens it; a screen reader reads the key as the menu's binding.
def check_menu_keys(menu_bar):
    faults = []
    bindings = {}
    for menu in children(menu_bar):
        action = menu.queryAction()
        bindings[menu.name] = action.getKeyBinding(0) if action.nActions else ""
    print("menu keys:", bindings)
    for name, key in (("File", "Alt+F"), ("Help", "Alt+H")):
        if bindings.get(name) != key:
            faults.append(f"the {name} menu's key binding is {bindings.get(name)!r}, "
                          f"expected {key!r}")
    return faults


def check_names(pyatspi, window):
    faults = []
    # Screen review reads a label's name: it must be the text the label shows.
    labels = [item.name for item in find_below(window,
                                               lambda item: item.getRole() == pyatspi.ROLE_LABEL)]
    print("labels:", labels)
    for text in ("Directory:", "Files (*.iso, *.cue):", "File: Not Set", "Output Format:",
                 "Compression Engine:"):
        if text not in labels:
            faults.append(f"no label is named {text!r}")

    # "Read status bar" looks for the status bar role and reads its name.
    status_bars = find_below(window, lambda item: item.getRole() == pyatspi.ROLE_STATUS_BAR)
    print("status bars:", ", ".join(describe(item) for item in status_bars))
    if [item.name for item in status_bars] != ["Ready"]:
        faults.append("expected one status bar named 'Ready'")

    # A radio button's group is the nearest named panel around it; a button whose tool is
    # missing reads as unavailable.
    groups = {"CHD": "Output Format", "ZSO": "Output Format", "CSO": "Output Format",
              "ziso": "Compression Engine", "maxcso": "Compression Engine"}
    buttons = find_below(window, lambda item: item.getRole() == pyatspi.ROLE_RADIO_BUTTON)
    for button in buttons:
        group = button.parent
        sensitive = button.getState().contains(pyatspi.STATE_SENSITIVE)
        print(f"radio button {button.name!r} in {describe(group)}, sensitive {sensitive}")
        if group.getRole() != pyatspi.ROLE_PANEL or group.name != groups.get(button.name):
            faults.append(f"radio button {button.name!r} is in {describe(group)}, expected "
                          f"panel {groups.get(button.name)!r}")
        if sensitive != (button.name != "ziso"):
            faults.append(f"radio button {button.name!r} has sensitive {sensitive}, expected "
                          f"{button.name != 'ziso'} (no ziso was found)")
    if sorted(button.name for button in buttons) != sorted(groups):
        faults.append(f"radio buttons {[button.name for button in buttons]}, expected "
                      f"{list(groups)}")
    return faults


class EventLog:
    """The focus and showing events of the program, in the order they arrive."""

    TYPES = ("object:state-changed:focused", "object:state-changed:showing")

    def __init__(self, pyatspi):
        from gi.repository import GLib
        self._context = GLib.MainContext.default()
        self.events = []
        pyatspi.Registry.registerEventListener(self._record, *self.TYPES)

    def _record(self, event):
        try:
            self.events.append((event.type, event.detail1, event.source.getRoleName(),
                                event.source.name))
        except Exception:
            pass  # The source went away before it could be read.

    def pump(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            while self._context.pending():
                self._context.iteration(False)
            time.sleep(0.02)

    # Waits until the events a key set off have all come: until some event has come after
    # the first `since` (when given) and then none for half a second. Qt sends the events of
    # one key within microseconds of each other, so a slow machine only makes this wait longer.
    def settle(self, since=None):
        deadline = time.monotonic() + KEY_SECONDS
        count = len(self.events)
        last_change = time.monotonic()
        while time.monotonic() < deadline:
            self.pump(0.05)
            if len(self.events) != count:
                count = len(self.events)
                last_change = time.monotonic()
            elif (since is None or count > since) and time.monotonic() - last_change >= 0.5:
                return

    def focus(self):
        gained = [(role, name) for kind, detail, role, name in self.events
                  if kind == "object:state-changed:focused" and detail == 1]
        return gained[-1] if gained else None

    def wait_for_showing(self, role, name, since):
        deadline = time.monotonic() + STARTUP_SECONDS
        while time.monotonic() < deadline:
            if ("object:state-changed:showing", 1, role, name) in self.events[since:]:
                return True
            self.pump(0.1)
        return False


class Keyboard:
    """Keys at a human pace, into the program's window, and where the focus went."""

    def __init__(self, env, pid, events):
        self._env = env
        self._events = events
        self._window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                       str(pid)], env=env, capture_output=True, text=True,
                                      timeout=STARTUP_SECONDS, check=True).stdout.split()[0]
        self._focus_window()

    # Gives the window the keyboard and waits for the focus events that follow.
    def _focus_window(self):
        since = len(self._events.events)
        subprocess.run(["xdotool", "windowfocus", "--sync", self._window], env=self._env,
                       check=True, timeout=STARTUP_SECONDS)
        self._events.settle(since)

    # Presses `keys` and gives back where the focus is then; keys that are to leave the focus
    # where it is say so with `moves`.
    def press(self, *keys, moves=True):
        since = len(self._events.events)
        for key in keys:
            subprocess.run(["xdotool", "key", key], env=self._env, check=True, timeout=10)
            self._events.pump(0.15)
        self._events.settle(since if moves else None)
        return self._events.focus()

    # Answers a box with `keys`. There is no window manager to give the window back the
    # keyboard when the box goes, so this does it as one would; the window then puts the focus
    # on its focus widget.
    def answer(self, *keys):
        self.press(*keys, moves=False)
        self._focus_window()
        return self._events.focus()

    # Presses `key` until the focus is on one of `targets`, (role, name) pairs.
    def move_to(self, key, *targets):
        for _ in range(20):
            if self._events.focus() in targets:
                return True
            self.press(key)
        return False


def check_keyboard_use(pyatspi, application, events, program, env):
    faults = []
    keys = Keyboard(env, program.pid, events)

    def expect(step, where, target):
        print(f"{step}: focus on {where}")
        if where != target:
            faults.append(f"{step}: the focus is on {where}, expected {target}")

    # Tab walks the window once round; the first visit to the list names its current row.
    start = events.focus()
    expect("at start", start, ("text", "Directory"))
    walk = [keys.press("Tab")]
    while walk[-1] != start and len(walk) < 20:
        walk.append(keys.press("Tab"))
    print("Tab walks:", walk)
    expect("Tab into the list", walk[2], ("table cell", "a.iso"))
    if ("radio button", "ziso") in walk:
        faults.append("Tab reaches the disabled ziso button")
    if walk[-1] != start:
        faults.append(f"Tab does not come round to {start}: {walk}")

    compress = ("push button", "Compress")
    log = ("text", "Log")
    if not keys.move_to("Tab", compress):
        return faults + ["Tab does not reach Compress"]
    expect("Compress without a file", keys.press("space"), ("push button", "OK"))
    expect("the warning box answered", keys.answer("Return"), compress)

    # Checked on the way in above; the list itself will do to go on from here.
    if not keys.move_to("shift+Tab", ("table cell", "a.iso"), ("tree", "Files")):
        return faults + ["Shift+Tab does not reach the list"]
    keys.press("space", moves=False)
    file_labels = [item.name for item in find_below(children(application)[0],
                                                   lambda item: item.name.startswith("File: "))]
    print("file label after choosing a.iso:", file_labels)
    if file_labels != ["File: a.iso"]:
        faults.append(f"after choosing a.iso the file label reads {file_labels}")
    if not keys.move_to("Tab", compress):
        return faults + ["Tab does not reach Compress"]
    expect("Compress with a.iso", keys.press("space"), ("push button", "Yes"))
    expect("the question answered No", keys.answer("Tab", "space"), compress)

    keys.press("space")
    mark = len(events.events)
    expect("the question answered Yes", keys.answer("space"), log)
    if not events.wait_for_showing("notification", "Command completed successfully.", mark):
        faults.append("no notification 'Command completed successfully.' appeared when the "
                      "compression ended")
    status_bars = find_below(children(application)[0],
                             lambda item: item.getRole() == pyatspi.ROLE_STATUS_BAR)
    status = [item.name for item in status_bars]
    print("status bar after the run:", status)
    if status != ["Ready"]:
        faults.append(f"after the run the status bar reads {status}, expected ['Ready']")

    if not keys.move_to("shift+Tab", ("push button", "BIN2ISO")):
        return faults + ["Shift+Tab does not reach BIN2ISO"]
    mark = len(events.events)
    expect("BIN2ISO", keys.press("space"), log)
    if not events.wait_for_showing("notification", "Command exited with code 1", mark):
        faults.append("no notification 'Command exited with code 1' appeared when bin2iso "
                      "ended")

    expect("Alt+F", keys.press("alt+f"), ("menu item", "Quit"))
    expect("Escape twice", keys.press("Escape", "Escape"), log)
    expect("Alt+H", keys.press("alt+h"), ("menu item", "Credits"))
    expect("Credits", keys.press("Return"), ("push button", "OK"))
    expect("the Credits box answered", keys.answer("Return"), log)
    return faults


# Stand-ins for the tools, found along PATH: a compression that takes a moment, a bin2iso
# that fails; no ziso, so its engine button is disabled.
STAND_INS = {
    "chdman": "/bin/sleep 1\necho 'Compression complete.'\nexit 0",
    "maxcso": "exit 0",
    "bin2iso": "exit 1",
}


def write_stand_ins(directory):
    for name, body in STAND_INS.items():
        path = os.path.join(directory, name)
        with open(path, "w") as script:
            script.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)


def run(program_path, version, scratch):
    runtime = os.path.join(scratch, "runtime")
    working = os.path.join(scratch, "working")
    tools = os.path.join(scratch, "tools")
    os.mkdir(runtime, 0o700)
    for directory in (working, tools):
        os.mkdir(directory)
    for image in ("a.iso", "b.cue"):
        with open(os.path.join(working, image), "wb") as file:
            file.truncate(2048)
    write_stand_ins(tools)

    # Nothing of a developer's own desktop session: not its buses, not its Qt settings.
    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("DBUS_", "AT_SPI_", "QT_", "WAYLAND_"))}
    env.update(XDG_RUNTIME_DIR=runtime, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    # -noreset: the accessibility bus launcher connects to the display and leaves again;
    # a server that resets when its last client has gone refuses the program meanwhile.
    env["DISPLAY"] = ":" + start_reporting(
        ["Xvfb", "-displayfd", "{fd}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
         "-noreset"],
        "Xvfb", env)
    env["DBUS_SESSION_BUS_ADDRESS"] = start_reporting(
        ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address={fd}"],
        "dbus-daemon", env)
    # libatspi reads the session bus from the environment when it is loaded.
    os.environ.clear()
    os.environ.update(env)
    import pyatspi

    events = EventLog(pyatspi)
    program = subprocess.Popen([program_path], cwd=working, stdin=subprocess.DEVNULL,
                               env=dict(env, PATH=tools, QT_QPA_PLATFORM="xcb",
                                        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
    try:
        application = wait_for_application(pyatspi, program)
        faults = check_window(pyatspi, application, f"Brenvik Compression Tool v{version}")
        faults += check_keyboard_use(pyatspi, application, events, program, env)
        if faults:
            print("events:", events.events)
    finally:
        # Before its X server goes, whose loss it would report as a broken connection.
        program.terminate()
        try:
            program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            program.kill()
    for fault in faults:
        print("FAIL:", fault)
    return 1 if faults else 0


def main():
    program_path, version = sys.argv[1:]
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, stop_on_signal)
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("window_over_atspi: cannot become a subreaper:",
              os.strerror(ctypes.get_errno()), file=sys.stderr)
        return 1
    scratch = tempfile.mkdtemp(prefix="brenvik-atspi.")
    try:
        return run(os.path.abspath(program_path), version, scratch)
    except (RuntimeError, Stopped) as error:
        print("FAIL:", error)
        return 1
    finally:
        end_everything_started()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
