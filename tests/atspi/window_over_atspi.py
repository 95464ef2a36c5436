"""Reads Brenvik's window the way a screen reader does: over AT-SPI, from another process.

Usage: window_over_atspi.py PROGRAM VERSION

The role of the top-level window and the key binding of a menu entry exist only on the
accessibility bus, so an in-process test cannot see them. Everything this script starts
(an X server, a D-Bus session, the accessibility bus and registry that D-Bus activates,
the program) is ended before it exits, however it exits.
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
    return faults


def run(program_path, version, scratch):
    runtime = os.path.join(scratch, "runtime")
    working = os.path.join(scratch, "working")
    os.mkdir(runtime, 0o700)
    os.mkdir(working)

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

    program = subprocess.Popen([program_path], cwd=working, stdin=subprocess.DEVNULL,
                               env=dict(env, QT_QPA_PLATFORM="xcb",
                                        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
    try:
        application = wait_for_application(pyatspi, program)
        faults = check_window(pyatspi, application, f"Brenvik Compression Tool v{version}")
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
