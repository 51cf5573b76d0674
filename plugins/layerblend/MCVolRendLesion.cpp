// The multi-channel panel's own handlers of the lesion statistics and of the
// copy of its intensity curve. The segmenter's settings and commands are
// TwinLesionEditing's, the statistics' other handlers TwinVolRendPanel's.

#include "parameters/MCAttrib.h"
#include "plugins/layerblend/MCVolRendPanel.h"
#include "plugins/mcshared/TwinPanelLesion.h"
#include "utilities/StringEdit.h"

void MCVolRendPanel::updateLesionStats() {
  Lesion::writeLesionStats(*this);
  updateLesionHistogram();
}

void MCVolRendPanel::UpdateLesionStatsBitBtnClick() {
  Lesion::UpdateLesionStatsBitBtnClick(*this, *MCAttrib::GetInstance());
}

void MCVolRendPanel::reformatForSave(StringEdit *list) {
  list->add("Time (s):;Mean ROI:;");
  for (const auto &[x, y] : controls.roiSeries)
    list->add(TwinGeneral(x, 7, 3, decimalPoint) + ";" + TwinGeneral(y, 7, 3, decimalPoint));
}

void MCVolRendPanel::CopyDataBitBtnClick() {
  StringEdit list;
  reformatForSave(&list);
  list.copyToClipboard();
}
