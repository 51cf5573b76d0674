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
import subprocess
import sys
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "app", "tests"))
import session_series  # noqa: E402
from xsession import (area, click, fail, focus, geometry, keys, load_folder, settled_geometry, shot, step,  # noqa: E402
                      still, wait, window)
import xsession  # noqa: E402

PROGRAM, SCRATCH, CAPTION, MODULES, PICTURE = sys.argv[1:6]
MC_CAPTION = "MultiChannel Perfusion Module (beta version)"


# ---- the session -----------------------------------------------------------

env = xsession.prepare(SCRATCH, "series", "modules")
for name in ("libKtransmapModule.so", "libLayerblendModule.so", "libVolumetrixModule.so"):
    os.symlink(os.path.join(MODULES, name), os.path.join(SCRATCH, "modules", name))
env["VELM_PLUGIN_DIR"] = os.path.join(SCRATCH, "modules")
session_series.write_head(os.path.join(SCRATCH, "series", "head"))

step("start")
main = xsession.launch(PROGRAM, env, CAPTION)
time.sleep(1.0)

step("open the head series through the DICOM browser")
focus(main)
keys("alt+f", "d")
browser = wait(lambda: window("Dicom Reader"), "DICOM browser")
load_folder(browser, os.path.join(SCRATCH, "series", "head"))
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
xsession.exit_module_window(cx, cy, MC_CAPTION)
focus(main)
keys("alt+f", "e")
xsession.finish()
print("session complete")
