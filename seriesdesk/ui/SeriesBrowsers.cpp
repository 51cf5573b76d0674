/*
 * Creates the Qt forms behind the two browsers, so callers need neither form's header; both
 * browsers are reported as available.
 */
#include "seriesdesk/ui/SeriesBrowsers.h"

#include "seriesdesk/ui/TDicomManagerForm.h"
#include "seriesdesk/ui/TSPMSeriesdeskForm.h"

bool DicomBrowserAvailable() { return true; }
bool NiftiBrowserAvailable() { return true; }
QWidget *NewDicomBrowser(QWidget *owner) { return new TDicomManagerForm(owner); }
QWidget *NewNiftiBrowser(QWidget *owner) { return new TSPMSeriesdeskForm(owner); }
