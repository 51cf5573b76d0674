"""The windows a user meets, through the real program on a virtual X display
(synthetic X events with xdotool; windows read with xwininfo and xprop, the
screen with import).

    program-windows-session-test.py <program> <scratch folder> <main caption>

Start; open the batch window from the Modules menu and close it; open and
close the database window; open a NIfTI file whose small bright block lies
above 98 % of its values: its first picture is drawn with the window
detected from its histogram, the one its label shows; load a DSC series,
draw a region and open its curve window; "Data Modelling" with no curve
selected: the message opens above the curve window, which stays on top
(transient for the program's window group, which the window manager keeps
above every window of the program, on top itself, the topmost window); a
linear fit of images 25 to 39 typed in the frame: the fitted line lies on the curve's
plateau between the two range lines; open and close the perfusion window,
the T2 settings window and the BOLD window; View > Movie on the DSC window:
the movie window opens whole on the screen, title bar included, and Escape
closes it; Help > Users manual without the manual: a message says so;
Exit. The program must end with 0 (also under the sanitizers: module windows
deleted after their code was unloaded end it with a fault) and print no
warning.
"""

import os
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session_series  # noqa: E402
from xsession import (click, close_window, dismiss, fail, focus, geometry, keys, load_folder, mdi_area,  # noqa: E402
                      menu, picture, picture_rect, run, settled_geometry, shot, shown_windows, step, type_text,
                      wait, window)
import xsession  # noqa: E402

PROGRAM, SCRATCH, CAPTION = sys.argv[1:4]


def close_and_wait(wid, what):
    close_window(wid)
    wait(lambda: str(wid) not in shown_windows(), "closing of " + what)


def module(item, caption):
    """Opens the Modules menu's item (counted from 0, the disabled ones too)
    with the mouse and waits for its window."""
    focus(main)
    mx, my, _, _ = geometry(main)
    before = shown_windows()
    click(mx + 350, my + 10)  # "Modules"
    wait(lambda: len(shown_windows() - before) >= 1, "the Modules menu")
    click(mx + 400, my + 34 + 25 * item)
    return wait(lambda: window(caption), "the window \"%s\"" % caption)


def properties(wid, *names):
    return run("xprop", "-id", str(wid), *names)


def topmost():
    """The shown top-level window on top of all others (xwininfo lists the
    root's children from the top)."""
    shown = {int(w) for w in shown_windows()}
    out = run("xwininfo", "-root", "-children")
    for line in out.splitlines():
        words = line.split()
        if line.startswith("     0x") and int(words[0], 16) in shown:
            return int(words[0], 16)
    return None


def movie_window():
    """The movie window: its caption counts the frames as it plays."""
    caption = r"^(Movie; loading images\.\.\.|Image #: [0-9]+)$"
    ids = run("xdotool", "search", "--onlyvisible", "--name", caption).split()
    return int(ids[0]) if ids else None


def framed(place, wid):
    """(left, top, right, bottom) of a window with the frame a window manager
    put around it (none without one)."""
    x, y, w, h = place
    extents = properties(wid, "_NET_FRAME_EXTENTS")
    left, right, top, bottom = ([int(v) for v in extents.split("=")[1].split(",")] if "=" in extents
                                else (0, 0, 0, 0))
    return x - left, y - top, x + w + right, y + h + bottom


env = xsession.prepare(SCRATCH, "series")
session_series.write_dsc(os.path.join(SCRATCH, "series", "dsc"))
nifti = os.path.join(SCRATCH, "series", "block.nii")
session_series.write_nifti_block(nifti)

step("start")
main = xsession.launch(PROGRAM, env, CAPTION)
time.sleep(1.0)

step("the batch window, opened and closed")
batch = module(10, "Batch Analysis Settings")
close_and_wait(batch, "the batch window")

step("the database window, opened and closed")
menu("f", "i")
wait(lambda: window("Velmorane Database") or window("Receptor - Status"), "the database window")
dismiss("Receptor - Status")
database = wait(lambda: window("Velmorane Database"), "the database window")
close_and_wait(database, "the database window")

step("a NIfTI file: the first picture uses the window its label shows")
focus(main)
keys("ctrl+o")
opener = wait(lambda: window("Open"), "the open dialog")
focus(opener)
keys("ctrl+a")
type_text(nifti)
keys("Return")
focus(main)
area = wait(lambda: mdi_area(shot()), "work area of the main window")
rect = wait(lambda: picture_rect(shot(), area), "picture of the NIfTI file")
image = picture(shot(), rect)
middle = image[118:138, 118:138].mean()
# The window detected from the histogram (the default), which the label shows
# too: 98 % of the values lie at or below the square of 450, so the window
# ends there; the square white, the tissue's ramp from 100 grey.
if middle < 245:
    fail("the square of 450 shows grey %.0f, not the top of the window detected" % middle)
if image.max() < 245:
    fail("the block of 900 is not white (%d)" % image.max())
menu("f", "c")  # Close All
wait(lambda: picture_rect(shot(), area) is None, "no image window after Close All")

step("the DSC series, a region and its curve window")
menu("f", "d")
browser = wait(lambda: window("Dicom Reader"), "DICOM browser")
load_folder(browser, os.path.join(SCRATCH, "series", "dsc"))
focus(main)
rect = wait(lambda: picture_rect(shot(), area), "picture of the DSC series")
time.sleep(2.0)
menu("a", "r", "+", "m")  # Measure > ROI > Measure: a region and its statistics
stats = wait(lambda: window("ROI statistics - Series desciptor: DSC perfusion"), "the ROI statistics window")
menu("a", "r", "+", "Down", "Right", "+", "i")  # Measure > ROI > View > ROI Intensity Curves
curves_caption = "Dynamic ROI Analysis - Series Descriptor: DSC perfusion"
curves = wait(lambda: window(curves_caption), "the curve window")
cx, cy, cw, ch = wait(lambda: settled_geometry(curves), "the curve window in its place")
focus(curves)
keys("alt+p", "Return")  # Processing > Data Modelling ...
wait(lambda: geometry(curves)[2] > cw + 200, "the curve-fit frame in the curve window")
cx, cy, cw, ch = wait(lambda: settled_geometry(curves), "the widened curve window")
fit = (cx + cw - 42, cy + ch - 15)  # "Fit Curve"

step("a message with no curve selected opens above the curve window")
if "_NET_WM_STATE_ABOVE" not in properties(curves, "_NET_WM_STATE"):
    fail("the curve window does not stay on top")
before = shown_windows()
click(*fit)
box = int(wait(lambda: shown_windows() - before, "the message box").pop())
state = properties(box, "WM_TRANSIENT_FOR", "_NET_WM_STATE")
leader = properties(box, "WM_CLIENT_LEADER").split("#")[-1].strip()
if "WM_TRANSIENT_FOR(WINDOW): window id # " + leader not in state:
    fail("the message is not transient for the program's window group (%s):\n%s" % (leader, state))
if "_NET_WM_STATE_ABOVE" not in state:
    fail("the message does not stay on top:\n" + state)
if topmost() != box:
    fail("the message is not the topmost window")
focus(box)
keys("Escape")
wait(lambda: str(box) not in shown_windows(), "closing of the message")

step("a linear fit over the images typed")
click(cx + cw - 50, cy + 78)  # the "Linear" page
time.sleep(0.5)
for y, value in ((cy + 146, "25"), (cy + 179, "39")):  # Min, Max
    click(cx + cw - 215, y)
    keys("ctrl+a")
    type_text(value)
    time.sleep(0.3)
focus(curves)


def plot_lines(image):
    """The two range lines: dark columns spanning most of the plot."""
    plot = image[cy + 150:cy + 630, cx + 90:cx + 800]
    dark = (plot.max(axis=-1) < 60).sum(axis=0) > 300
    columns = np.flatnonzero(dark)
    groups = np.split(columns, np.flatnonzero(np.diff(columns) > 3) + 1) if columns.size else []
    return [cx + 90 + int(g.mean()) for g in groups if g.size]


lines = wait(lambda: len(plot_lines(shot())) == 2 and plot_lines(shot()), "the two range lines")
click((lines[0] + lines[1]) // 2, cy + 153)  # the curve's plateau: the curve selected
time.sleep(0.5)
click(*fit)
results = wait(lambda: window("Data Modelling results"), "the results window")
close_and_wait(results, "the results window")
image = shot()
plot = image[cy + 90:cy + 640, cx + 90:cx + 800]
green = np.argwhere((plot[..., 1] > plot[..., 0] + 60) & (plot[..., 1] > plot[..., 2] + 60))
if green.size == 0:
    fail("no fitted line on the chart")
xs, ys = green[:, 1] + cx + 90, green[:, 0] + cy + 90
if xs.min() < lines[0] - 4 or xs.max() > lines[1] + 4:
    fail("the fitted line runs from x %d to %d, outside the range lines at %d and %d"
         % (xs.min(), xs.max(), lines[0], lines[1]))
if ys.max() - ys.min() > 8 or abs(int(np.median(ys)) - (cy + 153)) > 8:
    fail("the fitted line does not lie on the curve's plateau (y %d .. %d)" % (ys.min(), ys.max()))
close_and_wait(curves, "the curve window")
close_and_wait(stats, "the ROI statistics window")

step("the perfusion, the T2 settings and the BOLD windows, opened and closed")
focus(main)
click(rect[0] + 128, rect[1] - 40)  # the DSC window's title bar: it is the active one
perfusion = module(3, "Perfusion Module")
close_and_wait(perfusion, "the perfusion window")
t2 = module(5, "T2 Relaxation analysis settings")
close_and_wait(t2, "the T2 settings window")
bold = module(0, "BOLD General Linear Model Analysis")
close_and_wait(bold, "the BOLD window")

step("View > Movie: the movie window whole on the screen, closed with Escape")
focus(main)
click(rect[0] + 128, rect[1] - 40)  # the DSC window's title bar
menu("v", "m")
movie = wait(lambda: movie_window(), "the movie window")
left, top, right, bottom = framed(wait(lambda: settled_geometry(movie), "the movie window in its place"), movie)
sw, sh = (int(v) for v in run("xdotool", "getdisplaygeometry").split())
if left < 0 or top < 0 or right > sw or bottom > sh:
    fail("the movie window's frame runs from (%d, %d) to (%d, %d), off the %d x %d screen"
         % (left, top, right, bottom, sw, sh))
focus(movie)
keys("Escape")
wait(lambda: str(movie) not in shown_windows(), "closing of the movie window with Escape")

step("Help > Users manual without the manual: a message says so")
menu("h", "Return")
missing = wait(lambda: window("Manual not found"), "the message on the missing manual")
focus(missing)
keys("Escape")
wait(lambda: str(missing) not in shown_windows(), "closing of the message")

step("Exit")
menu("f", "e")
xsession.finish()
print("session complete")
