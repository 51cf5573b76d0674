/*
 * Builds the two series browsers behind plain QWidget pointers, so that callers need not know the
 * form classes.
 */
#include "app/ui/SeriesBrowsers.h"

#include "app/ui/TDicomManagerForm.h"
#include "app/ui/TSPMSeriesdeskForm.h"

bool DicomBrowserAvailable() { return true; }
bool NiftiBrowserAvailable() { return true; }
QWidget *NewDicomBrowser(QWidget *owner) { return new TDicomManagerForm(owner); }
QWidget *NewNiftiBrowser(QWidget *owner) { return new TSPMSeriesdeskForm(owner); }
