"""The VAI window's lesion pages as a user reaches them in the real program,
on a virtual X display of 1600 x 1000, driven with synthetic X events
(xdotool) and read from outside (window captions, geometry, screenshots).

    vai-pages-session.py <program> <scratch folder> <main caption> <module folder> <picture folder>

With a module folder holding the perfusion, VAI and 3D modules only: a
generated head and a DSC series through the DICOM browser; the VAI window on
the head from the Modules menu; the DSC series dragged from the window's
strip onto the functional panel; "Process" makes the parametric maps. The
window as it opens, on its "Display options" page, is saved first
(vai-display-options.png). Then
the "Lesion segmentation" page during editing (a stroke drawn and the mask
registered; it lies outside the DSC slab, so the registered mask counts no
voxel), the "Lesion stats" page with the statistics of the whole map and its
histogram, the histogram's options dialog, the histogram in plain red bars
once its options say so, and the "Dynamic ROI analysis" page with the curves
at a cursor in the functional view are each saved as a picture in <picture
folder> (vai-lesion-segmentation.png, vai-lesion-stats.png,
vai-histogram-options.png, vai-histogram-red.png, vai-dynamic.png); then
"Show lesion mask" on the "Overlay" page shows the mask again
(vai-overlay.png), and the "ROI stats" page shows the statistics of the
cursor region (vai-roi-stats.png).
File > Exit of the VAI window and of the program follow; the program must exit
with 0 and print no Qt warning or sanitizer report.
"""

import os
import subprocess
import sys
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "app", "tests"))
import session_series  # noqa: E402
from xsession import (area, click, fail, focus, geometry, keys, load_folder, run, settled_geometry, shot,  # noqa: E402
                      step, still, wait, window)
import xsession  # noqa: E402

PROGRAM, SCRATCH, CAPTION, MODULES, PICTURES = sys.argv[1:6]
VAI_CAPTION = "Vessel Architectural Imaging Perfusion Module (beta version)"
OPTIONS_CAPTION = "MultiChannel Histogram Options"


def picture(name):
    path = os.path.join(PICTURES, name)
    subprocess.run(["import", "-window", "root", path], timeout=60)
    print("screenshot: " + path)


def drag(x0, y0, x1, y1, steps=6):
    """A left-button drag; its first short step starts a drag and drop."""
    run("xdotool", "mousemove", "--sync", str(x0), str(y0))
    run("xdotool", "mousedown", "1")
    time.sleep(0.3)
    run("xdotool", "mousemove", "--sync", str(x0 + 15), str(y0 + 10))
    time.sleep(0.3)
    for k in range(1, steps + 1):
        run("xdotool", "mousemove", "--sync", str(x0 + (x1 - x0) * k // steps), str(y0 + (y1 - y0) * k // steps))
        time.sleep(0.2)
    time.sleep(0.3)
    run("xdotool", "mouseup", "1")


# ---- the session -----------------------------------------------------------

os.makedirs(PICTURES, exist_ok=True)
env = xsession.prepare(SCRATCH, "series", "modules")
for name in ("libBolusflowModule.so", "libVesselscopeModule.so", "libVolumetrixModule.so"):
    os.symlink(os.path.join(MODULES, name), os.path.join(SCRATCH, "modules", name))
env["VELM_PLUGIN_DIR"] = os.path.join(SCRATCH, "modules")
session_series.write_head(os.path.join(SCRATCH, "series", "head"))
session_series.write_dsc(os.path.join(SCRATCH, "series", "dsc"))

step("start")
main = xsession.launch(PROGRAM, env, CAPTION)
time.sleep(1.0)
mx, my, mw, mh = geometry(main)

step("open the head and the DSC series through the DICOM browser")
focus(main)
keys("alt+f", "d")
browser = wait(lambda: window("Dicom Reader"), "DICOM browser")
load_folder(browser, os.path.join(SCRATCH, "series", "head"))
wait(lambda: still((mx, my, mw, mh)) and area(shot(), (mx, my, mw, mh)).std() > 20, "the loaded head")
focus(main)
before = area(shot(), (mx, my, mw, mh))
keys("alt+f", "d")
wait(lambda: window("Dicom Reader"), "DICOM browser again")
load_folder(browser, os.path.join(SCRATCH, "series", "dsc"), "shift+Tab")
focus(main)
wait(lambda: np.abs(area(shot(), (mx, my, mw, mh)) - before).sum(axis=-1).astype(bool).mean() > 0.02,
     "the DSC series window")
wait(lambda: still((mx, my, mw, mh)), "the loaded DSC series", timeout=120)
time.sleep(2.0)

step("the VAI window on the head from the Modules menu")
click(mx + 180, my + 245)  # into the head's picture: its window becomes the active one
time.sleep(0.5)
keys("alt+o", "Down", "Return")  # the perfusion module's entry, then this one
vai = wait(lambda: window(VAI_CAPTION), "window \"%s\"" % VAI_CAPTION)
vx, vy, vw, vh = wait(lambda: settled_geometry(vai), "the VAI window in its place")
wait(lambda: still((vx, vy, vw, vh)), "the VAI window drawn", timeout=120)
if (vw, vh) != (1600, 1000):
    fail("the VAI window is %d x %d, not the screen's 1600 x 1000" % (vw, vh))
picture("vai-display-options.png")

step("the DSC series from the strip onto the functional panel")
# The DSC series' picture is the white disc among the strip's thumbnails.
strip = area(shot(), (vx, vy + 120, 270, 75))
bright = np.flatnonzero((strip.min(axis=-1) > 250).sum(axis=0) > 40)
if bright.size == 0:
    fail("no thumbnail of the DSC series in the strip")
thumb = (vx + int(bright.mean()), vy + 160)
panel4 = (vx + 878, vy + 303)
before = area(shot(), (vx + 600, vy + 80, 500, 450))
drag(thumb[0], thumb[1], panel4[0], panel4[1])
# The generated DSC series belongs to another patient than the head: the
# window asks before the two join one analysis, and Yes lets it in.
question = wait(lambda: window("Another patient"), "the question about another patient")
qx, qy, qw, qh = geometry(question)
click(qx + qw * 64 // 100, qy + qh - 18)  # its "Yes"
wait(lambda: window("Another patient") is None, "the question answered")
wait(lambda: np.abs(area(shot(), (vx + 600, vy + 80, 500, 450)) - before).sum(axis=-1).astype(bool).mean()
     > 0.2, "the DSC series in the functional panel")
time.sleep(2.0)

step("Process: the parametric maps")
maps = (vx, vy + 570, 270, 120)
before = area(shot(), maps)
click(vx + vw - 62, vy + vh - 35)
wait(lambda: np.abs(area(shot(), maps) - before).sum(axis=-1).astype(bool).mean() > 0.1,
     "the parametric maps in the strip", timeout=180)
wait(lambda: still((vx, vy, vw, vh)), "the run ended", timeout=120)

step("the lesion segmentation page: a stroke, then \"Register >>\"")
panel = (vx + vw - 510, vy + 70, 500, 880)
click(vx + vw - 146, vy + 98)  # its tab
time.sleep(1.0)
click(vx + 495, vy + 345)  # a structural view becomes the active one
time.sleep(1.0)
click(vx + 271, vy + 46)  # the lesion segmentation tool button
time.sleep(2.0)
drag(vx + 480, vy + 300, vx + 520, vy + 305, steps=8)
time.sleep(1.0)
click(vx + vw - 446, vy + 681)  # "Register >>"
time.sleep(2.0)
wait(lambda: still(panel), "the page drawn")
picture("vai-lesion-segmentation.png")

step("the lesion stats page: \"Update\" and \"Show histogram\"")
for _ in range(3):
    click(vx + vw - 23, vy + 98)  # the tab bar's scroll button
    time.sleep(0.4)
click(vx + vw - 95, vy + 98)  # "Lesion stats"
time.sleep(1.0)
click(vx + vw - 469, vy + 192)  # "Update"
time.sleep(2.0)
click(vx + vw - 192, vy + 564)  # "Show histogram"
time.sleep(1.0)
wait(lambda: still(panel), "the page drawn")
picture("vai-lesion-stats.png")

step("the histogram options")
click(vx + vw - 89, vy + 616)  # "Options"
options = wait(lambda: window(OPTIONS_CAPTION), "window \"%s\"" % OPTIONS_CAPTION)
wait(lambda: settled_geometry(options) and still(geometry(options)), "the options dialog drawn")
picture("vai-histogram-options.png")
ox, oy, ow, oh = geometry(options)
bars = (vx + vw - 470, vy + 660, 440, 160)
before = area(shot(), bars)
click(ox + 18, oy + 296)  # "Use active palette colors for histogram bars" off
time.sleep(0.5)
click(ox + 185, oy + 326)  # "OK"
wait(lambda: window(OPTIONS_CAPTION) is None, "the options dialog closed")
wait(lambda: not np.array_equal(area(shot(), bars), before), "the histogram redrawn in red")
wait(lambda: still(panel), "the page drawn")
picture("vai-histogram-red.png")

step("the dynamic ROI analysis page")
click(vx + vw - 374, vy + 98)  # "Dynamic ROI analysis"
time.sleep(1.5)
click(vx + vw - 263, vy + 132)  # "Show ROI dynamic data"
time.sleep(1.5)
click(vx + 898, vy + 334)  # the functional view: the curves at its cursor
time.sleep(2.0)
wait(lambda: still(panel), "the page drawn")
picture("vai-dynamic.png")

step("the overlay page: \"Show lesion mask\"")
for _ in range(5):
    click(vx + vw - 37, vy + 98)  # the tab bar's scroll button to the left
    time.sleep(0.4)
click(vx + vw - 349, vy + 98)  # "Overlay"
time.sleep(1.5)
stroke = (vx + 460, vy + 285, 80, 35)


def red(image):
    return ((image[..., 0] > 150) & (image[..., 1] < 90) & (image[..., 2] < 90)).sum()


if red(area(shot(), stroke)) > 0:
    fail("the lesion mask shown before \"Show lesion mask\"")
click(vx + vw - 426, vy + 514)  # "Show lesion mask"
wait(lambda: red(area(shot(), stroke)) > 20, "the lesion mask shown in the sagittal view")
wait(lambda: still(panel), "the page drawn")
picture("vai-overlay.png")

step("the ROI stats page: the statistics of the cursor region")
click(vx + vw - 268, vy + 98)  # "ROI stats", beside "Overlay"
time.sleep(1.5)
wait(lambda: still(panel), "the page drawn")
picture("vai-roi-stats.png")

step("Exit the VAI window, then the program")
focus(vai)
xsession.exit_module_window(vx, vy, VAI_CAPTION)
focus(main)
keys("alt+f", "e")
xsession.finish()
print("session complete")
