"""Dragging image windows and the active region in the real program, on a
virtual X display, driven with synthetic X events (xdotool) and read from
outside (window captions, geometry, screenshots).

    drag-session-test.py <program> <scratch folder> <main caption> <module folder> <picture folder>

Start with a module folder holding the ASL and brain extraction modules only.
Open a generated head and a lesion map on its grid through the DICOM browser;
drag the lesion window's picture onto the head's and confirm "Volumes are not
co-registered. Proceed?": the head shows the lesion in colour. Open a small
ASL series and its M0 images, the ASL window from the Modules menu on the ASL
series, its "Quantitative analysis" page, and drag the M0 window onto the
"Drag M0-image here" field: the field shows the M0 image. Then the brain
extraction window on the head: "Set Centre of Gravity" shows the active region
as an ellipse centred on the picture at a quarter of its size, which the user
moves by its inside and sizes by its corner; "Process" takes the region and
hides it. The screen of each step is kept in the picture folder; File > Exit
follows, and the program must exit with 0 and print no Qt warning or
sanitizer report.
"""

import os
import subprocess
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session_series  # noqa: E402
from xsession import (click, drag, fail, focus, geometry, keys, load_folder, mdi_area, pictures,  # noqa: E402
                      settled_geometry, shot, step, wait, window)
import xsession  # noqa: E402

PROGRAM, SCRATCH, CAPTION, MODULES, PICTURES = sys.argv[1:6]
os.makedirs(PICTURES, exist_ok=True)


def keep(name):
    path = os.path.join(PICTURES, name)
    subprocess.run(["import", "-window", "root", path], timeout=60)
    print("screenshot: " + path)


def area(image, rect):
    x, y, w, h = rect
    return image[y:y + h, x:x + w]


def coloured(pixels):
    return int((pixels.max(axis=-1) - pixels.min(axis=-1) > 90).sum())


def yellow(pixels):
    return (pixels[..., 0] > 180) & (pixels[..., 1] > 180) & (pixels[..., 2] < 90)


def still(rect):
    first = area(shot(), rect)
    time.sleep(0.8)
    return np.array_equal(first, area(shot(), rect))


def work_pictures(count):
    """The pictures of the image windows once `count` show and stay put."""
    image = shot()
    found = pictures(image, mdi_area(image, main) or (0, 0, image.shape[1], image.shape[0]))
    return len(found) >= count and found


def confirm(caption):
    """Presses OK in the message window of this caption: the right one of its
    two buttons at its bottom."""
    wid = wait(lambda: window(caption), "the message \"%s\"" % caption)
    x, y, w, h = wait(lambda: settled_geometry(wid), "the message in its place")
    click(x + w - 131, y + h - 20)
    wait(lambda: window(caption) is None, "the message \"%s\" answered" % caption)


def load(folder):
    """Loads a folder through the DICOM browser, its folder edit clicked first
    (a browser opened again keeps the focus where it was)."""
    focus(main)
    keys("alt+f", "d")
    browser = wait(lambda: window("Dicom Reader"), "DICOM browser")
    bx, by, _, _ = wait(lambda: settled_geometry(browser), "the DICOM browser in its place")
    focus(browser)
    click(bx + 300, by + 62)
    load_folder(browser, folder)
    focus(main)


def module(entry):
    """Chooses the entry (from 1) of the Modules menu, opened by a click on its
    title (Alt+O is the Options menu's key too)."""
    focus(main)
    mx, my, _, _ = geometry(main)
    click(mx + 349, my + 10)
    time.sleep(0.8)
    keys(*(["Down"] * entry), "Return")


# ---- the session -----------------------------------------------------------

env = xsession.prepare(SCRATCH, "series", "modules")
for name in ("libSpinlabelModule.so", "libSkullstripModule.so"):
    os.symlink(os.path.join(MODULES, name), os.path.join(SCRATCH, "modules", name))
env["VELM_PLUGIN_DIR"] = os.path.join(SCRATCH, "modules")
series = os.path.join(SCRATCH, "series")
session_series.write_head(os.path.join(series, "head"))
session_series.write_lesion(os.path.join(series, "lesion"))
session_series.write_asl(os.path.join(series, "asl"))

step("start")
main = xsession.launch(PROGRAM, env, CAPTION)
time.sleep(1.0)

step("the head and the lesion map through the DICOM browser")
load(os.path.join(series, "head"))
wait(lambda: work_pictures(1), "the head's picture")
load(os.path.join(series, "lesion"))
head, lesion = wait(lambda: work_pictures(2), "the lesion map's picture")[:2]
if coloured(area(shot(), head)) > 50:
    fail("the head shows colour before the drop")

step("drag the lesion map onto the head")
drag(lesion[0] + 128, lesion[1] + 40, head[0] + 128, head[1] + 128)
confirm("Velmorane")
wait(lambda: coloured(area(shot(), head)) > 2000, "the lesion in colour over the head")
keep("drag-overlay.png")
if coloured(area(shot(), lesion)) > 50:
    fail("the dragged window changed")

step("the ASL series and its M0 images; the ASL window")
load(os.path.join(series, "asl_m0"))
load(os.path.join(series, "asl"))
shown = wait(lambda: work_pictures(4), "the ASL and M0 pictures")
m0 = shown[2]
keep("drag-asl-loaded.png")
module(2)  # "ASL analysis"
asl = wait(lambda: window("ASL Analysis"), "the ASL window")
ax, ay, aw, ah = wait(lambda: settled_geometry(asl), "the ASL window in its place")
keep("drag-asl-window.png")


def dark_square(image, rect, side=110):
    """The top left corner of a dark square of about `side` pixels in rect."""
    x0, y0, w, h = rect
    dark = np.all(image[y0:y0 + h, x0:x0 + w] < 30, axis=2)
    for r in range(dark.shape[0] - 12):
        runs = np.flatnonzero(np.diff(np.concatenate(([0], dark[r].astype(np.int8), [0]))))
        for start, end in zip(runs[::2], runs[1::2]):
            if side - 6 <= end - start <= side + 6 and dark[r + 1:r + 10, start:end].all():
                return (x0 + int(start), y0 + r)
    return None


step("the M0 window onto the ASL window's M0 field")
xsession.run("xdotool", "windowmove", str(asl), "240", "420")
ax, ay, aw, ah = wait(lambda: settled_geometry(asl), "the ASL window moved")
click(ax + 590, ay + 57)  # "Quantitative analysis"
time.sleep(1.0)
keep("drag-asl-page.png")
fx, fy = wait(lambda: dark_square(shot(), (ax, ay, aw, ah)), "the M0 field")
drag(m0[0] + 128, m0[1] + 20, fx + 55, fy + 55)
wait(lambda: area(shot(), (fx, fy, 110, 110)).mean() > 60, "the M0 image in the M0 field")
keep("drag-asl-m0.png")
focus(asl)
keys("Escape")
wait(lambda: window("ASL Analysis") is None, "the ASL window closed")


def region(rect):
    """The bounding box (left, top, right, bottom) of the active region's
    yellow outline within the picture rect, in picture coordinates; the
    overlay's colour bar at the picture's left edge is left out."""
    pixels = area(shot(), rect)[:, 24:]
    outline = (pixels[..., 0] > 230) & (pixels[..., 1] > 230) & (pixels[..., 2] < 40)
    points = np.argwhere(outline)
    if len(points) < 40:
        return None
    (top, left), (bottom, right) = points.min(axis=0), points.max(axis=0)
    return (int(left) + 24, int(top), int(right) + 24, int(bottom))


def near(box, expected, slack=3):
    return box is not None and all(abs(a - b) <= slack for a, b in zip(box, expected))


step("brain extraction on the head: Set Centre of Gravity")
click(head[0] + 200, head[1] + 230)  # the head's window becomes the active one
module(1)  # "Brain extraction"
bet = wait(lambda: window("Brain Extraction Configuration"), "the brain extraction window")
bx, by, bw, bh = wait(lambda: settled_geometry(bet), "the brain extraction window in its place")
xsession.run("xdotool", "windowmove", str(bet), str(m0[0] + 260), str(by))  # beside the pictures
bx, by, bw, bh = wait(lambda: settled_geometry(bet), "the brain extraction window moved")
click(bx + 27, by + 291)  # "Set Centre of Gravity"
# A quarter of the picture, centred: 64 x 64 at (96, 96), an ellipse.
wait(lambda: near(region(head), (96, 96, 159, 159)), "the active region centred on the head")
pixels = area(shot(), head)
corner = pixels[96:100, 96:100]
if ((corner[..., 0] > 230) & (corner[..., 1] > 230) & (corner[..., 2] < 40)).any():
    fail("the active region is drawn as a rectangle, not as an ellipse")
keep("active-region-centred.png")

step("move the region by its inside, size it by its corner")
drag(head[0] + 128, head[1] + 128, head[0] + 118, head[1] + 140)
wait(lambda: near(region(head), (86, 108, 149, 171)), "the region moved")
xsession.run("xdotool", "mousemove", "--sync", str(head[0] + 148), str(head[1] + 170))
time.sleep(0.3)
drag(head[0] + 148, head[1] + 170, head[0] + 178, head[1] + 190)
wait(lambda: near(region(head), (86, 108, 179, 191)), "the region sized")
keep("active-region-sized.png")

step("Process takes the region")
before = len(work_pictures(4))
click(bx + bw - 45, by + bh - 22)  # "Process"
wait(lambda: region(head) is None, "the region hidden by the run")
wait(lambda: work_pictures(before + 1), "the brain extraction's result window", timeout=180)
keep("active-region-processed.png")
focus(bet)
keys("Escape")
wait(lambda: window("Brain Extraction Configuration") is None, "the brain extraction window closed")

step("Exit")
focus(main)
keys("alt+f", "e")
xsession.finish()
print("session complete")
