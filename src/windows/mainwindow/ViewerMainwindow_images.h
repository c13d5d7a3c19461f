#pragma once

#include <QLatin1String>
#include <QString>

// Shared by the main window's source files only.
namespace viewer_mainwindow {

// A picture among the program's resources, by its file name.
inline QString Image(const char* file)
{
    return QStringLiteral(":/Kyt View Resource/") + QLatin1String(file);
}

}  // namespace viewer_mainwindow
