/*
 * Moves the whole list through the current clipboard backend as one text.
 */
#include "utilities/StringEdit.h"

#include "utilities/Clipboard.h"

void StringEdit::copyToClipboard() const { clipboard().setText(Text()); }

void StringEdit::pasteFromClipboard() { SetText(clipboard().getText()); }
