"""The "Lesion segmentation" page as a user reaches it in the real program, on
a virtual X display, driven with synthetic X events (xdotool) and read from
outside (window captions, geometry, screenshots).

    lesion-page-session.py <program> <scratch folder> <main caption> <module folder> <picture>

Start with a module folder holding the DCE, multi-channel and 3D modules only
(the Modules menu then lists the multi-channel window second); open a generated
head through the DICOM browser; open the multi-channel window from the
Modules menu; define the VOI (Ctrl+V) and press the lesion segmentation tool
button: the analysis panel brings the segmentation page to the front. The
screen is saved as <picture>; File > Exit of the multi-channel window and of
the program follow, and the program must exit with 0 and print no Qt warning
or sanitizer report.
"""

import os
import re
import shutil
import subprocess
import sys
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "app", "tests"))
import session_series  # noqa: E402

PROGRAM, SCRATCH, CAPTION, MODULES, PICTURE = sys.argv[1:6]
MC_CAPTION = "MultiChannel Perfusion Module (beta version)"
STEP_TIMEOUT = 90.0

proc = None
output_path = os.path.join(SCRATCH, "output.txt")


def fail(why):
    print("FAILED: " + why)
    try:
        subprocess.run(["import", "-window", "root", os.path.join(SCRATCH, "failure.png")], timeout=20)
        print("screenshot: " + os.path.join(SCRATCH, "failure.png"))
    except Exception:  # the report is what matters
        pass
    if proc and proc.poll() is None:
        proc.kill()
        proc.wait()
    if os.path.exists(output_path):
        print("program output:\n" + open(output_path, errors="replace").read()[-6000:])
    sys.exit(1)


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


def window(name):
    """The id of the viewable top-level window with this exact caption, or None."""
    ids = run("xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(name) + "$").split()
    return int(ids[0]) if ids else None


def geometry(wid):
    info = run("xwininfo", "-id", str(wid))
    value = lambda key: int(re.search(key + r":\s+(-?\d+)", info).group(1))
    return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"))


def settled_geometry(wid):
    """The window's geometry once it has stopped moving (two readings alike)."""
    first = geometry(wid)
    time.sleep(0.5)
    return first == geometry(wid) and first


def focus(wid):
    run("xdotool", "windowraise", str(wid))
    run("xdotool", "windowfocus", "--sync", str(wid))
    time.sleep(0.2)


def keys(*names):
    run("xdotool", "key", "--delay", "80", *names)


def type_text(text):
    run("xdotool", "type", "--delay", "20", text)


def click(x, y):
    run("xdotool", "mousemove", "--sync", str(x), str(y))
    run("xdotool", "click", "1")


def shot():
    data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True,
                          timeout=60).stdout
    parts = data.split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    return np.frombuffer(parts[4][: w * h * 3], dtype=np.uint8).reshape(h, w, 3).astype(np.int32)


def area(image, rect):
    x, y, w, h = rect
    return image[y:y + h, x:x + w]


def still(rect):
    """The area unchanged over a second: the window has done its drawing."""
    first = area(shot(), rect)
    time.sleep(1.0)
    return np.array_equal(first, area(shot(), rect))


# ---- the session -----------------------------------------------------------

shutil.rmtree(SCRATCH, ignore_errors=True)
for sub in ("common", "config", "runtime", "tmp", "home", "series", "modules"):
    os.makedirs(os.path.join(SCRATCH, sub))
os.chmod(os.path.join(SCRATCH, "runtime"), 0o700)
for name in ("libKtransmapModule.so", "libLayerblendModule.so", "libVolumetrixModule.so"):
    os.symlink(os.path.join(MODULES, name), os.path.join(SCRATCH, "modules", name))
session_series.write_head(os.path.join(SCRATCH, "series", "head"))
env = dict(os.environ)
env.update(VELM_COMMON_DIR=os.path.join(SCRATCH, "common"), XDG_CONFIG_HOME=os.path.join(SCRATCH, "config"),
           XDG_RUNTIME_DIR=os.path.join(SCRATCH, "runtime"), TMPDIR=os.path.join(SCRATCH, "tmp"),
           HOME=os.path.join(SCRATCH, "home"), VELM_PLUGIN_DIR=os.path.join(SCRATCH, "modules"))
env.pop("QT_QPA_PLATFORM", None)  # the real display

step("start")
output = open(output_path, "w")
proc = subprocess.Popen([PROGRAM], stdout=output, stderr=subprocess.STDOUT, env=env,
                        cwd=os.path.join(SCRATCH, "home"))
main = wait(lambda: window(CAPTION), "main window \"%s\"" % CAPTION)
wait(lambda: os.path.exists(os.path.join(SCRATCH, "common", "Config", "merge.ini")), "merge.ini")
time.sleep(1.0)

step("open the head series through the DICOM browser")
focus(main)
keys("alt+f", "d")
browser = wait(lambda: window("Dicom Reader"), "DICOM browser")
focus(browser)
keys("ctrl+a")
type_text(os.path.join(SCRATCH, "series", "head"))
keys("Return")
time.sleep(0.5)
keys("Tab", "ctrl+a")  # Load All
time.sleep(0.5)
mx, my, mw, mh = geometry(main)
wait(lambda: still((mx, my, mw, mh)) and area(shot(), (mx, my, mw, mh)).std() > 20, "the loaded head")
time.sleep(2.0)

step("the multi-channel window from the Modules menu")
focus(main)
keys("alt+o", "Down", "Return")  # the DCE module's entry, then this one
mc = wait(lambda: window(MC_CAPTION), "window \"%s\"" % MC_CAPTION)
cx, cy, cw, ch = wait(lambda: settled_geometry(mc), "the multi-channel window in its place")
wait(lambda: still((cx, cy, cw, ch)), "the multi-channel window drawn", timeout=120)


def tool_buttons():
    """Middles of the tool bar's items from left to right: runs of columns
    that differ from the bar's background in the strip below the menu bar."""
    image = shot()
    strip = image[cy + 26:cy + 58, cx:cx + cw // 2]
    ground = strip[2, -2]
    busy = np.any(np.abs(strip - ground).sum(axis=-1) > 60, axis=0)
    runs = np.flatnonzero(np.diff(np.concatenate(([0], busy.astype(np.int8), [0]))))
    return [(cx + (a + b) // 2, cy + 42) for a, b in zip(runs[::2], runs[1::2]) if b - a >= 8]


panel = (cx + cw * 2 // 3, cy + 140, cw // 3 - 8, ch // 2)
before = area(shot(), panel)
step("the VOI (Ctrl+V), then the lesion segmentation tool button")
buttons = tool_buttons()
if len(buttons) < 6:
    fail("expected six tool bar items, found %d" % len(buttons))
focus(mc)
keys("ctrl+v")
time.sleep(1.0)
click(*buttons[-1])  # the pencil: the last item of the bar


def page_changed():
    now = area(shot(), panel)
    return np.abs(now - before).sum(axis=-1).astype(bool).mean() > 0.05


wait(page_changed, "the lesion segmentation page in front")
wait(lambda: still(panel), "the page drawn")
subprocess.run(["import", "-window", "root", PICTURE], timeout=60)
print("screenshot: " + PICTURE)
if window("Information") or window("Volume of interest must be defined before initiating lesion segmentation"):
    fail("segmentation was refused")

step("Exit the multi-channel window, then the program")
click(cx + 18, cy + 8)  # its "File" menu
time.sleep(0.6)
keys("Down", "Return")
wait(lambda: window(MC_CAPTION) is None, "the multi-channel window closed")
focus(main)
keys("alt+f", "e")
end = time.monotonic() + 120
while proc.poll() is None and time.monotonic() < end:
    time.sleep(0.25)
if proc.poll() is None:
    fail("the program did not end within 120 s of Exit")
output.close()
if proc.returncode != 0:
    fail("the program ended with %d" % proc.returncode)
text = open(output_path, errors="replace").read()
warnings = [line for line in text.splitlines()
            if re.search(r"\bQ[A-Z]\w*::|^qt\.|AddressSanitizer|LeakSanitizer|runtime error:", line)]
if warnings:
    fail("the program printed warnings:\n" + "\n".join(warnings[:20]))
print("session complete")
