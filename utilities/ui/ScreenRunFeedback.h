#pragma once
// The screen forms of a run's feedback (utilities/RunFeedback.h): the
// progress dialog, the hourglass as the application's override cursor and
// Qt's event loop. The program installs them once at start-up.

void InstallScreenRunFeedback();
void RemoveScreenRunFeedback();
