"""Modal boxes above the windows they block, through the real program on a
virtual X display with a window manager (openbox; synthetic X events with
xdotool, windows read with xwininfo and xprop, the screen with import).

    stacking-session-test.py <program> <scratch folder> <main caption> [<pictures folder>]

Start; load a DCE series and open the DCE window from the Modules menu, which
stays on top by itself; each message it shows as it opens is the topmost
window. Options ..., then Cancel: the population AIF warning comes back as a
box that is modal for the whole program (transient for the program's window
group, on top itself) and the topmost window, and stays so when the DCE
window and the main window, which it blocks, are clicked; Escape closes it,
and a click on a tab of the DCE window then changes its page. Options ...
again, its Help (no manual): the message is transient for the settings
dialog and stays above it when the dialog is clicked; Escape, then OK: the
warning once more, on top. The screens go to the pictures folder. Exit; the
program must end with 0 and print no warning.
"""

import os
import subprocess
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session_series  # noqa: E402
from xsession import (area, click, close_window, fail, focus, geometry, keys, load_folder, mdi_area, menu,  # noqa: E402
                      picture_rect, run, shot, shown_windows, stacked, step, wait, window)
import xsession  # noqa: E402

PROGRAM, SCRATCH, CAPTION = sys.argv[1:4]
PICTURES = sys.argv[4] if len(sys.argv) > 4 else os.path.join(SCRATCH, "pictures")
DCE = "DCE Image Analysis Module"
SETTINGS = "Kinetic modelling Settings"


def properties(wid, *names):
    return run("xprop", "-id", str(wid), *names)


def picture(name):
    os.makedirs(PICTURES, exist_ok=True)
    subprocess.run(["import", "-window", "root", os.path.join(PICTURES, name + ".png")], timeout=60)


def modal_box(exclude=()):
    """A shown window of the program that tells the window manager it is
    modal, other than those in `exclude`."""
    for w in shown_windows():
        if int(w) not in exclude and "_NET_WM_STATE_MODAL" in properties(w, "_NET_WM_STATE"):
            return int(w)
    return None


def group_leader(wid):
    text = properties(wid, "WM_CLIENT_LEADER")
    return int(text.split("#")[1], 16) if "#" in text else None


def transient_for(wid):
    text = properties(wid, "WM_TRANSIENT_FOR")
    return int(text.split("#")[1], 16) if "#" in text else None


def on_top(box, what):
    """The box stays on top, is modal, and the topmost window of the program."""
    state = properties(box, "_NET_WM_STATE")
    if "_NET_WM_STATE_ABOVE" not in state or "_NET_WM_STATE_MODAL" not in state:
        fail("%s is not modal and on top:\n%s" % (what, state))
    order = wait(lambda: stacked(), "the windows' stacking")
    if order[0] != box:
        fail("%s is not the topmost window (stacking, topmost first: %s)" % (what, [hex(w) for w in order]))


def modal_for_the_program(box, what):
    """Transient for the program's window group, not for one of its windows."""
    on_top(box, what)
    if transient_for(box) != group_leader(box):
        fail("%s is transient for 0x%x, not for the program's window group (0x%x)"
             % (what, transient_for(box) or 0, group_leader(box) or 0))


def settled(wid):
    """A window's geometry once it has stopped moving."""
    first = geometry(wid)
    time.sleep(0.5)
    return first == geometry(wid) and first


env = xsession.prepare(SCRATCH, "series")
session_series.write_dce(os.path.join(SCRATCH, "series", "dce"))

step("start, with a window manager")
xsession.start_window_manager()
main = xsession.launch(PROGRAM, env, CAPTION)
time.sleep(1.0)

step("the DCE series through the DICOM browser")
menu("f", "d")
browser = wait(lambda: window("Dicom Reader"), "DICOM browser")
load_folder(browser, os.path.join(SCRATCH, "series", "dce"))
close_window(browser)
wait(lambda: window("Dicom Reader") is None, "the DICOM browser closed")
focus(main)
work = wait(lambda: mdi_area(shot()), "work area of the main window")
rect = wait(lambda: picture_rect(shot(), work), "picture of the DCE series")
time.sleep(1.0)

step("the DCE window from the Modules menu; the messages as it opens are on top")
focus(main)
click(rect[0] + 128, rect[1] - 40)  # the series' title bar: it is the active window
mx, my, mw, mh = geometry(main)
before = shown_windows()
click(mx + 350, my + 10)  # "Modules"
wait(lambda: len(shown_windows() - before) >= 1, "the Modules menu")
click(mx + 400, my + 34 + 25 * 6)  # "DCE analysis"
opening, quiet = 0, None
end = time.monotonic() + xsession.STEP_TIMEOUT
while True:
    if time.monotonic() > end:
        fail("no DCE window without a message within %d s" % xsession.STEP_TIMEOUT)
    box = modal_box()
    if box:
        opening, quiet = opening + 1, None
        time.sleep(0.5)
        modal_for_the_program(box, "message %d as the DCE window opens" % opening)
        focus(box)
        keys("Escape")
        wait(lambda: str(box) not in shown_windows(), "closing of the message")
    elif window(DCE):
        quiet = quiet or time.monotonic()
        if time.monotonic() - quiet > 3:
            break
    time.sleep(0.3)
dce = window(DCE)
if "_NET_WM_STATE_ABOVE" not in properties(dce, "_NET_WM_STATE"):
    fail("the DCE window does not stay on top")
dx, dy, dw, dh = wait(lambda: settled(dce), "the DCE window in its place")
options = (dx + 136, dy + dh - 23)
chart = (dx + dw // 2, dy + dh // 3)
tabs = (dx + dw - 381, dy + dh - 257)  # "ROI Analysis"
page = (dx + 20, dy + dh - 236, dw - 40, 180)  # the page below the tabs


def settings_dialog():
    dialog = wait(lambda: window(SETTINGS), "the settings dialog")
    time.sleep(0.5)
    on_top(dialog, "the settings dialog")
    return dialog


step("Options ..., Cancel: the warning above the DCE window, whatever is clicked")
click(*options)
dialog = settings_dialog()
focus(dialog)
keys("Escape")  # Cancel
wait(lambda: window(SETTINGS) is None, "closing of the settings dialog")
warning = wait(lambda: modal_box(), "the population AIF warning after Cancel")
time.sleep(0.5)
modal_for_the_program(warning, "the warning after Cancel")
picture("warning-after-cancel")
for spot, what in ((chart, "the DCE window"), ((mx + mw - 60, my + mh - 60), "the main window")):
    click(*spot)
    time.sleep(0.8)
    modal_for_the_program(warning, "the warning after a click on %s" % what)
picture("warning-after-clicks")
focus(warning)
keys("Escape")
wait(lambda: str(warning) not in shown_windows(), "closing of the warning")

step("the DCE window takes a click again")
before_page = area(shot(), page)
click(*tabs)
wait(lambda: not np.array_equal(area(shot(), page), before_page), "the ROI Analysis page after a click on its tab")
picture("dce-takes-a-click")

step("Options ..., its Help: the message above the settings dialog; then OK: the warning again")
click(*options)
dialog = settings_dialog()
gx, gy, gw, gh = settled(dialog) or geometry(dialog)
click(gx + 45, gy + gh - 25)  # "Help"
missing = wait(lambda: window("Manual not found"), "the message on the missing manual")
time.sleep(0.5)
on_top(missing, "the message of the settings dialog")
if transient_for(missing) != dialog:
    fail("the message of the settings dialog is transient for 0x%x, not for the dialog" % (transient_for(missing) or 0))
click(gx + gw // 2, gy + 60)
time.sleep(0.8)
on_top(missing, "the message of the settings dialog after a click on the dialog")
focus(missing)
keys("Escape")
wait(lambda: window("Manual not found") is None, "closing of the message")
click(gx + gw - 52, gy + gh - 25)  # "OK"
wait(lambda: window(SETTINGS) is None, "closing of the settings dialog with OK")
warning = wait(lambda: modal_box(), "the population AIF warning after OK")
time.sleep(0.5)
modal_for_the_program(warning, "the warning after OK")
focus(warning)
keys("Escape")
wait(lambda: str(warning) not in shown_windows(), "closing of the warning")

step("Exit")
close_window(dce)
wait(lambda: window(DCE) is None, "the DCE window closed")
menu("f", "e")
xsession.finish()
print("session complete: %d messages as the DCE window opened" % opening)
