"""What the scripted sessions through the real program share: a scratch
folder for its settings and files, the start, synthetic X events (xdotool),
reading windows (xwininfo) and the screen (import), the waits, and the end
(exit code 0, no Qt warning or sanitizer report in the program's output).
"""

import os
import re
import shutil
import subprocess
import sys
import time

import numpy as np

STEP_TIMEOUT = 90.0
WARNINGS = (r"\bQ[A-Z]\w*::|^qt\.|AddressSanitizer|LeakSanitizer|runtime error:|"
            r"Ambiguous shortcut|does not support")

FRAME_GONE = r"QXcbConnection: XCB error: 3 \(BadWindow\).*\(TranslateCoords\)"
GREY = np.array([159, 159, 159])  # the frame's background behind the image windows

scratch = None
proc = None
main_window = None
output = None
output_path = None


def prepare(folder, *extra):
    """A new scratch folder with the program's own places (and `extra`
    folders); returns the environment that points the program at them."""
    global scratch, output_path
    scratch = folder
    output_path = os.path.join(folder, "output.txt")
    shutil.rmtree(folder, ignore_errors=True)
    for sub in ("common", "config", "runtime", "tmp", "home") + extra:
        os.makedirs(os.path.join(folder, sub))
    os.chmod(os.path.join(folder, "runtime"), 0o700)
    env = dict(os.environ)
    env.update(VELM_COMMON_DIR=os.path.join(folder, "common"), XDG_CONFIG_HOME=os.path.join(folder, "config"),
               XDG_RUNTIME_DIR=os.path.join(folder, "runtime"), TMPDIR=os.path.join(folder, "tmp"),
               HOME=os.path.join(folder, "home"))
    env.pop("QT_QPA_PLATFORM", None)  # the real display
    return env


def launch(program, env, caption):
    """Starts the program; returns its main window once it shows and the
    first start has written its merge.ini."""
    global proc, output
    output = open(output_path, "w")
    proc = subprocess.Popen([program], stdout=output, stderr=subprocess.STDOUT, env=env,
                            cwd=os.path.join(scratch, "home"))
    global main_window
    main_window = wait(lambda: window(caption), "main window \"%s\"" % caption)
    wait(lambda: os.path.exists(os.path.join(scratch, "common", "Config", "merge.ini")), "merge.ini")
    return main_window


def fail(why):
    print("FAILED: " + why)
    try:
        subprocess.run(["import", "-window", "root", os.path.join(scratch, "failure.png")], timeout=20)
        print("screenshot: " + os.path.join(scratch, "failure.png"))
        print(subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout[-4000:])
    except Exception:  # the report is what matters
        pass
    if proc and proc.poll() is None:
        proc.kill()
        proc.wait()
    stop_window_manager()
    if output_path and os.path.exists(output_path):
        print("program output:\n" + open(output_path, errors="replace").read()[-6000:])
    sys.exit(1)


def finish():
    """Waits for the program to end after its Exit; it must end with 0 and
    print no warning. Returns its output."""
    end = time.monotonic() + 120
    while proc.poll() is None and time.monotonic() < end:
        time.sleep(0.25)
    if proc.poll() is None:
        fail("the program did not end within 120 s of Exit")
    stop_window_manager()
    output.close()
    text = open(output_path, errors="replace").read()
    if proc.returncode != 0:
        fail("the program ended with %d" % proc.returncode)
    warnings = [line for line in text.splitlines() if re.search(WARNINGS, line)]
    if window_manager:
        # Qt asks the X server where a window lies in the frame the window
        # manager put around it; the answer comes later, and the frame of a
        # window that has just closed may be gone by then: the server's error
        # names the frame, a window of the manager's, and costs nothing.
        warnings = [line for line in warnings if not re.search(FRAME_GONE, line)]
    if warnings:
        fail("the program printed warnings:\n" + "\n".join(warnings[:20]))
    return text


def step(text):
    print("-- " + text, flush=True)


def run(*args):
    return subprocess.run(args, capture_output=True, text=True, timeout=60).stdout


def wait(condition, what, timeout=STEP_TIMEOUT, interval=0.25):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if proc.poll() is not None:
            fail("the program ended (%d) while waiting for %s" % (proc.returncode, what))
        value = condition()
        if value:
            return value
        time.sleep(interval)
    fail("no " + what + " within %d s" % timeout)


# ---- windows ---------------------------------------------------------------

window_manager = None


def start_window_manager():
    """Starts openbox on the display (stopped by finish and fail): stacking,
    transient windows and raising on a click are the window manager's."""
    global window_manager
    if not shutil.which("openbox"):
        fail("openbox is missing: run make deps")
    window_manager = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
    end = time.monotonic() + STEP_TIMEOUT
    while "window id" not in run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"):
        if time.monotonic() > end or window_manager.poll() is not None:
            fail("openbox did not start")
        time.sleep(0.25)


def stop_window_manager():
    if window_manager and window_manager.poll() is None:
        window_manager.terminate()
        window_manager.wait()


def stacked():
    """The program's shown top-level windows, the topmost first. Under a
    window manager the root's children are its frames, each holding the
    window it frames."""
    shown = {int(w) for w in shown_windows()}
    order = []
    for line in run("xwininfo", "-root", "-children").splitlines():
        if not line.startswith("     0x"):
            continue
        top = int(line.split()[0], 16)
        if top in shown:
            order.append(top)
            continue
        for inner in run("xwininfo", "-id", str(top), "-children").splitlines():
            if inner.startswith("     0x") and int(inner.split()[0], 16) in shown:
                order.append(int(inner.split()[0], 16))
                break
    return order


def window(name):
    """The id of the viewable top-level window with this exact caption, or None."""
    ids = run("xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(name) + "$").split()
    return int(ids[0]) if ids else None


def geometry(wid):
    info = run("xwininfo", "-id", str(wid))
    value = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))
    return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"))


def settled_geometry(wid):
    """The window's geometry once it has stopped moving (two readings alike):
    a slower program may still place it after it shows."""
    first = geometry(wid)
    time.sleep(0.5)
    return first == geometry(wid) and first


def close_window(wid):
    """Asks a window to close as a window manager's close button does: the
    WM_DELETE_WINDOW message of its WM_PROTOCOLS (plain Xvfb has no manager
    to ask)."""
    import ctypes
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x11.XOpenDisplay(None)
    if not display:
        fail("no X display to send the close request")
    event = Event()
    event.client.type = 33  # ClientMessage
    event.client.window = wid
    event.client.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.client.data[1] = 0  # CurrentTime
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XSendEvent(display, wid, 0, 0, ctypes.byref(event))
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XFlush(display)
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay(display)


def focus(wid):
    run("xdotool", "windowraise", str(wid))
    run("xdotool", "windowfocus", "--sync", str(wid))
    time.sleep(0.2)


def keys(*names):
    run("xdotool", "key", "--delay", "80", *names)


def type_text(text):
    run("xdotool", "type", "--delay", "20", text)


def click(x, y, button=1, repeat=1):
    run("xdotool", "mousemove", "--sync", str(x), str(y))
    run("xdotool", "click", "--repeat", str(repeat), "--delay", "150", str(button))


def drag(x0, y0, x1, y1, button=1, steps=8):
    """Presses at (x0, y0), moves to (x1, y1) in steps and lets go there."""
    run("xdotool", "mousemove", "--sync", str(x0), str(y0))
    run("xdotool", "mousedown", str(button))
    for k in range(1, steps + 1):
        run("xdotool", "mousemove", "--sync", str(x0 + (x1 - x0) * k // steps), str(y0 + (y1 - y0) * k // steps))
        time.sleep(0.05)
    run("xdotool", "mouseup", str(button))


def shown_windows():
    return set(run("xdotool", "search", "--onlyvisible", "--classname", "velmorane").split())


def menu(mnemonic, *then):
    """Opens a main-window menu with Alt and its letter, waits for it to show,
    then presses `then`; a "+" in `then` gives a submenu time to open."""
    focus(main_window)
    before = shown_windows()
    keys("alt+" + mnemonic)
    opened = wait(lambda: len(shown_windows() - before) >= 1, "the menu of alt+" + mnemonic)
    for key in then:
        if key == "+":
            # A submenu may open in the window of its parent menu: a short
            # wait for a window of its own, then on.
            count = len(shown_windows() - before)
            end = time.monotonic() + 3
            while time.monotonic() < end and len(shown_windows() - before) <= count:
                time.sleep(0.2)
        else:
            keys(key)
    return opened


def dismiss(name):
    """Closes a message window of this caption if one shows."""
    wid = window(name)
    if wid:
        focus(wid)
        keys("Escape")
        wait(lambda: window(name) is None, "closing of the message \"%s\"" % name)


def load_folder(browser, folder, *first):
    """Loads the series of a folder through the DICOM browser: `first` keys
    reach its folder edit, which takes the path; then "Load All"."""
    focus(browser)
    keys(*first, "ctrl+a")
    type_text(folder)
    keys("Return")
    time.sleep(0.5)
    keys("Tab", "ctrl+a")  # Load All
    time.sleep(0.5)


# ---- pictures --------------------------------------------------------------

GREY = np.array([159, 159, 159])  # the frame's background behind the image windows


def mdi_area(image, main=None):
    """The frame's work area below the tool bars, to the bottom of the main
    window `main` (the launched one when not given): (x, y, w, h). Its top is the first grey row at the right
    edge (image windows may cover any row below it)."""
    mx, my, mw, mh = geometry(main or main_window)
    column = mx + mw - 12
    rows = np.where(np.all(image[my:my + mh, column] == GREY, axis=1))[0]
    if rows.size == 0:
        return None
    top = my + int(rows[0])
    return (mx, top, mw, my + mh - top)


def pictures(image, area):
    """The 256 x 256 pictures of the image windows in area, top to bottom and
    left to right: a picture's top row is a run of dark pixels 256 wide, and
    so are the rows below it (a frame's dark line is not)."""
    x0, y0, w, h = area
    dark = np.all(image[y0:y0 + h, x0:x0 + w] < 48, axis=2)
    found = []
    for r in range(dark.shape[0] - 8):
        row = dark[r]
        runs = np.flatnonzero(np.diff(np.concatenate(([0], row.astype(np.int8), [0]))))
        for start, end in zip(runs[::2], runs[1::2]):
            x, y = x0 + int(start), y0 + r
            if 250 <= end - start <= 262 and dark[r + 1:r + 8, start:start + 250].all() and \
                    not any(abs(x - u) < 12 and v <= y < v + 256 for u, v, _, _ in found):
                found.append((x, y, 256, 256))
    return found

def shot():
    data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True,
                          timeout=60).stdout
    # P6 <width> <height> <max>\n<bytes>
    parts = data.split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    return np.frombuffer(parts[4][: w * h * 3], dtype=np.uint8).reshape(h, w, 3).astype(np.int32)


def area(image, rect):
    """The part of a screen picture inside rect (x, y, w, h)."""
    x, y, w, h = rect
    return image[y:y + h, x:x + w]


def still(rect):
    """The screen's area unchanged over a second: a window there has done its drawing."""
    first = area(shot(), rect)
    time.sleep(1.0)
    return np.array_equal(first, area(shot(), rect))


def exit_module_window(x, y, caption):
    """File > Exit of a module window at (x, y), which must then close."""
    click(x + 18, y + 8)  # its "File" menu
    time.sleep(0.6)
    keys("Down", "Return")
    wait(lambda: window(caption) is None, "the window \"%s\" closed" % caption)


def picture_rect(image, area):
    """The 256 x 256 picture of the only image window: its top row is a run of
    dark pixels, left of it the scroll bar."""
    x0, y0, w, h = area
    dark = np.all(image[y0:y0 + h, x0:x0 + w] < 48, axis=2)
    for r in range(dark.shape[0] - 8):
        row = dark[r]
        runs = np.flatnonzero(np.diff(np.concatenate(([0], row.astype(np.int8), [0]))))
        for start, end in zip(runs[::2], runs[1::2]):
            # 256 wide, and so are the rows below it (a frame's dark line is not)
            if 250 <= end - start <= 262 and dark[r + 1:r + 8, start:start + 250].all():
                return (x0 + int(start), y0 + r, 256, 256)
    return None


def picture(image, rect):
    x, y, w, h = rect
    return image[y:y + h, x:x + w]
