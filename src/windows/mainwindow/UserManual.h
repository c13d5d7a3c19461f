#pragma once

#include <QString>

// Opens the user manual in the desktop's viewer. It lives in "doc/user manual/" beside the
// folder that holds the program (programDir). A missing manual offers the maker's downloads page
// in the browser; every failure is told in a message box. GUI thread.
void OpenUserManual(const QString& programDir);
