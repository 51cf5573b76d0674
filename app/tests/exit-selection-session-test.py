"""File > Exit after a module's text became the X selection, through the real
program on a virtual X display (synthetic X events with xdotool).

    exit-selection-session-test.py <program> <scratch folder> <main caption>

Load a dynamic series, open the BOLD window on it and run the model of a
design from the design folder to the contrasts page; double-click the
T-Value the window put there (the X selection now holds the window's own
text), type 3 and Enter; close the BOLD window; File > Exit. The selection
lives in the application object, which the program frees after the modules
were unloaded: the program must still end with 0 and print no warning (also
under the sanitizers).
"""

import ctypes
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session_series  # noqa: E402
from xsession import click, close_window, fail, focus, geometry, keys, menu, shot, shown_windows, step, type_text, \
    wait, window  # noqa: E402
import xsession  # noqa: E402

PROGRAM, SCRATCH, CAPTION = sys.argv[1:4]
BOLD = "BOLD General Linear Model Analysis"

# Two conditions in blocks of 10 s over the 40 volumes; the model only.
DESIGN = """<?xml version="1.0" encoding="Windows-1252"?>
<DesignFile>
  <VersionInfo><Version> BOLD Module version: 1.0 </Version></VersionInfo>
  <Settings><Volumes> 40 </Volumes><RepetitionTime> 2 </RepetitionTime></Settings>
  <Process><PreProcOn> false </PreProcOn><GlmOn> true </GlmOn>
    <SliceTime><SliceTimeOn> false </SliceTimeOn><InterleavedOn> false </InterleavedOn>
      <AscendingOn> true </AscendingOn><OddOn> true </OddOn></SliceTime>
    <Motion><MotionOn> false </MotionOn></Motion>
    <Gaussian><SmoothOn> false </SmoothOn><GaussDim> 2D </GaussDim><X_dir> 3 </X_dir><Y_dir> 3 </Y_dir>
      <Z_dir> </Z_dir></Gaussian>
    <Temporal><TemporalOn> false </TemporalOn><CutOff> 100 </CutOff></Temporal></Process>
  <Contrasts><Contrast name="A-B"> 1 -1 </Contrast></Contrasts>
  <Design inSeconds="True">1 0 10 1, 1 40 10 1, 2 20 10 1, 2 60 10 1</Design>
</DesignFile>
"""

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XGetSelectionOwner.restype = ctypes.c_ulong
x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]


def primary(owner=None):
    """The window that owns the X PRIMARY selection (0: none); with `owner`
    given, first hands the selection to it (0 clears it)."""
    display = x11.XOpenDisplay(None)
    atom = x11.XInternAtom(display, b"PRIMARY", 0)
    if owner is not None:
        x11.XSetSelectionOwner(display, atom, owner, 0)
        x11.XSync(display, 0)
    now = x11.XGetSelectionOwner(display, atom)
    x11.XCloseDisplay(display)
    return now


def messages():
    """The message windows "Information" shown."""
    return xsession.run("xdotool", "search", "--onlyvisible", "--name", "^Information$").split()


def white(rect):
    """The BOLD window's area rect (x, y, w, h, from its corner) is white:
    a list or a field, not a page's background."""
    x, y, w, h = rect
    return shot()[by + y:by + y + h, bx + x:bx + x + w].min() >= 250


def fields():
    """The white fields of the BOLD window's page from top to bottom, as
    (x, y, w, h) on the screen: rows of white 40 to 130 wide that end in the
    same column (a text at the left of a field shortens its runs there)."""
    white = np.all(shot()[by:by + bh, bx:bx + bw] == 255, axis=2)
    found = []  # [x, y, end, bottom]
    for r in range(white.shape[0]):
        runs = np.flatnonzero(np.diff(np.concatenate(([0], white[r].astype(np.int8), [0]))))
        for start, end in zip(runs[::2], runs[1::2]):
            if 40 <= end - start <= 130:
                same = [f for f in found if f[2] == end and f[3] == r]
                if same:
                    same[0][0] = min(same[0][0], start)
                    same[0][3] = r + 1
                else:
                    found.append([start, r, end, r + 1])
    return [(bx + int(x), by + y, int(end - x), bottom - y) for x, y, end, bottom in found
            if 12 <= bottom - y <= 30]


env = xsession.prepare(SCRATCH, "series")
session_series.write_dsc(os.path.join(SCRATCH, "series", "dynamic"))
designs = os.path.join(SCRATCH, "common", "BOLD_Designs")
os.makedirs(designs)
with open(os.path.join(designs, "task.des"), "w") as f:
    f.write(DESIGN)

step("start; a dynamic series")
main = xsession.launch(PROGRAM, env, CAPTION)
menu("f", "d")
browser = wait(lambda: window("Dicom Reader"), "DICOM browser")
xsession.load_folder(browser, os.path.join(SCRATCH, "series", "dynamic"))
focus(main)
area = wait(lambda: xsession.mdi_area(shot()), "work area of the main window")
wait(lambda: xsession.picture_rect(shot(), area), "picture of the series")

step("the BOLD window: the model of the design, its contrasts page")
menu("o", "Return")  # Modules > BOLD
bold = wait(lambda: window(BOLD), "the BOLD window")
bx, by, bw, bh = wait(lambda: xsession.settled_geometry(bold), "the BOLD window in its place")
button = bx + bw - 40  # the column of buttons at the right, as wide as their glyphs make them
wait(lambda: white((250, 100, 90, 40)), "the design list")
click(bx + 27, by + 84)  # the design "task", the list's first
click(button, by + 211)  # Next
wait(lambda: not white((250, 100, 90, 40)), "the process page")
click(button, by + 24)  # Process: the model runs, the contrasts page follows

step("the T-Value selected, 3 typed, Enter")
# The page's two fields: T-Value above P-Value.
tx, ty, tw, th = wait(lambda: len(fields()) == 2 and fields()[0], "the T-Value and P-Value fields")
# The selection the program may hold from typing the series' folder goes, so
# that the next owner is the T-Value field's.
primary(0)
# A double-click in the field's middle, right of the short text: the text is
# the word selected.
wait(lambda: click(tx + tw // 2, ty + th // 2, repeat=2) or primary(), "the T-Value as the selection")
type_text("3")
keys("Return")
# No map is shown yet, so every T is too large: the window says so (once for
# the Enter, once more as its message takes the focus from the field).
wait(lambda: messages(), "the message on the T-Value")
while messages():
    shown = messages()
    mx, my, mw, mh = wait(lambda: xsession.settled_geometry(shown[-1]), "the message in its place")
    click(mx + mw - 53, my + mh - 19)  # OK of the one on top: they lie on each other
    wait(lambda: len(messages()) < len(shown), "closing of the message")
if not primary():
    fail("the program no longer holds the selection")

step("the BOLD window closed; File > Exit")
close_window(bold)
wait(lambda: str(bold) not in shown_windows(), "closing of the BOLD window")
menu("f", "e")
xsession.finish()
print("session complete")
