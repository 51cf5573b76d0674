#pragma once
// An image window's header views: the image information window and the
// DICOM dump window, at most one of each per window, opened on the domain's
// request and shown again when already open.

#include "pixstore/BaseWinInterface.h"

class TBaseWin;

// Opens (or brings forward) the view `command` asks for (InfoWinOpen or DicomDumpWinOpen).
void OpenHeaderWindow(TBaseWin *window, BaseWinCommandType command);
