#pragma once
// The selection of the database page's level browser as the plain data the
// selection commands take: the current patient's studies in grid order, the
// current study's series, the selected series and image rows, and the
// series filter. The browser's cursors are left where they were.

#include "plugins/studybase/export/SelectionCommands.h"

class TDBBrowser;

namespace studybase {

Selection SelectionOf(TDBBrowser &browser);

} // namespace studybase
