"""A user's session through the real program on a virtual X display, driven
with synthetic X events (xdotool) and read from outside: window captions and
geometry (xwininfo), screenshots (import), the database's image store and the
settings file.

    program-session-test.py <program> <scratch folder> <main caption> <icon folder>

Start; open a generated 24-slice head through the DICOM browser (it opens on
its first slice); move to slice 12 with the scroll bar; change level and
width with the middle-button drag; draw a rectangle region and open its
statistics window; open the
reformat window; run the perfusion analysis of a generated DSC series from the
Modules menu until its map windows show; save a map series to the database and
load it back from the database window; Close All; Exit. The program must exit
with 0, print no Qt warning or sanitizer report, and leave the session's
changes in its settings file. Every wait polls the state it waits for.
"""

import os
import re
import subprocess
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session_series  # noqa: E402
from xsession import (click, dismiss, drag, fail, focus, geometry, keys, load_folder, mdi_area, menu,  # noqa: E402
                      picture, picture_rect, run, settled_geometry, shot, step, wait, window)
import xsession  # noqa: E402

PROGRAM, SCRATCH, CAPTION, ICONS = sys.argv[1:5]


def screen_size():
    info = run("xwininfo", "-root")
    return (int(re.search(r"Width:\s+(\d+)", info).group(1)), int(re.search(r"Height:\s+(\d+)", info).group(1)))


def inside_screen(wid, what):
    x, y, w, h = geometry(wid)
    sw, sh = screen_size()
    if x < 0 or y < 0 or x + w > sw or y + h > sh:
        fail("%s lies outside the screen: %dx%d+%d+%d" % (what, w, h, x, y))


# ---- pictures --------------------------------------------------------------

def load_icon(name):
    data = subprocess.run(["convert", os.path.join(ICONS, name), "-depth", "8", "ppm:-"], capture_output=True,
                          timeout=60).stdout
    parts = data.split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    icon = np.frombuffer(parts[4][: w * h * 3], dtype=np.uint8).reshape(h, w, 3).astype(np.int32)
    ground = icon[h - 1, 0]
    return icon, np.any(icon != ground, axis=2)


def find_icon(image, icon, region):
    """Top-left corners of the places in region (x, y, w, h) showing the icon.
    Candidates match its first few drawn pixels; each is then compared whole
    (a sliding comparison of every place would take gigabytes)."""
    picture, mask = icon
    ih, iw = mask.shape
    x0, y0, w, h = region
    area = image[y0:y0 + h, x0:x0 + w]
    if area.shape[0] < ih or area.shape[1] < iw:
        return []
    rows, cols = area.shape[0] - ih + 1, area.shape[1] - iw + 1
    drawn = np.argwhere(mask)
    candidates = np.ones((rows, cols), dtype=bool)
    for r, c in drawn[np.linspace(0, len(drawn) - 1, min(6, len(drawn))).astype(int)]:
        near = np.abs(area[r:r + rows, c:c + cols] - picture[r, c]).sum(axis=-1) <= 40
        candidates &= near
    hits = []
    for r, c in np.argwhere(candidates)[:200]:
        patch = area[r:r + ih, c:c + iw]
        if ((np.abs(patch - picture).sum(axis=-1) > 40) & mask).sum() == 0:
            hits.append((x0 + int(c), y0 + int(r)))
    return hits


def slice_number(image, rect):
    """The slice number the generated head writes as five marks in its corner."""
    p = picture(image, rect)
    bits = [p[8 + 6, 8 + 16 * k + 6].mean() > 128 for k in range(5)]
    return sum(1 << k for k, b in enumerate(bits) if b)


def loading_done():
    """A load disables the ROI shape button while it runs (its icon turns
    grey); the series is whole once the icon shows its colour again."""
    x, y = shape_button
    patch = shot()[y:y + 16, x:x + 24]
    return int((patch.max(axis=-1) - patch.min(axis=-1) > 90).sum()) > 10


def wait_loaded(what):
    wait(loading_done, "the end of loading " + what)


def coloured(pixels):
    return int((pixels.max(axis=-1) - pixels.min(axis=-1) > 90).sum())


# ---- the session -----------------------------------------------------------

env = xsession.prepare(SCRATCH, "series")
session_series.write_head(os.path.join(SCRATCH, "series", "head"))
session_series.write_dsc(os.path.join(SCRATCH, "series", "dsc"))
settings_file = os.path.join(SCRATCH, "config", "Tessaro", "Velmorane", "Velmorane.ini")

step("start")
main = xsession.launch(PROGRAM, env, CAPTION)
inside_screen(main, "the main window")
time.sleep(1.0)

step("open the head series through the DICOM browser")
menu("f", "d")
browser = wait(lambda: window("Dicom Reader"), "DICOM browser")
inside_screen(browser, "the DICOM browser")
if "WM_TRANSIENT_FOR" not in run("xprop", "-id", str(browser), "WM_TRANSIENT_FOR") or \
        "not found" in run("xprop", "-id", str(browser), "WM_TRANSIENT_FOR"):
    fail("the DICOM browser has no transient owner")
load_folder(browser, os.path.join(SCRATCH, "series", "head"))
focus(main)
area = wait(lambda: mdi_area(shot()), "work area of the main window")
rect = wait(lambda: picture_rect(shot(), area), "picture of the head series")
image = shot()
if picture(image, rect).std() < 5:
    fail("the image area is uniform")
wait(lambda: slice_number(shot(), rect) == 1, "first slice shown after the load")
# The window icon in its title bar, its green pixels only (the bar behind it
# is blue while the window is active): the count of image windows later.
title_icon = None
for dy in range(8, 60):
    y = rect[1] - dy
    patch = image[y:y + 16, rect[0] - 24:rect[0]]
    green = (patch[..., 1] > patch[..., 0] + 90) & (patch[..., 1] > patch[..., 2] + 90)
    if green.sum() > 30:
        title_icon = (patch.copy(), green)
        break
if title_icon is None:
    fail("no title bar above the picture")


def window_count(image):
    a = mdi_area(image) or area
    hits = find_icon(image, title_icon, a)
    # A match lies within a few pixels of another: one title bar.
    distinct = []
    for x, y in hits:
        if all(abs(x - u) > 4 or abs(y - v) > 4 for u, v in distinct):
            distinct.append((x, y))
    return len(distinct)


if window_count(image) != 1:
    fail("expected one image window, found %d" % window_count(image))

step("slice 12 with the scroll bar")
click(rect[0] - 10, rect[1] + 256 - 6, repeat=11)
wait(lambda: slice_number(shot(), rect) == 12, "slice 12 after eleven steps down")

step("level and width with the middle-button drag")
before = picture(shot(), rect).mean()
drag(rect[0] + 128, rect[1] + 128, rect[0] + 188, rect[1] + 168, button=2)
wait(lambda: abs(picture(shot(), rect).mean() - before) > 3, "picture changed by the level/width drag")
if slice_number(shot(), rect) != 12:
    fail("the drag moved off slice 12")

step("a rectangle region and its statistics window")
image = shot()
ellipse = load_icon("ellipse.bmp")
mx, my, mw, mh = geometry(main)
found = find_icon(image, ellipse, (mx, my, mw, area[1] - my))
if not found:
    fail("no ROI shape button in the tool bars")
bx, by = found[0]
shape_button = (bx, by)
click(bx + 29, by + 8)  # the drop-down arrow beside the button
time.sleep(0.6)
keys("Down", "Down", "Return")  # "Rectangular"
time.sleep(0.4)
menu("a", "r", "+", "m")  # Measure > ROI > Measure
stats_caption = "ROI statistics - Series desciptor: Head T2"
stats = wait(lambda: window(stats_caption), "statistics window \"%s\"" % stats_caption)
inside_screen(stats, "the ROI statistics window")
focus(main)


def outline(image):
    return np.argwhere(np.ptp(picture(image, rect), axis=-1) > 90)


wait(lambda: len(outline(shot())) > 20, "the region's outline on the picture")
drag(rect[0] + 60, rect[1] + 70, rect[0] + 150, rect[1] + 130)
time.sleep(0.5)
points = outline(shot())
if len(points) < 20:
    fail("no region outline after drawing")
top, left = points.min(axis=0)
bottom, right = points.max(axis=0)
corners = picture(shot(), rect)
corner_hits = sum(np.ptp(corners[r, c]) > 90 for r, c in ((top, left), (top, right), (bottom, left), (bottom, right)))
if corner_hits < 3:
    fail("the region is not a rectangle (corners %d of 4)" % corner_hits)

step("the reformat window")
menu("p", "m")
reformat = wait(lambda: window("Multi-Planar Reformat") or window("Multi-Planar Reformat - Head T2"),
                "reformat window")
inside_screen(reformat, "the reformat window")
focus(main)

step("the DSC series through the DICOM browser")
menu("f", "d")
wait(lambda: window("Dicom Reader"), "DICOM browser again")
load_folder(browser, os.path.join(SCRATCH, "series", "dsc"), "shift+Tab")
focus(main)
wait(lambda: window_count(shot()) == 2, "a second image window")
# The window shows as its load starts; the analysis needs the whole series.
wait_loaded("the DSC series")

step("perfusion analysis from the Modules menu")
menu("o", "Down", "Down", "Down", "Return")
perfusion = wait(lambda: window("Perfusion Module"), "perfusion window")


px, py, pw, ph = wait(lambda: settled_geometry(perfusion), "the perfusion window in its place")
inside_screen(perfusion, "the perfusion window")
click(px + pw - 45, py + ph - 22)  # Process


def maps_shown():
    image = shot()
    x, y, w, h = mdi_area(image) or area
    work = image[y:y + h, x:x + w].copy()
    work[max(py - y, 0):max(py + ph - y, 0), max(px - x, 0):max(px + pw - x, 0)] = 0
    return coloured(work) > 20000


wait(maps_shown, "perfusion map windows", timeout=180)
focus(main)
windows_now = wait(lambda: window_count(shot()) >= 6 and window_count(shot()), "map windows counted")

step("save a map series to the database")


def still():
    """The work area unchanged over two seconds: the run has ended."""
    first = shot()
    time.sleep(2.0)
    x, y, w, h = mdi_area(first) or area
    return np.array_equal(first[y:y + h, x:x + w], shot()[y:y + h, x:x + w])


wait(still, "the end of the perfusion run", timeout=180)
store = os.path.join(SCRATCH, "common", "DicomData")


def stored_images():
    return sum(len(files) for _, _, files in os.walk(store)) if os.path.isdir(store) else 0


menu("f", "b")
save = wait(lambda: window("Create new DICOM series") or window("Receptor - Status"), "the save dialog")
if window("Receptor - Status"):
    dismiss("Receptor - Status")
    save = wait(lambda: window("Create new DICOM series"), "the save dialog")
inside_screen(save, "the save dialog")
focus(save)
keys("Return")
wait(lambda: stored_images() >= 3, "three images of the map in the database's store")

step("load it back from the database window")
focus(main)
time.sleep(0.5)
windows_now = window_count(shot())
menu("f", "i")
database = wait(lambda: window("Velmorane Database") or window("Receptor - Status"), "the database window")
dismiss("Receptor - Status")
database = wait(lambda: window("Velmorane Database"), "the database window")
inside_screen(database, "the database window")
focus(database)
dx, dy, dw, dh = geometry(database)


def row_marks():
    """Middles of the grids' current-row marks (the dark triangles in the
    indicator column), top to bottom."""
    image = shot()
    column = np.all(image[dy:dy + dh, dx + 2:dx + 12] < 80, axis=2).sum(axis=1) >= 2
    ys = np.flatnonzero(column)
    marks, start = [], None
    for k, y in enumerate(ys):
        if start is None:
            start = y
        if k + 1 == len(ys) or ys[k + 1] != y + 1:
            if y - start >= 3:
                marks.append(dy + (start + y) // 2)
            start = None
    return marks


def settled_marks(count):
    """The row marks once `count` of them show and an opening grid has stopped
    sliding (two readings alike)."""
    first = row_marks()
    time.sleep(0.5)
    return len(first) >= count and first == row_marks() and first


click(dx + 60, dy + 123)  # the first patient row: its studies open below it
marks = wait(lambda: settled_marks(2), "the patient's study row")
click(dx + 60, marks[1])  # the study: its series open below it
marks = wait(lambda: settled_marks(3), "the study's series row")
click(dx + 60, marks[2], repeat=2)  # a double click loads the series
focus(main)
wait(lambda: window_count(shot()) == windows_now + 1,
     "the series loaded from the database (%d image windows before)" % windows_now)
wait_loaded("the series from the database")

step("Close All, Exit")
menu("f", "c")
wait(lambda: window_count(shot()) == 0, "no image window after Close All")
menu("f", "e")
xsession.finish()
settings = open(settings_file, errors="replace").read() if os.path.exists(settings_file) else ""
for key in ("[GeneralSettings]", "DataToolsT=", "[PerfusionSettings]"):
    if key not in settings:
        fail("the settings file lacks %s" % key)
print("session complete: %d image windows at most, %d images stored" % (windows_now + 1, stored_images()))
